// Every writer when the reply to its COMMIT is lost: a proxy of the test's own
// passes the COMMIT to the server and cuts the connection before the reply
// comes back (the write landed, the station cannot know), or cuts it before the
// COMMIT reaches the server (nothing landed). Either way the write lands once:
// the next action finds out first, tells the clerk what landed, and writes only
// when nothing did.

#include "common/CommaList.h"
#include "common/DeliveryRow.h"
#include "common/PendingWrite.h"
#include "crates/CrateListWriter.h"
#include "delivery/DeliveryWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "support/CommitCutter.h"
#include "support/DeliveryRows.h"
#include "support/Files.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace vorlina;
using vorlina::test::CommitCutter;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;

namespace {

// Takes each writer through a lost COMMIT twice, once with the write landed and once without. The
// fixture's connection goes through the CommitCutter proxy, while db talks to the server directly
// to prepare and inspect the tables. For each case the loop first runs the write uncut to learn
// the right result, resets the tables, then arms the cutter and runs the write inside a
// PendingWrite. After reconnecting, settle finds out what happened: if the write landed it shows
// one box and the action ends, otherwise the action writes again. Both ways must end in the result
// of the uncut run.
const QString landedPrefix =
    QStringLiteral("Spojení se přerušilo při potvrzení zápisu; po novém připojení zjištěno:\r");

// A delivery as the entry window writes it.
DeliveryValues newDelivery()
{
    DeliveryValues delivery;
    const QList<std::pair<QString, QVariant>> values{
        {QStringLiteral("DATUM"), QStringLiteral("2024-03-05")},
        {QStringLiteral("ROK"), QStringLiteral("2024")},
        {QStringLiteral("CISLO_PRIH"), QStringLiteral("45")},
        {QStringLiteral("PODNIK"), QStringLiteral("123")},
        {QStringLiteral("PARTIECELA"), QStringLiteral("24-123-45")},
        {QStringLiteral("DRUH"), 1},
        {QStringLiteral("ODRUDA"), 11},
        {QStringLiteral("NAZ_DRU"), QStringLiteral("PŠENICE OZIMÁ")},
        {QStringLiteral("NAZ_ODRU"), QStringLiteral("Julie")},
        {QStringLiteral("STUPEN"), QStringLiteral("E")},
        {QStringLiteral("NOMENKLA"), QStringLiteral("P100")},
        {QStringLiteral("NAZEVOSIVA"), QStringLiteral("Pšenice ozimá Julie E")},
        {QStringLiteral("ICO"), QStringLiteral("11111111")},
        {QStringLiteral("NAZEVPODNI"), QStringLiteral("Zemědělská a.s.")},
        {QStringLiteral("KODPAR"), QStringLiteral("K1")}};
    // columns and values are parallel lists: the value at an index belongs to the column at the
    // same index, so both must grow together.
    for (const auto &[column, value] : values) {
        delivery.columns << column;
        delivery.values << value;
    }
    return delivery;
}

class LostCommitReplyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("lostreply"));
        cutter = new CommitCutter(db->params().port);
    }
    static void TearDownTestSuite()
    {
        // The cutter forwards to the port of the database's server, so it goes before the database
        // does.
        delete cutter;
        cutter = nullptr;
        delete db;
        db = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        db->exec(QStringLiteral("delete from pp_bedny"));
        db->exec(QStringLiteral("delete from sklpalety"));
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, PARTIECELA, NAZ_DRU, NAZ_ODRU, STUPEN, NAZEVOSIVA, NAZEVPODNI, "
            "bedny, poradi) values "
            "(15, '2024-03-05', '24-ABC-1', 'Pšenice ozimá', 'Bohemia', 'C1', 'Pšenice Bohemia C1', "
            "'Agro Třebíč', '5,12', 1), "
            "(16, '2024-04-01', '24-ABC-1', 'Pšenice ozimá', 'Bohemia', 'C1', 'Pšenice Bohemia C1', "
            "'Agro Třebíč', '12', 2)"));
        // Crate 7 starts empty, with zustatek 0 and no lot; the others hold lot 24-ABC-1. Crate
        // 300 holds that lot although neither delivery lists it, which the crate list case needs.
        for (const int cislo : {5, 7, 12, 300})
            db->exec(
                QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, partiecela, PPOHYB, "
                               "CPC) values (?, ?, 'ks', ?, ?, '2001-01-01 00:00:00', 'PC01')"),
                {cislo, cislo == 7 ? 0 : 1, cislo == 7 ? QStringLiteral("0") : QStringLiteral("P"),
                 cislo == 7 ? QString() : QStringLiteral("24-ABC-1")});
        data::Connection::Params params = db->params();
        // Only the port differs from db's parameters. This sends the COMMITs of this connection
        // through the proxy, while those of db can never be cut.
        params.port = cutter->port();
        connection.params() = params;
        connection.open();
    }

    // Everything a writer here may change.
    static QStringList everything()
    {
        return db->rows(
                   QStringLiteral("select id, DATUM, ROK, PARTIECELA, DRUH, NAZ_DRU, NAZEVPODNI, bedny from "
                                  "pp_bedny order by id")) +
               db->rows(QStringLiteral("select cislo, zustatek, typzbozi, partiecela, CPC from sklpalety "
                                       "order by cislo"));
    }

    static ShownRow shown(int id) { return test::shownDelivery(*db, id); }

    static TestDatabase *db;
    static CommitCutter *cutter;
    QTemporaryDir files;
    data::Connection connection;
    ScriptedDialogs dialogs;
};
TestDatabase *LostCommitReplyTest::db = nullptr;
CommitCutter *LostCommitReplyTest::cutter = nullptr;

