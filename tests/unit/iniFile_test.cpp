/*
 * Writes real files into a temporary directory and checks what IniFile reads from them and what it
 * leaves in them after a write. Reading is driven by a table of file bytes with the value
 * expected, writing by a table of bytes before and after. Each read passes "DEF" as the default,
 * so that result means the key was not found or its line could not be used. Reads end in the
 * default where writes end in an exception, and a written value is read back through the same
 * object so that both directions are held to the same rules.
 */
#include "platform/sys/Cp1250.h"
#include "platform/sys/IniFile.h"
#include "support/Files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using vorlina::IniFile;
using vorlina::test::readFile;
using vorlina::test::writeFile;

namespace {

// A byte string literal that may hold NUL bytes.
template <size_t N> QByteArray raw(const char (&text)[N])
{
    // N counts the NUL that ends the literal, so raw("ab") has N = 3 and gives 2 bytes. Building
    // the array from the pointer alone would stop at the first NUL and cut "IP=1\0002" to "IP=1",
    // and the NUL rows would then test nothing.
    return QByteArray(text, N - 1);
}

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Must stay below dir: members are initialised in the order declared, and this one asks dir
    // for the path.
    QString path = dir.filePath(QStringLiteral("test.ini"));
};

struct ReadCase {
    const char *name;
    // The bytes exactly as they go into the file, in whatever encoding the row is about; section
    // and key are UTF-8 instead and are converted before the call.
    QByteArray content;
    const char *section;
    const char *key;
    QString expected; // "DEF" is the default passed in
};

// Must stand above the tables, which copy it while they are initialised; further down, the rows
// would copy a string not yet constructed.
const QString def = QStringLiteral("DEF");

