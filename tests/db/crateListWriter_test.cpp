// A delivery's crate list written and its crates marked in one transaction, and
// "smazat" emptying a stored crate: what other stations changed meanwhile, the
// server's locks and failures, on the real server.

#include "common/Session.h"
#include "crates/CrateListWriter.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/sys/TextFile.h"
#include "support/Files.h"
#include "support/SessionSetUp.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace vorlina;
using vorlina::test::TestDatabase;

namespace {

// The order matters twice: rows come back as one string with "|" between columns, and the tests
// cut it by position. Counted from 0, PARTIECELA is 1, PUVZUSTA 12, CPC 13, mj 14 and PPOHYB 15.
// Moving a column shifts the sections compared below.
const QString stockColumns =
    QStringLiteral("cislo, PARTIECELA, LOMENI, STREDISKO, TYPZBOZI, NAZ_DRU, NAZ_ODRU, "
                   "STUPEN, NAZEVOSIVA, DATUMBAL, ZBYTEK, ZUSTATEK, PUVZUSTA, CPC, mj, "
                   "PPOHYB");
// The whole text expected when a write loses a lock wait. Emptying a crate has a different text,
// checked in its own test, because the clerk has to press another button there.
const QString lockLost =
    QStringLiteral("Jiná stanice právě zapisovala tatáž data. Nic nebylo zapsáno; stiskněte "
                   "„Zapsat“ znovu.");

// Two connections play two stations: db changes and locks rows as the other one, while writer
// works through the session's own connection as PC07. The tests follow the window's order: open
// reads the delivery, the accepted crate states are collected, something may change through db,
// then write or empty runs and both tables are compared.
class CrateListWriterTest : public ::testing::Test {
protected:
    // One database serves the whole suite, so rows outlive a test. SetUp clears them before each
    // one.
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("cratewriter")); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        // Both tables are emptied first because the deliveries below are inserted with fixed ids,
        // which would otherwise meet the rows of the test before.
        db->exec(QStringLiteral("delete from pp_bedny"));
        db->exec(QStringLiteral("delete from sklpalety"));
        // A trigger outlives the deletes above. Left in place by the failed marking test, it would
        // reject the updates that stamp PC07 in later tests.
        db->exec(QStringLiteral("drop trigger if exists sklpalety_fail"));
        // Delivery 15 has stored crates and all its values. 16 has an empty NAZ_DRU and no crates,
        // 17 owns the lot 24-B-300 that makes a crate foreign to 15, and 18 has neither a date nor
        // a NAZ_DRU.
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, PARTIECELA, NAZ_DRU, NAZ_ODRU, STUPEN, NAZEVOSIVA, NAZEVPODNI, "
            "bedny) "
            "values (15, '2024-03-05', '24-ABC-1', 'Pšenice ozimá', 'Bohemia', 'C1', 'Pšenice Bohemia C1', "
            "'Agro Třebíč', '5,12,300'), "
            "(16, '2024-04-01', '24-XYZ-2', '', 'Žitava', 'E', 'Mák Žitava E', 'Statek Žďár', ''), "
            "(17, '2024-04-02', '24-B-300', 'Oves', 'Atego', 'C2', 'Oves Atego C2', 'Farma Úvaly', '300'), "
            "(18, null, '24-NUL-8', null, 'Sonet', 'SE', 'Ječmen Sonet SE', 'Farma Úvaly', '')"));
        // Opened after the inserts, so that the main list holds these deliveries; one test moves
        // it to delivery 16 and expects it to stay there.
        test::openMainList(session, db->params());
        writer.setStatementFile(statementFile());
    }

    // Only the path is made here. The directory is new for each test, so a file found there was
    // written during that test.
    QString statementFile() const { return files.filePath(QStringLiteral("a.txt")); }

    // A crate row whose every column that a write touches differs from what it writes.
    static void stock(int cislo, const QVariant &zustatek, const QString &typ,
                      const QString &partie = QStringLiteral("23-OLD-9"))
    {
        // The balance is passed as a variant so that a test can also store NULL, the unknown
        // balance. PC01 and the year 2001 make an untouched CPC or PPOHYB easy to tell from a
        // written one.
        db->exec(QStringLiteral(
                     "insert into sklpalety (cislo, zustatek, mj, typzbozi, nazevosiva, partiecela, "
                     "lomeni, datumbal, STREDISKO, ZBYTEK, PUVZUSTA, NAZ_DRU, NAZ_ODRU, STUPEN, PPOHYB, "
                     "CPC) values (?, ?, 'ks', ?, 'Ječmen jarní', ?, 2, '2023-09-14', '99', 0.5, 3, "
                     "'Ječmen', 'Amulet', 'SE', '2001-01-01 00:00:00', 'PC01')"),
                 {cislo, zustatek, typ, partie});
    }
    // Free here means balance 0 and type "0". A later case raises only the balance to 5 and still
    // expects no question, so type "0" is enough there.
    static void freeCrate(int cislo) { stock(cislo, QStringLiteral("0"), QStringLiteral("0")); }
    static void holding(int cislo, const QString &lot)
    {
        stock(cislo, QStringLiteral("1"), QStringLiteral("P"), lot);
    }

    // Another station's "Zapsat": the crate filled with its delivery's lot.
    static void fillElsewhere(int cislo, const QString &lot)
    {
        // With no row the insert leaves the seed name, LOMENI and date to their defaults. With a
        // row the update replaces only the balance, type, lot, time and station, so the older seed
        // name stays beside the new lot.
        db->exec(
            QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, partiecela, STREDISKO, "
                           "PPOHYB, CPC) values (?, 1, 'ks', 'P', ?, '12', NOW(), 'PC02') "
                           "on duplicate key update zustatek = 1, typzbozi = 'P', "
                           "partiecela = values(partiecela), PPOHYB = NOW(), CPC = 'PC02'"),
            {cislo, lot});
    }

    // The clerk typed the crate: accepted in its state now.
    void type(AcceptedCrates &accepted, int cislo)
    {
        // Reads through the writer's connection, as the window would. It must run before the other
        // station's change, or the changed state would count as the accepted one. A crate without
        // a row can be accepted too.
        accepted.insert(cislo, CrateStock(connection).row(cislo));
    }

    static QString bedny(int id)
    {
        // toString turns NULL into an empty string, so a comparison with QString() doesn't tell a
        // NULL list from an empty one.
        return db->scalar(QStringLiteral("select bedny from pp_bedny where id = ?"), {id}).toString();
    }
    static QString lotIn(int cislo)
    {
        // Lot and station together show who wrote the crate last: "24-XYZ-2 PC07" is the writer's,
        // "24-B-7 PC02" the other station's. If either column is NULL, concat gives NULL and the
        // result is empty.
        return db
            ->scalar(QStringLiteral("select concat(partiecela, ' ', CPC) from sklpalety where cislo = ?"),
                     {cislo})
            .toString();
    }
    static QStringList stockRow(int cislo)
    {
        // A crate without a row gives an empty list, not a list with an empty string; the tests
        // use this to see that no row was created.
        return db->rows(QStringLiteral("select %1 from sklpalety where cislo = ?").arg(stockColumns),
                        {cislo});
    }
    // Both tables whole: what "nothing written" compares.
    static QStringList everything()
    {
        // The fixed order makes two snapshots comparable as plain lists. Tests take the first one
        // after the other station's change, since that change must survive too.
        return db->rows(QStringLiteral("select * from pp_bedny order by id")) +
               db->rows(QStringLiteral("select * from sklpalety order by cislo"));
    }

    void shortLockWait()
    {
        // Set on the writer's connection, because it is the side that waits. The setting lasts for
        // the session, so one call covers every case of a loop, and each wait ends after about a
        // second.
        data::Query q(&connection);
        q.sql() << QStringLiteral("set session innodb_lock_wait_timeout = 1");
        q.execSql();
    }

    // Static because the suite creates it before any test object exists. This also lets lambdas
    // without captures use it.
    static TestDatabase *db;
    QTemporaryDir files;
    // Must stay above connection and writer: members are initialised in the order they are
    // declared, and both of those refer to the session's connection.
    Session session;
    data::Connection &connection = session.FDConnection1;
    // PC07 differs from the PC01 of stocked rows and the PC02 of the other station, so a row with
    // PC07 in CPC was marked by this writer.
    CrateListWriter writer{session.FDConnection1, QStringLiteral("PC07")};
};
TestDatabase *CrateListWriterTest::db = nullptr;

} // namespace

