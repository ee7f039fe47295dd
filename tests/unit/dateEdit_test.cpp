/*
 * Drives the date box through its three ways in: typed text, setDate() and the drop-down calendar.
 * Text is parsed when date() is called, so setText() accepts anything and a bad text shows up only
 * as an exception from date(). An empty box and the date 30.12.1899 stand for each other in both
 * directions.
 */
#include "platform/ui/DateEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

// googletest finds this overload through QDate's own namespace, the global one; moved into the
// unnamed namespace below it would be ignored.
void PrintTo(const QDate &d, std::ostream *os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}

using vorlina::DateEdit;

namespace {

TEST(DateEdit, ReadsTypedDates)
{
    // Leading zeros and surrounding blanks are optional, and a text of blanks alone counts as
    // empty.
    const struct {
        QString text;
        QDate date;
    } cases[] = {
        {QStringLiteral("5.3.2024"), QDate(2024, 3, 5)},
        {QStringLiteral("05.03.2024"), QDate(2024, 3, 5)},
        {QStringLiteral(" 31.12.1999 "), QDate(1999, 12, 31)},
        {QStringLiteral("29.2.2024"), QDate(2024, 2, 29)},
        {QString(), QDate(1899, 12, 30)},
        {QStringLiteral("   "), QDate(1899, 12, 30)},
    };
    DateEdit box;
    for (const auto &c : cases) {
        box.setText(c.text);
        EXPECT_EQ(box.date(), c.date) << c.text.toStdString();
    }
}

TEST(DateEdit, TextThatIsNoDateIsRefusedByName)
{
    DateEdit box;
    // Refused are days and months that don't exist, a missing or two-digit year, other separators
    // or orders, and anything after the year. 29.2.2023 fails where 29.2.2024 passes, as only 2024
    // is a leap year.
    for (const QString &text :
         {QStringLiteral("29.2.2023"), QStringLiteral("32.1.2024"), QStringLiteral("5.13.2024"),
          QStringLiteral("5.3."), QStringLiteral("5.3.24"), QStringLiteral("2024-03-05"),
          QStringLiteral("5/3/2024"), QStringLiteral("dnes"), QStringLiteral("5.3.2024x")}) {
        box.setText(text);
        try {
            box.date();
            ADD_FAILURE() << "accepted " << text.toStdString();
        } catch (const std::runtime_error &e) {
            // The message has to quote the text as typed, so the user can tell which entry is
            // meant.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("„%1“").arg(text))) << e.what();
        }
    }
}

TEST(DateEdit, ShowsDatesAndClearsForTheNullDate)
{
    DateEdit box;
    box.setDate(QDate(2024, 3, 5));
    EXPECT_EQ(box.text(), QStringLiteral("5.3.2024"));
    box.setDate(QDate(1899, 12, 30));
    EXPECT_EQ(box.text(), QString());
    // Puts something in the box first; otherwise the check below would pass even if setDate() did
    // nothing.
    box.setText(QStringLiteral("x"));
    box.setDate(QDate());
    EXPECT_EQ(box.text(), QString());
}

TEST(DateEdit, PicksADateFromTheCalendar)
{
    QWidget window;
    auto *box = new DateEdit(&window);
    box->setGeometry(10, 10, 101, 21);
    window.show();
    box->setDate(QDate(2024, 3, 5));
    // Attached after setDate(), so the count at the end covers the pick alone.
    QSignalSpy picked(box, &DateEdit::datePicked);

    EXPECT_EQ(box->button()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(box->findChild<QCalendarWidget *>(), nullptr) << "made when first opened";
    QTest::mouseClick(box->button(), Qt::LeftButton);
    ASSERT_TRUE(box->isPopupVisible());
    EXPECT_EQ(box->calendar()->selectedDate(), QDate(2024, 3, 5));

    // Emits the calendar's own signal, which spares the test from finding the cell of a day on
    // screen.
    emit box->calendar()->clicked(QDate(2024, 4, 17));
    EXPECT_FALSE(box->isPopupVisible());
    EXPECT_EQ(box->text(), QStringLiteral("17.4.2024"));
    EXPECT_EQ(box->date(), QDate(2024, 4, 17));
    EXPECT_EQ(picked.count(), 1);
}

TEST(DateEdit, KeyboardOpensTheCalendarOnTodayForAnEmptyBoxAndEscLeavesItUnchanged)
{
    QWidget window;
    auto *box = new DateEdit(&window);
    box->setGeometry(10, 10, 101, 21);
    window.show();
    box->clear();

    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(box->isPopupVisible());
    EXPECT_EQ(box->calendar()->selectedDate(), QDate::currentDate());
    // Without an active window there may be no focus widget, so the key then goes straight to the
    // calendar.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box->calendar(),
                    Qt::Key_Escape);
    EXPECT_FALSE(box->isPopupVisible());
    EXPECT_EQ(box->text(), QString());

    box->setText(QStringLiteral("1.2.2023"));
    QTest::keyClick(box, Qt::Key_F4);
    ASSERT_TRUE(box->isPopupVisible());
    EXPECT_EQ(box->calendar()->selectedDate(), QDate(2023, 2, 1));
    box->hidePopup();

    // A read-only box must not open the calendar, since a pick would change its text.
    box->setReadOnly(true);
    QTest::keyClick(box, Qt::Key_F4);
    EXPECT_FALSE(box->isPopupVisible());
}

} // namespace
