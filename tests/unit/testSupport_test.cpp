// The test programs' own safety nets: each turns a hidden problem into a failure.

#include "common/MessageBoxes.h"
#include "support/ModalDriver.h"
#include "support/QtWarnings.h"
#include "support/ScriptedDialogs.h"

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace vorlina;
using namespace vorlina::test;

// No ScriptedDialogs is alive here, so the box meets the default handling, which reports a failure
// naming caption and text and returns an answer instead of waiting for a user.
TEST(TestSupport, AnUnexpectedMessageBoxFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(Mess_info(QStringLiteral("Hotovo"), QStringLiteral("Info")),
                            "unexpected message box \"Info\": \"Hotovo\"");
    // The safest answer is given, so the code under test changes nothing.
    int answer = 0;
    EXPECT_NONFATAL_FAILURE(answer = Mess_dotaz2(QStringLiteral("Smazat?"), QStringLiteral("Dotaz")),
                            "unexpected message box");
    EXPECT_EQ(answer, int(Button::No));
}

// Boxes of one button and of several: each wants a scripted answer.
const Message okBox{MessageSource::SystemBox,
                    MessageKind::Information,
                    QStringLiteral("Info"),
                    QStringLiteral("Zapsáno"),
                    {Button::Ok}};
const Message errorReport{MessageSource::ErrorReport,
                          MessageKind::Error,
                          QStringLiteral("Vorlina"),
                          QStringLiteral("Spojení ztraceno"),
                          {Button::Ok}};
const Message question{MessageSource::PlatformDialog,
                       MessageKind::Confirmation,
                       QStringLiteral("Confirm"),
                       QStringLiteral("Delete record?"),
                       {Button::Ok, Button::Cancel}};
const Message yesNo{MessageSource::SystemBox,
                    MessageKind::Question,
                    QStringLiteral("Dotaz"),
                    QStringLiteral("Smazat?"),
                    {Button::Yes, Button::No}};

// Safest means the button that changes least: Cancel or No where the box has one, and Ok where it
// is the only button.
TEST(TestSupport, AnUnscriptedBoxFailsAndIsAnsweredSafely)
{
    const struct {
        Message box;
        Button safest;
    } cases[] = {
        {okBox, Button::Ok}, {errorReport, Button::Ok}, {question, Button::Cancel}, {yesNo, Button::No}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box.text.toStdString());
        // Made anew for each row: while it lives, Dialogs::current() leads to it, and it records
        // just this row's box.
        ScriptedDialogs dialogs;
        int answer = 0;
        EXPECT_NONFATAL_FAILURE(answer = Dialogs::current().show(c.box),
                                "no scripted answer for the box \"" + c.box.caption.toStdString() + "\": \"" +
                                    c.box.text.toStdString() + "\"");
        EXPECT_EQ(answer, int(c.safest));
        // The box is recorded all the same.
        EXPECT_EQ(dialogs.texts(), QStringList{c.box.text});
    }
}

// A wrong answer falls back just as a missing one does: okBox scripted with Yes reports a failure
// and returns Ok.
TEST(TestSupport, AScriptedAnswerThatIsNoButtonOfTheBoxFailsTheTest)
{
    const struct {
        Message box;
        Button scripted;
        Button safest;
    } cases[] = {{okBox, Button::Yes, Button::Ok},
                 {errorReport, Button::Cancel, Button::Ok},
                 {question, Button::Yes, Button::Cancel},
                 {yesNo, Button::Ok, Button::No}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box.text.toStdString());
        ScriptedDialogs dialogs;
        dialogs.answer({c.scripted});
        int answer = 0;
        EXPECT_NONFATAL_FAILURE(answer = Dialogs::current().show(c.box), "the scripted answer " +
                                                                             std::to_string(int(c.scripted)) +
                                                                             " is no button of the box");
        EXPECT_EQ(answer, int(c.safest));
        // The wrong answer is used up too. Left in the queue, it would be reported as never used
        // when dialogs is destroyed.
        EXPECT_TRUE(dialogs.answers.isEmpty());
    }
}

