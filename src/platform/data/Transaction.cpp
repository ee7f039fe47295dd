/*
 * Brackets the work on one connection between a start and an end, each sent through runStatement.
 * m_open tells whether an end is still owed, so the destructor does nothing after a commit, even a
 * failed one, or a rollback.
 */
#include "platform/data/Transaction.h"

#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Statement.h"

namespace vorlina::data {

namespace {

void run(Connection &connection, const QString &statement)
{
    runStatement(connection, statement, {}, {});
}

} // namespace

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    run(m_connection, QStringLiteral("start transaction"));
    m_held.start();
}

void Transaction::ended()
{
    // Nanoseconds to milliseconds: 2500000 becomes 2.5.
    m_connection.transactionEnded(double(m_held.nsecsElapsed()) / 1e6);
}

Transaction::~Transaction()
{
    rollback();
}

void Transaction::commit()
{
    // Cleared before sending, so that a commit that throws is not followed by a rollback from the
    // destructor.
    m_open = false;
    try {
        run(m_connection, QStringLiteral("commit"));
        ended();
    } catch (const DbError &e) {
        ended();
        if (e.connectionLost())
            throw CommitUncertain(e.code(), e.message());
        throw;
    }
}

void Transaction::rollback() noexcept
{
    if (!m_open)
        return;
    m_open = false;
    if (m_connection.lost() || !m_connection.connected()) {
        ended();
        return;
    }
    try {
        run(m_connection, QStringLiteral("rollback"));
    } catch (...) {
        // The server drops an unfinished transaction with its connection.
    }
    ended();
}

bool Transaction::lostToAnother(const DbError &error)
{
    return error.code() == 1205 || error.code() == 1213;
}

} // namespace vorlina::data
