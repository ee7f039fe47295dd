/*
 * Holds a line edit's user input to a limit by filtering its events before the box sees them. Keys
 * and input-method commits that do not fit are swallowed, while pastes are cut to the room left
 * and inserted here. Texts set by the program send none of these events and so pass whole.
 */
#include "platform/ui/TypingLimit.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <memory>

namespace vorlina {

TypingLimit::TypingLimit(QLineEdit *edit, int limit) : QObject(edit), m_edit(edit), m_limit(limit)
{
    // A drop would put text in by none of the events filtered below, so drops are refused.
    edit->setAcceptDrops(false);
    edit->installEventFilter(this);
}

bool TypingLimit::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste)) {
            paste(QClipboard::Clipboard);
            return true;
        }
        const QString typed = key->text();
        // Backspace and the like carry an unprintable text or none, so they still work in a full
        // box.
        return !typed.isEmpty() && typed.front().isPrint() && room() < typed.size();
    }
    case QEvent::InputMethod:
        return room() < static_cast<QInputMethodEvent *>(event)->commitString().size();
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton &&
            QGuiApplication::clipboard()->supportsSelection()) {
            paste(QClipboard::Selection);
            return true;
        }
        return false;
    case QEvent::ContextMenu: {
        // The menu's paste knows no limit: a text it made too long is taken
        // back and pasted again as far as it fits.
        const QString before = m_edit->text();
        const int start = m_edit->selectionStart();
        const int selected = m_edit->selectionLength();
        const int cursor = m_edit->cursorPosition();
        const std::unique_ptr<QMenu> menu(m_edit->createStandardContextMenu());
        menu->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        // A box that already held 12 characters with a limit of 10 is compared with its own 12, so
        // Cut or Delete from the menu is not undone.
        if (m_edit->text().size() > std::max<qsizetype>(m_limit, before.size())) {
            m_edit->setText(before);
            if (selected > 0)
                m_edit->setSelection(start, selected);
            else
                m_edit->setCursorPosition(cursor);
            paste(QClipboard::Clipboard);
        }
        return true;
    }
    default:
        return false;
    }
}

qsizetype TypingLimit::room() const
{
    // The selection counts as free because typing replaces it: limit 10, 10 characters, 3 of them
    // selected leaves room for 3. Negative when the program put in a longer text.
    return m_limit - (m_edit->text().size() - m_edit->selectedText().size());
}

void TypingLimit::paste(QClipboard::Mode mode)
{
    if (m_edit->isReadOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text(mode);
    const qsizetype fits = std::max<qsizetype>(0, room());
    if (fits > 0 || m_edit->hasSelectedText())
        m_edit->insert(text.left(fits));
}

} // namespace vorlina
