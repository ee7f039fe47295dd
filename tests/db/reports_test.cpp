// The overview of receipts, a lot's history and the exports, as rules on the
// test server: numbers against counts of our own, crate states by the stock
// rule, exported files read back cell by cell, and the database unchanged.

#include "crates/CrateStock.h"
#include "platform/data/Query.h"
#include "reports/CrateCount.h"
#include "reports/LotHistory.h"
#include "reports/ReceiptOverview.h"
#include "reports/ReportTables.h"
#include "reports/TableExport.h"
#include "support/Files.h"
#include "support/SheetReader.h"
#include "support/TestDb.h"
#include "unit/CrateNumberTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace vorlina;
using namespace vorlina::test;

namespace {

// The tests read ranges from day1 to day3, with day2 left empty on purpose and day4 just outside.
const QDate day1(2026, 8, 3), day2(2026, 8, 4), day3(2026, 8, 5), day4(2026, 8, 6);

// The tables are filled once and shared by the suite. That works because the reports only read;
// tests that need other rows make a database of their own.
class ReportsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("reports"));
        // Day 1: two crops, one with Czech letters, a delivery without crates,
        // a list with blanks and leading zeros, one with a quoted item. Day 2:
        // none. Day 3: no crop (NULL and empty meet), a NULL list. Day 4 lies
        // outside the ranges below; a delivery without a date is in none.
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, PARTIECELA, NAZ_DRU, NAZEVPODNI, NAZEVOSIVA, bedny, poradi) "
            "values "
            "(1, '2026-08-03', '26-0100-0001', 'pšenice ozimá', 'Statek Žďár', 'pšenice ozimá Bohemia C1', "
            "'1,2,3', 1),"
            "(2, '2026-08-03', '26-0100-0001', 'pšenice ozimá', 'Agro Třebíč s.r.o.', 'pšenice ozimá Bohemia "
            "C1', "
            "'', 2),"
            "(3, '2026-08-03', '26-0200-0002', 'řepka ozimá', 'Farma Černý', 'řepka ozimá Sonet E', "
            "' 004 , 5\t0006', 3),"
            "(4, '2026-08-03', '26-0200-0002', 'řepka ozimá', 'Farma Černý', 'řepka ozimá Sonet E', "
            "'\"7\",x8,4301', 4),"
            "(5, '2026-08-05', 'p-bez-druhu', NULL, 'Nikdo', '', '9,10', 5),"
            "(6, '2026-08-05', 'p-bez-druhu', '', 'Nikdo', '', NULL, 6),"
            "(7, '2026-08-06', '26-0100-0001', 'pšenice ozimá', 'Statek Žďár', 'pšenice ozimá Bohemia C1', "
            "'11', 7),"
            "(8, NULL, '26-0100-0001', 'pšenice ozimá', 'Statek Žďár', '', '12', 8)"));
        // The stock of lot 26-0100-0001's crates: 1 holds it, 2 was taken over
        // by another lot, 3 is free again, 11 has no balance recorded (NULL),
        // 12 has no stock row; 20 holds the lot but no delivery lists it, 21
        // holds it with no balance recorded, 22 once held it and is free.
        db->exec(QStringLiteral(
            "insert into sklpalety (cislo, zustatek, typzbozi, partiecela, nazevosiva) values "
            "(1, 1, 'P', '26-0100-0001', 'pšenice'), (2, 1, 'P', '26-0999-0009', 'ječmen'),"
            "(3, 0, '', '', ''), (11, NULL, 'P', '26-0100-0001', 'pšenice'),"
            "(20, 1, 'P', '26-0100-0001', 'pšenice ozimá Bohemia C1'), (21, NULL, 'P', '26-0100-0001', ''),"
            "(22, 0, '', '26-0100-0001', ''), (9, 1, 'P', '', 'bez partie')"));
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    // What the tables hold: the reports only read.
    static QStringList checksums()
    {
        // The extended form reads every row, so any changed value alters the sum. Tests take the
        // sums before and after a report and compare them.
        return db->rows(QStringLiteral("checksum table pp_bedny, sklpalety, historiem extended"));
    }

    static TestDatabase *db;
};
TestDatabase *ReportsTest::db = nullptr;

// Ordering by day and then crop lets it serve as a map key. Equality is needed as well, since
// comparing two maps compares their keys with ==.
struct Key {
    QDate day;
    QString crop;
    bool operator<(const Key &o) const { return std::tie(day, crop) < std::tie(o.day, o.crop); }
    bool operator==(const Key &o) const { return day == o.day && crop == o.crop; }
};
using Counts = std::map<Key, std::pair<int, qint64>>;

