#pragma once

#include "platform/sys/Dialogs.h"

#include <QList>
#include <QQueue>

namespace vorlina::test {

// Records every message box and answers with the scripted buttons (the first
// button of the box when the script is empty). Installed for its lifetime.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs() : m_previous(Dialogs::install(this)) {}
    ~ScriptedDialogs() override { Dialogs::install(m_previous); }
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    int show(const Message &message) override
    {
        shown << message;
        if (!answers.isEmpty())
            return int(answers.dequeue());
        return message.buttons.isEmpty() ? int(Button::Ok) : int(message.buttons.first());
    }
    void beep() override { ++beeps; }

    QStringList texts() const
    {
        QStringList t;
        for (const Message &m : shown)
            t << m.text;
        return t;
    }

    QList<Message> shown;
    QQueue<Button> answers;
    int beeps = 0;

private:
    Dialogs *m_previous;
};

} // namespace vorlina::test
