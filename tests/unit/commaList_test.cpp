/*
 * Compares the items readCommaList returns with a table of texts covering separators, empty items
 * and double quotes.
 */
#include "common/CommaList.h"

#include <gtest/gtest.h>

using vorlina::readCommaList;

TEST(CommaList, ReadsItemsByTheCommaListRule)
{
    // What follows a comma decides whether an empty item is counted: "3,7," ends in one, "3,7, "
    // does not. A closing quote ends its item even without a separator, so "a"b,c gives three
    // items, while a quote inside an unquoted item stays a character.
    const struct {
        QString text;
        QStringList items;
    } cases[] = {
        {"3,7,12", {"3", "7", "12"}},
        {"", {}},
        {"   ", {}},
        {"12", {"12"}},
        {"3, 7", {"3", "7"}},
        {"3 ,7", {"3", "7"}},
        {"3 7", {"3", "7"}},
        {" 3\t7\r\n12 ", {"3", "7", "12"}},
        {QString("3") + QChar(0) + "7", {"3", "7"}},
        {"3,,7", {"3", "", "7"}},
        {"3,7,", {"3", "7", ""}},
        {"3,7, ", {"3", "7"}},
        {",", {"", ""}},
        {",3", {"", "3"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"a,b\"", {"a,b"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"\",7", {"", "7"}},
        {"\"abc", {"abc"}},
        {"\"a\"b,c", {"a", "b", "c"}},
        {"a\"b", {"a\"b"}},
        {"x1,12a,ž", {"x1", "12a", "ž"}},
        {QString("a") + QChar(0xA0) + "b", {QString("a") + QChar(0xA0) + "b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readCommaList(c.text), c.items) << c.text.toStdString();
}
