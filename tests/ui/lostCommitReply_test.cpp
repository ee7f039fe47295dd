// The program's windows when the reply to a COMMIT is lost: the station talks
// to the test server through a proxy of the test's own, which passes the COMMIT
// and cuts the connection before the reply comes back (the write landed), or
// cuts it before the COMMIT reaches the server (nothing landed). The window
// says the write may have been saved and keeps what was typed; the next action
// finds out first: "zapsáno" and the window finishes as after a normal write,
// or, when nothing landed, it writes once.

#include "app/MainWindow.h"
#include "app/Program.h"
#include "crates/CrateFillingDialog.h"
#include "delivery/DeliveryEntryDialog.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Fonts.h"
#include "support/CommitCutter.h"
#include "support/KeyboardDriver.h"
#include "support/ModalDriver.h"
#include "support/ProgramUnderTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SharedSettings.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorlina;
using vorlina::test::CommitCutter;
using vorlina::test::ProgramUnderTest;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;
using vorlina::test::whenModal;

namespace {

// The tests match this with endsWith(), so whatever the program puts ahead of it in the box is not
// checked.
const QString mayHaveLanded =
    QStringLiteral("Spojení se přerušilo při potvrzení zápisu: zápis mohl být uložen. "
                   "Okno ponechává, co jste zadali; další akce nejprve zjistí, zda se "
                   "zapsal, a nic nezapíše dvakrát.\nDalší akce se k serveru připojí "
                   "znovu.");
// Ends where the outcome begins: a test appends the sentence that names its own write and compares
// the whole text, so a message about some other write fails.
const QString foundOut =
    QStringLiteral("Spojení se přerušilo při potvrzení zápisu; po novém připojení zjištěno:\r");

// The tests below loop over both cuts, so the same steps run once with the write on the server and
// once without it.
const CommitCutter::Cut cuts[] = {CommitCutter::Cut::AfterCommit, CommitCutter::Cut::BeforeCommit};

std::string cutName(CommitCutter::Cut cut)
{
    return cut == CommitCutter::Cut::AfterCommit ? "the reply lost" : "the commit lost";
}

// A window left open by a failed assertion is closed, so the test goes on.
auto closeOnFailure(QWidget *w)
{
    // Runs when the handler that holds it returns, also when an ASSERT leaves it early. A window
    // that has already closed is left alone. The cast relies on w being a QDialog, and the guard
    // has to be kept in a named variable to last until the end of the handler.
    return qScopeGuard([w] {
        if (w->isVisible())
            static_cast<QDialog *>(w)->reject();
    });
}

// The database, the proxy and the settings folder are made once for the suite; the rows and the
// settings are put back by SetUp(), and the scripted boxes belong to one test.
class LostReplyWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        installFonts();
        db = new TestDatabase(QStringLiteral("uilostreply"));
        // The database comes first: the proxy is given its port, and the folder its connection
        // settings.
        cutter = new CommitCutter(db->params().port);
        folder = new test::ProgramFolder(db->params(), QStringLiteral("PC07"));
        ASSERT_TRUE(folder->isValid());
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of creation, the database last, since the other two were
        // built on its settings.
        delete folder;
        delete cutter;
        delete db;
    }

    // Called by gtest before a test and again by the test bodies at the start of a turn, so that
    // the second cut starts from the same rows as the first. It therefore deletes before it
    // inserts and can be run any number of times.
    void SetUp() override
    {
        // The last argument puts the proxy's port where the server's own would stand, so the
        // program's COMMITs pass through the cutter. Without it cutNextCommit() would have nothing
        // to cut.
        test::writeSharedSettings(QStringLiteral("../loravo05.ini"), db->params(), QStringLiteral("PC07"),
                                  QString::number(cutter->port()));
        db->exec(QStringLiteral("delete from pp_bedny"));
        db->exec(QStringLiteral("delete from sklpalety"));
        // The main list shows the higher poradi first: id 2 (9) is row 0 and id 1 (5) is row 1,
        // which is why the tests select row 1 to reach p5 and its crates 3, 7 and 12.
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, ROK, PARTIECELA, NAZ_DRU, NAZ_ODRU, NAZEVOSIVA, NAZEVPODNI, "
            "bedny, "
            "poradi) values "
            "(1, '2024-09-02', '2024', 'p5', 'Pšenice', 'Bohemia', 'Pšenice Bohemia', 'Statek Žďár', "
            "'3,7,12', 5),"
            "(2, '2024-09-03', '2024', 'p9', 'Ječmen', 'Sonet', 'Ječmen Sonet', 'Agro Třebíč', '', 9)"));
        // Crates 3, 7 and 12 are full and belong to p5; 20 is empty and free to be added. CPC
        // starts as PC01 while the program runs as PC07, so stock() tells which crates the program
        // has written.
        for (const int cislo : {3, 7, 12, 20})
            db->exec(QStringLiteral(
                         "insert into sklpalety (cislo, zustatek, mj, typzbozi, partiecela, PPOHYB, CPC) "
                         "values (?, ?, 'ks', ?, ?, '2001-01-01 00:00:00', 'PC01')"),
                     {cislo, cislo == 20 ? 0 : 1, cislo == 20 ? QStringLiteral("0") : QStringLiteral("P"),
                      cislo == 20 ? QString() : QStringLiteral("p5")});
    }

    // One string for a row, its columns joined by "|" and a NULL shown as "<null>". Ordered by id,
    // so a delivery added by a test comes last.
    static QStringList deliveries()
    {
        return db->rows(
            QStringLiteral("select PARTIECELA, NAZ_DRU, NAZEVPODNI, bedny from pp_bedny order by id"));
    }
    static QStringList stock()
    {
        return db->rows(
            QStringLiteral("select cislo, zustatek, typzbozi, partiecela, CPC from sklpalety order by "
                           "cislo"));
    }

    // Waits until the cut has been made and, for a lost reply, the server has
    // answered the COMMIT the station never heard back about.
    void waitForTheCut(int before)
    {
        // The count must have been read before the cut was armed. It is compared for equality, so
        // a second cut would not pass for the one expected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return cutter->cuts() == before + 1; }, 30000));
    }

    static TestDatabase *db;
    static CommitCutter *cutter;
    static test::ProgramFolder *folder;
    // Lives for the whole test, not for one turn of its loop; the turns clear dialogs.shown so
    // that the counts of boxes and error reports start from zero.
    ScriptedDialogs dialogs;
};
TestDatabase *LostReplyWindowsTest::db = nullptr;
CommitCutter *LostReplyWindowsTest::cutter = nullptr;
test::ProgramFolder *LostReplyWindowsTest::folder = nullptr;

} // namespace

