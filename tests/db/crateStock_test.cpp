// The stock of crates as read from sklpalety: the one rule of a crate's state,
// one row, rows in locking order, every crate at once, and what the clerk is
// told about a crate.

#include "crates/CrateStock.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Transaction.h"
#include "support/TestDb.h"

#include <QVariant>
#include <gtest/gtest.h>
#include <optional>

using namespace vorlina;
using vorlina::test::TestDatabase;

namespace {

// Gives each state a readable name, so that a failed EXPECT_STREQ prints "Holding" instead of a
// bare number. The "?" is returned only for a value outside the three enumerators.
const char *name(StockState state)
{
    switch (state) {
    case StockState::Free:
        return "Free";
    case StockState::Holding:
        return "Holding";
    case StockState::Unknown:
        return "Unknown";
    }
    return "?";
}

// Each test gets its own connection and CrateStock, while the database behind them is shared by
// the whole suite. Rows are written through db and read back through connection, so the reader
// sees only what really reached the table.
class CrateStockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("cratestock")); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    void SetUp() override
    {
        // The table outlives each test, so rows of the previous one must go first: a leftover
        // crate would upset the counts and the checks for a missing row.
        db->exec(QStringLiteral("delete from sklpalety"));
        connection.params() = db->params();
        connection.open();
    }

    // A crate's row; a null QVariant stores NULL.
    static void stock(int cislo, const QVariant &zustatek, const QVariant &typ,
                      const QVariant &partie = QStringLiteral("23-OLD-9"))
    {
        // Only the number, balance, type and lot vary. The unit, variety, lomeni 2, both dates and
        // PC01 are fixed here, and the tests below repeat these literals in what they expect.
        db->exec(
            QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, nazevosiva, partiecela, "
                           "lomeni, datumbal, PPOHYB, CPC) values (?, ?, 'ks', ?, 'Ječmen jarní', ?, 2, "
                           "'2023-09-14', '2023-09-15 07:30:05', 'PC01')"),
            {cislo, zustatek, typ, partie});
    }

    static TestDatabase *db;
    data::Connection connection;
    // Members are initialised in the order of declaration, so connection must stand above crates,
    // which is built on it. It is still closed at that point; SetUp opens it before a test body
    // reads anything.
    CrateStock crates{connection};
};
TestDatabase *CrateStockTest::db = nullptr;

} // namespace

// Every balance with every type, read one crate at a time and all at once.
TEST_F(CrateStockTest, StateOfEveryBalanceAndType)
{
    const QVariant null;
    // The order matters: the index of a balance here is also the index into Case::states. The
    // values are bound as texts, and the null QVariant stores NULL.
    const QList<QVariant> balances = {QStringLiteral("0"), QStringLiteral("1"), null, QStringLiteral("-1"),
                                      QStringLiteral("2.5")};
    // The rule the table spells out: type "0" makes a crate free whatever its balance, even NULL.
    // With the other types, the empty and NULL ones included, a balance of 0 is free, NULL is
    // unknown, and anything else holds goods, so -1 and 2.5 both give H.
    constexpr StockState F = StockState::Free, H = StockState::Holding, U = StockState::Unknown;
    struct Case {
        QVariant type;
        StockState states[5]; // per balance: 0, 1, NULL, -1, 2.5
    } cases[] = {
        {QStringLiteral("P"), {F, H, U, H, H}}, {QStringLiteral("0"), {F, F, F, F, F}},
        {QStringLiteral(""), {F, H, U, H, H}},  {null, {F, H, U, H, H}},
        {QStringLiteral("X"), {F, H, U, H, H}},
    };
    // Numbers run on without a gap, five to a type: type t with balance b is crate 100 + 5t + b.
    // Type "0" with the NULL balance is therefore crate 107, and the last of the 25 crates is 124.
    int cislo = 100;
    for (const Case &c : cases)
        for (const QVariant &balance : balances)
            stock(cislo++, balance, c.type);

    // Taken once, after all the rows are in. The loops below must walk types and balances in the
    // same order as the inserts, or a crate would be compared with another one's expected state.
    const CrateStock::Snapshot all = crates.all();
    cislo = 100;
    for (const Case &c : cases) {
        // The crate number advances with the balance and is not reset for the next type, just as
        // it ran during the inserts.
        for (qsizetype b = 0; b < balances.size(); ++b, ++cislo) {
            SCOPED_TRACE(QStringLiteral("type %1, balance %2")
                             .arg(c.type.isNull() ? QStringLiteral("NULL") : c.type.toString(),
                                  balances[b].isNull() ? QStringLiteral("NULL") : balances[b].toString())
                             .toStdString());
            const std::optional<CrateRow> row = crates.row(cislo);
            // An assertion that stops the test, because the next line dereferences the row.
            ASSERT_TRUE(row);
            // The same expectation is put to the single row and to the snapshot, so the two ways
            // of reading cannot drift apart in how they judge a state.
            EXPECT_STREQ(name(row->state()), name(c.states[b]));
            EXPECT_STREQ(name(all.state(cislo)), name(c.states[b]));
        }
    }
}

