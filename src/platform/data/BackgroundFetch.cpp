#include "platform/data/BackgroundFetch.h"

#include "platform/sys/Cp1250.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <errmsg.h>
#include <mutex>
#include <mysql.h>
#include <pthread.h>
#include <sys/socket.h>
#include <utility>

namespace vorlina::data {

namespace {

bool lostCode(unsigned code)
{
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST;
}

struct RawColumn {
    std::string name, table;
    int type = 0;
    unsigned flags = 0, charsetnr = 0;
    unsigned long length = 0;
    unsigned decimals = 0;
};

} // namespace

// One fetch, shared by the owner and its thread: the thread may outlive the
// owner's interest in it (a cancel while it connects), so neither frees it
// alone. Everything below the mutex is guarded by it.
struct BackgroundFetch::Job {
    Server server;
    std::string sql;
    int firstRows = 0;
    MYSQL *handle = nullptr; // the thread's; left for the owner when keep is set at the end

    std::mutex mutex;
    std::condition_variable wake;       // the thread: a statement, room in the queue, release, cancel
    std::condition_variable handedOver; // the owner: something to take
    std::function<void()> arrived;
    bool hasStatement = false;
    bool cancelled = false;
    bool held = false;
    bool released = false;   // the owner waits: held, one more step may go
    bool connecting = false; // in mysql_real_connect: no socket to shut yet
    bool keep = false;       // the connection serves the next statement
    int socket = -1;
    unsigned long threadId = 0;
    int handOvers = 0;
    bool notified = false; // arrived() was called and the owner has not seen it
    std::deque<RowBatch> queue;
    bool columnsReady = false, columnsTaken = false;
    std::vector<RawColumn> columns;
    bool done = false, noResult = false, failed = false;
    unsigned code = 0;
    std::string message;

    // ---- on the thread ----
    void work();
    void read();
    bool connect();
    MYSQL_RES *query(const std::string &text, bool mayReconnect);
    void announceColumns(MYSQL_RES *res);
    bool endRead(MYSQL_RES *res, bool going);
    bool handOver(RowBatch &&batch, bool last = false);
    bool waitWhileHeld();
    void finish(bool failed, unsigned code, const std::string &message);
    void drop();
    void notifyLocked();
};

// Tells the owner that something is there to take, once until it takes.
void BackgroundFetch::Job::notifyLocked()
{
    handedOver.notify_all();
    if (!notified && arrived) {
        notified = true;
        arrived();
    }
}

bool BackgroundFetch::Job::connect()
{
    {
        const std::lock_guard lock(mutex);
        if (cancelled)
            return false;
        connecting = true;
    }
    MYSQL *h = mysql_init(nullptr);
    bool ok = h != nullptr;
    if (ok) {
        setClientOptions(h, server.connectTimeout, server.readTimeout, server.writeTimeout);
        ok = mysql_real_connect(h, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                                server.database.empty() ? nullptr : server.database.c_str(), server.port,
                                nullptr, 0) != nullptr;
    }
    const unsigned failure = !h ? CR_OUT_OF_MEMORY : ok ? 0 : mysql_errno(h);
    const std::string failureText = !h ? clientOutOfMemory : ok ? "" : mysql_error(h);
    bool cancelledMeanwhile = false;
    bool needed = false; // a statement waits for the connection
    {
        const std::lock_guard lock(mutex);
        connecting = false;
        cancelledMeanwhile = cancelled;
        needed = hasStatement;
        if (ok && !cancelled) {
            handle = h;
            socket = int(mysql_get_socket(h));
            threadId = mysql_thread_id(h);
            // Closed with a reset, whoever closes it: a server thread still
            // sending the rest of a result nobody reads then learns so at once
            // and lets go of the tables it holds, instead of waiting out its
            // write timeout against a half-closed connection.
            const linger reset{1, 0};
            setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
    }
    if (ok && !cancelledMeanwhile)
        return true;
    if (h)
        mysql_close(h);
    if (!ok && !cancelledMeanwhile && needed)
        finish(true, failure, failureText);
    return false;
}

void BackgroundFetch::Job::drop()
{
    {
        const std::lock_guard lock(mutex);
        socket = -1;
    }
    mysql_close(handle);
    handle = nullptr;
}

MYSQL_RES *BackgroundFetch::Job::query(const std::string &text, bool mayReconnect)
{
    // A kept connection the server has closed meanwhile is opened again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = handle != nullptr;
        if (!handle && !connect())
            return nullptr;
        if (mysql_real_query(handle, text.data(), static_cast<unsigned long>(text.size())) == 0) {
            if (MYSQL_RES *res = mysql_use_result(handle))
                return res;
            if (mysql_field_count(handle) != 0) {
                finish(true, mysql_errno(handle), mysql_error(handle));
                drop();
            } else {
                {
                    const std::lock_guard lock(mutex);
                    noResult = true;
                    keep = true;
                }
                finish(false, 0, std::string());
            }
            return nullptr;
        }
        const unsigned failure = mysql_errno(handle);
        const std::string failureText = mysql_error(handle);
        drop();
        bool stop = false;
        {
            const std::lock_guard lock(mutex);
            stop = cancelled;
        }
        if (stop)
            return nullptr;
        if (!(mayReconnect && reused && lostCode(failure))) {
            finish(true, failure, failureText);
            return nullptr;
        }
    }
    return nullptr;
}

void BackgroundFetch::Job::announceColumns(MYSQL_RES *res)
{
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD *fields = mysql_fetch_fields(res);
    const std::lock_guard lock(mutex);
    for (unsigned i = 0; i < n; ++i) {
        const MYSQL_FIELD &f = fields[i];
        columns.push_back(RawColumn{std::string(f.name, f.name_length),
                                    std::string(f.org_table, f.org_table_length), int(f.type), f.flags,
                                    f.charsetnr, f.length, f.decimals});
    }
    columnsReady = true;
    released = false;
    notifyLocked();
}

// Frees a result read up to its end (true) or cut short by an error or a cancel.
bool BackgroundFetch::Job::endRead(MYSQL_RES *res, bool going)
{
    const unsigned failure = going ? mysql_errno(handle) : 0;
    const std::string failureText = going ? mysql_error(handle) : std::string();
    mysql_free_result(res);
    if (going && failure == 0)
        return true;
    // What is left of the result is not read: the connection goes with it.
    drop();
    bool wasCancelled = false;
    {
        const std::lock_guard lock(mutex);
        wasCancelled = cancelled;
    }
    if (!wasCancelled)
        finish(true, failure, failureText);
    return false;
}

bool BackgroundFetch::Job::waitWhileHeld()
{
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return !held || released || cancelled; });
    return !cancelled;
}

