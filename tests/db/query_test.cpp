/*
 * Runs the database layer against a live test server: statements go out through a Query, and what
 * they did is checked through the fixture's separate helper object. One database serves the whole
 * QueryTest suite; the table lide is refilled before each test, while typy is filled once, so a
 * test that changes typy has to put it back. Most tests share one connection. Those that need a
 * rival session, or that break the link, open a Connection of their own, so the shared one stays
 * usable for later tests.
 */
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/data/Statement.h"
#include "platform/data/Transaction.h"
#include "platform/sys/Cp1250.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vorlina;
using namespace vorlina::data;
using vorlina::test::TestDatabase;

namespace {

class QueryTest : public ::testing::Test {
protected:
    // The second row of typy is the counterpart of the first: NULL in the number and date columns,
    // but the empty string in v and t. ColumnTypesGiveValuesAndTexts relies on exactly this split.
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("query"));
        db->exec(QStringLiteral("create table typy (id int auto_increment primary key, i int, b bigint, "
                                "d decimal(10,3), dt date, dtt datetime, v varchar(50), t text)"));
        db->exec(QStringLiteral(
            "insert into typy (i, b, d, dt, dtt, v, t) values "
            "(42, 9000000000, 12.500, '2024-03-05', '2024-03-05 07:09:03', 'Žluťoučký', 'kůň'),"
            "(null, null, null, null, null, '', '')"));
        db->exec(QStringLiteral("create table lide (id int auto_increment primary key, jmeno varchar(100), "
                                "mesto varchar(40), pocet int)"));
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    void SetUp() override
    {
        // Deleting leaves the auto_increment counter where it is, and the ids 1 to 4 are given
        // explicitly below. Rows a test inserts without an id therefore get numbers above 4, which
        // lets a test tell them from these.
        db->exec(QStringLiteral("delete from lide"));
        // The values are picked for the tests: 'anna' and 'ANNA' differ in case alone, for locate,
        // and the pocet of 0 in the last row is what the filter test drops.
        db->exec(
            QStringLiteral("insert into lide (id, jmeno, mesto, pocet) values (1, 'Řehoř', 'Brno', 3), "
                           "(2, 'anna', 'Třebíč', 7), (3, 'Šimon', 'Žďár', 12), (4, 'ANNA', 'Jihlava', 0)"));
    }
    // Ordered by id, so record number n holds id n + 1 and tests can move with setRecNo. The empty
    // line in the middle of the SQL must do no harm.
    static std::unique_ptr<Query> openLide()
    {
        auto q = std::make_unique<Query>(&db->connection());
        q->sql() << QStringLiteral("select * from lide") << QString() << QStringLiteral("order by id");
        q->open();
        return q;
    }
    static TestDatabase *db;
};
TestDatabase *QueryTest::db = nullptr;

} // namespace

TEST_F(QueryTest, ParametersOfEachKindAreBoundNotPasted)
{
    // Holds everything that would end a literal, start a comment or pass for a marker if the value
    // were pasted into the SQL: both quotes, a backslash, a semicolon, two dashes, :jmeno and a
    // question mark.
    const QString tricky = QStringLiteral("O'Brien \"x\" \\ ; drop table lide; -- :jmeno ? Čeněk");
    // A null QString and an empty one are both stored as the empty text; the invalid QVariant
    // alone becomes NULL. The expected rows are thus "|Plzeň" twice and "<null>|Plzeň" once.
    struct Case {
        QVariant value;
        QString stored; // as read back, "<null>" for NULL
    } cases[] = {
        {QVariant(7), QStringLiteral("7")},
        {QVariant(qlonglong(-2147483648LL)), QStringLiteral("-2147483648")},
        {QVariant(tricky), tricky},
        {QVariant(QStringLiteral("  mezery  ")), QStringLiteral("  mezery  ")},
        {QVariant(QString()), QString()},
        {QVariant(QStringLiteral("")), QString()},
        {QVariant(), QStringLiteral("<null>")},
    };
    for (const Case &c : cases) {
        Query w(&db->connection());
        w.sql() << QStringLiteral("insert into lide (jmeno, mesto) values (:jmeno, :Mesto)");
        // Names are matched without regard to case: JMENO fills :jmeno, and mesto below fills
        // :Mesto.
        w.setParam(QStringLiteral("JMENO"), c.value);
        w.setParam(QStringLiteral("mesto"), QStringLiteral("Plzeň"));
        ASSERT_EQ(w.execSql(), 1);
        // Read back by the new row's id, so the rows of earlier rounds, which stay in the table,
        // cannot be mistaken for this one.
        const QStringList row = db->rows(QStringLiteral("select jmeno, mesto from lide where id = ?"),
                                         {QVariant(w.lastInsertId())});
        ASSERT_EQ(row.size(), 1);
        EXPECT_EQ(row[0],
                  (c.stored.isNull() && !c.value.isNull() ? QString() : c.stored) + QStringLiteral("|Plzeň"))
            << c.value.toString().toStdString();
    }
    // The rows from SetUp are still there, so the "drop table" inside the value was stored as text
    // and did not run.
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from lide where id <= 4")).toInt(), 4);
}

