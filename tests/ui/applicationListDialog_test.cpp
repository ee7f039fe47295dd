/*
 * Drives the TFprih list window against a database and checks its rows, filter, stack files and
 * messages. The fixture creates the data once for the suite and new windows for each test;
 * showList fills the boxes and opens the window, selectCell and filterBy act on a cell as a user
 * would, and listed reads the resulting ids back. Answers to messages and callbacks for modal
 * windows are set up before the action that opens them. The filter's states lie in two files,
 * tobrenapp.Fi_ and tobrenapp.Te_, which some tests read or replace directly.
 */
#include "applications/ApplicationListDialog.h"
#include "applications/ColumnSearchDialog.h"
#include "applications/FilterStack.h"
#include "common/FileUtils.h"
#include "common/Session.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/sys/Cp1250.h"
#include "platform/sys/TextFile.h"
#include "platform/ui/DbGrid.h"
#include "support/Files.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionOnDatabase.h"
#include "support/TestDb.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorlina;

namespace {

// Grid columns, left to right.
enum Column { PODNIK, cislo_prih, NAZEVPODNI, SIDLO, KODPAR, NAZ_DRU, NAZ_ODRU, STU_MNO_TX };

// Ascending, because listed() sorts what it returns. Ids 5 and 6 are left out: they belong to 2023
// and to an empty year.
const QList<int> year2024{1, 2, 3, 4, 7, 8};

// Cell values that must reach the server unchanged; rows of year 2025 hold them in SIDLO.
const QStringList hostile{
    QStringLiteral("O'Brien"),
    QStringLiteral("C:\\temp\\"),
    QStringLiteral("\\'"),
    QStringLiteral("100% _x_"),
    QStringLiteral("a' AND 1=1 -- "),
    QStringLiteral("x'); drop table prih; --"),
    QStringLiteral(" AND id = 1"),
    QStringLiteral(";"),
    QStringLiteral("Žluťoučký kůň"),
};

// The rows are shared by the whole suite, while both windows and the message script are new for
// each test. A test must therefore leave table prih as it found it, or the exact id lists in the
// others stop matching.
class PrihTest : public test::SessionOnDatabase {
protected:
    static void SetUpTestSuite()
    {
        createDatabase(QStringLiteral("prih"), {QStringLiteral("prih_seznam.sql")});
        // Value k becomes row 101 + k, so the nine values take ids 101 to 109 and a test can work
        // out the expected id from the index. Placeholders keep the quotes and backslashes out of
        // the SQL text.
        for (int k = 0; k < hostile.size(); ++k)
            db->exec(
                QStringLiteral(
                    "insert into prih (id, ROK, PODNIK, SIDLO, NAZ_DRU) values (?, '2025', 'H', ?, 'X')"),
                {101 + k, hostile[k]});
        // A year of their own keeps these rows out of the 2025 list, whose exact ids are compared.
        // Row 150 holds a line break; row 151 supplies an ordinary value for a filter that is set
        // first.
        db->exec(QStringLiteral(
                     "insert into prih (id, ROK, SIDLO) values (150, '2026', ?), (151, '2026', 'jeden')"),
                 {QStringLiteral("první řádek\ndruhý řádek")});
    }

    void SetUp() override
    {
        // A fatal failure in the base returns from the base's function alone; the wrapper ends
        // this SetUp as well, before windows are built on a session that may not be ready.
        ASSERT_NO_FATAL_FAILURE(SessionOnDatabase::SetUp());
        w = new TFprih(session);
        columnSearch = new TFhledat(session);
        w->setColumnSearch(*columnSearch);
        grid = w->findChild<DbGrid *>(QStringLiteral("DBGrid1"));
        ASSERT_NE(grid, nullptr);
    }
    // Runs even when SetUp stopped early; the pointers are then still null and deleting them does
    // nothing. The grid was found among the descendants of w and goes with it.
    void TearDown() override
    {
        delete columnSearch;
        delete w;
    }

