// The main list over more deliveries than arrive in one batch: what the clerk
// sees and can do while the rest of the rows are still coming. Each test holds
// the list's fetch where it watches rows arrive, so that they arrive when the
// test says so, not when the machine happens to be fast.

#include "app/MainWindow.h"
#include "app/Program.h"
#include "common/Session.h"
#include "crates/CrateFillingDialog.h"
#include "platform/data/BackgroundFetch.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Fonts.h"
#include "search/RecordSearchDialog.h"
#include "start/ListAhead.h"
#include "support/KeyboardDriver.h"
#include "support/ModalDriver.h"
#include "support/ProgramUnderTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SharedSettings.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorlina;
using vorlina::test::ProgramUnderTest;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;
using vorlina::test::whenModal;

namespace {

// Deliveries of about 3,000 bytes each (a long crate list), more than the
// fetching thread hands over before the event loop takes them.
constexpr int total = 12000;

class MainListLoadingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        installFonts();
        db = new TestDatabase(QStringLiteral("mainload"));
        folder = new test::ProgramFolder(db->params(), QStringLiteral("K3"));
        ASSERT_TRUE(folder->isValid());
        // Newest first: id total is the first row, id 1 the last.
        db->exec(QStringLiteral("insert into pp_bedny (id, DATUM, ROK, PARTIECELA, bedny, poradi) "
                                "select seq, '2025-09-01', '2025', concat('p', seq), "
                                "concat(seq mod 4300, ',', repeat('4300,', 600)), seq from seq_1_to_%1")
                     .arg(total));
        db->exec(QStringLiteral("update pp_bedny set bedny = '3,7,12' where id = %1").arg(total));
        db->exec(QStringLiteral("update pp_bedny set bedny = '5' where id = %1").arg(total - 1));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        delete db;
    }

    // The main window shown with its list's first rows, the rest held back.
    void showHeld(ProgramUnderTest &program)
    {
        program.list().setFetchHeld(true);
        program.mainWindow().show();
        ASSERT_TRUE(program.list().fetching());
    }
    static void releaseAndWait(ProgramUnderTest &program)
    {
        program.list().setFetchHeld(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !program.list().fetching(); }, 60000));
    }

    // As many rows as expected, each (sampled) the delivery that belongs there.
    static void expectRowsInOrder(const ProgramUnderTest &program, int rows)
    {
        ASSERT_EQ(program.grid()->model()->rowCount(), rows);
        for (const int row : {0, 1, rows / 2, rows - 1})
            EXPECT_EQ(program.cellText(row, QStringLiteral("PARTIECELA")),
                      QStringLiteral("p%1").arg(total - row))
                << row;
    }

    static TestDatabase *db;
    static test::ProgramFolder *folder;
    ScriptedDialogs dialogs;
};
TestDatabase *MainListLoadingTest::db = nullptr;
test::ProgramFolder *MainListLoadingTest::folder = nullptr;

} // namespace

TEST_F(MainListLoadingTest, TheFirstDeliveryAndItsCratesShowWhileRowsArrive)
{
    ProgramUnderTest program;
    ASSERT_NO_FATAL_FAILURE(showHeld(program));

    EXPECT_EQ(program.grid()->model()->rowCount(), 64) << "the first screenful, the rest held";
    EXPECT_EQ(program.grid()->currentIndex().row(), 0);
    EXPECT_EQ(program.selectedId(), total);
    EXPECT_EQ(program.crates(),
              QStringList({QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("12")}));
    EXPECT_EQ(program.crateCount(), QStringLiteral("3"));

    // The clerk moves on while the rest comes.
    program.selectRow(1);
    EXPECT_EQ(program.selectedId(), total - 1);
    EXPECT_EQ(program.crates(), QStringList({QStringLiteral("5")}));

    ASSERT_NO_FATAL_FAILURE(releaseAndWait(program));
    expectRowsInOrder(program, total);
    EXPECT_EQ(program.grid()->currentIndex().row(), 1) << "the selection stays where the clerk put it";
    EXPECT_EQ(program.selectedId(), total - 1);
    EXPECT_EQ(program.crates(), QStringList({QStringLiteral("5")}));
}