// One writer, as a window runs it: the write; what the table holds once it
// has landed once; what the "zapsáno" box names.
struct Writer {
    const char *name;
    std::function<void(data::Connection &)> write;
    std::function<QStringList()> landedOnce;
    QString landed;
};

} // namespace

TEST_F(LostCommitReplyTest, EveryWriterLandsOnceAndTheNextActionSaysWhatLanded)
{
    // Gives back the query to run later, once the write has been made. The inner lambda copies
    // sql, since the reference would be dead by then.
    const auto rowsOf = [](const QString &sql) { return [sql] { return db->rows(sql); }; };
    // One writer serves all the crate cases. SetUp reopens this same connection object rather than
    // making a new one, so the writer can go on using it.
    CrateListWriter crates(connection, QStringLiteral("PC07"));
    crates.setStatementFile(files.filePath(QStringLiteral("a.txt")));
    const QList<Writer> writers{
        {"new delivery", [](data::Connection &c) { DeliveryWriter(c).insert(newDelivery()); },
         rowsOf(
             QStringLiteral("select count(*) from pp_bedny where PARTIECELA = '24-123-45' and NAZEVPODNI = "
                            "'Zemědělská a.s.' and DRUH = 1")),
         QStringLiteral("Nový návoz (partie 24-123-45): zapsáno.")},
        {"correction",
         [](data::Connection &c) {
             DeliveryValues delivery = newDelivery();
             // correct needs the stored values of the same columns to compare with, so they are
             // read afresh on every run. The correction changes the lot from 24-ABC-1 to
             // 24-123-45, and the box names the new one.
             const std::optional<StoredDelivery> stored = DeliveryWriter(c).read(15, delivery.columns);
             ASSERT_TRUE(stored);
             ASSERT_EQ(DeliveryWriter(c).correct(15, delivery, stored->values).outcome,
                       DeliveryWriter::Correction::Outcome::Written);
         },
         rowsOf(QStringLiteral("select PARTIECELA, NAZEVPODNI, bedny from pp_bedny where id = 15")),
         QStringLiteral("Oprava návozu (partie 24-123-45): zapsáno.")},
        {"a value typed over in the main list",
         [](data::Connection &c) {
             DeliveryWriter(c).correctInList(16, shown(16), QStringLiteral("NAZ_DRU"),
                                             QStringLiteral("Žito"));
         },
         rowsOf(QStringLiteral("select NAZ_DRU from pp_bedny where id = 16")),
         QStringLiteral("Změna sloupce NAZ_DRU návozu (partie 24-ABC-1) v seznamu: zapsáno.")},
        {"a new row typed into the main list",
         [](data::Connection &c) {
             DeliveryWriter(c).insertInList(QStringLiteral("nazevpodni"), QStringLiteral("Statek Žďár"));
         },
         rowsOf(QStringLiteral("select count(*) from pp_bedny where NAZEVPODNI = 'Statek Žďár'")),
         QStringLiteral("Nový návoz: zapsáno.")},
        {"a delivery deleted in the main list, with its crates",
         [&](data::Connection &) {
             // The crate cases ignore the connection passed in and use crates, so even their uncut
             // run goes through the proxy. The plan is made inside the write, so that a repeat
             // after a lost COMMIT plans anew.
             const ShownRow row = shown(15);
             crates.remove(crates.planRemoval(15, row), row);
         },
         rowsOf(
             QStringLiteral("select (select count(*) from pp_bedny where id = 15), group_concat(cislo, ':', "
                            "zustatek order by cislo) from sklpalety")),
         QStringLiteral("Smazání návozu (partie 24-ABC-1): zapsáno.")},
        {"a crate list",
         [&](data::Connection &) {
             const std::optional<DeliveryCrates> delivery = crates.open(15);
             ASSERT_TRUE(delivery);
             // Crates 7 and 300 are not on the stored list 5,12, so what the clerk accepted for
             // them is added by hand. With that, write has nothing to ask and returns an empty
             // list.
             AcceptedCrates accepted = CrateListWriter::acceptedAtOpen(*delivery);
             accepted.insert(7, CrateStock(connection).row(7));
             accepted.insert(300, CrateStock(connection).row(300)); // the clerk took it over
             EXPECT_EQ(crates.write(*delivery, {5, 7, 12, 300}, accepted).size(), 0) << "no question";
         },
         rowsOf(QStringLiteral("select (select bedny from pp_bedny where id = 15), group_concat(cislo, ':', "
                               "zustatek, ':', CPC order by cislo) from sklpalety")),
         QStringLiteral("Seznam beden návozu (partie 24-ABC-1) „5,7,12,300“: zapsáno.")},
        {"the same crate list again, every crate marked anew",
         [&](data::Connection &) {
             const std::optional<DeliveryCrates> delivery = crates.open(15);
             ASSERT_TRUE(delivery);
             // The stored list reads 5,12 before and after, so bedny cannot show whether this
             // write landed. The query below therefore also reads each crate's CPC, which SetUp
             // fills with PC01 while this writer works as PC07.
             EXPECT_EQ(crates.write(*delivery, {5, 12}, CrateListWriter::acceptedAtOpen(*delivery)).size(), 0)
                 << "no question";
         },
         rowsOf(QStringLiteral("select (select bedny from pp_bedny where id = 15), group_concat(cislo, ':', "
                               "zustatek, ':', CPC order by cislo) from sklpalety")),
         QStringLiteral("Seznam beden návozu (partie 24-ABC-1) „5,12“: zapsáno.")},
        {"smazat",
         [&](data::Connection &) {
             const std::optional<DeliveryCrates> delivery = crates.open(15);
             ASSERT_TRUE(delivery);
             EXPECT_TRUE(crates.empty(*delivery, 5).emptied);
         },
         rowsOf(QStringLiteral("select cislo, zustatek, partiecela from sklpalety where cislo = 5")),
         QStringLiteral("Vyprázdnění kontejneru 5: zapsáno.")},
    };

    for (const Writer &writer : writers) {
        for (const CommitCutter::Cut cut :
             {CommitCutter::Cut::AfterCommit, CommitCutter::Cut::BeforeCommit}) {
            const bool landed = cut == CommitCutter::Cut::AfterCommit;
            SCOPED_TRACE(std::string(writer.name) + (landed ? ", reply lost" : ", commit lost"));
            SetUp();
            const QStringList before = everything();
            // What the table holds after the write has landed once, from a
            // run without a cut.
            writer.write(db->connection());
            // The expected result comes from the writer itself, so the test needs no second copy
            // of what each write should store.
            const QStringList once = writer.landedOnce();
            const QStringList writtenOnce = everything();
            SetUp();
            // Proves that SetUp undid the uncut run; the later comparison with before relies on
            // it.
            ASSERT_EQ(everything(), before);

            PendingWrite pending;
            const int cuts = cutter->cuts();
            // Armed only now: the uncut run of a crate case commits through the same proxy and
            // would have used up the cut.
            cutter->cutNextCommit(cut);
            try {
                pending.run([&] { writer.write(connection); });
                ADD_FAILURE() << "no lost reply";
            } catch (const UnsureWrite &e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("Spojení se přerušilo při potvrzení zápisu: "
                                                                "zápis mohl být uložen.")))
                    << e.message().toStdString();
            }
            // Without a pending write settle would have nothing to look for, and the checks below
            // would mean nothing.
            ASSERT_TRUE(pending.pending());
            // The cut is spent, so the repeated write further down can commit through the proxy.
            EXPECT_FALSE(cutter->armed());

            // The next action connects again and finds out first: the look
            // waits for the commit the server may still be making.
            connection.open();
            // The answer has to be scripted before settle, which shows the box. It is given only
            // where a box is due.
            if (landed)
                dialogs.acknowledge();
            // dialogs keeps its record across all the runs of the loop, so new boxes are counted
            // from here.
            const qsizetype boxes = dialogs.shown.size();
            const bool ended = pending.settle(connection);
            // True means the write was found in the database and the action must not write again;
            // false lets it go on.
            EXPECT_EQ(ended, landed);
            EXPECT_FALSE(pending.pending());
            if (landed) {
                ASSERT_EQ(dialogs.shown.size(), boxes + 1);
                EXPECT_EQ(dialogs.shown.last().text, landedPrefix + writer.landed);
                EXPECT_EQ(dialogs.shown.last().caption, QStringLiteral("Vorlina"));
            } else {
                EXPECT_EQ(dialogs.shown.size(), boxes) << "nothing to tell";
                EXPECT_EQ(everything(), before);
                writer.write(connection); // the action goes on: written once
            }
            // A write made twice would show here: the new delivery's count would be 2 instead of
            // 1.
            EXPECT_EQ(writer.landedOnce(), once);
            // Only the number of rows is compared, since a new row's id need not be the same in
            // both runs.
            EXPECT_EQ(everything().size(), writtenOnce.size());
            // The proxy's count is polled for up to 30 seconds rather than read once, and must
            // reach exactly one more than before the cutter was armed.
            ASSERT_TRUE(QTest::qWaitFor([&] { return cutter->cuts() == cuts + 1; }, 30000));
        }
    }
}
