/*
 * Keeps all values in place and shows them through tags, the positions of the visible ones.
 * Filtering rewrites the tags, not the values, and the prefix search reads through them, so it
 * also works on a narrowed list.
 */
#include "search/SearchValueList.h"

#include <utility>

namespace vorlina {

SearchValueList::SearchValueList(const QLocale &locale) : m_locale(locale), m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

void SearchValueList::clear()
{
    m_values.clear();
    m_upperValues.clear();
    m_tags.clear();
}

void SearchValueList::reserve(int count)
{
    m_values.reserve(count);
    m_tags.reserve(size_t(count));
}

void SearchValueList::append(const QString &value)
{
    m_values.append(value);
    m_tags.push_back(int(m_values.size()) - 1);
}

void SearchValueList::filter(const QString &part)
{
    m_tags.clear();
    if (part.isEmpty()) {
        m_tags.reserve(size_t(m_values.size()));
        for (int i = 0; i < m_values.size(); ++i)
            m_tags.push_back(i);
        return;
    }
    // Built at the first non-empty filter; values appended since then make the sizes differ, which
    // forces a rebuild.
    if (m_upperValues.size() != m_values.size()) {
        m_upperValues.clear();
        m_upperValues.reserve(m_values.size());
        for (const QString &value : std::as_const(m_values))
            m_upperValues.append(m_locale.toUpper(value));
    }
    const QString wanted = m_locale.toUpper(part);
    for (int i = 0; i < m_upperValues.size(); ++i)
        if (m_upperValues[i].contains(wanted))
            m_tags.push_back(i);
}

bool SearchValueList::findPrefix(const QString &prefix, int &row) const
{
    if (prefix.isEmpty())
        return false;
    // With Adam, Bohemia, Brno and prefix "br", "Bo" in row 1 is less, so low becomes 2, where
    // "Br" matches. If every compared entry is less, low ends at count(), past the last row.
    int low = 0;
    int high = count() - 1;
    bool result = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (m_collator.compare(text(middle).left(prefix.size()), prefix) < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            result = true;
        }
    }
    row = low;
    return result;
}

} // namespace vorlina