// Crate 7 has a value in each column and crate 8 has nothing but its number. Together they show
// how a stored value is read, how it is shown, and what NULL becomes in both.
TEST_F(CrateStockTest, RowReadsTheCrateAsStoredAndAsShown)
{
    stock(7, QStringLiteral("1"), QStringLiteral("P"));
    db->exec(QStringLiteral(
        "insert into sklpalety (cislo, zustatek, mj, typzbozi, nazevosiva, partiecela, lomeni, "
        "datumbal, PPOHYB, CPC) values (8, null, null, null, null, null, null, null, null, "
        "null)"));

    const std::optional<CrateRow> full = crates.row(7);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->cislo, 7);
    EXPECT_FALSE(full->zustatekNull);
    EXPECT_EQ(full->balance, 1.0);
    EXPECT_EQ(full->typzbozi, QStringLiteral("P"));
    EXPECT_EQ(full->partiecela, QStringLiteral("23-OLD-9"));
    EXPECT_EQ(full->mj, QStringLiteral("ks"));
    EXPECT_EQ(full->nazevosiva, QStringLiteral("Ječmen jarní"));
    EXPECT_EQ(full->datumbal, QDate(2023, 9, 14));
    // The time of day has to survive the reading down to the second, not only the date.
    EXPECT_EQ(full->ppohybAt(), QDateTime(QDate(2023, 9, 15), QTime(7, 30, 5)));
    EXPECT_EQ(full->cpc, QStringLiteral("PC01"));
    // The shown fields are display texts kept beside the typed ones: the stored date 2023-09-14 is
    // a QDate in datumbal and "14.09.2023" in shownDatumbal.
    EXPECT_EQ(full->shownZustatek, QStringLiteral("1"));
    EXPECT_EQ(full->shownLomeni, QStringLiteral("2"));
    EXPECT_EQ(full->shownDatumbal, QStringLiteral("14.09.2023"));

    const std::optional<CrateRow> empty = crates.row(8);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->cislo, 8);
    EXPECT_TRUE(empty->zustatekNull);
    // A NULL type is not the type "0", so the NULL balance decides and the crate is unknown rather
    // than free.
    EXPECT_EQ(empty->state(), StockState::Unknown);
    // NULL reads as a text without characters in each of these fields. QString compares null and
    // empty as equal, so zustatekNull is what tells a missing balance from an empty text.
    for (const QString &text :
         {empty->zustatek, empty->typzbozi, empty->partiecela, empty->mj, empty->nazevosiva, empty->cpc,
          empty->shownZustatek, empty->shownLomeni, empty->shownDatumbal})
        EXPECT_EQ(text, QString());
    EXPECT_FALSE(empty->datumbal.isValid());
    EXPECT_FALSE(empty->ppohybAt().isValid());

    // A crate without a row gives an empty optional, unlike crate 8, whose row exists but is
    // blank.
    EXPECT_FALSE(crates.row(9));
}

// The numbers are asked for in mixed order and come back ascending, with 77 left out because it
// has no row. A fixed order matters when rows are locked: two stations that lock overlapping
// crates in the same order wait for each other instead of deadlocking.
TEST_F(CrateStockTest, RowsComeInAscendingOrder)
{
    for (int cislo : {300, 5, 12, 4000})
        stock(cislo, QStringLiteral("1"), QStringLiteral("P"));
    QList<int> read;
    for (const CrateRow &row : crates.rows({300, 77, 5, 4000, 12}))
        read << row.cislo;
    EXPECT_EQ(read, (QList<int>{5, 12, 300, 4000}));
    // Asking for nothing is allowed and gives an empty list, as does asking only for crates
    // without a row.
    EXPECT_TRUE(crates.rows({}).isEmpty());
    EXPECT_TRUE(crates.rows({77}).isEmpty());
}