// The first bytes decide the encoding: without a BOM, 8A reads as Š by cp1250; after EF BB BF the
// lines are UTF-8, and a line that does not decode is lost alone, so User gives "DEF" while IP on
// the next line still gives "1". Repeated sections are not merged: with User in [LogON] and IP in
// a later [LOGON], IP is not found. In "\0002" the escape takes three octal digits, so it is a NUL
// followed by the character 2.
const ReadCase readCases[] = {
    {"plain CR LF", "[LogON]\r\nIP=10.0.0.1\r\n", "LogON", "IP", "10.0.0.1"},
    {"plain LF", "[LogON]\nIP=10.0.0.1\n", "LogON", "IP", "10.0.0.1"},
    {"no line end at the end", "[LogON]\nIP=x", "LogON", "IP", "x"},
    {"names without regard to case", "[logon]\r\nip=x\r\n", "LogON", "IP", "x"},
    {"blanks around names and values", "  [ LogON ]  \r\n  User  =  LORAVO2  \r\n", "LogON", "User",
     "LORAVO2"},
    {"tabs are blanks, inner blanks stay", "[LogON]\n\tUser\t=\tA  B\t\n", "LogON", "User", "A  B"},
    {"double quotes removed, inner blanks kept", "[LogON]\nPassword = \"  heslo \" \n", "LogON", "Password",
     "  heslo "},
    {"single quotes removed", "[LogON]\nPassword='x y'\n", "LogON", "Password", "x y"},
    {"only one pair of quotes removed", "[LogON]\nPassword=\"\"x\"\"\n", "LogON", "Password", "\"x\""},
    {"unmatched quote kept", "[LogON]\nPassword=\"x\n", "LogON", "Password", "\"x"},
    {"mixed quotes kept", "[LogON]\nPassword=\"x'\n", "LogON", "Password", "\"x'"},
    {"a lone quote kept", "[LogON]\nPassword=\"\n", "LogON", "Password", "\""},
    {"empty quotes give empty", "[LogON]\nPassword=\"\"\n", "LogON", "Password", ""},
    {"empty value is a value", "[LogON]\nPassword=\n", "LogON", "Password", ""},
    {"value keeps later equals signs", "[LogON]\nPassword=a=b\n", "LogON", "Password", "a=b"},
    {"comment at line start", "[LogON]\n;IP=1\nIP=2\n", "LogON", "IP", "2"},
    {"comment after blanks", "[LogON]\n   ;IP=1\n", "LogON", "IP", def},
    {"semicolon inside a value is text", "[LogON]\nIP=a ; b\n", "LogON", "IP", "a ; b"},
    {"commented section header", ";[LogON]\nIP=1\n", "LogON", "IP", def},
    {"text after the header's bracket", "[LogON] ; sdílené\nIP=1\n", "LogON", "IP", "1"},
    {"missing section", "[Jiné]\nIP=1\n", "LogON", "IP", def},
    {"missing key", "[LogON]\nUser=1\n", "LogON", "IP", def},
    {"key of another section", "[LogON]\nUser=1\n[Jiné]\nIP=2\n", "LogON", "IP", def},
    {"key before any section", "IP=1\n[LogON]\n", "LogON", "IP", def},
    {"line without equals sign", "[LogON]\nIP\n", "LogON", "IP", def},
    {"first key wins", "[LogON]\nIP=1\nip=2\n", "LogON", "IP", "1"},
    {"first section wins", "[LogON]\nUser=1\n[LOGON]\nIP=2\n", "LogON", "IP", def},
    {"empty file", "", "LogON", "IP", def},
    {"cp1250 value", "[LogON]\nCisloPC=\x8a\x9a\xe8\xf8\x9e\n", "LogON", "CisloPC", "Ššč\u0159ž"},
    {"cp1250 names", "[P\xf8\xedjem]\n\xc8\xedslo=1\n", "p\u0158íjem", "čÍSLO", "1"},
    {"UTF-8 after a BOM", "\xEF\xBB\xBF[LogON]\nUser=\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD\n", "LogON",
     "User", "Žluťoučký"},
    {"UTF-8 names after a BOM", "\xEF\xBB\xBF[P\xC5\x98\xC3\x8DJEM]\n\xC4\x8C\xC3\x8DSLO=1\n", "p\u0159íjem",
     "\u010d\u00edslo", "1"},
    {"broken UTF-8 line after a BOM", "\xEF\xBB\xBF[LogON]\nUser=a\xFF\nIP=1\n", "LogON", "User", def},
    {"line after a broken UTF-8 line", "\xEF\xBB\xBF[LogON]\nUser=a\xFF\nIP=1\n", "LogON", "IP", "1"},
    {"NUL inside the line", raw("[LogON]\nIP=1\0002\nUser=ok\n"), "LogON", "IP", def},
    {"line after a NUL line", raw("[LogON]\nIP=1\0002\nUser=ok\n"), "LogON", "User", "ok"},
    {"binary bytes before the section", raw("\x00\x01\xff\xfe\x00junk\n\x7f\x00\n[LogON]\nUser=ok\n"),
     "LogON", "User", "ok"},
    {"garbled header ends the section", raw("[LogON]\nUser=x\n[Ot\000her]\nIP=1\n"), "LogON", "IP", def},
    {"undefined cp1250 bytes are read", "[LogON]\nUser=a\x81z\n", "LogON", "User", "a\u0081z"},
    {"overlong line skipped", "[LogON]\nIP=" + QByteArray(100000, 'a') + "\nUser=ok\n", "LogON", "IP", def},
    {"line after an overlong line", "[LogON]\nIP=" + QByteArray(100000, 'a') + "\nUser=ok\n", "LogON", "User",
     "ok"},
};

} // namespace

TEST_F(IniFileTest, ReadsByTheProfileRules)
{
    for (const ReadCase &c : readCases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.content);
        // A new IniFile for every row, since the path is the same each time and nothing of the row
        // before may help.
        EXPECT_EQ(IniFile(path).readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), def),
                  c.expected);
    }
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesDefault)
{
    EXPECT_EQ(IniFile(dir.filePath("none.ini")).readString("LogON", "IP", def), def);
    // The directory itself: a path that exists but cannot be read as a file.
    EXPECT_EQ(IniFile(dir.path()).readString("LogON", "IP", def), def);
    EXPECT_EQ(IniFile(QString()).readString("LogON", "IP", def), def);
}

