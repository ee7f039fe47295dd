// "Přehled příjmu…", "Historie partie…" and "Export seznamu…" through the real
// windows on the test server: what the clerk sees, the files written, a crate
// that opens "Najít bednu", and the database unchanged.

#include "app/MainWindow.h"
#include "app/Program.h"
#include "crates/FindCrate.h"
#include "platform/ui/DateEdit.h"
#include "reports/ExportProgress.h"
#include "reports/LotHistoryDialog.h"
#include "reports/ReceiptChart.h"
#include "reports/ReceiptOverview.h"
#include "reports/ReceiptOverviewDialog.h"
#include "reports/ReportPrinting.h"
#include "support/Files.h"
#include "support/KeyboardDriver.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/SharedSettings.h"
#include "support/SheetReader.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorlina;
using namespace vorlina::test;

namespace {

// Days of the current season, so that the window's default range holds them.
const QDate today = QDate::currentDate();
// Initialised after today, which stands above it, so the order of these two definitions must be
// kept. The inserted rows and the expected texts use the same two days.
const QDate season = seasonStart(today);

// Shares one database and one program folder across the suite, since the reports only read. Each
// test starts its own Program or dialogs, and the table checksums taken before and after it prove
// that nothing was written.
class ReportsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("reportswin"));
        const QString d1 = season.toString(Qt::ISODate), d2 = today.toString(Qt::ISODate);
        // Deliveries 1 to 3 lie within the season and bring 2, 1 and 3 crates, 6 in all. Delivery
        // 4 is from 2001, so the overview must leave it out while the main list and the lot
        // history still find it.
        db->exec(
            QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, NAZ_DRU, NAZEVPODNI, NAZEVOSIVA, "
                           "bedny, poradi) values "
                           "(1, ?, 'L-1', 'pšenice ozimá', 'Statek Žďár', 'pšenice', '1,2', 1),"
                           "(2, ?, 'L-2', 'řepka ozimá', 'Farma Černý', 'řepka', '3', 2),"
                           "(3, ?, 'L-1', 'pšenice ozimá', 'Agro Třebíč', 'pšenice', '4,5,6', 3),"
                           "(4, ?, 'L-3', 'mák setý', 'Farma Černý', 'mák', '4', 4)"),
            {d1, d1, d2, QDate(2001, 1, 1).toString(Qt::ISODate)});
        // Each row is one case for lot L-1: crate 1 holds it, crate 2 is empty, crate 5 holds
        // another lot, crate 6 has no known balance, and crate 7 holds it though no delivery lists
        // that crate. Crate 4 has no row at all.
        db->exec(
            QStringLiteral("insert into sklpalety (cislo, zustatek, typzbozi, partiecela) values "
                           "(1, 1, 'P', 'L-1'), (2, 0, '', ''), (5, 1, 'P', 'L-9'), (6, NULL, 'P', 'L-1'),"
                           "(7, 1, 'P', 'L-1')"));
        folder = new ProgramFolder(db->params(), QStringLiteral("K7"));
        ASSERT_TRUE(folder->isValid());
    }
    static void TearDownTestSuite()
    {
        // Reverse order of creation, as the folder was made from the database's connection
        // parameters.
        delete folder;
        delete db;
    }
    void SetUp() override
    {
        // Replaces the file dialog, which would block the test. It records the suggested name and
        // answers with exportTo; an empty exportTo stands for a cancelled dialog.
        askExportPath() = [this](QWidget *, const QString &name) {
            suggested = name;
            return exportTo;
        };
        before = checksums();
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        askExportPath() = nullptr;
        EXPECT_EQ(checksums(), before) << "the reports only read";
    }
    static QStringList checksums()
    {
        // The extended form reads the tables row by row, so a changed value shows up even when the
        // number of rows stays the same.
        return db->rows(QStringLiteral("checksum table pp_bedny, sklpalety extended"));
    }

    // Turns each row into one string such as "1.1.2001|mák setý|1|1", so whole tables compare in
    // one step. A cell without an item counts as empty text, which the total rows rely on.
    static QStringList rowsOf(const QTableWidget *table)
    {
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
            rows << cells.join(u'|');
        }
        return rows;
    }

    static TestDatabase *db;
    static ProgramFolder *folder;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    QString exportTo;
    QString suggested;
    QStringList before;
};
TestDatabase *ReportsWindowTest::db = nullptr;
ProgramFolder *ReportsWindowTest::folder = nullptr;

