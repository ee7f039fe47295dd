#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace vorlina::test {

namespace {

std::string describe(const Message &message)
{
    return "\"" + message.caption.toStdString() + "\": \"" + message.text.toStdString() + "\"";
}

// The answer that changes the least: Cancel, then No, then the last button.
int safestAnswer(const QList<Button> &buttons)
{
    // Yes, No and Cancel together give Cancel, Yes and No give No; Abort and Ignore come before
    // the fallback to the last button.
    for (const Button safe : {Button::Cancel, Button::No, Button::Abort, Button::Ignore})
        if (buttons.contains(safe))
            return int(safe);
    return buttons.isEmpty() ? int(Button::Ok) : int(buttons.last());
}

} // namespace

int StrictDialogs::show(const Message &message)
{
    ADD_FAILURE() << "unexpected message box " << describe(message);
    return safestAnswer(message.buttons);
}

void StrictDialogs::beep()
{
    ADD_FAILURE() << "unexpected beep";
}

ScriptedDialogs::ScriptedDialogs() : m_previous(Dialogs::install(this)) {}

ScriptedDialogs::~ScriptedDialogs()
{
    Dialogs::install(m_previous);
    EXPECT_TRUE(answers.isEmpty()) << answers.size() << " scripted answer(s) never used; boxes shown: "
                                   << texts().join(u'|').toStdString();
}

void ScriptedDialogs::answer(std::initializer_list<Button> buttons)
{
    for (const Button button : buttons)
        answers.enqueue(button);
}

void ScriptedDialogs::acknowledge(int count)
{
    for (int i = 0; i < count; ++i)
        answers.enqueue(Button::Ok);
}

int ScriptedDialogs::show(const Message &message)
{
    // Recorded before the callback, so whileShown already finds this message in shown.
    shown << message;
    if (whileShown)
        whileShown(message);
    // Looked at after whileShown, which may thus script the answer itself; a box it opens takes
    // its answer first.
    if (answers.isEmpty()) {
        ADD_FAILURE() << "no scripted answer for the box " << describe(message);
        return safestAnswer(message.buttons);
    }
    const Button answer = answers.dequeue();
    // A message without buttons counts as a box with OK alone.
    const QList<Button> buttons = message.buttons.isEmpty() ? QList<Button>{Button::Ok} : message.buttons;
    if (!buttons.contains(answer)) {
        ADD_FAILURE() << "the scripted answer " << int(answer) << " is no button of the box "
                      << describe(message);
        return safestAnswer(message.buttons);
    }
    return int(answer);
}

QStringList ScriptedDialogs::texts() const
{
    QStringList t;
    for (const Message &m : shown)
        t << m.text;
    return t;
}

int ScriptedDialogs::errorReports() const
{
    int count = 0;
    for (const Message &m : shown)
        count += m.source == MessageSource::ErrorReport ? 1 : 0;
    return count;
}

} // namespace vorlina::test