TEST_F(CrateListWriterTest, WritesTheSortedListAndMarksEveryColumnOfItsCrates)
{
    // In filled the fields follow stockColumns from PARTIECELA to mj. For delivery 16 that is lot
    // 24-XYZ-2, LOMENI 0, STREDISKO 12 and type P, then Statek Žďár from NAZEVPODNI because
    // NAZ_DRU is empty, and at the end ZBYTEK 0, ZUSTATEK 1, PUVZUSTA 1, PC07 and ks.
    struct Case {
        int id;
        QList<int> typed; // besides the stored crates, each without a question
        QList<int> list;  // as written, in ascending order
        QString bedny;
        QString filled; // PARTIECELA .. mj of each listed crate with a stock row
    } cases[] = {
        {16,
         {12, 3, 7},
         {3, 7, 12},
         QStringLiteral("3,7,12"),
         QStringLiteral(
             "24-XYZ-2|0|12|P|Statek Žďár|Žitava|E|Mák Žitava E|2024-04-01|0.000|1.000|1.000|PC07|ks")},
        {15,
         {45, 7},
         {5, 7, 12, 45, 300},
         QStringLiteral("5,7,12,45,300"),
         QStringLiteral(
             "24-ABC-1|0|12|P|Pšenice ozimá|Bohemia|C1|Pšenice Bohemia C1|2024-03-05|0.000|1.000|1.000|"
             "PC07|ks")},
        // The list as stored: written as it was.
        {15,
         {},
         {5, 12, 300},
         QStringLiteral("5,12,300"),
         QStringLiteral(
             "24-ABC-1|0|12|P|Pšenice ozimá|Bohemia|C1|Pšenice Bohemia C1|2024-03-05|0.000|1.000|1.000|"
             "PC07|ks")},
        // No date and no NAZ_DRU: DATUMBAL stays empty, the supplier's name stands in.
        {18,
         {7},
         {7},
         QStringLiteral("7"),
         QStringLiteral(
             "24-NUL-8|0|12|P|Farma Úvaly|Sonet|SE|Ječmen Sonet SE|<null>|0.000|1.000|1.000|PC07|ks")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bedny.toStdString());
        db->exec(QStringLiteral("delete from sklpalety"));
        // 999 is in no list. It is the control row that the marking must leave alone.
        for (int n : {3, 7, 12, 999})
            freeCrate(n);
        // Only delivery 15 has stored crates, so only its cases get crates that hold its lot. For
        // crate 12 the replace deletes the free row just made and inserts one with few columns
        // set, so the marking has to fill the rest.
        for (int n : {5, 12, 300})
            if (c.id == 15)
                db->exec(
                    QStringLiteral("replace into sklpalety (cislo, zustatek, mj, typzbozi, partiecela, CPC) "
                                   "values (?, 1, 'ks', 'P', '24-ABC-1', 'PC01')"),
                    {n});
        // Removed for each case, so that the statement read below is this case's and not the one
        // before.
        QFile::remove(statementFile());
        const QStringList unlisted = stockRow(999);

        const std::optional<DeliveryCrates> delivery = writer.open(c.id);
        ASSERT_TRUE(delivery);
        // The stored crates hold the delivery's own lot, so their state at opening counts as
        // accepted. Only the typed ones must be added, each in its state now.
        AcceptedCrates accepted = CrateListWriter::acceptedAtOpen(*delivery);
        for (int n : c.typed)
            type(accepted, n);
        // A variable of db's session, read again below on the same connection. Both ends of the
        // range come from the server's clock, so a different clock on the test machine can't
        // matter.
        db->exec(QStringLiteral("set @before = now()"));
        EXPECT_TRUE(writer.write(*delivery, c.list, accepted).isEmpty());

        EXPECT_EQ(bedny(c.id), c.bedny);
        int marked = 0;
        for (int n : c.list) {
            SCOPED_TRACE(n);
            const QStringList row = stockRow(n);
            // 45 was typed without having a stock row. It goes into the delivery's list, but the
            // marking is an update and creates no row.
            if (n == 45) {
                EXPECT_EQ(row, QStringList()) << "a crate without a stock row gets none";
                continue;
            }
            ASSERT_EQ(row.size(), 1);
            EXPECT_EQ(row[0].section(u'|', 1, 14), c.filled);
            EXPECT_EQ(db->scalar(QStringLiteral("select PPOHYB between @before and now() from sklpalety "
                                                "where cislo = ?"),
                                 {n})
                          .toInt(),
                      1);
            ++marked;
        }
        // Catches rows marked outside the list. With 5,7,12,45,300 four rows are counted, since 45
        // has none.
        EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sklpalety where CPC = 'PC07'")).toInt(),
                  marked);
        EXPECT_EQ(stockRow(999), unlisted);

        const QStringList statement = readTextFile(statementFile());
        ASSERT_FALSE(statement.isEmpty());
        EXPECT_EQ(statement.first(), QStringLiteral("update sklpalety set"));
        QStringList markers;
        // One marker for each listed crate, with or without a stock row: 3,7,12 must end in "where
        // cislo in (:c0, :c1, :c2)".
        for (int i = 0; i < c.list.size(); ++i)
            markers << QStringLiteral(":c%1").arg(i);
        EXPECT_EQ(statement.last(),
                  QStringLiteral("where cislo in (") + markers.join(QStringLiteral(", ")) + u')');
        // Checked on the raw bytes, because reading the file as lines drops the line ends.
        EXPECT_TRUE(test::readFile(statementFile()).endsWith(")\r\n"));
    }
}