// Counts of our own: every delivery of the range read whole, its crates by the rule.
Counts countedHere(TestDatabase &db, const QDate &from, const QDate &to)
{
    Counts counts;
    // Both ends of the range count. A delivery without a date falls out by itself, because a
    // comparison with NULL is not true.
    for (const QString &row : db.rows(QStringLiteral("select DATUM, ifnull(NAZ_DRU, ''), ifnull(bedny, '') "
                                                     "from pp_bedny where DATUM between ? and ?"),
                                      {from.toString(Qt::ISODate), to.toString(Qt::ISODate)})) {
        const QStringList cells = row.split(u'|');
        // NULL has already become '' in the query, so both kinds of missing crop end up under the
        // one name noCrop.
        const QString crop = cells[1].trimmed().isEmpty() ? noCrop : cells[1];
        auto &c = counts[{QDate::fromString(cells[0], Qt::ISODate), crop}];
        c.first += 1;
        // The row was split at every bar, so a list that contains bars itself lies in several
        // cells. Joining from the third cell on restores it.
        c.second += crateNumbersOf(cells.mid(2).join(u'|')).size();
    }
    return counts;
}

Counts countedByOverview(const ReceiptOverview &overview)
{
    Counts counts;
    // Assigns and does not add: if the overview gave the same day and crop twice, the later row
    // would replace the earlier one and the comparison with our own count would fail.
    for (const ReceiptCount &r : overview.rows)
        counts[{r.day, r.crop}] = {r.deliveries, r.crates};
    return counts;
}

} // namespace

TEST_F(ReportsTest, TheOverviewCountsWhatCameInPerDayAndCrop)
{
    const QStringList before = checksums();
    const ReceiptOverview overview = readReceiptOverview(db->connection(), day1, day3);
    // Compared twice: here with a count made from the raw rows, below with fixed numbers. An error
    // in the shared crate rule would pass the first check but not the second.
    EXPECT_EQ(countedByOverview(overview), countedHere(*db, day1, day3));

    // The wheat has two deliveries but only three crates, as an empty list still counts as a
    // delivery. In the list of delivery 4 neither x8 nor 4301 is a crate number, which leaves the
    // 7. Day 3 joins the NULL crop and the empty one, with 9 and 10 as its crates.
    const Counts expected = {
        {{day1, QStringLiteral("pšenice ozimá")}, {2, 3}},
        {{day1, QStringLiteral("řepka ozimá")}, {2, 4}}, // 4, 5, 6 and the quoted 7
        {{day3, noCrop}, {2, 2}},
    };
    EXPECT_EQ(countedByOverview(overview), expected);
    // Czech order: pšenice before řepka.
    EXPECT_EQ(overview.crops,
              (QStringList{QStringLiteral("pšenice ozimá"), QStringLiteral("řepka ozimá"), noCrop}));
    // Each day of the range has a total, even day 2 on which nothing came; rows has no entry for
    // it.
    ASSERT_EQ(overview.dayTotals.size(), 3);
    const struct {
        QDate day;
        int deliveries;
        qint64 crates;
    } days[] = {{day1, 4, 7}, {day2, 0, 0}, {day3, 2, 2}};
    // Day 1 adds up its crops: 2 and 2 deliveries, 3 and 4 crates. That gives 4 and 7.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(overview.dayTotals[i].day, days[i].day);
        EXPECT_EQ(overview.dayTotals[i].deliveries, days[i].deliveries) << i;
        EXPECT_EQ(overview.dayTotals[i].crates, days[i].crates) << i;
    }
    // In the same order as crops, so index 0 is the wheat and index 1 the rape.
    ASSERT_EQ(overview.cropTotals.size(), 3);
    EXPECT_EQ(overview.cropTotals[0].deliveries, 2);
    EXPECT_EQ(overview.cropTotals[1].crates, 4);
    // The grand totals have to agree with the days: 4 + 0 + 2 deliveries and 7 + 0 + 2 crates.
    EXPECT_EQ(overview.deliveries, 6);
    EXPECT_EQ(overview.crates, 9);
    EXPECT_EQ(checksums(), before);
}

