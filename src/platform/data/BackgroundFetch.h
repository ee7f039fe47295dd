#pragma once

#include "platform/data/Connection.h"
#include "platform/data/RowStore.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct st_mysql;

namespace vorlina::data {

// Reads the rows of one statement on a thread and a connection of its own and
// hands them over in batches, so that the owner can show the first rows while
// the rest arrive. The thread touches no connection but its own and no Qt
// object: it queues what it reads under a mutex and calls the owner's arrival
// callback, from the thread, when something comes and the owner has seen the
// last call (arrivalSeen()); so at most one call is unseen at a time, and
// none comes while no fetch runs. The connection stays open for the next
// statement unless a fetch ends early.
//
// Nothing here waits for the server on the owner's behalf: cancelling or
// destroying a fetch shuts its socket, and a thread still connecting (when
// there is no socket to shut yet) is left to finish on its own and then closes
// what it opened.
class BackgroundFetch {
public:
    // arrived is called on the fetching thread; it must only post to the owner.
    explicit BackgroundFetch(std::function<void()> arrived);
    ~BackgroundFetch(); // cancels a fetch in progress
    BackgroundFetch(const BackgroundFetch &) = delete;
    BackgroundFetch &operator=(const BackgroundFetch &) = delete;

    // Starts reading a statement without parameters (text already encoded) as
    // the account of params; a fetch in progress is cancelled first. With
    // firstRows, a statement a LIMIT can be appended to is first read with
    // "limit firstRows", which the server may answer long before the whole
    // statement: those rows come first (fewer than firstRows are the whole
    // result and end the fetch), then every row of the whole statement.
    void start(const Connection::Params &params, const QByteArray &sql, int firstRows = 0);
    // Opens the connection ahead of the first statement, on the thread; a
    // start() with the same settings runs its statement on it as soon as it is
    // open.
    void connectAhead(const Connection::Params &params);
    // Starts a statement before its owner is there to be told of its rows (the
    // program's start): they wait in the queue. The first start() after it with
    // the same settings, statement and first rows takes this fetch as it stands
    // instead of asking the server again; any other start() cancels it.
    void startAhead(const Connection::Params &params, const QByteArray &sql, int firstRows = 0);
    // A fetch started ahead that no start() took is cancelled.
    void endAhead();
    // The owner's arrival callback, for a fetch created without one.
    void setArrived(std::function<void()> arrived);
    // Ends a fetch in progress without waiting for its server: its socket is
    // shut (a read it is blocked in ends), its thread joined, or left to end by
    // itself while it is still connecting. Rows not yet taken are thrown away.
    void cancel();
    bool running() const;

    // While held, a fetch hands over nothing after its first batch and does not
    // start its whole statement unless the owner waits for rows (take(true)):
    // for tests that decide when rows arrive.
    void setHeld(bool held);

    struct Arrived {
        bool hasColumns = false; // the result's columns came with this hand-over
        std::vector<ColumnInfo> columns;
        std::vector<RowBatch> batches;
        bool done = false;     // the result ended (or the fetch failed, or gave no rows)
        bool noResult = false; // the statement gave no result set
        bool failed = false;
        unsigned code = 0;
        QString message;
    };
    // What arrived since the last call; with wait, blocks until something did.
    Arrived take(bool wait);
    // The owner has seen the last arrival call: the next hand-over calls again.
    void arrivalSeen();

    // The server's id of the fetching connection (0 before a fetch connected),
    // for tests that cut it.
    unsigned long connectionId() const;

    // Batches handed over but not taken, beyond which the thread waits.
    static constexpr size_t queueLimit = 16;
    // The first batch goes as soon as it holds this many rows: a screenful.
    static constexpr int firstBatchRows = 64;

private:
    struct Job;
    struct Server {
        std::string host, user, password, database;
        unsigned port = 0, connectTimeout = 0, readTimeout = 0, writeTimeout = 0;
        bool operator==(const Server &) const = default;
    };
    static Server serverOf(const Connection::Params &params);
    static void run(const std::shared_ptr<Job> &job);
    void launch(const Server &server);
    void end(); // the running job: joined, or left to end by itself
    void reclaim();

    std::function<void()> m_arrived;
    std::shared_ptr<Job> m_job; // the running or last job
    std::thread m_thread;
    st_mysql *m_kept = nullptr; // a connection kept from the last fetch
    Server m_keptFor;
    bool m_held = false;
    bool m_ahead = false; // the running job was started ahead and not yet taken
};

} // namespace vorlina::data
