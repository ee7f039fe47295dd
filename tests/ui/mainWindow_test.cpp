/*
 * Drives the program's main window from start to finish against a live test database and checks
 * the widgets, the message boxes and the stored rows together. The database and the program folder
 * are made once for the suite, while the settings file and the table contents are laid down afresh
 * before each test. A test then builds the program, shows its window, which runs the list, and
 * works the grid, the menu or a button. Anything modal would block that call, so the handler for a
 * window and the answers for message boxes are set up before the action that brings them up. The
 * test's own database connection plays the other stations: it changes rows behind the program's
 * back and reads what was really stored.
 */
#include "BuildConfig.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "applications/ApplicationListDialog.h"
#include "applications/ColumnSearchDialog.h"
#include "common/CommaList.h"
#include "common/FileUtils.h"
#include "common/Session.h"
#include "common/SqlDates.h"
#include "common/UsageHistory.h"
#include "crates/CrateFillingDialog.h"
#include "delivery/DeliveryEntryDialog.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Fonts.h"
#include "support/Files.h"
#include "support/ModalDriver.h"
#include "support/ProgramUnderTest.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedDialogs.h"
#include "support/SharedSettings.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace vorlina;
using vorlina::test::ProgramUnderTest;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;
using vorlina::test::whenModal;

namespace {

// Compared byte for byte with a.txt, so the CRLF line ends and the blank line in the middle count:
// a statement that means the same to the server but is laid out differently fails these tests.
const QByteArray listStatementFile = "select * from pp_bedny\r\n\r\norder by poradi DESC\r\n";

// The suite shares one database and one folder, but gtest builds a new fixture object for each
// test, so `dialogs` starts empty there. Tests that loop over cases stay in one object and have to
// reset that state themselves.
class MainWindowTest : public ::testing::Test {
protected:
    // The database comes first because the program folder is made from its connection parameters.
    static void SetUpTestSuite()
    {
        installFonts();
        db = new TestDatabase(QStringLiteral("mainwin"));
        folder = new test::ProgramFolder(db->params(), QStringLiteral("K2"));
        ASSERT_TRUE(folder->isValid());
    }
    // Torn down in the reverse order of creation: the folder was built from the database's
    // parameters, so it goes first.
    static void TearDownTestSuite()
    {
        delete folder;
        delete db;
    }

    // Looping tests also call this by hand between cases, so it has to be repeatable: it deletes
    // before it inserts with fixed ids. It clears just pp_bedny and historiem; a test that fills
    // another table must empty that table itself.
    void SetUp() override
    {
        writeSettings(QString::number(db->params().port));
        db->exec(QStringLiteral("delete from pp_bedny"));
        db->exec(QStringLiteral("delete from historiem"));
        // The poradi values 5, 9, 7, 3 differ from the id order on purpose. Sorted by poradi
        // descending, ids 2, 3, 1, 4 stand at rows 0 to 3, that is p9, p7, p5, p3, and the row
        // numbers used in the tests rest on this. The bedny values cover a plain list, an empty
        // string, a list with blanks, quotes and a trailing comma, and NULL.
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, ROK, PARTIECELA, NAZ_DRU, ICO, NAZEVPODNI, bedny, poradi) "
            "values "
            "(1, '2024-09-02', '2024', 'p5', 'pšenice', '12345678', 'Statek Žďár', '3,7,12', 5),"
            "(2, '2024-09-03', '2024', 'p9', 'ječmen', '87654321', 'Agro Třebíč', '', 9),"
            "(3, '2024-09-04', '2024', 'p7', 'oves', NULL, NULL, ' 4 , \"8,9\",x,', 7),"
            "(4, '2024-09-05', '2024', 'p3', 'žito', NULL, NULL, NULL, 3)"));
        // A leftover from an earlier test would pass for a fresh one; with it removed, finding
        // a.txt later proves that this test's program wrote it.
        QFile::remove(QStringLiteral("a.txt"));
    }

    // The shared settings in the parent of the working directory.
    static void writeSettings(const QString &port)
    {
        // The port is passed apart from the other parameters so that a test can send the program
        // to a dead port while `db` keeps its own working connection.
        test::writeSharedSettings(QStringLiteral("../loravo05.ini"), db->params(), QStringLiteral("K2"),
                                  port);
    }

    // Sorted by id, not by poradi, so that a comparison before and after an action does not depend
    // on the order of the list on screen.
    QStringList table() const
    {
        return db->rows(
            QStringLiteral("select id, DATUM, ROK, PARTIECELA, bedny, poradi from pp_bedny order by id"));
    }

    // Static because the suite-wide set-up and tear-down, which create and delete both objects,
    // run without a fixture object.
    static TestDatabase *db;
    static test::ProgramFolder *folder;
    ScriptedDialogs dialogs;
};
TestDatabase *MainWindowTest::db = nullptr;
test::ProgramFolder *MainWindowTest::folder = nullptr;

} // namespace

