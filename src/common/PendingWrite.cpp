/*
 * Finds out what became of a write whose commit reply was lost. PendingWrite::settle runs the kept
 * look, forgets it once there is an answer, and tells the clerk. lookUnderLocks gives a look its
 * frame: synced reads and a transaction that is not committed.
 */
#include "common/PendingWrite.h"

#include "common/MessageBoxes.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"

namespace vorlina {

namespace {

constexpr unsigned unknownSystemVariable = 1193;

void run(data::Connection &connection, const QString &statement)
{
    data::Query query(&connection);
    query.sql() << statement;
    query.execSql();
}

// Reads that wait for the cluster's ordered commits, for the length of a
// scope; a server without Galera's variable reads as it always does.
class SyncedReads {
public:
    explicit SyncedReads(data::Connection &connection) : m_connection(connection)
    {
        try {
            run(m_connection, QStringLiteral("set session wsrep_sync_wait = 1"));
            // Reached only when the statement succeeded, so the destructor resets nothing on a
            // server that lacks the variable.
            m_set = true;
        } catch (const data::DbError &e) {
            if (e.code() != unknownSystemVariable)
                throw;
        }
    }
    // The setting belongs to the session and would slow later reads on this connection, so it is
    // undone here. A DbError must not leave a destructor, hence the empty catch.
    ~SyncedReads()
    {
        if (!m_set || m_connection.lost())
            return;
        try {
            run(m_connection, QStringLiteral("set session wsrep_sync_wait = default"));
        } catch (const data::DbError &) {
            // A connection lost here is opened anew, with the default.
        }
    }
    SyncedReads(const SyncedReads &) = delete;
    SyncedReads &operator=(const SyncedReads &) = delete;

private:
    data::Connection &m_connection;
    bool m_set = false;
};

} // namespace

UnsureWrite::UnsureWrite(const data::CommitUncertain &error, Look look)
    : data::CommitUncertain(error.code(), error.message()), m_look(std::move(look))
{
}

WriteFound lookUnderLocks(data::Connection &connection, const std::function<WriteFound()> &look)
{
    // Declared before the transaction, so it takes effect before the first read and is undone only
    // after the rollback.
    const SyncedReads synced(connection);
    data::Transaction transaction(connection);
    return look();
}

bool PendingWrite::settle(data::Connection &connection)
{
    const QString foundOut =
        QStringLiteral("Spojení se přerušilo při potvrzení zápisu; po novém připojení zjištěno:\r");
    if (!m_look)
        return false;
    WriteFound found;
    try {
        found = m_look(connection);
    } catch (const data::DbError &e) {
        // m_look is still set at this point, so the next action repeats the look.
        throw data::DbError(e.code(),
                            e.message() + QStringLiteral("\nZda se předchozí zápis uložil, se zatím "
                                                         "nepodařilo zjistit; zjistí to další akce."));
    }
    // Both members are cleared before a box is shown or the callback runs, so a settle called from
    // there finds nothing pending.
    m_look = nullptr;
    const std::function<void()> whenLanded = std::exchange(m_whenLanded, nullptr);
    switch (found.outcome) {
    // The old callback is dropped unused; a repeated write brings its own.
    case WriteFound::Outcome::NotLanded:
        return false;
    case WriteFound::Outcome::Landed:
        Mess_info(foundOut + found.text, QStringLiteral("Vorlina"));
        if (whenLanded)
            whenLanded();
        return true;
    case WriteFound::Outcome::Unclear:
        Mess_chyba(foundOut + found.text, QStringLiteral("Pozor."));
        return true;
    }
    return false;
}

} // namespace vorlina
