// The labels' layouts as the station's settings give them, and the range of
// crate numbers the clerk types for crate number labels.

#include "labels/CrateLabel.h"
#include "labels/LabelLayout.h"
#include "support/Files.h"
#include "unit/CrateNumberTables.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vorlina;

namespace {

// One typed text with either the two ends it gives or the exact message that refuses it; message
// is null where the text is taken.
struct RangeCase {
    const char *typed;
    int first, last; // -1: refused
    const char *message;
};

// Both limits are inclusive: 4300 is taken and 4301 refused. "007-7" is a range of one crate, not
// a reversed one, because the ends are compared as numbers. Which message comes depends on the
// mistake: nothing typed asks for a range, an end that is no crate number names the limits, a
// third number explains the form, and a reversed range is repeated with its own numbers.
const RangeCase rangeCases[] = {
    {"100-199", 100, 199, nullptr},
    {"100–199", 100, 199, nullptr},
    {" 0 - 4300 ", 0, 4300, nullptr},
    {"007-7", 7, 7, nullptr},
    {"150", 150, 150, nullptr},
    {"", -1, -1, "Zadejte rozsah čísel beden, například 100–199."},
    {"   ", -1, -1, "Zadejte rozsah čísel beden, například 100–199."},
    {"199-100", -1, -1, "Rozsah 199–100 je obrácený: první číslo musí být nejvýše druhé."},
    {"100-4301", -1, -1, "Číslo bedny musí být celé číslo od 0 do 4300."},
    {"-5", -1, -1, "Číslo bedny musí být celé číslo od 0 do 4300."},
    {"5-", -1, -1, "Číslo bedny musí být celé číslo od 0 do 4300."},
    {"a-b", -1, -1, "Číslo bedny musí být celé číslo od 0 do 4300."},
    {"10a-20", -1, -1, "Číslo bedny musí být celé číslo od 0 do 4300."},
    {"1.5-2", -1, -1, "Číslo bedny musí být celé číslo od 0 do 4300."},
    {"1-2-3", -1, -1, "Rozsah čísel beden se zadává jako dvě čísla, například 100–199."},
};

class CrateRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CrateRange, IsTakenOrRefusedWithItsMessage)
{
    const RangeCase &c = GetParam();
    const QString typed = QString::fromUtf8(c.typed);
    // Crate 0 is a valid number, so the mark for a refusal is a negative one and the test has to
    // be >= 0.
    if (c.first >= 0) {
        EXPECT_EQ(parseCrateRange(typed), std::make_pair(c.first, c.last));
        return;
    }
    // EXPECT_THROW would check just the type; catching the exception here gives access to its
    // text, which is what the clerk reads.
    try {
        parseCrateRange(typed);
        ADD_FAILURE() << "taken: " << c.typed;
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

// The prefix makes the suite Typed/CrateRange, so the plain test of the same name below does not
// clash with it.
INSTANTIATE_TEST_SUITE_P(Typed, CrateRange, ::testing::ValuesIn(rangeCases));

// Each end of a range is read as every crate number is: the number table as one
// number and as both ends.
TEST(CrateRange, EndsAreReadByTheCrateNumberRule)
{
    for (const test::CrateNumberCase &c : test::crateNumberCases) {
        SCOPED_TRACE(c.text.toStdString());
        // A table entry "7" is tried as "7", "7-7" and "7 – 7", with hyphen and dash, and must
        // give the pair 7, 7 each time.
        for (const QString &typed :
             {c.text, c.text + u'-' + c.text, c.text + QStringLiteral(" – ") + c.text}) {
            if (c.crate) {
                EXPECT_EQ(parseCrateRange(typed), std::make_pair(*c.crate, *c.crate)) << typed.toStdString();
                continue;
            }
            // The wording is left out here, as it differs with the form typed; rangeCases covers
            // it.
            EXPECT_THROW(parseCrateRange(typed), std::invalid_argument) << typed.toStdString();
        }
    }
}

TEST(CrateNumberLabels, OnePerCrateNumbersOnly)
{
    // Both ends get a label, 101 - 98 + 1 = 4, and the range passes from two digits to three to
    // show that numbers are not padded.
    const QList<CrateLabel> labels = crateNumberLabels(98, 101);
    // Stops the test on a wrong count, since first() and last() must not be called on an empty
    // list.
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels.first().crate, QStringLiteral("98"));
    EXPECT_EQ(labels.last().crate, QStringLiteral("101"));
    for (const CrateLabel &label : labels)
        EXPECT_TRUE(label.numberOnly);
}

TEST(LabelLayouts, TheDefaultsWithoutASettingsFile)
{
    const LabelLayouts layouts = LabelLayouts::read(QStringLiteral("/nonexistent/vorlina.ini"));
    EXPECT_EQ(layouts.chosen, LabelLayout::Kind::Roll);
    EXPECT_EQ(layouts.roll.page, QSizeF(100, 50));
    EXPECT_EQ(layouts.roll.perPage(), 1);
    EXPECT_EQ(layouts.roll.labelRect(0), QRectF(0, 0, 100, 50));
    const LabelLayout &sheet = layouts.sheet;
    EXPECT_EQ(sheet.page, QSizeF(210, 297));
    EXPECT_EQ(sheet.perPage(), 24);
    // 3 × 70 mm fill the width; 8 × 37 mm leave half a millimetre above and below.
    EXPECT_EQ(sheet.labelRect(0), QRectF(0, 0.5, 70, 37));
    // Places are counted along the rows from 0: with 3 columns, 4 is the second column of the
    // second row, so x = 70 and y = 0.5 + 37. The last one, 23, is in column 2 and row 7 counted
    // from 0: x = 140, y = 0.5 + 7 × 37 = 259.5.
    EXPECT_EQ(sheet.labelRect(4), QRectF(70, 37.5, 70, 37));
    EXPECT_EQ(sheet.labelRect(23), QRectF(140, 259.5, 70, 37));
    EXPECT_TRUE(layouts.roll.problem().isEmpty());
    EXPECT_TRUE(sheet.problem().isEmpty());
    EXPECT_EQ(layouts.roll.description(), QStringLiteral("role, štítek 100 × 50 mm"));
    EXPECT_EQ(sheet.description(), QStringLiteral("arch A4, 3 × 8 štítků 70 × 37 mm"));
}

struct SettingsCase {
    const char *name;
    QByteArray ini;
    LabelLayout::Kind chosen;
    QSizeF roll, sheetLabel;
    int columns, rows;
    QPointF origin;
    // Whether both layouts are free of problems, not just the one chosen.
    bool usable;
};

// Without margins in the file the labels are centred, even when they do not fit: 4 columns of 70
// mm on 210 mm start at (210 - 280) / 2 = -35, and 0 rows start at 297 / 2 = 148.5. A margin given
// wins over centring: 2 × 99.1 mm would start at 5.9, the file says 4.65. A row count of -3 counts
// as unreadable and leaves the default 8, but 0 is taken and then reported as a problem. Decimals
// may have a comma or a point.
const SettingsCase settingsCases[] = {
    {"sheet chosen",
     "[Stitky]\r\nRozvrzeni=arch\r\n",
     LabelLayout::Kind::Sheet,
     {100, 50},
     {70, 37},
     3,
     8,
     {0, 0.5},
     true},
    {"roll of another size, names in any case",
     "[stitky]\r\nrozvrzeni=ROLE\r\nRoleSirka=80\r\nROLEVYSKA=40,5\r\n",
     LabelLayout::Kind::Roll,
     {80, 40.5},
     {70, 37},
     3,
     8,
     {0, 0.5},
     true},
    {"sheet 2 × 7 with margins",
     "[Stitky]\r\nArchSloupcu=2\r\nArchRadku=7\r\nArchSirka=99.1\r\nArchVyska=38.1\r\n"
     "ArchOkrajVlevo=4.65\r\nArchOkrajNahore=15.15\r\n",
     LabelLayout::Kind::Roll,
     {100, 50},
     {99.1, 38.1},
     2,
     7,
     {4.65, 15.15},
     true},
    {"unreadable values keep the defaults",
     "[Stitky]\r\nRozvrzeni=spirála\r\nRoleSirka=široká\r\nArchRadku=-3\r\n",
     LabelLayout::Kind::Roll,
     {100, 50},
     {70, 37},
     3,
     8,
     {0, 0.5},
     true},
    {"labels off the page",
     "[Stitky]\r\nArchSloupcu=4\r\n",
     LabelLayout::Kind::Roll,
     {100, 50},
     {70, 37},
     4,
     8,
     {-35, 0.5},
     false},
    {"a sheet of no labels",
     "[Stitky]\r\nArchRadku=0\r\n",
     LabelLayout::Kind::Roll,
     {100, 50},
     {70, 37},
     3,
     0,
     {0, 148.5},
     false},
};

class LabelSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LabelSettings, ReadFromTheStationsSettingsFile)
{
    const SettingsCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vorlina.ini"));
    // Had the write failed, read() would return the defaults, and rows that expect mostly defaults
    // could pass without their file being read.
    ASSERT_TRUE(test::writeFile(path, c.ini));
    const LabelLayouts layouts = LabelLayouts::read(path);
    EXPECT_EQ(layouts.chosen, c.chosen);
    EXPECT_EQ(layouts.roll.label, c.roll);
    EXPECT_EQ(layouts.roll.page, c.roll);
    EXPECT_EQ(layouts.sheet.label, c.sheetLabel);
    EXPECT_EQ(layouts.sheet.columns, c.columns);
    EXPECT_EQ(layouts.sheet.rows, c.rows);
    // The origin may come from a division, so it is compared with a tolerance.
    EXPECT_NEAR(layouts.sheet.origin.x(), c.origin.x(), 1e-9);
    EXPECT_NEAR(layouts.sheet.origin.y(), c.origin.y(), 1e-9);
    EXPECT_EQ(layouts.sheet.problem().isEmpty() && layouts.roll.problem().isEmpty(), c.usable)
        << layouts.sheet.problem().toStdString();
}

