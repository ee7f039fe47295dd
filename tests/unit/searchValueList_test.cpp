/*
 * Checks a list of texts that can be narrowed by a typed part or searched by a typed beginning.
 * Values are appended in a given order; filter decides which of them are visible, and count, text,
 * tag and findPrefix then work on the visible rows. A tag leads from a visible row back to the
 * position among the appended values. Prefix search relies on the values being in Czech order
 * already, so the tests for it append them sorted.
 */
#include "search/SearchValueList.h"

#include <gtest/gtest.h>
#include <vector>

using vorlina::SearchValueList;

namespace {

// A fixed locale, so that the order and the case rules do not depend on the machine running the
// tests.
const QLocale czech(QLocale::Czech, QLocale::Czechia);

// Leaves the list unfiltered, so the values are visible as soon as they are appended.
SearchValueList listOf(const QStringList &values)
{
    SearchValueList list(czech);
    list.reserve(int(values.size()));
    for (const QString &value : values)
        list.append(value);
    return list;
}

QStringList visible(const SearchValueList &list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts << list.text(row);
    return texts;
}

// Besides accented names, these hold characters that are wildcards, escapes or quotes in SQL
// patterns; here they must count as plain characters.
const QStringList places{QStringLiteral("Žďár nad Sázavou"), QStringLiteral("Brno"),
                         QStringLiteral("Břeclav"),          QStringLiteral("čočka"),
                         QStringLiteral("100% čisté"),       QStringLiteral("a_b"),
                         QStringLiteral("C:\\data"),         QStringLiteral("O'Neil")};

TEST(SearchValueList, PartMatchingKeepsEntriesContainingTheTextLiterallyIgnoringCase)
{
    // Case is ignored but accents are not: "r" finds Brno and Žďár but not Břeclav, whose letter
    // is "ř".
    const struct {
        QString typed;
        QStringList shown;
    } cases[] = {
        {QStringLiteral("žďár"), {QStringLiteral("Žďár nad Sázavou")}},
        {QStringLiteral("ŽĎÁR NAD"), {QStringLiteral("Žďár nad Sázavou")}},
        {QStringLiteral("ř"), {QStringLiteral("Břeclav")}},
        {QStringLiteral("r"), {QStringLiteral("Žďár nad Sázavou"), QStringLiteral("Brno")}},
        {QStringLiteral("Č"), {QStringLiteral("čočka"), QStringLiteral("100% čisté")}},
        {QStringLiteral("a"),
         {QStringLiteral("Žďár nad Sázavou"), QStringLiteral("Břeclav"), QStringLiteral("čočka"),
          QStringLiteral("a_b"), QStringLiteral("C:\\data")}},
        {QStringLiteral("%"), {QStringLiteral("100% čisté")}},
        {QStringLiteral("_"), {QStringLiteral("a_b")}},
        {QStringLiteral("*"), {}},
        {QStringLiteral("a?b"), {}},
        {QStringLiteral("a.b"), {}},
        {QStringLiteral("C:\\"), {QStringLiteral("C:\\data")}},
        {QStringLiteral("o'n"), {QStringLiteral("O'Neil")}},
        {QStringLiteral("xyz"), {}},
        {QString(), places},
    };
    // One list serves all cases, so each filter must start from the full set of values: after
    // "xyz" has hidden everything, the empty text brings all eight back.
    SearchValueList list = listOf(places);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        list.filter(c.typed);
        EXPECT_EQ(visible(list), c.shown);
    }
}

TEST(SearchValueList, VisibleEntriesAreTaggedWithTheirPositionInTheValues)
{
    SearchValueList list = listOf(places);
    EXPECT_EQ(list.count(), places.size()); // all visible as appended
    list.filter(QStringLiteral("č"));
    ASSERT_EQ(list.count(), 2);
    // Rows 0 and 1 now show "čočka" and "100% čisté", which were appended at positions 3 and 4.
    EXPECT_EQ(list.tag(0), 3);
    EXPECT_EQ(list.tag(1), 4);
    list.filter(QString());
    ASSERT_EQ(list.count(), places.size());
    for (int row = 0; row < list.count(); ++row)
        EXPECT_EQ(list.tag(row), row);
}

