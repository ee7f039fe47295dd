#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace vorlina::test {

// A TCP proxy of the test's own in front of a server, on a free loopback port.
// It passes every connection through unchanged, until a cut is armed: then the
// next COMMIT a client sends is either passed to the server, and the client's
// connection cut before the server's reply reaches it (the server commits and
// the client cannot know), or not passed at all, both ends cut (the server
// rolls the transaction back). Connections opened afterwards pass again.
class CommitCutter {
public:
    enum class Cut {
        AfterCommit,  // the server gets the COMMIT; its reply is lost
        BeforeCommit, // the server never gets it
    };

    explicit CommitCutter(unsigned serverPort);
    ~CommitCutter();
    CommitCutter(const CommitCutter &) = delete;
    CommitCutter &operator=(const CommitCutter &) = delete;

    unsigned port() const { return m_port; }
    // Arms a cut of the next COMMIT, on whichever connection sends it.
    void cutNextCommit(Cut how);
    // COMMITs cut so far; with AfterCommit counted once the server's reply
    // has come back to the proxy, so the commit is done by then.
    int cuts() const { return m_cuts.load(); }
    // Whether a cut is armed and not done yet.
    bool armed() const { return m_armed.load() != 0; }

private:
    void run();

    unsigned m_serverPort;
    unsigned m_port = 0;
    int m_listener = -1;
    std::atomic<int> m_armed{0}; // 0: none, else 1 + Cut
    std::atomic<int> m_cuts{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace vorlina::test