TEST_F(QueryTest, PositionalParametersAndMissingOnes)
{
    Query q(&db->connection());
    q.sql() << QStringLiteral("select jmeno from lide where mesto = ? and pocet > ?");
    // Positions count from 0 in the order of the question marks. Only Šimon fits both conditions,
    // with the town Žďár and a pocet of 12, which is above 5.
    q.setParam(0, QStringLiteral("Žďár"));
    q.setParam(1, 5);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(u"JMENO").asString(), QStringLiteral("Šimon"));

    // A marker without a value is an error at open; it is not quietly bound as NULL, which would
    // just give an empty result.
    Query missing(&db->connection());
    missing.sql() << QStringLiteral("select * from lide where id = :id");
    EXPECT_THROW(missing.open(), DbError);

    // The parameter is set this time, so the error comes from its type: a double is refused
    // instead of being rounded or turned into text.
    Query wrongType(&db->connection());
    wrongType.sql() << QStringLiteral("select * from lide where id = :id");
    wrongType.setParam(QStringLiteral("id"), QVariant(3.5));
    EXPECT_THROW(wrongType.open(), DbError);
}

TEST(StatementMarkers, OnlyMarkersOutsideLiteralsAndComments)
{
    // Markers are skipped in all three kinds of quotes and in the three comment forms; a comment
    // begun by -- or # ends at the line break, so :d after the first one counts again. The double
    // colon of x::int and the := of the assignment are no markers either. That leaves :d, the bare
    // question mark and :g, in this order.
    const ParsedStatement p = parseMarkers(QStringLiteral(
        "select ':a', \"?\", `:b` -- :c ?\n, :d, ? /* :e */ # :f\n from t where x::int = :g and @v := 1"));
    EXPECT_EQ(p.markers, (QStringList{QStringLiteral("d"), QStringLiteral("?"), QStringLiteral("g")}));
    // The named :d has become a question mark, while the :e inside the comment is left as written.
    EXPECT_TRUE(p.text.contains(QStringLiteral(", ?, ? /* :e */")));
}

