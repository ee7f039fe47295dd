#include "platform/data/BackgroundFetch.h"

#include "platform/sys/Cp1250.h"

#include <csignal>
#include <errmsg.h>
#include <mysql.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vorlina::data {

namespace {

bool lostCode(unsigned code)
{
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST;
}

} // namespace

BackgroundFetch::BackgroundFetch() : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_wake < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

BackgroundFetch::~BackgroundFetch()
{
    cancel();
    if (m_handle)
        mysql_close(m_handle);
    close(m_wake);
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

void BackgroundFetch::connectAhead(const Connection::Params &params)
{
    if (m_thread.joinable() || m_handle)
        return;
    m_connectingAhead = true;
    m_thread = std::thread([this, server = serverOf(params)] {
        mysql_thread_init();
        // A failed attempt leaves no connection: the statement tries again.
        connect(server);
        mysql_thread_end();
    });
}

void BackgroundFetch::start(const Connection::Params &params, const QByteArray &sql, int firstRows)
{
    cancel();
    Server server = serverOf(params);

    {
        const std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_columnsReady = m_columnsTaken = false;
        m_columns.clear();
        m_done = m_noResult = m_failed = m_replaced = false;
        m_code = 0;
        m_message.clear();
        m_socket = -1;
        m_threadId = 0;
    }
    acknowledgeWake();
    m_cancel = false;
    m_thread = std::thread(&BackgroundFetch::run, this, std::move(server), sql.toStdString(), firstRows);
}

void BackgroundFetch::cancel()
{
    if (m_connectingAhead) {
        // Bounded by the connect timeout; nothing of a statement to stop.
        join();
        m_connectingAhead = false;
        return;
    }
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_cancel = true;
        // A read the thread is blocked in ends at once.
        if (m_socket >= 0)
            shutdown(m_socket, SHUT_RDWR);
    }
    m_consumed.notify_all();
    join();
    const std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void BackgroundFetch::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundFetch::acknowledgeWake()
{
    uint64_t count = 0;
    while (::read(m_wake, &count, sizeof count) > 0) {
    }
}

void BackgroundFetch::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

unsigned long BackgroundFetch::connectionId() const
{
    const std::lock_guard lock(m_mutex);
    return m_threadId;
}

BackgroundFetch::Arrived BackgroundFetch::take(bool wait)
{
    Arrived arrived;
    std::vector<RawColumn> columns;
    {
        std::unique_lock lock(m_mutex);
        if (wait)
            m_arrived.wait(
                lock, [this] { return !m_queue.empty() || m_done || (m_columnsReady && !m_columnsTaken); });
        if (m_columnsReady && !m_columnsTaken) {
            m_columnsTaken = true;
            arrived.hasColumns = true;
            columns = m_columns;
        }
        arrived.replaces = m_replaced;
        m_replaced = false;
        while (!m_queue.empty()) {
            arrived.batches.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        arrived.done = m_done;
        arrived.noResult = m_noResult;
        arrived.failed = m_failed;
        arrived.code = m_code;
        if (m_failed)
            arrived.message = cp1250::decode(QByteArray::fromStdString(m_message));
    }
    m_consumed.notify_all();
    if (arrived.done)
        join();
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

// ---- the fetching thread ----------------------------------------------------

bool BackgroundFetch::connect(const Server &s)
{
    m_connectedTo = s;
    m_handle = mysql_init(nullptr);
    if (!m_handle) {
        finish(true, CR_OUT_OF_MEMORY, "MySQL client ran out of memory");
        return false;
    }
    setClientOptions(m_handle, s.connectTimeout, s.readTimeout, s.writeTimeout);
    if (!mysql_real_connect(m_handle, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                            s.database.empty() ? nullptr : s.database.c_str(), s.port, nullptr, 0)) {
        finish(true, mysql_errno(m_handle), mysql_error(m_handle));
        mysql_close(m_handle);
        m_handle = nullptr;
        return false;
    }
    return true;
}

void BackgroundFetch::drop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_socket = -1;
    }
    mysql_close(m_handle);
    m_handle = nullptr;
}

void BackgroundFetch::release()
{
    const std::lock_guard lock(m_mutex);
    m_socket = -1;
}

MYSQL_RES *BackgroundFetch::query(const Server &server, const std::string &sql, bool mayReconnect)
{
    // A kept connection the server has closed meanwhile is opened again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_handle && !(m_connectedTo == server)) {
            mysql_close(m_handle); // kept from other settings
            m_handle = nullptr;
        }
        const bool reused = m_handle != nullptr;
        if (!m_handle && !connect(server))
            return nullptr;
        {
            const std::lock_guard lock(m_mutex);
            m_socket = int(mysql_get_socket(m_handle));
            m_threadId = mysql_thread_id(m_handle);
            // Closed with a reset, whoever closes it: a server thread still
            // sending the rest of a result nobody reads then learns so at once
            // and lets go of the tables it holds, instead of waiting out its
            // write timeout against a half-closed connection.
            const linger reset{1, 0};
            setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            if (m_cancel)
                shutdown(m_socket, SHUT_RDWR);
        }
        if (mysql_real_query(m_handle, sql.data(), static_cast<unsigned long>(sql.size())) == 0) {
            if (MYSQL_RES *res = mysql_use_result(m_handle))
                return res;
            if (mysql_field_count(m_handle) != 0) {
                finish(true, mysql_errno(m_handle), mysql_error(m_handle));
                drop();
            } else {
                release();
                {
                    const std::lock_guard lock(m_mutex);
                    m_noResult = true;
                }
                finish(false, 0, std::string());
            }
            return nullptr;
        }
        const unsigned code = mysql_errno(m_handle);
        const std::string message = mysql_error(m_handle);
        drop();
        if (!(mayReconnect && reused && lostCode(code) && !m_cancel)) {
            finish(true, code, message);
            return nullptr;
        }
    }
    return nullptr;
}