// Every stored crate left out: emptied, another delivery's, without a row.
TEST_F(CrateListWriterTest, AnEmptyListWritesTheEmptyTextAndMarksNothing)
{
    freeCrate(5);
    holding(12, QStringLiteral("24-B-300"));
    const QStringList before = db->rows(QStringLiteral("select * from sklpalety order by cislo"));
    const std::optional<DeliveryCrates> delivery = writer.open(15);
    ASSERT_TRUE(delivery);
    // Crate 12 holds another delivery's lot, yet no question comes back: only crates that stay in
    // the list are asked about.
    EXPECT_TRUE(writer.write(*delivery, {}, CrateListWriter::acceptedAtOpen(*delivery)).isEmpty());
    EXPECT_EQ(bedny(15), QString());
    EXPECT_EQ(db->rows(QStringLiteral("select * from sklpalety order by cislo")), before);
    // With no crate to mark there is no stock statement, so no file appears either.
    EXPECT_FALSE(QFile::exists(statementFile()));
}

// The delivery changed under the window: its list rewritten by another station
// (whose crates this list would drop while they stay marked with the lot), the
// delivery deleted, or a crate left out of the list filled with the delivery
// again. Nothing is written.
TEST_F(CrateListWriterTest, TheDeliveryChangedMeanwhileWritesNothing)
{
    // These changes can't be settled by a yes or no from the clerk, so write must throw instead of
    // returning a question.
    struct Case {
        QString meanwhile;
        QList<int> list;
        QString error;
    } cases[] = {
        {QStringLiteral("update pp_bedny set bedny = '5,12,300,4' where id = 15"),
         {5, 7, 12, 300},
         QStringLiteral(
             "Seznam beden tohoto návozu mezitím změnila jiná stanice (nyní „5,12,300,4“). Zavřete okno "
             "a otevřete je znovu.\nNic nebylo zapsáno.")},
        {QStringLiteral("delete from pp_bedny where id = 15"),
         {5, 7, 12, 300},
         QStringLiteral("Návoz mezitím smazala jiná stanice.\nNic nebylo zapsáno.")},
        {QStringLiteral(
             "update sklpalety set zustatek = 1, typzbozi = 'P', partiecela = '24-ABC-1', CPC = 'PC02', "
             "PPOHYB = now() where cislo = 300"),
         {5, 7, 12},
         QStringLiteral(
             "Kontejner 300 mezitím znovu naplnila tímto návozem jiná stanice. Zavřete okno a otevřete "
             "je znovu.\nNic nebylo zapsáno.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meanwhile.toStdString());
        // Inserted afresh for each case, because one case deletes the delivery and another
        // rewrites its list.
        db->exec(QStringLiteral("delete from pp_bedny where id = 15"));
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, PARTIECELA, bedny) values (15, '24-ABC-1', '5,12,300')"));
        db->exec(QStringLiteral("delete from sklpalety"));
        holding(5, QStringLiteral("24-ABC-1"));
        holding(12, QStringLiteral("24-ABC-1"));
        freeCrate(300); // emptied by "smazat"
        freeCrate(7);
        const std::optional<DeliveryCrates> delivery = writer.open(15);
        ASSERT_TRUE(delivery);
        AcceptedCrates accepted = CrateListWriter::acceptedAtOpen(*delivery);
        type(accepted, 7);
        // After "smazat" the crate no longer has an accepted state. In the last case it is also
        // left out of the list, and the other station then fills it with the same lot.
        accepted.remove(300);

        db->exec(c.meanwhile);
        const QStringList changed = everything();
        try {
            writer.write(*delivery, c.list, accepted);
            // Reached only if write returns. Without this line a write that threw nothing would
            // slip past the message check.
            ADD_FAILURE() << "written";
        } catch (const data::DbError &e) {
            EXPECT_EQ(e.message(), c.error);
        }
        EXPECT_EQ(everything(), changed);
        // Written before the transaction began, whatever it then found.
        EXPECT_EQ(readTextFile(statementFile()).value(0), QStringLiteral("update sklpalety set"));
    }
}

// A crate is written in the state the clerk accepted it in (typed and asked
// about, or seen free); changed since into one that holds goods or an unknown
// balance, it is returned to be asked about, and nothing is written.
TEST_F(CrateListWriterTest, CratesChangedSinceAcceptedAreAsked)
{
    // Works with or without a row for crate 7. An existing row keeps its seed name, LOMENI 2 and
    // packing date, which is why the expected questions differ between the two starts.
    const QString filledElsewhere = QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, "
                                                   "partiecela, PPOHYB, CPC) values (7, 1, 'ks', 'P', "
                                                   "'24-B-7', now(), 'PC02') on duplicate key update "
                                                   "zustatek = 1, typzbozi = 'P', partiecela = '24-B-7', "
                                                   "PPOHYB = now(), CPC = 'PC02'");
    // The same filling with a NULL balance. The question then shows nothing between "zůstatek" and
    // "ks", which leaves two spaces there.
    const QString unknownElsewhere = QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, "
                                                    "partiecela, PPOHYB, CPC) values (7, null, 'ks', 'P', "
                                                    "'24-B-7', now(), 'PC02') on duplicate key update "
                                                    "zustatek = null, typzbozi = 'P', partiecela = '24-B-7', "
                                                    "PPOHYB = now(), CPC = 'PC02'");
    // A question shows the crate as it is now, not as accepted. With a row it reads "24-B-7 / 2",
    // six spaces, the date, six spaces and the type. Without one LOMENI is 0 and the date is
    // empty, so the two gaps join into 12 spaces.
    struct Case {
        const char *name;
        std::function<void()> before; // the crate when the clerk typed it
        QString meanwhile;
        QString question; // empty: written without one
    } cases[] = {
        {"free, then filled", [] { freeCrate(7); }, filledElsewhere,
         QStringLiteral(
             "POZOR! Kontejner 7 má zůstatek 1 ks\rJečmen jarní\r24-B-7 / 2      14.09.2023      typ "
             "P\rPřepsat?")},
        {"no row, then filled", [] {}, filledElsewhere,
         QStringLiteral("POZOR! Kontejner 7 má zůstatek 1 ks\r\r24-B-7 / 0") + QString(12, u' ') +
             QStringLiteral("typ P\rPřepsat?")},
        {"no row, then unknown", [] {}, unknownElsewhere,
         QStringLiteral("POZOR! Kontejner 7 má zůstatek  ks\r\r24-B-7 / 0") + QString(12, u' ') +
             QStringLiteral("typ P\rPřepsat?")},
        {"free, then unknown", [] { freeCrate(7); }, unknownElsewhere,
         QStringLiteral(
             "POZOR! Kontejner 7 má zůstatek  ks\rJečmen jarní\r24-B-7 / 2      14.09.2023      typ "
             "P\rPřepsat?")},
        {"holding as asked, then refilled", [] { holding(7, QStringLiteral("23-OLD-9")); }, filledElsewhere,
         QStringLiteral(
             "POZOR! Kontejner 7 má zůstatek 1 ks\rJečmen jarní\r24-B-7 / 2      14.09.2023      typ "
             "P\rPřepsat?")},
        {"holding as asked, unchanged", [] { holding(7, QStringLiteral("23-OLD-9")); }, QString(), QString()},
        {"unknown as asked, unchanged", [] { stock(7, QVariant(), QStringLiteral("P")); }, QString(),
         QString()},
        {"holding as asked, emptied", [] { holding(7, QStringLiteral("23-OLD-9")); },
         QStringLiteral("update sklpalety set zustatek = 0, CPC = 'PC02' where cislo = 7"), QString()},
        {"free, changed but free", [] { freeCrate(7); },
         QStringLiteral("update sklpalety set zustatek = 5, CPC = 'PC02' where cislo = 7"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->exec(QStringLiteral("delete from sklpalety"));
        // The cases that pass write "7" into the list, so it is emptied again before each case.
        db->exec(QStringLiteral("update pp_bedny set bedny = '' where id = 16"));
        QFile::remove(statementFile());
        c.before();
        const std::optional<DeliveryCrates> delivery = writer.open(16);
        ASSERT_TRUE(delivery);
        // Starts empty because delivery 16 has no stored crates; crate 7 is the only one accepted.
        AcceptedCrates accepted;
        type(accepted, 7);
        if (!c.meanwhile.isEmpty())
            db->exec(c.meanwhile);
        const QStringList changed = everything();

        // A changed crate is an answerable matter, so it comes back as a question and not as an
        // exception. Any question means that neither the list nor a crate was written.
        const QList<CrateListWriter::Question> asked = writer.write(*delivery, {7}, accepted);
        if (c.question.isEmpty()) {
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_EQ(bedny(16), QStringLiteral("7"));
            EXPECT_EQ(lotIn(7), QStringLiteral("24-XYZ-2 PC07"));
        } else {
            ASSERT_EQ(asked.size(), 1);
            EXPECT_EQ(asked[0].cislo, 7);
            EXPECT_EQ(asked[0].now.partiecela, QStringLiteral("24-B-7"));
            EXPECT_EQ(asked[0].text, c.question);
            EXPECT_EQ(everything(), changed);
            // Written before the transaction began, whatever it then found.
            EXPECT_EQ(readTextFile(statementFile()).value(0), QStringLiteral("update sklpalety set"));
        }
    }
}

// No lock is held while the clerk is asked: the write after the answer checks
// again, so a crate refilled between the answer and the retry is asked about
// once more.
TEST_F(CrateListWriterTest, TheAnswerIsTakenAndARefillAfterItIsAskedAgain)
{
    freeCrate(7);
    const std::optional<DeliveryCrates> delivery = writer.open(16);
    ASSERT_TRUE(delivery);
    AcceptedCrates accepted;
    type(accepted, 7);

    // Crate 7 is accepted as free, then found with 24-B-7 and asked about. That answer covers
    // 24-B-7 only, so 24-C-7 is asked about in the second round.
    QStringList lotsAsked;
    for (const QString &lot : {QStringLiteral("24-B-7"), QStringLiteral("24-C-7")}) {
        fillElsewhere(7, lot);
        const QList<CrateListWriter::Question> asked = writer.write(*delivery, {7}, accepted);
        ASSERT_EQ(asked.size(), 1);
        lotsAsked << asked[0].now.partiecela;
        EXPECT_EQ(bedny(16), QString());
        EXPECT_EQ(lotIn(7), lot + QStringLiteral(" PC02"));
        // Takes the state the question showed. Reading the crate again here could accept a filling
        // the clerk was never asked about.
        accepted.insert(7, asked[0].now); // "Ano"
    }
    EXPECT_EQ(lotsAsked, (QStringList{"24-B-7", "24-C-7"}));
    EXPECT_TRUE(writer.write(*delivery, {7}, accepted).isEmpty());
    EXPECT_EQ(bedny(16), QStringLiteral("7"));
    EXPECT_EQ(lotIn(7), QStringLiteral("24-XYZ-2 PC07"));
}

// A stored crate that another delivery's lot held when the window opened is
// not taken back, nor emptied, without the clerk's answer.
TEST_F(CrateListWriterTest, AStoredCrateOfAnotherDeliveryIsAskedAndNotEmptied)
{
    holding(5, QStringLiteral("24-ABC-1"));
    holding(12, QStringLiteral("24-ABC-1"));
    holding(300, QStringLiteral("24-B-300")); // delivery 17's
    const std::optional<DeliveryCrates> delivery = writer.open(15);
    ASSERT_TRUE(delivery);
    // 300 is foreign because its lot belongs to delivery 17, though 15 still lists it. 5 and 12
    // hold the lot of 15 itself.
    EXPECT_EQ(delivery->foreign, QSet<int>{300});
    EXPECT_EQ(delivery->stored, (QList<int>{5, 12, 300}));

    const QStringList before = everything();
    const CrateListWriter::Emptying emptying = writer.empty(*delivery, 300);
    EXPECT_FALSE(emptying.emptied);
    // The refusal names the lot found, so the caller can say what the crate holds.
    EXPECT_EQ(emptying.lotNow, QStringLiteral("24-B-300"));
    EXPECT_EQ(everything(), before);
    // Written before the transaction began, whatever it then found.
    EXPECT_EQ(readTextFile(statementFile()).value(0), QStringLiteral("update sklpalety set"));

    // The foreign crate needs an answer of its own: of the three listed crates only 300 comes back
    // as a question, and that alone stops the whole write.
    AcceptedCrates accepted = CrateListWriter::acceptedAtOpen(*delivery);
    const QList<CrateListWriter::Question> asked = writer.write(*delivery, {5, 12, 300}, accepted);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].cislo, 300);
    EXPECT_EQ(everything(), before);

    accepted.insert(300, asked[0].now); // "Ano"
    EXPECT_TRUE(writer.write(*delivery, {5, 12, 300}, accepted).isEmpty());
    EXPECT_EQ(lotIn(300), QStringLiteral("24-ABC-1 PC07"));
}

