// Where the whole result's rows go among the first rows shown of it.

#include "platform/data/FirstRowsMerge.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

using vorlina::data::FirstRowsMerge;

namespace {

// The list after the whole result (keys in its order) completes the rows
// shown (keys in theirs); records are the keys' indexes in the list made.
QString merged(const QString &shown, const QString &whole, const QString &deletedFromList = {})
{
    std::vector<std::string> list;
    std::vector<int> records; // per place in the list
    FirstRowsMerge merge;
    int next = 0;
    for (const QString &key : shown.split(u' ', Qt::SkipEmptyParts)) {
        list.push_back(key.toStdString());
        records.push_back(next);
        merge.hold(key.toStdString(), next++, true);
    }
    for (const QString &key : deletedFromList.split(u' ', Qt::SkipEmptyParts)) {
        const auto at = std::find(list.begin(), list.end(), key.toStdString());
        const size_t i = size_t(at - list.begin());
        merge.removed(records[i], i == 0 ? FirstRowsMerge::beforeAll : records[i - 1]);
        list.erase(at);
        records.erase(records.begin() + qsizetype(i));
    }
    for (const QString &key : whole.split(u' ', Qt::SkipEmptyParts)) {
        const FirstRowsMerge::Place place = merge.place(key.toStdString());
        if (place.skip)
            continue;
        size_t at = list.size();
        if (!place.atEnd)
            at = place.after == FirstRowsMerge::beforeAll
                     ? 0
                     : size_t(std::find(records.begin(), records.end(), place.after) - records.begin()) + 1;
        list.insert(list.begin() + qsizetype(at), key.toStdString());
        records.insert(records.begin() + qsizetype(at), next);
        merge.placed(next++);
    }
    QStringList out;
    for (const std::string &key : list)
        out << QString::fromStdString(key);
    return out.join(u' ');
}

} // namespace

TEST(FirstRowsMerge, TheWholeResultCompletesTheRowsShown)
{
    const struct {
        const char *what, *shown, *whole, *deleted, *expected;
    } cases[] = {
        {"the same first rows", "a b c", "a b c d e", "", "a b c d e"},
        {"written meanwhile, sorting first", "a b c", "n a b c d", "", "n a b c d"},
        {"written meanwhile, among them", "a b c", "a b n c d", "", "a b n c d"},
        {"deleted meanwhile: stays shown", "a b c", "a c d e", "", "a b c d e"},
        {"the last shown deleted meanwhile", "a b c", "a b d e", "", "a b d e c"},
        {"equal sort keys in another order", "a b c", "b a c d", "", "a b c d"},
        {"equal to the last shown, not shown", "a b c", "a c x b d", "", "a b c x d"},
        {"a row of the list deleted meanwhile", "a b c", "a b n c d", "b", "a n c d"},
        {"a row held twice comes once", "a b", "a a b b c", "", "a b c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(merged(QString::fromLatin1(c.shown), QString::fromLatin1(c.whole),
                         QString::fromLatin1(c.deleted)),
                  QString::fromLatin1(c.expected))
            << c.what;
}

TEST(FirstRowsMerge, RowsWrittenThroughTheListAreNotTakenAgain)
{
    FirstRowsMerge merge;
    merge.hold("a", 0, true);
    merge.hold("w", 1, false); // written by this station while the rows arrive
    EXPECT_TRUE(merge.place("w").skip);
    EXPECT_FALSE(merge.place("x").atEnd) << "a shown row is still to come";
    EXPECT_TRUE(merge.place("a").skip);
    EXPECT_TRUE(merge.place("y").atEnd) << "the row written does not count among those shown";
    EXPECT_FALSE(merge.waitingForShownRows());
}

// Done once every shown row has come, unless a row written through the list is
// held: that one the rest of the result may still bring.
TEST(FirstRowsMerge, DoneOnceNothingHeldCanComeAgain)
{
    FirstRowsMerge merge;
    merge.hold("a", 0, true);
    merge.hold("b", 1, true);
    EXPECT_FALSE(merge.done());
    merge.place("b");
    EXPECT_FALSE(merge.done()) << "a is still to come";
    merge.place("x");
    merge.place("a");
    EXPECT_TRUE(merge.done());
    merge.hold("w", 2, false);
    EXPECT_FALSE(merge.done()) << "w may still come";
}