void BackgroundFetch::announceColumns(MYSQL_RES *res)
{
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD *fields = mysql_fetch_fields(res);
    {
        const std::lock_guard lock(m_mutex);
        for (unsigned i = 0; i < n; ++i) {
            const MYSQL_FIELD &f = fields[i];
            m_columns.push_back(RawColumn{std::string(f.name, f.name_length),
                                          std::string(f.org_table, f.org_table_length), int(f.type), f.flags,
                                          f.charsetnr, f.length, f.decimals});
        }
        m_columnsReady = true;
    }
    m_arrived.notify_all();
    wake();
}

bool BackgroundFetch::endRead(MYSQL_RES *res, bool going)
{
    const unsigned code = going ? mysql_errno(m_handle) : 0;
    const std::string message = going ? mysql_error(m_handle) : std::string();
    mysql_free_result(res);
    if (going && code == 0)
        return true;
    // What is left of the result is not read: the connection goes with it.
    drop();
    finish(!m_cancel, code, message);
    return false;
}

void BackgroundFetch::run(Server server, std::string sql, int firstRows)
{
    // A write to a connection shut down by cancel() fails here instead of
    // ending the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    mysql_thread_init();
    read(server, sql, firstRows);
    mysql_thread_end();
}

void BackgroundFetch::read(const Server &server, const std::string &sql, int firstRows)
{
    // The first rows by a statement of their own that the server answers at
    // once, where the whole statement may have to sort every row first.
    std::vector<std::string> shown;
    if (firstRows > 0) {
        MYSQL_RES *res = query(server, sql + "\nlimit " + std::to_string(firstRows), true);
        if (!res)
            return;
        announceColumns(res);
        const int n = int(mysql_num_fields(res));
        RowBatch batch(n, firstBatchBytes);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            batch.append(row, mysql_fetch_lengths(res), true);
            shown.push_back(std::string(batch.lastRow()));
        }
        if (!endRead(res, true))
            return;
        if (int(shown.size()) < firstRows) {
            // Fewer than asked for: that is the whole result.
            release();
            handOver(std::move(batch), false, true);
            return;
        }
        if (!handOver(std::move(batch), false))
            return;
    }

    MYSQL_RES *res = query(server, sql, firstRows <= 0);
    if (!res)
        return;
    if (firstRows <= 0)
        announceColumns(res);
    const int n = int(mysql_num_fields(res));
    bool first = firstRows <= 0;     // the first batch goes after a screenful of rows
    bool comparing = !shown.empty(); // the result's first rows against the ones shown
    size_t compared = 0;             // found equal, and not handed over again
    bool replaces = false;           // the batch being filled replaces the rows shown
    BatchWriter rows(n, [&](RowBatch &&batch, bool last) {
        first = false;
        return handOver(std::move(batch), std::exchange(replaces, false), last);
    });
    bool going = true;
    while (going) {
        MYSQL_ROW row = mysql_fetch_row(res);
        if (!row)
            break;
        const unsigned long *lengths = mysql_fetch_lengths(res);
        if (comparing) {
            RowBatch one(n);
            one.append(row, lengths);
            if (one.lastRow() == shown[compared]) {
                comparing = ++compared < shown.size();
                continue;
            }
            // The rows shown are not the result's first ones (another station
            // wrote meanwhile, say): the result replaces them.
            comparing = false;
            replaces = true;
            for (size_t i = 0; i < compared; ++i)
                rows.batch().appendEncoded(shown[i]);
        }
        going = rows.add(row, lengths);
        if (going && first && rows.batch().rows() >= firstBatchRows)
            going = rows.flush();
    }
    if (comparing && going) {
        // The result ended among the rows shown: it is those it holds.
        replaces = true;
        for (size_t i = 0; i < compared; ++i)
            rows.batch().appendEncoded(shown[i]);
    }
    if (!endRead(res, going))
        return;
    release();
    rows.flush(true);
}

bool BackgroundFetch::handOver(RowBatch &&batch, bool replaces, bool last)
{
    {
        std::unique_lock lock(m_mutex);
        m_consumed.wait(lock, [this] { return m_queue.size() < queueLimit || m_cancel; });
        if (m_cancel)
            return false;
        if (replaces) {
            m_queue.clear();
            m_replaced = true;
        }
        if (batch.rows() > 0 || replaces)
            m_queue.push_back(std::move(batch));
        // The last rows and the end in one step: whoever takes them sees both.
        m_done = m_done || last;
    }
    m_arrived.notify_all();
    wake();
    return true;
}

void BackgroundFetch::finish(bool failed, unsigned code, const std::string &message)
{
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_failed = failed;
        m_code = code;
        m_message = message;
    }
    m_arrived.notify_all();
    wake();
}

} // namespace vorlina::data