// Day and month have no leading zero, as in the tables of the windows: 1 January 2001 gives
// "1.1.2001".
QString shortDate(const QDate &d)
{
    return d.toString(QStringLiteral("d.M.yyyy"));
}

} // namespace

TEST_F(ReportsWindowTest, TheMenuHasTheThreeEntries)
{
    Program program;
    auto *menu = child<QMenu>(&program.mainWindow(), QStringLiteral("Hlavnnabdka1"));
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    for (const char *entry : {"Přehled příjmu…", "Historie partie…", "Export seznamu…"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(entry))) << entry;
}

TEST_F(ReportsWindowTest, TheOverviewShowsTheSeasonWithTotalsAndChart)
{
    Program program;
    program.mainWindow().show();
    QStringList rows;
    QString summary, chartMessage;
    // Queued before the action is triggered, because the trigger returns only when the modal
    // window has closed. The captured texts are complete from then on.
    whenModal(QStringLiteral("FprehledPrijmu"), [&](QWidget *w) {
        const auto leave = closeWhenLeftOpen(w);
        rows = rowsOf(child<QTableWidget>(w, QStringLiteral("Tabulka")));
        summary = child<QLabel>(w, QStringLiteral("Souhrn"))->text();
        chartMessage = child<ReceiptChart>(w, QStringLiteral("Graf"))->message();
        child<QPushButton>(w, QStringLiteral("Zavrit"))->click();
    });
    child<QAction>(&program.mainWindow(), QStringLiteral("PrehledPrijmu1"))->trigger();
    QStringList expected;
    // On the first day of the season both wheat deliveries fall on one date and merge into a
    // single row with 2 deliveries and 2 + 3 = 5 crates. On any other day they stay two rows, with
    // 2 and 3 crates.
    if (season == today)
        expected = {shortDate(season) + QStringLiteral("|pšenice ozimá|2|5"),
                    shortDate(season) + QStringLiteral("|řepka ozimá|1|1")};
    else
        expected = {shortDate(season) + QStringLiteral("|pšenice ozimá|1|2"),
                    shortDate(season) + QStringLiteral("|řepka ozimá|1|1"),
                    shortDate(today) + QStringLiteral("|pšenice ozimá|1|3")};
    // The totals do not depend on the day: wheat 2 deliveries and 5 crates, rape 1 and 1, together
    // 3 and 6.
    expected << QStringLiteral("|Celkem pšenice ozimá|2|5") << QStringLiteral("|Celkem řepka ozimá|1|1")
             << QStringLiteral("|Celkem|3|6");
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(summary.startsWith(czechRange(season, today) + QStringLiteral(": 3 návozy, 6 beden")))
        << summary.toStdString();
    EXPECT_TRUE(chartMessage.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

TEST_F(ReportsWindowTest, ARangeThatCannotBeShownOrHasNoDeliveriesSaysSo)
{
    Program program;
    ReceiptOverviewDialog overview(program.session());
    // No delivery is dated 2002, so this is a valid range with an empty result, unlike the refused
    // ranges further down.
    overview.setRange(QDate(2002, 1, 1), QDate(2002, 1, 31));
    overview.show();
    auto *chart = child<ReceiptChart>(&overview, QStringLiteral("Graf"));
    const QString none = QStringLiteral("V období 1. 1. 2002 – 31. 1. 2002 nebyl přijat žádný návoz.");
    EXPECT_EQ(chart->message(), none);
    EXPECT_EQ(child<QLabel>(&overview, QStringLiteral("Souhrn"))->text(), none);
    EXPECT_FALSE(child<QPushButton>(&overview, QStringLiteral("Export"))->isEnabled());

    // The chart draws the words, not an empty chart.
    QImage picture(600, 400, QImage::Format_RGB32);
    chart->render(&picture);
    // Counts dark pixels among the 240000 of the picture. The words themselves are not recognised;
    // a blank chart would simply stay below the limit.
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 50);

    const struct {
        const char *from, *to, *told;
    } cases[] = {
        {"31.1.2002", "1.1.2002",
         "Období je obrácené: datum od (31. 1. 2002) je až po datu do (1. 1. 2002)."},
        {"", "1.1.2002", "Zadejte obě data období: od a do."},
    };
    for (const auto &c : cases) {
        // The list of shown messages grows across rounds, and the comparison below expects exactly
        // one.
        dialogs.shown.clear();
        child<DateEdit>(&overview, QStringLiteral("EditOd"))->setText(QString::fromUtf8(c.from));
        child<DateEdit>(&overview, QStringLiteral("EditDo"))->setText(QString::fromUtf8(c.to));
        // The answer has to be ready before the click, since the message box opens during it.
        dialogs.acknowledge();
        child<QPushButton>(&overview, QStringLiteral("Zobrazit"))->click();
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.told)});
        // A refused range is told twice, in the message box and in the chart, and the table is
        // emptied so that no rows of an earlier range stay beside it.
        EXPECT_EQ(chart->message(), QString::fromUtf8(c.told));
        EXPECT_EQ(child<QTableWidget>(&overview, QStringLiteral("Tabulka"))->rowCount(), 0);
    }
}

