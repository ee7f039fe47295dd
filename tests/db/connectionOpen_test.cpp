/*
 * Checks what Connection::open() does when its connection is cut or refused while opening: how
 * often it tries, how long it goes on and what it throws. CuttingProxy listens on a free loopback
 * port and serves it from its own thread; the test thread points a Connection at that port, opens
 * it, then reads how many connections the proxy has accepted. That count stands for the number of
 * tries, as cut and forwarded connections both add to it. The refusal test uses no proxy, only a
 * port that is bound but not listening.
 */
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vorlina;
using namespace vorlina::data;

namespace {

// A proxy in front of the test server that ends the first `cuts` connections
// as soon as it has accepted them, as HAProxy does when the node it chose dies
// or is taken out at that moment; later ones it passes on.
class CuttingProxy {
public:
    CuttingProxy(unsigned serverPort, int cuts) : m_serverPort(serverPort), m_cutsLeft(cuts)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port stays 0 in the address, so bind() picks a free one; getsockname() then writes
        // it back, and size is both input and output there.
        socklen_t size = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            listen(m_listener, 8) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            throw std::runtime_error("the cutting proxy cannot listen");
        m_port = ntohs(address.sin_port);
        // Started last, once the listener and the port are set, because run() uses the members at
        // once.
        m_thread = std::thread([this] { run(); });
    }
    ~CuttingProxy()
    {
        // The order matters: the flag ends the loops, the join waits until the thread has left
        // them, and only then is the listener closed, so the thread never polls a closed
        // descriptor.
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    unsigned port() const { return m_port; }
    int accepted() const { return m_accepted; }

private:
    // Waits in slices of 50 ms so that m_stop is noticed even when nothing arrives; false means
    // only that the proxy is stopping.
    bool waitReadable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        while (!m_stop)
            if (poll(&p, 1, 50) > 0)
                return true;
        return false;
    }
    // Serves one client at a time: while pass() forwards, further connections wait in the listen
    // queue, neither counted nor cut. With cuts = 1, the first connection raises the count to 1
    // and is closed, the second raises it to 2 and is forwarded.
    void run()
    {
        while (waitReadable(m_listener)) {
            const int client = accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            // Counted before the close, so a client that sees its connection end is already in the
            // count.
            ++m_accepted;
            if (m_cutsLeft > 0) {
                --m_cutsLeft;
                close(client);
                continue;
            }
            pass(client);
            close(client);
        }
    }
    void pass(int client)
    {
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(m_serverPort));
        if (server < 0 || connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            if (server >= 0)
                close(server);
            return;
        }
        pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[16384];
        while (!m_stop) {
            if (poll(both, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // A hang-up or an error also leads to a read, so bytes sent before the end are
                // still forwarded; the read that returns 0 or less ends the pass.
                const ssize_t n = read(both[i].fd, buffer, sizeof buffer);
                if (n <= 0 || write(both[1 - i].fd, buffer, size_t(n)) != n) {
                    close(server);
                    return;
                }
            }
        }
        close(server);
    }

    unsigned m_serverPort;
    std::atomic<int> m_cutsLeft;
    // Written by the proxy thread and read by the test thread, hence atomic.
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};
    int m_listener = -1;
    unsigned m_port = 0;
    std::thread m_thread;
};

Connection::Params throughProxy(const CuttingProxy &proxy)
{
    Connection::Params params = test::testServer();
    params.server = QStringLiteral("127.0.0.1");
    params.port = proxy.port();
    return params;
}

TEST(ConnectionOpen, AConnectionCutOnceWhileOpeningIsOpenedOnTheSecondTry)
{
    CuttingProxy proxy(test::testServer().port, 1);
    Connection connection;
    connection.params() = throughProxy(proxy);
    ASSERT_NO_THROW(connection.open());
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(proxy.accepted(), 2);
    // A query shows that the connection works after the handshake, with traffic passing both ways.
    Query one(&connection);
    one.setSql({QStringLiteral("select 1 as jedna")});
    one.open();
    EXPECT_EQ(one.fieldByName(u"jedna").asInteger(), 1);
}

// A proxy whose node has just died cuts one connection after another until its
// checks take the node out: the tries go on, with short pauses.
TEST(ConnectionOpen, AConnectionCutSeveralTimesIsOpenedWithinTheConnectTimeout)
{
    CuttingProxy proxy(test::testServer().port, 5);
    Connection connection;
    connection.params() = throughProxy(proxy);
    connection.params().connectTimeout = 60;
    ASSERT_NO_THROW(connection.open());
    EXPECT_TRUE(connection.connected());
    // Five cut and the sixth passed on.
    EXPECT_EQ(proxy.accepted(), 6);
}

TEST(ConnectionOpen, AConnectionCutEveryTimeFailsOnceTheConnectTimeoutHasPassed)
{
    // More cuts than three seconds of tries can use up, so no connection reaches the server.
    CuttingProxy proxy(test::testServer().port, 1000000);
    Connection connection;
    connection.params() = throughProxy(proxy);
    connection.params().connectTimeout = 3;
    QElapsedTimer clock;
    clock.start();
    try {
        connection.open();
        FAIL() << "opened a connection the proxy cut";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Nelze se připojit k databázovému serveru 127.0.0.1:%1.\n").arg(proxy.port())))
            << qPrintable(e.message());
    }
    // The timeout is in seconds, the clock in milliseconds: giving up before 3000 would mean the
    // tries ended early.
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_FALSE(connection.connected());
    EXPECT_GE(proxy.accepted(), 3);
}

// Nothing listens: no proxy is there to pass the connection on, so no later
// try would fare better.
TEST(ConnectionOpen, AConnectionRefusedOutrightFailsAtOnce)
{
    // A bound socket that does not listen keeps its port free of listeners.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    // Closes the socket on every way out, including a failed ASSERT, which returns from the test;
    // until then the port stays taken.
    const auto closeHolder = qScopeGuard([&] { close(holder); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), size), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr *>(&address), &size), 0);
    const unsigned port = ntohs(address.sin_port);

    Connection connection;
    connection.params() = test::testServer();
    connection.params().server = QStringLiteral("127.0.0.1");
    connection.params().port = port;
    // Tries until this limit would take a minute; one refusal takes a moment.
    connection.params().connectTimeout = 60;
    QElapsedTimer clock;
    clock.start();
    try {
        connection.open();
        FAIL() << "opened a connection to a port where nothing listens";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Nelze se připojit k databázovému serveru 127.0.0.1:%1.\n").arg(port)))
            << qPrintable(e.message());
    }
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(connection.connected());
}

} // namespace