// Stored crates still holding the delivery's lot as it was before the lot was
// corrected (no other delivery has that lot) are the delivery's own: written
// without a question under the new lot, and emptied by "smazat".
TEST_F(CrateListWriterTest, StoredCratesWithTheDeliverysOldLotAreItsOwn)
{
    // In the first pass the delivery has the new lot when opened and the crates still have
    // 24-ABC-0. In the second it is opened with 24-ABC-0 and corrected afterwards, so the lot read
    // at opening is out of date.
    for (const bool correctedAfterOpening : {false, true}) {
        SCOPED_TRACE(correctedAfterOpening ? "corrected after opening" : "corrected before opening");
        db->exec(QStringLiteral("delete from sklpalety"));
        // The first pass ends with the list "5,300", so the full list is put back along with the
        // lot.
        db->exec(QStringLiteral("update pp_bedny set bedny = '5,12,300', PARTIECELA = ? where id = 15"),
                 {correctedAfterOpening ? QStringLiteral("24-ABC-0") : QStringLiteral("24-ABC-1")});
        for (int n : {5, 12, 300})
            holding(n, QStringLiteral("24-ABC-0"));
        const std::optional<DeliveryCrates> delivery = writer.open(15);
        ASSERT_TRUE(delivery);
        // A lot that differs from the delivery's isn't enough to make a crate foreign. Here no
        // delivery has 24-ABC-0, unlike 24-B-300 in the test before.
        EXPECT_TRUE(delivery->foreign.isEmpty());
        if (correctedAfterOpening)
            db->exec(QStringLiteral("update pp_bedny set PARTIECELA = '24-ABC-1' where id = 15"));

        const CrateListWriter::Emptying emptying = writer.empty(*delivery, 12);
        EXPECT_TRUE(emptying.emptied);
        EXPECT_EQ(emptying.lotNow, QString());
        EXPECT_EQ(db->scalar(QStringLiteral("select zustatek from sklpalety where cislo = 12")).toDouble(),
                  0.0);

        // The delivery read before the emptying is still good for this write, because emptying
        // changes the crate and not the stored list. Crate 12 leaves the list only now.
        EXPECT_TRUE(writer.write(*delivery, {5, 300}, CrateListWriter::acceptedAtOpen(*delivery)).isEmpty());
        EXPECT_EQ(bedny(15), QStringLiteral("5,300"));
        EXPECT_EQ(lotIn(5), QStringLiteral("24-ABC-1 PC07"));
        EXPECT_EQ(lotIn(300), QStringLiteral("24-ABC-1 PC07"));
    }
}