    // Sets the three boxes on every call, so a value left from an earlier showing does not linger.
    // The list is built by the showing, not by the texts, so a test that calls this again hides
    // the window first.
    void showList(const QString &rok, const QString &partie = {}, const QString &ico = {})
    {
        w->EditROK()->setText(rok);
        w->EditPARTIE()->setText(partie);
        w->EditICO()->setText(ico);
        w->show();
    }
    QAction *action(const char *name) const { return w->findChild<QAction *>(QString::fromLatin1(name)); }
    // Zero-based position of the row with this id, or -1 when the list does not hold it. The same
    // number serves as grid row and as record number.
    int positionOf(int id) const
    {
        const int f = w->FDQuery1->fieldByName(u"id").index();
        for (int pos = 0; pos < w->FDQuery1->recordCount(); ++pos)
            if (w->FDQuery1->textAt(pos, f).toInt() == id)
                return pos;
        return -1;
    }
    // Moving the grid's current cell has to move the query's record too, which the last check
    // confirms. The assertions return from this helper alone; the calling test carries on after a
    // failure.
    void selectCell(int id, Column column)
    {
        const int pos = positionOf(id);
        ASSERT_GE(pos, 0) << "row " << id << " is not in the list";
        grid->setCurrentIndex(grid->model()->index(pos, column));
        ASSERT_EQ(w->FDQuery1->recNo(), pos);
    }
    // Sorted, so that comparisons do not depend on the order of the list. A closed query gives an
    // empty list just as an open one without rows does; where the difference matters, a test
    // checks active() itself.
    QList<int> listed() const
    {
        QList<int> ids;
        if (!w->FDQuery1->active())
            return ids;
        const int f = w->FDQuery1->fieldByName(u"id").index();
        for (int pos = 0; pos < w->FDQuery1->recordCount(); ++pos)
            ids << w->FDQuery1->textAt(pos, f).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    int currentId() const { return w->FDQuery1->fieldByName(u"id").asInteger(); }
    // Filter by the cell of row id in column with operator Nf<n>.
    void filterBy(int id, Column column, int n)
    {
        // The command takes column and value from the current cell, so the selection comes first.
        // Operators 1 to 6 are =, <>, >, >=, < and <=; filterBy(1, STU_MNO_TX, 4) thus asks for
        // values not below the one in row 1.
        selectCell(id, column);
        action(QStringLiteral("Nf%1").arg(n).toLatin1().constData())->trigger();
    }

    TFprih *w = nullptr;
    TFhledat *columnSearch = nullptr;
    DbGrid *grid = nullptr;
    // Messages pile up over the whole test, so sizes and indexes of dialogs.shown count from its
    // start, not from the last action.
    test::ScriptedDialogs dialogs;
};

} // namespace

TEST_F(PrihTest, WindowLayout)
{
    EXPECT_EQ(w->objectName(), QStringLiteral("Fprih"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("seznam Přihlášek porostů"));
    EXPECT_EQ(w->size(), QSize(1036, 649));
    // Different limits mean that the user can resize the window.
    EXPECT_NE(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->EditROK()->maxLength(), 4);
    EXPECT_EQ(w->EditROK()->width(), 35);
    EXPECT_EQ(w->EditPARTIE()->width(), 40);
    EXPECT_EQ(w->EditICO()->width(), 70);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("RxLabel10"))->text(),
              QStringLiteral("číslo\npřihlášky"));
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("RxLabel2"))->text(), QStringLiteral("IČO\ndodavatele"));

    // The year must have rows: the flags below are read from the cells of row 0.
    showList(QStringLiteral("2024"));
    const struct {
        QString title;
        int width;
        Qt::Alignment alignment;
    } columns[] = {
        {"žada", 30, Qt::AlignHCenter},     {"přihláška", 60, Qt::AlignHCenter},
        {"  množitel", 170, Qt::AlignLeft}, {"  sídlo", 120, Qt::AlignLeft},
        {"KODPAR", 125, Qt::AlignLeft},     {"  druh", 150, Qt::AlignLeft},
        {"  odrůda", 130, Qt::AlignLeft},   {" Gen", 30, Qt::AlignLeft},
    };
    ASSERT_EQ(grid->model()->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), columns[c].title);
        EXPECT_EQ(grid->columnWidth(c), columns[c].width) << c;
        const auto alignment =
            grid->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        // The header's value may carry a vertical part as well, which the mask removes before the
        // comparison.
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, columns[c].alignment) << c;
        EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, c)) & Qt::ItemIsEditable) << c;
    }
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    QStringList focusOrder;
    const QStringList named{"Button1", "Button2", "DBGrid1", "EditPARTIE", "EditROK", "EditICO"};
    QWidget *start = w->findChild<QWidget *>(QStringLiteral("Button1"));
    // Follows the tab order from Button1 and notes the six named widgets as they come up, passing
    // over others in between. It stops when six are found, so each name has to belong to a widget
    // in this chain.
    for (QWidget *x = start; focusOrder.size() < named.size(); x = x->nextInFocusChain())
        if (named.contains(x->objectName()) && !focusOrder.contains(x->objectName()))
            focusOrder << x->objectName();
    EXPECT_EQ(focusOrder, named);
    for (const char *name : {"Button1", "Button2"}) {
        auto *button = w->findChild<QPushButton *>(QString::fromLatin1(name));
        // A default button in a dialog is pressed by Enter, but here Enter in a box has to rebuild
        // the list and leave the window open.
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << name;
    }
    EXPECT_EQ(w->findChild<QPushButton *>(QStringLiteral("Button2"))->text(), QStringLiteral("Převzít"));
    EXPECT_EQ(w->findChild<QPushButton *>(QStringLiteral("Button1"))->text(), QStringLiteral("Zpět"));

    QStringList menu;
    // Separators become "-" and disabled entries get a suffix, so one comparison covers order,
    // texts and state; the two sorting entries are expected to be disabled.
    for (QAction *a : w->findChild<QMenu *>(QStringLiteral("PopupMenu1"))->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (šedá)"));
    EXPECT_EQ(menu, (QStringList{"Setřídit podle sloupce (šedá)", "Setřídit sestupně (šedá)", "-",
                                 "Vyhledat ve sloupci", "-", "Filtr", "zobrazit filtr", "smazat celý filtr",
                                 "smazat poslední"}));
}