// "Nový doklad": the window stays with its texts; "Zapsat" again finds the
// delivery written and closes, or writes it once.
TEST_F(LostReplyWindowsTest, NewDelivery)
{
    for (const CommitCutter::Cut cut : cuts) {
        SCOPED_TRACE(cutName(cut));
        SetUp();
        dialogs.shown.clear();
        ProgramUnderTest program;
        program.mainWindow().show();
        // The cutter is shared by the suite and its count keeps growing, so a turn compares with
        // the count at its own start.
        const int cutsBefore = cutter->cuts();
        const QStringList before = deliveries();
        // An ASSERT inside the handler returns from the handler only. This flag stays false then,
        // and also when the window never opens.
        bool checked = false;
        // Set up before the action is triggered, because the handler has to be waiting when the
        // modal window opens.
        whenModal(QStringLiteral("Fvstup"), [&](QWidget *w) {
            const auto leave = closeOnFailure(w);
            test::child<QLineEdit>(w, QStringLiteral("EditNAZEVPODNI"))
                ->setText(QStringLiteral("Farma Úvaly"));
            test::child<QLineEdit>(w, QStringLiteral("EditNAZ_ODRU"))->setText(QStringLiteral("Žitava"));
            // The test types no lot; it reads the one the window holds, because the "zapsáno"
            // message must name it.
            const QString lot = test::child<QLineEdit>(w, QStringLiteral("EditPARTIECELA"))->text();
            // Armed right before the click, so that the COMMIT cut is the one "Zapsat" sends. The
            // answer to the box is queued before the click too, as the box comes up while click()
            // is still running.
            cutter->cutNextCommit(cut);
            dialogs.acknowledge();
            test::child<QPushButton>(w, QStringLiteral("suiButton15"))->click();
            ASSERT_EQ(dialogs.errorReports(), 1);
            EXPECT_TRUE(dialogs.shown.last().text.endsWith(mayHaveLanded))
                << dialogs.shown.last().text.toStdString();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(test::child<QLineEdit>(w, QStringLiteral("EditNAZEVPODNI"))->text(),
                      QStringLiteral("Farma Úvaly"));
            // Pressing again before the cut is complete could look for the delivery before the
            // server has finished with it.
            waitForTheCut(cutsBefore);

            // Only a landed write has something to report. When nothing landed the second press
            // writes without a box, so no answer is queued for it.
            if (cut == CommitCutter::Cut::AfterCommit)
                dialogs.acknowledge();
            test::child<QPushButton>(w, QStringLiteral("suiButton15"))->click();
            if (cut == CommitCutter::Cut::AfterCommit) {
                // The lost reply and the finding: no third box, so the second press did not go on
                // to an ordinary write.
                ASSERT_EQ(dialogs.shown.size(), 2);
                EXPECT_EQ(dialogs.shown.last().text,
                          foundOut + QStringLiteral("Nový návoz (partie %1): zapsáno.").arg(lot));
            } else {
                EXPECT_EQ(dialogs.shown.size(), 1) << "nothing to tell: written now";
            }
            EXPECT_FALSE(w->isVisible());
            checked = true;
        });
        program.action(QStringLiteral("Novdoklad1"))->trigger();
        EXPECT_TRUE(checked);
        EXPECT_EQ(deliveries().size(), before.size() + 1);
        // Counted by the typed name as well: a delivery written by both presses would give 2.
        EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny where NAZEVPODNI = 'Farma Úvaly'"))
                      .toInt(),
                  1);
        EXPECT_EQ(program.grid()->model()->rowCount(), 3) << "the list shows it";
    }
}

