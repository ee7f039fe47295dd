#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace vorlina::test {

// Acts on a modal window once it is the active modal widget: call before the
// code that opens it (which blocks in exec()). A window that has not come within
// timeoutMs fails the test and whatever modal widget is open is closed, so a test
// never hangs; a window still awaited when the test ends fails it too, and its
// poller stops there, so it can never act on a later test's window.
void whenModal(const QString &objectName, std::function<void(QWidget *)> act, int timeoutMs = 10000);

// How many pollers still wait for their window.
int modalPollersWaiting();

// Stops every poller still waiting, failing the running test for each; the test
// programs' main calls it at the end of every test.
void stopModalPollers();

} // namespace vorlina::test
