#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace vorlina::test {

// Acts on a modal window once it is the active modal widget: call before the
// code that opens it (which blocks in exec()). Gives up after timeoutMs and then
// closes whatever modal widget is open, so a test never hangs.
inline void whenModal(const QString &objectName, std::function<void(QWidget *)> act, int timeoutMs = 10000)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == objectName && modal->isVisible()) {
            act(modal);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            qWarning("Modal window %s did not appear", qPrintable(objectName));
            if (modal)
                modal->close();
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace vorlina::test