// The server counts plain lists by their commas and hands the others to the
// rule: every list of the crate list table counts as crateNumbersOf reads it.
TEST_F(ReportsTest, EveryListCountsAsTheRuleReadsIt)
{
    // A database of its own, so the many extra deliveries do not change the counts the other tests
    // expect.
    TestDatabase lists(QStringLiteral("reportlists"));
    // Values at the edges of what counts as a plain list: the largest crate number 4300 and the
    // 4301 after it, leading zeros, empty items, a blank before a comma, a line break at the end.
    // The empty text and NULL close the row.
    QList<QString> stored = {QStringLiteral("0"),        QStringLiteral("4300"), QStringLiteral("00,4300"),
                             QStringLiteral("1,2,"),     QStringLiteral(",1"),   QStringLiteral("4301"),
                             QStringLiteral("43000"),    QStringLiteral("1,,2"), QStringLiteral("1 ,2"),
                             QStringLiteral("0999"),     QStringLiteral("3999"), QStringLiteral("4299"),
                             QStringLiteral("00004300"), QStringLiteral("0000"), QStringLiteral("5000"),
                             QStringLiteral("1,2\n"),    QStringLiteral(""),     QString()};
    // Cases that storable turns down are left out; the rest join the list.
    for (const CrateListCase &c : crateListCases)
        if (storable(c.bedny))
            stored << c.bedny;
    // Each list gets a day to itself, so a day's total is the count of one list and a mismatch
    // names the list by its date.
    QDate day(2026, 7, 1);
    std::map<QDate, qint64> expected;
    for (const QString &list : stored) {
        // A null QString is passed as an invalid QVariant and so stored as NULL, while "" stays an
        // empty text. Both belong to the cases.
        lists.exec(QStringLiteral("insert into pp_bedny (DATUM, NAZ_DRU, bedny) values (?, 'x', ?)"),
                   {day.toString(Qt::ISODate), list.isNull() ? QVariant() : QVariant(list)});
        expected[day] = crateNumbersOf(list).size();
        day = day.addDays(1);
    }
    // Plain and other lists on one day and crop: the server's count and the rule's add up.
    for (const char *list : {"1,2,3", " 4", "5,6", "\"7\",x"})
        lists.exec(QStringLiteral("insert into pp_bedny (DATUM, NAZ_DRU, bedny) values (?, 'x', ?)"),
                   {day.toString(Qt::ISODate), QString::fromUtf8(list)});
    // Four lists share the last day: 3 crates, then 1, 2 and 1, as the x is no number.
    expected[day] = 7;
    // day now stands on the shared last day, since the loop moved it one past the last single
    // list. The range thus covers one day per stored list plus this one.
    const ReceiptOverview overview = readReceiptOverview(lists.connection(), QDate(2026, 7, 1), day);
    ASSERT_EQ(overview.dayTotals.size(), qsizetype(expected.size()));
    for (const ReceiptCount &total : overview.dayTotals)
        EXPECT_EQ(total.crates, expected[total.day])
            << "list of " << total.day.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(overview.dayTotals.last().deliveries, 4);

    // The main list's export counts every list's crates by the same rule.
    data::Query list(&lists.connection());
    list.setSql({QStringLiteral("select * from pp_bedny order by poradi DESC")});
    list.open();
    const MainListExport source(list);
    // One row per delivery: the single lists and the four of the last day.
    ASSERT_EQ(source.rowCount(), stored.size() + 4);
    QVariantList cells;
    for (qint64 row = 0; row < source.rowCount(); ++row) {
        // The list is reused from row to row, so it is emptied first; otherwise columns 15 and 16
        // could be those of an earlier row.
        cells.clear();
        source.cells(row, cells);
        // Column 15 is the list as stored and column 16 its crate count. For NULL the text is
        // empty, and the rule finds no crates in it.
        const QString bedny = cells[15].toString();
        EXPECT_EQ(cells[16], QVariant(qint64(crateNumbersOf(bedny).size())))
            << "list " << bedny.toStdString();
    }
}

