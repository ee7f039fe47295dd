// The main list over more deliveries than arrive in one batch: what the clerk
// sees and can do while the rest of the rows are still coming.

#include "app/MainWindow.h"
#include "app/Program.h"
#include "common/Session.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Fonts.h"
#include "search/RecordSearchDialog.h"
#include "support/ModalDriver.h"
#include "support/ProgramUnderTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SharedSettings.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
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
    program.mainWindow().show();

    ASSERT_TRUE(program.list().fetching());
    const int first = program.grid()->model()->rowCount();
    EXPECT_GT(first, 1);
    EXPECT_LT(first, total);
    EXPECT_EQ(program.grid()->currentIndex().row(), 0);
    EXPECT_EQ(program.selectedId(), total);
    EXPECT_EQ(program.crates(),
              QStringList({QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("12")}));
    EXPECT_EQ(program.crateCount(), QStringLiteral("3"));

    // The clerk moves on while the rest comes.
    program.selectRow(1);
    EXPECT_EQ(program.selectedId(), total - 1);
    EXPECT_EQ(program.crates(), QStringList({QStringLiteral("5")}));
    EXPECT_TRUE(program.list().fetching());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.list().fetching(); }, 30000));
    expectRowsInOrder(program, total);
    EXPECT_EQ(program.grid()->currentIndex().row(), 1) << "the selection stays where the clerk put it";
    EXPECT_EQ(program.selectedId(), total - 1);
    EXPECT_EQ(program.crates(), QStringList({QStringLiteral("5")}));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(MainListLoadingTest, RunningTheListAgainMidFetchStartsItAfresh)
{
    ProgramUnderTest program;
    program.mainWindow().show();
    ASSERT_TRUE(program.list().fetching());
    program.selectRow(1);

    // Closing the delivery entry runs the list again, the first fetch still going.
    whenModal(QStringLiteral("Fvstup"), [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    program.action(QStringLiteral("Novdoklad1"))->trigger();
    EXPECT_TRUE(program.list().fetching());
    EXPECT_EQ(program.grid()->currentIndex().row(), 0);
    EXPECT_EQ(program.selectedId(), total);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.list().fetching(); }, 30000));
    expectRowsInOrder(program, total);
    EXPECT_EQ(program.list().recordCount(), total);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(MainListLoadingTest, AServerLostMidFetchIsReportedAndTheRowsShownStay)
{
    ProgramUnderTest program;
    program.mainWindow().show();
    ASSERT_TRUE(program.list().fetching());
    db->killFetch(program.list());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.list().fetching(); }, 30000));
    ASSERT_EQ(dialogs.errorReports(), 1);
    EXPECT_TRUE(
        dialogs.shown.first().text.contains(QStringLiteral("Spojení s databázovým serverem bylo přerušeno")))
        << dialogs.shown.first().text.toStdString();
    const int shown = program.grid()->model()->rowCount();
    EXPECT_LT(shown, total);
    EXPECT_EQ(shown, program.list().recordCount());
    expectRowsInOrder(program, shown);
    EXPECT_EQ(program.selectedId(), total);
    EXPECT_EQ(program.crateCount(), QStringLiteral("3"));

    // The next run of the list reads it whole again.
    whenModal(QStringLiteral("Fvstup"), [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    program.action(QStringLiteral("Novdoklad1"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.list().fetching(); }, 30000));
    expectRowsInOrder(program, total);
    EXPECT_EQ(dialogs.errorReports(), 1);
}

TEST_F(MainListLoadingTest, TheSearchDialogOnALoadingListSearchesItWhole)
{
    ProgramUnderTest program;
    program.mainWindow().show();
    data::Query &list = program.list();
    ASSERT_TRUE(list.fetching());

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.fetching(); }, 30000));
    EXPECT_EQ(program.grid()->currentIndex().row(), total - 7);
    expectRowsInOrder(program, total);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}
