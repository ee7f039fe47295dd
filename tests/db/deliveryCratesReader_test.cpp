// A delivery, its stored crates and their stock rows read as one moment of the
// database: the list read by the one list rule, the crates another delivery
// holds, and a snapshot that another station's commit between the statements
// does not change.

#include "crates/DeliveryCratesReader.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "support/TestDb.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vorlina;
using vorlina::test::TestDatabase;

namespace {

class DeliveryCratesReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("deliverycratesreader")); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    void SetUp() override
    {
        db->exec(QStringLiteral("delete from pp_bedny"));
        db->exec(QStringLiteral("delete from sklpalety"));
        connection.params() = db->params();
        connection.open();
    }
    void TearDown() override { DeliveryCratesReader::betweenReads() = {}; }

    static void delivery(int id, const QString &lot, const QString &bedny)
    {
        db->exec(QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, NAZEVOSIVA, NAZEVPODNI, bedny) "
                                "values (?, '2026-09-14', ?, 'Řepka ozimá', 'Statek Kříž', ?)"),
                 {id, lot, bedny});
    }
    static void stock(int cislo, const QVariant &zustatek, const QString &lot)
    {
        db->exec(QStringLiteral("insert into sklpalety (cislo, zustatek, partiecela) values (?, ?, ?)"),
                 {cislo, zustatek, lot});
    }

    // Whether the reader's connection is inside a transaction.
    bool inTransaction()
    {
        data::Query q(&connection);
        q.sql() << QStringLiteral("select @@in_transaction");
        q.open();
        return q.field(0).asInteger() != 0;
    }

    static QList<int> sorted(const QList<int> &numbers)
    {
        QList<int> s = numbers;
        std::sort(s.begin(), s.end());
        return s;
    }

    static TestDatabase *db;
    data::Connection connection;
};
TestDatabase *DeliveryCratesReaderTest::db = nullptr;

struct ListCase {
    const char *name;
    const char *bedny;
    QList<int> stored;
};

// The stored list by crateNumbersOf, each crate once in stored order.
TEST_F(DeliveryCratesReaderTest, TheStoredListIsReadByTheOneListRule)
{
    const ListCase cases[] = {
        {"blanks and leading zeros", "5, 012,300,4300,7", {5, 12, 300, 4300, 7}},
        {"a crate named twice", "3,8,3", {3, 8}},
        {"items that name no crate", "3,x,4301,-1, 8,", {3, 8}},
        {"an empty list", "", {}},
    };
    int id = 100;
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        delivery(id, QStringLiteral("L-%1").arg(id), QString::fromUtf8(c.bedny));
        const std::optional<DeliveryCratesReading> read = DeliveryCratesReader(connection).read(id);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->stored, c.stored);
        EXPECT_EQ(read->bedny, QString::fromUtf8(c.bedny));
        EXPECT_EQ(read->lot, QStringLiteral("L-%1").arg(id));
        EXPECT_EQ(read->supplier, QStringLiteral("Statek Kříž"));
        EXPECT_EQ(read->item, QStringLiteral("Řepka ozimá"));
        EXPECT_EQ(read->date, QDate(2026, 9, 14));
    }
    EXPECT_FALSE(DeliveryCratesReader(connection).read(999).has_value());
    EXPECT_FALSE(inTransaction());
}

// Which stored crates another delivery holds: those holding a lot other than
// the delivery's that another delivery has; not an empty crate, nor one whose
// lot no other delivery has (the delivery's lot was corrected).
TEST_F(DeliveryCratesReaderTest, TheCratesAnotherDeliveryHolds)
{
    delivery(1, QStringLiteral("OWN"), QStringLiteral("1,2,3,4,5,6"));
    delivery(2, QStringLiteral("OTHER"), QStringLiteral("9"));
    const struct {
        int crate;
        QVariant balance;
        const char *lot;
        bool foreign;
    } crates[] = {
        {1, QStringLiteral("10"), "OWN", false},       // its own goods
        {2, QStringLiteral("10"), "OTHER", true},      // another delivery's
        {3, QStringLiteral("0"), "OTHER", false},      // emptied
        {4, QStringLiteral("10"), "CORRECTED", false}, // a lot no other delivery has
        {5, QVariant(), "OTHER", true},                // an unknown balance of another's
    };
    for (const auto &c : crates)
        stock(c.crate, c.balance, QString::fromUtf8(c.lot));

    const std::optional<DeliveryCratesReading> read = DeliveryCratesReader(connection).read(1);
    ASSERT_TRUE(read.has_value());
    for (const auto &c : crates) {
        EXPECT_EQ(read->foreign.contains(c.crate), c.foreign) << "crate " << c.crate;
        ASSERT_TRUE(read->rows.contains(c.crate)) << "crate " << c.crate;
        EXPECT_EQ(read->rows[c.crate].partiecela, QString::fromUtf8(c.lot));
    }
    EXPECT_FALSE(read->rows.contains(6)); // no stock row
    EXPECT_FALSE(inTransaction());
}

// Another station writes between the reader's statements: a takeover of a
// stored crate, a new stock row and a corrected lot, committed at once (the
// reader locks nothing). The reading is the moment before, whole; the next
// reading sees the write.
TEST_F(DeliveryCratesReaderTest, ItReadsOneMomentWhateverIsCommittedMeanwhile)
{
    delivery(1, QStringLiteral("OWN"), QStringLiteral("5,12"));
    delivery(2, QStringLiteral("OTHER"), QStringLiteral("40"));
    stock(5, QStringLiteral("10"), QStringLiteral("OWN"));
    int writes = 0;
    DeliveryCratesReader::betweenReads() = [&] {
        db->exec(QStringLiteral("update sklpalety set partiecela = 'OTHER' where cislo = 5"));
        db->exec(
            QStringLiteral("insert into sklpalety (cislo, zustatek, partiecela) values (12, 3, 'OTHER')"));
        db->exec(QStringLiteral("update pp_bedny set PARTIECELA = 'OWN-2' where id = 1"));
        ++writes;
    };
    const std::optional<DeliveryCratesReading> read = DeliveryCratesReader(connection).read(1);
    DeliveryCratesReader::betweenReads() = {};
    ASSERT_EQ(writes, 1);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->lot, QStringLiteral("OWN"));
    EXPECT_EQ(sorted(read->rows.keys()), QList<int>{5});
    EXPECT_EQ(read->rows.value(5).partiecela, QStringLiteral("OWN"));
    EXPECT_TRUE(read->foreign.isEmpty());
    EXPECT_FALSE(inTransaction());

    const std::optional<DeliveryCratesReading> after = DeliveryCratesReader(connection).read(1);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->lot, QStringLiteral("OWN-2"));
    EXPECT_EQ(sorted(after->foreign.values()), (QList<int>{5, 12}));
}

} // namespace