TEST_F(QueryTest, ColumnTypesGiveValuesAndTexts)
{
    // The same rows are read once as a plain text statement and once as a prepared one. The two
    // paths deliver column data differently, yet must give equal types, values and texts.
    for (const bool prepared : {false, true}) {
        Query q(&db->connection());
        q.sql() << QStringLiteral("select * from typy where id > ") +
                       (prepared ? QStringLiteral(":min") : QStringLiteral("0"))
                << QStringLiteral("order by id");
        if (prepared)
            q.setParam(QStringLiteral("min"), 0);
        q.open();
        ASSERT_EQ(q.recordCount(), 2);
        // asString is the neutral form with a decimal point and ISO dates; display is the Czech
        // one for the screen. The decimal 12.500 thus keeps its three places in the first and
        // becomes "12,5" in the second.
        struct Case {
            const char16_t *field;
            FieldType type;
            QString asString, display;
            QMetaType::Type valueType;
        } cases[] = {
            {u"i", FieldType::Integer, QStringLiteral("42"), QStringLiteral("42"), QMetaType::Int},
            {u"b", FieldType::LargeInt, QStringLiteral("9000000000"), QStringLiteral("9000000000"),
             QMetaType::LongLong},
            {u"d", FieldType::Decimal, QStringLiteral("12.500"), QStringLiteral("12,5"), QMetaType::Double},
            {u"dt", FieldType::Date, QStringLiteral("2024-03-05"), QStringLiteral("05.03.2024"),
             QMetaType::QDate},
            {u"dtt", FieldType::DateTime, QStringLiteral("2024-03-05 07:09:03"),
             QStringLiteral("05.03.2024 7:09:03"), QMetaType::QDateTime},
            {u"v", FieldType::String, QStringLiteral("Žluťoučký"), QStringLiteral("Žluťoučký"),
             QMetaType::QString},
            {u"t", FieldType::Memo, QStringLiteral("kůň"), QStringLiteral("kůň"), QMetaType::QString},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.field).toStdString() + (prepared ? " prepared" : " text"));
            q.first();
            // The reference is taken once and used for both rows: a Field reads the current
            // record, so after next() the same object shows the second row.
            const Field &f = q.fieldByName(c.field);
            EXPECT_EQ(f.dataType(), c.type);
            EXPECT_FALSE(f.isNull());
            EXPECT_EQ(f.asString(), c.asString);
            EXPECT_EQ(f.displayText(), c.display);
            EXPECT_EQ(f.value().typeId(), int(c.valueType));
            q.next();
            // In the second row v and t hold '', which is a value and not NULL. The flag reverses
            // the expectation for these two types.
            const bool text = c.type == FieldType::String || c.type == FieldType::Memo;
            EXPECT_EQ(f.isNull(), !text) << "second row holds NULL, or the empty text for texts";
            // Both NULL and the empty text give an empty string here, so a caller who must tell
            // them apart has to ask isNull().
            EXPECT_EQ(f.asString(), QString());
            EXPECT_EQ(f.value().isNull(), !text);
        }
        // The loop above leaves the query on the second row, whose dates are NULL.
        q.first();
        EXPECT_EQ(q.fieldByName(u"dt").asDate(), QDate(2024, 3, 5));
        EXPECT_EQ(q.fieldByName(u"dtt").asDateTime(), QDateTime(QDate(2024, 3, 5), QTime(7, 9, 3)));
        EXPECT_EQ(q.fieldByName(u"d").asFloat(), 12.5);
    }
}

TEST_F(QueryTest, LongValuesSurviveThePreparedPath)
{
    // Long enough that a fixed-size fetch buffer would cut it, yet within the 65535 bytes a text
    // column takes. The closing word makes a lost tail visible.
    const QString longText = QString(20000, u'ř') + QStringLiteral("konec");
    db->exec(QStringLiteral("update typy set t = ? where i = 42"), {longText});
    Query q(&db->connection());
    q.sql() << QStringLiteral("select t from typy where i = :i");
    q.setParam(QStringLiteral("i"), 42);
    q.open();
    EXPECT_EQ(q.field(0).asString(), longText);
    // SetUp does not refill typy, and the column type test expects 'kůň' here, whichever of the
    // two runs first.
    db->exec(QStringLiteral("update typy set t = 'kůň' where i = 42"));
}

TEST_F(QueryTest, NavigationAndScrollEvents)
{
    Query q(&db->connection());
    // Attached before open, as the scroll that opening causes is counted too.
    QSignalSpy scrolls(&q, &Query::afterScroll);
    q.sql() << QStringLiteral("select * from lide order by id");
    q.open();
    EXPECT_EQ(scrolls.count(), 1) << "opening with rows scrolls once";
    EXPECT_EQ(q.recNo(), 0);
    QStringList names;
    // eof turns true only when next() is called on the last record. The loop therefore visits all
    // four rows, and the position afterwards is still 3, counted from 0.
    for (q.first(); !q.eof(); q.next())
        names << q.fieldByName(u"jmeno").asString();
    EXPECT_EQ(names, (QStringList{u"Řehoř"_qs, u"anna"_qs, u"Šimon"_qs, u"ANNA"_qs}));
    EXPECT_EQ(q.recNo(), 3) << "next at the end stays on the last record";

    Query empty(&db->connection());
    QSignalSpy none(&empty, &Query::afterScroll);
    empty.sql() << QStringLiteral("select * from lide where id < 0");
    empty.open();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.eof() && empty.bof());
    EXPECT_EQ(none.count(), 0);
    // Reading a field of an empty result is allowed and gives an empty text. Asking for a column
    // that does not exist throws all the same, so a misspelt name is found even without rows.
    EXPECT_EQ(empty.fieldByName(u"jmeno").asString(), QString());
    EXPECT_THROW(empty.fieldByName(u"neni"), DbError);
}

