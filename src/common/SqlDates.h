#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Date values and their texts for statements.
namespace vorlina {

// The date-time value 0: 1899-12-30 00:00:00, given for a file that is not found.
QDateTime zeroDateTime();

// Dates for statements: "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss". An invalid value
// counts as the date-time value 0 (1899-12-30 00:00:00).
QString VratDatumMy(const QDate &d);
QString VratDatumMy(const QDateTime &d);
QString VratDatumCasMy(const QDateTime &d);

int dateYear(const QDateTime &value);

} // namespace vorlina
