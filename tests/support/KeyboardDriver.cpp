/*
 * Sends key events to the widget that holds the keyboard. Pressing, typing and tabbing first call
 * settle(), since focus depends on an active window, and only then look up their target.
 */
#include "support/KeyboardDriver.h"

#include "support/Widgets.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace vorlina::test {

void settle()
{
    QCoreApplication::processEvents();
    if (QApplication::activeWindow())
        return;
    QWidget *top = QApplication::activeModalWidget();
    // A modal window takes precedence; without one, the first visible main window found is
    // activated.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!top && w->isVisible() && qobject_cast<QMainWindow *>(w))
            top = w;
    if (top)
        QApplication::setActiveWindow(top);
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    settle();
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    // ASSERT_NE returns from this function, so keyClick never gets a null target.
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClick(target, key, modifiers);
}

void typeText(const QString &text)
{
    settle();
    typeText(QApplication::focusWidget(), text);
}

QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

bool tabTo(const QString &name)
{
    settle();
    // The focus is read anew on each turn because every Tab may move it.
    for (int i = 0; i < 40 && QApplication::focusWidget() && focusName() != name; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return focusName() == name;
}

} // namespace vorlina::test
