/*
 * Exercises the inserting, reading and correcting of deliveries in pp_bedny against a real
 * database, with the writer on one connection and the test database on another that both checks
 * the result and plays a second station. The list of columns fixes one order for the values handed
 * over, the select lists and the expected texts, so these must change together. A correction needs
 * the values of an earlier read and writes only if the row still matches them, which is why the
 * tests read first, interfere next and correct last. Refusals, lock waits and lost connections are
 * each followed by a comparison of the whole table, to show that nothing was written.
 */
#include "delivery/DeliveryWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/data/Transaction.h"
#include "platform/sys/Cp1250.h"
#include "support/DeliveryRows.h"
#include "support/KillWhenRunning.h"
#include "support/TestDb.h"

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mysql.h>
#include <optional>
#include <thread>

using namespace vorlina;
using vorlina::test::failure;
using vorlina::test::KillWhenRunning;
using vorlina::test::TestDatabase;

namespace {

// The columns the entry window writes, in its order.
const QStringList columns = {
    QStringLiteral("DATUM"),  QStringLiteral("ROK"),        QStringLiteral("CISLO_PRIH"),
    QStringLiteral("PODNIK"), QStringLiteral("PARTIECELA"), QStringLiteral("DRUH"),
    QStringLiteral("ODRUDA"), QStringLiteral("NAZ_DRU"),    QStringLiteral("NAZ_ODRU"),
    QStringLiteral("STUPEN"), QStringLiteral("NOMENKLA"),   QStringLiteral("NAZEVOSIVA"),
    QStringLiteral("ICO"),    QStringLiteral("NAZEVPODNI"), QStringLiteral("KODPAR")};

// A delivery as the window hands it over: texts, DRUH and ODRUDA as numbers.
DeliveryValues delivery(const QHash<QString, QVariant> &changes = {})
{
    // A valid delivery in which each value fits its column, so a test that changes one column
    // knows that any refusal is due to that change.
    const QHash<QString, QVariant> base = {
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
        {QStringLiteral("KODPAR"), QStringLiteral("K1")},
    };
    DeliveryValues values;
    // Walks the column list and not the hash, because a QHash has no fixed order. The names and
    // the values are two parallel lists, and an index must mean the same column in both.
    for (const QString &column : columns) {
        values.columns << column;
        // A changed value wins even when it is null, since the base is used only if the key is
        // absent. A change under a name that is not in columns is dropped silently.
        values.values << changes.value(column, base.value(column));
    }
    return values;
}

// What the window writes by delivery(), as TestDatabase::rows shows the row.
const QString written = QStringLiteral(
    "2024-03-05|2024|45|123|24-123-45|1|11|PŠENICE OZIMÁ|Julie|E|P100|Pšenice ozimá Julie E|11111111|"
    "Zemědělská a.s.|K1");

class DeliveryWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("writer"));
        // The table that the first hostile text tries to drop. It stays empty, and the insert test
        // counts its rows at the end to prove that it still exists.
        db->exec(QStringLiteral("create table x (id int)"));
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    // Also called by hand from tests that loop over cases, so it must work repeatedly: it restores
    // the three rows and opens the writer's connection again with fresh parameters.
    void SetUp() override
    {
        db->exec(QStringLiteral("delete from pp_bedny"));
        // Three kinds of row: 7 is filled in, 8 has NULL in each column the window writes, and 9
        // has empty texts and zeros with a NULL date. The highest poradi is 4, from which the
        // insert test derives the next one.
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, ROK, CISLO_PRIH, PODNIK, PARTIECELA, DRUH, ODRUDA, NAZ_DRU, "
            "NAZ_ODRU, STUPEN, NOMENKLA, NAZEVOSIVA, ICO, NAZEVPODNI, KODPAR, bedny, poradi) values "
            "(7, '2023-09-14', '2023', '1045', 'ABCDEFGH', '23-ABCDEFGH-1045', 11, 2207, 'Pšenice ozimá', "
            "'Bohemia', 'C1', '4711', 'Pšenice Bohemia C1', '12345678', 'Agro Třebíč a.s.', 'P0815', "
            "'5,12,300', 4), "
            "(8, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "'', 2), "
            "(9, NULL, '', '', '', '', 0, 0, '', '', '', '', '', '', '', '', '', 1)"));
        station.params() = db->params();
        station.open();
    }

    // For settings that belong to a session, such as the lock wait: they have to be made on the
    // very connection that will do the waiting, and db->exec would set them on a different one.
    void run(data::Connection &connection, const QString &sql)
    {
        data::Query statement(&connection);
        statement.sql() << sql;
        statement.execSql();
    }

    static QStringList row(int id)
    {
        return db->rows(QStringLiteral("select %1 from pp_bedny where id = ?").arg(columns.join(u',')), {id});
    }
    // Every row with bedny and poradi included, so that comparing it before and after reveals a
    // change to any delivery, also in the two columns the writer does not handle.
    static QStringList table()
    {
        return db->rows(
            QStringLiteral("select id, %1, bedny, poradi from pp_bedny order by id").arg(columns.join(u',')));
    }

    // The row as the writer itself reads it, which is the form correct() expects for its
    // comparison. If the row is missing, the test is marked failed and an empty hash is returned
    // instead of dereferencing nothing.
    QHash<QString, QVariant> shown(int id)
    {
        const std::optional<StoredDelivery> stored = writer.read(id, columns);
        EXPECT_TRUE(stored.has_value()) << id;
        return stored ? stored->values : QHash<QString, QVariant>();
    }

    static TestDatabase *db;
    data::Connection station; // the writer's, as the program's one connection
    // Built on station, so it must be declared after it. It stays on the same connection object
    // when SetUp opens that connection again.
    DeliveryWriter writer{station};
};
TestDatabase *DeliveryWriterTest::db = nullptr;

