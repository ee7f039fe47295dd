#pragma once

#include "common/PendingWrite.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Transaction.h"

#include <exception>
#include <utility>

namespace vorlina {

// The error of a write that was rolled back, saying that nothing was written. A
// write that lost to another station's is not shown as the server's error: the
// clerk is asked to try again.
data::DbError nothingWritten(const data::DbError &error);
data::DbError nothingWritten(const std::exception &error);
// A commit whose answer the lost connection swallowed: it may have been written.
data::CommitUncertain commitUncertain(const data::CommitUncertain &error);

// Runs write(transaction, look) in one transaction on the connection; write
// commits it, or rolls it back to leave without writing. Before it commits,
// write sets look to what finds out whether it landed: when the commit's reply
// is lost, that look goes with the UnsureWrite thrown. Any other error rolls
// everything back and is raised again by nothingWritten.
template <typename F> auto allOrNothing(data::Connection &connection, F &&write)
{
    UnsureWrite::Look look;
    try {
        data::Transaction transaction(connection);
        return std::forward<F>(write)(transaction, look);
    } catch (const data::CommitUncertain &e) {
        throw UnsureWrite(commitUncertain(e), std::move(look));
    } catch (const data::DbError &e) {
        throw nothingWritten(e);
    } catch (const std::exception &e) {
        throw nothingWritten(e);
    }
}

} // namespace vorlina
