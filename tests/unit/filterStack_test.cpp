/*
 * Exercises a stack of filter states kept in two parallel files, one line per state: ".Fi_" holds
 * the SQL condition and ".Te_" the text shown to the user. PridejFiltr pushes a state, ZpetFiltr
 * drops the top one and returns the one beneath, and SmazFiltr empties both files. The QelFiltr
 * tests follow a condition from a grid value through hodnotaFiltru and pridejPodminku to its
 * written form, then back through nactiPodminky and on to a query with pripojPodminky. Since the
 * stored line is read back as conditions, writer and reader have to agree on quoting to the
 * character.
 */
#include "applications/FilterStack.h"
#include "platform/data/Query.h"
#include "platform/sys/Cp1250.h"
#include "support/Files.h"
#include "support/ScopedWorkDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vorlina;
using data::FieldType;

namespace {

// The routines take the bare name; the two file names below are what they are expected to derive
// from it, relative to the working directory.
const QString stack = QStringLiteral("tobrenapp");
const QString fi = QStringLiteral("tobrenapp.Fi_");
const QString te = QStringLiteral("tobrenapp.Te_");

// Lines as the stack files hold them: Windows-1250, CR LF after each.
QByteArray lines(const QStringList &texts)
{
    // An empty list gives an empty byte array, which is how the tests write "file exists but holds
    // no state".
    QByteArray b;
    for (const QString &t : texts)
        b += cp1250::encode(t) + "\r\n";
    return b;
}

// Every test works in a working directory of its own.
class StackTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Keeps the relative file names of one test away from those of another; SetUp stops the test
    // if the directory could not be made.
    test::ScopedWorkDir dir;
};

} // namespace

TEST_F(StackTest, PushAppendsWholeStatesInWindows1250WithCrLf)
{
    const QString f1 = QStringLiteral(" and NAZ_DRU = 'PŠENICE OZIMÁ'");
    const QString t1 = QStringLiteral("  druh = PŠENICE OZIMÁ");
    // Each state repeats the whole condition so far and not just the new part, so going back needs
    // only the previous line.
    const QString f2 = f1 + QStringLiteral(" AND SIDLO = 'Žďár'");
    const QString t2 = t1 + QStringLiteral(",   sídlo = Žďár");
    PridejFiltr(stack, f1, t1);
    PridejFiltr(stack, f2, t2);

    // Spelled out in bytes instead of through lines(), so that a fault in the encoder can't hide
    // on both sides. The literal is split after \x8A because a hex escape takes in every hex digit
    // that follows, and the E of ENICE is one.
    const QByteArray expectedFi = " and NAZ_DRU = 'P\x8A"
                                  "ENICE OZIM\xC1'\r\n"
                                  " and NAZ_DRU = 'P\x8A"
                                  "ENICE OZIM\xC1' AND SIDLO = '\x8E\xEF\xE1r'\r\n";
    EXPECT_EQ(test::readFile(fi), expectedFi);
    EXPECT_EQ(test::readFile(te), lines({t1, t2}));
}

TEST_F(StackTest, PushGoesOnTopOfAnEarlierRunsStates)
{
    // States already on disk must survive: the push adds a line after them and does not start the
    // files anew.
    test::writeFile(fi, lines({QStringLiteral(" and id = 1")}));
    test::writeFile(te, lines({QStringLiteral("id = 1")}));
    PridejFiltr(stack, QStringLiteral(" and id = 2"), QStringLiteral("id = 2"));
    EXPECT_EQ(test::readFile(fi), lines({QStringLiteral(" and id = 1"), QStringLiteral(" and id = 2")}));
    EXPECT_EQ(test::readFile(te), lines({QStringLiteral("id = 1"), QStringLiteral("id = 2")}));
}

TEST_F(StackTest, ClearWritesTwoEmptyFilesAlsoWhenNoneExisted)
{
    // False has to come first: that pass starts with no files, and clearing then leaves two empty
    // ones behind for the second.
    for (bool existed : {false, true}) {
        if (existed) {
            PridejFiltr(stack, QStringLiteral(" and id = 1"), QStringLiteral("id = 1"));
        }
        QString filtr = QStringLiteral(" and id = 1");
        QString text = QStringLiteral("id = 1");
        SmazFiltr(stack, filtr, text);
        // The caller's variables are reset along with the files, and the shown text becomes the
        // notice for no filter, not an empty string.
        EXPECT_EQ(filtr, QString());
        EXPECT_EQ(text, QStringLiteral("Žádný filtr"));
        EXPECT_EQ(test::readFile(fi), QByteArray());
        EXPECT_EQ(test::readFile(te), QByteArray());
    }
}

