// "Najít bednu…": which delivery holds crate N, answered by the server.

#include "app/MainWindow.h"
#include "app/Program.h"
#include "crates/CrateFinder.h"
#include "crates/CrateMap.h"
#include "crates/FindCrate.h"
#include "platform/data/Query.h"
#include "support/KeyboardDriver.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/SharedSettings.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "unit/CrateNumberTables.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorlina;
using namespace vorlina::test;

namespace {

// Checks the crate search at three depths: the finder query against a test database, the number
// dialog on its own, and the whole path from the main window through the dialogs to the row the
// main list ends on. This fixture fills one database and one program folder for the whole suite,
// and the tests add no rows of their own afterwards. Modal windows block their caller, so a test
// registers its script with whenModal and prepares message answers before the action that opens
// the window, then checks the outcome once that action returns. The second fixture holds the
// shared table of list texts in a database of its own.
class FindCrateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("findcrate"));
        // Stored lists as the business system leaves them: blanks, tabs and
        // leading zeros, blanks as separators.
        db->exec(
            QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, NAZEVPODNI, bedny, poradi) values "
                           "(1, '2024-09-02', 'p1', 'Statek Žďár', '3,7,12', 1),"
                           "(2, '2024-09-03', 'p2', 'Agro Třebíč', ' 005 , 120', 2),"
                           "(3, '2024-09-04', 'p3', 'Zemědělská a.s.', '40\t41 0042', 3),"
                           "(4, '2024-09-05', 'p4', 'Farma Lesní', '4300,12', 4),"
                           "(5, '2024-09-06', 'p5', NULL, NULL, 5),"
                           "(6, '2024-09-07', 'p6', 'Nula', '0', 6)"));
        // Stock rows for crates that stand in no delivery list, one for each wording of the "no
        // delivery" message: 8 has balance 0, 9 holds a named lot, 10 has balance 5 but type '0'
        // and still counts as free, 21 holds goods with an empty lot, 22 and 23 have no balance,
        // with and without a lot. Crate 11 is left out on purpose, as the one the stock does not
        // know. Adding one of these numbers to a list above would send its case down another path.
        db->exec(QStringLiteral("insert into sklpalety (cislo, zustatek, typzbozi, partiecela) values "
                                "(8, 0, 'P', 'stará'), (9, 2, 'P', '24-ABC-1'), (10, 5, '0', 'x'), "
                                "(21, 1, 'P', ''), (22, NULL, 'P', '24-OLD-3'), (23, NULL, 'P', '')"));
        // Needs the database first, since the folder's settings are written from its connection
        // parameters.
        folder = new ProgramFolder(db->params(), QStringLiteral("K7"));
        ASSERT_TRUE(folder->isValid());
    }
    static void TearDownTestSuite()
    {
        delete folder;
        delete db;
    }

    static TestDatabase *db;
    static ProgramFolder *folder;
    // Not static: googletest builds a new fixture object for each test, so messages shown in one
    // test are not counted in the next.
    ScriptedDialogs dialogs;
};
TestDatabase *FindCrateTest::db = nullptr;
ProgramFolder *FindCrateTest::folder = nullptr;

// Keeps the order of the result, so comparing with a plain list of ids checks the newest-first
// order as well as the content.
QList<int> ids(const QList<CrateDelivery> &found)
{
    QList<int> list;
    for (const CrateDelivery &d : found)
        list << d.id;
    return list;
}

} // namespace

