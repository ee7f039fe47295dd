#pragma once

#include "platform/data/Connection.h"
#include "platform/data/RowStore.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace vorlina::data {

// Reads the rows of one statement on a thread and a connection of its own and
// hands them over in batches, so that the owner can show the first rows while
// the rest arrive. The thread touches no Qt object and no connection but its
// own: it hands over through a queue under a mutex and tells the owner by an
// eventfd (wakeFd()) the owner watches. The connection stays open for the next
// statement unless a fetch ends early.
class BackgroundFetch {
public:
    BackgroundFetch();
    ~BackgroundFetch(); // cancels a fetch in progress
    BackgroundFetch(const BackgroundFetch &) = delete;
    BackgroundFetch &operator=(const BackgroundFetch &) = delete;

    // Starts reading a statement without parameters (text already encoded) as
    // the account of params; a fetch in progress is cancelled first. With
    // firstRows, a statement a LIMIT can be appended to is first read with
    // "limit firstRows", for rows the server gives at once; the whole result
    // then follows, replacing those rows only when they differ from its first.
    void start(const Connection::Params &params, const QByteArray &sql, int firstRows = 0);
    // Opens the connection ahead of the first statement, on the thread, so that
    // the first start() finds it open; start() waits for it.
    void connectAhead(const Connection::Params &params);
    // Stops a fetch in progress at once: its connection is shut down and
    // dropped, the thread joined. Rows not yet taken are thrown away.
    void cancel();

    struct Arrived {
        bool hasColumns = false; // the result's columns came with this hand-over
        std::vector<ColumnInfo> columns;
        bool replaces = false; // the batches replace every row handed over before
        std::vector<RowBatch> batches;
        bool done = false;     // the result ended (or the fetch failed, or gave no rows)
        bool noResult = false; // the statement gave no result set
        bool failed = false;
        unsigned code = 0;
        QString message;
    };
    // What arrived since the last call; with wait, blocks until something did.
    Arrived take(bool wait);
    int wakeFd() const { return m_wake; }
    // Clears the eventfd's count; the owner calls it before take().
    void acknowledgeWake();

    // The server's id of the fetching connection (0 before a fetch connected),
    // for tests that cut it.
    unsigned long connectionId() const;

    // Batches handed over but not taken, beyond which the thread waits.
    static constexpr size_t queueLimit = 16;
    // The first batch goes as soon as it holds this many rows: a screenful.
    static constexpr int firstBatchRows = 64;

private:
    struct Server {
        std::string host, user, password, database;
        unsigned port = 0, connectTimeout = 0, readTimeout = 0, writeTimeout = 0;
        bool operator==(const Server &) const = default;
    };
    struct RawColumn {
        std::string name, table;
        int type = 0;
        unsigned flags = 0, charsetnr = 0;
        unsigned long length = 0;
        unsigned decimals = 0;
    };
    static Server serverOf(const Connection::Params &params);
    void run(Server server, std::string sql, int firstRows);
    void read(const Server &server, const std::string &sql, int firstRows);
    bool connect(const Server &server);
    // Sends a statement; its result to read, or nullptr when it has none or failed.
    st_mysql_res *query(const Server &server, const std::string &sql, bool mayReconnect);
    void announceColumns(st_mysql_res *res);
    // Frees a result read up to its end (true) or cut short by an error or cancel().
    bool endRead(st_mysql_res *res, bool going);
    void drop();    // closes the connection
    void release(); // the connection stays for the next statement
    bool handOver(RowBatch &&batch, bool replaces, bool last = false);
    void finish(bool failed, unsigned code, const std::string &message);
    void wake();
    void join();

    int m_wake = -1;
    std::thread m_thread;
    bool m_connectingAhead = false; // m_thread only opens the connection
    st_mysql *m_handle = nullptr;   // the thread's while it runs, else the owner's
    Server m_connectedTo;           // what m_handle was opened with

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;  // the owner waits for a hand-over
    std::condition_variable m_consumed; // the thread waits while the queue is full
    std::deque<RowBatch> m_queue;
    bool m_columnsReady = false, m_columnsTaken = false;
    std::vector<RawColumn> m_columns;
    bool m_done = false, m_noResult = false, m_failed = false, m_replaced = false;
    unsigned m_code = 0;
    std::string m_message;
    int m_socket = -1;            // of the fetching connection while it may block
    unsigned long m_threadId = 0; // the server's id of the fetching connection
    std::atomic<bool> m_cancel{false};
};

} // namespace vorlina::data
