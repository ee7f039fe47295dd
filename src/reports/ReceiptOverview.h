#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vorlina {

namespace data {
class Connection;
}

// What came in on one day of one crop (NAZ_DRU).
struct ReceiptCount {
    QDate day;
    QString crop;
    int deliveries = 0;
    qint64 crates = 0;
};

// "Přehled příjmu": deliveries and their crates per day and crop over a range
// of dates, counted by the server. A delivery without a date is in no range; a
// delivery without a crop counts under noCrop.
struct ReceiptOverview {
    QDate from, to;
    QList<ReceiptCount> rows;       // by day, then crop in Czech order; only what came
    QStringList crops;              // the crops that came, in Czech order
    QList<ReceiptCount> cropTotals; // one per crop, in that order (day invalid)
    QList<ReceiptCount> dayTotals;  // one per day of the range, days without deliveries too (crop empty)
    int deliveries = 0;
    qint64 crates = 0;

    bool isEmpty() const { return deliveries == 0; }
    // "V období 1. 7. 2026 – 18. 12. 2026 nebyl přijat žádný návoz."
    QString emptyText() const;
};

// The crop of deliveries whose NAZ_DRU is empty or NULL.
extern const QString noCrop;

// Where the current season starts: 1 July of today's year, or of the year
// before until then.
QDate seasonStart(const QDate &today);

// Why a range cannot be shown, in Czech; none when it can. A missing date,
// a reversed range, one over maxOverviewDays.
constexpr int maxOverviewDays = 3660;
std::optional<QString> rangeProblem(const QDate &from, const QDate &to);

// A date as Czech writes it: "18. 12. 2026"; a range: "1. 7. 2026 – 18. 12. 2026".
QString czechDate(const QDate &date);
QString czechRange(const QDate &from, const QDate &to);

// A count with its Czech noun: "1 návoz", "3 návozy", "5 návozů"; thousands
// grouped by a no-break space.
QString czechCount(qint64 n, const QString &one, const QString &few, const QString &many);
QString deliveriesText(qint64 n); // návoz / návozy / návozů
QString cratesText(qint64 n);     // bedna / bedny / beden

// Reads the overview in one statement grouped by the server. Throws
// std::invalid_argument with rangeProblem's text for a range that cannot be
// shown, DbError when the statement fails.
ReceiptOverview readReceiptOverview(data::Connection &connection, const QDate &from, const QDate &to);

// The statements, with :od, :do and :plain (plainListPattern), for the
// benchmark's bare run: the grouped counts, and the lists that are not plain.
QString receiptOverviewStatement();
QString receiptOddListsStatement();

} // namespace vorlina
