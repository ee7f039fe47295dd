#pragma once

// Odd crate numbers and odd crate lists, with what each one names. Every reader
// of a crate number (the rule itself, the crate window's entry and duplicate
// test, "Najít bednu", the label range) and of a crate list (the rule, the
// crate finder on the server) is tested against these same tables.

#include "platform/sys/Cp1250.h"

#include <QChar>
#include <QList>
#include <QString>
#include <optional>

namespace vorlina::test {

// A text with a control character (NUL included) inside: "3" + c + "7".
inline QString around(const char *before, char16_t c, const char *after)
{
    return QString::fromUtf8(before) + QChar(c) + QString::fromUtf8(after);
}

// Whether a stored list can hold the text: a text the connection's Windows-1250
// cannot carry can be typed but never stored.
inline bool storable(const QString &text)
{
    try {
        cp1250::encode(text);
        return true;
    } catch (const EncodingError &) {
        return false;
    }
}

struct CrateNumberCase {
    QString text;
    std::optional<int> crate; // none: names no crate
};

inline const CrateNumberCase crateNumberCases[] = {
    {QStringLiteral("0"), 0},
    {QStringLiteral("000"), 0},
    {QStringLiteral("42"), 42},
    {QStringLiteral("4300"), 4300},
    {QStringLiteral("0042"), 42},
    {QStringLiteral("0000000042"), 42},                      // ten characters
    {QStringLiteral("00000000000000000000000004300"), 4300}, // zeros without end
    {QStringLiteral(" 42 "), 42},
    {QStringLiteral("\t42\r\n"), 42}, // control characters around are blanks
    {around("", u'\0', "42"), 42},    // NUL too
    {QStringLiteral("4301"), std::nullopt},
    {QStringLiteral("5000"), std::nullopt},
    {QStringLiteral("00000000000000000000000005000"), std::nullopt},
    {QStringLiteral("12345678901"), std::nullopt},
    {QStringLiteral("99999999999999999999"), std::nullopt}, // beyond any integer
    {QString(), std::nullopt},
    {QStringLiteral("   "), std::nullopt},
    {QStringLiteral("4 2"), std::nullopt},
    {around("4", u'\n', "2"), std::nullopt},
    {QStringLiteral("a42"), std::nullopt},
    {QStringLiteral("42a"), std::nullopt},
    {QStringLiteral("3;7"), std::nullopt},
    {QStringLiteral("4,2"), std::nullopt},
    {QStringLiteral("-1"), std::nullopt},
    {QStringLiteral("-0"), std::nullopt},
    {QStringLiteral("+42"), std::nullopt},
    {QStringLiteral("4e1"), std::nullopt},
    {QStringLiteral("42.0"), std::nullopt},
    {QStringLiteral("0x2A"), std::nullopt},
    {QStringLiteral("\"42\""), std::nullopt},    // quotes belong to a list, not to a number
    {around("42", u'\u00a0', ""), std::nullopt}, // a no-break space is no blank
    {QString::fromUtf8("٤٢"), std::nullopt},     // Arabic-Indic digits
    {QString::fromUtf8("４２"), std::nullopt},   // full-width digits
    {QString::fromUtf8("⁴²"), std::nullopt},     // superscripts
};

struct CrateListCase {
    QString bedny;     // as stored
    QList<int> crates; // what it lists, in order
};

inline const CrateListCase crateListCases[] = {
    {QStringLiteral("3,7,12"), {3, 7, 12}},
    {QString(), {}},
    {QStringLiteral(" , "), {}},
    {QStringLiteral(" 005 , 120"), {5, 120}},
    {QStringLiteral("40\t41 0042"), {40, 41, 42}},
    {QStringLiteral("4 2"), {4, 2}},
    {QStringLiteral("3\n7"), {3, 7}},
    {QStringLiteral("3\r\n7,\r\n"), {3, 7}},
    {around("3", u'\0', "7"), {3, 7}},
    {around("3", u'\x1f', "7"), {3, 7}},
    {QStringLiteral("3,,7,"), {3, 7}},
    {QStringLiteral("3;7"), {}},
    {QStringLiteral("a42,42a,x1,ž"), {}},
    {QStringLiteral("-3,+7,12.5,1e3"), {}},
    {QStringLiteral("\"42\""), {42}},
    {QStringLiteral("\" 43 \""), {43}},
    {QStringLiteral("\"4 2\""), {}},
    {QStringLiteral("\"4,2\",9"), {9}},
    {QStringLiteral("\"4\"2"), {4, 2}},
    {QStringLiteral("\"\"\"44\"\"\""), {}}, // the item "44" with its quotes
    {QStringLiteral("x\"45\""), {}},        // a quote inside an item is a character
    {QStringLiteral("\"46"), {46}},         // a quote left open runs to the end
    {QStringLiteral("0042,00,0"), {42, 0, 0}},
    {QStringLiteral("0000000047"), {47}},
    {QStringLiteral("12345678901,13"), {13}},
    {QStringLiteral("4301,4300,5000"), {4300}},
    {QStringLiteral("48,48"), {48, 48}},
    {around("49", u'\u00a0', ",50"), {50}},
    {QStringLiteral("1-5,6"), {6}},
};

} // namespace vorlina::test
