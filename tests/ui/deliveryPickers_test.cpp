/*
 * Drives the delivery entry window through its partner search, item search and application list,
 * and compares the text of its boxes before and after each pick with rows of a fixture database.
 * The pickers are modal, so a click returns only once the dialog has closed: a test first arms a
 * handler, then clicks, then checks what the handler stored through references. Expected contents
 * are built by laying a few changed boxes over a baseline map, so one comparison covers both the
 * boxes that change and those that must not. The last test leaves the shared fixture and runs the
 * whole program from the main window by key presses alone, down to the rows written to the
 * database.
 */
#include "app/MainWindow.h"
#include "app/Program.h"
#include "applications/ApplicationListDialog.h"
#include "common/Session.h"
#include "crates/CrateFillingDialog.h"
#include "delivery/DeliveryEntryDialog.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Fonts.h"
#include "search/RecordSearch.h"
#include "support/KeyboardDriver.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionOnDatabase.h"
#include "support/SharedSettings.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace vorlina;
using vorlina::test::closeWhenLeftOpen;
using vorlina::test::focusName;
using vorlina::test::press;
using vorlina::test::ScriptedDialogs;
using vorlina::test::settle;
using vorlina::test::tabTo;
using vorlina::test::TestDatabase;
using vorlina::test::typeText;
using vorlina::test::whenModal;

