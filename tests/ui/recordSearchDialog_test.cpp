/*
 * Drives the record search dialog as a user would, with typing, keys and clicks, and checks what
 * it shows, which record the dataset stands on and what messages or beeps came out. The fixture
 * fills two small tables once for the suite; a test then opens a query on one group of rows, puts
 * the dialog over it in direct, list or part-matching mode, and reads its controls by object name.
 * The query's cursor links both sides: moving in the list moves the dataset, OK leaves it there
 * and cancel puts it back. Tests alter their own query, not the shared rows.
 */
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/ui/Fonts.h"
#include "search/RecordSearchDialog.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorlina;
using namespace vorlina::data;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;
using vorlina::test::typeText;

namespace {

// The tables live as long as the suite, while the message recorder lives for one test, because
// GoogleTest builds a new fixture object for each test. Tests that loop over cases share one
// recorder, so they reset its counters between cases.
class SearchDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        installFonts();
        // The default locale is process-wide and reaches only QLocale objects built afterwards, so
        // it is set before the first dialog exists.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
        db = new TestDatabase(QStringLiteral("searchdlg"));
        // The Czech collation gives group 2 its order by nazev: ř sorts after r and č after c, so
        // Bruntál comes before Břeclav and C:\data before čočka. Expected lists in the tests
        // depend on that order.
        db->exec(
            QStringLiteral("create table mista (id int primary key, skupina int not null, "
                           "nazev varchar(100), kod int, datum date, druh int, poznamka text, obrazek blob) "
                           "charset cp1250 collate cp1250_czech_cs"));
        db->exec(QStringLiteral("create table druhy (id int primary key, nazev varchar(40)) "
                                "charset cp1250 collate cp1250_czech_cs"));
        // Accents, mixed case and characters with a meaning in SQL (%, _, backslash, quote) are
        // all present. The names go in as parameters, so none of them needs escaping here.
        const QStringList czech{QStringLiteral("Žďár nad Sázavou"),
                                QStringLiteral("Brno"),
                                QStringLiteral("Břeclav"),
                                QStringLiteral("čočka"),
                                QStringLiteral("Bruntál"),
                                QStringLiteral("100% čisté"),
                                QStringLiteral("a_b"),
                                QStringLiteral("C:\\data"),
                                QStringLiteral("O'Neil")};
        int id = 1;
        // The other columns derive from id: kod is ten times it, the day in datum equals it, and
        // druh runs backwards as 4 - id. Abd therefore has id 2, kod 20, 2 March 2024 and druh 2,
        // while ABC has druh 3 and Brno druh 1. Tests below hard-code these numbers.
        for (const QString &name : {QStringLiteral("ABC"), QStringLiteral("Abd"), QStringLiteral("Brno")}) {
            db->exec(
                QStringLiteral(
                    "insert into mista (id, skupina, nazev, kod, datum, druh) values (?, 1, ?, ?, ?, ?)"),
                {id, name, id * 10, QStringLiteral("2024-03-0%1").arg(id), 4 - id});
            ++id;
        }
        // Numbering restarts at 11, so group 2 ids follow the order of the array and not the sort
        // order: Žďár nad Sázavou is 11, Břeclav 13, a_b 17 and O'Neil 19. Inserting a name in the
        // middle shifts the ids expected by the direct mode test. kod, datum and druh stay null in
        // these rows.
        id = 11;
        for (const QString &name : czech)
            db->exec(QStringLiteral("insert into mista (id, skupina, nazev) values (?, 2, ?)"), {id++, name});
        db->exec(
            QStringLiteral("insert into druhy (id, nazev) values (1, 'Oves'), (2, 'Pšenice'), (3, 'Žito')"));
    }
    static void TearDownTestSuite()
    {
        // The pointer is static, so no fixture destructor would release it.
        delete db;
        db = nullptr;
    }

    // Group 1 (ABC, Abd, Brno) in id order; group 2 (Czech names) ordered by name.
    static std::unique_ptr<Query> openGroup(int skupina)
    {
        auto q = std::make_unique<Query>(&db->connection());
        q->sql() << QStringLiteral("select id, nazev, kod, datum, druh from mista where skupina = ?")
                 << (skupina == 2 ? QStringLiteral("order by nazev") : QStringLiteral("order by id"));
        // The parameter has to be set before open(), which runs the select with it. A group
        // without rows, such as 99, gives an open but empty query.
        q->setParam(0, skupina);
        q->open();
        return q;
    }

    // As DBSearch prepares it, but shown without blocking.
    static std::unique_ptr<TSearchForm2> show(Query &q, TSearchKind kind,
                                              const QString &field = QStringLiteral("nazev"),
                                              bool cbVisible = true, const QString &zaklad = {},
                                              const QList<Field *> &fields = {})
    {
        // An empty field list leaves the choice of searchable fields to the dialog, and the empty
        // captions leave its own texts in place. The query must outlive the returned dialog; tests
        // declare it first, so it is destroyed last.
        auto d = TSearchForm2::CreateWithDataSet(nullptr, &q, fields, q.findField(field), cbVisible, 435, {},
                                                 zaklad, {});
        // A null result is passed on for the caller's ASSERT_TRUE(d) to report, instead of being
        // dereferenced below.
        if (!d)
            return d;
        // Part matching works on the list, so list mode is switched on for both other kinds and
        // part matching is added on top. Both are set before show(), so the dialog appears in its
        // final mode.
        if (kind != skNormal)
            d->setExtendedSearch(true);
        if (kind == skContext)
            d->setContextSearch(true);
        d->show();
        d->activateWindow();
        // Focus belongs to the active window, so the hasFocus() checks in the tests depend on this
        // wait. It is an EXPECT because ASSERT macros need a function returning void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
        return d;
    }

    // Controls are looked up by object name and type, and findChild returns null when either
    // differs. Renaming a control in the dialog therefore means changing the names used here.
    static QLineEdit *templ(QWidget *d) { return d->findChild<QLineEdit *>(QStringLiteral("edtemplate")); }
    static QListView *list(QWidget *d) { return d->findChild<QListView *>(QStringLiteral("lbfindvalues")); }
    static QPushButton *button(QWidget *d, const char *name) { return d->findChild<QPushButton *>(name); }
    static QCheckBox *box(QWidget *d, const char *name) { return d->findChild<QCheckBox *>(name); }
    static QComboBox *chooser(QWidget *d) { return d->findChild<QComboBox *>(QStringLiteral("cbFields")); }

    // Reads the model and not the painted rows, so entries scrolled out of view are included. The
    // order is that of the list.
    static QStringList listed(QWidget *d)
    {
        QStringList texts;
        const QAbstractItemModel *m = list(d)->model();
        for (int row = 0; row < m->rowCount(); ++row)
            texts << m->index(row, 0).data().toString();
        return texts;
    }
    // A current index alone is not enough, since Qt can keep a current row that is not selected.
    // An empty string means no entry is both current and selected.
    static QString selected(QWidget *d)
    {
        const QModelIndex i = list(d)->currentIndex();
        return i.isValid() && list(d)->selectionModel()->isSelected(i) ? i.data().toString() : QString();
    }

    // Clearing first means the dialog sees an empty template before the new text, so a test that
    // retypes also covers that step. With empty text only the clearing happens.
    static void retype(QWidget *d, const QString &text)
    {
        templ(d)->clear();
        typeText(templ(d), text);
    }

    static int currentId(const Query &q) { return q.fieldByName(u"id").asInteger(); }

    static TestDatabase *db;
    ScriptedDialogs dialogs;
};
TestDatabase *SearchDialogTest::db = nullptr;

} // namespace

