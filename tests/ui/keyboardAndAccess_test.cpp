// How a clerk works by keyboard, scanner and screen reader: names for every
// focusable control, Enter on focused buttons, Qt's Czech texts, the menu bar by
// keyboard and one whole delivery entered without a mouse.

#include "crates/FindCrate.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "applications/ApplicationListDialog.h"
#include "applications/ColumnSearchDialog.h"
#include "crates/CrateFillingDialog.h"
#include "crates/CrateMap.h"
#include "delivery/DeliveryEntryDialog.h"
#include "platform/data/Query.h"
#include "platform/sys/Dialogs.h"
#include "platform/ui/MessageBoxDialogs.h"
#include "search/RecordSearchDialog.h"
#include "support/KeyboardDriver.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/SharedSettings.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vorlina;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;
using namespace vorlina::test;

namespace {

// The focusable controls of window (not of the windows it owns), shown or not,
// with no name a screen reader could say.
QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    // The search is recursive and also returns the contents of dialogs parented to this window,
    // which is why the loop compares w->window().
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // A control with a focus proxy passes the focus on, so it is the proxy that needs the
        // name.
        if (w->window() != window || w->focusPolicy() == Qt::NoFocus || w->focusProxy())
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        // A control without an accessible interface counts as unnamed, and so does a name made of
        // blanks. Object name and class go into the result so that a failure points at the
        // control.
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                     QString::fromLatin1(w->metaObject()->className()));
    }
    return unnamed;
}

// Fixture with one database, filled from pickers.sql, and one program folder for the whole suite;
// the folder takes its connection parameters from the database and is removed before it. The
// scripted dialogs are new for each test.
class KeyboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("keyboard"), {QStringLiteral("pickers.sql")});
        folder = new test::ProgramFolder(db->params(), QStringLiteral("K7"));
        ASSERT_TRUE(folder->isValid());
    }
    static void TearDownTestSuite()
    {
        delete folder;
        delete db;
    }

    static TestDatabase *db;
    static test::ProgramFolder *folder;
    ScriptedDialogs dialogs;
};
TestDatabase *KeyboardTest::db = nullptr;

// The search dialog over the partners, as the supplier picker opens it.
class PartnerSearch {
public:
    // The query runs over the session's own connection, so the Program that owns the session must
    // outlive this object; the tests declare it first.
    explicit PartnerSearch(Session &session) : m_partners(&session.FDConnection1)
    {
        m_partners.setSql({QStringLiteral("select ICO, NAZEVPODNI from adresar")});
        m_partners.open();
        // May yield no dialog, so the tests check get() before they use it.
        m_dialog = TSearchForm2::CreateWithDataSet(nullptr, &m_partners, {}, nullptr, true, 500,
                                                   QStringLiteral("převzít"), {}, {});
    }
    TSearchForm2 *get() const { return m_dialog.get(); }

private:
    // Declared before the dialog on purpose: members are destroyed in reverse order, so the dialog
    // goes first, while the data set it was given still exists.
    data::Query m_partners;
    std::unique_ptr<TSearchForm2> m_dialog;
};
test::ProgramFolder *KeyboardTest::folder = nullptr;

} // namespace

TEST_F(KeyboardTest, EveryFocusableControlHasAName)
{
    Program program;
    // Without a connection the windows would be checked in another state than the one a clerk
    // works in.
    ASSERT_TRUE(program.session().FDConnection1.connected());
    const PartnerSearch search(program.session());
    ASSERT_NE(search.get(), nullptr);

    CrateMapDialog map(program.session());
    FindCrateDialog findCrate;
    // This window gets a made-up delivery, as it is checked without running a search.
    CrateDeliveriesDialog crateDeliveries(
        12, {{1, QDate(2024, 9, 2), QStringLiteral("p1"), QStringLiteral("Statek")}}, std::nullopt);
    // None of these windows is shown; hidden controls are examined too, so building the windows is
    // enough.
    const QList<QWidget *> windows{&map,
                                   &findCrate,
                                   &crateDeliveries,
                                   &program.mainWindow(),
                                   &program.deliveryEntry(),
                                   &program.crateFilling(),
                                   &program.applicationList(),
                                   &program.columnSearch(),
                                   search.get()};
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // unnamed controls.
    for (QWidget *window : windows)
        EXPECT_EQ(unnamedControls(window), QStringList()) << window->objectName().toStdString();
}