TEST_F(ReportsTest, ARangeThatCannotBeShownSaysWhy)
{
    // Each bad range is tried twice: rangeProblem returns the sentence, and readReceiptOverview
    // throws with the same one. A window can thus show the reason beforehand, and a caller that
    // did not ask gets it too.
    const struct {
        QDate from, to;
        const char *problem;
    } cases[] = {
        {day3, day1, "Období je obrácené: datum od (5. 8. 2026) je až po datu do (3. 8. 2026)."},
        {QDate(), day1, "Zadejte obě data období: od a do."},
        {day1, QDate(), "Zadejte obě data období: od a do."},
        {QDate(2010, 1, 1), QDate(2026, 1, 1),
         "Období 1. 1. 2010 – 1. 1. 2026 je delší než 3660 dní; zvolte kratší."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rangeProblem(c.from, c.to), QString::fromUtf8(c.problem));
        try {
            readReceiptOverview(db->connection(), c.from, c.to);
            ADD_FAILURE() << "no error for " << c.problem;
        } catch (const std::invalid_argument &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.problem));
        }
    }
    // A single day is a valid range, and one without deliveries is no error: there are no rows,
    // yet the day has its total of zero, and the text names the one date instead of a range.
    const ReceiptOverview none = readReceiptOverview(db->connection(), day2, day2);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_EQ(none.dayTotals.size(), 1);
    EXPECT_EQ(none.emptyText(), QStringLiteral("V období 4. 8. 2026 nebyl přijat žádný návoz."));
}

TEST_F(ReportsTest, TheSeasonStartsOnTheFirstOfJuly)
{
    // From 1 July on the season belongs to the current year, before that to the last one. So 30
    // June 2026 still falls in the season begun in 2025, and 1 January 2027 in that of 2026.
    EXPECT_EQ(seasonStart(QDate(2026, 12, 18)), QDate(2026, 7, 1));
    EXPECT_EQ(seasonStart(QDate(2026, 7, 1)), QDate(2026, 7, 1));
    EXPECT_EQ(seasonStart(QDate(2026, 6, 30)), QDate(2025, 7, 1));
    EXPECT_EQ(seasonStart(QDate(2027, 1, 1)), QDate(2026, 7, 1));
}

TEST_F(ReportsTest, ALotsHistoryShowsWhereItsCratesAreNow)
{
    const QStringList before = checksums();
    // The lot's deliveries come from pp_bedny, and the present state of each listed crate from
    // sklpalety. A crate may have been emptied or refilled since, so the two can disagree.
    const LotHistory history = readLotHistory(db->connection(), QStringLiteral("26-0100-0001"));
    // By date: the delivery without a date first (NULL sorts first), then days 1 and 4.
    QList<int> ids;
    for (const LotDelivery &d : history.deliveries)
        ids << d.id;
    EXPECT_EQ(ids, (QList<int>{8, 1, 2, 7}));
    ASSERT_EQ(history.deliveries.size(), 4);
    // Index 0 is the delivery without a date, so delivery 1 with the crates 1, 2 and 3 comes
    // second.
    const LotDelivery &first = history.deliveries[1];
    EXPECT_EQ(first.datum, day1);
    EXPECT_EQ(first.dodavatel, QStringLiteral("Statek Žďár"));
    // One crate for each outcome: balance 1 with this lot, balance 1 with another lot, and balance
    // 0.
    const struct {
        int crate;
        CrateNow state;
        const char *text;
    } crates[] = {
        {1, CrateNow::ThisLot, "drží tuto partii"},
        {2, CrateNow::OtherLot, "drží partii 26-0999-0009"},
        {3, CrateNow::Free, "volná"},
    };
    ASSERT_EQ(first.crates.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first.crates[i].crate, crates[i].crate);
        EXPECT_EQ(first.crates[i].state, crates[i].state) << crates[i].crate;
        EXPECT_EQ(first.crates[i].stateText(), QString::fromUtf8(crates[i].text));
    }
    EXPECT_TRUE(history.deliveries[2].crates.isEmpty()); // delivery 2 has none
    ASSERT_EQ(history.deliveries[3].crates.size(), 1);
    // Without a recorded balance the crate counts neither as full nor as free. The lot in its
    // stock row is mentioned only as the last one known.
    EXPECT_EQ(history.deliveries[3].crates[0].state, CrateNow::Unknown); // 11: NULL balance
    EXPECT_EQ(history.deliveries[3].crates[0].stateText(),
              QStringLiteral("neznámý stav (naposledy partie 26-0100-0001)"));
    ASSERT_EQ(history.deliveries[0].crates.size(), 1);
    // A crate the stock has no row for counts as free as well. The empty stock value tells it
    // apart from one recorded with a balance of 0.
    EXPECT_EQ(history.deliveries[0].crates[0].state, CrateNow::Free); // 12: no stock row
    EXPECT_FALSE(history.deliveries[0].crates[0].stock.has_value());

    // What a recall must find: crates holding the lot that no delivery lists.
    ASSERT_EQ(history.unlisted.size(), 2);
    EXPECT_EQ(history.unlisted[0].crate, 20);
    EXPECT_EQ(history.unlisted[0].state, CrateNow::ThisLot);
    EXPECT_EQ(history.unlisted[1].crate, 21);
    EXPECT_EQ(history.unlisted[1].state, CrateNow::Unknown);
    // Counts only crates from the deliveries: 1, 2, 3, 11 and 12. For the same reason ThisLot
    // gives 1 below, for crate 1, although the unlisted crate 20 holds the lot too.
    EXPECT_EQ(history.crateCount(), 5);
    EXPECT_EQ(history.count(CrateNow::ThisLot), 1);

    // A crate holding goods of no named lot, seen from another lot.
    const LotHistory other = readLotHistory(db->connection(), QStringLiteral("p-bez-druhu"));
    ASSERT_EQ(other.deliveries.size(), 2);
    ASSERT_EQ(other.deliveries[0].crates.size(), 2);
    EXPECT_EQ(other.deliveries[0].crates[0].stateText(), QStringLiteral("drží zboží bez uvedené partie"));
    EXPECT_EQ(checksums(), before);
}