bool BackgroundFetch::Job::handOver(RowBatch &&batch, bool last)
{
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] {
        return (queue.size() < queueLimit && !(held && !released && handOvers > 0)) || cancelled;
    });
    if (cancelled)
        return false;
    ++handOvers;
    released = false;
    if (batch.rows() > 0)
        queue.push_back(std::move(batch));
    // The last rows and the end in one step: whoever takes them sees both.
    if (last)
        done = true;
    notifyLocked();
    return true;
}

void BackgroundFetch::Job::finish(bool hasFailed, unsigned failure, const std::string &text)
{
    const std::lock_guard lock(mutex);
    done = true;
    failed = hasFailed;
    code = failure;
    message = text;
    notifyLocked();
}

void BackgroundFetch::Job::read()
{
    // The first rows by a statement of their own that the server answers at
    // once, where the whole statement may have to sort every row first.
    if (firstRows > 0) {
        MYSQL_RES *res = query(sql + "\nlimit " + std::to_string(firstRows), true);
        if (!res)
            return;
        announceColumns(res);
        RowBatch batch(int(mysql_num_fields(res)), firstBatchBytes);
        while (MYSQL_ROW row = mysql_fetch_row(res))
            batch.append(row, mysql_fetch_lengths(res), true);
        if (!endRead(res, true))
            return;
        if (batch.rows() < firstRows) {
            // Fewer than asked for: that is the whole result.
            {
                const std::lock_guard lock(mutex);
                keep = true;
            }
            handOver(std::move(batch), true);
            return;
        }
        if (!handOver(std::move(batch)) || !waitWhileHeld())
            return;
    }

    MYSQL_RES *res = query(sql, firstRows <= 0);
    if (!res)
        return;
    if (firstRows <= 0)
        announceColumns(res);
    bool first = firstRows <= 0; // the first batch goes after a screenful of rows
    BatchWriter rows(int(mysql_num_fields(res)), [&](RowBatch &&batch, bool last) {
        first = false;
        return handOver(std::move(batch), last);
    });
    bool going = true;
    while (going) {
        MYSQL_ROW row = mysql_fetch_row(res);
        if (!row)
            break;
        going = rows.add(row, mysql_fetch_lengths(res));
        if (going && first && rows.batch().rows() >= firstBatchRows)
            going = rows.flush();
    }
    if (!endRead(res, going))
        return;
    {
        const std::lock_guard lock(mutex);
        keep = true;
    }
    rows.flush(true);
}

