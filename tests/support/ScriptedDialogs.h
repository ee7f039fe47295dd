#pragma once

#include "platform/sys/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

namespace vorlina::test {

// Fails the running test on every message box: installed by the test programs'
// main, so a box that no test expects can never pass unseen.
class StrictDialogs : public Dialogs {
public:
    int show(const Message &message) override;
    void beep() override;
};

// Records every message box of its lifetime and answers each with the next
// scripted button. Every box needs a scripted answer, one with a single OK
// button too: a box that finds none fails the test (and is answered with its
// safest button), so does an answer that is not one of the box's buttons, and
// so does an answer still unused when this goes away.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    int show(const Message &message) override;
    void beep() override { ++beeps; }

    // Scripts the answers to the next boxes, in order.
    void answer(std::initializer_list<Button> buttons);
    // Scripts count boxes answered with OK.
    void acknowledge(int count = 1);

    QStringList texts() const;
    // How many of the boxes shown were the application's error report.
    int errorReports() const;

    QList<Message> shown;
    QQueue<Button> answers;
    int beeps = 0;
    // Runs while a box is open, before it is answered: what the program may
    // do meanwhile (a real box runs the event loop).
    std::function<void(const Message &)> whileShown;

private:
    Dialogs *m_previous;
};

} // namespace vorlina::test