TEST_F(StackTest, TakeBack)
{
    // With three lines the third is dropped and the second returned, staying in the file as the
    // new top. With one line nothing remains, so the condition is empty and the text is the
    // no-filter notice. The two files are handled separately: if only ".Fi_" exists it is still
    // shortened, and the absent ".Te_" is not created.
    struct Case {
        const char *name;
        std::optional<QStringList> fi, te; // nothing: no such file
        QString filtr, text;               // returned
        std::optional<QStringList> fiAfter, teAfter;
    } cases[] = {
        {"three lines",
         QStringList{" and id = 1", " and id = 1 AND id = 2", " and id = 1 AND id = 2 AND id = 3"},
         QStringList{"id = 1", "id = 1, id = 2", "id = 1, id = 2, id = 3"}, " and id = 1 AND id = 2",
         "id = 1, id = 2", QStringList{" and id = 1", " and id = 1 AND id = 2"},
         QStringList{"id = 1", "id = 1, id = 2"}},
        {"one line", QStringList{" and id = 1"}, QStringList{"id = 1"}, "", "Žádný filtr", QStringList{},
         QStringList{}},
        {"empty files", QStringList{}, QStringList{}, "", "Žádný filtr", QStringList{}, QStringList{}},
        {"no readable file", QStringList{" and id = 1", " and id = 1 AND id = 2"}, std::nullopt,
         " and id = 1", "Žádný filtr", QStringList{" and id = 1"}, std::nullopt},
        {"no files", std::nullopt, std::nullopt, "", "Žádný filtr", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A row without a file must not see the one left by the row before it.
        QFile::remove(fi);
        QFile::remove(te);
        if (c.fi)
            test::writeFile(fi, lines(*c.fi));
        if (c.te)
            test::writeFile(te, lines(*c.te));
        // Filler that has to be overwritten in each row, also where there is nothing to go back
        // to.
        QString filtr = QStringLiteral("old");
        QString text = QStringLiteral("old");
        ZpetFiltr(stack, filtr, text);
        EXPECT_EQ(filtr, c.filtr);
        EXPECT_EQ(text, c.text);
        // The marker tells an absent file from an empty one, a difference the table depends on.
        EXPECT_EQ(test::readFile(fi), c.fiAfter ? lines(*c.fiAfter) : QByteArray("<missing>"));
        EXPECT_EQ(test::readFile(te), c.teAfter ? lines(*c.teAfter) : QByteArray("<missing>"));
    }
}

TEST_F(StackTest, ALineBreakIsRefusedBeforeAnythingIsWritten)
{
    // One state is one line, so a CR or LF inside would be read back as two states. In the third
    // pair only the shown text has a break, yet the condition file must not appear either: both
    // texts are checked before the first write.
    for (const auto &[filtr, text] :
         {std::pair{" and SIDLO = 'a\nb'", "sídlo = a\nb"}, std::pair{" and SIDLO = 'a\rb'", "sídlo = a\rb"},
          std::pair{" and SIDLO = 'a'", "sídlo = a\r\n"}}) {
        EXPECT_THROW(PridejFiltr(stack, QString::fromUtf8(filtr), QString::fromUtf8(text)),
                     std::runtime_error);
        EXPECT_FALSE(QFile::exists(fi));
        EXPECT_FALSE(QFile::exists(te));
    }
}

// A ".Te_" that cannot be read or written (here a folder of that name): every
// routine fails, the ".Fi_" file keeps its bytes and the caller's texts stay.
TEST_F(StackTest, AFailingReadableFileLeavesTheConditionFileAndTheTextsAsTheyWere)
{
    for (bool fiExisted : {true, false}) {
        SCOPED_TRACE(fiExisted ? "with .Fi_" : "without .Fi_");
        // Only the condition file is reset; the folder in the place of ".Te_" stays for the second
        // pass, where mkpath() succeeds on an existing path.
        QFile::remove(fi);
        const QByteArray before =
            lines({QStringLiteral(" and id = 1"), QStringLiteral(" and id = 1 AND id = 2")});
        if (fiExisted)
            test::writeFile(fi, before);
        ASSERT_TRUE(QDir().mkpath(te));
        // If there was no condition file before, a failed call must not leave a new one.
        const QByteArray expected = fiExisted ? before : QByteArray("<missing>");

        QString filtr = QStringLiteral(" and id = 1 AND id = 2");
        QString text = QStringLiteral("id = 1, id = 2");
        EXPECT_THROW(PridejFiltr(stack, filtr + QStringLiteral(" AND id = 3"), text), std::runtime_error);
        EXPECT_EQ(test::readFile(fi), expected);
        EXPECT_THROW(SmazFiltr(stack, filtr, text), std::runtime_error); // written first, then put back
        EXPECT_EQ(test::readFile(fi), expected);
        EXPECT_THROW(ZpetFiltr(stack, filtr, text), std::runtime_error);
        EXPECT_EQ(test::readFile(fi), expected);
        // Checked after all three calls: SmazFiltr and ZpetFiltr may assign to the caller's texts
        // only once both files are done.
        EXPECT_EQ(filtr, QStringLiteral(" and id = 1 AND id = 2"));
        EXPECT_EQ(text, QStringLiteral("id = 1, id = 2"));
    }
}

TEST(QelFiltr, ValueKinds)
{
    // Each value gets three forms: zapsana goes into the condition, prvni is shown in a first
    // condition and text in a later one. Only Integer is written bare; SmallInt, LargeInt and
    // Decimal are quoted, the last with its decimal comma as displayed. A null becomes 0, the zero
    // date or an empty string, depending on the type. Apostrophes are doubled in the written form
    // only, and backslashes stay single.
    struct Case {
        FieldType type;
        QVariant value;
        QString display;
        QString zapsana, text, prvni;
    } cases[] = {
        {FieldType::Integer, 42, "42", "42", "42", "42"},
        {FieldType::Integer, -7, "-7", "-7", "-7", "-7"},
        {FieldType::Integer, QVariant(), "", "0", "0", "0"},
        {FieldType::Date, QDate(2024, 3, 5), "05.03.2024", "'2024-03-05'", "2024-03-05", "05.03.2024"},
        {FieldType::Date, QVariant(), "", "'1899-12-30'", "1899-12-30", ""},
        {FieldType::DateTime, QDateTime(QDate(2024, 3, 5), QTime(7, 9, 3)), "05.03.2024 7:09:03",
         "'2024-03-05 07:09:03'", "2024-03-05 07:09:03", "05.03.2024 7:09:03"},
        {FieldType::DateTime, QVariant(), "", "'1899-12-30 00:00:00'", "1899-12-30 00:00:00", ""},
        {FieldType::String, "O'Brien \\ 'x'", "O'Brien \\ 'x'", "'O''Brien \\ ''x'''", "O'Brien \\ 'x'",
         "O'Brien \\ 'x'"},
        {FieldType::String, QVariant(), "", "''", "", ""},
        {FieldType::Decimal, 12.5, "12,5", "'12,5'", "12,5", "12,5"},
        {FieldType::LargeInt, qlonglong(9000000000), "9000000000", "'9000000000'", "9000000000",
         "9000000000"},
        {FieldType::SmallInt, 3, "3", "'3'", "3", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display.toStdString());
        const HodnotaFiltru h = hodnotaFiltru(c.type, c.value, c.display);
        EXPECT_EQ(h.zapsana, c.zapsana);
        EXPECT_EQ(h.text, c.text);
        EXPECT_EQ(h.prvni, c.prvni);
    }
}

TEST(QelFiltr, FirstAndSecondConditionTexts)
{
    const QString eq = QStringLiteral(" = ");
    const HodnotaFiltru cislo = hodnotaFiltru(FieldType::Integer, 7, QStringLiteral("7"));
    const HodnotaFiltru apostrof =
        hodnotaFiltru(FieldType::String, QStringLiteral("O'Brien"), QStringLiteral("O'Brien"));
    const HodnotaFiltru datum =
        hodnotaFiltru(FieldType::Date, QDate(2024, 3, 5), QStringLiteral("05.03.2024"));

    // The first condition replaces the no-filter notice instead of being joined to it, and opens
    // with a lower-case " and ".
    StavFiltru s = pridejPodminku({QString(), QStringLiteral("Žádný filtr")}, QStringLiteral("DRUH"),
                                  QStringLiteral("DRUH"), eq, cislo);
    EXPECT_EQ(s.filtr, QStringLiteral(" and DRUH = 7"));
    EXPECT_EQ(s.text, QStringLiteral("DRUH = 7"));
    // Later conditions join with an upper-case " AND " in the filter and ", " in the text. The
    // column's caption keeps its two leading blanks here, hence three blanks after the comma; in a
    // first condition it begins the text.
    s = pridejPodminku(s, QStringLiteral("NAZEVPODNI"), QStringLiteral("  množitel"), QStringLiteral(" <> "),
                       apostrof);
    EXPECT_EQ(s.filtr, QStringLiteral(" and DRUH = 7 AND NAZEVPODNI <> 'O''Brien'"));
    EXPECT_EQ(s.text, QStringLiteral("DRUH = 7,   množitel <> O'Brien"));

    // A date shows in the local form in a first condition and as yyyy-mm-dd after it.
    s = pridejPodminku({}, QStringLiteral("DATUM"), QStringLiteral("datum"), QStringLiteral(" >= "), datum);
    EXPECT_EQ(s.filtr, QStringLiteral(" and DATUM >= '2024-03-05'"));
    EXPECT_EQ(s.text, QStringLiteral("datum >= 05.03.2024"));
    s = pridejPodminku(s, QStringLiteral("DATUM"), QStringLiteral("datum"), QStringLiteral(" <= "), datum);
    EXPECT_EQ(s.filtr, QStringLiteral(" and DATUM >= '2024-03-05' AND DATUM <= '2024-03-05'"));
    EXPECT_EQ(s.text, QStringLiteral("datum >= 05.03.2024, datum <= 2024-03-05"));
}

TEST(QelFiltr, ReadingConditionsBack)
{
    // Names are matched without regard to case and returned as spelled in this list: naz_dru comes
    // back as NAZ_DRU.
    const QStringList columns{QStringLiteral("id"), QStringLiteral("SIDLO"), QStringLiteral("NAZ_DRU"),
                              QStringLiteral("DRUH")};
    using P = TPodminka;
    // The last member of a condition tells a bare number (true) from a quoted value (false), so
    // '5' on id stays a string. An empty list means no conditions, whereas nullopt means the text
    // was refused as a whole. The form is exact: lower-case "and" first, upper-case "AND" after
    // it, single blanks around the operator, nothing left over at the end. A doubled apostrophe is
    // one character, so '''' reads as a single apostrophe, and an AND within quotes belongs to the
    // value.
    struct Case {
        QString filtr;
        std::optional<QList<TPodminka>> expected;
    } cases[] = {
        {"", QList<P>{}},
        {" and NAZ_DRU = 'PŠENICE OZIMÁ'", QList<P>{{"NAZ_DRU", "=", "PŠENICE OZIMÁ", false}}},
        {" and id <> 1 AND id > 2 AND id >= 3 AND id < -4 AND id <= 5 AND DRUH = 0",
         QList<P>{{"id", "<>", "1", true},
                  {"id", ">", "2", true},
                  {"id", ">=", "3", true},
                  {"id", "<", "-4", true},
                  {"id", "<=", "5", true},
                  {"DRUH", "=", "0", true}}},
        {" and SIDLO = 'O''Brien' AND SIDLO <> '''' AND SIDLO = ''",
         QList<P>{{"SIDLO", "=", "O'Brien", false}, {"SIDLO", "<>", "'", false}, {"SIDLO", "=", "", false}}},
        {" and SIDLO = 'a AND id = 1' AND id = 2",
         QList<P>{{"SIDLO", "=", "a AND id = 1", false}, {"id", "=", "2", true}}},
        {" and SIDLO = 'C:\\x\\' AND sidlo = '%_;--'",
         QList<P>{{"SIDLO", "=", "C:\\x\\", false}, {"SIDLO", "=", "%_;--", false}}},
        {" and naz_dru >= 'x'", QList<P>{{"NAZ_DRU", ">=", "x", false}}},
        {" and id = '5'", QList<P>{{"id", "=", "5", false}}},
        // Refused: not the condition form, or a column the list does not have.
        {" and heslo = 'x'", std::nullopt},
        {" and id = 1 AND heslo = 1", std::nullopt},
        {" AND id = 1", std::nullopt},
        {"and id = 1", std::nullopt},
        {" and id = 1 and id = 2", std::nullopt},
        {" and id = 1 AND", std::nullopt},
        {" and id = 1 ", std::nullopt},
        {" and id == 1", std::nullopt},
        {" and id =  1", std::nullopt},
        {" and id LIKE 'x'", std::nullopt},
        {" and id != 1", std::nullopt},
        {" and id = ", std::nullopt},
        {" and id = 'x", std::nullopt},
        {" and id = 'x''", std::nullopt},
        {" and id = 'x' y", std::nullopt},
        {" and id = 'x'AND id = 1", std::nullopt},
        {" and id = 1x", std::nullopt},
        {" and id = 1.5", std::nullopt},
        {" and id = --1", std::nullopt},
        {" and id = 99999999999", std::nullopt},
        {" and id = 1 OR 1=1", std::nullopt},
        {" and id = 1; drop table prih", std::nullopt},
        {" and `id` = 1", std::nullopt},
        {" and NAZ DRU = 'x'", std::nullopt},
        {" and id;drop = 1", std::nullopt},
        {" and (select 1) = 1", std::nullopt},
        {" and SIDLO = '\xF0\x9F\x98\x80'", std::nullopt}, // a character the connection cannot carry
        {" and SIDLO = '\xEF\xBF\xBD'", std::nullopt},
        {" and SIDLO = '\xEF\xBB\xBF a'", std::nullopt}, // U+FEFF, which the encoder leaves out silently
        {" and ", std::nullopt},
        {" ", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filtr.toStdString());
        EXPECT_EQ(nactiPodminky(c.filtr, columns), c.expected);
    }
}

// Values as grid cells hold them survive writing, the stack file and reading back.
TEST_F(StackTest, HostileValuesRoundTripThroughTheStack)
{
    // Values that look like the syntax around them: apostrophes, a closing quote followed by AND,
    // a trailing backslash, wildcards, comment signs, and blanks alone, which must not be trimmed.
    const QStringList values{
        QStringLiteral("O'Brien"),
        QStringLiteral("''"),
        QStringLiteral("C:\\temp\\"),
        QStringLiteral("100% _x_"),
        QStringLiteral("a' AND id = 1 AND SIDLO = 'b"),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("--; drop table prih; --"),
        QStringLiteral("Žluťoučký kůň"),
        QStringLiteral(" and id = 1"),
        QStringLiteral("  "),
    };
    // Starts empty and grows by one condition per value, so the last state carries all ten and one
    // read-back covers them together.
    StavFiltru s;
    QList<TPodminka> expected;
    for (const QString &v : values) {
        s = pridejPodminku(s, QStringLiteral("SIDLO"), QStringLiteral("  sídlo"), QStringLiteral(" = "),
                           hodnotaFiltru(FieldType::String, v, v));
        PridejFiltr(stack, s.filtr, s.text);
        expected.append({QStringLiteral("SIDLO"), QStringLiteral("="), v, false});
    }
    // ZpetFiltr returns the state beneath the top, so one more is pushed to be dropped; without it
    // the result would have only nine conditions.
    PridejFiltr(stack, QStringLiteral("newest"), QStringLiteral("newest"));
    QString filtr, text;
    ZpetFiltr(stack, filtr, text);
    EXPECT_EQ(filtr, s.filtr);
    EXPECT_EQ(text, s.text);
    EXPECT_EQ(nactiPodminky(filtr, sloupcePrihlasek()), expected);
}

TEST(QelFiltr, AttachingConditionsBindsEveryValueAndRefusesUnknownColumns)
{
    data::Query q;
    q.sql() << QStringLiteral("SELECT id FROM prih");
    // The values go in as numbered parameters, and only column names and operators become part of
    // the statement. The first condition opens with WHERE, so the statement passed in must not
    // have one yet. "rok" is written as ROK, the spelling of the column list.
    pripojPodminky(q,
                   {{QStringLiteral("rok"), QStringLiteral("="), QStringLiteral("x' OR '1'='1"), false},
                    {QStringLiteral("id"), QStringLiteral(">="), QStringLiteral("3"), true}},
                   sloupcePrihlasek());
    EXPECT_EQ(q.sql(),
              (QStringList{QStringLiteral("SELECT id FROM prih"), QStringLiteral(" WHERE ROK = :podminka0"),
                           QStringLiteral(" AND id >= :podminka1")}));

    // Column and operator can't be bound, so each must match a known one exactly. The last row has
    // a valid column and operator but is flagged as a number while its value is none.
    const QList<TPodminka> refused[] = {
        {{QStringLiteral("heslo"), QStringLiteral("="), QStringLiteral("x"), false}},
        {{QStringLiteral("id = 1 OR id"), QStringLiteral("="), QStringLiteral("x"), false}},
        {{QStringLiteral("id"), QStringLiteral("LIKE"), QStringLiteral("x"), false}},
        {{QStringLiteral("id"), QStringLiteral("= 1 OR 1 ="), QStringLiteral("1"), false}},
        {{QStringLiteral("id"), QStringLiteral("="), QStringLiteral("1 OR 1=1"), true}},
    };
    for (const QList<TPodminka> &podminky : refused) {
        data::Query r;
        r.sql() << QStringLiteral("SELECT id FROM prih");
        EXPECT_THROW(pripojPodminky(r, podminky, sloupcePrihlasek()), std::runtime_error)
            << podminky[0].pole.toStdString();
        // A refusal must leave the statement as it was, with no half-added condition that a caller
        // could run after catching the exception.
        EXPECT_EQ(r.sql().size(), 1);
    }
}
