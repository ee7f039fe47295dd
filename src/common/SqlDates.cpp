/*
 * Formats dates as text for SQL statements and defines the zero date that replaces an invalid one.
 */
#include "common/SqlDates.h"

namespace vorlina {

QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString VratDatumMy(const QDate &d)
{
    const QDate date = d.isValid() ? d : zeroDateTime().date();
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString VratDatumMy(const QDateTime &d)
{
    return VratDatumMy(d.date());
}

QString VratDatumCasMy(const QDateTime &d)
{
    // Replaced before the time is read, since an invalid time gives -1 for its hour, minute and
    // second.
    const QDateTime value = d.isValid() ? d : zeroDateTime();
    const QTime time = value.time();
    return VratDatumMy(value.date()) +
           QString::asprintf(" %02d:%02d:%02d", time.hour(), time.minute(), time.second());
}

int dateYear(const QDateTime &value)
{
    return value.date().year();
}

} // namespace vorlina
