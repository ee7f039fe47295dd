/*
 * Polls the server's process list on a second thread and kills a given connection once its
 * statement matches a pattern. The constructor starts the thread at once; finish() joins it before
 * reading the outcome, and the destructor calls finish() too, so the thread never outlives the
 * object it writes to.
 */
#include "support/KillWhenRunning.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>
#include <mysql.h>

namespace vorlina::test {

// The lambda copies the arguments, because the caller's references may be gone while the thread
// still runs.
KillWhenRunning::KillWhenRunning(const data::Connection::Params &params, unsigned long threadId,
                                 const QString &pattern)
    : m_thread([this, params, threadId, pattern] { run(params, threadId, pattern); })
{
}

bool KillWhenRunning::finish()
{
    // The check lets finish() be called by the test and again by the destructor.
    if (m_thread.joinable())
        m_thread.join();
    return m_killed;
}

void KillWhenRunning::run(const data::Connection::Params &params, unsigned long threadId,
                          const QString &pattern)
{
    mysql_thread_init();
    MYSQL *h = mysql_init(nullptr);
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(h, MYSQL_OPT_PROTOCOL, &protocol);
    if (mysql_real_connect(h, "127.0.0.1", params.user.toUtf8().constData(),
                           params.password.toUtf8().constData(), nullptr, params.port, nullptr, 0)) {
        const QByteArray waiting = "select count(*) from information_schema.processlist where id = " +
                                   QByteArray::number(qulonglong(threadId)) + " and info like '" +
                                   pattern.toUtf8() + "'";
        // A bound for a statement that never comes, not a pace: the statement
        // waits for the kill.
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && !m_killed) {
            // A failed query ends the polling with m_killed still false.
            if (mysql_query(h, waiting.constData()) != 0)
                break;
            MYSQL_RES *result = mysql_store_result(h);
            const MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
            // The count arrives as text, "0" while no statement matches. It is read before the
            // result is freed, since row points into that result.
            const bool running = row && row[0] && QByteArray(row[0]) != "0";
            mysql_free_result(result);
            if (running) {
                const QByteArray kill = "kill connection " + QByteArray::number(qulonglong(threadId));
                m_killed = mysql_query(h, kill.constData()) == 0;
                break;
            }
            QThread::msleep(5);
        }
    }
    // This also frees the handle when the connection attempt failed.
    mysql_close(h);
    mysql_thread_end();
}

} // namespace vorlina::test