void BackgroundFetch::Job::work()
{
    if (handle) {
        // A kept connection: cancel() shuts its socket like a new one's.
        const std::lock_guard lock(mutex);
        socket = int(mysql_get_socket(handle));
        threadId = mysql_thread_id(handle);
        if (cancelled)
            return;
    } else {
        connect(); // a failure is reported once a statement needs the connection
    }
    {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return hasStatement || cancelled; });
        if (cancelled)
            return;
    }
    read();
}

void BackgroundFetch::run(const std::shared_ptr<Job> &job)
{
    // A write to a connection shut down by cancel() fails here instead of
    // ending the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    mysql_thread_init();
    job->work();
    bool close = false;
    {
        const std::lock_guard lock(job->mutex);
        close = job->handle && (job->cancelled || !job->keep);
        job->socket = -1;
    }
    if (close) {
        mysql_close(job->handle);
        job->handle = nullptr;
    }
    mysql_thread_end();
}

// ---- the owner's side -------------------------------------------------------

BackgroundFetch::BackgroundFetch(std::function<void()> arrived) : m_arrived(std::move(arrived)) {}

BackgroundFetch::~BackgroundFetch()
{
    cancel();
    if (m_kept)
        mysql_close(m_kept);
}

BackgroundFetch::Server BackgroundFetch::serverOf(const Connection::Params &params)
{
    Server server;
    server.host = params.server.toLocal8Bit().toStdString();
    server.user = cp1250::encode(params.user).toStdString();
    server.password = cp1250::encode(params.password).toStdString();
    server.database = cp1250::encode(params.database).toStdString();
    server.port = params.port;
    server.connectTimeout = params.connectTimeout;
    server.readTimeout = params.readTimeout;
    server.writeTimeout = params.writeTimeout;
    return server;
}

bool BackgroundFetch::running() const
{
    return m_thread.joinable();
}

void BackgroundFetch::launch(const Server &server)
{
    m_job = std::make_shared<Job>();
    m_job->server = server;
    m_job->arrived = m_arrived;
    m_job->held = m_held;
    if (m_kept && m_keptFor == server)
        m_job->handle = std::exchange(m_kept, nullptr);
    if (m_kept) {
        mysql_close(m_kept); // kept from other settings
        m_kept = nullptr;
    }
    m_thread = std::thread(&BackgroundFetch::run, m_job);
}

void BackgroundFetch::connectAhead(const Connection::Params &params)
{
    if (running() || m_kept)
        return;
    launch(serverOf(params));
}

void BackgroundFetch::startAhead(const Connection::Params &params, const QByteArray &sql, int firstRows)
{
    start(params, sql, firstRows);
    m_ahead = true;
}

void BackgroundFetch::endAhead()
{
    if (m_ahead)
        cancel();
}

void BackgroundFetch::setArrived(std::function<void()> arrived)
{
    m_arrived = std::move(arrived);
    if (!m_job)
        return;
    const std::lock_guard lock(m_job->mutex);
    if (!m_job->cancelled)
        m_job->arrived = m_arrived;
}