namespace {

using Boxes = std::map<QString, QString>;

// Every box of the window but the date box.
const QStringList boxNames = {
    QStringLiteral("EditROK"),        QStringLiteral("EditPARTIE"),     QStringLiteral("EditPODNIK"),
    QStringLiteral("EditPARTIECELA"), QStringLiteral("EditDRUH"),       QStringLiteral("EditODRUDA"),
    QStringLiteral("EditNAZ_DRU"),    QStringLiteral("EditNAZ_ODRU"),   QStringLiteral("EditSTUPEN"),
    QStringLiteral("EditNOMENKLA"),   QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("EditICO"),
    QStringLiteral("EditNAZEVPODNI"), QStringLiteral("EditKODPAR"),     QStringLiteral("EditSIDLO"),
    QStringLiteral("EditULICECISLO"), QStringLiteral("EditPSC"),        QStringLiteral("EditPOSTA")};

// The lines of the two search lists, in the order of nazev2; a NULL nazev2 sorts first.
const QStringList partnerLines = {QStringLiteral(" Jihlava Jihlava 44444444"),
                                  QStringLiteral("Agro Třebíč Třebíč Třebíč-město 22222222"),
                                  QStringLiteral("Zemědělská a.s. Brno Brno 11111111")};
// A NULL part adds no text but its separators stay. The oat item has no variety, so two spaces
// stand between "OVES" and "C1", and the partner without a name starts with a space. The direct
// search test types these lines in full, so the spaces matter.
const QStringList itemLines = {QStringLiteral("OVES  C1 BIO"), QStringLiteral("JEČMEN JARNÍ Bojos C2"),
                               QStringLiteral("PŠENICE OZIMÁ Bohemia C1"),
                               QStringLiteral("PŠENICE OZIMÁ Julie E BIO")};

// Application 1 of the fixture, as the application picker fills it.
const Boxes application1 = {{QStringLiteral("EditROK"), QStringLiteral("2024")},
                            {QStringLiteral("EditPARTIE"), QStringLiteral("45")},
                            {QStringLiteral("EditPODNIK"), QStringLiteral("123")},
                            {QStringLiteral("EditPARTIECELA"), QStringLiteral("24-123-45")},
                            {QStringLiteral("EditICO"), QStringLiteral("11111111")},
                            {QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Zemědělská a.s.")},
                            {QStringLiteral("EditSIDLO"), QStringLiteral("Brno")},
                            {QStringLiteral("EditULICECISLO"), QStringLiteral("Polní 1")},
                            {QStringLiteral("EditPSC"), QStringLiteral("60200")},
                            {QStringLiteral("EditPOSTA"), QStringLiteral("Brno")},
                            {QStringLiteral("EditKODPAR"), QStringLiteral("K1")},
                            {QStringLiteral("EditNOMENKLA"), QStringLiteral("P100")},
                            {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Pšenice ozimá Bohemia C1")},
                            {QStringLiteral("EditDRUH"), QStringLiteral("1")},
                            {QStringLiteral("EditODRUDA"), QStringLiteral("11")},
                            {QStringLiteral("EditNAZ_DRU"), QStringLiteral("PŠENICE OZIMÁ")},
                            {QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia")},
                            {QStringLiteral("EditSTUPEN"), QStringLiteral("C1")}};

// Takes the base map by value, so a shared constant such as application1 is never altered. A name
// already present is overwritten and an unknown one is inserted; a misspelt box name therefore
// makes the comparison with boxes() fail, because map equality also compares the keys.
Boxes with(Boxes boxes, const Boxes &changes)
{
    for (const auto &[name, text] : changes)
        boxes[name] = text;
    return boxes;
}

// Gives one "name=text" line per box, sorted by name since the map is ordered. It serves as the
// failure message, so that two runs can be compared line by line.
std::string show(const Boxes &boxes)
{
    QStringList lines;
    for (const auto &[name, text] : boxes)
        lines << name + QStringLiteral("=") + text;
    return lines.join(u'\n').toStdString();
}

// What the search dialog showed, read while it was open.
struct SearchSeen {
    // Stays false when the handler never ran. The other fields then hold only their defaults, so
    // this one has to be asserted before them.
    bool shown = false;
    QStringList entries;
    QString okCaption;
    QString caption;
    int width = 0;
    bool partMatching = false;
    QString templateText;
    // Kept for comparing addresses after the dialog has closed.
    QWidget *parent = nullptr;
    // Number of TVuDBSearch children of the entry window while the dialog is open. One is expected
    // then and none afterwards, which shows that a pick does not leave its search component
    // behind.
    int components = 0;
    // True when either of the two list queries is active; it does not tell which one.
    bool listOpen = false;
    bool arrowCursor = false;
    // Whether the ckExtendedSearch box is enabled. Direct search is reached by clearing that box,
    // so a disabled box would lock the user into the list mode.
    bool directSearchReachable = false;
};

// Gives each test a fresh entry window with recognisable text in its boxes, on a database shared
// by the suite.
class PickersTest : public test::SessionOnDatabase {
protected:
    // GoogleTest runs this once before the first test of the suite, so the tests share one
    // database while SetUp builds new windows for each of them.
    static void SetUpTestSuite()
    {
        createDatabase(QStringLiteral("pickers"), {QStringLiteral("pickers.sql")});
    }

    void SetUp() override
    {
        // A fatal assertion returns only from the function it stands in. Without this wrapper a
        // failure in the base SetUp would let the lines below go on with a session that was not
        // set up.
        ASSERT_NO_FATAL_FAILURE(SessionOnDatabase::SetUp());
        // Created before the form, which takes a reference to it.
        applications = std::make_unique<TFprih>(session);
        form = std::make_unique<TFvstup>(session, *applications);
        // Set before load, so that the date box reads 5.3.2024 on whatever day the tests run;
        // several tests compare that text and derive the year 2024 from it.
        form->now = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 9)); };
        ASSERT_TRUE(form->load(0));
        form->show();
        // Each box gets its own name in angle brackets, for example "<EditICO>". A box left alone
        // can then be told from one that was emptied or filled, which would be impossible if the
        // boxes started out empty.
        for (const QString &name : boxNames)
            box(name)->setText(QStringLiteral("<") + name + u'>');
        // Read back from the window instead of being built from the names, so the baseline is what
        // the boxes really hold.
        before = boxes();
    }
    // Releases the windows in the reverse order of their creation: the form was built on the
    // application list and must not outlive it.
    void TearDown() override
    {
        form.reset();
        applications.reset();
    }

    QLineEdit *box(const QString &name) const { return test::child<QLineEdit>(form.get(), name); }
    // The date box is kept apart from boxNames because no pick may change it; tests compare it on
    // its own.
    DateEdit *dateBox() const { return form->findChild<DateEdit *>(QStringLiteral("DateEdit1")); }
    // Does not return while a dialog opened by the button is still up, because the modal loop runs
    // inside the mouse event. The handler that answers the dialog must therefore be armed before
    // this call.
    void click(const QString &button) const
    {
        QTest::mouseClick(form->findChild<QPushButton *>(button), Qt::LeftButton);
    }
    // Takes a snapshot of the boxes in boxNames. Tests take one before the click and compare it
    // with a second one after it.
    Boxes boxes() const
    {
        Boxes texts;
        for (const QString &name : boxNames)
            texts[name] = box(name)->text();
        return texts;
    }
    // The queries behind the search lists are children of the window and are found by object name.
    // They should be active while a dialog is open and closed again after it.
    data::Query *list(const char *name) const { return form->findChild<data::Query *>(QLatin1String(name)); }

    // Answers the search dialog: reads it, types into its template and confirms
    // with Enter, or cancels with "storno".
    void inSearch(SearchSeen &seen, const QString &typed, bool confirm = true)
    {
        // The handler runs after inSearch has returned, so the typed text and the confirm flag are
        // captured by value. The seen struct is captured by reference and must live until the
        // click that opens the dialog has returned.
        whenModal(QStringLiteral("SearchForm2"), [this, &seen, typed, confirm](QWidget *d) {
            // Closes the dialog if the handler ends with it still open. Otherwise the click that
            // opened it would never return and the test run would hang.
            const auto leave = closeWhenLeftOpen(d);
            seen.shown = true;
            const QAbstractItemModel *model =
                d->findChild<QListView *>(QStringLiteral("lbfindvalues"))->model();
            // The list is read before anything is typed, so the entries are those the dialog
            // opened with.
            for (int row = 0; row < model->rowCount(); ++row)
                seen.entries << model->index(row, 0).data().toString();
            seen.okCaption = d->findChild<QPushButton *>(QStringLiteral("btok"))->text();
            seen.caption = d->windowTitle();
            seen.width = d->frameGeometry().width();
            seen.partMatching = d->findChild<QCheckBox *>(QStringLiteral("ckContext"))->isChecked();
            seen.directSearchReachable =
                d->findChild<QCheckBox *>(QStringLiteral("ckExtendedSearch"))->isEnabled();
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("edtemplate"));
            seen.templateText = edit->text();
            seen.parent = d->parentWidget();
            seen.components = int(form->findChildren<TVuDBSearch *>().size());
            seen.listOpen = list("FDQuery4adresar")->active() || list("FDQuery4cenik")->active();
            // overrideCursor() is null when no override is set, so a missing override counts as
            // false here and is not dereferenced.
            seen.arrowCursor =
                QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
            // Typing comes after all the reading, because it can change the template and the
            // selected line.
            QTest::keyClicks(edit, typed);
            if (confirm)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                d->findChild<QPushButton *>(QStringLiteral("btcancel"))->click();
        });
    }