TEST_F(ReportsTest, ALotIsMatchedExactly)
{
    // One digit short must find nothing: the lot is not treated as a prefix.
    EXPECT_TRUE(readLotHistory(db->connection(), QStringLiteral("26-0100-000")).deliveries.isEmpty());
    // Many MySQL collations ignore trailing blanks when they compare, so a plain = would accept
    // this lot. The next line checks the same for the search in the stock.
    EXPECT_TRUE(readLotHistory(db->connection(), QStringLiteral("26-0100-0001 ")).deliveries.isEmpty());
    EXPECT_TRUE(readLotHistory(db->connection(), QStringLiteral("26-0100-0001 ")).unlisted.isEmpty());
    // A lot of blanks only is refused outright. Otherwise it could match the rows whose lot is
    // empty.
    EXPECT_THROW(readLotHistory(db->connection(), QStringLiteral("  ")), std::invalid_argument);
    // A lot the connection's code page cannot carry stops before the statement.
    EXPECT_THROW(readLotHistory(db->connection(), QStringLiteral("26-€-汉")), EncodingError);
}

// ---- exports ----------------------------------------------------------------

namespace {

// Every column meets an ordinary value and an awkward one: empty cells, a text with the separator,
// quotes and a line break, a text that looks like a formula, blanks at both ends, and a date too
// early for a sheet.
TableData sample()
{
    TableData table;
    table.name = QStringLiteral("Zkouška");
    table.header = {{QStringLiteral("Datum"), 12},
                    {QStringLiteral("Text"), 20},
                    {QStringLiteral("Počet"), 8},
                    {QStringLiteral("Číslo"), 8}};
    table.rows << QVariantList{QDate(2026, 8, 3), QStringLiteral("Žluťoučký kůň"), qint64(12), 2.5}
               << QVariantList{QVariant(), QStringLiteral("a;b \"c\"\r\nd"), qint64(-3), 0.125}
               << QVariantList{QDate(2026, 12, 31), QStringLiteral("=1+2"), qint64(0), QVariant()}
               << QVariantList{QDate(1899, 12, 30), QStringLiteral(" mezera "), QVariant(), 1e6};
    return table;
}

} // namespace