// Another station holds the delivery's row or a crate's: the wait ends,
// nothing is written, and the write passes once the other station is done.
TEST_F(CrateListWriterTest, ALockWaitWritesNothing)
{
    // Each lock is a select "for update" run in the other station's open transaction. The three
    // rows cover what a write depends on: the delivery, a newly typed crate and one already
    // stored.
    struct Case {
        const char *name;
        QString lock;
    } cases[] = {
        {"the delivery", QStringLiteral("select * from pp_bedny where id = 15 for update")},
        {"a typed crate", QStringLiteral("select * from sklpalety where cislo = 7 for update")},
        {"a stored crate", QStringLiteral("select * from sklpalety where cislo = 300 for update")},
    };
    shortLockWait();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The retry at the end of each case stores 5,7,12,300, so the list is set back before the
        // next opening.
        db->exec(QStringLiteral("update pp_bedny set bedny = '5,12,300' where id = 15"));
        db->exec(QStringLiteral("delete from sklpalety"));
        for (int n : {5, 12, 300})
            holding(n, QStringLiteral("24-ABC-1"));
        freeCrate(7);
        const std::optional<DeliveryCrates> delivery = writer.open(15);
        ASSERT_TRUE(delivery);
        AcceptedCrates accepted = CrateListWriter::acceptedAtOpen(*delivery);
        type(accepted, 7);
        const QStringList before = everything();
        {
            db->exec(QStringLiteral("start transaction"));
            // The rollback frees the lock when the block ends, whichever way it is left. Only then
            // can the retry below get through.
            const auto release = qScopeGuard([] { db->exec(QStringLiteral("rollback")); });
            db->rows(c.lock);
            try {
                writer.write(*delivery, {5, 7, 12, 300}, accepted);
                ADD_FAILURE() << "written";
            } catch (const data::DbError &e) {
                EXPECT_EQ(e.message(), lockLost);
            }
        }
        EXPECT_EQ(everything(), before);
        // The same delivery and accepted states are used again. The failed write changed nothing,
        // so the clerk needn't reopen the window.
        EXPECT_TRUE(writer.write(*delivery, {5, 7, 12, 300}, accepted).isEmpty());
        EXPECT_EQ(bedny(15), QStringLiteral("5,7,12,300"));
    }
}

