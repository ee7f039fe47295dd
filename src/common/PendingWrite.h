#pragma once

#include "platform/data/Transaction.h"

#include <QString>
#include <functional>
#include <utility>

namespace vorlina {

namespace data {
class Connection;
}

// What a look at the database found of a write whose commit's reply was lost.
struct WriteFound {
    enum class Outcome {
        Landed,    // it is there: text says what was written
        NotLanded, // nothing of it is there
        Unclear,   // another station has changed the rows since: text says what to check
    };
    Outcome outcome = Outcome::NotLanded;
    QString text;
};

// A write whose commit's reply the lost connection swallowed: the server may
// have written it or not. It carries the look that finds out which, made by
// the rule class that wrote it from what it wrote.
class UnsureWrite : public data::CommitUncertain {
public:
    using Look = std::function<WriteFound(data::Connection &)>;
    UnsureWrite(const data::CommitUncertain &error, Look look);
    const Look &look() const { return m_look; }

private:
    Look m_look;
};

// Runs look in a transaction of its own, rolled back after: its reads take the
// rows' locks (a commit still under way on the server finishes before they
// return), and on a cluster they wait until the node has applied every commit
// the cluster has ordered (wsrep_sync_wait).
WriteFound lookUnderLocks(data::Connection &connection, const std::function<WriteFound()> &look);

// A window's write whose outcome is unknown, kept until the window's next
// action has found out whether it landed. Nothing is written again before.
class PendingWrite {
public:
    // Runs write; the look of an UnsureWrite it throws is kept, with what
    // finishes the write in the window should it turn out to have landed (as
    // after a normal write: closing the window, say), and the error is thrown
    // on for the error report.
    template <typename F> decltype(auto) run(F &&write, std::function<void()> whenLanded = {})
    {
        try {
            return std::forward<F>(write)();
        } catch (const UnsureWrite &e) {
            m_look = e.look();
            m_whenLanded = std::move(whenLanded);
            throw;
        }
    }
    bool pending() const { return bool(m_look); }

    // Before the next action: finds out and tells the clerk what it found.
    // Landed: "… zapsáno", and the write is finished as a normal one. Unclear:
    // what to check. Either way the action ends there (true). Nothing landed:
    // the action goes on (false), and a write writes once. A look that fails
    // keeps the write pending and throws.
    bool settle(data::Connection &connection);

private:
    UnsureWrite::Look m_look;
    std::function<void()> m_whenLanded;
};

} // namespace vorlina
