/*
 * Shows a message as a modal QMessageBox and turns the clicked widget back into the caller's
 * Button value. The kind and buttons are first mapped to Qt's enums, then exec blocks until the
 * box closes. Ending the run sets a shared flag, which closes open boxes and makes later calls
 * return at once.
 */
#include "platform/ui/MessageBoxDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vorlina {

namespace {

QMessageBox::StandardButton standard(Button b)
{
    switch (b) {
    case Button::Ok:
        return QMessageBox::Ok;
    case Button::Cancel:
        return QMessageBox::Cancel;
    case Button::Abort:
        return QMessageBox::Abort;
    case Button::Retry:
        return QMessageBox::Retry;
    case Button::Ignore:
        return QMessageBox::Ignore;
    case Button::Yes:
        return QMessageBox::Yes;
    case Button::No:
        return QMessageBox::No;
    }
    // Reached only by a value outside the enumerators.
    return QMessageBox::Ok;
}

QMessageBox::Icon icon(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Plain:
        return QMessageBox::NoIcon;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Question:
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int MessageBoxDialogs::show(const Message &message)
{
    if (m_ending)
        return int(Button::Cancel);
    QMessageBox box(icon(message.kind), message.caption, QString(message.text).replace(u'\r', u'\n'),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    // Pairs each created widget with the Button asked for, so the click can be translated back
    // after exec.
    QList<QPair<QAbstractButton *, Button>> buttons;
    for (Button b : message.buttons)
        buttons.append({box.addButton(standard(b)), b});
    // Esc only where the box has a button that means "no".
    for (const auto &[widget, b] : buttons)
        if (b == Button::Cancel || (b == Button::Ok && message.buttons.size() == 1))
            box.setEscapeButton(widget);
    // The first button asked for takes Enter, wherever the platform's layout places it: {Yes, No}
    // makes Yes the default.
    if (!buttons.isEmpty())
        box.setDefaultButton(static_cast<QPushButton *>(buttons.first().first));
    box.exec();
    for (const auto &[widget, b] : buttons)
        if (box.clickedButton() == widget)
            return int(b);
    // No button was clicked, as when endRun closes the box, so the result is Cancel even if the
    // box had no such button.
    return int(Button::Cancel);
}

void MessageBoxDialogs::beep()
{
    QApplication::beep();
}

void MessageBoxDialogs::endRun()
{
    // Set before the boxes close, so code that resumes after one and asks again gets Cancel
    // instead of a new box.
    m_ending = true;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            box->done(QDialog::Rejected);
}

} // namespace vorlina
