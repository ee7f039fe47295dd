#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlina::data {

// Where the rows of a whole result go while they complete the first rows
// shown of it, by key. The first rows came from the statement cut short by a
// LIMIT a moment earlier: the whole result holds them again (unless deleted
// meanwhile), perhaps in another order among equal sort keys, and may hold
// rows written meanwhile among them. A row whose key is held is not taken
// again; any other goes after the shown row furthest down that the whole
// result has given so far, or after the row placed last since (before every
// shown row while it has given none); once every shown row has come, the rest
// go at the end. Held rows never move and are never replaced.
class FirstRowsMerge {
public:
    static constexpr int beforeAll = -1;

    struct Place {
        bool skip = false;     // held already
        bool atEnd = false;    // after every record
        int after = beforeAll; // else: after this record (beforeAll: before the first)
    };

    // A record whose row the whole result must not bring again. Shown rows
    // count towards "every shown row has come"; rows written by this query
    // while the result arrives do not (the result may not hold them).
    void hold(std::string key, int record, bool shown)
    {
        const auto at = std::lower_bound(m_held.begin(), m_held.end(), key,
                                         [](const Held &h, const std::string &k) { return h.key < k; });
        if (at != m_held.end() && at->key == key)
            return;
        m_held.insert(at, Held{std::move(key), record, shown ? m_shown++ : -1, false});
        ++(shown ? m_unmatched : m_others);
    }

    Place place(std::string_view key)
    {
        const auto at = std::lower_bound(m_held.begin(), m_held.end(), key,
                                         [](const Held &h, std::string_view k) { return h.key < k; });
        if (at != m_held.end() && at->key == key) {
            if (at->rank >= 0 && !at->met) {
                at->met = true;
                --m_unmatched;
                // Rows equal in sort order may come in another order: the
                // furthest down shown row decides, not the last one given.
                if (at->rank > m_furthest && at->record != gone) {
                    m_furthest = at->rank;
                    m_anchor = at->record;
                }
            }
            return Place{true, false, beforeAll};
        }
        if (m_unmatched == 0)
            return Place{false, true, beforeAll};
        return Place{false, false, m_anchor};
    }

    // The record made for the row place() placed: the next row goes after it.
    void placed(int record) { m_anchor = record; }

    // A record left the list: rows that were to go after it go after the one
    // before it.
    void removed(int record, int previous)
    {
        if (m_anchor == record)
            m_anchor = previous;
        for (Held &h : m_held)
            if (h.record == record)
                h.record = gone;
    }

    bool waitingForShownRows() const { return m_unmatched > 0; }
    // Every shown row has come and no other row is held: keys being unique,
    // place() would give the end to every row still to come.
    bool done() const { return m_unmatched == 0 && m_others == 0; }

private:
    static constexpr int gone = -2;
    struct Held {
        std::string key;
        int record;
        int rank; // its place among the rows shown; -1: not shown
        bool met;
    };
    std::vector<Held> m_held; // by key
    int m_shown = 0;
    size_t m_unmatched = 0;
    size_t m_others = 0; // held rows that were not shown
    int m_furthest = -1; // the rank of the shown row furthest down given so far
    int m_anchor = beforeAll;
};

} // namespace vorlina::data