TEST(TableExportTest, AnXlsxReadsBackCellByCell)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("přehled.xlsx"));
    ASSERT_TRUE(writeExport(sample(), path, ExportFormat::Xlsx));
    EXPECT_EQ(xlsxSheetNames(path), QStringList{QStringLiteral("Zkouška")});
    const QList<SheetRow> rows = readXlsxSheet(path);
    // The title row and the four rows of the sample.
    ASSERT_EQ(rows.size(), 5);
    const QStringList titles = {QStringLiteral("Datum"), QStringLiteral("Text"), QStringLiteral("Počet"),
                                QStringLiteral("Číslo")};
    ASSERT_EQ(rows[0].size(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(rows[0][c].value, titles[c]);
        EXPECT_TRUE(rows[0][c].bold);
        // A title is written as text, not as a number cell.
        EXPECT_NE(rows[0][c].type, QStringLiteral("n"));
    }
    // The expected cells by row and column, with row 0 being the titles. Type and value are the
    // raw ones of the file: numbers have a decimal point whatever the language, and a date is a
    // number that only its format makes a date. An empty cell has no type at all.
    const struct {
        int row, column;
        const char *type, *value, *format;
    } cells[] = {
        {1, 0, "n", "46237", "d.m.yyyy"}, // 3.8.2026 as a day number
        {1, 1, "inlineStr", "Žluťoučký kůň", ""},
        {1, 2, "n", "12", ""},
        {1, 3, "n", "2.5", ""},
        {2, 0, "", "", ""},
        {2, 1, "inlineStr", "a;b \"c\"\r\nd", ""},
        {2, 2, "n", "-3", ""},
        {2, 3, "n", "0.125", ""},
        {3, 0, "n", "46387", "d.m.yyyy"},
        {3, 1, "inlineStr", "=1+2", ""}, // a text, never a formula
        {3, 2, "n", "0", ""},
        {4, 0, "inlineStr", "30.12.1899", ""}, // before the sheets' first day: as text
        {4, 1, "inlineStr", " mezera ", ""},
        {4, 3, "n", "1000000", ""},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        // A row read back may be shorter than the table when its last cells are empty; an absent
        // cell is compared as an empty one.
        const SheetCell cell = c.column < rows[c.row].size() ? rows[c.row][c.column] : SheetCell{};
        EXPECT_EQ(cell.type, QString::fromUtf8(c.type));
        EXPECT_EQ(cell.value, QString::fromUtf8(c.value));
        EXPECT_EQ(cell.numberFormat, QString::fromUtf8(c.format));
    }
    // Days are counted from 30 December 1899 as day 0, which is why that very date in the sample
    // goes out as text.
    EXPECT_EQ(spreadsheetDay(QDate(2026, 8, 3)), 46237);
}

TEST(TableExportTest, ACsvReadsBackCellByCell)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("přehled.csv"));
    ASSERT_TRUE(writeExport(sample(), path, ExportFormat::Csv));
    // The form follows Czech habits: semicolons between cells, a decimal comma, dates without
    // leading zeros. The text =1+2 gets an apostrophe in front so that a spreadsheet does not
    // calculate it, while the number -3 stays as it is. A million is written in full, without an
    // exponent.
    const QList<QStringList> expected = {
        {QStringLiteral("Datum"), QStringLiteral("Text"), QStringLiteral("Počet"), QStringLiteral("Číslo")},
        {QStringLiteral("3.8.2026"), QStringLiteral("Žluťoučký kůň"), QStringLiteral("12"),
         QStringLiteral("2,5")},
        {QString(), QStringLiteral("a;b \"c\"\r\nd"), QStringLiteral("-3"), QStringLiteral("0,125")},
        {QStringLiteral("31.12.2026"), QStringLiteral("'=1+2"), QStringLiteral("0"), QString()},
        {QStringLiteral("30.12.1899"), QStringLiteral(" mezera "), QString(), QStringLiteral("1000000")},
    };
    EXPECT_EQ(readCsv(path), expected);
    // The file begins with the UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding. The literal is cut after \xBF and after \x8D because the D and the e that follow
    // are hex digits and would be read as part of the escape.
    EXPECT_TRUE(readFile(path).startsWith("\xEF\xBB\xBF"
                                          "Datum;Text;Po\xC4\x8D"
                                          "et;"));
}