// The texts go to the server as values, never as statement text: each is
// stored byte for byte as its cp1250 encoding, untrimmed.
TEST_F(DeliveryWriterTest, InsertStoresHostileTextsVerbatim)
{
    // Each text aims at a different way of being misread: closing quotes, backslash escapes,
    // wildcards and placeholder marks, blanks at the edges, control characters, and letters
    // outside ASCII. The last one is a null QString, which has to be stored as an empty text and
    // not as NULL.
    const QStringList texts = {
        QStringLiteral("'); drop table x; --"),
        QStringLiteral("O'Brien \"Agro\" `y` \\N \\0 \\"),
        QStringLiteral("' OR '1'='1"),
        QStringLiteral("%_?*:id :NAZ_DRU @x /*"),
        QStringLiteral("  mezery na krajích  "),
        QStringLiteral("tab\there\r\nnový řádek"),
        QStringLiteral("ĚŠČŘŽÝÁÍÉŮÚĎŤŇ ěščřžýáíéůúďťň §°€„“"),
        QString(),
    };
    const QStringList wide = {QStringLiteral("NAZ_DRU"), QStringLiteral("NAZ_ODRU"),
                              QStringLiteral("NAZEVOSIVA"), QStringLiteral("NAZEVPODNI")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // This column gets only the first 20 characters, so its expected bytes are computed from
        // the same cut further down.
        QHash<QString, QVariant> changes{{QStringLiteral("CISLO_PRIH"), text.left(20)}};
        for (const QString &column : wide)
            changes.insert(column, text);
        const qint64 id = writer.insert(delivery(changes));
        // The returned id must be that of the row just written, which has the highest key in the
        // table.
        EXPECT_EQ(id, db->scalar(QStringLiteral("select max(id) from pp_bedny")).toLongLong());

        // Comparing hex compares the stored bytes, so neither a collation nor a character set
        // conversion can hide a difference: š must be 9A, not the C5A1 of UTF-8. Qt writes hex
        // digits in lower case and the server in upper case, hence toUpper.
        const QString hex = QString::fromLatin1(cp1250::encode(text).toHex().toUpper());
        const QString shortHex = QString::fromLatin1(cp1250::encode(text.left(20)).toHex().toUpper());
        const QStringList stored =
            db->rows(QStringLiteral("select hex(NAZ_DRU), hex(NAZ_ODRU), hex(NAZEVOSIVA), "
                                    "hex(NAZEVPODNI), hex(CISLO_PRIH), NAZEVPODNI is null "
                                    "from pp_bedny where id = ?"),
                     {id});
        // The closing 0 answers "NAZEVPODNI is null". It matters for the null QString, whose hex
        // is empty.
        const QString expected = QStringList{hex, hex, hex, hex, shortHex, QStringLiteral("0")}.join(u'|');
        EXPECT_EQ(stored, QStringList{expected});
        const std::optional<StoredDelivery> back = writer.read(int(id), columns);
        ASSERT_TRUE(back.has_value());
        // The way back is checked too: reading must return the text exactly as it was handed over,
        // blanks at the edges included.
        EXPECT_EQ(back->values.value(QStringLiteral("NAZEVPODNI")), QVariant(text));
    }
    // The three rows of SetUp and one for each of the eight texts make 11. A text that broke out
    // of its value could have added or removed rows.
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny")).toInt(), 3 + texts.size());
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from x")).toInt(), 0) << "table x is still there";
}