    // Answers the application list: records the boxes handed to it, then lists the
    // given year and takes over the application id (0: whatever the list shows),
    // or goes back with "Zpět" when id is negative.
    void inApplications(QStringList &handed, const QString &year, int id)
    {
        // The year and id are copied for the later run of the handler; handed is a reference and
        // must outlive the click.
        whenModal(QStringLiteral("Fprih"), [&handed, year, id](QWidget *w) {
            const auto leave = closeWhenLeftOpen(w);
            auto *list = static_cast<TFprih *>(w);
            // Read before the filter boxes are overwritten below, so it shows what the entry
            // window passed on. The order is year, application, IČO, and the expected lists use
            // the same order.
            handed = {list->EditROK()->text(), list->EditPARTIE()->text(), list->EditICO()->text()};
            // Going back comes after the recording, so a test can check the handed values without
            // taking over a row. The year argument is not used on this path.
            if (id < 0) {
                list->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
                return;
            }
            // With the other two filters emptied, the year alone decides which rows are listed,
            // whatever the entry window handed over. Enter in the year box applies the filter.
            list->EditROK()->setText(year);
            list->EditPARTIE()->clear();
            list->EditICO()->clear();
            QTest::keyClick(list->EditROK(), Qt::Key_Return);
            // With id 0 no row is chosen, and "Převzít" acts on whatever the list holds, which may
            // be nothing.
            if (id > 0) {
                auto *grid = list->findChild<DbGrid *>(QStringLiteral("DBGrid1"));
                // The loop reads the id by row position and moves the grid when it matches, as a
                // user would choose a row.
                const int idField = list->FDQuery1->fieldByName(u"id").index();
                for (int pos = 0; pos < list->FDQuery1->recordCount(); ++pos)
                    if (list->FDQuery1->textAt(pos, idField).toInt() == id)
                        grid->setCurrentIndex(grid->model()->index(pos, 0));
                // Checks that moving the grid also moved the query's current record, which has to
                // be the wanted application before it is taken over. It also fails when the id is
                // not in the list.
                EXPECT_EQ(list->FDQuery1->fieldByName(u"id").asInteger(), id);
            }
            list->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
        });
    }

    // Collects the message boxes raised during a test. Most tests end by checking that it is
    // empty, so an unexpected message fails them even when the boxes look right.
    ScriptedDialogs dialogs;
    std::unique_ptr<TFprih> applications;
    // Declared after the application list, so it is also destroyed first when TearDown did not run
    // to release both.
    std::unique_ptr<TFvstup> form;
    Boxes before;
};

} // namespace

