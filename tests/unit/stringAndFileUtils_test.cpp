/*
 * Tables of edge cases pin down the string, file and date helpers: each string test runs its rows
 * through one function and prints the input that failed. The file tests build what they need in a
 * QTemporaryDir, which is removed when the test ends. Starting a program is checked through a
 * shell script that writes its arguments to a file, which the test then reads back.
 */
#include "common/FileUtils.h"
#include "common/SqlDates.h"
#include "common/StringUtils.h"
#include "support/Files.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorlina;

// A count beyond the length gives the whole text, and zero gives an empty one. Characters are
// counted, not bytes: three from the right of "žluť" is "luť".
TEST(StringAndFileUtils, StrRight)
{
    const struct {
        QString text;
        int count;
        QString expected;
    } cases[] = {{"2024", 2, "24"}, {"7", 2, "7"},   {"", 2, ""},
                 {"24", 2, "24"},   {"2024", 0, ""}, {"žluť", 3, "luť"}};
    for (const auto &c : cases)
        EXPECT_EQ(strRight(c.text, c.count), c.expected) << c.text.toStdString() << " " << c.count;
}

// Places count from 0 and empty tokens keep theirs: "a|b||c" has "" at 2 and "c" at 3. A negative
// place or one past the last token gives an empty string, and blanks around a token are kept.
TEST(StringAndFileUtils, StrTokenAt)
{
    const struct {
        QString text;
        QChar separator;
        int at;
        QString expected;
    } cases[] = {
        {"a|b||c", u'|', 0, "a"}, {"a|b||c", u'|', 1, "b"},
        {"a|b||c", u'|', 2, ""},  {"a|b||c", u'|', 3, "c"},
        {"a|b||c", u'|', 4, ""},  {"|x", u'|', 0, ""},
        {"|x", u'|', 1, "x"},     {"x|", u'|', 1, ""},
        {"", u'|', 0, ""},        {"abc", u'|', 0, "abc"},
        {"a|b", u'|', -1, ""},    {"x | 2024-05-01 08:00:00|", u'|', 1, " 2024-05-01 08:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(strTokenAt(c.text, c.separator, c.at), c.expected) << c.text.toStdString() << " " << c.at;
}

// The search ignores case and goes on after the inserted text. In "aabb" the match at index 1
// becomes "a", giving "aab"; the "ab" this forms is left alone.
TEST(StringAndFileUtils, StrChangeU)
{
    const struct {
        QString text, source, dest, expected;
    } cases[] = {
        {"xABCyAbc", "abc", "|", "x|y|"},
        {"aa", "a", "aA", "aAaA"},  // an inserted Dest is not searched again
        {"aabb", "ab", "a", "aab"}, // nor a match that would start inside Dest
        {"xyz", "", "|", "xyz"},    // empty Source changes nothing
        {"xyz", "q", "|", "xyz"},
        {"x VORLINA.EXE 2024.000", "vorlina.exe", "|", "x | 2024.000"},
        {"a.000b.000", ".000", "|", "a|b|"},
        {"Straße strasse", "STRASSE", "#", "Straße #"}, // upper case keeps positions
        {"ŽLUŤ žluť", "žluť", "k", "k k"},
        {"abc", "abc", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(strChangeU(c.text, c.source, c.dest), c.expected) << c.text.toStdString();
}

// The first argument is the text looked for, the second the one searched. Case counts, and an
// empty first argument gives false, where QString::contains would give true.
TEST(StringAndFileUtils, StrContains)
{
    const struct {
        QString text1, text2;
        bool expected;
    } cases[] = {{"", "abc", false},   {"", "", false},        {"b", "abc", true}, {"B", "abc", false},
                 {"abc", "abc", true}, {"abcd", "abc", false}, {"ůň", "kůň", true}};
    for (const auto &c : cases)
        EXPECT_EQ(strContains(c.text1, c.text2), c.expected)
            << c.text1.toStdString() << " in " << c.text2.toStdString();
}

TEST(StringAndFileUtils, ProgramPathIsTheRunningProgramsFolder)
{
    // On Linux this link leads to the running executable, so the expected path doesn't come from
    // the functions under test.
    const QString exe = QFileInfo("/proc/self/exe").canonicalFilePath();
    EXPECT_EQ(programFile(), exe);
    EXPECT_EQ(fileProgramPath(), QFileInfo(exe).absolutePath() + u'/');
}

// Odd seconds are rounded down and milliseconds dropped: 10:11:13 reads as 10:11:12, and
// 23:59:59.999 as 23:59:58 without reaching the next day.
TEST(StringAndFileUtils, FileDateAtTwoSecondResolution)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vorlina.exe");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QDate day(2024, 4, 30);
    const struct {
        QTime written, expected;
    } cases[] = {
        {QTime(10, 11, 13), QTime(10, 11, 12)},
        {QTime(10, 11, 12, 900), QTime(10, 11, 12)},
        {QTime(8, 0, 1), QTime(8, 0, 0)},
        {QTime(23, 59, 59, 999), QTime(23, 59, 58)},
    };
    for (const auto &c : cases) {
        // setFileTime needs an open file, so the file is closed after the loop and not before it.
        ASSERT_TRUE(file.setFileTime(QDateTime(day, c.written), QFileDevice::FileModificationTime));
        EXPECT_EQ(fileDate(path), QDateTime(day, c.expected)) << c.written.toString().toStdString();
    }
    file.close();

    EXPECT_EQ(fileDate(dir.filePath("none.exe")), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(fileDate(QString()), zeroDateTime());
    EXPECT_NE(fileDate(dir.path()), zeroDateTime());
}

TEST(StringAndFileUtils, FileExecWaitsForAQuotedProgramWithArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("program folder"));
    const QString script = dir.filePath("program folder/setup vorlina.sh");
    const QString out = dir.filePath("out.txt");
    ASSERT_TRUE(
        test::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"\n"));
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString folder = dir.path() + u'/';
    {
        // The script inherits OUT from this process, so it must be set before the start.
        const test::ScopedEnv outFile("OUT", out);
        // The third argument makes the call wait, so out.txt is complete when it is read below.
        EXPECT_TRUE(fileExec(u'"' + script + QStringLiteral("\" /DIR=\"") + folder + QStringLiteral("\" -x"),
                             false, true));
    }

    EXPECT_EQ(QString::fromLocal8Bit(test::readFile(out)), QStringLiteral("/DIR=%1\n-x\n").arg(folder));
}

TEST(StringAndFileUtils, FileExecReportsAProgramThatDidNotStart)
{
    for (bool wait : {true, false}) {
        EXPECT_FALSE(fileExec("/nonexistent/setupvorlina.exe /DIR=\"/x/\"", false, wait));
        EXPECT_FALSE(fileExec("", false, wait));
    }
    EXPECT_TRUE(fileExec("/bin/true", true, false));
}

TEST(StringAndFileUtils, DateYear)
{
    EXPECT_EQ(dateYear(QDateTime(QDate(2024, 3, 3), QTime(14, 5))), 2024);
    EXPECT_EQ(dateYear(zeroDateTime()), 1899);
}
