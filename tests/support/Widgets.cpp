/*
 * Delivers key events synchronously to the given widget; a letter's key code is that of its
 * upper-case form, so ž carries the code of Ž.
 */
#include "support/Widgets.h"

#include <QApplication>
#include <QKeyEvent>

namespace vorlina::test {

void typeText(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

} // namespace vorlina::test
