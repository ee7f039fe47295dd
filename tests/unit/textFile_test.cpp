/*
 * Text files are written in Windows-1250 with CR LF line ends and read back as a list of lines.
 * The tests either write lines and compare the raw bytes, or put down raw bytes and compare the
 * lines read; a round trip joins the two. A failed write must throw, and a character outside the
 * code page must leave the old content as it was.
 */
#include "platform/sys/Cp1250.h"
#include "platform/sys/TextFile.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vorlina;

namespace {

class TextFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, because its initialiser calls dir.
    QString path = dir.filePath(QStringLiteral("a.txt"));
};

} // namespace

TEST_F(TextFileTest, WritesWindows1250WithCrLfReplacingTheFile)
{
    test::writeFile(path, QByteArray(1000, 'x'));
    writeTextFile(path, {"select * from pp_bedny", "", "order by poradi DESC", "Příliš žluťoučký kůň"});
    EXPECT_EQ(test::readFile(path), "select * from pp_bedny\r\n\r\norder by poradi DESC\r\n"
                                    "P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2\r\n");

    writeTextFile(path, {});
    EXPECT_EQ(test::readFile(path), "");
}

TEST_F(TextFileTest, UnmappableCharacterLeavesTheOldFile)
{
    test::writeFile(path, "old\r\n");
    try {
        writeTextFile(path, {"ok", QStringLiteral("smajlík 😀")});
        FAIL() << "no error";
    } catch (const EncodingError &e) {
        // The error carries the whole code point, though it takes two UTF-16 units in a QString.
        EXPECT_EQ(e.character(), U'😀');
    }
    EXPECT_EQ(test::readFile(path), "old\r\n");
}

TEST_F(TextFileTest, UnwritableFileNamesIt)
{
    // One target lies in a folder that doesn't exist, the other is itself a folder.
    for (const QString &target : {dir.filePath("chybí/a.txt"), dir.path()}) {
        try {
            writeTextFile(target, {"x"});
            ADD_FAILURE() << "no error for " << target.toStdString();
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(QStringLiteral("Soubor „%1“ nelze zapsat: ").arg(target)))
                << e.what();
        }
    }
}

// A line end closes a line and doesn't open another: "\r\n\r\n" is two empty lines, not three. A
// last line without an end still counts.
TEST_F(TextFileTest, ReadsLinesOfEitherLineEnd)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"mixed, no end at the end", "a\r\n\nb", {"a", "", "b"}},
        {"empty lines kept", "\r\n\r\n", {"", ""}},
        {"empty file", "", {}},
        {"Windows-1250", "\x8elu\x9dou\xe8k\xfd\r\n", {"Žluťoučký"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(path, c.bytes);
        EXPECT_EQ(readTextFile(path), c.lines);
    }
    // A missing file reads as no lines, like an empty one.
    EXPECT_EQ(readTextFile(dir.filePath("none.txt")), QStringList());
}

TEST_F(TextFileTest, RoundTrip)
{
    const QStringList lines{"where rok = :p0", "", "  odrůda  ", "ČŘŽ \"x\" 'y'"};
    writeTextFile(path, lines);
    EXPECT_EQ(readTextFile(path), lines);
}