// "smazat" while another station holds the crate: the clerk is told to press
// "smazat" again, not "Zapsat", which would keep the crate listed and filled.
TEST_F(CrateListWriterTest, ALockWaitLeavesTheCrateFull)
{
    // Only crate 12 has a stock row here; 5 and 300 are listed without one and play no part.
    holding(12, QStringLiteral("24-ABC-1"));
    shortLockWait();
    const std::optional<DeliveryCrates> delivery = writer.open(15);
    ASSERT_TRUE(delivery);
    const QStringList before = everything();
    {
        db->exec(QStringLiteral("start transaction"));
        const auto release = qScopeGuard([] { db->exec(QStringLiteral("rollback")); });
        db->rows(QStringLiteral("select * from sklpalety where cislo = 12 for update"));
        try {
            writer.empty(*delivery, 12);
            ADD_FAILURE() << "emptied";
        } catch (const data::DbError &e) {
            // The text names the crate and says it wasn't emptied, so it can't be the general text
            // used for a lost write.
            EXPECT_EQ(e.message(),
                      QStringLiteral("Jiná stanice právě zapisovala tatáž data. Kontejner 12 nebyl "
                                     "vyprázdněn; stiskněte „smazat“ znovu."));
        }
    }
    EXPECT_EQ(everything(), before);
    // Written before the transaction began, whatever it then found.
    EXPECT_EQ(readTextFile(statementFile()).value(0), QStringLiteral("update sklpalety set"));
    EXPECT_TRUE(writer.empty(*delivery, 12).emptied);
    EXPECT_EQ(db->scalar(QStringLiteral("select zustatek from sklpalety where cislo = 12")).toDouble(), 0.0);
}