TEST_F(IniFileTest, RandomBinaryFileGivesDefaults)
{
    QByteArray junk(256 * 1024, '\0');
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    quint32 seed = 12345;
    for (char &b : junk) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a few
        // steps; the multiplication above wraps modulo 2^32, which is well defined for unsigned
        // numbers.
        b = char(seed >> 16);
    }
    writeFile(path, junk);
    for (const char *key : {"IP", "User", "Password", "SQLport", "Database", "CisloPC"})
        EXPECT_EQ(IniFile(path).readString("LogON", key, def), def) << key;
}

TEST_F(IniFileTest, LargeFileIsReadUpToTheLimitInWholeLines)
{
    constexpr qsizetype limit = 4 * 1024 * 1024;
    const QByteArray line = "User=12345\n";
    const struct {
        // The row across the limit tells a dropped line from a cut one: its 11 bytes start at
        // limit - 8, so "User=123" lies before the limit and a cut line would give "123" instead
        // of the default.
        const char *name;
        qsizetype lineEnd; // where the line ends in the file
        QString expected;
    } cases[] = {
        {"small file", 100, "12345"},
        {"line ending at the limit", limit, "12345"},
        {"line across the limit", limit + 3, def},
        {"line after the limit", limit + 100, def},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The semicolon turns the filler into one long comment line, so it neither adds a key nor
        // ends the section.
        QByteArray content = "[LogON]\nIP=1\n;";
        // For the line to end at 100: 14 bytes are there already, 74 x's and a line end bring them
        // to 89, and the 11 bytes of the line make 100. The entry behind it makes the file go on
        // past the line, also when that ends right at the limit.
        content +=
            QByteArray(c.lineEnd - line.size() - content.size() - 1, 'x') + '\n' + line + "Database=x\n";
        // Checks the sum above, since a filler one byte off would move the line to the wrong side
        // of the limit.
        ASSERT_EQ(content.indexOf(line) + line.size(), c.lineEnd);
        writeFile(path, content);
        EXPECT_EQ(IniFile(path).readString("LogON", "User", def), c.expected);
        // An entry near the start is found however long the file is: the limit shortens the
        // reading and does not refuse the file.
        EXPECT_EQ(IniFile(path).readString("LogON", "IP", def), "1");
    }
}