// The executable starts reading the list before Qt and the windows are up; the
// window's first run of the list shows those rows and asks the server nothing.
TEST_F(MainListLoadingTest, AListReadAheadIsTheFirstListOnly)
{
    std::unique_ptr<data::BackgroundFetch> ahead = startListAhead();
    ASSERT_TRUE(ahead);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead->connectionId() != 0; }, 60000));
    const unsigned long aheadConnection = ahead->connectionId();

    ProgramUnderTest program(std::move(ahead));
    program.mainWindow().show();
    ASSERT_NO_FATAL_FAILURE(releaseAndWait(program));
    EXPECT_EQ(program.list().fetchConnectionId(), aheadConnection) << "the rows read ahead";
    expectRowsInOrder(program, total);
    EXPECT_EQ(program.selectedId(), total);
    EXPECT_EQ(program.crates(),
              QStringList({QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("12")}));

    // The next run asks the server again and sees what was written since.
    db->exec(QStringLiteral("update pp_bedny set PARTIECELA = 'novy' where id = %1").arg(total));
    program.mainWindow().udelejSQL();
    ASSERT_NO_FATAL_FAILURE(releaseAndWait(program));
    EXPECT_EQ(program.cellText(0, QStringLiteral("PARTIECELA")), QStringLiteral("novy"));
    db->exec(QStringLiteral("update pp_bedny set PARTIECELA = 'p%1' where id = %1").arg(total));
}

// Settings that change between the start and the window (another database
// here) leave the rows read ahead unused: the window reads its own.
TEST_F(MainListLoadingTest, AListReadAheadOnOtherSettingsIsNotShown)
{
    TestDatabase other(QStringLiteral("mainload_other"));
    other.exec(QStringLiteral("insert into pp_bedny (id, DATUM, ROK, PARTIECELA, bedny, poradi) "
                              "values (1, '2025-09-01', '2025', 'jina', '', 1)"));
    std::unique_ptr<data::BackgroundFetch> ahead;
    {
        const test::ProgramFolder elsewhere(other.params(), QStringLiteral("K3"));
        ASSERT_TRUE(elsewhere.isValid());
        ahead = startListAhead();
    }
    ASSERT_TRUE(ahead);

    ProgramUnderTest program(std::move(ahead));
    program.mainWindow().show();
    ASSERT_NO_FATAL_FAILURE(releaseAndWait(program));
    expectRowsInOrder(program, total);
}

TEST_F(MainListLoadingTest, RunningTheListAgainMidFetchStartsItAfresh)
{
    ProgramUnderTest program;
    ASSERT_NO_FATAL_FAILURE(showHeld(program));
    program.selectRow(1);

    // Closing the delivery entry runs the list again, the first fetch still going.
    whenModal(QStringLiteral("Fvstup"), [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    program.action(QStringLiteral("Novdoklad1"))->trigger();
    EXPECT_TRUE(program.list().fetching());
    EXPECT_EQ(program.grid()->currentIndex().row(), 0);
    EXPECT_EQ(program.selectedId(), total);

    ASSERT_NO_FATAL_FAILURE(releaseAndWait(program));
    expectRowsInOrder(program, total);
    EXPECT_EQ(program.list().recordCount(), total);
}

TEST_F(MainListLoadingTest, AServerLostMidFetchIsReportedAndTheNextActionRunsTheListAgain)
{
    ProgramUnderTest program;
    ASSERT_NO_FATAL_FAILURE(showHeld(program));
    db->killFetch(program.list());

    dialogs.acknowledge();
    ASSERT_NO_FATAL_FAILURE(releaseAndWait(program));
    ASSERT_EQ(dialogs.errorReports(), 1);
    EXPECT_TRUE(dialogs.shown.first().text.startsWith(
        QStringLiteral("Spojení s databázovým serverem bylo přerušeno")))
        << dialogs.shown.first().text.toStdString();
    EXPECT_TRUE(dialogs.shown.first().text.endsWith(
        QStringLiteral("Seznam návozů není načten celý; další akce jej načte znovu.")))
        << dialogs.shown.first().text.toStdString();
    const int shown = program.grid()->model()->rowCount();
    EXPECT_LT(shown, total);
    EXPECT_EQ(shown, program.list().recordCount());
    expectRowsInOrder(program, shown);
    program.selectRow(1);

    // The next action runs the list again, whole, and stands where the clerk
    // stood: "bedny" opens the crate window for that delivery.
    int opened = 0;
    whenModal(QStringLiteral("Fvstbedny"), [&](QWidget *w) {
        opened = static_cast<TFvstbedny *>(w)->delivery();
        static_cast<QDialog *>(w)->reject();
    });
    program.child<QPushButton>(QStringLiteral("Button1"))->click();
    EXPECT_EQ(opened, total - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.list().fetching(); }, 60000));
    expectRowsInOrder(program, total);
    EXPECT_EQ(program.selectedId(), total - 1);
    EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
}