// "Zapsat" in "bedny": no false "changed by another station", no question about
// the crates just filled; the list and the marks once.
TEST_F(LostReplyWindowsTest, CrateList)
{
    for (const CommitCutter::Cut cut : cuts) {
        SCOPED_TRACE(cutName(cut));
        SetUp();
        dialogs.shown.clear();
        ProgramUnderTest program;
        program.mainWindow().show();
        program.selectRow(1); // p5, id 1
        ASSERT_EQ(program.selectedId(), 1);
        const int cutsBefore = cutter->cuts();
        bool checked = false;
        whenModal(QStringLiteral("Fvstbedny"), [&](QWidget *w) {
            const auto leave = closeOnFailure(w);
            auto *edit = test::child<QLineEdit>(w, QStringLiteral("Edit1"));
            edit->setText(QStringLiteral("20"));
            // Return takes the typed number into the list: the three stored crates and 20 make the
            // 4 expected below.
            QTest::keyClick(edit, Qt::Key_Return);
            cutter->cutNextCommit(cut);
            dialogs.acknowledge(2); // the sorted numbers, the lost reply
            test::child<QPushButton>(w, QStringLiteral("suiButton15"))->click();
            // Two boxes were shown, but the sorted numbers are not an error report, so the count
            // is 1.
            ASSERT_EQ(dialogs.errorReports(), 1);
            EXPECT_TRUE(dialogs.shown.last().text.endsWith(mayHaveLanded))
                << dialogs.shown.last().text.toStdString();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(test::child<QListWidget>(w, QStringLiteral("ListBox1"))->count(), 4);
            waitForTheCut(cutsBefore);

            dialogs.acknowledge(); // "zapsáno", or the sorted numbers
            test::child<QPushButton>(w, QStringLiteral("suiButton15"))->click();
            // Three boxes with either cut: the sorted numbers, the lost reply, and then either the
            // finding or, when nothing landed, the sorted numbers again as the save runs from its
            // start.
            ASSERT_EQ(dialogs.shown.size(), 3) << dialogs.texts().join(u'\n').toStdString();
            EXPECT_EQ(dialogs.shown.last().text,
                      cut == CommitCutter::Cut::AfterCommit
                          ? foundOut + QStringLiteral("Seznam beden návozu (partie p5) „3,7,12,20“: zapsáno.")
                          : QStringLiteral("Vzestupně seřazená čísla: 3,7,12,20"));
            EXPECT_FALSE(w->isVisible());
            checked = true;
        });
        program.child<QPushButton>(QStringLiteral("Button1"))->click();
        EXPECT_TRUE(checked);
        EXPECT_EQ(db->scalar(QStringLiteral("select bedny from pp_bedny where id = 1")).toString(),
                  QStringLiteral("3,7,12,20"));
        // The save stamps the whole list, not just the crate added: 3, 7 and 12 go from PC01 to
        // PC07 along with 20.
        EXPECT_EQ(stock(),
                  (QStringList{QStringLiteral("3|1.000|P|p5|PC07"), QStringLiteral("7|1.000|P|p5|PC07"),
                               QStringLiteral("12|1.000|P|p5|PC07"), QStringLiteral("20|1.000|P|p5|PC07")}));
        EXPECT_EQ(program.crates(), (QStringList{QStringLiteral("3"), QStringLiteral("7"),
                                                 QStringLiteral("12"), QStringLiteral("20")}));
    }
}