TEST_F(CrateListWriterTest, AFailedMarkingLeavesTheListUnwritten)
{
    freeCrate(3);
    // Fires only for rows stamped PC07, so just the writer's marking fails, with an error from the
    // server itself. Inserting the free crate isn't affected, as the trigger is for updates.
    db->exec(
        QStringLiteral("create trigger sklpalety_fail before update on sklpalety for each row "
                       "if NEW.CPC = 'PC07' then signal sqlstate '45000' set message_text = 'sklad zamčen'; "
                       "end if"));
    const std::optional<DeliveryCrates> delivery = writer.open(16);
    ASSERT_TRUE(delivery);
    AcceptedCrates accepted;
    type(accepted, 3);
    const QStringList before = everything();
    try {
        writer.write(*delivery, {3}, accepted);
        ADD_FAILURE() << "written";
    } catch (const data::DbError &e) {
        // The server's own words come first, then the line saying nothing was written.
        EXPECT_EQ(e.message(), QStringLiteral("sklad zamčen\nNic nebylo zapsáno."));
    }
    // Covers both tables: the list must not keep "3" when the crate it names couldn't be marked.
    EXPECT_EQ(everything(), before);
}

// The crates take the delivery's values from its row read by key under the
// lock: not from the main list, which stands on another delivery and holds
// values another station has changed since.
TEST_F(CrateListWriterTest, TheMarkingTakesTheDeliveryByKey)
{
    freeCrate(7);
    // Puts the main list on a delivery other than the one being written, so values taken from the
    // current row would show up as those of 16.
    ASSERT_TRUE(session.FDQuery1.locate(QStringLiteral("id"), 16));
    const int listRow = session.FDQuery1.recNo();
    db->exec(QStringLiteral("update pp_bedny set NAZEVOSIVA = 'Pšenice Bohemia C1 opravená', STUPEN = 'C2' "
                            "where id = 15"));
    const std::optional<DeliveryCrates> delivery = writer.open(15);
    ASSERT_TRUE(delivery);
    AcceptedCrates accepted = CrateListWriter::acceptedAtOpen(*delivery);
    type(accepted, 7);
    EXPECT_TRUE(writer.write(*delivery, {5, 7, 12, 300}, accepted).isEmpty());
    // NAZEVOSIVA and STUPEN must be the values changed after the main list was opened. concat_ws
    // skips NULLs, so a column left NULL would shorten the text and fail the comparison.
    EXPECT_EQ(
        db->rows(QStringLiteral("select concat_ws('|', PARTIECELA, NAZ_DRU, STUPEN, NAZEVOSIVA, DATUMBAL) "
                                "from sklpalety where cislo = 7")),
        QStringList{QStringLiteral("24-ABC-1|Pšenice ozimá|C2|Pšenice Bohemia C1 opravená|2024-03-05")});
    EXPECT_EQ(bedny(15), QStringLiteral("5,7,12,300"));
    EXPECT_EQ(bedny(16), QString());
    // Writing must not move the main list either: the clerk's place in it stays on delivery 16.
    EXPECT_EQ(session.FDQuery1.recNo(), listRow);
}

