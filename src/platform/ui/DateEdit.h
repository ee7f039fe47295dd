#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;
class QFrame;
class QToolButton;

namespace vorlina {

// A date box: a text box with a drop-down calendar button. The user types a date
// as "d.M.yyyy", picks one from the calendar (the button, Alt+Down or F4), or
// clears the text. An empty box holds the null date, 30 December 1899.
class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    // The date value 0 of the date system: 1899-12-30.
    static QDate nullDate();

    // The date the box holds; the null date when its text is empty or blank.
    // Throws std::runtime_error naming the text when it is no date.
    QDate date() const;
    // Shows the date as "d.M.yyyy"; the null date and an invalid date clear the box.
    void setDate(const QDate &date);

    QToolButton *button() const { return m_button; }
    // The calendar of the popup, made when first needed.
    QCalendarWidget *calendar();
    bool isPopupVisible() const;

public slots:
    // Opens the calendar on the box's date (today when the text is no date).
    void showPopup();
    void hidePopup();

signals:
    // The user picked a date from the calendar.
    void datePicked(const QDate &date);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pick(const QDate &date);
    void placeButton();

    QToolButton *m_button;
    // Made when the calendar is first opened: few entries open it, and a
    // calendar costs the program's start more than the rest of its window.
    QFrame *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
};

} // namespace vorlina