TEST_F(MainListLoadingTest, TheSearchDialogOnALoadingListSearchesItWhole)
{
    ProgramUnderTest program;
    ASSERT_NO_FATAL_FAILURE(showHeld(program));
    data::Query &list = program.list();

    const auto open = [&](bool list) {
        auto d = TSearchForm2::CreateWithDataSet(
            nullptr, &program.list(), {}, program.list().findField(u"PARTIECELA"), true, 435, {}, {}, {});
        EXPECT_TRUE(d);
        if (d && list)
            d->setExtendedSearch(true);
        if (d)
            d->show();
        return d;
    };
    const auto button = [](QWidget *d, const char *name) { return d->findChild<QPushButton *>(name); };

    // Listing the values waits for the whole list.
    {
        auto d = open(true);
        ASSERT_TRUE(d);
        EXPECT_FALSE(list.fetching());
        EXPECT_EQ(d->findChild<QListView *>(QStringLiteral("lbfindvalues"))->model()->rowCount(), total);
        button(d.get(), "btcancel")->click();
        EXPECT_EQ(program.selectedId(), total);
    }

    // Looking up a typed value finds a delivery far beyond the first batch.
    program.mainWindow().udelejSQL();
    ASSERT_TRUE(list.fetching());
    auto d = open(false);
    ASSERT_TRUE(d);
    QLineEdit *templ = d->findChild<QLineEdit *>(QStringLiteral("edtemplate"));
    templ->clear();
    test::typeText(templ, QStringLiteral("p7"));
    button(d.get(), "btok")->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(program.selectedId(), 7);
    ASSERT_NO_FATAL_FAILURE(releaseAndWait(program));
    EXPECT_EQ(program.grid()->currentIndex().row(), total - 7);
    expectRowsInOrder(program, total);
}