// Cancelled at any point, or failed, an export leaves no file: not under the
// chosen name, where an earlier file stays as it was, nor beside it.
TEST(TableExportTest, ACancelledOrFailedExportLeavesNoFile)
{
    // 20004 rows in all, enough for the progress call to come several times while writing.
    TableData table = sample();
    for (int i = 0; i < 20000; ++i)
        table.rows << QVariantList{QDate(2026, 8, 3), QStringLiteral("řádek %1").arg(i), qint64(i), 1.5};
    for (const ExportFormat format : {ExportFormat::Xlsx, ExportFormat::Csv}) {
        // Cancelled before the first row, in the middle, and after the last row when all the data
        // is already written. The middle value has to be one at which progress is really reported,
        // as asked is compared with it exactly.
        for (const qint64 cancelAt : {qint64(0), qint64(8192), table.rowCount()}) {
            SCOPED_TRACE(testing::Message()
                         << (format == ExportFormat::Xlsx ? "xlsx" : "csv") << " at " << cancelAt);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("export"));
            // Stays -1 if the callback is not called at all, which no value of cancelAt equals.
            qint64 asked = -1;
            EXPECT_FALSE(writeExport(table, path, format, [&](qint64 done, qint64 total) {
                EXPECT_EQ(total, table.rowCount());
                asked = done;
                // Returning false cancels. With cancelAt equal to the row count, the call for the
                // finished table is the first to say no, and even then the file must not appear.
                return done < cancelAt;
            }));
            EXPECT_EQ(asked, cancelAt);
            // Hidden and system files are listed too, so a temporary file left beside the target
            // would be found.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());

            // The same once more over an existing file: its content has to survive, so the target
            // may be replaced only after the export is complete.
            ASSERT_TRUE(writeFile(path, "dřívější"));
            EXPECT_FALSE(
                writeExport(table, path, format, [&](qint64 done, qint64) { return done < cancelAt; }));
            EXPECT_EQ(readFile(path), QByteArray("dřívější"));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                      QStringList{QStringLiteral("export")});
        }
    }

    // A cell longer than a sheet takes fails the .xlsx, naming the cell.
    QTemporaryDir dir;
    TableData tooLong = sample();
    // The title is sheet row 1 and the sample takes rows 2 to 5, so this row is 6; the long text
    // in the second column makes it cell B6. Its 40000 characters exceed the 32767 a sheet cell
    // can hold.
    tooLong.rows << QVariantList{QVariant(), QString(40000, u'x'), qint64(1), 1.0};
    const QString path = dir.filePath(QStringLiteral("dlouhé.xlsx"));
    try {
        writeExport(tooLong, path, ExportFormat::Xlsx);
        ADD_FAILURE() << "no error";
    } catch (const ExportError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral(
                      "Soubor %1 nelze zapsat: buňka B6 má 40000 znaků, sešit jich pojme v buňce nejvýše "
                      "32767. Uložte tabulku jako CSV.")
                      .arg(path));
    }
    // The rows before the long one were fine, yet nothing of them may remain on the disk.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    // And the same table goes whole into a .csv.
    ASSERT_TRUE(writeExport(tooLong, dir.filePath(QStringLiteral("dlouhé.csv")), ExportFormat::Csv));
    EXPECT_EQ(readCsv(dir.filePath(QStringLiteral("dlouhé.csv"))).last()[1].size(), 40000);

    // A folder that cannot be written to.
    EXPECT_THROW(writeExport(sample(), QStringLiteral("/proc/vorlina-export.csv"), ExportFormat::Csv),
                 ExportError);
}

TEST(TableExportTest, TheFormatComesFromTheExtension)
{
    // Only the ending decides, in either case of letters. The older .xls and a name without an
    // ending give no format, so the caller has to handle that answer.
    EXPECT_EQ(exportFormatOf(QStringLiteral("/a/b.xlsx")), ExportFormat::Xlsx);
    EXPECT_EQ(exportFormatOf(QStringLiteral("B.XLSX")), ExportFormat::Xlsx);
    EXPECT_EQ(exportFormatOf(QStringLiteral("b.csv")), ExportFormat::Csv);
    EXPECT_EQ(exportFormatOf(QStringLiteral("b.xls")), std::nullopt);
    EXPECT_EQ(exportFormatOf(QStringLiteral("b")), std::nullopt);
}