// Widgets are looked up by object name, so those names are as binding here as the geometry:
// renaming a widget breaks the lookup even if the window looks the same.
TEST_F(MainWindowTest, LayoutMenuAndColumns)
{
    ProgramUnderTest program;
    TForm1 &form = program.mainWindow();
    form.show();

    EXPECT_EQ(form.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Příjem přírody do beden"));
    EXPECT_EQ(form.centralWidget()->size(), QSize(1041, 695));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the user cannot resize the window";
    EXPECT_EQ(program.child<QWidget>(QStringLiteral("Panel1"))->height(), 41);
    EXPECT_EQ(program.child<QWidget>(QStringLiteral("Panel2"))->height(), 40);
    EXPECT_EQ(program.child<QWidget>(QStringLiteral("Panel3"))->width(), 100);
    EXPECT_EQ(program.child<QWidget>(QStringLiteral("Label1"))->geometry(), QRect(915, 16, 35, 14));
    EXPECT_EQ(program.child<QPushButton>(QStringLiteral("Button1"))->geometry(), QRect(965, 10, 60, 25));
    EXPECT_EQ(program.child<QPushButton>(QStringLiteral("Button1"))->text(), QStringLiteral("bedny"));
    // The grid gets the width that Panel3 leaves over: 1041 - 100 = 941.
    EXPECT_EQ(program.grid()->width(), 1041 - 100);

    // Each expected entry is the action's object name, a bar and its text, the form the loop below
    // builds from the real menu. A separator has neither name nor text, so it comes out as a lone
    // "|".
    const struct {
        const char *menu;
        QString title;
        QStringList items;
    } menus[] = {
        {"Hlavnnabdka1",
         QStringLiteral("Hlavní nabídka"),
         // The program's own entries follow the two of the business system.
         {QStringLiteral("Novdoklad1|Nový doklad"), QStringLiteral("Oprava1|Oprava"),
          QStringLiteral("MapaBeden1|Mapa beden"), QStringLiteral("NajitBednu1|Najít bednu…"),
          QStringLiteral("StitkyBeden1|Štítky beden…"),
          QStringLiteral("StitkyCiselBeden1|Štítky čísel beden…"), QStringLiteral("|"),
          QStringLiteral("PrehledPrijmu1|Přehled příjmu…"),
          QStringLiteral("HistoriePartie1|Historie partie…"),
          QStringLiteral("ExportSeznamu1|Export seznamu…")}},
        {"Servis1", QStringLiteral("Servis"), {QStringLiteral("Kontrolanovverze1|Kontrola nové verze")}},
        {"Konec1", QStringLiteral("Konec"), {QStringLiteral("Opravdu1|Opravdu")}},
    };
    const QMenuBar *bar = program.child<QMenuBar>(QStringLiteral("MainMenu1"));
    ASSERT_NE(bar, nullptr);
    // Has to stop the test on a mismatch, because the loop indexes the bar's actions and `menus`
    // up to 2.
    ASSERT_EQ(bar->actions().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QMenu *menu = bar->actions()[i]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), QLatin1String(menus[i].menu));
        EXPECT_EQ(menu->title(), menus[i].title);
        QStringList items;
        for (const QAction *a : menu->actions())
            items << a->objectName() + u'|' + a->text();
        EXPECT_EQ(items, menus[i].items);
    }

    // The leading blanks in some titles are part of the expected header text, not padding of this
    // table.
    const QStringList titles = {
        QStringLiteral("DATUM"),       QStringLiteral("rok"),      QStringLiteral("přihl"),
        QStringLiteral("žada"),        QStringLiteral("  partie"), QStringLiteral("  druh"),
        QStringLiteral("  odrůda"),    QStringLiteral("gen"),      QStringLiteral("  IČO"),
        QStringLiteral("  dodavatel"), QStringLiteral("KODPAR"),   QStringLiteral("NOMENKLA"),
        QStringLiteral("NAZEVOSIVA"),  QStringLiteral("ODRUDA"),   QStringLiteral("DRUH")};
    // Widths are given for the first ten of the fifteen columns; the loop checks the remaining
    // five by title alone.
    const QList<int> widths = {65, 30, 35, 30, 95, 130, 120, 25, 60, 150};
    const QAbstractItemModel *model = program.grid()->model();
    ASSERT_EQ(model->columnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), titles[c]) << c;
        if (c < widths.size()) {
            EXPECT_EQ(program.grid()->columnWidth(c), widths[c]) << c;
        }
    }
    // An unexpected message box would otherwise go unnoticed, so tests that expect none end with
    // this check and print the texts of those that appeared.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(MainWindowTest, StartListsNewestFirstAndSelectsTheFirst)
{
    ProgramUnderTest program;
    // Building the program must not run the list yet. This has to be checked before show(), which
    // opens it.
    EXPECT_FALSE(program.session().FDQuery1.active()) << "the list opens when the window is shown";
    program.mainWindow().show();

    EXPECT_EQ(program.gridColumnTexts(QStringLiteral("PARTIECELA")),
              QStringList(
                  {QStringLiteral("p9"), QStringLiteral("p7"), QStringLiteral("p5"), QStringLiteral("p3")}));
    // The query's current record and the grid's current row are checked separately, since the
    // commands work on the former and the user sees the latter: both must be the delivery with the
    // highest poradi, 9.
    EXPECT_EQ(program.session().FDQuery1.fieldByName(u"poradi").asInteger(), 9);
    EXPECT_EQ(program.grid()->currentIndex().row(), 0);
    // The first row is p9, whose bedny is an empty string: that means no crates and a count of 0,
    // not one crate with an empty number.
    EXPECT_EQ(program.crates(), QStringList());
    EXPECT_EQ(program.crateCount(), QStringLiteral("0"));
    EXPECT_EQ(test::readFile(QStringLiteral("a.txt")), listStatementFile);
    EXPECT_EQ(program.session().cisloPC, QStringLiteral("K2"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(MainWindowTest, SelectedRowShowsItsCratesByTheCommaListRule)
{
    ProgramUnderTest program;
    program.mainWindow().show();

    // For p7 the stored text ` 4 , "8,9",x,` gives four entries: 4 without its blanks, 8,9 kept
    // whole by the quotes, x, and an empty one after the last comma. The count therefore reads 4.
    // An empty string and NULL both give none.
    const struct {
        int row;
        QString partie;
        QStringList crates;
    } cases[] = {
        {2, QStringLiteral("p5"), {QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("12")}},
        {0, QStringLiteral("p9"), {}},
        {1,
         QStringLiteral("p7"),
         {QStringLiteral("4"), QStringLiteral("8,9"), QStringLiteral("x"), QString()}},
        {3, QStringLiteral("p3"), {}}, // NULL
    };
    // The window opens on row 0, so starting at row 2 makes each step a real move. Going from p5
    // with three crates to p9 with none also shows that the old entries are cleared.
    for (const auto &c : cases) {
        program.selectRow(c.row);
        EXPECT_EQ(program.session().FDQuery1.fieldByName(u"PARTIECELA").asString(), c.partie);
        EXPECT_EQ(program.crates(), c.crates) << c.row;
        EXPECT_EQ(program.crateCount(), QString::number(c.crates.size())) << c.row;
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(MainWindowTest, BednyHandsOverTheDeliveryAndKeepsItSelected)
{
    ProgramUnderTest program;
    program.mainWindow().show();
    program.selectRow(1); // p7, id 3

    int tag = -1;
    QString puvCisla;
    QStringList handedOver;
    // Armed before the click, because click() does not return until the crate window is closed.
    // The handler copies what it needs into locals, so the checks can run after the window is
    // gone.
    whenModal(QStringLiteral("Fvstbedny"), [&](QWidget *w) {
        auto *crates = static_cast<TFvstbedny *>(w);
        tag = crates->delivery();
        puvCisla = crates->storedList();
        for (int i = 0; i < crates->findChild<QListWidget *>(QStringLiteral("ListBox1"))->count(); ++i)
            handedOver << crates->findChild<QListWidget *>(QStringLiteral("ListBox1"))->item(i)->text();
        // What the crate filling window writes when it closes.
        db->exec(QStringLiteral("update pp_bedny set bedny = '1,2,30' where id = 3"));
        crates->reject();
    });
    // By the time this returns, the handler has changed the row and closed the window. The checks
    // below therefore see what the main window did on the way back.
    program.child<QPushButton>(QStringLiteral("Button1"))->click();

    EXPECT_EQ(tag, 3);
    // The crate window gets the stored text untouched, blanks and quotes included, besides the
    // split entries in its list box.
    EXPECT_EQ(puvCisla, QStringLiteral(" 4 , \"8,9\",x,"));
    EXPECT_EQ(handedOver,
              QStringList({QStringLiteral("4"), QStringLiteral("8,9"), QStringLiteral("x"), QString()}));
    // The selection must survive the reload on the same delivery. Its crates must come from the
    // database again: 1, 2, 30 was written while the crate window was open, so old values kept in
    // memory would show up here.
    EXPECT_EQ(program.selectedId(), 3);
    EXPECT_EQ(program.grid()->currentIndex().row(), 1);
    EXPECT_EQ(program.crates(),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("30")}));
    EXPECT_EQ(program.crateCount(), QStringLiteral("3"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

// "Štítky beden…" previews the labels of the selected delivery's stored
// crates, read by its key; with none selected it says so.
TEST_F(MainWindowTest, StitkyBedenPreviewsTheSelectedDeliverysCrates)
{
    ProgramUnderTest program;
    program.mainWindow().show();
    program.selectRow(2); // p5, id 1: crates 3, 7, 12
    // Taken before the preview so that the comparison afterwards proves that previewing labels
    // writes nothing to the deliveries.
    const QStringList before = table();
    int pages = -1;
    whenModal(QStringLiteral("Fstitky"), [&](QWidget *preview) {
        // Counted inside the handler, while the preview window still exists.
        pages = preview->findChild<QPrintPreviewWidget *>()->pageCount();
        static_cast<QDialog *>(preview)->reject();
    });
    program.action(QStringLiteral("StitkyBeden1"))->trigger();
    EXPECT_EQ(pages, 3); // a roll: a page a crate
    EXPECT_EQ(program.selectedId(), 1);
    EXPECT_EQ(table(), before);

    // Closing the query leaves no current record, which is how this test gets to the state with
    // nothing selected. No window handler is armed for the second trigger: a message is expected,
    // not a preview.
    program.list().close();
    dialogs.acknowledge();
    program.action(QStringLiteral("StitkyBeden1"))->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Není vybrán žádný návoz.")});
}

TEST_F(MainWindowTest, DeliveryEntryRunsTheListAgainFromTheFirstRow)
{
    // `tag` is the delivery the entry window is opened for: 0 for a new one, otherwise the id of
    // the selected row, here 1. The insert names no poradi, yet its row is expected first, so the
    // database must give it a number above 9.
    const struct {
        const char *action;
        int tag;
        QString write;
        QStringList partie;
    } cases[] = {
        {"Novdoklad1",
         0,
         QStringLiteral("insert into pp_bedny (PARTIECELA, bedny) values ('nový', '5,6')"),
         {QStringLiteral("nový"), QStringLiteral("p9"), QStringLiteral("p7"), QStringLiteral("p5"),
          QStringLiteral("p3")}},
        {"Oprava1",
         1,
         QStringLiteral("update pp_bedny set PARTIECELA = 'opraveno' where id = 1"),
         {QStringLiteral("p9"), QStringLiteral("p7"), QStringLiteral("opraveno"), QStringLiteral("p3")}},
    };
    for (const auto &c : cases) {
        // Puts the four rows back; without it the row inserted by the first case would still be in
        // the second case's list.
        SetUp();
        ProgramUnderTest program;
        program.mainWindow().show();
        program.selectRow(2); // p5, id 1
        // Showing the window has already written the file. Removing it here means that the check
        // at the end of the loop can pass only if the command ran the list again.
        QFile::remove(QStringLiteral("a.txt"));

        int tag = -1;
        whenModal(QStringLiteral("Fvstup"), [&](QWidget *w) {
            tag = static_cast<TFvstup *>(w)->delivery();
            db->exec(c.write);
            static_cast<QDialog *>(w)->reject();
        });
        program.action(QLatin1String(c.action))->trigger();

        EXPECT_EQ(tag, c.tag) << c.action;
        EXPECT_EQ(program.gridColumnTexts(QStringLiteral("PARTIECELA")), c.partie) << c.action;
        // Row 2 was selected before the command, so row 0 shows that entry starts the list over.
        // The crate button differs: it returns to the delivery it was opened for.
        EXPECT_EQ(program.grid()->currentIndex().row(), 0) << c.action;
        EXPECT_EQ(program.session().FDQuery1.fieldByName(u"PARTIECELA").asString(), c.partie.first())
            << c.action;
        EXPECT_EQ(test::readFile(QStringLiteral("a.txt")), listStatementFile) << c.action;
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(MainWindowTest, UnwritableStatementFileLeavesTheListClosed)
{
    // A directory named a.txt makes opening a file of that name fail, whatever rights the test
    // runs with.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("a.txt")));
    ProgramUnderTest program;
    dialogs.acknowledge();
    program.mainWindow().show();

    // Must stop the test if there was no box, as the next check reads the first one shown. The
    // statement is written out before the query opens, so a failed write leaves the list closed
    // and the grid empty.
    ASSERT_EQ(dialogs.errorReports(), 1);
    EXPECT_TRUE(dialogs.shown.first().text.contains(QStringLiteral("a.txt")))
        << dialogs.shown.first().text.toStdString();
    EXPECT_FALSE(program.session().FDQuery1.active());
    EXPECT_EQ(program.grid()->model()->rowCount(), 0);
    EXPECT_EQ(program.crateCount(), QStringLiteral("0"));

    // The program goes on: with the file writable the next run opens the list.
    ASSERT_TRUE(QDir().rmdir(QStringLiteral("a.txt")));
    // The entry window is closed at once; the command is used here because it runs the list again
    // afterwards.
    whenModal(QStringLiteral("Fvstup"), [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    program.action(QStringLiteral("Novdoklad1"))->trigger();
    EXPECT_EQ(program.grid()->model()->rowCount(), 4);
    EXPECT_EQ(test::readFile(QStringLiteral("a.txt")), listStatementFile);
    // Still the one report from the start, so the second run raised no error of its own.
    EXPECT_EQ(dialogs.errorReports(), 1);
}

// Each step builds on the one before: the edit leaves four rows, the insert makes five and the
// confirmed delete brings them back to four. The checks read the table through the test's own
// connection, so a change made just in the grid would not pass.
TEST_F(MainWindowTest, GridEditInsertAndDeleteAreWrittenById)
{
    ProgramUnderTest program;
    program.mainWindow().show();
    DbGrid &grid = *program.grid();
    const int druh = program.columnOf(QStringLiteral("NAZ_DRU"));
    const int partie = program.columnOf(QStringLiteral("PARTIECELA"));
    const auto druhy = [this] {
        return db->rows(QStringLiteral("select id, NAZ_DRU, PARTIECELA, poradi from pp_bedny order by id"));
    };

    // In place: the row of id 3 only.
    program.selectRow(1);
    // Goes through the model, and its return value tells whether the row was stored. Row 1 holds
    // id 3, and listing all four rows afterwards shows that no other row was touched.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, druh), QStringLiteral("oves nahý")));
    EXPECT_EQ(druhy(), QStringList({QStringLiteral("1|pšenice|p5|5"), QStringLiteral("2|ječmen|p9|9"),
                                    QStringLiteral("3|oves nahý|p7|7"), QStringLiteral("4|žito|p3|3")}));
    EXPECT_EQ(program.cellText(1, QStringLiteral("NAZ_DRU")), QStringLiteral("oves nahý"));

    // The lot is the program's: it takes no typing.
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(1, partie)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.model()->setData(grid.model()->index(1, partie), QStringLiteral("jiná")));

    // A new row, written by its first value.
    grid.setFocus();
    // The key only adds a pending row to the grid; it reaches the table when its first value is
    // set below.
    QTest::keyClick(&grid, Qt::Key_Insert);
    const int pending = grid.queryModel()->pendingRow();
    ASSERT_GE(pending, 0);
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(pending, partie)) & Qt::ItemIsEditable);
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(pending, druh), QStringLiteral("vložený")));
    // The seeded ids end at 4, so this picks out the new row whatever id it was given. Its lot
    // stays NULL, and its poradi is one above the highest so far: 9 + 1 = 10.
    EXPECT_EQ(db->rows(QStringLiteral("select NAZ_DRU, PARTIECELA, poradi from pp_bedny where id > 4")),
              QStringList({QStringLiteral("vložený|<null>|10")}));
    EXPECT_EQ(grid.model()->rowCount(), 5);

    // Deleting asks first; Cancel keeps the row, OK deletes it by id.
    program.selectRow(grid.model()->rowCount() - 1); // p3, id 4
    ASSERT_EQ(program.selectedId(), 4);
    dialogs.answers.enqueue(Button::Cancel);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny where id = 4")).toInt(), 1);
    dialogs.answers.enqueue(Button::Ok);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny where id = 4")).toInt(), 0);
    // Five rows less the one deleted: the inserted row must still be there.
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny")).toInt(), 4);
    EXPECT_EQ(grid.model()->rowCount(), 4);

    // One question for each key press. This delivery's bedny is NULL, so the question stays short
    // and names no crates.
    ASSERT_EQ(dialogs.shown.size(), 2);
    for (const Message &m : dialogs.shown) {
        EXPECT_EQ(m.text, QStringLiteral("Delete record?"));
        EXPECT_EQ(m.caption, QStringLiteral("Confirm"));
    }
}

// A value typed over another station's change of the row writes nothing: the
// clerk is told which columns changed, and the list shows the row as stored.
TEST_F(MainWindowTest, GridEditAfterAnotherStationsChangeIsRefused)
{
    // `meanwhile` is run after the program has read the list, and `changed` holds the columns the
    // message must name. The second and third cases matter most: a change in a column the clerk is
    // not typing in refuses the write too, even one in the crate list.
    const struct {
        const char *what;
        QString meanwhile;
        QString changed;
    } cases[] = {
        {"the same column", QStringLiteral("update pp_bedny set NAZ_DRU = 'pšenice jarní' where id = 1"),
         QStringLiteral("NAZ_DRU")},
        {"another column", QStringLiteral("update pp_bedny set DATUM = '2024-09-12', ICO = '1' where id = 1"),
         QStringLiteral("DATUM, ICO")},
        {"its crates", QStringLiteral("update pp_bedny set bedny = '3,7' where id = 1"),
         QStringLiteral("bedny")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The same `dialogs` serves all the cases, so the boxes of the previous one have to go
        // before the counts below can start from zero.
        dialogs.shown.clear();
        ProgramUnderTest program;
        program.mainWindow().show();
        program.selectRow(2); // p5, id 1
        db->exec(c.meanwhile);
        // Taken after the other station's change, with every column, so that equality later means
        // that the refused edit neither wrote its own value nor undid that change.
        const QStringList stored = db->rows(QStringLiteral("select * from pp_bedny order by id"));

        dialogs.acknowledge();
        const QModelIndex cell =
            program.grid()->model()->index(2, program.columnOf(QStringLiteral("NAZ_DRU")));
        EXPECT_FALSE(program.grid()->model()->setData(cell, QStringLiteral("žito")));
        ASSERT_EQ(dialogs.errorReports(), 1);
        EXPECT_EQ(dialogs.shown[0].text,
                  QStringLiteral("Návoz mezitím změnila jiná stanice (%1). Seznam ukazuje "
                                 "návoz, jak je nyní uložen.\nNic nebylo zapsáno.")
                      .arg(c.changed));
        EXPECT_EQ(db->rows(QStringLiteral("select * from pp_bedny order by id")), stored);
        // The same index can be read again because no case touches poradi, so the delivery stays
        // at row 2. The cell must now show the other station's value, not the old one and not the
        // one typed.
        EXPECT_EQ(cell.data().toString(),
                  db->scalar(QStringLiteral("select NAZ_DRU from pp_bedny where id = 1")));
        EXPECT_EQ(
            program.crates(),
            readCommaList(db->scalar(QStringLiteral("select bedny from pp_bedny where id = 1")).toString()));

        // Seen now, the row takes the value.
        EXPECT_TRUE(program.grid()->model()->setData(cell, QStringLiteral("žito")));
        EXPECT_EQ(db->scalar(QStringLiteral("select NAZ_DRU from pp_bedny where id = 1")).toString(),
                  QStringLiteral("žito"));
        // The second attempt went through without another message.
        EXPECT_EQ(dialogs.shown.size(), 1);
    }
}

// "Delete record?" on a delivery with stored crates names them and those it
// will empty: the crates that still hold its lot, not one that another
// delivery of the lot lists too, nor one refilled with another lot.
TEST_F(MainWindowTest, GridDeleteEmptiesTheCratesThatStillHoldItsLot)
{
    // A second delivery of lot p5 that also lists crate 12. Its poradi of 1 puts it at the bottom,
    // so the delivery under test stays at row 2.
    db->exec(
        QStringLiteral("insert into pp_bedny (id, PARTIECELA, bedny, poradi) values (5, 'p5', '12', 1)"));
    db->exec(QStringLiteral("delete from sklpalety"));
    // One crate for each outcome: 3 holds p5 and is listed by this delivery alone, so it will be
    // emptied; 7 holds p9 by now; 12 holds p5 but delivery 5 lists it too. Both of these must stay
    // as they are.
    db->exec(QStringLiteral(
        "insert into sklpalety (cislo, zustatek, mj, typzbozi, partiecela, NAZ_DRU, CPC) values "
        "(3, 1, 'ks', 'P', 'p5', 'pšenice', 'PC01'), (7, 1, 'ks', 'P', 'p9', 'ječmen', 'PC02'), "
        "(12, 1, 'ks', 'P', 'p5', 'pšenice', 'PC01')"));
    ProgramUnderTest program;
    program.mainWindow().show();
    program.selectRow(2); // p5, id 1, crates 3,7,12
    ASSERT_EQ(program.selectedId(), 1);

    // The answers are used in order: the first key press is cancelled, the second confirmed.
    // Cancelling must change nothing, so the second question has the same wording as the first.
    dialogs.answer({Button::Cancel, Button::Ok});
    QTest::keyClick(program.grid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny where id = 1")).toInt(), 1);
    QTest::keyClick(program.grid(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs.shown.size(), 2);
    const QString question =
        QStringLiteral("Delete record?\rNávoz má uložené bedny 3, 7, 12.\rVyprázdní se ty, "
                       "které ještě drží jeho partii p5: 3.");
    EXPECT_EQ(dialogs.shown[0].text, question);
    EXPECT_EQ(dialogs.shown[1].text, question);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny where id = 1")).toInt(), 0);
    // Emptying crate 3 sets its zustatek to 0 and blanks typzbozi and partiecela, while NAZ_DRU
    // and CPC keep their values. Crates 7 and 12 come back unchanged.
    EXPECT_EQ(
        db->rows(QStringLiteral("select cislo, zustatek, typzbozi, partiecela, NAZ_DRU, CPC from sklpalety "
                                "order by cislo")),
        (QStringList{QStringLiteral("3|0.000|||pšenice|PC01"), QStringLiteral("7|1.000|P|p9|ječmen|PC02"),
                     QStringLiteral("12|1.000|P|p5|pšenice|PC01")}));
    EXPECT_EQ(program.grid()->model()->rowCount(), 4);

    // One whose stored crate holds another lot now: the stock stays as it is.
    db->exec(QStringLiteral("update sklpalety set partiecela = 'p9' where cislo = 12"));
    // With id 1 gone the list is p9, p7, p3 and the extra p5, so delivery 5 is now at row 3.
    program.selectRow(3);
    ASSERT_EQ(program.selectedId(), 5);
    dialogs.answer({Button::Cancel});
    QTest::keyClick(program.grid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(
        dialogs.shown.last().text,
        QStringLiteral("Delete record?\rNávoz má uložené bedny 12.\rŽádná z nich už nedrží jeho partii p5: "
                       "ve skladu se nic nezmění."));
}

TEST_F(MainWindowTest, FailedGridWriteLeavesTheTableAndShowsTheStoredValue)
{
    // The values fail for different reasons: 31 February does not exist, 20245 has one character
    // more than the stored years, and in p€→ the euro sign has a place in cp1250 but the arrow has
    // none. In the last case the value is fine and the row is gone.
    const struct {
        const char *what;
        QString field;
        QString value;
        QString behindItsBack;
    } cases[] = {
        {"not a date", QStringLiteral("DATUM"), QStringLiteral("31.02.2024"), {}},
        {"too long for the column", QStringLiteral("ROK"), QStringLiteral("20245"), {}},
        {"not a cp1250 character", QStringLiteral("NAZ_DRU"), QStringLiteral("p€→"), {}},
        {"row deleted meanwhile", QStringLiteral("NAZ_DRU"), QStringLiteral("nová"),
         QStringLiteral("delete from pp_bedny where id = 1")},
    };
    for (const auto &c : cases) {
        SetUp();
        dialogs.shown.clear();
        ProgramUnderTest program;
        program.mainWindow().show();
        program.selectRow(2); // p5, id 1
        if (!c.behindItsBack.isEmpty())
            db->exec(c.behindItsBack);
        // Taken after the row may have been deleted behind the program's back, so the comparison
        // covers just what the program does. The text in `shown` still comes from the grid, which
        // has not noticed the deletion.
        const QStringList before = table();
        const QModelIndex cell = program.grid()->model()->index(2, program.columnOf(c.field));
        const QString shown = cell.data().toString();

        dialogs.acknowledge();
        EXPECT_FALSE(program.grid()->model()->setData(cell, c.value)) << c.what;

        EXPECT_EQ(table(), before) << c.what;
        EXPECT_EQ(dialogs.errorReports(), 1) << c.what;
        // A refused value gives way to the stored one in the cell. A deleted row has no value to
        // go back to, so the list drops it, and p9, p7 and p3 remain.
        if (c.behindItsBack.isEmpty()) {
            EXPECT_EQ(cell.data().toString(), shown) << c.what;
        } else {
            // The row is gone: so is its record, and nothing was written.
            EXPECT_EQ(dialogs.shown.last().text,
                      QStringLiteral("Návoz mezitím smazala jiná stanice.\nNic nebylo zapsáno."));
            EXPECT_EQ(program.grid()->model()->rowCount(), 3);
            EXPECT_EQ(program.gridColumnTexts(QStringLiteral("PARTIECELA")),
                      (QStringList{QStringLiteral("p9"), QStringLiteral("p7"), QStringLiteral("p3")}));
        }
    }
}

TEST_F(MainWindowTest, HistoryRowRecordsEachStart)
{
    // The first user name carries a single quote, a backslash and double quotes, and it must
    // arrive in the table character for character.
    const struct {
        std::optional<QString> user; // nullopt: not set
        std::optional<QString> computer;
        QString expectedUser;
        QString expectedComputer;
    } cases[] = {
        {QStringLiteral("O'Brien \\ \"x\""), QStringLiteral("STANICE-7"), QStringLiteral("O'Brien \\ \"x\""),
         QStringLiteral("STANICE-7")},
        // Where the Windows names are not set, the login name and the host name stand in.
        {std::nullopt, std::nullopt, QStringLiteral("operátor"), QSysInfo::machineHostName()},
    };
    quint16 v1 = 0, v2 = 0, v3 = 0, v4 = 0;
    GetBuildInfo(v1, v2, v3, v4);
    const QString version = QStringLiteral("%1.%2.%3.%4").arg(v1).arg(v2).arg(v3).arg(v4);
    EXPECT_EQ(version, QStringLiteral("%1.%2.%3.%4")
                           .arg(build::versionMajor)
                           .arg(build::versionMinor)
                           .arg(build::versionPatch)
                           .arg(build::versionTweak));

    // Set for both cases, so the first one also shows that USERNAME wins over USER when both
    // exist.
    const test::ScopedEnv login("USER", QStringLiteral("operátor"));
    for (const auto &c : cases) {
        SetUp();
        const test::ScopedEnv user("USERNAME", c.user);
        const test::ScopedEnv computer("COMPUTERNAME", c.computer);
        // The table keeps whole seconds. A start at 10:00:00.950 is stored as 10:00:00, earlier
        // than a `before` of 10:00:00.900; moving that back by 999 ms to 09:59:59.901 lets it
        // pass.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);
        // Two starts, as close together as they come, leave two rows.
        Program first;
        // No window is shown here: creating the Program is enough to record the start. Both rows
        // must be kept although they may agree in everything but their id.
        Program second;
        const QDateTime after = QDateTime::currentDateTime();

        // The order follows the columns of the select below, joined with the bar that rows() puts
        // between values. The two empty strings are stredisko and misto, expected to be empty
        // rather than NULL, which would read as `<null>`.
        const QString expected = QStringList({QStringLiteral("Vorlina"), QStringLiteral("K2"), QString(),
                                              // the address the server sees: the test server is on loopback
                                              QStringLiteral("127.0.0.1"), c.expectedUser, c.expectedComputer,
                                              VratDatumCasMy(fileDate(programFile())), version, QString()})
                                     .join(u'|');
        EXPECT_EQ(db->rows(QStringLiteral("select modul, pc, stredisko, ipadr, computeruser, computername, "
                                          "mdatumcas, mverze, misto from historiem order by id")),
                  QStringList({expected, expected}));
        // The time of the start cannot be known exactly, so it is left out of the comparison above
        // and checked against the two clock readings.
        for (const QString &datumcas : db->rows(QStringLiteral("select datumcas from historiem"))) {
            const QDateTime at = QDateTime::fromString(datumcas, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            EXPECT_TRUE(at >= before && at <= after) << datumcas.toStdString();
        }
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(MainWindowTest, FailedHistoryInsertStillOpensTheList)
{
    // With the table out of the way the history insert fails, while the connection and the
    // delivery list go on working.
    db->exec(QStringLiteral("rename table historiem to historiem_pryc"));
    dialogs.acknowledge();
    ProgramUnderTest program;
    // Read before show() so that the test can tell an error raised while the program is created
    // from one raised by opening the list.
    const int atCreation = dialogs.errorReports();
    program.mainWindow().show();
    // Put back before the first check, because the next SetUp deletes from historiem and would
    // fail without it.
    db->exec(QStringLiteral("rename table historiem_pryc to historiem"));

    EXPECT_EQ(atCreation, 1);
    EXPECT_EQ(dialogs.errorReports(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("historiem")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(program.session().FDQuery1.active());
    EXPECT_EQ(program.grid()->model()->rowCount(), 4);
}

// Every command that works on the database first tries to connect, and says
// which server it could not reach; without a connection it does nothing else.
TEST_F(MainWindowTest, WithoutServerEveryCommandReportsItsError)
{
    writeSettings(QStringLiteral("1")); // nothing listens there
    const QString cannotConnect = QStringLiteral("Nelze se připojit k databázovému serveru 127.0.0.1:1.");
    // Two boxes are expected: one when the program is created and one when showing the window
    // tries to run the list.
    dialogs.acknowledge(2);
    ProgramUnderTest program;
    EXPECT_EQ(dialogs.errorReports(), 1) << "creation";
    program.mainWindow().show();
    ASSERT_EQ(dialogs.errorReports(), 2) << "list";
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(cannotConnect)) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(program.grid()->model()->rowCount(), 0);
    EXPECT_EQ(program.crates(), QStringList());
    EXPECT_EQ(program.crateCount(), QStringLiteral("0"));
    // The station name comes from the settings file, so it is known even without a server.
    EXPECT_EQ(program.session().cisloPC, QStringLiteral("K2"));

    // One box for each of the four commands below. No window handler is armed, as none of them may
    // get as far as opening its window.
    dialogs.acknowledge(4);
    program.child<QPushButton>(QStringLiteral("Button1"))->click();
    program.action(QStringLiteral("Oprava1"))->trigger();
    program.action(QStringLiteral("Novdoklad1"))->trigger();
    program.action(QStringLiteral("MapaBeden1"))->trigger();
    // Two boxes from the start plus four from the commands. The loop therefore begins at index 2,
    // and its boxes must also say that the next action will connect again.
    ASSERT_EQ(dialogs.shown.size(), 6);
    for (int i = 2; i < 6; ++i)
        EXPECT_TRUE(dialogs.shown[i].text.startsWith(cannotConnect) &&
                    dialogs.shown[i].text.endsWith(
                        QStringLiteral("Akce nebyla provedena; další akce se k serveru připojí znovu.")))
            << dialogs.shown[i].text.toStdString();
    // The test's own connection uses the real port and can still look: no start was recorded.
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from historiem")).toInt(), 0);
}

// A station that comes up before its server (after a power cut, say) works
// once the server answers as if it had been there: the next command connects,
// records the start and runs the list, newest first.
TEST_F(MainWindowTest, AStartBeforeTheServerWorksOnceItAnswers)
{
    // The server cannot be stopped for one test, so the station logs in as a user who does not
    // exist yet. Its attempts to connect fail until the account is created further down.
    data::Connection::Params late = db->params();
    late.user = QStringLiteral("pozdni");
    late.password = QStringLiteral("heslo-pozdni");
    test::writeSharedSettings(QStringLiteral("../loravo05.ini"), late, QStringLiteral("K2"));
    // Accounts belong to the server and not to the test database, so one left by a run that broke
    // off could still be there and would let the program in too early.
    db->exec(QStringLiteral("drop user if exists 'pozdni'@'127.0.0.1'"));
    dialogs.acknowledge(2);
    ProgramUnderTest program;
    program.mainWindow().show();
    ASSERT_EQ(dialogs.errorReports(), 2);
    EXPECT_FALSE(program.session().FDQuery1.active());

    // The server answers the station now.
    db->exec(QStringLiteral("create user 'pozdni'@'127.0.0.1' identified by 'heslo-pozdni'"));
    db->exec(QStringLiteral("grant all on `%1`.* to 'pozdni'@'127.0.0.1'").arg(db->name()));
    whenModal(QStringLiteral("Fvstbedny"), [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    // This one click has to connect, record the start, run the list and open the crate window. The
    // error count must stay at 2.
    program.child<QPushButton>(QStringLiteral("Button1"))->click();
    EXPECT_EQ(dialogs.errorReports(), 2);
    EXPECT_EQ(program.gridColumnTexts(QStringLiteral("PARTIECELA")),
              QStringList(
                  {QStringLiteral("p9"), QStringLiteral("p7"), QStringLiteral("p5"), QStringLiteral("p3")}));
    EXPECT_EQ(test::readFile(QStringLiteral("a.txt")), listStatementFile);
    // Exactly one row: the failed attempts left none, and the late connection adds the start once.
    EXPECT_EQ(db->rows(QStringLiteral("select modul, pc from historiem")),
              QStringList({QStringLiteral("Vorlina|K2")}))
        << "the start is recorded once it can be";
    db->exec(QStringLiteral("drop user 'pozdni'@'127.0.0.1'"));
}

TEST_F(MainWindowTest, SettingsDefaultsAndAPortThatIsNoNumber)
{
    // Without the file the program has to fall back on its built-in values, which the checks below
    // spell out.
    QFile::remove(QStringLiteral("../loravo05.ini"));
    {
        // This program lives in a block of its own, so it is gone before the settings are written
        // again and the second one starts.
        dialogs.acknowledge();
        ProgramUnderTest program;
        const data::Connection::Params &p = program.session().FDConnection1.params();
        EXPECT_EQ(p.server, QString::fromUtf8(build::defaultHost));
        EXPECT_EQ(p.port, 21214u);
        EXPECT_EQ(p.user, QStringLiteral("LORAVO"));
        EXPECT_EQ(p.password, QString());
        EXPECT_EQ(p.database, QStringLiteral("loravo"));
        EXPECT_EQ(program.session().cisloPC, QStringLiteral("DU"));
        EXPECT_FALSE(program.session().FDConnection1.connected());
        EXPECT_EQ(dialogs.errorReports(), 1);
    }
    dialogs.shown.clear();
    // The digits before the x are the default port. A reader that stopped at the first bad
    // character, or quietly used the default, would hide the mistake; the program must instead
    // quote the bad value and stay unconnected.
    writeSettings(QStringLiteral("21214x"));
    dialogs.acknowledge();
    ProgramUnderTest program;
    ASSERT_EQ(dialogs.errorReports(), 1);
    EXPECT_TRUE(dialogs.shown.first().text.contains(QStringLiteral("„21214x“")))
        << dialogs.texts().join(u'\n').toStdString();
    EXPECT_FALSE(program.session().FDConnection1.connected());
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from historiem")).toInt(), 0);
}

TEST_F(MainWindowTest, AnEmptyListOpensANewDeliveryAndNoCrateWindow)
{
    db->exec(QStringLiteral("delete from pp_bedny"));
    ProgramUnderTest program;
    program.mainWindow().show();
    // An open list without rows is a different state from the closed list of the failure tests: no
    // error has been shown, yet nothing is selected.
    EXPECT_TRUE(program.session().FDQuery1.active());
    EXPECT_EQ(program.crateCount(), QStringLiteral("0"));

    int tag = -1;
    whenModal(QStringLiteral("Fvstup"), [&](QWidget *w) {
        tag = static_cast<TFvstup *>(w)->delivery();
        static_cast<QDialog *>(w)->reject();
    });
    // With no row selected, Oprava1 hands over 0, the same value that Novdoklad1 gives for a new
    // delivery.
    program.action(QStringLiteral("Oprava1"))->trigger();
    EXPECT_EQ(tag, 0) << "a new delivery";

    // The crate button cannot do without a delivery, so it answers with a message. The check for
    // exactly this text also shows that no box came up earlier in the test.
    dialogs.acknowledge();
    program.child<QPushButton>(QStringLiteral("Button1"))->click();
    EXPECT_EQ(dialogs.texts(), QStringList({QStringLiteral("Není vybrán žádný návoz.")}));
    EXPECT_EQ(program.crateCount(), QStringLiteral("0"));
}

// The action that meets a lost connection fails with its error box and is not
// retried; the next action opens a new connection first and runs the list again,
// standing on the same delivery.
TEST_F(MainWindowTest, ALostConnectionFailsItsActionAndTheNextActionConnectsAgain)
{
    ProgramUnderTest program;
    program.mainWindow().show();
    program.selectRow(2);
    // Kept from before the loss, because the list is run again later and must come back to this
    // id.
    const int selected = program.selectedId();
    db->killConnection(program.session().FDConnection1);

    // Reading the delivery's crates meets the lost connection: no window opens.
    dialogs.acknowledge();
    program.child<QPushButton>(QStringLiteral("Button1"))->click();
    ASSERT_EQ(dialogs.errorReports(), 1);
    EXPECT_TRUE(
        dialogs.shown[0].text.startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.endsWith(
        QStringLiteral("Akce nebyla provedena; další akce se k serveru připojí znovu.")))
        << dialogs.shown[0].text.toStdString();
    // The failed action leaves the selection where it was, which is what the next one relies on to
    // return to the same delivery.
    EXPECT_EQ(program.selectedId(), selected);

    // Changed between the two clicks, so crates 1 and 2 in the window at the end can only come
    // from a fresh read and not from the list loaded before the loss.
    db->exec(QStringLiteral("update pp_bedny set bedny = '1,2' where id = ?"), {selected});
    int tag = -1;
    whenModal(QStringLiteral("Fvstbedny"), [&tag](QWidget *w) {
        tag = static_cast<TFvstbedny *>(w)->delivery();
        static_cast<QDialog *>(w)->reject();
    });
    program.child<QPushButton>(QStringLiteral("Button1"))->click();
    // No second report: the new connection is made before the command's own work and without a
    // message.
    EXPECT_EQ(dialogs.errorReports(), 1) << dialogs.texts().join(u'|').toStdString();
    EXPECT_TRUE(program.session().FDConnection1.connected());
    EXPECT_EQ(program.grid()->model()->rowCount(), 4) << "the list ran again";
    EXPECT_EQ(tag, selected) << "on the delivery it stood on";
    EXPECT_EQ(program.crates(), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(MainWindowTest, UpdateCheckWithoutAnUpdateServerSaysSo)
{
    // The message tested here belongs to a build with an empty update address that is not
    // packaged, so other builds skip the test.
    if (!QByteArray(vorlina::build::updateUrl).isEmpty() || vorlina::build::packaged)
        GTEST_SKIP() << "this build names an update server or is the package's";
    ProgramUnderTest program;
    program.mainWindow().show();
    dialogs.shown.clear();
    dialogs.acknowledge();
    program.action(QStringLiteral("Kontrolanovverze1"))->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // A missing address is reported as information, not as an error, and the program stays open.
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Adresa serveru aktualizací není nastavena."));
    EXPECT_TRUE(program.mainWindow().isVisible());
}

TEST_F(MainWindowTest, OpravduClosesWithoutQuestionAndWritesTheVersionEntry)
{
    const QString ownSettings = fileProgramPath() + QStringLiteral("vorlina.ini");
    // Removed so that the content checked later was written by this run's closing.
    QFile::remove(ownSettings);
    // Kept for comparison: closing writes to the program's own settings file and must leave the
    // shared one byte for byte as it was.
    const QByteArray shared = test::readFile(QStringLiteral("../loravo05.ini"));
    {
        ProgramUnderTest program;
        program.mainWindow().show();
        // Has to be attached before the action, since a spy records just the signals sent after it
        // was created.
        QSignalSpy closed(&program.mainWindow(), &TForm1::closed);
        program.action(QStringLiteral("Opravdu1"))->trigger();
        EXPECT_FALSE(program.mainWindow().isVisible());
        EXPECT_EQ(closed.count(), 1);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
    EXPECT_EQ(test::readFile(ownSettings), QByteArray("[TForm1]\r\nFormVersion=0\r\n"));
    EXPECT_EQ(test::readFile(QStringLiteral("../loravo05.ini")), shared);
    // SetUp does not touch this file, so the test clears it away itself.
    QFile::remove(ownSettings);
}

// Moving in the list, while the connection is lost, never connects: only the
// next command does, whichever window it is in.
TEST_F(MainWindowTest, OnlyCommandsConnectAgainAndInEveryWindow)
{
    ProgramUnderTest program;
    program.mainWindow().show();
    data::Connection &connection = program.session().FDConnection1;
    program.selectRow(0); // p9, id 2
    db->killConnection(connection);
    dialogs.acknowledge();
    // The click is what makes the program notice the loss; from here on lost() is true and one box
    // has been shown.
    program.child<QPushButton>(QStringLiteral("Button1"))->click();
    ASSERT_TRUE(connection.lost());

    program.grid()->setFocus();
    // The crates shown follow the selected row, so moving is where an unwanted query could slip
    // in. After these keys the connection must still be lost and the number of boxes still one.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home})
        QTest::keyClick(program.grid(), key);
    EXPECT_TRUE(connection.lost()) << "moving in the list connected";
    EXPECT_EQ(dialogs.shown.size(), 1);

    // In the crate window: the clerk types crates, the connection is lost, the
    // window stays with what was typed; its next "Zapsat" connects and writes.
    program.selectRow(0);
    // The click that opens this window has already connected again, so the handler cuts the
    // connection a second time. Delivery p9 starts without crates, which makes the list count
    // exactly the two typed here; they go in as 41, 40 to show that saving sorts them.
    whenModal(QStringLiteral("Fvstbedny"), [&](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        for (const char *crate : {"41", "40"}) {
            edit->setText(QString::fromLatin1(crate));
            QTest::keyClick(edit, Qt::Key_Return);
        }
        db->killConnection(connection);
        // Two boxes for the first attempt: the sorted numbers come up before the write, and then
        // the write meets the lost connection. The second attempt shows the numbers again and
        // succeeds, so one more is queued for it.
        dialogs.acknowledge(2);
        w->findChild<QPushButton *>(QStringLiteral("suiButton15"))->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->findChild<QListWidget *>(QStringLiteral("ListBox1"))->count(), 2);
        dialogs.acknowledge();
        w->findChild<QPushButton *>(QStringLiteral("suiButton15"))->click();
        EXPECT_FALSE(w->isVisible());
    });
    program.child<QPushButton>(QStringLiteral("Button1"))->click();
    EXPECT_EQ(db->scalar(QStringLiteral("select bedny from pp_bedny where id = 2")).toString(),
              QStringLiteral("40,41"));
    EXPECT_EQ(program.crates(), QStringList({QStringLiteral("40"), QStringLiteral("41")}));
    // One box from the click outside, two from the failed save and one from the good one. The
    // checks below read them by position, so the total has to be right first.
    ASSERT_EQ(dialogs.shown.size(), 4) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Vzestupně seřazená čísla: 40,41"));
    EXPECT_TRUE(
        dialogs.shown[2].text.startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")) &&
        dialogs.shown[2].text.endsWith(QStringLiteral("další akce se k serveru připojí znovu.")))
        << dialogs.shown[2].text.toStdString();
    EXPECT_EQ(dialogs.shown[3].text, QStringLiteral("Vzestupně seřazená čísla: 40,41"));
}