// Typed text moves the selection to the first entry that is not less than it, ignoring case. For
// "az", ABC and Abd sort lower, so Brno is selected. Where no entry qualifies the selection stays:
// after "abd", typing "c" leaves Abd. Emptying the template does not move it either, so "b" and
// then nothing leaves Brno.
TEST_F(SearchDialogTest, PrefixMatchingSelectsFirstEntryNotLessThanTheTypedText)
{
    struct Case {
        const char *before; // typed and cleared first, to move the selection
        QString typed;
        QString selected;
    } cases[] = {
        {"", QStringLiteral("a"), QStringLiteral("ABC")},
        {"", QStringLiteral("ab"), QStringLiteral("ABC")},
        {"", QStringLiteral("abd"), QStringLiteral("Abd")},
        {"", QStringLiteral("ABD"), QStringLiteral("Abd")},
        {"", QStringLiteral("b"), QStringLiteral("Brno")},
        {"abd", QStringLiteral("c"), QStringLiteral("Abd")},
        {"", QStringLiteral("az"), QStringLiteral("Brno")},
        {"b", QStringLiteral(""), QStringLiteral("Brno")},
    };
    for (const Case &c : cases) {
        // The inner parentheses make the first addition produce a std::string; adding two C
        // strings directly would not compile.
        SCOPED_TRACE(c.before + (" then " + c.typed.toStdString()));
        // A new query and dialog for each case start again on the first record, so one case's
        // selection cannot leak into the next.
        auto q = openGroup(1);
        auto d = show(*q, skExtended);
        ASSERT_TRUE(d);
        EXPECT_EQ(templ(d.get())->text(), QStringLiteral("ABC")); // the first entry when shown
        retype(d.get(), QString::fromUtf8(c.before));
        retype(d.get(), c.typed);
        EXPECT_EQ(selected(d.get()), c.selected);
        EXPECT_EQ(templ(d.get())->text(), c.typed); // prefix matching never rewrites what was typed
        // Prefix matching moves within the list and does not filter it, so the three entries
        // remain.
        EXPECT_EQ(listed(d.get()).size(), 3);
        EXPECT_EQ(q->fieldByName(u"nazev").asString(), c.selected);
    }
}