TEST_F(QueryTest, LocateBookmarksFilterAndLookup)
{
    auto owned = openLide();
    Query &q = *owned;
    // The first of the two options ignores case. Both id 2 and id 4 match then, and the earlier
    // one wins.
    EXPECT_TRUE(q.locate(QStringLiteral("JMENO"), QStringLiteral("anna"), {true, false}));
    EXPECT_EQ(q.fieldByName(u"id").asInteger(), 2) << "the first match, case ignored";
    EXPECT_TRUE(q.locate(QStringLiteral("jmeno"), QStringLiteral("ANNA")));
    EXPECT_EQ(q.fieldByName(u"id").asInteger(), 4) << "case respected without the option";
    EXPECT_FALSE(q.locate(QStringLiteral("jmeno"), QStringLiteral("ann"), {true, false}))
        << "whole value only";
    EXPECT_EQ(q.fieldByName(u"id").asInteger(), 4) << "a failed locate keeps the position";
    // Ignoring case has to work beyond ASCII as well: ř and Ř count as the same letter.
    EXPECT_TRUE(q.locate(QStringLiteral("jmeno"), QStringLiteral("řEHOŘ"), {true, false}));
    // Moves to id 3, the position that the lookup below must leave alone and that the bookmark
    // then remembers.
    EXPECT_TRUE(q.locate(QStringLiteral("pocet"), 12));
    EXPECT_EQ(q.lookup(QStringLiteral("mesto"), QStringLiteral("Brno"), QStringLiteral("jmeno")).toString(),
              u"Řehoř"_qs);
    EXPECT_EQ(q.fieldByName(u"id").asInteger(), 3) << "lookup keeps the position";

    const Bookmark mark = q.bookmark();
    q.first();
    q.gotoBookmark(mark);
    EXPECT_EQ(q.fieldByName(u"jmeno").asString(), u"Šimon"_qs);

    // Setting the filter alone is not enough; setFiltered switches it on. Id 4 with a pocet of 0
    // falls out, which leaves three records.
    q.setFilter([](const Query &d) { return d.fieldByName(u"pocet").asInteger() > 0; });
    q.setFiltered(true);
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_FALSE(q.locate(QStringLiteral("id"), 4)) << "filtered-out records are not found";
    // The marked record, id 3 with a pocet of 12, passes the filter, so its bookmark stays valid
    // although the list got shorter.
    EXPECT_TRUE(q.bookmarkValid(mark));
    q.setFiltered(false);
    EXPECT_EQ(q.recordCount(), 4);
}

TEST_F(QueryTest, CalculatedAndLookupFields)
{
    // The lookup source knows only Brno and Žďár, so that Třebíč and Jihlava have no match.
    Query mesta(&db->connection());
    mesta.sql() << QStringLiteral("select 'Brno' as nazev, 'JM' as kraj union all select 'Žďár', 'VY'");
    mesta.open();
    Query q(&db->connection());
    q.addCalculatedField(QStringLiteral("dvojnasobek"), FieldType::Integer,
                         [](const Query &d) { return d.fieldByName(u"pocet").asInteger() * 2; });
    // The value of mesto in this query is sought in nazev of mesta, and kraj of the row found is
    // shown. The field is added before open, and the reference has to remain valid after it, as
    // the checks below use it.
    Field &kraj = q.addLookupField(QStringLiteral("kraj"), FieldType::String, QStringLiteral("mesto"), &mesta,
                                   QStringLiteral("nazev"), QStringLiteral("kraj"));
    q.sql() << QStringLiteral("select * from lide order by id");
    q.open();
    EXPECT_EQ(kraj.fieldKind(), FieldKind::Lookup);
    // Four columns of the table and the two added fields.
    EXPECT_EQ(q.fieldCount(), 6);
    // Record 2, counted from 0, is Šimon: 12 times 2 gives 24, and his town Žďár gives VY. Record
    // 1 lies in Třebíč, which the source lacks, so its text is empty and no error.
    EXPECT_EQ(q.textAt(2, q.fieldByName(u"dvojnasobek").index()), QStringLiteral("24"));
    EXPECT_EQ(q.displayTextAt(2, kraj.index()), QStringLiteral("VY"));
    EXPECT_EQ(q.displayTextAt(1, kraj.index()), QString());
}

