// The one rule for a crate number and the one for a crate list, on the tables
// of odd inputs.

#include "crates/CrateStock.h"
#include "unit/CrateNumberTables.h"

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