// The reports' own tables, exported: the overview with its totals, the lot's
// crates with their states, and the main list with its crate counts.
TEST_F(ReportsTest, TheReportsExportWhatTheyShow)
{
    const QStringList before = checksums();
    QTemporaryDir dir;
    const QString overviewPath = dir.filePath(QStringLiteral("prehled.csv"));
    ASSERT_TRUE(writeExport(overviewTable(readReceiptOverview(db->connection(), day1, day3)), overviewPath,
                            ExportFormat::Csv));
    // First the counted rows, with none for the empty day 2, then a total for each crop in the
    // same order, and last the total of everything. The totals have no date, which sets them apart
    // from the rows.
    const QList<QStringList> overview = {
        {QStringLiteral("Datum"), QStringLiteral("Druh"), QStringLiteral("Návozů"), QStringLiteral("Beden")},
        {QStringLiteral("3.8.2026"), QStringLiteral("pšenice ozimá"), QStringLiteral("2"),
         QStringLiteral("3")},
        {QStringLiteral("3.8.2026"), QStringLiteral("řepka ozimá"), QStringLiteral("2"), QStringLiteral("4")},
        {QStringLiteral("5.8.2026"), noCrop, QStringLiteral("2"), QStringLiteral("2")},
        {QString(), QStringLiteral("Celkem pšenice ozimá"), QStringLiteral("2"), QStringLiteral("3")},
        {QString(), QStringLiteral("Celkem řepka ozimá"), QStringLiteral("2"), QStringLiteral("4")},
        {QString(), QStringLiteral("Celkem ") + noCrop, QStringLiteral("2"), QStringLiteral("2")},
        {QString(), QStringLiteral("Celkem"), QStringLiteral("6"), QStringLiteral("9")},
    };
    EXPECT_EQ(readCsv(overviewPath), overview);

    const QString lotPath = dir.filePath(QStringLiteral("partie.xlsx"));
    ASSERT_TRUE(writeExport(lotHistoryTable(readLotHistory(db->connection(), QStringLiteral("26-0100-0001"))),
                            lotPath, ExportFormat::Xlsx));
    QStringList lot;
    // Each row is joined into one line to compare the table at a glance. The values are the raw
    // ones of the sheet, so dates appear as day numbers: 46237 is 3 August 2026 and 46240 is 6
    // August.
    for (const SheetRow &row : readXlsxSheet(lotPath)) {
        QStringList cells;
        for (const SheetCell &cell : row)
            cells << cell.value;
        lot << cells.join(u'|');
    }
    // One line per crate, with the delivery's data repeated. A delivery without crates still gets
    // a line, so it does not vanish from the export. The crates no delivery lists come last,
    // without a date; their item comes from the stock row, which is why it is blank for crate 21.
    EXPECT_EQ(
        lot,
        (QStringList{
            QStringLiteral("Datum|Dodavatel|Položka|Bedna|Stav nyní"),
            QStringLiteral("|Statek Žďár||12|volná"),
            QStringLiteral("46237|Statek Žďár|pšenice ozimá Bohemia C1|1|drží tuto partii"),
            QStringLiteral("46237|Statek Žďár|pšenice ozimá Bohemia C1|2|drží partii 26-0999-0009"),
            QStringLiteral("46237|Statek Žďár|pšenice ozimá Bohemia C1|3|volná"),
            QStringLiteral("46237|Agro Třebíč s.r.o.|pšenice ozimá Bohemia C1||bez beden"),
            QStringLiteral("46240|Statek Žďár|pšenice ozimá Bohemia C1|11|neznámý stav (naposledy "
                           "partie 26-0100-0001)"),
            QStringLiteral("|žádný návoz partie ji neuvádí|pšenice ozimá Bohemia C1|20|drží tuto partii"),
            QStringLiteral("|žádný návoz partie ji neuvádí||21|neznámý stav (naposledy partie "
                           "26-0100-0001)"),
        }));

    data::Query list(&db->connection());
    // The export takes its rows from the open query in the order it has, so the sorting is decided
    // here.
    list.setSql({QStringLiteral("select * from pp_bedny order by poradi DESC")});
    list.open();
    const QString listPath = dir.filePath(QStringLiteral("seznam.csv"));
    ASSERT_TRUE(writeExport(MainListExport(list), listPath, ExportFormat::Csv));
    const QList<QStringList> rows = readCsv(listPath);
    // The titles and all eight deliveries, including the one without a date, since this list has
    // no range.
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0].first(), QStringLiteral("Datum"));
    EXPECT_EQ(rows[0].last(), QStringLiteral("Počet beden"));
    EXPECT_EQ(rows[0].size(), 17);
    // Newest first: delivery 8 (no date), then 7 ... 1.
    EXPECT_EQ(rows[1][0], QString());
    EXPECT_EQ(rows[2][0], QStringLiteral("6.8.2026"));
    EXPECT_EQ(rows[5][15], QStringLiteral("\"7\",x8,4301")); // delivery 4's list as stored
    // Of the three items only the quoted 7 is a crate number; the list beside it is still exported
    // unchanged.
    EXPECT_EQ(rows[5][16], QStringLiteral("1"));
    EXPECT_EQ(rows[6][15], QStringLiteral(" 004 , 5\t0006"));
    // Blanks and the tab separate or surround numbers just as commas do, which makes 4, 5 and 6.
    EXPECT_EQ(rows[6][16], QStringLiteral("3"));
    EXPECT_EQ(rows[8][9], QStringLiteral("Statek Žďár"));
    EXPECT_EQ(checksums(), before);
}