TEST_F(QueryTest, RereadingTheCurrentRecordByKey)
{
    auto owned = openLide();
    Query &q = *owned;
    // Table and key are worked out from the opened select; refreshRecord needs both to find the
    // row again.
    EXPECT_EQ(q.updateTable(), QStringLiteral("lide"));
    EXPECT_EQ(q.keyField(), QStringLiteral("id"));
    q.setRecNo(2);
    db->exec(QStringLiteral("update lide set mesto = 'Velké Meziříčí' where id = 3"));
    // The open query shows what it read at open until it is told to read the row again.
    EXPECT_EQ(q.fieldByName(u"mesto").asString(), u"Žďár"_qs);
    q.refreshRecord();
    EXPECT_EQ(q.recNo(), 2);
    EXPECT_EQ(q.fieldByName(u"mesto").asString(), u"Velké Meziříčí"_qs);

    // With the row gone there is nothing to reread. The call throws, so the caller cannot take the
    // stale record for a fresh one.
    db->exec(QStringLiteral("delete from lide where id = 3"));
    EXPECT_THROW(q.refreshRecord(), DbError);
}

// After a row is written elsewhere, its record follows by key: read again,
// placed, or taken out of the list. The query itself writes nothing.
TEST_F(QueryTest, RecordsFollowTheirRowsByKey)
{
    auto owned = openLide();
    Query &q = *owned;
    q.setRecNo(1);
    db->exec(QStringLiteral("update lide set mesto = 'Třeboň', pocet = 8 where id = 2"));
    EXPECT_TRUE(q.refreshByKey(2));
    EXPECT_EQ(q.fieldByName(u"mesto").asString(), u"Třeboň"_qs);
    EXPECT_FALSE(q.refreshByKey(99)) << "a key the list does not hold";

    // This row appears after the query was opened, so its record is not in the list yet.
    db->exec(QStringLiteral("insert into lide (id, jmeno) values (7, 'Nový')"));
    // The position comes from the caller and not from the query's order: by id the new record
    // would be last, here it goes to 1. The call returns that position and makes the record
    // current.
    EXPECT_EQ(q.placeByKey(7, 1), 1);
    EXPECT_EQ(q.recordCount(), 5);
    EXPECT_EQ(q.fieldByName(u"jmeno").asString(), u"Nový"_qs);
    EXPECT_THROW(q.placeByKey(98, 1), DbError) << "a row that is not there";

    // The dropped record was current at position 1. Id 2, which placing had pushed to 2, moves
    // back there and becomes current.
    q.dropByKey(7);
    EXPECT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.fieldByName(u"id").asInteger(), 2) << "the next record becomes current";
    q.dropByKey(99);
    EXPECT_EQ(q.recordCount(), 4);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from lide")).toInt(), 5) << "nothing deleted";
}

