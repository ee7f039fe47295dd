/*
 * Drives a dialog that lists one column of the applications, narrows the list by a typed phrase
 * and hands the chosen row's id back in vyhl. A test sets the column and the conditions and then
 * shows the dialog, which runs FDQuery2; key events in the search box stop and start Timer1, and
 * its timeout brings the filtered refresh. The tests watch that refresh through a signal spy and
 * compare the query's rows with the grid. The database is built once and shared by the suite,
 * while session, connection and dialog are new for each test. Messages are taken by scripted
 * dialogs, whose answers have to be queued before the step that brings the message up.
 */
#include "applications/ColumnSearchDialog.h"
#include "common/Session.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/DbGrid.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vorlina;
using vorlina::test::TestDatabase;

namespace {

// The default condition: column, operator, value, and whether the value is to be bound as an
// integer. With the seeded rows it lets through ids 1, 2, 3, 4, 7 and 8; row 5 belongs to 2023 and
// row 6 has an empty rok, so six rows is the unfiltered count in these tests.
const QList<TPodminka> year2024{{QStringLiteral("rok"), QStringLiteral("="), QStringLiteral("2024"), false}};

// Holds one dialog with its session and the helpers that read its rows. The database outlives the
// single test, so a test that changed rows here would change what the next ones find; those below
// only select from it.
class HledatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the first test of the suite; the row ids and names expected below all
        // come from this script.
        db = new TestDatabase(QStringLiteral("hledat"), {QStringLiteral("prih_seznam.sql")});
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    void SetUp() override
    {
        // The connection is opened before the dialog is made, because showing the dialog runs its
        // query on this session.
        connection.params() = db->params();
        connection.open();
        f = new TFhledat(session);
        grid = f->findChild<DbGrid *>(QStringLiteral("DBGrid1"));
        edit = f->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        // A failed assertion in SetUp keeps the test body from running, so the tests can use grid
        // and edit without checking them for null.
        ASSERT_NE(grid, nullptr);
        ASSERT_NE(edit, nullptr);
        // A refresh of the list shows itself as another afterOpen of FDQuery2, so the length of
        // this spy is the number of refreshes.
        refreshes = std::make_unique<QSignalSpy>(f->FDQuery2, &data::Query::afterOpen);
    }
    // The dialog was built on the session, so it is deleted here, while the fixture's members
    // still exist. The grid and the edit belong to it and go with it.
    void TearDown() override { delete f; }

    void open(const QString &sloup, const QList<TPodminka> &podminky = year2024)
    {
        // Column and conditions have to be in place before show(), since showing is what builds
        // and opens the query.
        f->sloup = sloup;
        f->podminky = podminky;
        f->setWindowTitle(QStringLiteral("    vyhledat v ") + sloup);
        f->show();
        // Opening the list signals afterOpen too. Clearing the spy afterwards makes the count
        // start at zero, so a later entry can only come from a refresh.
        refreshes->clear();
    }
    QPushButton *button(const char *name) const
    {
        return f->findChild<QPushButton *>(QString::fromLatin1(name));
    }

    // The shown rows as "id|nazev", checked against what the grid shows.
    QStringList shown() const
    {
        QStringList rows;
        // A closed query gives the same empty list as an open one without rows; tests that care
        // about the difference check active() themselves.
        if (!f->FDQuery2->active())
            return rows;
        // Field 0 is the id and field 1 the searched column. The grid has a single column, so the
        // id can be read only from the query.
        for (int pos = 0; pos < f->FDQuery2->recordCount(); ++pos)
            rows << f->FDQuery2->textAt(pos, 0) + u'|' + f->FDQuery2->displayTextAt(pos, 1);
        // Compares the grid's row count with the query's on each call that finds the query open,
        // so a grid left behind by the filter fails whichever test reads the rows.
        EXPECT_EQ(grid->model()->rowCount(), rows.size());
        return rows;
    }
    QStringList shownNames() const
    {
        QStringList names;
        for (const QString &row : shown())
            names << row.section(u'|', 1);
        return names;
    }
    int rowOf(const QString &id) const
    {
        // Looks in the rows as filtered at the moment; an id that is filtered out gives -1. Rows
        // are sought by id because two of them share the name PŠENICE OZIMÁ.
        for (int pos = 0; pos < f->FDQuery2->recordCount(); ++pos)
            if (f->FDQuery2->textAt(pos, 0) == id)
                return pos;
        return -1;
    }