// DRUH and ODRUDA are numbers, DATUM the date text; bedny and poradi are left
// to the table's default and trigger.
TEST_F(DeliveryWriterTest, InsertWritesTheFifteenColumnsAndNoOther)
{
    // The largest signed 32-bit number and a negative one must arrive unchanged.
    const qint64 id = writer.insert(delivery({{QStringLiteral("DRUH"), 2147483647},
                                              {QStringLiteral("ODRUDA"), -7},
                                              {QStringLiteral("DATUM"), QStringLiteral("1899-12-30")}}));
    const QStringList stored = db->rows(
        QStringLiteral("select %1, bedny, poradi from pp_bedny where id = ?").arg(columns.join(u',')), {id});
    // After K1 come the two columns the writer leaves alone: bedny is empty and poradi is 5, one
    // above the highest of the rows from SetUp.
    EXPECT_EQ(stored, QStringList{QStringLiteral(
                          "1899-12-30|2024|45|123|24-123-45|2147483647|-7|PŠENICE OZIMÁ|Julie|E|"
                          "P100|Pšenice ozimá Julie E|11111111|Zemědělská a.s.|K1||5")});
}

// A value a column cannot hold is refused naming the column, before anything
// is written: also where a lax server would cut the text short with a warning.
TEST_F(DeliveryWriterTest, ValuesTheColumnsCannotHoldAreRefusedByName)
{
    // Length is measured in cp1250 bytes: a hundred Ž fit, and one more x gives the 101 that the
    // message must contain. A character without a cp1250 code is named by its code point, and the
    // emoji must appear as the single U+1F600 although QString stores it as two units.
    const struct {
        const char *column;
        QString text;
        QStringList named; // empty: taken
    } cases[] = {
        {"NAZEVPODNI", QString(100, u'Ž'), {}}, // 100 bytes in cp1250, 200 in UTF-8
        {"ROK", QStringLiteral("€„“§"), {}},
        {"NAZEVPODNI", QString(100, u'Ž') + u'x', {QStringLiteral("NAZEVPODNI"), QStringLiteral("101")}},
        {"PODNIK", QStringLiteral("ABCDEFGHIJK"), {QStringLiteral("PODNIK"), QStringLiteral("ABCDEFGHIJK")}},
        {"ROK", QStringLiteral("20245"), {QStringLiteral("ROK")}},
        {"NAZ_ODRU", QStringLiteral("Bohemia 😀"), {QStringLiteral("NAZ_ODRU"), QStringLiteral("U+1F600")}},
        {"NAZEVPODNI", QStringLiteral("Agro 中"), {QStringLiteral("NAZEVPODNI"), QStringLiteral("U+4E2D")}},
        {"PODNIK", QStringLiteral("Ω"), {QStringLiteral("PODNIK"), QStringLiteral("U+03A9")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column + (": " + c.text.toStdString()));
        // A case that is taken adds a row and overwrites row 7, so the next one needs the starting
        // rows back.
        SetUp();
        // With strict mode off, the server would shorten an overlong text and only warn. A refusal
        // seen here therefore comes from the writer.
        run(station, QStringLiteral("set session sql_mode = ''"));
        const DeliveryValues values = delivery({{QLatin1String(c.column), c.text}});
        // Read anew for each case, so that the correction cannot fail for a changed row and hide
        // the refusal that is being looked for.
        const QHash<QString, QVariant> seven = shown(7);
        const QStringList before = table();
        // The same values take all three ways in. An empty message means that nothing was thrown.
        const QString checked = failure([&] { writer.check(values); });
        const QString inserted = failure([&] { writer.insert(values); });
        const QString corrected = failure([&] { writer.correct(7, values, seven); });
        if (c.named.isEmpty()) {
            EXPECT_EQ(checked, QString());
            EXPECT_EQ(inserted, QString());
            EXPECT_EQ(corrected, QString());
            EXPECT_EQ(
                db->scalar(
                      QStringLiteral("select %1 from pp_bedny where id = 7").arg(QLatin1String(c.column)))
                    .toString(),
                c.text);
            // The insert and the correction have both written by now, so the comparison with the
            // earlier table does not apply to a taken case.
            continue;
        }
        for (const QString &name : c.named)
            EXPECT_TRUE(checked.contains(name)) << checked.toStdString();
        // Inserting and correcting must refuse in exactly the words of check(), so a clerk gets
        // the same message whichever way the values came.
        EXPECT_EQ(inserted, checked);
        EXPECT_EQ(corrected, checked);
        EXPECT_EQ(table(), before);
    }
}

// Compares one filled, one NULL and one empty row, because correct() depends on read() keeping
// these apart.
TEST_F(DeliveryWriterTest, ReadGivesTheRowByKeyAsTextsOrNull)
{
    const std::optional<StoredDelivery> seven = writer.read(7, columns);
    ASSERT_TRUE(seven.has_value());
    EXPECT_EQ(seven->datum, QDate(2023, 9, 14));
    QStringList texts;
    for (const QString &column : columns) {
        const QVariant value = seven->values.value(column);
        // Numbers and the date come back as texts as well, so that a later comparison is made text
        // against text. The date is also available typed, in datum.
        EXPECT_EQ(value.typeId(), QMetaType::QString) << column.toStdString();
        texts << value.toString();
    }
    EXPECT_EQ(texts.join(u'|'), row(7).value(0));
    EXPECT_EQ(seven->values.size(), columns.size());

    // NULL and the empty text stay apart: a correction compares them.
    const std::optional<StoredDelivery> eight = writer.read(8, columns);
    const std::optional<StoredDelivery> nine = writer.read(9, columns);
    ASSERT_TRUE(eight.has_value());
    ASSERT_TRUE(nine.has_value());
    for (const QString &column : columns) {
        // NULL is an invalid QVariant under a key that is present. The next check is needed
        // because value() gives an invalid QVariant for an absent key too.
        EXPECT_FALSE(eight->values.value(column).isValid()) << column.toStdString();
        EXPECT_TRUE(eight->values.contains(column)) << column.toStdString();
        // The date is the one column that is NULL in row 9; an empty text is not a date.
        if (column != u"DATUM") {
            EXPECT_TRUE(nine->values.value(column).isValid()) << column.toStdString();
        }
    }
    EXPECT_FALSE(eight->datum.isValid());
    // A QVariant that holds a null QString is itself valid, and equals the empty text that was
    // read.
    EXPECT_EQ(nine->values.value(QStringLiteral("NAZ_ODRU")), QVariant(QString()));
    EXPECT_EQ(nine->values.value(QStringLiteral("DRUH")), QVariant(QStringLiteral("0")));

    EXPECT_FALSE(writer.read(99, columns).has_value());
    db->exec(QStringLiteral("delete from pp_bedny where id = 7"));
    // A deleted row looks the same as one that never existed: an empty optional, not an error.
    EXPECT_FALSE(writer.read(7, columns).has_value());
}

// What another station did between read() and correct(): the correction is
// written only over the row as shown; else it says what happened and writes
// nothing, and a second try compared with the row as it is now writes.
TEST_F(DeliveryWriterTest, CorrectWritesOnlyOverTheRowAsShown)
{
    using Outcome = DeliveryWriter::Correction::Outcome;
    // The SQL in elsewhere is run between the read and the correction, and an empty one means that
    // nobody interfered. The changed columns are expected in the order of the column list, not of
    // the update: the three-column case sets STUPEN first but lists it last. The final case needs
    // an exact comparison, as a collation that ignores case would take C1 and c1 for equal.
    const struct {
        const char *name;
        int id;
        QString elsewhere;
        Outcome outcome;
        QStringList changed;
        QHash<QString, QVariant> stored; // some of the row as it is now
    } cases[] = {
        {"unchanged", 7, {}, Outcome::Written, {}, {}},
        {"bedny and poradi are not compared",
         7,
         QStringLiteral("update pp_bedny set bedny = '1,2', poradi = 9 where id = 7"),
         Outcome::Written,
         {},
         {}},
        {"all null, unchanged", 8, {}, Outcome::Written, {}, {}},
        {"deleted", 7, QStringLiteral("delete from pp_bedny where id = 7"), Outcome::Deleted, {}, {}},
        {"three columns",
         7,
         QStringLiteral("update pp_bedny set STUPEN = 'E', DATUM = '2023-09-15', DRUH = 99 where id = 7"),
         Outcome::Changed,
         {QStringLiteral("DATUM"), QStringLiteral("DRUH"), QStringLiteral("STUPEN")},
         {{QStringLiteral("DATUM"), QStringLiteral("2023-09-15")},
          {QStringLiteral("DRUH"), QStringLiteral("99")},
          {QStringLiteral("STUPEN"), QStringLiteral("E")},
          {QStringLiteral("ROK"), QStringLiteral("2023")}}},
        {"text to null",
         7,
         QStringLiteral("update pp_bedny set KODPAR = NULL where id = 7"),
         Outcome::Changed,
         {QStringLiteral("KODPAR")},
         {{QStringLiteral("KODPAR"), QVariant()}}},
        {"null to the empty text",
         8,
         QStringLiteral("update pp_bedny set ICO = '' where id = 8"),
         Outcome::Changed,
         {QStringLiteral("ICO")},
         {{QStringLiteral("ICO"), QString()}, {QStringLiteral("ROK"), QVariant()}}},
        {"a trailing space and a letter's case",
         7,
         QStringLiteral("update pp_bedny set NAZ_ODRU = 'Bohemia ', STUPEN = 'c1' where id = 7"),
         Outcome::Changed,
         {QStringLiteral("NAZ_ODRU"), QStringLiteral("STUPEN")},
         {{QStringLiteral("NAZ_ODRU"), QStringLiteral("Bohemia ")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Must be read before the other station's statement, as this is what the clerk had on the
        // screen.
        const QHash<QString, QVariant> before = shown(c.id);
        if (!c.elsewhere.isEmpty())
            db->exec(c.elsewhere);
        // A neighbouring row, 9 when row 7 is corrected and otherwise 7, to show that the
        // correction touches its own key only.
        const QStringList other = row(c.id == 7 ? 9 : 7);
        // Taken after the other station's statement, so a refused correction is held to leaving
        // that station's change in place.
        const QStringList untouched = table();

        const DeliveryWriter::Correction correction = writer.correct(c.id, delivery(), before);
        EXPECT_EQ(correction.outcome, c.outcome);
        EXPECT_EQ(correction.changed, c.changed);
        EXPECT_EQ(row(c.id == 7 ? 9 : 7), other);
        if (c.outcome == Outcome::Written) {
            // All fifteen columns now carry the new values, also where the row had been NULL
            // throughout.
            EXPECT_EQ(row(c.id), QStringList{written});
            EXPECT_EQ(correction.changed, QStringList());
            continue;
        }
        EXPECT_EQ(table(), untouched);
        // With the row gone there are no stored values to compare and nothing left to correct on a
        // second try.
        if (c.outcome == Outcome::Deleted)
            continue;
        for (auto it = c.stored.cbegin(); it != c.stored.cend(); ++it) {
            EXPECT_EQ(correction.stored.value(it.key()), it.value()) << it.key().toStdString();
            // Validity is compared as well as the value, so that NULL and the empty text cannot
            // pass for one another.
            EXPECT_EQ(correction.stored.value(it.key()).isValid(), it.value().isValid())
                << it.key().toStdString();
        }
        // The whole row is returned and not just the changed columns, because it serves as the
        // basis of the next try.
        EXPECT_EQ(correction.stored.size(), columns.size());
        EXPECT_EQ(correction.stored, shown(c.id)) << "the row as read now";

        // Compared with the row as it is now, the next try writes.
        const DeliveryWriter::Correction again = writer.correct(c.id, delivery(), correction.stored);
        EXPECT_EQ(again.outcome, Outcome::Written);
        EXPECT_EQ(row(c.id), QStringList{written});
    }
}

// Another station holds the row: the correction gives up after the lock wait
// with the message that asks for another try, writes nothing and leaves no
// transaction open behind it.
TEST_F(DeliveryWriterTest, CorrectOfARowAnotherStationHoldsWritesNothing)
{
    const QHash<QString, QVariant> before = shown(7);
    // Set on the writer's own connection, since that is the one which will wait. The timeout then
    // comes after about a second.
    run(station, QStringLiteral("set session innodb_lock_wait_timeout = 1"));
    data::Connection other;
    other.params() = db->params();
    other.open();
    {
        // Holds the lock on row 7 until the block ends and the transaction is destroyed.
        data::Transaction holding(other);
        data::Query lock(&other);
        lock.sql() << QStringLiteral("select id from pp_bedny where id = 7 for update");
        lock.open();
        // A plain select is not held up by the row lock in InnoDB, so the table can be read while
        // the other station still holds the row.
        const QStringList untouched = table();

        unsigned code = 0;
        const QString message = failure([&] {
            // The helper returns only the message, so the error code is picked up on the way and
            // the exception is thrown on unchanged.
            try {
                writer.correct(7, delivery(), before);
            } catch (const data::DbError &e) {
                code = e.code();
                throw;
            }
        });
        EXPECT_EQ(message, QStringLiteral("Jiná stanice právě zapisovala tatáž data. Nic nebylo zapsáno; "
                                          "stiskněte „Zapsat“ znovu."));
        EXPECT_EQ(code, 1205u);
        EXPECT_EQ(table(), untouched);
        // A timed out wait is an ordinary failure: the connection remains usable and must not be
        // marked for reopening.
        EXPECT_FALSE(station.lost());
        // Asked on the writer's connection because the variable describes its own session. By
        // default InnoDB undoes only the statement that timed out and leaves the transaction open,
        // so the correction has to roll back by itself.
        data::Query state(&station);
        state.sql() << QStringLiteral("select @@in_transaction");
        state.open();
        EXPECT_EQ(state.field(0).asString(), QStringLiteral("0")) << "the failed try was rolled back";
    }
    // Once the other station is done, the same correction writes.
    EXPECT_EQ(writer.correct(7, delivery(), before).outcome, DeliveryWriter::Correction::Outcome::Written);
    EXPECT_EQ(row(7), QStringList{written});
}

// The connection is lost before the correction or while it waits for the row's
// lock: an error that says so, the connection marked lost for the program to
// open it again, and nothing written.
TEST_F(DeliveryWriterTest, CorrectOnALostConnectionWritesNothing)
{
    // The two rounds lose the connection at different moments: before the correction sends
    // anything, and in the middle of it while it waits for the lock.
    for (const bool whileWaiting : {false, true}) {
        SCOPED_TRACE(whileWaiting ? "killed while waiting for the row" : "killed before");
        // Also opens the connection again that the first round left lost.
        SetUp();
        const QHash<QString, QVariant> before = shown(7);
        // Long enough for the kill to come first; with a short wait the correction could end in a
        // 1205 instead of a lost connection.
        run(station, QStringLiteral("set session innodb_lock_wait_timeout = 60"));
        const QStringList untouched = table();
        data::Connection other;
        other.params() = db->params();
        other.open();
        // An optional, because only the waiting round needs a lock holder, and because it can then
        // be ended at a chosen point by reset().
        std::optional<data::Transaction> holding;
        data::Query lock(&other);
        if (whileWaiting) {
            holding.emplace(other);
            lock.sql() << QStringLiteral("select id from pp_bedny where id = 7 for update");
            lock.open();
        } else {
            db->killConnection(station);
        }

        bool lost = false;
        QString message;
        {
            // Has to be started before the correction, which blocks this thread until its
            // connection is killed. It is given the writer's thread id besides the pattern, as the
            // holder's own locking statement would fit the pattern too.
            std::optional<KillWhenRunning> killer;
            if (whileWaiting)
                killer.emplace(db->params(), mysql_thread_id(station.handle()),
                               QStringLiteral("%from pp_bedny%for update%"));
            try {
                writer.correct(7, delivery(), before);
                ADD_FAILURE() << "written on a lost connection";
            } catch (const data::DbError &e) {
                // Kept in variables outside the block, so that they can be checked once the killer
                // has finished.
                lost = e.connectionLost();
                message = e.message();
            }
            if (killer) {
                // Without this check the round could pass although the connection was never cut
                // during the wait.
                EXPECT_TRUE(killer->finish()) << "the statement never waited for the row";
            }
        }
        EXPECT_TRUE(lost) << message.toStdString();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")))
            << message.toStdString();
        // Both rounds share the opening of the message; the closing line, that nothing was
        // written, is demanded only where the correction was already under way.
        if (whileWaiting) {
            EXPECT_TRUE(message.endsWith(QStringLiteral("\nNic nebylo zapsáno."))) << message.toStdString();
        }
        // The flag on the connection object must agree with the error, since the program goes by
        // it when deciding to reconnect.
        EXPECT_TRUE(station.lost());
        holding.reset();
        EXPECT_EQ(table(), untouched);
    }
}

} // namespace