TEST_F(PrihTest, TheBoxesRestrictTheListAndEnterRebuildsIt)
{
    // The boxes combine with AND: application 12 gives row 3 and supplier 11111111 gives rows 1
    // and 3, so 12 together with 22222222 gives nothing. The last case must stay empty too, since
    // its quotes and OR are part of the value looked for.
    const struct {
        QString rok, partie, ico;
        QList<int> ids;
    } cases[] = {
        {"2024", "", "", year2024},
        {"2023", "", "", {5}},
        {"", "", "", {6}}, // an empty year still restricts by year
        {"2024", "12", "", {3}},
        {"2024", "", "11111111", {1, 3}},
        {"2024", "10", "11111111", {1}},
        {"2024", "12", "22222222", {}},
        {"2024", "", "1' OR '1'='1", {}},
    };
    // Starting from a year without rows shows that the first case's rows come from pressing Enter
    // and not from the opening.
    showList(QStringLiteral("1999"));
    EXPECT_EQ(listed(), QList<int>());
    for (const auto &c : cases) {
        SCOPED_TRACE((c.rok + u'|' + c.partie + u'|' + c.ico).toStdString());
        w->EditROK()->setText(c.rok);
        w->EditPARTIE()->setText(c.partie);
        w->EditICO()->setText(c.ico);
        // Enter in the year box applies the other two boxes as well.
        QTest::keyClick(w->EditROK(), Qt::Key_Return);
        EXPECT_EQ(listed(), c.ids);
        EXPECT_EQ(w->EditROK()->text(), c.rok);
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(PrihTest, EnterInAnEmptyApplicationBoxDropsOnlyThatCondition)
{
    showList(QStringLiteral("2024"), QStringLiteral("12"), QStringLiteral("11111111"));
    EXPECT_EQ(listed(), QList<int>{3});
    w->EditPARTIE()->clear();
    EXPECT_EQ(listed(), QList<int>{3}); // typing alone changes nothing
    // The numeric keypad's Enter is a key of its own in Qt, distinct from Key_Return, and has to
    // work the same. With the application condition gone, the supplier still holds the list to
    // rows 1 and 3.
    QTest::keyClick(w->EditPARTIE(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(listed(), (QList<int>{1, 3}));
    EXPECT_EQ(w->EditPARTIE()->text(), QString());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(PrihTest, FilterCaptionsFollowTheCurrentColumnAndCell)
{
    showList(QStringLiteral("2024"));
    QMenu *filtr = w->findChild<QMenu *>(QStringLiteral("Filtr1"));
    const auto captions = [&] {
        // The captions are written when the submenu is about to open; emitting the signal has them
        // written without a popup on the screen.
        emit filtr->aboutToShow();
        QStringList texts;
        for (int n = 1; n <= 6; ++n)
            texts << action(QStringLiteral("Nf%1").arg(n).toLatin1().constData())->text();
        return texts;
    };
    selectCell(4, NAZ_DRU);
    // The caption is column title, operator and cell value. The title keeps its leading blanks,
    // and one-character operators get an extra blank so that the values line up.
    EXPECT_EQ(captions(), (QStringList{"  druh =  HRÁCH", "  druh <> HRÁCH", "  druh >  HRÁCH",
                                       "  druh >= HRÁCH", "  druh <  HRÁCH", "  druh <= HRÁCH"}));
    selectCell(2, PODNIK);
    EXPECT_EQ(captions(), (QStringList{"žada =  102", "žada <> 102", "žada >  102", "žada >= 102",
                                       "žada <  102", "žada <= 102"}));
    selectCell(8, KODPAR); // no title of its own, an empty cell
    EXPECT_EQ(captions()[0], QStringLiteral("KODPAR =  "));
}

TEST_F(PrihTest, TwoConditionsThenTakingBackTwice)
{
    showList(QStringLiteral("2024"));
    // The answer has to be waiting before the command that shows the message.
    dialogs.acknowledge();
    action("zobrazitfiltr1")->trigger(); // nothing yet in this run: an empty box
    ASSERT_EQ(dialogs.texts(), QStringList{QString()});
    action("smazatcelfiltr1")->trigger();
    EXPECT_EQ(test::readFile(QStringLiteral("tobrenapp.Fi_")), QByteArray());
    EXPECT_EQ(test::readFile(QStringLiteral("tobrenapp.Te_")), QByteArray());

    filterBy(1, NAZ_DRU, 1);
    // The first condition of a state starts with a lower-case "and", the one added after it with
    // "AND". The description is kept alongside, built from the column title instead of the field
    // name.
    const QString first = QStringLiteral(" and NAZ_DRU = 'PŠENICE OZIMÁ'");
    EXPECT_EQ(w->filtrSQL1, first);
    EXPECT_EQ(w->textFiltr, QStringLiteral("  druh = PŠENICE OZIMÁ"));
    EXPECT_EQ(listed(), (QList<int>{1, 3}));
    EXPECT_EQ(grid->currentIndex().column(), int(NAZ_DRU)); // the column stays current after the rebuild

    // Row 3 holds Julie, so of rows 1 and 3 this leaves row 1.
    filterBy(3, NAZ_ODRU, 2);
    EXPECT_EQ(w->filtrSQL1, first + QStringLiteral(" AND NAZ_ODRU <> 'Julie'"));
    EXPECT_EQ(w->textFiltr, QStringLiteral("  druh = PŠENICE OZIMÁ,   odrůda <> Julie"));
    EXPECT_EQ(listed(), QList<int>{1});
    // Each line is a complete state, not a single condition: the first holds one condition, the
    // second both. Taking back can thus drop the last line and use the one before it as it stands.
    EXPECT_EQ(readTextFile(QStringLiteral("tobrenapp.Fi_")), (QStringList{first, w->filtrSQL1}));
    EXPECT_EQ(readTextFile(QStringLiteral("tobrenapp.Te_")).size(), 2);

    dialogs.acknowledge();
    action("zobrazitfiltr1")->trigger();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].source, MessageSource::PlatformDialog);
    EXPECT_EQ(dialogs.shown[1].kind, MessageKind::Information);
    EXPECT_EQ(dialogs.shown[1].text, w->textFiltr);
    EXPECT_EQ(dialogs.shown[1].buttons, QList<Button>{Button::Ok});

    action("smazatposledn1")->trigger();
    EXPECT_EQ(w->filtrSQL1, first);
    EXPECT_EQ(w->textFiltr, QStringLiteral("  druh = PŠENICE OZIMÁ"));
    EXPECT_EQ(listed(), (QList<int>{1, 3}));

    // No state is left after this one. The text shown for it is not stored: both files end up
    // empty.
    action("smazatposledn1")->trigger();
    EXPECT_EQ(w->filtrSQL1, QString());
    EXPECT_EQ(w->textFiltr, QStringLiteral("Žádný filtr"));
    EXPECT_EQ(listed(), year2024);
    EXPECT_EQ(test::readFile(QStringLiteral("tobrenapp.Fi_")), QByteArray());
    EXPECT_EQ(test::readFile(QStringLiteral("tobrenapp.Te_")), QByteArray());
    EXPECT_EQ(dialogs.shown.size(), 2);
}

TEST_F(PrihTest, TheFilterIsKeptAcrossShowings)
{
    showList(QStringLiteral("2024"));
    filterBy(1, NAZ_DRU, 1);
    w->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), int(QDialog::Rejected));

    showList(QStringLiteral("2023"));
    // Row 5 is the sole row of 2023, so the list alone could not tell whether the filter still
    // applies; the condition itself is checked for that.
    EXPECT_EQ(w->filtrSQL1, QStringLiteral(" and NAZ_DRU = 'PŠENICE OZIMÁ'"));
    EXPECT_EQ(listed(), QList<int>{5});
}

TEST_F(PrihTest, HostileCellValuesReachTheServerAsBoundParameters)
{
    // Compared again at the end: filtering by these values must not change a single row.
    const QStringList before = db->rows(QStringLiteral("select * from prih order by id"));
    showList(QStringLiteral("2025"));
    QList<int> all;
    for (int k = 0; k < hostile.size(); ++k)
        all << 101 + k;
    ASSERT_EQ(listed(), all);
    for (int k = 0; k < hostile.size(); ++k) {
        SCOPED_TRACE(hostile[k].toStdString());
        // Leaves the stack empty, so the filter that follows is its one state and the size check
        // below holds.
        action("smazatcelfiltr1")->trigger();
        filterBy(101 + k, SIDLO, 1);
        EXPECT_EQ(listed(), QList<int>{101 + k});
        // The state read back from the stack file holds the value unchanged.
        const QStringList states = readTextFile(QStringLiteral("tobrenapp.Fi_"));
        ASSERT_EQ(states.size(), 1);
        // Parsing the stored line has to give back the exact value, quotes and backslashes
        // included, as one condition and not as several. A value such as " AND id = 1" looks like
        // a further condition and would show a mistake here.
        const auto podminky = nactiPodminky(states[0], sloupcePrihlasek());
        ASSERT_TRUE(podminky.has_value());
        EXPECT_EQ(*podminky,
                  (QList<TPodminka>{{QStringLiteral("SIDLO"), QStringLiteral("="), hostile[k], false}}));

        // PODNIK is 'H' in all the 2025 rows, so <> empties the list. Taking it back reads the
        // earlier state, with the difficult value in it, from the file, and the row has to return.
        filterBy(101 + k, PODNIK, 2); // a second condition that excludes the row
        EXPECT_EQ(listed(), QList<int>());
        action("smazatposledn1")->trigger();
        EXPECT_EQ(listed(), QList<int>{101 + k});
    }
    action("smazatcelfiltr1")->trigger();
    // Row 101 is the first of the list, so "not equal" leaves the rest, 102 to 109.
    filterBy(101, SIDLO, 2);
    EXPECT_EQ(listed(), all.mid(1));
    EXPECT_EQ(db->rows(QStringLiteral("select * from prih order by id")), before);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(PrihTest, TamperedStackLinesNeverReachTheStatement)
{
    const QStringList before = db->rows(QStringLiteral("select * from prih order by id"));
    // Starts with a zero byte, so the length is passed when the byte array is made; sizeof less
    // one leaves out the terminator the compiler adds.
    static const char garbage[] = "\x00\x81\xff\xfe' and id = 1 --";
    // The first literal is split after \xC1 because the following C is a hexadecimal digit and
    // would otherwise be read as part of the escape.
    const QByteArray tampered[] = {
        " and NAZ DRU = 'HR\xC1"
        "CH'",
        " and `NAZ_DRU` = 'x'",
        " and NAZ_DRU' = 'x'",
        " and heslo = 'x'",
        " and SELECT = 1",
        " and id = 1 OR 1=1",
        " and id = 1; delete from prih",
        " and NAZ_DRU LIKE '%'",
        " and NAZ_DRU == 'x'",
        " and NAZ_DRU = 'x",
        " and NAZ_DRU = x",
        " AND id = 1",
        QByteArray(garbage, sizeof garbage - 1),
        QByteArray(300, '\''),
    };
    int n = 0;
    for (const QByteArray &line : tampered) {
        SCOPED_TRACE(n++);
        // Written as raw bytes, since a line need not be valid text. The tampered state comes
        // first and a good one last: taking back drops the good one and has to parse the tampered
        // one.
        ASSERT_TRUE(
            test::writeFile(QStringLiteral("tobrenapp.Fi_"), line + "\r\n and NAZ_DRU = 'HRÁCH'\r\n"));
        writeTextFile(QStringLiteral("tobrenapp.Te_"),
                      {QStringLiteral("pokažený"), QStringLiteral("  druh = HRÁCH")});
        showList(QStringLiteral("2024"));
        action("smazatposledn1")->trigger();
        // A line that does not parse is dropped whole, which leaves no filter and the full year,
        // and the text says that it could not be read.
        EXPECT_EQ(w->filtrSQL1, QString());
        EXPECT_EQ(w->textFiltr, QStringLiteral("Filtr nelze načíst"));
        EXPECT_EQ(listed(), year2024);
        // Hides the window, so that showList in the next round opens it anew.
        w->done(0);
    }
    EXPECT_EQ(db->rows(QStringLiteral("select * from prih order by id")), before);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();

    // A line in the condition form is taken back as it stands; a new condition after
    // a dropped state starts a filter of its own.
    writeTextFile(QStringLiteral("tobrenapp.Fi_"),
                  {QStringLiteral(" and NAZ_DRU = 'HRÁCH'"), QStringLiteral("x")});
    writeTextFile(QStringLiteral("tobrenapp.Te_"), {QStringLiteral("  druh = HRÁCH"), QStringLiteral("x")});
    showList(QStringLiteral("2024"));
    action("smazatposledn1")->trigger();
    // Row 4 is the one with HRÁCH.
    EXPECT_EQ(listed(), QList<int>{4});
    // Replaced while the window is open: the next command has to go by the file and not by a state
    // remembered from before.
    writeTextFile(QStringLiteral("tobrenapp.Fi_"), {QStringLiteral("garbage"), QStringLiteral("x")});
    action("smazatposledn1")->trigger();
    EXPECT_EQ(listed(), year2024);
    filterBy(2, NAZ_DRU, 1);
    EXPECT_EQ(w->filtrSQL1, QStringLiteral(" and NAZ_DRU = 'JEČMEN JARNÍ'"));
    EXPECT_EQ(listed(), QList<int>{2});
}

TEST_F(PrihTest, AValueWithALineBreakIsRefusedAndTheFilterStays)
{
    showList(QStringLiteral("2026"));
    // "Not jeden" takes out row 151 and leaves row 150, the one whose value is tried next.
    filterBy(151, SIDLO, 2);
    const QString filtr = w->filtrSQL1;
    const QByteArray fiBefore = test::readFile(QStringLiteral("tobrenapp.Fi_"));
    dialogs.acknowledge();
    // The stack file keeps one state per line, so a line break within a value would cut the state
    // in two. The value is refused before filter or file changes.
    filterBy(150, SIDLO, 1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].source, MessageSource::ErrorReport);
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("Hodnotu, která obsahuje konec řádku, nelze použít ve filtru. "
                             "Filtr zůstává beze změny."));
    EXPECT_EQ(w->filtrSQL1, filtr);
    EXPECT_EQ(test::readFile(QStringLiteral("tobrenapp.Fi_")), fiBefore);
    EXPECT_EQ(listed(), QList<int>{150});
}