// "smazat" on a stored crate: the crate leaves the list once it is known
// emptied; it is emptied once.
TEST_F(LostReplyWindowsTest, Smazat)
{
    for (const CommitCutter::Cut cut : cuts) {
        SCOPED_TRACE(cutName(cut));
        SetUp();
        dialogs.shown.clear();
        ProgramUnderTest program;
        program.mainWindow().show();
        program.selectRow(1);
        const int cutsBefore = cutter->cuts();
        bool checked = false;
        whenModal(QStringLiteral("Fvstbedny"), [&](QWidget *w) {
            const auto leave = closeOnFailure(w);
            auto *list = test::child<QListWidget>(w, QStringLiteral("ListBox1"));
            list->setCurrentRow(1); // 7
            auto *smazat = test::child<QPushButton>(w, QStringLiteral("Button5"));
            smazat->show();
            cutter->cutNextCommit(cut);
            dialogs.answer({Button::Yes, Button::Ok}); // "Opravdu Smazat ?", the lost reply
            smazat->click();
            ASSERT_EQ(dialogs.errorReports(), 1);
            EXPECT_TRUE(dialogs.shown.last().text.endsWith(mayHaveLanded))
                << dialogs.shown.last().text.toStdString();
            EXPECT_EQ(list->count(), 3) << "kept until it is known";
            waitForTheCut(cutsBefore);

            // The list is still 3, 7, 12, so row 1 is crate 7 again.
            list->setCurrentRow(1);
            smazat->show();
            // A landed write is reported instead of the question, so the second click must not ask
            // "Opravdu Smazat ?" before it has found out.
            if (cut == CommitCutter::Cut::AfterCommit)
                dialogs.acknowledge(); // "zapsáno"
            else
                dialogs.answer({Button::Yes}); // asked again, and emptied now
            smazat->click();
            // When nothing landed the last box is the question itself: the emptying that followed
            // had nothing to report.
            EXPECT_EQ(dialogs.shown.last().text,
                      cut == CommitCutter::Cut::AfterCommit
                          ? foundOut + QStringLiteral("Vyprázdnění kontejneru 7: zapsáno.")
                          : QStringLiteral("POZOR! Kontejner 7 je naplněn tímto PP\rOpravdu Smazat ?"));
            EXPECT_EQ(list->count(), 2);
            EXPECT_TRUE(w->isVisible());
            // Emptying a crate leaves the window open, so the test closes it itself.
            test::child<QPushButton>(w, QStringLiteral("suiButton16"))->click();
            checked = true;
        });
        program.child<QPushButton>(QStringLiteral("Button1"))->click();
        EXPECT_TRUE(checked);
        // concat() gives NULL when an argument is NULL, so "0.000|" also shows that partiecela was
        // emptied to a blank text and not set to NULL.
        EXPECT_EQ(db->scalar(QStringLiteral(
                                 "select concat(zustatek, '|', partiecela) from sklpalety where cislo = 7"))
                      .toString(),
                  QStringLiteral("0.000|"));
    }
}