TEST_F(FindCrateTest, TheServerFindsTheListsThatHoldACrate)
{
    // Crate 12 stands in '3,7,12' (id 1, 2 September) and '4300,12' (id 4, 5 September), so the
    // answer is 4 before 1. Delivery 5 has a NULL list and appears in no expected answer: a
    // missing list holds nothing, not even crate 0.
    const struct {
        int crate;
        QList<int> deliveries; // newest first
    } cases[] = {
        {12, {4, 1}},            // not 120
        {5, {2}},                // stored as " 005 "
        {120, {2}},   {41, {3}}, // between a tab and a blank
        {42, {3}},               // "0042"
        {4, {}},                 // "40", "4300" and "0042" hold no 4
        {0, {6}},     {4300, {4}}, {1, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(findCrateDeliveries(db->connection(), c.crate)), c.deliveries) << c.crate;
}

TEST_F(FindCrateTest, CrateNumbersAreDigitsFromZeroTo4300)
{
    // Both ends of the range are valid, blanks around the number are dropped and leading zeros do
    // not change it.
    EXPECT_EQ(parseCrateNumber(QStringLiteral("0")), 0);
    EXPECT_EQ(parseCrateNumber(QStringLiteral(" 0042 ")), 42);
    EXPECT_EQ(parseCrateNumber(QStringLiteral("4300")), 4300);
    // Blanks inside the number, a sign and an exponent are refused. 99999999999 does not fit a
    // 32-bit int and must be refused, not wrapped into range. The last entry is an Arabic-Indic
    // digit, which a Unicode-aware digit test would accept; it is also why the texts are read as
    // UTF-8.
    for (const char *bad : {"", " ", "4301", "-1", "12a", "1 2", "1e3", "99999999999", "٣"})
        EXPECT_THROW(parseCrateNumber(QString::fromUtf8(bad)), std::invalid_argument) << bad;
}

// The number table through the dialog: "Najít" takes the crate the text names,
// or refuses it with the message and stays open.
TEST_F(FindCrateTest, TheDialogReadsTheNumberTable)
{
    for (const CrateNumberCase &c : crateNumberCases) {
        SCOPED_TRACE(c.text.toStdString());
        FindCrateDialog ask;
        // Shown without exec, so no nested event loop runs: the click below returns here and the
        // result can be read straight away.
        ask.show();
        auto *edit = child<QLineEdit>(&ask, QStringLiteral("EditCislo"));
        edit->setText(c.text);
        // A box that shortened or altered the text would make this case test another input than
        // the table names.
        ASSERT_EQ(edit->text(), c.text);
        dialogs.shown.clear();
        // The refusal message opens inside the click, so its answer has to be ready beforehand. A
        // valid number gets none, because no message may appear.
        if (!c.crate)
            dialogs.acknowledge();
        child<QPushButton>(&ask, QStringLiteral("Najit"))->click();
        if (c.crate) {
            EXPECT_EQ(ask.result(), QDialog::Accepted);
            EXPECT_FALSE(ask.isVisible());
            EXPECT_EQ(ask.crate(), *c.crate);
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
        } else {
            EXPECT_TRUE(ask.isVisible());
            EXPECT_EQ(dialogs.texts(),
                      QStringList{QStringLiteral("Číslo bedny musí být celé číslo od 0 do 4300.")});
        }
    }
}

// A long code typed or scanned into the box reaches the rule whole.
TEST_F(FindCrateTest, TheBoxKeepsALongNumberWhole)
{
    FindCrateDialog ask;
    ask.show();
    QApplication::setActiveWindow(&ask);
    auto *edit = child<QLineEdit>(&ask, QStringLiteral("EditCislo"));
    edit->setFocus();
    // Ten characters, more than the four of 4300. A box limited to four would keep "0000", which
    // is the valid crate 0, and the search would run for the wrong crate without any message.
    QTest::keyClicks(edit, QStringLiteral("0000000042"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(ask.result(), QDialog::Accepted);
    EXPECT_EQ(ask.crate(), 42);
}

// Crate 5 stands in one list, ' 005 , 120' of delivery 2, so the main list moves there directly
// and no picker is scripted.
TEST_F(FindCrateTest, OneDeliveryMovesTheMainListToIt)
{
    Program program;
    program.mainWindow().show();
    whenModal(QStringLiteral("FnajitBednu"), [](QWidget *w) {
        // The guard must stay a named local: it closes the window if the script ends with it still
        // open, and without that a failed step would leave the modal loop waiting.
        const auto leave = closeWhenLeftOpen(w);
        typeText(QStringLiteral("0005"));
        press(Qt::Key_Return);
    });
    // Lets the window finish showing first, since a shortcut such as Ctrl+F reaches the active
    // window.
    settle();
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(program.session().FDQuery1.fieldByName(u"id").asInteger(), 2);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

TEST_F(FindCrateTest, SeveralDeliveriesArePickedFromAList)
{
    Program program;
    program.mainWindow().show();
    QStringList rows;
    whenModal(QStringLiteral("FnajitBednu"), [&rows](QWidget *w) {
        const auto leave = closeWhenLeftOpen(w);
        // Registered before Return accepts the number, because the list of deliveries opens as a
        // consequence of that key.
        whenModal(QStringLiteral("FbednaNavozy"), [&rows](QWidget *list) {
            const auto leave = closeWhenLeftOpen(list);
            auto *table = child<QTableWidget>(list, QStringLiteral("Navozy"));
            for (int row = 0; row < table->rowCount(); ++row)
                rows << table->item(row, 0)->text() + u'|' + table->item(row, 1)->text() + u'|' +
                            table->item(row, 2)->text();
            // The newest delivery, id 4, is the first row. One step down reaches id 1, so the
            // final check would fail if Return took the first row regardless of the selection.
            press(Qt::Key_Down);
            press(Qt::Key_Return);
        });
        typeText(QStringLiteral("12"));
        press(Qt::Key_Return);
    });
    child<QAction>(&program.mainWindow(), QStringLiteral("NajitBednu1"))->trigger();
    EXPECT_EQ(rows, QStringList({QStringLiteral("5.9.2024|p4|Farma Lesní"),
                                 QStringLiteral("2.9.2024|p1|Statek Žďár")}));
    EXPECT_EQ(program.session().FDQuery1.fieldByName(u"id").asInteger(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

TEST_F(FindCrateTest, NoDeliveryTellsWhatTheStockSays)
{
    const struct {
        const char *typed;
        QString told;
    } cases[] = {
        {"8", QStringLiteral("Bedna 8 není v seznamu žádného návozu.\rPodle skladu je volná.")},
        {"9", QStringLiteral("Bedna 9 není v seznamu žádného návozu.\rPodle skladu drží partii 24-ABC-1.")},
        {"10", QStringLiteral("Bedna 10 není v seznamu žádného návozu.\rPodle skladu je volná.")},
        {"11", QStringLiteral("Bedna 11 není v seznamu žádného návozu.\rSklad beden ji neeviduje.")},
        {"21", QStringLiteral("Bedna 21 není v seznamu žádného návozu.\rPodle skladu drží zboží bez uvedené "
                              "partie.")},
        {"22", QStringLiteral("Bedna 22 není v seznamu žádného návozu.\rSklad u ní neuvádí zůstatek, není "
                              "tedy známo, zda je volná; naposledy v ní byla partie 24-OLD-3.")},
        {"23", QStringLiteral("Bedna 23 není v seznamu žádného návozu.\rSklad u ní neuvádí zůstatek, není "
                              "tedy známo, zda je volná.")},
    };
    Program program;
    for (const auto &c : cases) {
        dialogs.shown.clear();
        whenModal(QStringLiteral("FnajitBednu"), [&c](QWidget *w) {
            const auto leave = closeWhenLeftOpen(w);
            child<QLineEdit>(w, QStringLiteral("EditCislo"))->setText(QString::fromLatin1(c.typed));
            child<QPushButton>(w, QStringLiteral("Najit"))->click();
        });
        // The position is noted again for each case, as one program serves them all.
        const int before = program.session().FDQuery1.recNo();
        dialogs.acknowledge();
        child<QAction>(&program.mainWindow(), QStringLiteral("NajitBednu1"))->trigger();
        // Fatal on purpose: the next line reads element 0, which exists only if a message was
        // shown.
        ASSERT_EQ(dialogs.shown.size(), 1) << c.typed;
        EXPECT_EQ(dialogs.shown[0].text, c.told);
        EXPECT_EQ(program.session().FDQuery1.recNo(), before) << "the list stays where it was";
    }
}

TEST_F(FindCrateTest, ABadNumberIsRefusedAndTheWindowStaysOpen)
{
    Program program;
    const int before = program.session().FDQuery1.recNo();
    bool stayedOpen = true;
    // Runs the four refusals in a single showing of the window, so it also proves that the box can
    // be used again after a message.
    whenModal(QStringLiteral("FnajitBednu"), [this, &stayedOpen](QWidget *w) {
        const auto leave = closeWhenLeftOpen(w);
        auto *edit = child<QLineEdit>(w, QStringLiteral("EditCislo"));
        for (const char *bad : {"", "4301", "12a", "-3"}) {
            dialogs.acknowledge();
            edit->setText(QString::fromLatin1(bad));
            child<QPushButton>(w, QStringLiteral("Najit"))->click();
            // Accumulates over the loop: a single refusal that closed the window leaves the flag
            // false to the end.
            stayedOpen = stayedOpen && w->isVisible();
        }
        // Leaves through the window's own button, which adds no message; the count of 4 below is
        // one for each bad text.
        child<QPushButton>(w, QStringLiteral("Zpet"))->click();
    });
    child<QAction>(&program.mainWindow(), QStringLiteral("NajitBednu1"))->trigger();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(dialogs.shown.size(), 4);
    for (const Message &m : dialogs.shown) {
        EXPECT_EQ(m.text, QStringLiteral("Číslo bedny musí být celé číslo od 0 do 4300."));
        EXPECT_EQ(m.caption, QStringLiteral("Chyba"));
    }
    EXPECT_EQ(program.session().FDQuery1.recNo(), before);
}

TEST_F(FindCrateTest, ALostServerIsReportedAndChangesNothing)
{
    Program program;
    const int before = program.session().FDQuery1.recNo();
    // Cut after the program has loaded its list, so the loss comes to light in the search itself
    // and not at start.
    db->killConnection(program.session().FDConnection1);
    whenModal(QStringLiteral("FnajitBednu"), [](QWidget *w) {
        const auto leave = closeWhenLeftOpen(w);
        child<QLineEdit>(w, QStringLiteral("EditCislo"))->setText(QStringLiteral("12"));
        child<QPushButton>(w, QStringLiteral("Najit"))->click();
    });
    dialogs.acknowledge();
    child<QAction>(&program.mainWindow(), QStringLiteral("NajitBednu1"))->trigger();
    // Exactly one report: the failed search must not be followed by a second message, such as the
    // one for a crate without a delivery.
    ASSERT_EQ(dialogs.errorReports(), 1);
    EXPECT_TRUE(
        dialogs.shown[0].text.startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(program.session().FDQuery1.recNo(), before);
}

namespace {

// Each list of the list table stored as a delivery of its own: id 100 + its
// place in the table, the newest last.
class FindCrateListsTest : public ::testing::Test {
protected:
    // A separate database keeps these lists apart from the six deliveries of the other fixture,
    // which would otherwise turn up in the expected results.
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("findcratelists"));
        int id = 100;
        for (const CrateListCase &c : crateListCases) {
            // The list is bound as a parameter, so its blanks, tabs or quotes need no escaping.
            // All rows share one date, so the order newest first has to come from id or poradi,
            // which rise together.
            db->exec(QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, bedny, poradi) "
                                    "values (?, '2024-10-01', ?, ?, ?)"),
                     {id, QStringLiteral("L%1").arg(id), c.bedny, id});
            ++id;
        }
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    static TestDatabase *db;
};
TestDatabase *FindCrateListsTest::db = nullptr;

} // namespace

// Secures the ground for the next test: if the column changed or cut a list, the finder would be
// judged on another text than the table holds.
TEST_F(FindCrateListsTest, EachListIsStoredAsWritten)
{
    int id = 100;
    for (const CrateListCase &c : crateListCases)
        EXPECT_EQ(db->scalar(QStringLiteral("select bedny from pp_bedny where id = ?"), {id++}).toString(),
                  c.bedny);
}

// For every crate, the finder gives exactly the deliveries whose list the table
// says holds it, newest first.
TEST_F(FindCrateListsTest, TheFinderFindsExactlyTheListsThatHoldEachCrate)
{
    for (int crate = 0; crate <= maxCrateNumber; ++crate) {
        QList<int> expected;
        // Walks the table backwards because later entries have higher ids and count as newer;
        // entry 0 is id 100, entry 3 is id 103, as in the set-up. The index is signed so that the
        // loop can end below zero.
        for (int i = int(std::size(crateListCases)) - 1; i >= 0; --i)
            if (crateListCases[i].crates.contains(crate))
                expected << 100 + i;
        EXPECT_EQ(ids(findCrateDeliveries(db->connection(), crate)), expected) << crate;
    }
}

// "Mapa beden" from the main window shows the stock and picks nothing.
TEST_F(FindCrateTest, TheMapFromTheMainWindowIsReadOnly)
{
    Program program;
    program.mainWindow().show();
    // The checks sit inside the script, so without this flag the test would pass even if the map
    // never opened.
    bool shown = false;
    whenModal(QStringLiteral("FmapaBeden"), [&shown](QWidget *w) {
        const auto leave = closeWhenLeftOpen(w);
        shown = true;
        auto *map = static_cast<CrateMapDialog *>(w);
        // An empty onPick is what makes the map read-only here: there is nobody to hand a picked
        // crate to.
        EXPECT_FALSE(map->onPick);
        // Follows from the stock rows of the fixture: crate 9 has balance 2, crate 8 has balance
        // 0.
        EXPECT_EQ(map->view()->stockState(9), StockState::Holding);
        EXPECT_EQ(map->view()->stockState(8), StockState::Free);
        EXPECT_FALSE(map->view()->hasDeliveryCrates());
        map->close();
    });
    child<QAction>(&program.mainWindow(), QStringLiteral("MapaBeden1"))->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}