void BackgroundFetch::start(const Connection::Params &params, const QByteArray &sql, int firstRows)
{
    // libmariadb's one-time start (the service's port, TLS) runs here, not on
    // the job's thread, where it would wait for the loader while the program
    // loads its windows' library.
    mysql_library_init(0, nullptr, nullptr);
    const Server server = serverOf(params);
    if (std::exchange(m_ahead, false) && running() && m_job->server == server) {
        // The same statement started ahead goes on, unless it already failed:
        // then it is asked again, as if it had not been started.
        const std::lock_guard lock(m_job->mutex);
        if (m_job->sql == sql.toStdString() && m_job->firstRows == firstRows && !m_job->failed &&
            !m_job->cancelled)
            return;
    }
    if (running() && m_job->server == server) {
        // A connection opened ahead takes the statement.
        const std::lock_guard lock(m_job->mutex);
        if (!m_job->hasStatement && !m_job->cancelled) {
            m_job->sql = sql.toStdString();
            m_job->firstRows = firstRows;
            m_job->hasStatement = true;
            m_job->wake.notify_all();
            return;
        }
    }
    cancel();
    launch(server);
    const std::lock_guard lock(m_job->mutex);
    m_job->sql = sql.toStdString();
    m_job->firstRows = firstRows;
    m_job->hasStatement = true;
}

void BackgroundFetch::cancel()
{
    m_ahead = false;
    if (!m_thread.joinable())
        return;
    bool connecting = false;
    {
        const std::lock_guard lock(m_job->mutex);
        m_job->cancelled = true;
        m_job->arrived = nullptr; // the owner may be gone before the thread
        m_job->queue.clear();
        // A read the thread is blocked in ends at once.
        if (m_job->socket >= 0)
            shutdown(m_job->socket, SHUT_RDWR);
        connecting = m_job->connecting;
    }
    m_job->wake.notify_all();
    // Nothing interrupts a connect: the thread ends by itself after it and
    // closes what it opened.
    if (connecting) {
        m_thread.detach();
    } else {
        m_thread.join();
        // A fetch that had read its whole result before the cancel left its
        // connection open for the next statement: it is kept, not lost.
        reclaim();
    }
    m_job.reset();
}

void BackgroundFetch::end()
{
    if (m_thread.joinable())
        m_thread.join();
    reclaim();
}

void BackgroundFetch::reclaim()
{
    if (!m_job || !m_job->handle)
        return;
    m_kept = std::exchange(m_job->handle, nullptr);
    m_keptFor = m_job->server;
}

void BackgroundFetch::setHeld(bool held)
{
    m_held = held;
    if (!m_job)
        return;
    {
        const std::lock_guard lock(m_job->mutex);
        m_job->held = held;
    }
    m_job->wake.notify_all();
}

void BackgroundFetch::arrivalSeen()
{
    if (!m_job)
        return;
    const std::lock_guard lock(m_job->mutex);
    m_job->notified = false;
}

unsigned long BackgroundFetch::connectionId() const
{
    if (!m_job)
        return 0;
    const std::lock_guard lock(m_job->mutex);
    return m_job->threadId;
}

BackgroundFetch::Arrived BackgroundFetch::take(bool wait)
{
    Arrived arrived;
    if (!m_job)
        return arrived;
    std::vector<RawColumn> columns;
    {
        std::unique_lock lock(m_job->mutex);
        Job &job = *m_job;
        const auto something = [&job] {
            return !job.queue.empty() || job.done || (job.columnsReady && !job.columnsTaken);
        };
        if (wait && !something()) {
            job.released = true;
            job.wake.notify_all();
            job.handedOver.wait(lock, something);
        }
        if (job.columnsReady && !job.columnsTaken) {
            job.columnsTaken = true;
            arrived.hasColumns = true;
            columns = job.columns;
        }
        while (!job.queue.empty()) {
            arrived.batches.push_back(std::move(job.queue.front()));
            job.queue.pop_front();
        }
        arrived.done = job.done;
        arrived.noResult = job.noResult;
        arrived.failed = job.failed;
        arrived.code = job.code;
        if (job.failed)
            arrived.message = cp1250::decode(QByteArray::fromStdString(job.message));
    }
    m_job->wake.notify_all();
    if (arrived.done)
        end();
    for (const RawColumn &raw : columns) {
        ColumnInfo c;
        c.name = cp1250::decode(raw.name.data(), qsizetype(raw.name.size()));
        c.table = cp1250::decode(raw.table.data(), qsizetype(raw.table.size()));
        c.type = raw.type;
        c.flags = raw.flags;
        c.charsetnr = raw.charsetnr;
        c.length = raw.length;
        c.decimals = raw.decimals;
        arrived.columns.push_back(std::move(c));
    }
    return arrived;
}

} // namespace vorlina::data
