#include "platform/data/Connection.h"

#include "platform/data/DbError.h"
#include "platform/sys/Cp1250.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <errmsg.h>
#include <mysql.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vorlina::data {

void Connection::Closer::operator()(st_mysql *h) const
{
    mysql_close(h);
}

void setClientOptions(st_mysql *handle, unsigned connectTimeout, unsigned readTimeout, unsigned writeTimeout)
{
    // Always TCP to the configured port, also for "localhost" (which the client
    // library would otherwise take as its local socket).
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(handle, MYSQL_OPT_PROTOCOL, &protocol);
    const my_bool noReconnect = 0;
    mysql_options(handle, MYSQL_OPT_RECONNECT, &noReconnect);
    mysql_options(handle, MYSQL_SET_CHARSET_NAME, "cp1250");
    mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    // Settings files of the program may sit beside it; the client reads none.
    mysql_options(handle, MYSQL_READ_DEFAULT_FILE, "/dev/null");
}

Connection::Connection() = default;
Connection::~Connection() = default;

namespace {

// The far end accepted the connection and then ended it before the session
// was set up: what a proxy does when the node it chose dies or is taken out
// at that moment, until its checks take the node out. A later try goes to
// another node.
bool cutWhileOpening(unsigned code)
{
    return code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST_EXTENDED;
}

// The pause before the second try; it doubles up to the longest.
constexpr std::chrono::milliseconds firstPause{50};
constexpr std::chrono::milliseconds longestPause{800};

} // namespace

void Connection::open()
{
    close();
    const QByteArray server = m_params.server.toLocal8Bit();
    const QByteArray user = cp1250::encode(m_params.user);
    const QByteArray password = cp1250::encode(m_params.password);
    const QByteArray database = cp1250::encode(m_params.database);
    // Tries go on while the connect timeout lasts; each one waits at most
    // for what is left of it.
    const QDeadlineTimer limit{std::chrono::seconds(m_params.connectTimeout)};
    std::chrono::milliseconds pause = firstPause;
    for (unsigned timeout = m_params.connectTimeout;;) {
        std::unique_ptr<st_mysql, Closer> h(mysql_init(nullptr));
        if (!h)
            throw DbError(CR_OUT_OF_MEMORY, QString::fromLatin1(clientOutOfMemory));
        setClientOptions(h.get(), timeout, m_params.readTimeout, m_params.writeTimeout);
        // Autocommit is part of the opening: a connection cut before it is set
        // is one that could not be opened.
        if (mysql_real_connect(h.get(), server.constData(), user.constData(), password.constData(),
                               database.isEmpty() ? nullptr : database.constData(), m_params.port, nullptr,
                               CLIENT_FOUND_ROWS) &&
            !mysql_autocommit(h.get(), 1)) {
            m_handle = std::move(h);
            m_lost = false;
            return;
        }
        const unsigned code = mysql_errno(h.get());
        if (cutWhileOpening(code) && !limit.hasExpired()) {
            std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(limit.remainingTime())));
            pause = std::min(pause * 2, longestPause);
            const qint64 left = limit.remainingTime();
            if (left > 0) {
                timeout = unsigned((left + 999) / 1000);
                continue;
            }
        }
        throw DbError::cannotConnect(code, cp1250::decode(QByteArray(mysql_error(h.get()))), m_params.server,
                                     m_params.port);
    }
}

void Connection::close()
{
    m_handle.reset();
}

QString Connection::localAddress() const
{
    if (!m_handle)
        return QString();
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(int(mysql_get_socket(m_handle.get())), reinterpret_cast<sockaddr *>(&address), &size) !=
        0)
        return QString();
    char text[INET6_ADDRSTRLEN] = {};
    const void *raw = nullptr;
    if (address.ss_family == AF_INET)
        raw = &reinterpret_cast<const sockaddr_in *>(&address)->sin_addr;
    else if (address.ss_family == AF_INET6)
        raw = &reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_addr;
    if (!raw || !inet_ntop(address.ss_family, raw, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

st_mysql *Connection::handle() const
{
    if (!m_handle)
        throw DbError(2006, QStringLiteral("Spojení s databázovým serverem není otevřené."));
    return m_handle.get();
}

void Connection::fail() const
{
    st_mysql *h = handle();
    throw DbError::fromClient(mysql_errno(h), cp1250::decode(QByteArray(mysql_error(h))));
}

} // namespace vorlina::data
