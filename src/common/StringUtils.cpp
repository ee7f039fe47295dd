/*
 * Cuts, searches and replaces text without keeping any state.
 */
#include "common/StringUtils.h"

namespace vorlina {

namespace {
// Upper case one code unit at a time, so positions match the original text
// (QString::toUpper turns "ß" into "SS").
QString upperSameLength(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper)
        c = c.toUpper();
    return upper;
}
} // namespace

QString strRight(const QString &text, int count)
{
    // QString::right returns the whole text for a negative count, so that case is caught first.
    return count <= 0 ? QString() : text.right(count);
}

QString strTokenAt(const QString &text, QChar Seperator, int At)
{
    QString token;
    int count = 0;
    for (QChar c : text) {
        // For "a;;b" split at ";", index 1 gives an empty token and index 2 gives "b". The loop
        // stops at the separator that ends the wanted token.
        if (c == Seperator) {
            if (++count > At)
                break;
        } else if (count == At) {
            token += c;
        }
    }
    return token;
}

QString strChangeU(const QString &text, const QString &Source, const QString &Dest)
{
    if (Source.isEmpty())
        return text;
    const QString upperText = upperSameLength(text);
    const QString upperSource = upperSameLength(Source);
    QString result;
    qsizetype from = 0;
    // Matches are found in the upper-case copy, but the pieces between them come from the original
    // and keep their case: replacing "x" by "--" in "aXbx" gives "a--b--".
    for (qsizetype at; (at = upperText.indexOf(upperSource, from)) >= 0; from = at + Source.size()) {
        result += QStringView(text).sliced(from, at - from);
        result += Dest;
    }
    result += QStringView(text).sliced(from);
    return result;
}

bool strContains(const QString &text1, const QString &text2)
{
    // Qt finds an empty text in every text, hence the first test.
    return !text1.isEmpty() && text2.contains(text1, Qt::CaseSensitive);
}

} // namespace vorlina