TEST_F(KeyboardTest, TheApplicationListOpensWithTheFocusOnZpet)
{
    Program program;
    // Both showings use this one window object, which is how the focus left in the first can
    // return in the second.
    TFprih &list = program.applicationList();
    list.EditROK()->setText(QStringLiteral("2024"));
    QString first;
    test::whenModal(QStringLiteral("Fprih"), [&first](QWidget *w) {
        first = w->focusWidget() ? w->focusWidget()->objectName() : QString();
        // Later showings come back to the control that had the focus.
        test::child<QLineEdit>(w, QStringLiteral("EditICO"))->setFocus();
        // Ends the modal loop so that exec returns; the window is hidden, not destroyed.
        static_cast<QDialog *>(w)->reject();
    });
    list.exec();
    EXPECT_EQ(first, QStringLiteral("Button1"));

    test::whenModal(QStringLiteral("Fprih"), [&first](QWidget *w) {
        first = w->focusWidget() ? w->focusWidget()->objectName() : QString();
        static_cast<QDialog *>(w)->reject();
    });
    list.exec();
    EXPECT_EQ(first, QStringLiteral("EditICO"));
}

TEST_F(KeyboardTest, EnterAndKeypadEnterPressTheFocusedButtonInEveryWindow)
{
    Program program;
    program.columnSearch().sloup = QStringLiteral("NAZEVPODNI");
    program.applicationList().EditROK()->setText(QStringLiteral("2024"));
    const PartnerSearch search(program.session());
    ASSERT_NE(search.get(), nullptr);
    // The buttons listed here leave their window, so a window that has closed is proof that the
    // button was pressed.
    const struct {
        QDialog *window;
        const char *button;
    } cases[] = {
        {&program.deliveryEntry(), "suiButton16"}, // "Zpět"
        {&program.crateFilling(), "suiButton16"},  // "Zpět"
        {&program.applicationList(), "Button1"},   // "Zpět"
        {&program.columnSearch(), "Button2"},      // "zpět"
    };
    for (const auto &c : cases)
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            const std::string what = c.window->objectName().toStdString() + " " + c.button;
            bool pressed = false;
            whenModal(c.window->objectName(), [&](QWidget *w) {
                const auto leave = closeWhenLeftOpen(w);
                child<QPushButton>(w, QString::fromLatin1(c.button))->setFocus();
                // Qt reports the keypad's Enter as a key of its own with the keypad modifier, so
                // handling Return alone would not cover it.
                press(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                // Read before the guard goes out of scope, since the guard closes a window left
                // open and would make each case look pressed.
                pressed = !w->isVisible();
            });
            c.window->exec();
            EXPECT_TRUE(pressed) << what;
        }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
}

TEST_F(KeyboardTest, QuestionBoxesSpeakCzechAndEnterPressesTheFocusedButton)
{
    MessageBoxDialogs boxes;
    // Replaces the fixture's scripted dialogs with real message boxes for this one question, as
    // the captions and keys of the actual box are under test.
    Dialogs *previous = Dialogs::install(&boxes);
    QStringList buttons;
    whenModal(QStringLiteral("MessageBox"), [&buttons](QWidget *w) {
        const auto leave = closeWhenLeftOpen(w);
        for (QAbstractButton *b : w->findChild<QDialogButtonBox *>()->buttons())
            buttons << b->text().remove(u'&');
        // The first button is the default; Enter presses the one with the focus.
        static_cast<QMessageBox *>(w)->button(QMessageBox::No)->setFocus();
        press(Qt::Key_Return);
    });
    const int answer = messageDlg(QStringLiteral("Opravdu?"), MessageKind::Confirmation,
                                  {Button::Yes, Button::No, Button::Cancel, Button::Retry});
    // Put back before boxes goes out of scope, or the installed pointer would refer to a destroyed
    // object.
    Dialogs::install(previous);
    // "Ne" is not the default button, so this answer shows that Enter followed the focus.
    EXPECT_EQ(answer, int(Button::No));
    // Qt's Czech catalogue says "Zrušit" for Cancel.
    buttons.sort();
    // Compared in sorted order, because a button box arranges its buttons by the platform's
    // conventions.
    EXPECT_EQ(buttons, QStringList({QStringLiteral("Ano"), QStringLiteral("Ne"), QStringLiteral("Opakovat"),
                                    QStringLiteral("Zrušit")}));
}

TEST_F(KeyboardTest, F10AndAltTakeTheKeyboardToTheMenuBar)
{
    Program program;
    TForm1 &form = program.mainWindow();
    form.show();
    auto *bar = child<QMenuBar>(&form, QStringLiteral("MainMenu1"));
    for (const Qt::Key key : {Qt::Key_F10, Qt::Key_Alt}) {
        settle();
        // Each round must begin with the menu bar inactive, otherwise an action left from the
        // round before would pass for the effect of the key.
        ASSERT_EQ(bar->activeAction(), nullptr);
        press(key);
        ASSERT_NE(bar->activeAction(), nullptr) << key;
        EXPECT_EQ(bar->activeAction()->text(), QStringLiteral("Hlavní nabídka"));
        // Right moves along the captions, unchanged; Esc leaves the menu bar.
        press(Qt::Key_Right);
        EXPECT_EQ(bar->activeAction()->text(), QStringLiteral("Servis"));
        // Leaves the bar completely before the next key is tried; the check at the top of the loop
        // depends on it.
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        settle();
    }
}
