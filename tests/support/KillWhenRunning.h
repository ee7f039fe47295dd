#pragma once

#include "platform/data/Connection.h"

#include <QString>
#include <atomic>
#include <thread>

namespace vorlina::test {

// Kills the connection with the given server thread id once its statement
// matching pattern (a LIKE pattern) is running, waiting for a lock or in a
// trigger's pause: from a connection of its own, in a thread of its own, since
// the statement blocks the test's thread.
class KillWhenRunning {
public:
    KillWhenRunning(const data::Connection::Params &params, unsigned long threadId, const QString &pattern);
    ~KillWhenRunning() { finish(); }
    KillWhenRunning(const KillWhenRunning &) = delete;
    KillWhenRunning &operator=(const KillWhenRunning &) = delete;

    // Waits for the thread; whether it killed the connection.
    bool finish();

private:
    void run(const data::Connection::Params &params, unsigned long threadId, const QString &pattern);

    std::atomic<bool> m_killed = false;
    std::thread m_thread;
};

} // namespace vorlina::test