// One dialog serves the whole table, so each case starts from the selection the one before left.
// An accent makes a different letter but case does not: "br" stops at Brno, while "bř" passes Brno
// and Bruntál and reaches Břeclav.
TEST_F(SearchDialogTest, PrefixMatchingComparesCzechTextCaseInsensitively)
{
    auto q = openGroup(2);
    auto d = show(*q, skExtended);
    ASSERT_TRUE(d);
    // Pins the sort order first. If the collation changed, this fails here instead of as a
    // puzzling wrong selection below.
    ASSERT_EQ(listed(d.get()).mid(2, 5),
              (QStringList{QStringLiteral("Brno"), QStringLiteral("Bruntál"), QStringLiteral("Břeclav"),
                           QStringLiteral("C:\\data"), QStringLiteral("čočka")}));
    const struct {
        QString typed;
        QString selected;
    } cases[] = {
        {QStringLiteral("br"), QStringLiteral("Brno")},
        {QStringLiteral("BRU"), QStringLiteral("Bruntál")},
        {QStringLiteral("bř"), QStringLiteral("Břeclav")},
        {QStringLiteral("BŘECLAV"), QStringLiteral("Břeclav")},
        {QStringLiteral("č"), QStringLiteral("čočka")},
        {QStringLiteral("ČOČ"), QStringLiteral("čočka")},
        {QStringLiteral("žďár"), QStringLiteral("Žďár nad Sázavou")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        retype(d.get(), c.typed);
        EXPECT_EQ(selected(d.get()), c.selected);
        EXPECT_EQ(q->fieldByName(u"nazev").asString(), c.selected);
    }
}

// Part matching filters the list to entries that contain the text, ignoring case but not accents:
// "br" keeps Brno and Bruntál and drops Břeclav. Characters that act as wildcards in SQL match
// only themselves. "a%" finds nothing, though as a LIKE pattern it would match a_b.
TEST_F(SearchDialogTest, PartMatchingKeepsEntriesContainingTheTextLiterally)
{
    const struct {
        int skupina;
        QString typed;
        QStringList shown;
    } cases[] = {
        {1, QStringLiteral("b"), {QStringLiteral("ABC"), QStringLiteral("Abd"), QStringLiteral("Brno")}},
        {1, QStringLiteral("bd"), {QStringLiteral("Abd")}},
        {1, QStringLiteral("x"), {}},
        {2, QStringLiteral("br"), {QStringLiteral("Brno"), QStringLiteral("Bruntál")}},
        {2, QStringLiteral("Č"), {QStringLiteral("100% čisté"), QStringLiteral("čočka")}},
        {2, QStringLiteral("ďÁr"), {QStringLiteral("Žďár nad Sázavou")}},
        {2, QStringLiteral("%"), {QStringLiteral("100% čisté")}},
        {2, QStringLiteral("_"), {QStringLiteral("a_b")}},
        {2, QStringLiteral("\\"), {QStringLiteral("C:\\data")}},
        {2, QStringLiteral("'"), {QStringLiteral("O'Neil")}},
        {2, QStringLiteral("a%"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto q = openGroup(c.skupina);
        auto d = show(*q, skContext);
        ASSERT_TRUE(d);
        // Unlike prefix mode, part matching does not copy the first entry into the template, which
        // would filter the list down at once.
        EXPECT_EQ(templ(d.get())->text(), QString());
        typeText(templ(d.get()), c.typed);
        EXPECT_EQ(listed(d.get()), c.shown);
        EXPECT_EQ(templ(d.get())->text(), c.typed);
        // With an empty list there is no entry to compare; the next test covers what Enter and OK
        // do then.
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(selected(d.get()), c.shown.first());
            EXPECT_EQ(q->fieldByName(u"nazev").asString(), c.shown.first());
            EXPECT_TRUE(button(d.get(), "btok")->isDefault());
        }
    }
}

// When the filter leaves nothing, the dataset stays on the last record selected. "bd" selects Abd,
// id 2, and the added "x" empties the list without moving the cursor. Enter is declined because OK
// is no longer the default button, but clicking OK still accepts id 2.
TEST_F(SearchDialogTest, EmptiedPartListDeclinesEnterButOkKeepsTheLastSelectedRecord)
{
    auto q = openGroup(1);
    auto d = show(*q, skContext);
    ASSERT_TRUE(d);
    typeText(templ(d.get()), QStringLiteral("bd"));
    ASSERT_EQ(currentId(*q), 2);
    typeText(templ(d.get()), QStringLiteral("x"));
    EXPECT_TRUE(listed(d.get()).isEmpty());
    EXPECT_FALSE(button(d.get(), "btok")->isDefault());
    // Navigation keys have no row to go to, so they must leave the typed text as it is.
    for (const int key : {Qt::Key_Down, Qt::Key_PageUp}) {
        QTest::keyClick(templ(d.get()), Qt::Key(key));
        EXPECT_EQ(templ(d.get())->text(), QStringLiteral("bdx"));
    }
    QTest::keyClick(templ(d.get()), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    button(d.get(), "btok")->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(currentId(*q), 2);
}

// The selection ignores case but the test for Enter does not: "abd" selects Abd, yet the template
// differs from the entry, so OK is not the default button and Enter leaves the dialog open.
TEST_F(SearchDialogTest, EnterConfirmsOnlyWhenTheTemplateEqualsTheSelectedEntry)
{
    auto q = openGroup(1);
    auto d = show(*q, skExtended);
    ASSERT_TRUE(d);
    retype(d.get(), QStringLiteral("abd"));
    EXPECT_EQ(selected(d.get()), QStringLiteral("Abd"));
    EXPECT_FALSE(button(d.get(), "btok")->isDefault());
    QTest::keyClick(templ(d.get()), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());

    // Moving with the arrow copies the new entry into the template. Now both are equal, OK becomes
    // the default and the next Enter accepts. The copied text is also selected, so typing would
    // replace it.
    QTest::keyClick(templ(d.get()), Qt::Key_Up);
    EXPECT_EQ(selected(d.get()), QStringLiteral("ABC"));
    EXPECT_EQ(templ(d.get())->text(), QStringLiteral("ABC"));
    EXPECT_EQ(templ(d.get())->selectedText(), QStringLiteral("ABC"));
    EXPECT_TRUE(button(d.get(), "btok")->isDefault());
    QTest::keyClick(templ(d.get()), Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(currentId(*q), 1);
}

// Keys sent to the template, the cancel button or a check box move the list and the dataset alike.
// In list mode the entry is copied into the template; in part matching the template stays empty,
// as new text there would change the filter. Page Down goes from ABC straight to Brno because
// three entries fit on one page.
TEST_F(SearchDialogTest, NavigationKeysMoveTheListFromAnyControlButTheChooser)
{
    const struct {
        TSearchKind kind;
        const char *receiver;
        Qt::Key key;
        QString selected;
        QString templateText; // after the key
    } cases[] = {
        {skExtended, "edtemplate", Qt::Key_Down, QStringLiteral("Abd"), QStringLiteral("Abd")},
        {skExtended, "edtemplate", Qt::Key_PageDown, QStringLiteral("Brno"), QStringLiteral("Brno")},
        {skExtended, "btcancel", Qt::Key_Down, QStringLiteral("Abd"), QStringLiteral("Abd")},
        {skContext, "edtemplate", Qt::Key_Down, QStringLiteral("Abd"), QString()},
        {skContext, "ckContext", Qt::Key_PageDown, QStringLiteral("Brno"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.receiver) + " " + std::to_string(c.key) + " kind " +
                     std::to_string(c.kind));
        auto q = openGroup(1);
        auto d = show(*q, c.kind);
        ASSERT_TRUE(d);
        // The lookup uses plain QWidget because the receivers are of different classes: a line
        // edit, a push button and a check box.
        QTest::keyClick(d->findChild<QWidget *>(c.receiver), c.key);
        EXPECT_EQ(selected(d.get()), c.selected);
        EXPECT_EQ(q->fieldByName(u"nazev").asString(), c.selected);
        EXPECT_EQ(templ(d.get())->text(), c.templateText);
        EXPECT_TRUE(button(d.get(), "btok")->isDefault()); // the template equals the entry, or part matching
    }

    // In the chooser the arrow keys choose the field.
    auto q = openGroup(1);
    auto d = show(*q, skExtended);
    ASSERT_TRUE(d);
    // Down picks the field after nazev, which is kod, and rebuilds the list from it. The first
    // entry becomes 10, the kod of id 1, so the record does not change.
    QTest::keyClick(chooser(d.get()), Qt::Key_Down);
    EXPECT_EQ(chooser(d.get())->currentText(), QStringLiteral("kod"));
    EXPECT_EQ(selected(d.get()), QStringLiteral("10"));
    EXPECT_EQ(currentId(*q), 1);
    // Enter there moves on to the template instead of confirming.
    chooser(d.get())->setFocus();
    QTest::keyClick(chooser(d.get()), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(templ(d.get())->hasFocus());
}

// Without the list, the typed text is compared with the field's whole value when Enter is pressed.
// For kod, "20" finds id 2 but "2" finds nothing. Wildcards are literal here too: "A_B" finds a_b,
// id 17, while "a%b" and "_" find nothing.
TEST_F(SearchDialogTest, DirectModeLocatesTheWholeValueIgnoringCase)
{
    const struct {
        int skupina;
        const char *field;
        QString typed;
        int foundId; // 0: "Record not found"
    } cases[] = {
        {1, "nazev", QStringLiteral("brno"), 3},       {1, "nazev", QStringLiteral("ABD"), 2},
        {1, "nazev", QStringLiteral("brn"), 0},        {1, "nazev", QStringLiteral("b"), 0},
        {1, "kod", QStringLiteral("20"), 2},           {1, "kod", QStringLiteral("2"), 0},
        {1, "datum", QStringLiteral("03.03.2024"), 3}, {2, "nazev", QStringLiteral("BŘECLAV"), 13},
        {2, "nazev", QStringLiteral("A_B"), 17},       {2, "nazev", QStringLiteral("a%b"), 0},
        {2, "nazev", QStringLiteral("c:\\DATA"), 18},  {2, "nazev", QStringLiteral("100% ČISTÉ"), 16},
        {2, "nazev", QStringLiteral("o'neil"), 19},    {2, "nazev", QStringLiteral("_"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto q = openGroup(c.skupina);
        // Starting on the last record shows that the search also covers rows above the cursor: in
        // group 1 it starts on id 3, and "ABD" has to reach id 2.
        q->last();
        const int start = currentId(*q);
        auto d = show(*q, skNormal, QString::fromLatin1(c.field));
        ASSERT_TRUE(d);
        EXPECT_FALSE(list(d.get())->isVisible());
        typeText(templ(d.get()), c.typed);
        EXPECT_EQ(currentId(*q), start); // nothing happens while typing
        dialogs.shown.clear();
        dialogs.beeps = 0;
        // The answer is queued before Enter, since the message appears while that key is being
        // handled and the test gets no chance to reply in between.
        if (!c.foundId)
            dialogs.acknowledge();
        QTest::keyClick(templ(d.get()), Qt::Key_Return);
        if (c.foundId) {
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(d->result(), QDialog::Accepted);
            EXPECT_EQ(currentId(*q), c.foundId);
            EXPECT_TRUE(dialogs.shown.isEmpty());
        } else {
            // A failed search keeps the dialog, the typed text and the record, so the user can
            // correct the text and try again.
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(templ(d.get())->text(), c.typed);
            // ASSERT and not EXPECT, because the lines below index the first message.
            ASSERT_EQ(dialogs.shown.size(), 1);
            EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Record not found"));
            EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Error);
            EXPECT_EQ(dialogs.shown[0].buttons, QList<Button>{Button::Ok});
            EXPECT_EQ(dialogs.beeps, 1);
            EXPECT_EQ(currentId(*q), start);
        }
    }
}

// The dialog moves the dataset while the user browses, so leaving without OK has to restore the
// record that was current before it opened, whether through the button or by closing the window.
TEST_F(SearchDialogTest, CancelAndCloseBoxReturnToTheStartRecord)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "storno");
        auto q = openGroup(1);
        // Record numbers count from zero, so this is id 2. Opening the list moves to id 1 and two
        // Down keys reach id 3, which makes the return to id 2 visible.
        q->setRecNo(1);
        auto d = show(*q, skExtended);
        ASSERT_TRUE(d);
        EXPECT_EQ(currentId(*q), 1); // the list starts on the first record
        QTest::keyClick(templ(d.get()), Qt::Key_Down);
        QTest::keyClick(templ(d.get()), Qt::Key_Down);
        EXPECT_EQ(currentId(*q), 3);
        // QDialog rejects on Escape by default, so the dialog has to keep that key from its base
        // class.
        QTest::keyClick(templ(d.get()), Qt::Key_Escape); // not bound to "storno"
        EXPECT_TRUE(d->isVisible());
        if (closeBox)
            d->close();
        else
            button(d.get(), "btcancel")->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_EQ(currentId(*q), 2);
    }
}

TEST_F(SearchDialogTest, LayoutCaptionsAndFonts)
{
    for (const bool cbVisible : {true, false}) {
        SCOPED_TRACE(cbVisible ? "with chooser" : "without chooser");
        auto q = openGroup(1);
        auto d = show(*q, skNormal, QStringLiteral("nazev"), cbVisible);
        ASSERT_TRUE(d);
        // The chooser row takes 30 pixels, and the parts below it shift by that amount. In direct
        // mode the height is 134 with the chooser and 104 without it.
        const int top = cbVisible ? 60 : 30;
        EXPECT_EQ(d->height(), top + 39 + 35);
        // The width passed in is that of the whole window with its frame. Positions inside are
        // measured from d->width(), which leaves the frame out.
        EXPECT_EQ(d->frameGeometry().width(), 435);
        EXPECT_EQ(chooser(d.get())->isVisible(), cbVisible);
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("laFields"))->isVisible(), cbVisible);
        EXPECT_EQ(templ(d.get())->mapTo(d.get(), QPoint(0, 0)), QPoint(95, top - 24));
        // The template starts at 95 and is 125 narrower than the dialog, so it ends at width - 30,
        // exactly where suiButton1 begins.
        EXPECT_EQ(templ(d.get())->size(), QSize(d->width() - 125, 19));
        EXPECT_EQ(button(d.get(), "suiButton1")->mapTo(d.get(), QPoint(0, 0)),
                  QPoint(d->width() - 30, top - 26));
        EXPECT_EQ(button(d.get(), "btok")->mapTo(d.get(), QPoint(0, 0)), QPoint(15, top + 35 + 6));
        EXPECT_TRUE(templ(d.get())->hasFocus());
        EXPECT_FALSE(box(d.get(), "ckContext")->isVisible());

        box(d.get(), "ckExtendedSearch")->click();
        // Row height comes from the metrics of the list's own font, so the check does not depend
        // on how the font renders. The list adds ten rows of rowHeight + 1: at a row height of 14
        // that is 150 pixels, giving 284 with the chooser.
        const QFontMetrics metrics(list(d.get())->font());
        const int rowHeight = metrics.ascent() + metrics.descent() + 2;
        EXPECT_EQ(d->height(), 10 * (rowHeight + 1) + top + 39 + 35);
        EXPECT_TRUE(list(d.get())->isVisible());
        EXPECT_EQ(list(d.get())->visualRect(list(d.get())->model()->index(1, 0)).height(), rowHeight);
        EXPECT_TRUE(box(d.get(), "ckContext")->isVisible());
        // The buttons keep their distance from the bottom edge and move down as the list opens. In
        // direct mode the same formula gives the earlier position: 134 - 39 + 6 is 101, equal to
        // 60 + 35 + 6.
        EXPECT_EQ(button(d.get(), "btok")->mapTo(d.get(), QPoint(0, 0)).y(), d->height() - 39 + 6);
        box(d.get(), "ckExtendedSearch")->click();
        EXPECT_EQ(d->height(), top + 39 + 35);
        EXPECT_FALSE(list(d.get())->isVisible());
    }

    auto q = openGroup(1);
    // Here no start field is named, and the width, OK text and window title differ from the
    // defaults.
    auto d = TSearchForm2::CreateWithDataSet(nullptr, q.get(), {}, nullptr, true, 600,
                                             QStringLiteral("vybrat"), {}, QStringLiteral("Partneři"));
    ASSERT_TRUE(d);
    // The given title is applied on showing; until then the window carries its default title.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Hledat"));
    d->show();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Partneři"));
    EXPECT_EQ(button(d.get(), "btok")->text(), QStringLiteral("vybrat"));
    EXPECT_EQ(button(d.get(), "btcancel")->text(), QStringLiteral("storno"));
    EXPECT_EQ(box(d.get(), "ckExtendedSearch")->text(), QStringLiteral("zobrazit výběr"));
    EXPECT_EQ(box(d.get(), "ckContext")->text(), QStringLiteral("hledat i části"));
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("laFields"))->text(), QStringLiteral("Prohledávat"));
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("laTemplate"))->text(), QStringLiteral("Co hledat"));
    EXPECT_EQ(d->frameGeometry().width(), 600);
    const int w = d->width();
    EXPECT_EQ(chooser(d.get())->size(), QSize(w - 95 - 9, 21)); // stretched with the window
    EXPECT_EQ(templ(d.get())->width(), w - 95 - 30);
    EXPECT_EQ(button(d.get(), "suiButton1")->x(), w - 30);
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(d->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(d->minimumSize(), d->maximumSize()); // not resizable
    EXPECT_EQ(d->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(d->font().pixelSize(), 11);
    EXPECT_TRUE(d->findChild<QLabel *>(QStringLiteral("laTemplate"))->font().bold());
    EXPECT_EQ(list(d.get())->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(list(d.get())->font().pixelSize(), 11);
}

// Direct search needs a value that can be located in the dataset. A calculated field, or one whose
// text comes from a handler of its own, has none, so the dialog checks the list box and disables
// it. kod keeps its choice, because GetFieldText without a key field leaves the text unchanged.
TEST_F(SearchDialogTest, FieldsThatCannotBeLocatedForceListMode)
{
    auto q = openGroup(1);
    q->addCalculatedField(QStringLiteral("velke"), FieldType::String,
                          [](const Query &r) { return r.fieldByName(u"nazev").asString().toUpper(); });
    Field &druh = q->fieldByName(u"druh");
    druh.onGetText = [](const Field &f, QString &text, bool) {
        text = QStringLiteral("druh %1").arg(f.asInteger());
    };
    Field &kod = q->fieldByName(u"kod");
    kod.onGetText = &TSender::GetFieldText; // no key field: the text stays
    // The order here is the order in the chooser, so the step indexes below mean 0 nazev, 1 velke,
    // 2 druh and 3 kod.
    const QList<Field *> offered{&q->fieldByName(u"nazev"), &q->fieldByName(u"velke"), &druh, &kod};

    auto d = show(*q, skNormal, QStringLiteral("nazev"), true, {}, offered);
    ASSERT_TRUE(d);
    QCheckBox *extended = box(d.get(), "ckExtendedSearch");
    const struct {
        int index;
        bool forced;
        QStringList values;
    } steps[] = {
        {1, true, {QStringLiteral("ABC"), QStringLiteral("ABD"), QStringLiteral("BRNO")}},
        {0, false, {QStringLiteral("ABC"), QStringLiteral("Abd"), QStringLiteral("Brno")}},
        {2, true, {QStringLiteral("druh 3"), QStringLiteral("druh 2"), QStringLiteral("druh 1")}},
        {3, false, {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}},
    };
    // The steps start at index 1 because the dialog opens on 0, and choosing the current index
    // again emits no change. Going back to nazev enables the check box but leaves it checked: list
    // mode, once forced, stays until the user turns it off.
    for (const auto &s : steps) {
        SCOPED_TRACE(s.index);
        chooser(d.get())->setCurrentIndex(s.index);
        EXPECT_TRUE(extended->isChecked());
        EXPECT_EQ(extended->isEnabled(), !s.forced);
        EXPECT_EQ(listed(d.get()), s.values);
        EXPECT_EQ(templ(d.get())->text(), s.values.first());
        EXPECT_TRUE(templ(d.get())->hasFocus());
    }
    extended->click(); // a locatable field may go back to direct mode
    EXPECT_FALSE(list(d.get())->isVisible());
    EXPECT_EQ(templ(d.get())->text(), QString());

    // Offered first, a calculated field opens the list at once.
    auto d2 = show(*q, skNormal, QStringLiteral("velke"), true, {}, offered);
    ASSERT_TRUE(d2);
    EXPECT_TRUE(box(d2.get(), "ckExtendedSearch")->isChecked());
    EXPECT_FALSE(box(d2.get(), "ckExtendedSearch")->isEnabled());
    EXPECT_TRUE(list(d2.get())->isVisible());
    EXPECT_EQ(chooser(d2.get())->currentText(), QStringLiteral("velke"));
}

// The typed name is looked up in druhy and the resulting key is located in the main query.
// "pšenice" has key 2, and the row with druh 2 is id 2; "ŽITO" has key 3, which belongs to id 1.
// An unknown name gives the usual message and leaves the record alone.
TEST_F(SearchDialogTest, LookupFieldsAreLocatedThroughTheirKey)
{
    // Declared before q, which refers to it, so it is destroyed after it.
    Query druhy(&db->connection());
    druhy.sql() << QStringLiteral("select id, nazev from druhy order by id");
    druhy.open();
    auto q = openGroup(1);
    q->addLookupField(QStringLiteral("druh_nazev"), FieldType::String, QStringLiteral("druh"), &druhy,
                      QStringLiteral("id"), QStringLiteral("nazev"));
    const struct {
        QString typed;
        int foundId;
    } cases[] = {{QStringLiteral("pšenice"), 2}, {QStringLiteral("ŽITO"), 1}, {QStringLiteral("Ječmen"), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The query is shared by the cases, and the first one leaves it on id 2. Without this, the
        // not-found case could not count on id 1.
        q->first();
        auto d = show(*q, skNormal, QStringLiteral("druh_nazev"));
        ASSERT_TRUE(d);
        EXPECT_TRUE(box(d.get(), "ckExtendedSearch")->isEnabled());
        typeText(templ(d.get()), c.typed);
        dialogs.shown.clear();
        if (!c.foundId)
            dialogs.acknowledge();
        QTest::keyClick(templ(d.get()), Qt::Key_Return);
        EXPECT_EQ(d->isVisible(), c.foundId == 0);
        EXPECT_EQ(currentId(*q), c.foundId ? c.foundId : 1);
        EXPECT_EQ(dialogs.texts(),
                  c.foundId ? QStringList() : QStringList{QStringLiteral("Record not found")});
    }

    // The lookup text handler shows the looked-up names in the list.
    Field &druh = q->fieldByName(u"druh");
    druh.keyFields = QStringLiteral("druh");
    druh.lookupDataSet = &druhy;
    druh.lookupKeyFields = QStringLiteral("id");
    druh.lookupResultField = QStringLiteral("nazev");
    druh.onGetText = &TSender::GetFieldText;
    auto d = show(*q, skExtended, QStringLiteral("druh"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(box(d.get(), "ckExtendedSearch")->isEnabled());
    EXPECT_EQ(listed(d.get()),
              (QStringList{QStringLiteral("Žito"), QStringLiteral("Pšenice"), QStringLiteral("Oves")}));
    // The handler goes first, so it is not left installed without the dataset it reads.
    druh.onGetText = nullptr;
    druh.lookupDataSet = nullptr;
}

// A refused character beeps once and does not reach the template. The numeric field kod refuses
// letters such as "a" and "á" (code 225), but "č" (code 269) lies above the checked range and
// passes. The text field nazev accepts what is typed here.
TEST_F(SearchDialogTest, InvalidCharactersBeepAndAreDropped)
{
    const struct {
        const char *field;
        TSearchKind kind;
        QString prefix; // typed first (part matching may empty the list)
        QString typed;
        bool accepted;
    } cases[] = {
        {"kod", skNormal, {}, QStringLiteral("5"), true},
        {"kod", skNormal, {}, QStringLiteral("-"), true},
        {"kod", skNormal, {}, QStringLiteral("a"), false},
        {"kod", skNormal, {}, QStringLiteral("á"), false},
        {"kod", skNormal, {}, QStringLiteral("č"), true}, // above code 255: never refused
        {"kod", skNormal, {}, QStringLiteral("Ř"), true},
        {"kod", skExtended, {}, QStringLiteral("x"), false},
        {"kod", skContext, QStringLiteral("9"), QStringLiteral("x"), true}, // empty list: no check
        {"nazev", skNormal, {}, QStringLiteral("á"), true},
        {"nazev", skNormal, {}, QStringLiteral("%"), true},
        {"nazev", skNormal, {}, QStringLiteral("ř"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed.toStdString());
        auto q = openGroup(1);
        auto d = show(*q, c.kind, QString::fromLatin1(c.field));
        ASSERT_TRUE(d);
        // Also removes the first entry that list mode puts into the template; otherwise "10" would
        // stand before the typed character. In the part-matching case, "9" occurs in none of 10,
        // 20 and 30, so the list is empty.
        retype(d.get(), c.prefix);
        // Reset after the prefix, so only the character under test is counted.
        dialogs.beeps = 0;
        typeText(templ(d.get()), c.typed);
        EXPECT_EQ(templ(d.get())->text(), c.prefix + (c.accepted ? c.typed : QString()));
        EXPECT_EQ(dialogs.beeps, c.accepted ? 0 : 1);
    }
}

TEST_F(SearchDialogTest, XClearsTheTemplateAndShowsTheFullList)
{
    auto q = openGroup(1);
    auto d = show(*q, skContext);
    ASSERT_TRUE(d);
    typeText(templ(d.get()), QStringLiteral("bd"));
    ASSERT_EQ(listed(d.get()).size(), 1);
    // Moves the focus away first, since the template would otherwise have it already and the check
    // below would prove nothing.
    button(d.get(), "btok")->setFocus();
    button(d.get(), "suiButton1")->click();
    EXPECT_EQ(templ(d.get())->text(), QString());
    EXPECT_TRUE(templ(d.get())->hasFocus());
    EXPECT_EQ(listed(d.get()).size(), 3);
    EXPECT_EQ(selected(d.get()), QStringLiteral("ABC"));

    // Unchecking part matching brings back the full list with the first entry in the template.
    typeText(templ(d.get()), QStringLiteral("bd"));
    box(d.get(), "ckContext")->click();
    EXPECT_EQ(listed(d.get()).size(), 3);
    EXPECT_EQ(templ(d.get())->text(), QStringLiteral("ABC"));
    EXPECT_TRUE(templ(d.get())->hasFocus());

    // Leaving list mode hides part matching but keeps it for the next time.
    box(d.get(), "ckContext")->click();
    QCheckBox *extended = box(d.get(), "ckExtendedSearch");
    extended->click();
    EXPECT_FALSE(box(d.get(), "ckContext")->isVisible());
    EXPECT_TRUE(box(d.get(), "ckContext")->isChecked());
    extended->click();
    EXPECT_TRUE(box(d.get(), "ckContext")->isVisible());
    // Typing "bd" leaves just Abd, which shows that the kept setting works again and that the
    // template was empty when the list came back.
    typeText(templ(d.get()), QStringLiteral("bd"));
    EXPECT_EQ(listed(d.get()), QStringList{QStringLiteral("Abd")});
}

// Text given at creation acts as if it had been typed. In part matching "Br" filters the list to
// two names and moves the dataset to the first.
TEST_F(SearchDialogTest, InitialTextFiltersWithPartMatching)
{
    auto q = openGroup(2);
    auto d = show(*q, skContext, QStringLiteral("nazev"), true, QStringLiteral("Br"));
    ASSERT_TRUE(d);
    EXPECT_EQ(templ(d.get())->text(), QStringLiteral("Br"));
    EXPECT_EQ(listed(d.get()), (QStringList{QStringLiteral("Brno"), QStringLiteral("Bruntál")}));
    EXPECT_EQ(q->fieldByName(u"nazev").asString(), QStringLiteral("Brno"));

    // In prefix mode the initial text only moves the selection, past Brno and Bruntál to Břeclav.
    // This second dialog works on the same query while the first is still open.
    auto p = show(*q, skExtended, QStringLiteral("nazev"), true, QStringLiteral("bř"));
    ASSERT_TRUE(p);
    EXPECT_EQ(selected(p.get()), QStringLiteral("Břeclav"));
}

TEST_F(SearchDialogTest, PickingARowInTheListFillsTheTemplateAndDoubleClickConfirms)
{
    auto q = openGroup(1);
    auto d = show(*q, skExtended);
    ASSERT_TRUE(d);
    QListView *l = list(d.get());
    // visualRect() is in viewport coordinates, so the clicks go to the viewport and not to the
    // list widget itself.
    const QRect row = l->visualRect(l->model()->index(2, 0));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(l->hasFocus());
    EXPECT_EQ(templ(d.get())->text(), QStringLiteral("Brno"));
    EXPECT_EQ(currentId(*q), 3);
    const QPoint second = l->visualRect(l->model()->index(1, 0)).center();
    // A single click picks the row but leaves the dialog open; the double click on the same row
    // then accepts it.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, second);
    EXPECT_TRUE(d->isVisible());
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, second);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(currentId(*q), 2);
}

// Group 99 has no rows. In each of the three modes, typing and moving must do no harm, cancel must
// still close the dialog, and no message may appear.
TEST_F(SearchDialogTest, EmptyDatasetNeverTrapsTheUser)
{
    for (const TSearchKind kind : {skNormal, skExtended, skContext}) {
        SCOPED_TRACE(int(kind));
        auto q = openGroup(99);
        auto d = show(*q, kind);
        ASSERT_TRUE(d);
        EXPECT_TRUE(listed(d.get()).isEmpty());
        typeText(templ(d.get()), QStringLiteral("x"));
        QTest::keyClick(templ(d.get()), Qt::Key_Down);
        button(d.get(), "btcancel")->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Building a list disables the dataset's controls and shows a busy cursor, and both must be undone
// when reading a value throws halfway. The failure comes from a calculated field that queries a
// second connection, which is killed before any list is built.
TEST_F(SearchDialogTest, AFailingListBuildRestoresEverything)
{
    // A connection of its own, so killing it leaves the one used by q working. It and probe are
    // declared before q, whose calculated field holds a reference to probe.
    Connection remote;
    remote.params() = db->params();
    remote.open();
    Query probe(&remote);
    probe.sql() << QStringLiteral("select 'x'");
    auto q = openGroup(1);
    q->addCalculatedField(QStringLiteral("vzdalene"), FieldType::String, [&probe](const Query &) {
        probe.open();
        return probe.field(0).value();
    });
    const QList<Field *> offered{&q->fieldByName(u"nazev"), &q->fieldByName(u"vzdalene")};
    db->killConnection(remote);

    const auto expectRestored = [&] {
        EXPECT_FALSE(q->controlsDisabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    };

    // On screen: the error report, and the dialog goes on.
    auto d = show(*q, skExtended, QStringLiteral("nazev"), true, {}, offered);
    ASSERT_TRUE(d);
    dialogs.acknowledge();
    // Choosing the calculated field rebuilds the list and hits the dead connection. The error is
    // reported inside the dialog and does not escape from this call.
    chooser(d.get())->setCurrentIndex(1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].source, MessageSource::ErrorReport);
    EXPECT_TRUE(
        dialogs.shown[0].text.startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(d->isVisible());
    expectRestored();
    // Signals left blocked would make the template deaf to typing, with nothing on screen to show
    // it.
    EXPECT_FALSE(templ(d.get())->signalsBlocked());
    chooser(d.get())->setCurrentIndex(0);
    EXPECT_EQ(listed(d.get()).size(), 3);
    retype(d.get(), QStringLiteral("b")); // the change handling is on again
    EXPECT_EQ(selected(d.get()), QStringLiteral("Brno"));
    // Destroys this dialog now, so that the search for leftover windows at the end can find only
    // one left behind by DBSearch.
    d.reset();

    // While preparing: the error reaches the caller, the dialog is gone.
    dialogs.shown.clear();
    // Here the failing field is the start field, so the list is built before the dialog is on
    // screen. The exception goes to the caller and no message is shown, so the error is not
    // reported twice.
    EXPECT_THROW(
        DBSearch(q.get(), offered, &q->fieldByName(u"vzdalene"), nullptr, true, skExtended, 435, {}, {}, {}),
        DbError);
    expectRestored();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("SearchForm2"));
}