// Within a transaction, rows read for update stay locked against another
// station until it ends; the other crates stay free to lock.
TEST_F(CrateStockTest, RowsForUpdateLockTheirCratesOnly)
{
    for (int cislo : {5, 12, 300})
        stock(cislo, QStringLiteral("1"), QStringLiteral("P"));
    // Set on the session of db, which plays the other station. Each refused lock then costs one
    // second instead of the server's much longer default wait.
    db->exec(QStringLiteral("set session innodb_lock_wait_timeout = 1"));
    // Another station takes the crate's lock; the wait error code, or 0 when it got it.
    const auto otherStationLocks = [](int cislo) -> unsigned {
        try {
            db->rows(QStringLiteral("select cislo from sklpalety where cislo = ? for update"), {cislo});
            return 0;
        } catch (const data::DbError &e) {
            return e.code();
        }
    };
    // The plain pass is the control: it shows that the refusals come from reading for update and
    // not merely from an open transaction.
    for (const bool forUpdate : {true, false}) {
        SCOPED_TRACE(forUpdate ? "for update" : "plain");
        {
            data::Transaction transaction(connection);
            ASSERT_EQ(crates.rows({300, 5}, forUpdate).size(), 2);
            // 1205 is the server's error for a lock wait that timed out.
            EXPECT_EQ(otherStationLocks(5), forUpdate ? 1205u : 0u);
            EXPECT_EQ(otherStationLocks(300), forUpdate ? 1205u : 0u);
            // Crate 12 lies between the two locked numbers, so a locking scan over the range 5 to
            // 300 would block it too. It has to stay free in both passes.
            EXPECT_EQ(otherStationLocks(12), 0u);
        }
        // Checked after the inner block, because the transaction ends when its object is destroyed
        // there.
        EXPECT_EQ(otherStationLocks(5), 0u) << "released with the transaction";
    }
}

// Crates 0..4300 by state; a crate without a row is free, rows of numbers out
// of the range count nowhere.
TEST_F(CrateStockTest, AllCountsEveryCrateOnce)
{
    // Crates 0 and 4300 are the two ends of the range and both have rows, so a bound that is off
    // by one shows up in the counts and in the lookups below.
    stock(0, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-NULA"));
    stock(4300, QVariant(), QStringLiteral("P"), QStringLiteral("24-KONEC"));
    stock(17, QStringLiteral("3"), QStringLiteral("0"));
    stock(18, QStringLiteral("0"), QStringLiteral("P"));
    stock(19, QStringLiteral("-2"), QStringLiteral("P"));
    // These rows would count as holding, and 4302 as unknown, if numbers outside the range were
    // let in.
    for (int outside : {-1, 4301, 5000})
        stock(outside, QStringLiteral("1"), QStringLiteral("P"));
    stock(4302, QVariant(), QStringLiteral("P"));

    const CrateStock::Snapshot all = crates.all();
    EXPECT_EQ(all.count(StockState::Holding), 2);
    EXPECT_EQ(all.count(StockState::Unknown), 1);
    // The range 0 to 4300 has 4301 crates. Crates 0 and 19 hold goods and 4300 is unknown, which
    // leaves 4298 free, among them 17 and 18 with rows and all those without one.
    EXPECT_EQ(all.count(StockState::Free), 4298);

    struct Case {
        int cislo;
        StockState state;
        // Tells a crate that is free by its row, such as 18, from one that is free because it has
        // none, such as 1; the state alone is the same for both.
        bool hasRow;
        QString lot;
    } cases[] = {
        {0, StockState::Holding, true, QStringLiteral("24-NULA")},
        {4300, StockState::Unknown, true, QStringLiteral("24-KONEC")},
        {17, StockState::Free, true, QStringLiteral("23-OLD-9")},
        {18, StockState::Free, true, QStringLiteral("23-OLD-9")},
        {19, StockState::Holding, true, QStringLiteral("23-OLD-9")},
        {1, StockState::Free, false, QString()},
        {4299, StockState::Free, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cislo);
        EXPECT_STREQ(name(all.state(c.cislo)), name(c.state));
        EXPECT_EQ(all.hasRow(c.cislo), c.hasRow);
        const std::optional<CrateRow> row = all.row(c.cislo);
        ASSERT_EQ(bool(row), c.hasRow);
        if (row) {
            EXPECT_EQ(row->cislo, c.cislo);
            EXPECT_EQ(row->partiecela, c.lot);
            EXPECT_EQ(row->cpc, QStringLiteral("PC01"));
            EXPECT_EQ(row->ppohybAt(), QDateTime(QDate(2023, 9, 15), QTime(7, 30, 5)));
        }
    }
}

// The question's every character: the values as the workstation shows them,
// NULL as the empty text, lines broken by CR.
TEST_F(CrateStockTest, QuestionByteForByte)
{
    db->exec(QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, nazevosiva, partiecela, "
                            "lomeni, datumbal) values "
                            "(77, 2.5, 'kg', 'P', 'Pšenice ozimá', '23-ŘÍP-4', 3, '2023-09-04'), "
                            "(78, 1, null, 'X', null, null, null, null), "
                            "(79, null, 'ks', 'P', 'Ječmen jarní', '23-OLD-9', 2, '2023-09-14'), "
                            "(80, -1.25, 'ks', '', 'Oves', '', 0, '2024-12-31')"));
    stock(7, QStringLiteral("1"), QStringLiteral("P"));
    // A missing value leaves its separators standing. Crate 78 has no unit, so a space remains
    // after the 1; its missing variety gives an empty line between two CRs; and the six spaces on
    // either side of the missing date join into twelve. Fractions take a decimal comma: 2.5 is
    // shown as 2,5.
    struct Case {
        int cislo;
        QString text;
    } cases[] = {
        {7, QStringLiteral(
                "POZOR! Kontejner 7 má zůstatek 1 ks\rJečmen jarní\r23-OLD-9 / 2      14.09.2023      "
                "typ P\rPřepsat?")},
        {77,
         QStringLiteral("POZOR! Kontejner 77 má zůstatek 2,5 kg\rPšenice ozimá\r23-ŘÍP-4 / 3      04.09.2023"
                        "      typ P\rPřepsat?")},
        {78, QStringLiteral("POZOR! Kontejner 78 má zůstatek 1 \r\r / ") + QString(12, u' ') +
                 QStringLiteral("typ X\rPřepsat?")},
        {79, QStringLiteral(
                 "POZOR! Kontejner 79 má zůstatek  ks\rJečmen jarní\r23-OLD-9 / 2      14.09.2023      "
                 "typ P\rPřepsat?")},
        {80, QStringLiteral("POZOR! Kontejner 80 má zůstatek -1,25 ks\rOves\r / 0      31.12.2024      typ "
                            "\rPřepsat?")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cislo);
        const std::optional<CrateRow> row = crates.row(c.cislo);
        ASSERT_TRUE(row);
        EXPECT_EQ(CrateStock::question(*row), c.text);
    }
}

