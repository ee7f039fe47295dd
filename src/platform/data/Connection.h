#pragma once

#include <QString>
#include <memory>

struct st_mysql;

namespace vorlina::data {

// The program's one database connection: cp1250, auto-commit, no reconnect,
// opened explicitly (never by a statement), with connect and read timeouts.
class Connection {
public:
    struct Params {
        QString server = QStringLiteral("localhost");
        unsigned port = 21214;
        QString user;
        QString password;
        QString database;
        unsigned connectTimeout = 10; // seconds, for all the tries of one open()
        unsigned readTimeout = 60;
        unsigned writeTimeout = 60;
    };

    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Params &params() { return m_params; }
    const Params &params() const { return m_params; }

    // Throws DbError. A connection the far end accepts and then cuts while it
    // is being set up (a proxy whose node just died) is tried again, after a
    // short pause that grows, until connectTimeout has passed since the first
    // try; a connection refused outright fails at once.
    void open();
    void close(); // idempotent
    bool connected() const { return m_handle != nullptr; }
    // A statement found the server gone: the connection stays as it is (nothing
    // reconnects behind a statement) until the owner opens it again.
    void markLost() { m_lost = true; }
    bool lost() const { return m_lost; }
    // How long the last transaction on the connection held its locks, from its
    // start to its commit or rollback, in milliseconds: for the load benchmark.
    double lastTransactionMs() const { return m_lastTransactionMs; }
    void transactionEnded(double ms) { m_lastTransactionMs = ms; }
    // This end's address of the connection to the server, the one the server
    // sees for this station (dotted decimal for IPv4); empty when not connected.
    QString localAddress() const;

    // For the data layer only. Throws DbError when the connection is not open.
    st_mysql *handle() const;
    // Raises the connection's last error as DbError.
    [[noreturn]] void fail() const;

private:
    struct Closer {
        void operator()(st_mysql *h) const;
    };
    Params m_params;
    std::unique_ptr<st_mysql, Closer> m_handle;
    bool m_lost = false;
    double m_lastTransactionMs = 0;
};

// The client options every connection of the program is opened with: TCP to
// the configured port, no reconnect, cp1250, the timeouts, no options file.
void setClientOptions(st_mysql *handle, unsigned connectTimeout, unsigned readTimeout, unsigned writeTimeout);

// The message of a handle the client could not allocate (error 2008). Not the
// client's own wording: that text in our binary reads to Debian's checks as
// a copy of the client library.
inline constexpr char clientOutOfMemory[] = "no memory left for a new database connection";

} // namespace vorlina::data
