/*
 * A text box with a button laid over its right end that drops down a calendar. The text is the
 * only store of the date: date() parses it, setDate() writes it, and showPopup() and pick() carry
 * the value to the calendar and back.
 */
#include "platform/ui/DateEdit.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace vorlina {

namespace {

const QString dateFormat = QStringLiteral("d.M.yyyy");

} // namespace

DateEdit::DateEdit(QWidget *parent) : QLineEdit(parent), m_button(new QToolButton(this))
{
    m_button->setArrowType(Qt::DownArrow);
    // Without focus of its own, the button leaves the keyboard in the text box when clicked.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::showPopup);
    placeButton();
}

QCalendarWidget *DateEdit::calendar()
{
    if (m_calendar)
        return m_calendar;
    // The popup and the calendar are made together, so the test of m_calendar above answers for
    // both. The box is the popup's parent and deletes it.
    m_popup = new QFrame(this, Qt::Popup);
    m_calendar = new QCalendarWidget(m_popup);
    // A click outside closes the calendar; one on the button must not open it again.
    m_popup->setAttribute(Qt::WA_NoMouseReplay);
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_calendar);

    m_calendar->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateEdit::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateEdit::pick);
    return m_calendar;
}

QDate DateEdit::nullDate()
{
    return QDate(1899, 12, 30);
}

QDate DateEdit::date() const
{
    // The pattern checks only the shape; QDate then rejects days that do not exist, so 31.2.2024
    // matches here and still throws below.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const QString typed = text();
    if (typed.trimmed().isEmpty())
        return nullDate();
    const QRegularExpressionMatch m = form.match(typed);
    const QDate value =
        m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()) : QDate();
    if (!value.isValid())
        throw std::runtime_error(
            QStringLiteral("„%1“ není platné datum; zadejte den.měsíc.rok, například 5.3.2024.")
                .arg(typed)
                .toStdString());
    return value;
}

void DateEdit::setDate(const QDate &date)
{
    setText(date.isValid() && date != nullDate() ? date.toString(dateFormat) : QString());
}

bool DateEdit::isPopupVisible() const
{
    return m_popup && m_popup->isVisible();
}

void DateEdit::showPopup()
{
    if (isReadOnly() || !isEnabled())
        return;
    QDate shown = QDate::currentDate();
    try {
        if (const QDate typed = date(); typed != nullDate())
            shown = typed;
    } catch (const std::runtime_error &) {
        // A text that is no date opens the calendar on today.
    }
    // calendar() must come first, as it creates m_popup on the first opening. The size is then
    // settled before the position, which is worked out from it.
    calendar()->setSelectedDate(shown);

    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The popup goes above the box when it would pass the screen's lower end: with the box's
        // top at 1000, its height 20, a popup of 200 and the area's bottom at 1079, 1220 is too
        // far and the popup opens at 800.
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        // clamp() needs an upper bound not below the lower one; max() ensures that when the popup
        // is wider than the screen.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::hidePopup()
{
    if (m_popup)
        m_popup->hide();
}

void DateEdit::pick(const QDate &date)
{
    hidePopup();
    setDate(date);
    // setText() inside setDate() clears the modified flag, so it is set afterwards. The signal
    // goes last, when the box already holds the new date.
    setModified(true);
    setFocus(Qt::PopupFocusReason);
    emit datePicked(date);
}

void DateEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    // F4 counts only without modifiers, which leaves Alt+F4 alone.
    if (altDown || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)) {
        showPopup();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// The button sits inside the box's frame at its right end; the text stops before it.
void DateEdit::placeButton()
{
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    const int side = std::max(0, height() - 2 * frame);
    // A box 100 wide and 22 high with a frame of 2 gets a button of side 18 at x 80, y 2, and a
    // right text margin of 18.
    m_button->setGeometry(width() - frame - side, frame, side, side);
    setTextMargins(0, 0, side, 0);
}

} // namespace vorlina