// Crates 3 and 4 differ only in an empty and a NULL lot and must get the same sentence. Crate 7
// has a balance of 1 but the type "0", so it is called free. With an unknown balance the lot is
// named as the last one known, not as held.
TEST_F(CrateStockTest, SentenceOfEveryState)
{
    stock(1, QStringLiteral("0"), QStringLiteral("P"));
    stock(2, QStringLiteral("1"), QStringLiteral("P"));
    stock(3, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral(""));
    stock(4, QStringLiteral("1"), QStringLiteral("P"), QVariant());
    stock(5, QVariant(), QStringLiteral("P"));
    stock(6, QVariant(), QStringLiteral("P"), QStringLiteral(""));
    stock(7, QStringLiteral("1"), QStringLiteral("0"));
    struct Case {
        int cislo;
        QString sentence;
    } cases[] = {
        {9, QStringLiteral("Sklad beden ji neeviduje.")},
        {1, QStringLiteral("Podle skladu je volná.")},
        {7, QStringLiteral("Podle skladu je volná.")},
        {2, QStringLiteral("Podle skladu drží partii 23-OLD-9.")},
        {3, QStringLiteral("Podle skladu drží zboží bez uvedené partie.")},
        {4, QStringLiteral("Podle skladu drží zboží bez uvedené partie.")},
        {5, QStringLiteral("Sklad u ní neuvádí zůstatek, není tedy známo, zda je volná; naposledy v ní byla "
                           "partie 23-OLD-9.")},
        {6, QStringLiteral("Sklad u ní neuvádí zůstatek, není tedy známo, zda je volná.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cislo);
        // The optional is passed on as it is, so crate 9, which has no row, gets a sentence of its
        // own saying that the stock does not record it. In the snapshot such a crate simply counts
        // as free.
        EXPECT_EQ(CrateStock::sentence(crates.row(c.cislo)), c.sentence);
    }
}