TEST_F(ReportsWindowTest, TheOverviewExportsAndSavesAPdf)
{
    Program program;
    ReceiptOverviewDialog overview(program.session());
    overview.show();
    exportTo = dir.filePath(QStringLiteral("přehled.xlsx"));
    dialogs.acknowledge();
    child<QPushButton>(&overview, QStringLiteral("Export"))->click();
    // The suggested name carries the shown range in ISO form and no file extension.
    EXPECT_EQ(suggested, QStringLiteral("prehled-prijmu-%1-%2")
                             .arg(season.toString(Qt::ISODate), today.toString(Qt::ISODate)));
    // Fatal on purpose: the next check reads the first message, which must exist.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Uloženo do souboru ") + exportTo))
        << dialogs.shown[0].text.toStdString();
    const QList<SheetRow> sheet = readXlsxSheet(exportTo);
    ASSERT_GE(sheet.size(), 2);
    // The last row is the grand total, with its label in the second column and 6 crates in the
    // fourth.
    EXPECT_EQ(sheet.last().value(1).value, QStringLiteral("Celkem"));
    EXPECT_EQ(sheet.last().value(3).value, QStringLiteral("6"));
    // Row 0 is the heading, so this is the first delivery date. Its number format shows that it
    // was stored as a date and not as plain text.
    EXPECT_EQ(sheet[1].value(0).numberFormat, QStringLiteral("d.m.yyyy"));

    const QString pdf = dir.filePath(QStringLiteral("přehled.pdf"));
    ReportPreviewDialog::askPdfPath() = [&pdf](QWidget *) { return pdf; };
    // This hook is static and refers to the local pdf, and TearDown does not reset it. The guard
    // clears it however the test ends.
    const auto restore = qScopeGuard([] { ReportPreviewDialog::askPdfPath() = nullptr; });
    whenModal(QStringLiteral("FprehledTisk"), [](QWidget *w) {
        const auto leave = closeWhenLeftOpen(w);
        child<QAction>(w, QStringLiteral("ActUlozitPdf"))->trigger();
    });
    child<QPushButton>(&overview, QStringLiteral("Tisk"))->click();
    // Every PDF file begins with this signature, so an empty or missing file fails here.
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF-"));
}