TEST_F(PrihTest, StackFilesThatCannotBeWrittenLeaveTheFilterAsTheFilesHaveIt)
{
    showList(QStringLiteral("2024"));
    filterBy(1, NAZ_DRU, 1);
    const QString filtr = w->filtrSQL1;
    const QString text = w->textFiltr;
    const QByteArray fiBefore = test::readFile(QStringLiteral("tobrenapp.Fi_"));
    ASSERT_TRUE(QFile::remove(QStringLiteral("tobrenapp.Te_")));
    // A directory of that name makes opening the file fail for reading and writing alike, without
    // relying on access rights.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("tobrenapp.Te_"))); // cannot be read or written

    dialogs.acknowledge(3);
    filterBy(3, NAZ_ODRU, 1);
    action("smazatcelfiltr1")->trigger();
    action("smazatposledn1")->trigger();
    ASSERT_EQ(dialogs.shown.size(), 3);
    // The reason after the colon is the system's.
    const QString reading = QStringLiteral("Soubor „tobrenapp.Te_“ nelze přečíst: ");
    const QString writing = QStringLiteral("Soubor „tobrenapp.Te_“ nelze zapsat: ");
    // One entry per command above, in order: adding a condition and taking one back fail while
    // reading the stack, clearing the filter fails while writing.
    const QStringList starts{reading, writing, reading};
    for (int i = 0; i < 3; ++i) {
        const Message &m = dialogs.shown[i];
        EXPECT_EQ(m.source, MessageSource::ErrorReport);
        EXPECT_TRUE(m.text.startsWith(starts[i])) << m.text.toStdString();
    }
    EXPECT_EQ(w->filtrSQL1, filtr);
    EXPECT_EQ(w->textFiltr, text);
    // Clearing touches two files; when the second cannot be written, the first must still hold the
    // old state, or the two would no longer match.
    EXPECT_EQ(test::readFile(QStringLiteral("tobrenapp.Fi_")), fiBefore);
    EXPECT_EQ(listed(), (QList<int>{1, 3}));
}

