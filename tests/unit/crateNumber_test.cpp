// The one rule for a crate number and the one for a crate list, on the tables
// of odd inputs; and the server's coarse match for "Najít bednu", which must let
// through every list that the rule says holds the crate.

#include "crates/CrateFinder.h"
#include "crates/CrateStock.h"
#include "unit/CrateNumberTables.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vorlina;
using namespace vorlina::test;

namespace {

std::string shown(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() < u' ' ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0')) : QString(c);
    return '"' + out.toStdString() + '"';
}

// What the server's statement lets through, evaluated here with PCRE2 as the
// server's REGEXP is.
bool passesServerMatch(const QString &bedny, int crate)
{
    const QString like = crateListLike(crate);
    EXPECT_TRUE(like.startsWith(u'%') && like.endsWith(u'%')) << like.toStdString();
    const QRegularExpression regexp(crateListRegexp(crate));
    EXPECT_TRUE(regexp.isValid());
    return bedny.contains(like.sliced(1, like.size() - 2)) && regexp.match(bedny).hasMatch();
}

} // namespace

TEST(CrateNumber, TheTableThroughCrateNumberOfAndParseCrateNumber)
{
    for (const CrateNumberCase &c : crateNumberCases) {
        SCOPED_TRACE(shown(c.text));
        EXPECT_EQ(crateNumberOf(c.text), c.crate);
        if (c.crate) {
            EXPECT_EQ(parseCrateNumber(c.text), *c.crate);
            continue;
        }
        try {
            parseCrateNumber(c.text);
            ADD_FAILURE() << "taken";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "Číslo bedny musí být celé číslo od 0 do 4300.");
        }
    }
}

TEST(CrateNumber, EveryCrateReadsBackFromItsNumber)
{
    for (int crate = 0; crate <= maxCrateNumber; ++crate)
        ASSERT_EQ(crateNumberOf(QString::number(crate)), crate);
    EXPECT_EQ(crateNumberOf(QString::number(maxCrateNumber + 1)), std::nullopt);
}

TEST(CrateList, TheTableThroughCrateNumbersOf)
{
    for (const CrateListCase &c : crateListCases)
        EXPECT_EQ(crateNumbersOf(c.bedny), c.crates) << shown(c.bedny);
}

// Every crate a listed list holds passes the server's match; the crates it
// does not hold are the client's to refuse.
TEST(CrateList, TheServerMatchLetsThroughEveryListThatHoldsTheCrate)
{
    for (const CrateListCase &c : crateListCases)
        for (const int crate : c.crates)
            EXPECT_TRUE(passesServerMatch(c.bedny, crate)) << shown(c.bedny) << " " << crate;
}

// The same on lists made of the characters that matter to either rule.
TEST(CrateList, TheServerMatchLetsThroughEveryRandomListThatHoldsTheCrate)
{
    const QString alphabet = QStringLiteral("0012447 ,,\"\t\n;a-") + QChar(0) + QChar(0xa0);
    QRandomGenerator random(20241202);
    int holding = 0;
    for (int round = 0; round < 50000; ++round) {
        QString bedny;
        for (int n = random.bounded(16); n > 0; --n)
            bedny += alphabet[random.bounded(int(alphabet.size()))];
        for (const int crate : crateNumbersOf(bedny)) {
            ++holding;
            ASSERT_TRUE(passesServerMatch(bedny, crate)) << shown(bedny) << " " << crate;
        }
    }
    EXPECT_GT(holding, 10000); // the lists did hold crates
}