// The main list: a value typed over, a new row and a deleted one. The next
// action in the main window finds out first; a landed write ends it there.
TEST_F(LostReplyWindowsTest, MainList)
{
    // Each act is run twice in a turn, as the lost write and as the clerk's second try, so it must
    // work from the state the first run leaves. The rows expected afterwards are the same for both
    // cuts.
    const struct {
        const char *name;
        std::function<void(ProgramUnderTest &)> act; // the write, scripted boxes and all
        QString landed;
        QStringList after; // deliveries()
    } writes[] = {
        {"a value typed over",
         [](ProgramUnderTest &program) {
             DbGrid &grid = *program.grid();
             grid.model()->setData(grid.model()->index(1, program.columnOf(QStringLiteral("NAZ_DRU"))),
                                   QStringLiteral("Žito"));
         },
         QStringLiteral("Změna sloupce NAZ_DRU návozu (partie p5) v seznamu: zapsáno."),
         {QStringLiteral("p5|Žito|Statek Žďár|3,7,12"), QStringLiteral("p9|Ječmen|Agro Třebíč|")}},
        {"a new row",
         [](ProgramUnderTest &program) {
             DbGrid &grid = *program.grid();
             grid.setFocus();
             program.selectRow(0);
             // Insert is pressed only when no row is pending, so a new row still kept from the
             // lost write is filled in again instead of a second one being begun.
             if (grid.queryModel()->pendingRow() < 0)
                 QTest::keyClick(&grid, Qt::Key_Insert);
             const int pending = grid.queryModel()->pendingRow();
             ASSERT_GE(pending, 0);
             grid.model()->setData(
                 grid.model()->index(pending, program.columnOf(QStringLiteral("NAZEVPODNI"))),
                 QStringLiteral("Farma Úvaly"));
         },
         QStringLiteral("Nový návoz: zapsáno."),
         {QStringLiteral("p5|Pšenice|Statek Žďár|3,7,12"), QStringLiteral("p9|Ječmen|Agro Třebíč|"),
          QStringLiteral("<null>|<null>|Farma Úvaly|")}},
        {"a deleted row",
         [](ProgramUnderTest &program) {
             program.selectRow(1);
             // Holds on the second run too, even when the delete has landed: the list keeps
             // showing the row until the program has found out.
             ASSERT_EQ(program.selectedId(), 1);
             QTest::keyClick(program.grid(), Qt::Key_Delete, Qt::ControlModifier);
         },
         QStringLiteral("Smazání návozu (partie p5): zapsáno."),
         {QStringLiteral("p9|Ječmen|Agro Třebíč|")}},
    };
    for (const auto &write : writes) {
        for (const CommitCutter::Cut cut : cuts) {
            SCOPED_TRACE(write.name + (", " + cutName(cut)));
            SetUp();
            dialogs.shown.clear();
            ProgramUnderTest program;
            program.mainWindow().show();
            const int cutsBefore = cutter->cuts();
            // The deletion is recognised by its name in the table, so the two texts must stay the
            // same.
            const bool deleting = QByteArray(write.name) == "a deleted row";

            cutter->cutNextCommit(cut);
            // Answers are queued in the order the boxes come: the deletion asks first and only
            // then meets the lost reply.
            if (deleting)
                dialogs.answer({Button::Ok}); // the question
            dialogs.acknowledge();            // the lost reply
            write.act(program);
            ASSERT_EQ(dialogs.errorReports(), 1);
            EXPECT_TRUE(dialogs.shown.last().text.endsWith(mayHaveLanded))
                << dialogs.shown.last().text.toStdString();
            waitForTheCut(cutsBefore);

            // The clerk does it again: it ends at "zapsáno", or writes once.
            if (cut == CommitCutter::Cut::AfterCommit) {
                // One box even for a deletion: the finding takes the place of the question.
                dialogs.acknowledge();
            } else if (deleting) {
                dialogs.answer({Button::Ok});
            }
            // The first run shows one box for the typed value and the new row but two for the
            // deletion, so the second run is measured from here.
            const qsizetype shown = dialogs.shown.size();
            write.act(program);
            if (cut == CommitCutter::Cut::AfterCommit) {
                ASSERT_EQ(dialogs.shown.size(), shown + 1);
                EXPECT_EQ(dialogs.shown.last().text, foundOut + write.landed);
            }
            EXPECT_EQ(deliveries(), write.after);
            if (deleting) {
                // Deleting p5 also empties its crates 3, 7 and 12; 20 is in the result because it
                // was at zero from the start.
                EXPECT_EQ(
                    db->scalar(QStringLiteral("select group_concat(cislo, ':', zustatek order by cislo) from "
                                              "sklpalety where zustatek = 0"))
                        .toString(),
                    QStringLiteral("3:0.000,7:0.000,12:0.000,20:0.000"));
            }
        }
    }
}