TEST(SearchValueList, ANewListIsMatchedByItsOwnValues)
{
    // As many values as before: upper-case copies kept from the old list would be taken.
    SearchValueList list = listOf({QStringLiteral("Oves"), QStringLiteral("Žito")});
    list.filter(QStringLiteral("o"));
    list.clear();
    for (const QString &value : {QStringLiteral("Pšenice"), QStringLiteral("Ječmen")})
        list.append(value);
    // Clearing also drops the old filter text: neither new value contains "o", yet both are
    // visible.
    EXPECT_EQ(visible(list), (QStringList{QStringLiteral("Pšenice"), QStringLiteral("Ječmen")}));
    list.filter(QStringLiteral("E"));
    EXPECT_EQ(visible(list), (QStringList{QStringLiteral("Pšenice"), QStringLiteral("Ječmen")}));
    list.filter(QStringLiteral("ječ"));
    EXPECT_EQ(visible(list), QStringList{QStringLiteral("Ječmen")});
}

TEST(SearchValueList, PrefixMatchingFindsTheFirstEntryNotLessInCzechOrder)
{
    // In Czech order: "ch" is a letter of its own between "h" and "i", "č" one after "c".
    const SearchValueList list =
        listOf({QStringLiteral("Brno"), QStringLiteral("čočka"), QStringLiteral("Hodonín"),
                QStringLiteral("Chrudim"), QStringLiteral("Ivančice"), QStringLiteral("Žďár nad Sázavou")});
    // The hit need not begin with the typed text. "brnox" sorts after Brno, so the next entry,
    // čočka in row 1, is taken; "chz" passes Chrudim and stops at Ivančice in row 4. When each
    // entry is less, as for "žz", the result is false and row is the number of entries, 6.
    const struct {
        QString typed;
        bool found;
        int row;
    } cases[] = {
        {QStringLiteral("a"), true, 0},     {QStringLiteral("BRNO"), true, 0},
        {QStringLiteral("brnox"), true, 1}, {QStringLiteral("c"), true, 1},
        {QStringLiteral("č"), true, 1},     {QStringLiteral("h"), true, 2},
        {QStringLiteral("ch"), true, 3},    {QStringLiteral("CHR"), true, 3},
        {QStringLiteral("chz"), true, 4},   {QStringLiteral("i"), true, 4},
        {QStringLiteral("z"), true, 5},     {QStringLiteral("žďár"), true, 5},
        {QStringLiteral("žz"), false, 6}, // beyond every entry
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        int row = -1;
        EXPECT_EQ(list.findPrefix(c.typed, row), c.found);
        EXPECT_EQ(row, c.row);
    }
}

TEST(SearchValueList, PrefixMatchingFindsNothingForAnEmptyTextOrList)
{
    const SearchValueList list = listOf({QStringLiteral("Brno"), QStringLiteral("Hodonín")});
    // A value no search here would give, so that an untouched row can be told from a written one.
    int row = 7;
    // Empty text is turned away before row is written, unlike a search that runs past the end.
    EXPECT_FALSE(list.findPrefix(QString(), row));
    EXPECT_EQ(row, 7);

    const SearchValueList empty(czech);
    EXPECT_FALSE(empty.findPrefix(QStringLiteral("a"), row));
    // The same rule as for a text beyond the last entry: row becomes the number of entries, here
    // 0.
    EXPECT_EQ(row, 0);
}

TEST(SearchValueList, PrefixMatchingSearchesTheVisibleEntries)
{
    SearchValueList list = listOf({QStringLiteral("Brno"), QStringLiteral("čočka"), QStringLiteral("Hodonín"),
                                   QStringLiteral("Ivančice")});
    list.filter(QStringLiteral("n"));
    ASSERT_EQ(visible(list),
              (QStringList{QStringLiteral("Brno"), QStringLiteral("Hodonín"), QStringLiteral("Ivančice")}));
    int row = -1;
    EXPECT_TRUE(list.findPrefix(QStringLiteral("i"), row));
    // Ivančice was appended at position 3, but with čočka hidden it is in visible row 2, and that
    // is the row reported.
    EXPECT_EQ(row, 2);
}

} // namespace