// A transaction writes everything or nothing; a lock held by another connection
// ends the wait with 1205 and the server's message, on either statement path.
TEST_F(QueryTest, TransactionsAndLockWaits)
{
    // A second session on the same database. Locks and uncommitted changes show only between two
    // connections.
    Connection station;
    station.params() = db->params();
    station.open();
    // Runs on station, so each update belongs to whatever transaction is open there at the time.
    const auto rename = [&](int id, const QString &name) {
        Query q(&station);
        q.sql() << QStringLiteral("update lide set jmeno = :jmeno where id = :id");
        q.setParam(QStringLiteral("jmeno"), name);
        q.setParam(QStringLiteral("id"), id);
        q.execSql();
    };
    {
        // Leaves its scope without commit, and the destructor rolls back both updates.
        Transaction transaction(station);
        rename(1, QStringLiteral("Nezapsáno"));
        rename(2, QStringLiteral("Také ne"));
    }
    {
        Transaction transaction(station);
        rename(3, QStringLiteral("Zapsáno"));
        transaction.commit();
    }
    // Read over the other connection, which sees committed changes only: ids 1 and 2 kept their
    // names and id 3 has the new one.
    EXPECT_EQ(db->rows(QStringLiteral("select jmeno from lide order by id")),
              (QStringList{"Řehoř", "anna", "Zapsáno", "ANNA"}));

    Query shortWait(&station);
    // The server's default wait is 50 seconds. One second keeps the test short, and the setting
    // ends with this session.
    shortWait.sql() << QStringLiteral("set session innodb_lock_wait_timeout = 1");
    shortWait.execSql();
    // The shared connection now holds the lock on row 2 until the rollback after the loop.
    db->exec(QStringLiteral("start transaction"));
    db->exec(QStringLiteral("select * from lide where id = 2 for update"));
    // With a marker the statement is prepared, without one it goes as plain text; the error must
    // arrive the same way on both.
    for (const QString &where : {QStringLiteral("where id = :id"), QStringLiteral("where id = 2")}) {
        SCOPED_TRACE(where.toStdString());
        Transaction transaction(station);
        Query locked(&station);
        locked.sql() << QStringLiteral("select * from lide") << where + QStringLiteral(" for update");
        if (where.contains(u':'))
            locked.setParam(QStringLiteral("id"), 2);
        try {
            locked.open();
            ADD_FAILURE() << "the locked row was read";
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), 1205u);
            EXPECT_TRUE(Transaction::lostToAnother(e));
            EXPECT_TRUE(e.message().contains(QStringLiteral("Lock wait timeout")))
                << e.message().toStdString();
        }
    }
    // Ends the transaction on the shared connection; otherwise the following tests would run
    // inside it. Running out of time on a lock also must not mark station as lost.
    db->exec(QStringLiteral("rollback"));
    EXPECT_FALSE(station.lost());
}

TEST_F(QueryTest, UnmappableCharacterStopsTheStatementBeforeItIsSent)
{
    const QString emoji = QStringLiteral("Sklad 😀");
    Query w(&db->connection());
    w.sql() << QStringLiteral("insert into lide (jmeno, mesto) values (:a, :b)");
    // The first parameter is fine and the second is not, so a statement sent halfway would show up
    // in the row count at the end.
    w.setParam(QStringLiteral("a"), QStringLiteral("ok"));
    w.setParam(QStringLiteral("b"), emoji);
    try {
        w.execSql();
        FAIL() << "no error";
    } catch (const EncodingError &e) {
        // The character lies outside the basic plane and takes two UTF-16 units. The message has
        // to name the whole code point, not one half of it.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("U+1F600"))) << e.what();
    }
    // The same rule for characters written into the SQL itself, where no parameter is involved.
    Query text(&db->connection());
    text.sql() << QStringLiteral("insert into lide (jmeno) values ('中')");
    EXPECT_THROW(text.execSql(), EncodingError);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from lide")).toInt(), 4);
}

TEST_F(QueryTest, ALostServerFailsEveryStatementAndDoesNotReconnect)
{
    // Its own connection, as the one that gets killed cannot be used again.
    Connection c;
    c.params() = db->params();
    c.open();
    Query q(&c);
    q.sql() << QStringLiteral("select * from lide");
    q.open();
    ASSERT_EQ(q.recordCount(), 4);
    db->killConnection(c);
    // The second attempt is the real check: a silent reconnect after the first error would let it
    // succeed, without the session's settings, locks and open transaction.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            q.open();
            FAIL() << "no error after the server went away";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.connectionLost()) << e.code() << " " << e.what();
            // A Czech lead sentence, the library's own text on the next line.
            const QStringList lines = e.message().split(u'\n');
            ASSERT_EQ(lines.size(), 2) << e.what();
            EXPECT_EQ(lines[0], QStringLiteral("Spojení s databázovým serverem bylo přerušeno."));
            EXPECT_FALSE(lines[1].isEmpty());
        }
    }
    // A fresh Query does not revive the connection either. The count is taken over the shared
    // connection, which is still alive.
    Query w(&c);
    w.sql() << QStringLiteral("insert into lide (jmeno) values (:j)");
    w.setParam(QStringLiteral("j"), QStringLiteral("po výpadku"));
    EXPECT_THROW(w.execSql(), DbError);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from lide")).toInt(), 4) << "no retried write";
}

