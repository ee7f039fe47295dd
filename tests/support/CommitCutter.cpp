/*
 * Relays database connections on a loopback port to the real server and cuts one client off at its
 * COMMIT on request. One thread runs the poll loop and owns the socket pairs; the caller's side
 * reaches it through m_armed, m_stop and m_cuts. Client bytes are gathered into whole packets so
 * that a COMMIT can be recognised, while server bytes pass through unparsed. The cut comes either
 * before the server sees the COMMIT or after it was forwarded, and in the second case the server
 * side stays open until it answers.
 */
#include "support/CommitCutter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlina::test {

namespace {

// Repeats send() because it may take only part of the data. MSG_NOSIGNAL turns a closed peer into
// an error return instead of a SIGPIPE that would end the test process.
void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the far end is gone: the poll loop sees it next
        data += n;
        size -= size_t(n);
    }
}

// A client's COM_QUERY "commit", as the client library sends a statement
// without parameters.
bool isCommit(const std::string &payload)
{
    if (payload.empty() || payload[0] != '\x03')
        return false;
    // Case and trailing white space are ignored, so "COMMIT \n" matches, but "commit;" does not.
    std::string text = payload.substr(1);
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text == "commit";
}

// Returns a connected loopback socket that the caller must close, or -1 when the server refuses.
int connectTo(unsigned port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

struct Pair {
    int client = -1;
    int server = -1;
    std::string fromClient; // bytes of a client packet not yet whole
    bool draining = false;  // the client is cut; waiting for the server's reply to the COMMIT
};

} // namespace

CommitCutter::CommitCutter(unsigned serverPort) : m_serverPort(serverPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays zero, so the system picks a free one; getsockname() below reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0)
        throw std::runtime_error(std::string("the commit cutter cannot listen: ") + std::strerror(errno));
    socklen_t size = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
    m_port = ntohs(address.sin_port);
    // Started last, as run() uses the listener at once.
    m_thread = std::thread([this] { run(); });
}

CommitCutter::~CommitCutter()
{
    // The loop notices the flag within about one poll timeout of 20 ms. The listener is closed
    // only after the join, since the thread still polls it until then.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

void CommitCutter::cutNextCommit(Cut how)
{
    // Zero means not armed, so the enum value is stored one higher. A second call before a COMMIT
    // arrives replaces the first.
    m_armed = 1 + int(how);
}

void CommitCutter::run()
{
    std::vector<Pair> pairs;
    const auto closePair = [](Pair &p) {
        if (p.client >= 0)
            ::close(p.client);
        if (p.server >= 0)
            ::close(p.server);
        p.client = p.server = -1;
    };
    char buffer[65536];
    while (!m_stop) {
        // Rebuilt each round: the listener at 0, then two entries per pair, so pair 1 has its
        // client at 3 and its server at 4. A closed client leaves -1 here, which poll() ignores.
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0) {
                const int server = connectTo(m_serverPort);
                if (server < 0) {
                    ::close(client);
                } else {
                    const int on = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    pairs.push_back({client, server, {}, false});
                }
            }
        }
        // A pair accepted just above has no entry in fds yet and waits for the next round.
        const size_t polled = (fds.size() - 1) / 2; // the pairs accepted before the poll
        for (size_t i = 0; i < polled; ++i) {
            Pair &p = pairs[i];
            const pollfd &client = fds[1 + i * 2];
            const pollfd &server = fds[2 + i * 2];
            if (p.client >= 0 && client.fd == p.client && (client.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    // When the client leaves, its server connection goes too, so the server sees
                    // the session end.
                    closePair(p);
                    continue;
                }
                p.fromClient.append(buffer, size_t(n));
                // Whole packets: three bytes of length, one of sequence, the payload.
                while (p.client >= 0 && p.fromClient.size() >= 4) {
                    // The length is little-endian and leaves out the header. "commit" is 7 bytes
                    // with its command byte, so the header starts 07 00 00 and the packet takes 11
                    // bytes.
                    const size_t length = size_t(uint8_t(p.fromClient[0])) |
                                          size_t(uint8_t(p.fromClient[1])) << 8 |
                                          size_t(uint8_t(p.fromClient[2])) << 16;
                    // The rest has not arrived; the bytes stay in fromClient until a later recv()
                    // completes them.
                    if (p.fromClient.size() < 4 + length)
                        break;
                    const std::string packet = p.fromClient.substr(0, 4 + length);
                    p.fromClient.erase(0, 4 + length);
                    int armed = m_armed.load();
                    // The exchange disarms as it claims the cut, so one arming cuts one COMMIT. If
                    // the caller re-arms in between, it fails and this COMMIT is forwarded as
                    // usual.
                    if (armed != 0 && isCommit(packet.substr(4)) &&
                        m_armed.compare_exchange_strong(armed, 0)) {
                        if (Cut(armed - 1) == Cut::AfterCommit) {
                            // The COMMIT goes out before the client is dropped. The server socket
                            // stays open, and m_cuts rises only once that side reacts, so a caller
                            // watching the count does not look too early.
                            writeAll(p.server, packet.data(), packet.size());
                            ::shutdown(p.client, SHUT_RDWR);
                            ::close(p.client);
                            p.client = -1;
                            p.draining = true;
                        } else {
                            // The COMMIT is discarded and both sides close, so the server never
                            // receives it; the cut counts at once.
                            closePair(p);
                            ++m_cuts;
                        }
                        break;
                    }
                    writeAll(p.server, packet.data(), packet.size());
                }
            }
            if (p.server >= 0 && server.fd == p.server && (server.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.server, buffer, sizeof buffer, 0);
                // While draining, whatever arrives is dropped, as there is no client left to take
                // it.
                if (n <= 0 || p.draining) {
                    if (p.draining)
                        ++m_cuts; // the server has answered the COMMIT: it is done
                    closePair(p);
                    continue;
                }
                if (p.client >= 0)
                    writeAll(p.client, buffer, size_t(n));
            }
        }
        // Dead pairs are removed only after the loop, because erasing earlier would shift the
        // indexes that tie pairs to fds.
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0 && p.server < 0; });
    }
    for (Pair &p : pairs)
        closePair(p);
}

} // namespace vorlina::test