// GoogleTest takes just ASCII letters, digits and underscores in these names. The loop goes byte
// by byte, so the two UTF-8 bytes of × become two underscores: "sheet 2 × 7" gives "sheet_2____7".
INSTANTIATE_TEST_SUITE_P(Files, LabelSettings, ::testing::ValuesIn(settingsCases), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// How far a printer's hardware margins cut into the labels' contents (inside
// their padding), per side, over the positions a print uses.
TEST(LabelLayouts, TheContentsAPrintersMarginsCut)
{
    const QMarginsF laser(4.2333, 4.2333, 4.2333, 4.2333); // 12 pt
    // A cut is the printer's margin less the distance from the page edge to the contents, and
    // never below 0. For the full sheet the left side is 4.2333 - 0 - 2 = 2.2333 and the top
    // 4.2333 - 0.5 - 2 = 1.7333, with 2 mm of padding. With one label the right and bottom sides
    // are far from the edges and lose nothing. On the roll 3 mm of the margin falls into the
    // padding, so 5 mm at the top cuts 2 and the sides cut nothing.
    const struct {
        const char *name;
        LabelLayout layout;
        QMarginsF margins;
        // Labels fill the sheet from its first place; 100 of them use every place and so cut the
        // same as 24.
        qsizetype labels;
        QMarginsF cut; // left, top, right, bottom
    } cases[] = {
        {"3 × 8 to the edges, a full sheet",
         LabelLayout::sheet(3, 8, {70, 37}),
         laser,
         24,
         {2.2333, 1.7333, 2.2333, 1.7333}},
        {"3 × 8, the first row only",
         LabelLayout::sheet(3, 8, {70, 37}),
         laser,
         3,
         {2.2333, 1.7333, 2.2333, 0}},
        {"3 × 8, one label", LabelLayout::sheet(3, 8, {70, 37}), laser, 1, {2.2333, 1.7333, 0, 0}},
        {"3 × 8, more labels than a sheet",
         LabelLayout::sheet(3, 8, {70, 37}),
         laser,
         100,
         {2.2333, 1.7333, 2.2333, 1.7333}},
        {"2 × 7 with its margins", LabelLayout::sheet(2, 7, {99.1, 38.1}, 4.65, 15.15), laser, 14, {}},
        {"a roll on a label printer", LabelLayout::roll({100, 50}), {}, 5, {}},
        {"a roll on a printer with margins", LabelLayout::roll({100, 50}), {1, 5, 2, 0}, 5, {0, 2, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QMarginsF cut = c.layout.contentsCutBy(c.margins, c.labels);
        // The margins are rounded to four decimals, so the results are compared to a thousandth of
        // a millimetre.
        EXPECT_NEAR(cut.left(), c.cut.left(), 1e-3);
        EXPECT_NEAR(cut.top(), c.cut.top(), 1e-3);
        EXPECT_NEAR(cut.right(), c.cut.right(), 1e-3);
        EXPECT_NEAR(cut.bottom(), c.cut.bottom(), 1e-3);
    }
}

// A roll's page is the label as it leaves the printer, never turned.
TEST(LabelLayouts, ARollsPageIsItsLabelAcrossTheHead)
{
    const QPageSize wide = LabelLayout::roll({100, 50}).pageSize();
    EXPECT_EQ(wide.size(QPageSize::Millimeter), QSizeF(100, 50));
    // A label taller than wide as well: width comes first in both, whichever side is longer.
    EXPECT_EQ(LabelLayout::roll({60, 80}).pageSize().size(QPageSize::Millimeter), QSizeF(60, 80));
    EXPECT_EQ(LabelLayout::sheet(3, 8, {70, 37}).pageSize().id(), QPageSize::A4);
}

TEST(LabelLayouts, ALabelTooSmallForItsBarcodesIsRefused)
{
    // Both sides are under the minimum here, and the message names the label's size together with
    // the smallest one allowed.
    EXPECT_EQ(LabelLayout::roll({30, 15}).problem(),
              QStringLiteral("Štítek 30 × 15 mm je menší než nejmenší možný (40 × 20 mm)."));
}

} // namespace