TEST_F(ReportsWindowTest, TheSelectedDeliverysLotOpensAndACrateFindsItsDelivery)
{
    Program program;
    program.mainWindow().show();
    settle();
    // The history takes its lot from the delivery selected in the main list, so delivery 1 makes
    // it open with L-1.
    ASSERT_TRUE(program.session().FDQuery1.locate(QStringLiteral("id"), 1));
    QStringList rows;
    QString lot, summary;
    whenModal(QStringLiteral("FhistoriePartie"), [&](QWidget *w) {
        const auto leave = closeWhenLeftOpen(w);
        lot = child<QLineEdit>(w, QStringLiteral("EditPartie"))->text();
        auto *table = child<QTableWidget>(w, QStringLiteral("Tabulka"));
        rows = rowsOf(table);
        summary = child<QLabel>(w, QStringLiteral("Souhrn"))->text();
        // Crate 6 of delivery 3: only that delivery lists it.
        table->setFocus();
        // Rows count from zero and hold crates 1, 2, 4, 5, 6 and 7, so row 4 is crate 6. Column 3
        // is the crate number.
        table->setCurrentCell(4, 3);
        press(Qt::Key_Return);
        child<QPushButton>(w, QStringLiteral("Zavrit"))->click();
    });
    child<QAction>(&program.mainWindow(), QStringLiteral("HistoriePartie1"))->trigger();
    EXPECT_EQ(lot, QStringLiteral("L-1"));
    // Deliveries give the crates and the stock gives their state. Crate 2 with balance 0 and crate
    // 4 without a stock row are both free, the empty balance of crate 6 is an unknown state, and
    // crate 7 comes last because only the stock knows it.
    EXPECT_EQ(rows, (QStringList{
                        shortDate(season) + QStringLiteral("|Statek Žďár|pšenice|1|drží tuto partii"),
                        shortDate(season) + QStringLiteral("|Statek Žďár|pšenice|2|volná"),
                        shortDate(today) + QStringLiteral("|Agro Třebíč|pšenice|4|volná"),
                        shortDate(today) + QStringLiteral("|Agro Třebíč|pšenice|5|drží partii L-9"),
                        shortDate(today) + QStringLiteral("|Agro Třebíč|pšenice|6|neznámý stav (naposledy "
                                                          "partie L-1)"),
                        QStringLiteral("|žádný návoz partie ji neuvádí||7|drží tuto partii"),
                    }));
    EXPECT_TRUE(
        summary.contains(QStringLiteral("Pozor: 1 bedna s touto partií podle skladu neuvádí žádný návoz")))
        << summary.toStdString();
    // The main list stood on delivery 1 when the window opened, so 3 can only come from the search
    // for crate 6.
    EXPECT_EQ(program.session().FDQuery1.fieldByName(u"id").asInteger(), 3);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

// A crate row hands its number to "Najít bednu"; an empty lot is refused, an unknown one said.
TEST_F(ReportsWindowTest, ACrateRowNamesItsCrateAndAnEmptyLotIsRefused)
{
    Program program;
    LotHistoryDialog history(program.session());
    // No crate has this number, so a callback that never ran cannot pass for a result.
    int asked = -1;
    history.onCrate = [&asked](int crate) { asked = crate; };
    history.show();
    child<QLineEdit>(&history, QStringLiteral("EditPartie"))->setText(QStringLiteral("L-3"));
    child<QPushButton>(&history, QStringLiteral("Zobrazit"))->click();
    auto *table = child<QTableWidget>(&history, QStringLiteral("Tabulka"));
    ASSERT_EQ(table->rowCount(), 1);
    // Activated in column 1, not in the crate column, so the number has to be taken from the row
    // as a whole.
    emit table->activated(table->model()->index(0, 1));
    EXPECT_EQ(asked, 4);

    dialogs.acknowledge();
    // Spaces alone count as an empty lot.
    child<QLineEdit>(&history, QStringLiteral("EditPartie"))->setText(QStringLiteral("  "));
    child<QPushButton>(&history, QStringLiteral("Zobrazit"))->click();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Zadejte partii.")});

    child<QLineEdit>(&history, QStringLiteral("EditPartie"))->setText(QStringLiteral("nikde"));
    child<QPushButton>(&history, QStringLiteral("Zobrazit"))->click();
    EXPECT_EQ(table->rowCount(), 0);
    // An unknown lot is a valid question with an empty answer, so it is told in the summary label.
    EXPECT_EQ(child<QLabel>(&history, QStringLiteral("Souhrn"))->text(),
              QStringLiteral("Partii nikde neuvádí žádný návoz a sklad ji u žádné bedny neeviduje."));
}

TEST_F(ReportsWindowTest, TheMainListIsExportedWhole)
{
    Program program;
    program.mainWindow().show();
    exportTo = dir.filePath(QStringLiteral("návozy.csv"));
    dialogs.acknowledge();
    child<QAction>(&program.mainWindow(), QStringLiteral("ExportSeznamu1"))->trigger();
    EXPECT_EQ(suggested, QStringLiteral("navozy"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    // All 4 deliveries, including the one from 2001: the export is not limited to the season.
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Uloženo do souboru %1: 4 řádky.").arg(exportTo));
    const QList<QStringList> rows = readCsv(exportTo);
    // One heading and 4 deliveries.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1][4], QStringLiteral("L-3")); // newest first
    EXPECT_EQ(rows[1][0], QStringLiteral("1.1.2001"));
    // Delivery 1 comes last and delivery 4 first, although delivery 4 has the oldest date, so the
    // order does not follow DATUM.
    EXPECT_EQ(rows[4][9], QStringLiteral("Statek Žďár"));
    // The crate list contains a comma and must still come back as one cell. The next column is the
    // number of crates in it, 2 for "1,2".
    EXPECT_EQ(rows[4][15], QStringLiteral("1,2"));
    EXPECT_EQ(rows[4][16], QStringLiteral("2"));

    // Cancelled in the file dialog: nothing is written, nothing is said.
    exportTo.clear();
    dialogs.shown.clear();
    child<QAction>(&program.mainWindow(), QStringLiteral("ExportSeznamu1"))->trigger();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

namespace {

// A long table whose writer waits at a row until the test lets it go on.
class HeldTable : public ExportSource {
public:
    // Far enough from both ends of the 50000 rows that writing has begun and much is still left
    // when the export is cancelled.
    static constexpr qint64 heldAt = 5000;
    QString sheetName() const override { return QStringLiteral("Dlouhá"); }
    QList<ExportColumn> columns() const override { return {{QStringLiteral("Číslo"), 8}}; }
    qint64 rowCount() const override { return 50000; }
    void cells(qint64 row, QVariantList &out) const override
    {
        if (row == heldAt)
            held = !m_goOn.tryAcquire(1, 30000);
        out << row;
    }
    void goOn() { m_goOn.release(); }
    mutable bool held = false; // the test never let it go on

private:
    // Mutable because cells is const yet has to take the permit.
    mutable QSemaphore m_goOn;
};

} // namespace

// "Zrušit" on the progress bar stops the export, and no file is left: neither
// under the chosen name nor beside it.
TEST_F(ReportsWindowTest, ZrusitStopsAnExportAndLeavesNoFile)
{
    // Both file formats have to clean up after a cancelled export.
    for (const char *name : {"dlouhá.xlsx", "dlouhá.csv"}) {
        SCOPED_TRACE(name);
        QWidget parent;
        parent.show();
        HeldTable table;
        exportTo = dir.filePath(QString::fromUtf8(name));
        QString label;
        whenModal(QStringLiteral("Fexport"), [&](QWidget *w) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            ASSERT_NE(progress, nullptr);
            label = progress->labelText();
            QPushButton *zrusit = nullptr;
            for (QPushButton *button : w->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("Zrušit"))
                    zrusit = button;
            // A failed check here leaves only the handler, not the test. The writer then waits out
            // its time and held becomes true.
            ASSERT_NE(zrusit, nullptr);
            // The click must come before goOn. The other way round, the writer could finish the
            // remaining rows before the cancellation reached it.
            zrusit->click();
            table.goOn();
        });
        // A cancelled export returns an empty string in place of a path.
        EXPECT_EQ(exportWithProgress(&parent, table, QStringLiteral("dlouha")), QString());
        EXPECT_FALSE(table.held);
        EXPECT_EQ(label, QStringLiteral("Ukládám %1 …").arg(exportTo));
        // Hidden and system files are listed as well, so a temporary file beside the target is
        // noticed. The folder is shared by both rounds and has to be empty after each.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
    }
}