// Each pick fills its own group of boxes from the chosen row and leaves the other
// group, the year, the application and the lot designation as they were.
TEST_F(PickersTest, PartnerAndItemPicksFillTheirGroupOnly)
{
    // The typed texts cover the ways a line can match: "agro" differs in case from "Agro Třebíč",
    // "44444444" stands at the end of its line, and "Julie" in the middle. A partner fills five
    // boxes and leaves street and postcode alone; an item fills seven.
    const struct {
        const char *button;
        QStringList lines;
        QString typed;
        Boxes filled;
    } cases[] = {
        {"BtnA",
         partnerLines,
         QStringLiteral("agro"),
         {{QStringLiteral("EditICO"), QStringLiteral("22222222")},
          {QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Agro Třebíč")},
          {QStringLiteral("EditSIDLO"), QStringLiteral("Třebíč")},
          {QStringLiteral("EditPOSTA"), QStringLiteral("Třebíč-město")},
          {QStringLiteral("EditKODPAR"), QStringLiteral("K2")}}},
        // A partner without a name: its line stays readable and the name box empties.
        {"BtnA",
         partnerLines,
         QStringLiteral("44444444"),
         {{QStringLiteral("EditICO"), QStringLiteral("44444444")},
          {QStringLiteral("EditNAZEVPODNI"), QString()},
          {QStringLiteral("EditSIDLO"), QStringLiteral("Jihlava")},
          {QStringLiteral("EditPOSTA"), QStringLiteral("Jihlava")},
          {QStringLiteral("EditKODPAR"), QStringLiteral("K4")}}},
        {"suiButton12",
         itemLines,
         QStringLiteral("Julie"),
         {{QStringLiteral("EditDRUH"), QStringLiteral("1")},
          {QStringLiteral("EditODRUDA"), QStringLiteral("12")},
          {QStringLiteral("EditNAZ_DRU"), QStringLiteral("PŠENICE OZIMÁ")},
          {QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Julie")},
          {QStringLiteral("EditSTUPEN"), QStringLiteral("E")},
          {QStringLiteral("EditNOMENKLA"), QStringLiteral("P200")},
          {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Pšenice ozimá Julie E BIO")}}},
        {"suiButton12",
         itemLines,
         QStringLiteral("oves"),
         {{QStringLiteral("EditDRUH"), QStringLiteral("3")},
          {QStringLiteral("EditODRUDA"), QStringLiteral("31")},
          {QStringLiteral("EditNAZ_DRU"), QStringLiteral("OVES")},
          {QStringLiteral("EditNAZ_ODRU"), QString()},
          {QStringLiteral("EditSTUPEN"), QStringLiteral("C1")},
          {QStringLiteral("EditNOMENKLA"), QStringLiteral("B300")},
          {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Oves bez odrůdy")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button + (u' ' + c.typed).toStdString());
        // The cases share one window, so the markers are put back first. Otherwise values from the
        // previous pick could pass for boxes filled or kept by this one.
        for (const auto &[name, text] : before)
            box(name)->setText(text);
        SearchSeen seen;
        inSearch(seen, c.typed);
        click(QLatin1String(c.button));

        // Stops here if no dialog came up, since the checks below would then compare defaults.
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.entries, c.lines) << "hidden rows left out, NULL parts readable";
        EXPECT_TRUE(seen.partMatching);
        EXPECT_TRUE(seen.directSearchReachable) << "\"zobrazit výběr\" can be cleared";
        EXPECT_EQ(seen.templateText, QString());
        EXPECT_EQ(seen.okCaption, QStringLiteral("převzít"));
        EXPECT_EQ(seen.caption, QStringLiteral("Hledat"));
        EXPECT_EQ(seen.width, 500);
        EXPECT_EQ(seen.parent, form.get());
        EXPECT_EQ(seen.components, 1);
        EXPECT_TRUE(seen.listOpen);

        // Comparing the whole map proves both halves at once: the boxes in c.filled hold the new
        // values and the remaining ones still hold their markers.
        EXPECT_EQ(boxes(), with(before, c.filled)) << show(boxes());
        EXPECT_EQ(dateBox()->text(), QStringLiteral("5.3.2024"));
        // Once the pick is over, the search component must be gone and both queries closed, so
        // that the next click starts afresh.
        EXPECT_TRUE(form->findChildren<TVuDBSearch *>().isEmpty());
        EXPECT_FALSE(list("FDQuery4adresar")->active());
        EXPECT_FALSE(list("FDQuery4cenik")->active());
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

// Direct search finds a row whose name has a NULL part by its readable line.
TEST_F(PickersTest, DirectSearchFindsTheReadableLineOfANullName)
{
    // Each line is a full list entry in lower case. "oves  c1 bio" needs both of its spaces to
    // equal "OVES  C1 BIO", as the search compares the whole line.
    const struct {
        const char *button;
        QString line;
        const char *box;
        QString filled;
    } cases[] = {
        {"BtnA", QStringLiteral(" jihlava jihlava 44444444"), "EditICO", QStringLiteral("44444444")},
        {"suiButton12", QStringLiteral("oves  c1 bio"), "EditNOMENKLA", QStringLiteral("B300")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        bool shown = false;
        // Capturing by reference is fine here because the click below returns before this pass of
        // the loop ends. An ASSERT inside the handler leaves only the handler; the guard then
        // closes the dialog.
        whenModal(QStringLiteral("SearchForm2"), [&](QWidget *d) {
            const auto leave = closeWhenLeftOpen(d);
            shown = true;
            auto *list = d->findChild<QCheckBox *>(QStringLiteral("ckExtendedSearch"));
            ASSERT_TRUE(list->isEnabled());
            list->click(); // direct mode: OK locates the typed value, whole and without regard to case
            ASSERT_FALSE(list->isChecked());
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("edtemplate"));
            edit->setText(c.line);
            d->findChild<QPushButton *>(QStringLiteral("btok"))->click();
        });
        click(QLatin1String(c.button));
        ASSERT_TRUE(shown);
        // One box that identifies the row is enough here; the full set of filled boxes is checked
        // by the test above.
        EXPECT_EQ(box(QLatin1String(c.box))->text(), c.filled);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

// The search dialog shows the normal arrow, also over a wait cursor left by the
// caller, which is back when the pick ends.
TEST_F(PickersTest, SearchShowsTheArrowCursor)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SearchSeen seen;
    // The search is cancelled, as this test is about the cursor and needs no row.
    inSearch(seen, QString(), false);
    click(QStringLiteral("BtnA"));
    EXPECT_TRUE(seen.arrowCursor);
    // The override cursors form a stack for the whole application. Finding the wait cursor on top
    // again means that the dialog removed what it had put there and nothing more.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Takes off the cursor set at the start, so it does not leak into later tests. If the ASSERT
    // above returns early, no override is left to remove.
    QApplication::restoreOverrideCursor();
}

// Two picks in a row: application 1 fills all the boxes, then a partner pick replaces only its
// five. The street "Polní 1", the postcode "60200" and the designation "24-123-45" stay from the
// application although the partner is now another one.
TEST_F(PickersTest, PartnerPickAfterAnApplicationKeepsStreetAndPostcode)
{
    box(QStringLiteral("EditROK"))->setText(QStringLiteral("2024"));
    QStringList handed;
    inApplications(handed, QStringLiteral("2024"), 1);
    click(QStringLiteral("suiButton19"));
    // Fatal on purpose: the second half builds on exactly this state.
    ASSERT_EQ(boxes(), application1) << show(boxes());

    SearchSeen seen;
    inSearch(seen, QStringLiteral("Agro"));
    click(QStringLiteral("BtnA"));
    EXPECT_EQ(boxes(), with(application1, {{QStringLiteral("EditICO"), QStringLiteral("22222222")},
                                           {QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Agro Třebíč")},
                                           {QStringLiteral("EditSIDLO"), QStringLiteral("Třebíč")},
                                           {QStringLiteral("EditPOSTA"), QStringLiteral("Třebíč-město")},
                                           {QStringLiteral("EditKODPAR"), QStringLiteral("K2")}}))
        << show(boxes());
}

// The application list gets the year box (or the date box's year), the
// application and the IČO as they are.
TEST_F(PickersTest, ApplicationListGetsYearApplicationAndIco)
{
    // A filled year box wins over the date box: "2023" is handed although the date says 2024. With
    // the year box empty, "31.12.1999" gives "1999".
    const struct {
        QString rok, date, partie, ico;
        QStringList handed;
    } cases[] = {
        {QStringLiteral("2023"),
         QStringLiteral("5.3.2024"),
         QStringLiteral("45"),
         QStringLiteral("11111111"),
         {QStringLiteral("2023"), QStringLiteral("45"), QStringLiteral("11111111")}},
        {QString(),
         QStringLiteral("5.3.2024"),
         QString(),
         QString(),
         {QStringLiteral("2024"), QString(), QString()}},
        {QString(),
         QStringLiteral("31.12.1999"),
         QStringLiteral("7"),
         QString(),
         {QStringLiteral("1999"), QStringLiteral("7"), QString()}},
        // An empty date box hands no year, not that of its null date (1899).
        {QString(),
         QString(),
         QString(),
         QStringLiteral("22222222"),
         {QString(), QString(), QStringLiteral("22222222")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.rok + u'|' + c.date).toStdString());
        box(QStringLiteral("EditROK"))->setText(c.rok);
        dateBox()->setText(c.date);
        box(QStringLiteral("EditPARTIE"))->setText(c.partie);
        box(QStringLiteral("EditICO"))->setText(c.ico);
        // Taken after the inputs are set, so it is this case's own starting state and not the
        // markers.
        const Boxes kept = boxes();
        QStringList handed;
        inApplications(handed, QString(), -1);
        click(QStringLiteral("suiButton19"));
        EXPECT_EQ(handed, c.handed);
        EXPECT_EQ(boxes(), kept) << "going back changes nothing";
        EXPECT_EQ(dateBox()->text(), c.date);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

// A date box whose text is no date stops the picker with a message naming it.
TEST_F(PickersTest, InvalidDateStopsTheApplicationPicker)
{
    // The date box is consulted only when the year box is empty, so the marker text must go or the
    // invalid date would not matter.
    box(QStringLiteral("EditROK"))->clear();
    dateBox()->setText(QStringLiteral("31.2.2024"));
    const Boxes kept = boxes();
    bool listShown = false;
    // Runs at the next turn of an event loop. Should the list open after all, that turn happens
    // inside its modal loop: the opening is noted and the list closed, so the test fails instead
    // of hanging.
    QTimer::singleShot(0, [&listShown] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            listShown = true;
            modal->close();
        }
    });
    // The answer must be ready before the click, because the message box blocks the click as well.
    dialogs.acknowledge();
    click(QStringLiteral("suiButton19"));
    // Lets the timer fire if it has not done so yet. It holds a reference to listShown and must
    // not run after this test has returned.
    QCoreApplication::processEvents();
    EXPECT_FALSE(listShown);
    ASSERT_EQ(dialogs.errorReports(), 1);
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral(
                  "„31.2.2024“ není platné datum; zadejte den.měsíc.rok, například 5.3.2024.")});
    EXPECT_EQ(boxes(), kept);
}

// "Převzít" fills every box but the date; the lot designation is the year's last
// two characters, the applicant and the application.
TEST_F(PickersTest, ApplicationPickFillsEveryBoxButTheDate)
{
    // Application 3 is described by how it differs from application 1; the partner boxes and the
    // grade are the same. Its year is the single character "5", so the "last two characters" are
    // just "5" and the designation is "5-125-47".
    const Boxes application3 =
        with(application1, {{QStringLiteral("EditROK"), QStringLiteral("5")},
                            {QStringLiteral("EditPARTIE"), QStringLiteral("47")},
                            {QStringLiteral("EditPODNIK"), QStringLiteral("125")},
                            {QStringLiteral("EditPARTIECELA"), QStringLiteral("5-125-47")},
                            {QStringLiteral("EditNOMENKLA"), QStringLiteral("O100")},
                            {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Oves Atego C1")},
                            {QStringLiteral("EditDRUH"), QStringLiteral("3")},
                            {QStringLiteral("EditODRUDA"), QStringLiteral("31")},
                            {QStringLiteral("EditNAZ_DRU"), QStringLiteral("OVES")},
                            {QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Atego")}});
    // The designation is followed through different years: "2024" gives "24-123-45", "5" gives
    // "5-125-47", and an empty year leaves its part blank, as in "-126-48". The id selects the row
    // in the list, with 0 for the year that lists none.
    const struct {
        QString year;
        int id;
        Boxes filled;
    } cases[] = {
        {QStringLiteral("2024"), 1, application1},
        {QStringLiteral("5"), 3, application3},
        {QString(), 4,
         with(application1, {{QStringLiteral("EditROK"), QString()},
                             {QStringLiteral("EditPARTIE"), QStringLiteral("48")},
                             {QStringLiteral("EditPODNIK"), QStringLiteral("126")},
                             {QStringLiteral("EditPARTIECELA"), QStringLiteral("-126-48")},
                             {QStringLiteral("EditICO"), QStringLiteral("22222222")},
                             {QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Agro Třebíč")},
                             {QStringLiteral("EditSIDLO"), QStringLiteral("Třebíč")},
                             {QStringLiteral("EditULICECISLO"), QStringLiteral("Nádražní 5")},
                             {QStringLiteral("EditPSC"), QStringLiteral("67401")},
                             {QStringLiteral("EditPOSTA"), QStringLiteral("Třebíč-město")},
                             {QStringLiteral("EditKODPAR"), QStringLiteral("K2")},
                             {QStringLiteral("EditNOMENKLA"), QStringLiteral("J1999")},
                             {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Ječmen jarní Bojos C2")},
                             {QStringLiteral("EditDRUH"), QStringLiteral("1999")},
                             {QStringLiteral("EditODRUDA"), QStringLiteral("21")},
                             {QStringLiteral("EditNAZ_DRU"), QStringLiteral("JEČMEN JARNÍ")},
                             {QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bojos")},
                             {QStringLiteral("EditSTUPEN"), QStringLiteral("C2")}})},
        // NULL columns give empty boxes.
        {QStringLiteral("2024"), 2,
         with(application1, {{QStringLiteral("EditPARTIE"), QStringLiteral("46")},
                             {QStringLiteral("EditPODNIK"), QStringLiteral("124")},
                             {QStringLiteral("EditPARTIECELA"), QStringLiteral("24-124-46")},
                             {QStringLiteral("EditICO"), QStringLiteral("22222222")},
                             {QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Agro Třebíč")},
                             {QStringLiteral("EditSIDLO"), QStringLiteral("Třebíč")},
                             {QStringLiteral("EditULICECISLO"), QString()},
                             {QStringLiteral("EditPSC"), QStringLiteral("67401")},
                             {QStringLiteral("EditPOSTA"), QStringLiteral("Třebíč-město")},
                             {QStringLiteral("EditKODPAR"), QString()},
                             {QStringLiteral("EditNOMENKLA"), QStringLiteral("P200")},
                             {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Pšenice ozimá Julie E BIO")},
                             {QStringLiteral("EditODRUDA"), QStringLiteral("12")},
                             {QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Julie")},
                             {QStringLiteral("EditSTUPEN"), QStringLiteral("E")}})},
        // Confirming an empty list empties every box; the designation is the two hyphens.
        {QStringLiteral("1990"), 0,
         [] {
             Boxes empty;
             for (const QString &name : boxNames)
                 empty[name] = QString();
             // Set after the loop, which would otherwise blank it. The three parts are empty, but
             // the two hyphens joining them remain.
             empty[QStringLiteral("EditPARTIECELA")] = QStringLiteral("--");
             return empty;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Putting the markers back makes an unfilled box visible: any "<...>" text left after the
        // pick breaks the comparison.
        for (const auto &[name, text] : before)
            box(name)->setText(text);
        QStringList handed;
        inApplications(handed, c.year, c.id);
        click(QStringLiteral("suiButton19"));
        EXPECT_EQ(boxes(), c.filled) << show(boxes());
        EXPECT_EQ(dateBox()->text(), QStringLiteral("5.3.2024"));
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

// "storno", the search dialog's close box, "Zpět" and the list's close box change no box.
TEST_F(PickersTest, CancellingChangesNoBox)
{
    // Runs both searches with both ways out, four combinations in all. No guard is needed in the
    // handler, as either branch closes the dialog.
    for (const char *button : {"BtnA", "suiButton12"}) {
        for (const bool closeBox : {false, true}) {
            SCOPED_TRACE(button);
            whenModal(QStringLiteral("SearchForm2"), [closeBox](QWidget *d) {
                auto *edit = d->findChild<QLineEdit *>(QStringLiteral("edtemplate"));
                // Moves away from the line selected at opening, so that a window following the
                // list's current row without a confirmation would show up as a changed box.
                QTest::keyClick(edit, Qt::Key_Down); // the list moves before the user changes her mind
                QTest::keyClick(edit, Qt::Key_Down);
                if (closeBox)
                    d->close();
                else
                    d->findChild<QPushButton *>(QStringLiteral("btcancel"))->click();
            });
            click(QLatin1String(button));
            EXPECT_EQ(boxes(), before) << show(boxes());
            EXPECT_TRUE(form->findChildren<TVuDBSearch *>().isEmpty());
            EXPECT_FALSE(list("FDQuery4adresar")->active());
            EXPECT_FALSE(list("FDQuery4cenik")->active());
        }
    }
    // The same two ways out for the application list, which is a window of its own and not the
    // search dialog.
    for (const bool closeBox : {false, true}) {
        // The markers would be handed over as filters, so the year is set and the other two boxes
        // are emptied before opening.
        box(QStringLiteral("EditROK"))->setText(QStringLiteral("2024"));
        box(QStringLiteral("EditPARTIE"))->clear();
        box(QStringLiteral("EditICO"))->clear();
        const Boxes kept = boxes();
        whenModal(QStringLiteral("Fprih"), [closeBox](QWidget *w) {
            // With at least one row listed there is something that could be taken over by mistake;
            // on an empty list the test would prove little.
            EXPECT_GT(static_cast<TFprih *>(w)->FDQuery1->recordCount(), 0);
            if (closeBox)
                w->close();
            else
                w->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        });
        click(QStringLiteral("suiButton19"));
        EXPECT_EQ(boxes(), kept) << show(boxes());
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

// A server lost while a list opens: the error box, and every box as it was.
TEST_F(PickersTest, LostServerShowsTheErrorAndChangesNoBox)
{
    for (const char *button : {"BtnA", "suiButton12", "suiButton19"}) {
        SCOPED_TRACE(button);
        // The cases share the recorder, and each one expects exactly one message of its own.
        dialogs.shown.clear();
        box(QStringLiteral("EditROK"))->setText(QStringLiteral("2024"));
        box(QStringLiteral("EditPARTIE"))->clear();
        box(QStringLiteral("EditICO"))->clear();
        const Boxes kept = boxes();
        // Ends the connection behind the window's back, so the failure appears only when the click
        // below opens a list.
        db->killConnection(connection);

        bool searchShown = false;
        // Compares the text; a plain == on the two char pointers would compare addresses.
        if (QLatin1String(button) == QLatin1String("suiButton19")) {
            // The list window opens with its own error and an empty grid; taking
            // over from it changes nothing.
            whenModal(QStringLiteral("Fprih"), [](QWidget *w) {
                const auto leave = closeWhenLeftOpen(w);
                EXPECT_FALSE(static_cast<TFprih *>(w)->FDQuery1->active());
                w->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
            });
        } else {
            // For the two searches no dialog may open at all. If one does, this records it and
            // closes it so that the click can return.
            QTimer::singleShot(0, [&searchShown] {
                if (QWidget *modal = QApplication::activeModalWidget()) {
                    searchShown = true;
                    modal->close();
                }
            });
        }
        // Needed in each pass, because each pass brings up one error box that has to be answered.
        dialogs.acknowledge();
        click(QLatin1String(button));
        // Gives a timer that is still pending its turn while searchShown, which it refers to, is
        // in scope.
        QCoreApplication::processEvents();

        EXPECT_FALSE(searchShown);
        ASSERT_EQ(dialogs.errorReports(), 1) << dialogs.texts().join(u'|').toStdString();
        // Together with the check above: one error report and no other message beside it, so the
        // user is told once.
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Vorlina"));
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(
            QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")))
            << dialogs.shown[0].text.toStdString();
        EXPECT_EQ(boxes(), kept) << show(boxes());
        EXPECT_FALSE(list("FDQuery4adresar")->active());
        EXPECT_FALSE(list("FDQuery4cenik")->active());
        EXPECT_TRUE(form->findChildren<TVuDBSearch *>().isEmpty());
        EXPECT_TRUE(form->isVisible());

        // Reconnects for the next button. The connection is closed first because its old link to
        // the server has been cut.
        connection.close();
        connection.open();
    }
}

// A whole delivery by keyboard alone, as a clerk with a scanner enters it: no
// mouse event, Enter on every button.
TEST(PickersFromMainWindow, DailyFlowByKeyboardAlone)
{
    installFonts();
    TestDatabase db(QStringLiteral("pickersmain"), {QStringLiteral("pickers.sql")});
    // The rows that the crate step at the end fills with the lot designation and the "K7" code.
    db.exec(QStringLiteral("insert into sklpalety (cislo, zustatek) values (7, 0), (12, 0), (30, 0)"));
    // Supplies the database parameters and the code "K7", which turns up later in the CPC column.
    // It is declared outside the block below, so it outlives the program.
    const test::ProgramFolder folder(db.params(), QStringLiteral("K7"));
    ASSERT_TRUE(folder.isValid());
    ScriptedDialogs dialogs;
    dialogs.acknowledge(); // "Zapsat" tells the sorted numbers
    {
        Program program;
        TForm1 &form1 = program.mainWindow();
        TFvstup &fvstup = program.deliveryEntry();
        // Fixes the date, which gives DATUM 2024-03-05 in the written row and the "24" at the
        // start of the designation.
        fvstup.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 9)); };
        form1.show();

        QStringList shown;
        // The handlers are nested as the dialogs are. Each Enter that opens a dialog blocks until
        // it closes, so the inner handler is armed just before that key press, and the code after
        // it sees the finished pick.
        whenModal(QStringLiteral("Fvstup"), [&](QWidget *w) {
            const auto leave = closeWhenLeftOpen(w);
            shown << w->objectName();
            // A failed ASSERT leaves only this handler; the guard then closes the window and the
            // test goes on to the checks below.
            ASSERT_TRUE(tabTo(QStringLiteral("EditPARTIE")));
            typeText(QStringLiteral("46"));

            // The application: the list narrowed to application 46, "Převzít".
            whenModal(QStringLiteral("Fprih"), [&](QWidget *list) {
                const auto leave = closeWhenLeftOpen(list);
                shown << list->objectName();
                EXPECT_EQ(static_cast<TFprih *>(list)->FDQuery1->recordCount(), 1);
                ASSERT_TRUE(tabTo(QStringLiteral("Button2"))) << "Převzít";
                press(Qt::Key_Return);
            });
            ASSERT_TRUE(tabTo(QStringLiteral("suiButton19"))) << "Přihlášky";
            press(Qt::Key_Return);
            EXPECT_EQ(fvstup.findChild<QLineEdit *>(QStringLiteral("EditPARTIECELA"))->text(),
                      QStringLiteral("24-124-46"));

            // Another partner and another variety, typed in the search dialog.
            for (const auto &[button, typed] :
                 {std::pair{"BtnA", "Zemědělská"}, std::pair{"suiButton12", "Bohemia"}}) {
                // Armed anew in each pass, since two searches are opened one after the other. The
                // text goes to whatever has the focus, so this also shows that the dialog opens
                // ready for typing.
                whenModal(QStringLiteral("SearchForm2"), [&, typed](QWidget *search) {
                    const auto leave = closeWhenLeftOpen(search);
                    shown << search->objectName();
                    typeText(QString::fromUtf8(typed));
                    press(Qt::Key_Return);
                });
                ASSERT_TRUE(tabTo(QLatin1String(button)));
                press(Qt::Key_Return);
            }

            ASSERT_TRUE(tabTo(QStringLiteral("suiButton15"))) << "Zapsat";
            press(Qt::Key_Return);
        });
        // "Nový doklad": the menu bar by F10, the first menu by Down, its first item by Enter.
        press(Qt::Key_F10);
        press(Qt::Key_Down);
        // This Enter returns only after the entry window has closed, so everything in the handler
        // above has happened before the next line.
        press(Qt::Key_Return);
        // The order of the names shows that each window opened once per request and in the
        // expected sequence.
        EXPECT_EQ(shown, QStringList({QStringLiteral("Fvstup"), QStringLiteral("Fprih"),
                                      QStringLiteral("SearchForm2"), QStringLiteral("SearchForm2")}));
        EXPECT_FALSE(fvstup.isVisible());

        // The row mixes its sources: year, application 46, applicant 124 and the designation come
        // from the application, while the item and partner columns come from the two later
        // searches. Variety 11 and IČO 11111111 stand where application 2 had 12 and 22222222.
        const QStringList written = db.rows(QStringLiteral(
            "select DATUM, ROK, CISLO_PRIH, PODNIK, PARTIECELA, DRUH, ODRUDA, NAZ_DRU, NAZ_ODRU, STUPEN, "
            "NOMENKLA, NAZEVOSIVA, ICO, NAZEVPODNI, KODPAR from pp_bedny"));
        EXPECT_EQ(written, QStringList{QStringLiteral(
                               "2024-03-05|2024|46|124|24-124-46|1|11|PŠENICE OZIMÁ|Bohemia|C1|P100|"
                               "Pšenice ozimá Bohemia C1|11111111|Zemědělská a.s.|K1")});
        // The id is given by the database, so it is read back for the checks of the selected row
        // and of the crates.
        const int id = db.scalar(QStringLiteral("select id from pp_bedny")).toInt();
        EXPECT_EQ(program.session().FDQuery1.fieldByName(u"id").asInteger(), id)
            << "the new delivery is selected";

        // "bedny": crates typed as a scanner types them, then Tab to "Zapsat" and Enter.
        int crateTag = -1;
        // The delivery number is read inside the handler, while the crate window is open, and
        // compared once the key press has returned.
        whenModal(QStringLiteral("Fvstbedny"), [&](QWidget *w) {
            const auto leave = closeWhenLeftOpen(w);
            crateTag = static_cast<TFvstbedny *>(w)->delivery();
            // Entered out of order on purpose. "7,12,30" proves sorting by number, as sorting by
            // text would give "12,30,7".
            for (const char *crate : {"12", "7", "30"}) {
                typeText(QLatin1String(crate));
                press(Qt::Key_Return);
            }
            ASSERT_TRUE(tabTo(QStringLiteral("suiButton15"))) << "Zapsat";
            press(Qt::Key_Return);
        });
        ASSERT_TRUE(tabTo(QStringLiteral("Button1"))) << "bedny";
        press(Qt::Key_Return);
        EXPECT_EQ(crateTag, id);
        EXPECT_EQ(db.scalar(QStringLiteral("select bedny from pp_bedny where id = ?"), {id}).toString(),
                  QStringLiteral("7,12,30"));
        // The crates step must also reach the crate rows themselves: all three carry the lot
        // designation and the code of the program folder.
        EXPECT_EQ(db.rows(QStringLiteral("select cislo, PARTIECELA, CPC from sklpalety order by cislo")),
                  QStringList({QStringLiteral("7|24-124-46|K7"), QStringLiteral("12|24-124-46|K7"),
                               QStringLiteral("30|24-124-46|K7")}));
        // "Zapsat" tells the sorted numbers.
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Vzestupně seřazená čísla: 7,12,30")});
    }
}