// "smazat" on a stored crate: emptied while it is as the window read it, or
// while it holds the delivery's lot; left alone, saying what it holds, when
// another station filled it meanwhile. The statement goes to the file first,
// and only when there is something to empty.
TEST_F(CrateListWriterTest, EmptyingAStoredCrate)
{
    // Emptying clears the lot, STREDISKO and type and sets LOMENI and the three amounts to zero.
    // The names, grade and packing date stay, and so do CPC, mj and PPOHYB.
    const QString emptied = QStringLiteral(
        "12||0|||Ječmen|Amulet|SE|Ječmen jarní|2023-09-14|0.000|0.000|0.000|PC01|ks|2001-01-01 00:00:00");
    // emptied means the crate is empty afterwards, whoever did it: a crate emptied or deleted
    // elsewhere counts, with no statement needed. lotNow can be empty on a refusal too, when the
    // crate was refilled without a lot, so only emptied tells the outcome.
    struct Case {
        const char *name;
        QString meanwhile;
        bool emptied;
        QString lotNow;
        bool statement; // an emptying statement ran
    } cases[] = {
        {"as read", QString(), true, QString(), true},
        {"refilled elsewhere",
         QStringLiteral("update sklpalety set partiecela = '24-B-12', CPC = 'PC02', PPOHYB = "
                        "now() where cislo = 12"),
         false, QStringLiteral("24-B-12"), false},
        {"refilled elsewhere without a lot",
         QStringLiteral(
             "update sklpalety set partiecela = '', CPC = 'PC02', PPOHYB = now() where cislo = 12"),
         false, QString(), false},
        {"refilled elsewhere with this delivery",
         QStringLiteral("update sklpalety set CPC = 'PC02', PPOHYB = now() where cislo = 12"), true,
         QString(), true},
        {"emptied elsewhere",
         QStringLiteral("update sklpalety set zustatek = 0, CPC = 'PC02' where cislo = 12"), true, QString(),
         false},
        {"row deleted elsewhere", QStringLiteral("delete from sklpalety where cislo = 12"), true, QString(),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->exec(QStringLiteral("delete from sklpalety"));
        holding(12, QStringLiteral("24-ABC-1"));
        QFile::remove(statementFile());
        const std::optional<DeliveryCrates> delivery = writer.open(15);
        ASSERT_TRUE(delivery);
        if (!c.meanwhile.isEmpty())
            db->exec(c.meanwhile);
        // Taken after the other station's change, because its CPC and PPOHYB are what the row must
        // keep.
        const QStringList changed = stockRow(12);

        const CrateListWriter::Emptying emptying = writer.empty(*delivery, 12);
        EXPECT_EQ(emptying.emptied, c.emptied);
        EXPECT_EQ(emptying.lotNow, c.lotNow);
        // Fields 0 to 12 come from the emptied row, 13 onwards from the row before emptying. For
        // "refilled elsewhere with this delivery" this expects zero amounts but still PC02 and the
        // newer time. Without a statement the row must be as the other station left it, or
        // missing.
        EXPECT_EQ(stockRow(12), c.statement ? QStringList{emptied.section(u'|', 0, 12) + u'|' +
                                                          changed.value(0).section(u'|', 13)}
                                            : changed);
        // Emptying leaves the list alone; the crate drops out of it only with the next write.
        EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
        const QStringList statement = readTextFile(statementFile());
        if (c.statement) {
            ASSERT_FALSE(statement.isEmpty());
            EXPECT_EQ(statement.first(), QStringLiteral("update sklpalety set"));
            // One crate is addressed by its number, unlike the list of markers in the marking
            // statement.
            EXPECT_EQ(statement.last(), QStringLiteral("where cislo = :cislo"));
        } else {
            // Written before the transaction began, whatever it then found.
            EXPECT_EQ(readTextFile(statementFile()).value(0), QStringLiteral("update sklpalety set"));
        }
    }
}

// The statement file is written before the statement runs: when it cannot be
// written, the stock statement never runs and nothing is written.
TEST_F(CrateListWriterTest, TheStatementFileComesFirst)
{
    holding(12, QStringLiteral("24-ABC-1"));
    freeCrate(7);
    // A directory with the file's name makes opening it for writing fail. It lies in this test's
    // own temporary directory and goes away with it.
    ASSERT_TRUE(QDir().mkdir(statementFile()));
    const std::optional<DeliveryCrates> delivery = writer.open(15);
    ASSERT_TRUE(delivery);
    AcceptedCrates accepted = CrateListWriter::acceptedAtOpen(*delivery);
    type(accepted, 7);
    const QStringList before = everything();

    // Both ways of changing the stock are tried. They can share one opened delivery because the
    // first one fails without writing.
    const std::function<void()> steps[] = {
        [&] {
            writer.write(*delivery, {5, 7, 12, 300}, accepted);
        },
        [&] { writer.empty(*delivery, 12); },
    };
    for (const auto &step : steps) {
        try {
            step();
            ADD_FAILURE() << "the statement ran";
        } catch (const data::DbError &e) {
            // Only the file's name and the closing line are compared, since the reason in between
            // may differ from system to system.
            EXPECT_TRUE(e.message().contains(QStringLiteral("a.txt"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("\nNic nebylo zapsáno.")))
                << e.message().toStdString();
        }
        EXPECT_EQ(everything(), before);
    }
}
