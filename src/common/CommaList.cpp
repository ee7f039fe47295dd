/*
 * Splits text into items in one pass, with a single index that only moves forward. Each round
 * reads one quoted or bare item, then the blanks and at most one comma after it.
 */
#include "common/CommaList.h"

namespace vorlina {

namespace {
bool isSeparatorSpace(QChar c)
{
    return c.unicode() <= u' ';
}
} // namespace

QStringList readCommaList(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < n && isSeparatorSpace(text[i]))
            ++i;
    };

    skipSpaces();
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            for (++i; i < n; ++i) {
                if (text[i] == u'"') {
                    // A quote closes the item unless another follows it: "a""b" in the text gives
                    // a"b.
                    if (i + 1 == n || text[i + 1] != u'"') {
                        ++i; // past the closing quote
                        break;
                    }
                    ++i; // "" stands for one quote
                }
                item += text[i];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isSeparatorSpace(text[i]) && text[i] != u',')
                ++i;
            item = text.sliced(start, i - start);
        }
        // Appended even when empty: for 1,,2 the second round starts on a comma and reads nothing,
        // which gives three items.
        items << item;

        skipSpaces();
        if (i < n && text[i] == u',') {
            ++i;
            if (i == n)
                items << QString();
            skipSpaces();
        }
    }
    return items;
}

} // namespace vorlina
