#include "platform/sys/Dialogs.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Translations.h"
#include "support/ModalDriver.h"
#include "support/QtWarnings.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// At the end of every test: a modal window still awaited fails it.
class ModalPollerCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { vorlina::test::stopModalPollers(); }
};

} // namespace

// Every test program runs inside a QApplication (offscreen under ctest) with the
// forms' fonts, Qt's Czech translations and the shared keys installed, as the
// program has them. A message box that no test scripted, a Qt warning and a
// modal window that never comes fail the test.
int main(int argc, char **argv)
{
    vorlina::test::failTestsOnQtWarnings();
    QApplication app(argc, argv);
    vorlina::installFonts();
    vorlina::installQtTranslations();
    vorlina::installKeyboardRules();
    vorlina::test::StrictDialogs strict;
    vorlina::Dialogs::install(&strict);
    ::testing::InitGoogleTest(&argc, argv);
    // Appended after the result printer, so it runs before the test's result is printed.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ModalPollerCheck);
    const int result = RUN_ALL_TESTS();
    vorlina::Dialogs::install(nullptr);
    return result;
}
