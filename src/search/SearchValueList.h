#pragma once

#include <QCollator>
#include <QLocale>
#include <QStringList>
#include <vector>

namespace vorlina {

// The values of a search list, one per record, and the entries shown of them:
// the tags (positions in the values) of the visible entries, in values order.
// Part matching narrows the visible entries; prefix matching finds one of them.
class SearchValueList {
public:
    // The locale upper-cases for part matching and orders for prefix matching.
    explicit SearchValueList(const QLocale &locale = QLocale());

    void clear();
    void reserve(int count);
    void append(const QString &value); // visible at once

    int count() const { return int(m_tags.size()); } // visible entries
    int tag(int row) const { return m_tags[size_t(row)]; }
    QString text(int row) const { return m_values[tag(row)]; }

    // Part matching: the entries whose upper case contains the upper case of
    // part, literally, become the visible ones; an empty part shows all.
    void filter(const QString &part);

    // Prefix matching over the visible entries, which are in the locale's order,
    // ignoring case: row becomes the first entry whose beginning, cut to the
    // length of prefix, is not less than prefix. True when some compared entry
    // was not less; false for an empty prefix, which leaves row as it was.
    bool findPrefix(const QString &prefix, int &row) const;

private:
    QLocale m_locale;
    QCollator m_collator;
    QStringList m_values;
    QStringList m_upperValues; // m_values in upper case, made once per list
    std::vector<int> m_tags;
};

} // namespace vorlina
