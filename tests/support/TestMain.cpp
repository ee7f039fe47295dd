#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside a QApplication (offscreen under ctest).
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