    // One key going down and up in the search box, as a keyboard would send it.
    void key(QEvent::Type type, int code, const QString &text, bool autoRepeat = false)
    {
        // One call sends one event, so a full stroke takes two calls. sendEvent delivers it before
        // returning, which lets the caller check the timer on the very next line.
        QKeyEvent event(type, code, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(edit, &event);
    }
    // Waits for the timer's refresh of the list; one that never comes fails the test.
    void waitForRefresh()
    {
        // The wait runs the event loop, without which the timer could not fire. The assertion
        // leaves only this helper, so after a timeout the calling test still goes on to its next
        // checks.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !refreshes->isEmpty(); }, 30000)) << "no refresh";
    }

    static TestDatabase *db;
    Session session;
    // Refers into session and therefore has to be declared after it.
    data::Connection &connection = session.FDConnection1;
    TFhledat *f = nullptr;
    DbGrid *grid = nullptr;
    QLineEdit *edit = nullptr;
    std::unique_ptr<QSignalSpy> refreshes;
    test::ScriptedDialogs dialogs;
};
TestDatabase *HledatTest::db = nullptr;

} // namespace

TEST_F(HledatTest, WindowLayout)
{
    EXPECT_EQ(f->objectName(), QStringLiteral("Fhledat"));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    EXPECT_EQ(f->minimumSize(), QSize(1040, 684));
    EXPECT_EQ(f->maximumSize(), QSize(1040, 684));
    EXPECT_FALSE(f->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(f->windowFlags() & Qt::WindowCloseButtonHint);
    for (QWidget *x : {static_cast<QWidget *>(edit), static_cast<QWidget *>(grid),
                       static_cast<QWidget *>(button("Button1"))}) {
        EXPECT_EQ(x->font().family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(x->font().pixelSize(), 15);
    }
    EXPECT_EQ(f->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Vyhledat frázi"));
    EXPECT_EQ(edit->width(), 500);
    EXPECT_EQ(button("Button1")->text(), QStringLiteral("převzít"));
    EXPECT_EQ(button("Button2")->text(), QStringLiteral("zpět"));
    EXPECT_EQ(button("Button3")->text(), QStringLiteral("smazat"));
    // In a QDialog, Enter presses a default or auto-default button. With neither set, Enter in the
    // search box does not take over a row or close the window.
    for (const char *name : {"Button1", "Button2", "Button3"})
        EXPECT_FALSE(button(name)->isDefault() || button(name)->autoDefault()) << name;
    EXPECT_TRUE(grid->horizontalHeader()->isHidden());
    EXPECT_TRUE(grid->verticalHeader()->isHidden());
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The selected row has to look the same when it is painted with the palette's inactive
    // colours.
    EXPECT_EQ(grid->palette().color(QPalette::Inactive, QPalette::Highlight),
              grid->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(f->Timer1->interval(), 500);

    QStringList focusOrder;
    const QStringList named{"DBGrid1", "Edit1", "Button1", "Button2", "Button3"};
    // The focus chain is a ring through all the window's widgets, inner ones included, so the walk
    // skips names it does not look for and stops once all five have been met.
    for (QWidget *x = grid; focusOrder.size() < named.size(); x = x->nextInFocusChain())
        if (named.contains(x->objectName()) && !focusOrder.contains(x->objectName()))
            focusOrder << x->objectName();
    EXPECT_EQ(focusOrder, named);

    open(QStringLiteral("NAZ_DRU"));
    EXPECT_FALSE(button("Button3")->isEnabled());
    EXPECT_EQ(f->focusWidget(), edit);
    // Opening alone schedules no refresh; that takes a key event in the box.
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_EQ(grid->model()->columnCount(), 1);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(HledatTest, OpeningListsTheColumnOfEveryApplicationInOrder)
{
    open(QStringLiteral("NAZ_DRU"));
    EXPECT_EQ(f->vyhl, QString());
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(shownNames(),
              (QStringList{"", "ECMEN", "HRÁCH", "JEČMEN JARNÍ", "PŠENICE OZIMÁ", "PŠENICE OZIMÁ"}));
    QStringList ids;
    for (const QString &row : shown())
        ids << row.section(u'|', 0, 0);
    // The first four names are distinct, so their order is fixed. Ids 1 and 3 have equal names and
    // may come either way round, hence the comparison as a set.
    EXPECT_EQ(ids.mid(0, 4), (QStringList{"8", "7", "4", "2"}));
    EXPECT_EQ(QSet<QString>(ids.begin() + 4, ids.end()),
              (QSet<QString>{"1", "3"})); // equal values: one line each
    f->done(0);

    // Every condition is bound: integers as integers, texts as texts, hostile ones too.
    const struct {
        // Several conditions must hold together: rok 2024 with id from 4 up to but not including 8
        // leaves 4 and 7, as 5 and 6 fail on rok. The value with the quoted OR finds nothing
        // because no rok equals that whole text; read as SQL it would have matched rows.
        QList<TPodminka> podminky;
        QStringList rows; // in id order
    } cases[] = {
        {{{"ICO", "=", "11111111", false}, {"DRUH", "=", "1", true}},
         {"1|PŠENICE OZIMÁ", "3|PŠENICE OZIMÁ", "5|PŠENICE OZIMÁ"}},
        {{{"rok", "=", "2024", false}, {"id", ">=", "4", true}, {"id", "<", "8", true}},
         {"4|HRÁCH", "7|ECMEN"}},
        {{{"rok", "=", "", false}}, {"6|JEČMEN OZIMÝ"}},
        {{{"rok", "=", "2024' OR '1'='1", false}}, {}},
        {{{"NAZ_DRU", "<>", "x'); drop table prih; --", false}, {"rok", "=", "2023", false}},
         {"5|PŠENICE OZIMÁ"}},
        {{},
         {"1|PŠENICE OZIMÁ", "2|JEČMEN JARNÍ", "3|PŠENICE OZIMÁ", "4|HRÁCH", "5|PŠENICE OZIMÁ",
          "6|JEČMEN OZIMÝ", "7|ECMEN", "8|"}},
    };
    for (const auto &c : cases) {
        // The column is given in lower case here and in capitals above; both are accepted.
        open(QStringLiteral("naz_dru"), c.podminky);
        QStringList rows = shown();
        // Ids have one digit, so sorting the texts sorts by id, whatever order the list has.
        rows.sort();
        EXPECT_EQ(rows, c.rows);
        f->done(0);
    }
    // Still eight rows, so the "drop table" text was compared as a value and not executed.
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from prih")).toInt(), 8);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(HledatTest, ARefusedColumnOrConditionNeverReachesAStatement)
{
    const QStringList columns{"heslo", "NAZ_DRU FROM prih; drop table prih; --", "NAZ_DRU`", "",
                              "id,(select 1)"};
    QStringList reports;
    for (const QString &sloup : columns) {
        // A leftover value shows that opening empties vyhl even when the column is refused and no
        // query runs.
        f->vyhl = QStringLiteral("stale");
        // The report comes up inside open(), so its acknowledgement is queued first.
        dialogs.acknowledge();
        open(sloup);
        EXPECT_FALSE(f->FDQuery2->active());
        EXPECT_EQ(f->vyhl, QString());
        f->done(0);
        reports << QStringLiteral("Sloupec „%1“ nelze prohledat: seznam přihlášek takový sloupec nemá.")
                       .arg(sloup);
    }
    // Two answers for the next two openings. There the searched column is accepted, and it is the
    // condition that is refused: first for its column, then for a value marked as integer that is
    // not one.
    dialogs.acknowledge(2);
    open(QStringLiteral("NAZ_DRU"), {{"NAZ_DRU = NAZ_DRU OR rok", "=", "x", false}});
    EXPECT_FALSE(f->FDQuery2->active());
    f->done(0);
    open(QStringLiteral("NAZ_DRU"), {{"id", "=", "1 OR 1=1", true}});
    EXPECT_FALSE(f->FDQuery2->active());
    f->done(0);
    reports << QStringLiteral(
                   "Podmínku na sloupec „NAZ_DRU = NAZ_DRU OR rok“ nelze použít: seznam takový sloupec nemá.")
            << QStringLiteral("Hodnota „1 OR 1=1“ sloupce id není celé číslo.");

    // Equality of the whole list also proves that each refused opening brought exactly one
    // message, in this order.
    EXPECT_EQ(dialogs.texts(), reports);
    for (const Message &m : dialogs.shown)
        EXPECT_EQ(m.source, MessageSource::ErrorReport);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from prih")).toInt(), 8);
}

TEST_F(HledatTest, TheTypedPhraseFiltersAfterTheTimer)
{
    // The phrase may stand anywhere in the name: "ečmen j" starts at the second letter of JEČMEN
    // JARNÍ, and "e o" spans the gap in PŠENICE OZIMÁ. Two spaces find nothing, as no listed name
    // has two in a row.
    const struct {
        QString typed;
        QStringList names;
    } cases[] = {
        {"ečmen j", {"JEČMEN JARNÍ"}}, // lower case with diacritics finds the capitals
        {"ecmen", {"ECMEN"}},          // letters with and without diacritics differ
        {"pšen", {"PŠENICE OZIMÁ", "PŠENICE OZIMÁ"}},
        {"e o", {"PŠENICE OZIMÁ", "PŠENICE OZIMÁ"}}, // a space counts like any character
        {"  ", {}},
        {"h", {"HRÁCH"}},
        {"xyz", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        open(QStringLiteral("NAZ_DRU"));
        test::typeText(edit, c.typed);
        EXPECT_EQ(edit->text(), c.typed);
        EXPECT_TRUE(f->Timer1->isActive());
        EXPECT_EQ(refreshes->size(), 0); // nothing until the timer fires
        // Until the timer fires the list still shows the six rows of 2024.
        EXPECT_EQ(shown().size(), 6);
        waitForRefresh();
        EXPECT_FALSE(f->Timer1->isActive());
        EXPECT_EQ(shownNames(), c.names);
        // Closing drops the filter and empties the box, so the next phrase starts from the full
        // list.
        f->done(0);
    }
}

TEST_F(HledatTest, EachKeyPressStopsTheTimerAndEachReleaseStartsIt)
{
    open(QStringLiteral("NAZ_DRU"));
    edit->setText(QStringLiteral("hr")); // a changed text alone does not filter
    EXPECT_FALSE(f->Timer1->isActive());

    // A held key: one press, then auto-repeated release and press pairs, then the release.
    key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("á"));
    EXPECT_FALSE(f->Timer1->isActive());
    // Each round sends the release before the press, as auto-repeat does, so the timer is started
    // and stopped ten times without getting the chance to run out.
    for (int k = 0; k < 10; ++k) {
        key(QEvent::KeyRelease, Qt::Key_A, QStringLiteral("á"), true);
        EXPECT_TRUE(f->Timer1->isActive());
        key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("á"), true);
        EXPECT_FALSE(f->Timer1->isActive());
    }
    key(QEvent::KeyRelease, Qt::Key_A, QStringLiteral("á"));
    EXPECT_TRUE(f->Timer1->isActive());
    waitForRefresh();
    // The timer fires once: stopped by its refresh, nothing is left to bring another.
    EXPECT_FALSE(f->Timer1->isActive());
    // Twenty-two key events, but one refresh: only the last release left the timer running.
    EXPECT_EQ(refreshes->size(), 1);
    // Two letters set at the start, one from the first press and ten from the repeated ones: "hr"
    // followed by eleven "á".
    EXPECT_EQ(edit->text(), QStringLiteral("hrááááááááááá"));
    EXPECT_EQ(shownNames(), QStringList());

    // A key that changes nothing refreshes all the same, with the box as it is then.
    edit->setText(QStringLiteral("hrá"));
    // The earlier refresh is still recorded; without clearing it the wait below would return at
    // once.
    refreshes->clear();
    key(QEvent::KeyPress, Qt::Key_Shift, QString());
    key(QEvent::KeyRelease, Qt::Key_Shift, QString());
    waitForRefresh();
    EXPECT_EQ(shownNames(), QStringList{"HRÁCH"});
}

TEST_F(HledatTest, TakingOverAndClosing)
{
    // A double click takes the line's id over.
    open(QStringLiteral("NAZ_DRU"));
    test::typeText(edit, QStringLiteral("c"));
    waitForRefresh();
    // "c" is found in ECMEN, HRÁCH and PŠENICE, but not in JEČMEN JARNÍ, whose only similar letter
    // is Č.
    ASSERT_EQ(shownNames(), (QStringList{"ECMEN", "HRÁCH", "PŠENICE OZIMÁ", "PŠENICE OZIMÁ"}));
    // The position in the query serves as the grid's row, which holds because the two show the
    // same rows in the same order.
    const QRect cell = grid->visualRect(grid->model()->index(rowOf(QStringLiteral("4")), 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_FALSE(f->isVisible());
    // 1 is QDialog::Accepted; the caller learns which row was taken from vyhl.
    EXPECT_EQ(f->result(), 1);
    EXPECT_EQ(f->vyhl, QStringLiteral("4"));
    // Closed: result closed, filter off, box empty.
    EXPECT_FALSE(f->FDQuery2->active());
    EXPECT_FALSE(f->FDQuery2->filtered());
    EXPECT_EQ(edit->text(), QString());

    // Opened again: an empty box and the whole result; "převzít" takes the current row.
    open(QStringLiteral("NAZ_DRU"));
    EXPECT_EQ(f->vyhl, QString());
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(shown().size(), 6);
    // Moves the query's current record without touching the grid, as the button takes the id from
    // that record.
    f->FDQuery2->setRecNo(rowOf(QStringLiteral("2")));
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    EXPECT_EQ(f->result(), 1);
    EXPECT_EQ(f->vyhl, QStringLiteral("2"));

    // "zpět" and the close box leave vyhl empty.
    open(QStringLiteral("NAZ_DRU"));
    f->FDQuery2->setRecNo(rowOf(QStringLiteral("7")));
    button("Button2")->click();
    EXPECT_EQ(f->result(), int(QDialog::Rejected));
    EXPECT_EQ(f->vyhl, QString());
    open(QStringLiteral("NAZ_DRU"));
    f->close();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->vyhl, QString());

    // Nothing shown: "převzít" gives an empty vyhl.
    open(QStringLiteral("NAZ_DRU"), {{"rok", "=", "1999", false}});
    button("Button1")->click();
    // The result is 1 even though no row was there to take, so a caller has to look at vyhl and
    // not at the result alone.
    EXPECT_EQ(f->result(), 1);
    EXPECT_EQ(f->vyhl, QString());

    // A refresh still pending when the window closes never runs.
    open(QStringLiteral("NAZ_DRU"));
    test::typeText(edit, QStringLiteral("x"));
    button("Button2")->click();
    // Closing stops the timer that the typed "x" had started; otherwise it would run out on a
    // closed window.
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}
