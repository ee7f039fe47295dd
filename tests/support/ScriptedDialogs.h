#pragma once

#include "platform/sys/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace vorlina::test {

// Fails the running test on every message box: installed by the test programs'
// main, so a box that no test expects can never pass unseen.
class StrictDialogs : public Dialogs {
public:
    int show(const Message &message) override;
    void beep() override;
};

// Records every message box of its lifetime and answers with the scripted
// buttons. A box with a single button needs no script; a question that finds no
// scripted answer fails the test (and is answered with its safest button), and
// so does an answer still unused when this goes away.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    int show(const Message &message) override;
    void beep() override { ++beeps; }

    QStringList texts() const;
    // How many of the boxes shown were the application's error report.
    int errorReports() const;

    QList<Message> shown;
    QQueue<Button> answers;
    int beeps = 0;

private:
    Dialogs *m_previous;
};

} // namespace vorlina::test
