#include "platform/ui/Keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>

namespace vorlina {

namespace {

bool isEnter(const QKeyEvent &key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Alt pressed and released alone switches a menu bar into keyboard mode, as on
// the clerks' platform; Qt's own menu bar does this where the style asks for it.
class AltKeyNavigation : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The menu bar of the window that holds widget, if it is a main window with one.
QMenuBar *menuBarOf(QWidget *widget)
{
    auto *window = qobject_cast<QMainWindow *>(widget ? widget->window() : nullptr);
    if (!window || !window->menuWidget())
        return nullptr;
    auto *bar = qobject_cast<QMenuBar *>(window->menuWidget());
    return bar && bar->isVisible() && !bar->actions().isEmpty() ? bar : nullptr;
}

// F10 does what Alt pressed and released alone does: the menu bar's own
// keyboard mode, entered the way Qt's menu bar watches for it.
void enterMenuBar(QMenuBar *bar)
{
    QWidget *window = bar->window();
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &override);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

class KeyboardRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget != QApplication::focusWidget())
            return false; // the event on its way up to a parent
        if (isEnter(*key)) {
            auto *button = qobject_cast<QPushButton *>(widget);
            if (!button || !button->isEnabled() || key->isAutoRepeat())
                return false;
            button->click();
            return true;
        }
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            if (QMenuBar *bar = menuBarOf(widget)) {
                enterMenuBar(bar);
                return true;
            }
        }
        return false;
    }
};

} // namespace

void installKeyboardRules()
{
    static KeyboardRules *rules = nullptr;
    if (rules)
        return;
    rules = new KeyboardRules(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(rules);
    QApplication::setStyle(new AltKeyNavigation(QApplication::style()->name()));
}

} // namespace vorlina