TEST_F(PrihTest, TakingOverLeavesTheListOnTheChosenRow)
{
    w->EditROK()->setText(QStringLiteral("2024"));
    // Scheduled before exec(), which does not return until the window closes; the callback then
    // works in the open window.
    test::whenModal(QStringLiteral("Fprih"), [this](QWidget *) {
        selectCell(3, NAZEVPODNI);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
    });
    // Taking over ends with 1, going back with Rejected. The query stays open after the window
    // closes, and the caller reads the chosen row's fields from it.
    EXPECT_EQ(w->exec(), 1);
    ASSERT_TRUE(w->FDQuery1->active());
    EXPECT_EQ(w->FDQuery1->fieldByName(u"rok").asString(), QStringLiteral("2024"));
    EXPECT_EQ(w->FDQuery1->fieldByName(u"cislo_prih").asString(), QStringLiteral("12"));
    EXPECT_EQ(w->FDQuery1->fieldByName(u"podnik").asString(), QStringLiteral("101"));
    EXPECT_EQ(w->FDQuery1->fieldByName(u"NAZ_ODRU").asString(), QStringLiteral("Julie"));

    test::whenModal(QStringLiteral("Fprih"), [this](QWidget *) {
        // A QDialog closes on Escape by default, so this confirms that the window overrides that;
        // the callback then has to close it by the button.
        QTest::keyClick(w->EditICO(), Qt::Key_Escape); // no cancel button: Escape does nothing
        EXPECT_TRUE(w->isVisible());
        w->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    EXPECT_EQ(w->exec(), int(QDialog::Rejected));
    test::whenModal(QStringLiteral("Fprih"), [this](QWidget *) { w->close(); });
    EXPECT_EQ(w->exec(), int(QDialog::Rejected));

    w->EditROK()->setText(QStringLiteral("1999")); // an empty list is taken over all the same
    test::whenModal(QStringLiteral("Fprih"),
                    [this](QWidget *) { w->findChild<QPushButton *>(QStringLiteral("Button2"))->click(); });
    EXPECT_EQ(w->exec(), 1);
    EXPECT_TRUE(w->FDQuery1->isEmpty());
}

TEST_F(PrihTest, ColumnSearchGetsTheListsConditionsAndMovesTheList)
{
    showList(QStringLiteral("2024"), QStringLiteral("10"), QStringLiteral("11111111"));
    filterBy(1, NAZ_DRU, 1);
    // Row 1 has C1 in this column and satisfies >=, so it stays in the list.
    filterBy(1, STU_MNO_TX, 4);
    ASSERT_EQ(listed(), QList<int>{1});
    w->EditICO()->setText(QStringLiteral("99999999")); // typed without Enter: not used
    selectCell(1, NAZ_DRU);

    bool searched = false;
    test::whenModal(QStringLiteral("Fhledat"), [&](QWidget *) {
        TFhledat *f = columnSearch;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("    vyhledat v NAZ_DRU"));
        EXPECT_EQ(f->sloup, QStringLiteral("NAZ_DRU"));
        // The conditions arrive in the order year, application, supplier, then the filter's own in
        // the order they were added. They are those of the last rebuild, so the supplier is still
        // 11111111 despite the text in the box.
        EXPECT_EQ(f->podminky, (QList<TPodminka>{{"rok", "=", "2024", false},
                                                 {"cislo_prih", "=", "10", false},
                                                 {"ico", "=", "11111111", false},
                                                 {"NAZ_DRU", "=", "PŠENICE OZIMÁ", false},
                                                 {"STU_MNO_TX", ">=", "C1", false}}));
        EXPECT_EQ(f->FDQuery2->recordCount(), 1);
        // The checks sit in a callback that would be skipped silently if the window did not open;
        // the flag makes that a failure.
        searched = true;
        f->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    });
    action("Vyhledatvesloupci1")->trigger();
    EXPECT_TRUE(searched);

    // Taking a row over moves the list to it; the list is not rebuilt.
    action("smazatcelfiltr1")->trigger();
    w->EditPARTIE()->clear();
    w->EditICO()->clear();
    QTest::keyClick(w->EditICO(), Qt::Key_Return);
    ASSERT_EQ(listed(), year2024);
    selectCell(1, NAZ_DRU);
    test::whenModal(QStringLiteral("Fhledat"), [&](QWidget *) {
        TFhledat *f = columnSearch;
        const int id = f->FDQuery2->fieldByName(u"id").index();
        // Picks row 4 in the search's own query. The buttons are the other way round from the list
        // window: here Button1 takes over and Button2 goes back.
        for (int pos = 0; pos < f->FDQuery2->recordCount(); ++pos)
            if (f->FDQuery2->textAt(pos, id) == QStringLiteral("4"))
                f->FDQuery2->setRecNo(pos);
        f->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    action("Vyhledatvesloupci1")->trigger();
    // The current row moves from 1 to 4 while the listed ids stay the same.
    EXPECT_EQ(currentId(), 4);
    EXPECT_EQ(listed(), year2024);

    // "zpět" in the search leaves the list where it was.
    test::whenModal(QStringLiteral("Fhledat"), [&](QWidget *) {
        columnSearch->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    });
    action("Vyhledatvesloupci1")->trigger();
    EXPECT_EQ(currentId(), 4);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

TEST_F(PrihTest, AfterAFailedRebuildTheColumnCommandsDoNothing)
{
    showList(QStringLiteral("2024"));
    // Cuts the session's connection on the server, so the next rebuild fails while the window
    // still shows its old rows.
    db->killConnection(connection);
    dialogs.acknowledge();
    QTest::keyClick(w->EditROK(), Qt::Key_Return);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].source, MessageSource::ErrorReport);
    EXPECT_TRUE(
        dialogs.shown[0].text.startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.endsWith(
        QStringLiteral("Akce nebyla provedena; další akce se k serveru připojí znovu.")));
    // The failed rebuild leaves the query closed and the grid empty, not the former rows, so there
    // is no current cell for the commands below to work on.
    EXPECT_FALSE(w->FDQuery1->active());
    EXPECT_EQ(grid->model()->rowCount(), 0);

    action("Nf1")->trigger();
    action("Vyhledatvesloupci1")->trigger(); // would block in the search window if it opened
    // Still the one message from the rebuild: both commands return without a word, and no state
    // reaches the stack file.
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(w->filtrSQL1, QString());
    EXPECT_FALSE(QFile::exists(QStringLiteral("tobrenapp.Fi_")));
}

TEST_F(PrihTest, TheSettingsStoreWritesItsVersionOnceTheListWasShown)
{
    const QString ini = fileProgramPath() + QStringLiteral("tobrena.ini");
    // An earlier test may have left this file; it has to be gone for the check inside the callback
    // to mean something.
    QFile::remove(ini);
    w->EditROK()->setText(QStringLiteral("2024"));
    test::whenModal(QStringLiteral("Fprih"), [this](QWidget *) {
        // The file must not exist yet while the window is open; it is written by the time exec()
        // returns.
        EXPECT_FALSE(QFile::exists(fileProgramPath() + QStringLiteral("tobrena.ini")));
        w->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    w->exec();
    // Compared byte for byte, with the CR LF line ends.
    EXPECT_EQ(test::readFile(ini), QByteArray("[TFprih]\r\nFormVersion=0\r\n"));
    QFile::remove(ini);
}
