/*
 * Lets a test act on a modal window while the code that opened it is blocked in exec(). Each
 * request becomes a poller that re-arms a short timer, which the window's nested event loop also
 * serves, until the window is active or time is up. Membership in waiting() decides whether a
 * poller still counts: a timer that fires for a removed one does nothing.
 */
#include "support/ModalDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace vorlina::test {

namespace {

struct Poller {
    QString objectName;
    std::function<void(QWidget *)> act;
    int timeoutMs = 0;
    QElapsedTimer clock;
};

// The pollers still waiting for their window.
std::set<std::shared_ptr<Poller>> &waiting()
{
    static std::set<std::shared_ptr<Poller>> pollers;
    return pollers;
}

void poll(const std::shared_ptr<Poller> &poller)
{
    if (!waiting().contains(poller))
        return; // stopped at the end of its test
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == poller->objectName && modal->isVisible()) {
        // It is removed before acting, since act may run an event loop or register further
        // pollers.
        waiting().erase(poller);
        poller->act(modal);
        return;
    }
    if (poller->clock.elapsed() > poller->timeoutMs) {
        waiting().erase(poller);
        ADD_FAILURE() << "modal window " << poller->objectName.toStdString() << " did not appear within "
                      << poller->timeoutMs << " ms";
        // Closing the window that is open instead lets a blocked exec() return.
        if (modal)
            modal->close();
        return;
    }
    QTimer::singleShot(10, [poller] { poll(poller); });
}

} // namespace

void whenModal(const QString &objectName, std::function<void(QWidget *)> act, int timeoutMs)
{
    auto poller = std::make_shared<Poller>();
    poller->objectName = objectName;
    poller->act = std::move(act);
    poller->timeoutMs = timeoutMs;
    // The clock starts here, so the time before the window is opened counts towards the limit.
    poller->clock.start();
    waiting().insert(poller);
    QTimer::singleShot(0, [poller] { poll(poller); });
}

int modalPollersWaiting()
{
    return int(waiting().size());
}

void stopModalPollers()
{
    for (const auto &poller : waiting())
        ADD_FAILURE() << "modal window " << poller->objectName.toStdString() << " never came";
    waiting().clear();
}

} // namespace vorlina::test