TEST_F(IniFileTest, ReadReleasesTheFile)
{
    writeFile(path, "[LogON]\nIP=1\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString("LogON", "IP", def), "1");
    writeFile(path, "[LogON]\nIP=2\n");
    // The same object sees the new content, so a value must not be kept from one read to the next.
    EXPECT_EQ(ini.readString("LogON", "IP", def), "2");
    // On Windows a file still held open normally cannot be removed; elsewhere this would succeed
    // either way.
    EXPECT_TRUE(QFile::remove(path));
}

namespace {

struct WriteCase {
    const char *name;
    // "<missing>" is a marker, not content: no file is made, whereas an empty array makes an empty
    // file.
    QByteArray before;
    const char *section;
    const char *key;
    QString value;
    QByteArray after;
};

// A changed line is written anew as key=value with the key spelled as the caller gave it, but
// keeps its own line end: "  FormVersion = 5 \n" becomes "FormVersion=0\n". An added line ends in
// CR LF even among LF lines. An unfinished last line is completed first: "x=1" gets CR LF, "A=1\r"
// just the LF. A new key goes right after the section's last entry, ahead of the comment that
// introduces the next section.
const WriteCase writeCases[] = {
    {"new file", "<missing>", "TForm1", "FormVersion", "0", "[TForm1]\r\nFormVersion=0\r\n"},
    {"empty file", "", "TForm1", "FormVersion", "0", "[TForm1]\r\nFormVersion=0\r\n"},
    {"key updated in place, its line end kept",
     "; komentář\r\n[LogON]\r\nIP = 1\r\n[TForm1]\n  FormVersion = 5 \nLeft=1\n", "TForm1", "FormVersion",
     "0", "; komentář\r\n[LogON]\r\nIP = 1\r\n[TForm1]\nFormVersion=0\nLeft=1\n"},
    {"names matched without regard to case", "[tform1]\r\nformversion=3\r\n", "TForm1", "FormVersion", "0",
     "[tform1]\r\nFormVersion=0\r\n"},
    {"key appended after the section's last entry", "[TForm1]\r\nA=1\r\n; o sekci B\r\n\r\n[B]\r\nC=2\r\n",
     "TForm1", "FormVersion", "0", "[TForm1]\r\nA=1\r\nFormVersion=0\r\n; o sekci B\r\n\r\n[B]\r\nC=2\r\n"},
    {"key appended to an empty last section", "[A]\nx=1\n[TForm1]", "TForm1", "FormVersion", "0",
     "[A]\nx=1\n[TForm1]\r\nFormVersion=0\r\n"},
    {"section appended after a last line without line end", "[A]\nx=1", "TForm1", "FormVersion", "0",
     "[A]\nx=1\r\n[TForm1]\r\nFormVersion=0\r\n"},
    {"key appended after a last line ending in a lone CR", "[TForm1]\r\nA=1\r", "TForm1", "FormVersion", "0",
     "[TForm1]\r\nA=1\r\nFormVersion=0\r\n"},
    {"section appended after a last line ending in a lone CR", "[A]\r\nx=1\r", "TForm1", "FormVersion", "0",
     "[A]\r\nx=1\r\n[TForm1]\r\nFormVersion=0\r\n"},
    {"only the first of two sections", "[TForm1]\nA=1\n[TForm1]\nFormVersion=9\n", "TForm1", "FormVersion",
     "0", "[TForm1]\nA=1\nFormVersion=0\r\n[TForm1]\nFormVersion=9\n"},
    {"garbled lines kept byte for byte",
     raw("\x00\xff junk\n[TForm1]\nFormVersion=1\n\x81\x00\xfe\r\nX=\"q\"\n"), "TForm1", "FormVersion", "0",
     raw("\x00\xff junk\n[TForm1]\nFormVersion=0\n\x81\x00\xfe\r\nX=\"q\"\n")},
    {"cp1250 value", "[S]\r\n", "S", "Jméno", "Žluťoučký kůň",
     "[S]\r\nJm\xe9no=\x8elu\x9dou\xe8k\xfd k\xf9\xf2\r\n"},
    {"UTF-8 file stays UTF-8", "\xEF\xBB\xBF[S]\n", "S", "K", "ž", "\xEF\xBB\xBF[S]\nK=\xC5\xBE\r\n"},
};

} // namespace

TEST_F(IniFileTest, WriteKeepsOtherLinesByteForByte)
{
    for (const WriteCase &c : writeCases) {
        SCOPED_TRACE(c.name);
        // The rows share one path, so without this the "<missing>" row could find a file that is
        // already there.
        QFile::remove(path);
        if (c.before != "<missing>")
            writeFile(path, c.before);
        const IniFile ini(path);
        ini.writeString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), c.value);
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), def), c.value);
    }
}

// The file is compared once, after all the refusals, so each of them must come before anything is
// written.
TEST_F(IniFileTest, BadValueLeavesTheFileAsItWas)
{
    const QByteArray before = "[S]\r\nK=1\r\n";
    writeFile(path, before);
    const IniFile ini(path);
    // The file has no BOM and is therefore cp1250, which has no code for this character.
    EXPECT_THROW(ini.writeString("S", "K", QStringLiteral("smajlík 😀")), vorlina::EncodingError);
    // U+FEFF, which the encoder would leave out silently.
    EXPECT_THROW(ini.writeString("S", "K", QStringLiteral("a\uFEFFb")), vorlina::EncodingError);
    // Text that would change the file's structure: this value would add an entry B, and the key
    // "K=2" below would read back as K with the value "2=1".
    EXPECT_THROW(ini.writeString("S", "K", "a\r\nB=2"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("S", "K=2", "1"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("S]", "K", "1"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("", "K", "1"), std::invalid_argument);
    EXPECT_EQ(readFile(path), before);
}

TEST_F(IniFileTest, UnwritableFileThrowsNamingIt)
{
    // The folder in this path does not exist, so the file cannot be created whatever rights the
    // user running the test has.
    const QString target = dir.filePath("chybí/vorlina.ini");
    try {
        IniFile(target).writeString("TForm1", "FormVersion", "0");
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(target)) << e.what();
    }
}