TEST_F(QueryTest, TheLocalAddressIsTheOneTheServerSees)
{
    Connection c;
    // The address exists only while connected: empty before open and empty again after close.
    EXPECT_EQ(c.localAddress(), QString());
    c.params() = db->params();
    c.open();
    EXPECT_EQ(c.localAddress(), QStringLiteral("127.0.0.1")) << "the test server listens on loopback";
    c.close();
    EXPECT_EQ(c.localAddress(), QString());
}

TEST(Connection, UnreachableServerGivesAnErrorNotAHang)
{
    Connection c;
    c.params().server = QStringLiteral("127.0.0.1");
    c.params().port = 1; // nothing listens there
    c.params().connectTimeout = 2;
    try {
        c.open();
        FAIL();
    } catch (const DbError &e) {
        // A failed connect counts as a lost connection too, so callers can treat both cases in one
        // branch.
        EXPECT_TRUE(e.connectionLost()) << e.code();
        // Which server, in Czech, then the library's own text.
        const QStringList lines = e.message().split(u'\n');
        ASSERT_EQ(lines.size(), 2) << e.what();
        EXPECT_EQ(lines[0], QStringLiteral("Nelze se připojit k databázovému serveru 127.0.0.1:1."));
        EXPECT_TRUE(lines[1].contains(QStringLiteral("127.0.0.1"))) << e.what();
    }
    // A failed open leaves the connection closed, and a query on it throws instead of trying to
    // connect by itself.
    EXPECT_FALSE(c.connected());
    Query q(&c);
    q.sql() << QStringLiteral("select 1");
    EXPECT_THROW(q.open(), DbError);
}

TEST(Connection, AServerStoppedInTheMiddleOfARunGivesErrors)
{
    // A server of this test's own, so that stopping it leaves the others alone.
    const QString script = qEnvironmentVariable("VORLINA_SOURCE_DIR") + QStringLiteral("/scripts/dbserver");
    // The process id keeps test runs going on at the same time out of each other's folder.
    const QString dir =
        QDir::temp().filePath(QStringLiteral("vorlina-stop-%1").arg(QCoreApplication::applicationPid()));
    // True only if the script ended within two minutes with exit code 0, so both a hang and a
    // failure stop the test at the ASSERT.
    auto run = [&](const QString &verb) {
        QProcess p;
        p.start(script, {verb, dir});
        return p.waitForFinished(120000) && p.exitCode() == 0;
    };
    ASSERT_TRUE(run(QStringLiteral("start")));
    // The script leaves the port of the server it started in this file; it is known only after a
    // successful start.
    QFile portFile(dir + QStringLiteral("/port"));
    ASSERT_TRUE(portFile.open(QIODevice::ReadOnly));

    Connection c;
    c.params() = vorlina::test::testServer();
    // Everything but the port is taken from the usual test server. The text is trimmed because
    // toUInt gives 0 for anything that is not a plain number.
    c.params().port = QString::fromLatin1(portFile.readAll()).trimmed().toUInt();
    c.open();
    Query q(&c);
    q.sql() << QStringLiteral("select 1 as jedna");
    q.open();
    EXPECT_EQ(q.fieldByName("jedna").asInteger(), 1);

    ASSERT_TRUE(run(QStringLiteral("stop")));
    // As with the killed session, the second try must fail as well, and the query must not go on
    // counting as active with its old rows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            q.open();
            ADD_FAILURE() << "no error after the server stopped";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.connectionLost()) << e.code() << " " << e.what();
        }
    }
    EXPECT_FALSE(q.active());
}

TEST(Connection, LocalhostMeansTheConfiguredPortNotTheLocalSocket)
{
    // On Unix the MySQL client library takes the name localhost as a request for the local socket
    // and ignores the port. Asking the server for its own port shows whether the configured one
    // was really reached.
    Connection c;
    c.params() = vorlina::test::testServer();
    c.params().server = QStringLiteral("localhost");
    c.open();
    Query q(&c);
    q.sql() << QStringLiteral("select @@port as port");
    q.open();
    EXPECT_EQ(q.fieldByName("port").asLargeInt(), qint64(c.params().port));
}