// The three calls open their boxes through different functions but draw on one queue, first in,
// first out: the acknowledgement goes to Mess_info, Cancel to messageDlg and Yes to Mess_dotaz2.
TEST(TestSupport, ScriptedAnswersAreGivenInOrder)
{
    ScriptedDialogs dialogs;
    dialogs.acknowledge();
    dialogs.answer({Button::Cancel, Button::Yes});
    Mess_info(okBox.text, okBox.caption);
    EXPECT_EQ(messageDlg(question.text, question.kind, question.buttons), int(Button::Cancel));
    EXPECT_EQ(Mess_dotaz2(yesNo.text, yesNo.caption), int(Button::Yes));
    EXPECT_EQ(dialogs.texts(), QStringList({okBox.text, question.text, yesNo.text}));
}

TEST(TestSupport, AScriptedAnswerNeverUsedFailsTheTest)
{
    // The leftover is noticed when dialogs is destroyed, so its whole life must lie inside the
    // macro's block.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dialogs;
            dialogs.answers << Button::Yes;
        },
        "1 scripted answer(s) never used");
}

TEST(TestSupport, AModalWindowThatNeverComesFailsTheTest)
{
    // The poller gives up after 50 ms. qWaitFor keeps the event loop running so that it can, and
    // its 30 seconds are an upper limit, not the usual wait. The macro wants exactly one failure,
    // so a failing check inside the block would fail the test as well.
    EXPECT_NONFATAL_FAILURE(
        {
            bool acted = false;
            whenModal(
                QStringLiteral("NeverShown"), [&acted](QWidget *) { acted = true; }, 50);
            EXPECT_TRUE(QTest::qWaitFor([] { return modalPollersWaiting() == 0; }, 30000));
            EXPECT_FALSE(acted);
        },
        "modal window NeverShown did not appear within 50 ms");
}

TEST(TestSupport, AModalWindowStillAwaitedAtTheEndOfATestFailsItAndItsPollerStops)
{
    bool acted = false;
    whenModal(QStringLiteral("Later"), [&acted](QWidget *) { acted = true; });
    // What the end of every test does.
    EXPECT_NONFATAL_FAILURE(stopModalPollers(), "modal window Later never came");

    // A window of that name shown afterwards is not acted on.
    QDialog later;
    later.setObjectName(QStringLiteral("Later"));
    // The dialog closes itself after 200 ms, since exec() would otherwise block for ever; the
    // delay also gives a poller that had not stopped time to find it.
    QTimer::singleShot(200, &later, &QDialog::reject);
    later.exec();
    EXPECT_FALSE(acted);
}

TEST(TestSupport, AModalWindowThatComesIsActedOn)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("Comes"));
    // Must come before exec(), which blocks until the dialog ends. done(7) makes 7 the result of
    // exec().
    whenModal(QStringLiteral("Comes"), [](QWidget *w) { static_cast<QDialog *>(w)->done(7); });
    EXPECT_EQ(dialog.exec(), 7);
}

TEST(TestSupport, AQtWarningFailsTheTest)
{
    // qWarning and qCritical are both caught, and both are reported with the prefix "Qt warning:
    // ".
    EXPECT_NONFATAL_FAILURE(qWarning("Something went wrong"), "Qt warning: Something went wrong");
    EXPECT_NONFATAL_FAILURE(qCritical("Worse"), "Qt warning: Worse");
}

TEST(TestSupport, AnExpectedWarningPassesAndOneThatNeverComesFails)
{
    {
        // A part of the message is enough: the one logged goes on with ": bad signature". While
        // expected lives, a matching warning is counted in seen instead of failing the test.
        ExpectQtWarning expected(QStringLiteral("Update installer rejected"));
        qWarning("Update installer rejected: %s", "bad signature");
        EXPECT_EQ(expected.seen, 1);
    }
    // The check runs when the object is destroyed, so it must be created and die within the block.
    EXPECT_NONFATAL_FAILURE({ ExpectQtWarning expected(QStringLiteral("Never said")); },
                            "the expected Qt warning \"Never said\" never came");
}

// A warning on the list doesn't fail a test. Opening a file without a name is a mistake of the
// calling code, so its warning stays off the list.
TEST(TestSupport, PlatformWarningsAreOnTheAllowList)
{
    EXPECT_TRUE(isPlatformWarning(QStringLiteral("This plugin does not support propagateSizeHints()")));
    EXPECT_FALSE(isPlatformWarning(QStringLiteral("QFSFileEngine::open: No file name specified")));
}