// Between the first screenful and the whole list another station writes a
// delivery that sorts first: it comes in above, and nothing the clerk holds
// moves to another delivery.
TEST_F(MainListLoadingTest, ADeliveryWrittenMeanwhileComesInWithoutMovingTheClerk)
{
    ProgramUnderTest program;
    ASSERT_NO_FATAL_FAILURE(showHeld(program));
    DbGrid *grid = program.grid();
    const int column = program.columnOf(QStringLiteral("NAZ_ODRU"));
    grid->setCurrentIndex(grid->model()->index(2, column));
    ASSERT_EQ(program.selectedId(), total - 2);

    // A value edited and written while the rest is held: read again by key.
    QApplication::setActiveWindow(&program.mainWindow());
    grid->setFocus();
    test::settle();
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Bohemia"));
    QTest::keyClick(editor, Qt::Key_Return); // the view commits it from the event loop
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return program.cellText(2, QStringLiteral("NAZ_ODRU")) == u"Bohemia"; }));
    ASSERT_EQ(
        db->scalar(QStringLiteral("select NAZ_ODRU from pp_bedny where id = ?"), {total - 2}).toString(),
        QStringLiteral("Bohemia"));

    // The clerk starts typing into another cell: the editor is open while rows arrive.
    grid->setCurrentIndex(grid->model()->index(3, column));
    QTest::keyClick(grid, Qt::Key_F2);
    const QPointer<QLineEdit> open = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(open, nullptr);
    open->setText(QStringLiteral("Žitava"));

    db->exec(QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, bedny, poradi) "
                            "values (?, '2025-09-02', 'nový', '', ?)"),
             {total + 1, total + 1});
    ASSERT_NO_FATAL_FAILURE(releaseAndWait(program));

    EXPECT_EQ(program.cellText(0, QStringLiteral("PARTIECELA")), QStringLiteral("nový"));
    EXPECT_EQ(grid->model()->rowCount(), total + 1);
    EXPECT_EQ(program.selectedId(), total - 3) << "the current delivery stays current";
    EXPECT_EQ(grid->currentIndex().row(), 4);
    EXPECT_EQ(grid->currentIndex().column(), column);
    ASSERT_TRUE(open && open->isVisible()) << "the editor stays open";
    EXPECT_EQ(open->text(), QStringLiteral("Žitava")) << "with what was typed";
    EXPECT_EQ(program.cellText(3, QStringLiteral("NAZ_ODRU")), QStringLiteral("Bohemia"))
        << "the value written and read again stays";

    QTest::keyClick(open, Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return program.cellText(4, QStringLiteral("NAZ_ODRU")) == u"Žitava"; }));
    EXPECT_EQ(
        db->scalar(QStringLiteral("select NAZ_ODRU from pp_bedny where id = ?"), {total - 3}).toString(),
        QStringLiteral("Žitava"));
    db->exec(QStringLiteral("delete from pp_bedny where id = ?"), {total + 1});
    db->exec(QStringLiteral("update pp_bedny set NAZ_ODRU = NULL where id in (?, ?)"),
             {total - 2, total - 3});
}

// "Delete record?" is asked about a delivery; while the box is open rows
// arrive, one written meanwhile among them: the delivery asked about is the
// one deleted.
TEST_F(MainListLoadingTest, DeleteDeletesTheDeliveryAskedAbout)
{
    db->exec(QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, bedny, poradi) "
                            "values (?, '2025-09-02', 'smazat', '', ?)"),
             {total + 2, total + 2});
    ProgramUnderTest program;
    ASSERT_NO_FATAL_FAILURE(showHeld(program));
    ASSERT_EQ(program.selectedId(), total + 2);
    db->exec(QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, bedny, poradi) "
                            "values (?, '2025-09-02', 'nový', '', ?)"),
             {total + 1, total + 3});

    dialogs.whileShown = [&](const Message &) {
        program.list().setFetchHeld(false);
        program.list().fetchAll();
    };
    dialogs.answer({Button::Ok});
    program.grid()->setFocus();
    QTest::keyClick(program.grid(), Qt::Key_Delete, Qt::ControlModifier);
    dialogs.whileShown = nullptr;
    ASSERT_EQ(dialogs.texts(), QStringList({QStringLiteral("Delete record?")}));

    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny where id = ?"), {total + 2}).toInt(),
              0)
        << "the delivery asked about is gone";
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny where id = ?"), {total + 1}).toInt(),
              1);
    EXPECT_EQ(program.list().recordCount(), total + 1);
    EXPECT_FALSE(program.list().locate(QStringLiteral("id"), total + 2));
    EXPECT_EQ(program.cellText(0, QStringLiteral("PARTIECELA")), QStringLiteral("nový"));
    db->exec(QStringLiteral("delete from pp_bedny where id = ?"), {total + 1});
}
