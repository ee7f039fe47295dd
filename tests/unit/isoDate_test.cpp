// The server's text of dates and moments, read by the fast path where it has
// the one form the server sends and by Qt's parser otherwise: the same result.

#include "platform/data/Field.h"

#include <gtest/gtest.h>

using namespace vorlina::data;

namespace {

// What Qt's own parsers make of the text, as the fields read it before.
QDate qtDate(const QString &text)
{
    return QDate::fromString(text.left(10), Qt::ISODate);
}

QDateTime qtDateTime(const QString &text)
{
    const QDate date = qtDate(text);
    if (!date.isValid())
        return {};
    const QTime time =
        text.size() > 11 ? QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

} // namespace

TEST(IsoDate, TheServersFormsAndOddTextReadAsQtReadsThem)
{
    const char *const texts[] = {
        "2023-09-15",
        "2023-09-15 07:30:05",
        "2023-09-15 07:30:05.123456",
        "2024-02-29 23:59:59",
        "2023-02-29",
        "2023-02-30 10:00:00",
        "0000-00-00",
        "0000-00-00 00:00:00",
        "2023-00-10",
        "2023-13-01",
        "2023-09-15 24:00:00",
        "2023-09-15 07:61:00",
        "2023-09-15 07:30",
        "2023-09-15 7:30:05",
        "2023-09-15T07:30:05",
        "2023-9-15",
        "20230915",
        "",
        "x023-09-15",
        "2023-09-1x",
        "2023-09-15 xx:30:05",
        "9999-12-31 23:59:59",
        "0001-01-01",
        "2023-09-15 07:30:05 ",
    };
    for (const char *t : texts) {
        const QString text = QString::fromLatin1(t);
        SCOPED_TRACE(t);
        EXPECT_EQ(isoDate(text), qtDate(text));
        EXPECT_EQ(isoDateTime(text), qtDateTime(text));
    }
    EXPECT_EQ(isoDateTime(u"2023-09-15 07:30:05"), QDateTime(QDate(2023, 9, 15), QTime(7, 30, 5)));
}
