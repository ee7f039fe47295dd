#include "platform/ui/Fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside a QApplication (offscreen under ctest) with the
// forms' fonts installed, as the program has them.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vorlina::installFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
