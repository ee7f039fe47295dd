#pragma once

#include <QScopeGuard>
#include <QString>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// A clerk at the keyboard: keys go where the keyboard goes, as the window
// system would deliver them, and no mouse event is sent.
namespace vorlina::test {

// Keys come after the window system's pending events, such as a new window's
// activation. Offscreen, no window manager hands the activation on when the
// active window closes: the window then on top gets it, as on a desktop.
void settle();

// A key pressed where the keyboard goes: an open popup menu, else the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Text typed into the control that has the focus.
void typeText(const QString &text);

// The object name of the control that has the focus; empty when none has.
QString focusName();

// Tabs forward until the named control has the focus; false when it is not
// reached within more presses than a window has tab stops.
bool tabTo(const QString &name);

// Closes a modal window its driver left open, so that a failing step ends in a
// failure rather than a test that never returns.
inline auto closeWhenLeftOpen(QWidget *window)
{
    return qScopeGuard([window] {
        if (window->isVisible()) {
            ADD_FAILURE() << window->objectName().toStdString() << " stayed open";
            window->close();
        }
    });
}

} // namespace vorlina::test
