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

TEST(TestSupport, AnUnscriptedQuestionFailsAndIsAnsweredSafely)
{
    ScriptedDialogs dialogs;
    int answer = 0;
    EXPECT_NONFATAL_FAILURE(answer = messageDlg(QStringLiteral("Delete record?"), MessageKind::Confirmation,
                                                {Button::Ok, Button::Cancel}),
                            "no scripted answer for the question");
    EXPECT_EQ(answer, int(Button::Cancel));

    // A box with one button needs no script; it is recorded.
    Mess_info(QStringLiteral("Zapsáno"), QStringLiteral("Info"));
    EXPECT_EQ(dialogs.texts(), QStringList({QStringLiteral("Delete record?"), QStringLiteral("Zapsáno")}));
}

TEST(TestSupport, AScriptedAnswerNeverUsedFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dialogs;
            dialogs.answers << Button::Yes;
        },
        "1 scripted answer(s) never used");
}

TEST(TestSupport, AModalWindowThatNeverComesFailsTheTest)
{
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
    QTimer::singleShot(200, &later, &QDialog::reject);
    later.exec();
    EXPECT_FALSE(acted);
}

TEST(TestSupport, AModalWindowThatComesIsActedOn)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("Comes"));
    whenModal(QStringLiteral("Comes"), [](QWidget *w) { static_cast<QDialog *>(w)->done(7); });
    EXPECT_EQ(dialog.exec(), 7);
}

TEST(TestSupport, AQtWarningFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(qWarning("Something went wrong"), "Qt warning: Something went wrong");
    EXPECT_NONFATAL_FAILURE(qCritical("Worse"), "Qt warning: Worse");
}

TEST(TestSupport, AnExpectedWarningPassesAndOneThatNeverComesFails)
{
    {
        ExpectQtWarning expected(QStringLiteral("Update installer rejected"));
        qWarning("Update installer rejected: %s", "bad signature");
        EXPECT_EQ(expected.seen, 1);
    }
    EXPECT_NONFATAL_FAILURE({ ExpectQtWarning expected(QStringLiteral("Never said")); },
                            "the expected Qt warning \"Never said\" never came");
}

TEST(TestSupport, PlatformWarningsAreOnTheAllowList)
{
    EXPECT_TRUE(isPlatformWarning(QStringLiteral("This plugin does not support propagateSizeHints()")));
    EXPECT_FALSE(isPlatformWarning(QStringLiteral("QFSFileEngine::open: No file name specified")));
}
