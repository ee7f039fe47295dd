/*
 * Turns the rows of pp_bedny in a range of dates into counts per day and crop, and words dates,
 * counts and refused ranges in Czech. readReceiptOverview checks the range, runs the grouped
 * statement, and runs the second one only when some group was not plain. Both results are added up
 * in one map of day and crop. The rows and the totals per crop, per day and overall are built from
 * that map, so they agree with each other.
 */
#include "reports/ReceiptOverview.h"

#include "common/SqlDates.h"
#include "crates/CrateStock.h"
#include "platform/data/Query.h"
#include "reports/CrateCount.h"

#include <QCollator>
#include <QLocale>
#include <QMap>
#include <algorithm>
#include <stdexcept>

namespace vorlina {

// Also the marker the sort compares against, so a stored crop with exactly this text would be
// counted together with the nameless ones.
const QString noCrop = QStringLiteral("(bez druhu)");

QString ReceiptOverview::emptyText() const
{
    return QStringLiteral("V období %1 nebyl přijat žádný návoz.").arg(czechRange(from, to));
}

QDate seasonStart(const QDate &today)
{
    // For 30 June 2026 the result is 1 July 2025; for 1 July 2026 it is that day itself.
    const QDate july(today.year(), 7, 1);
    return today >= july ? july : july.addYears(-1);
}

QString czechDate(const QDate &date)
{
    return date.toString(QStringLiteral("d. M. yyyy"));
}

QString czechRange(const QDate &from, const QDate &to)
{
    return from == to ? czechDate(from) : czechDate(from) + QStringLiteral(" – ") + czechDate(to);
}

QString czechCount(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const QString number = QLocale(QLocale::Czech).toString(n);
    // 1 takes the first form, 2 to 4 the second, and the rest, 0 and 22 included, the third.
    const QString &noun = n == 1 ? one : (n >= 2 && n <= 4 ? few : many);
    return number + u' ' + noun;
}

QString deliveriesText(qint64 n)
{
    return czechCount(n, QStringLiteral("návoz"), QStringLiteral("návozy"), QStringLiteral("návozů"));
}

QString cratesText(qint64 n)
{
    return czechCount(n, QStringLiteral("bedna"), QStringLiteral("bedny"), QStringLiteral("beden"));
}

std::optional<QString> rangeProblem(const QDate &from, const QDate &to)
{
    // Validity comes first: comparing or subtracting an invalid date gives no usable answer.
    if (!from.isValid() || !to.isValid())
        return QStringLiteral("Zadejte obě data období: od a do.");
    if (from > to)
        return QStringLiteral("Období je obrácené: datum od (%1) je až po datu do (%2).")
            .arg(czechDate(from), czechDate(to));
    // Both ends count, so a range from a day to itself is 1 day long. 3660 days pass and 3661 are
    // refused, which also bounds the loop over days in readReceiptOverview.
    if (from.daysTo(to) + 1 > maxOverviewDays)
        return QStringLiteral("Období %1 je delší než %2 dní; zvolte kratší.")
            .arg(czechRange(from, to))
            .arg(maxOverviewDays);
    return std::nullopt;
}

// readReceiptOverview takes the columns by position: day, crop, plain, deliveries, crates. Because
// plain is part of the grouping, one day and crop can come back as two rows.
QString receiptOverviewStatement()
{
    // The server groups and counts; a group of lists that are not plain
    // (plain = 0) the client counts itself (receiptOddListsStatement).
    return QStringLiteral("select DATUM, NAZ_DRU, %1 as plain, count(*) as navozu, sum(%2) as beden\n"
                          "from pp_bedny\n"
                          "where DATUM between :od and :do\n"
                          "group by DATUM, NAZ_DRU, plain")
        .arg(plainExpression(QStringLiteral("bedny"), QStringLiteral("plain")),
             itemCountExpression(QStringLiteral("bedny")));
}

// Returns single deliveries instead of groups, since crateNumbersOf needs the text of each list.
QString receiptOddListsStatement()
{
    return QStringLiteral("select DATUM, NAZ_DRU, bedny from pp_bedny\n"
                          "where DATUM between :od and :do and not %1")
        .arg(plainExpression(QStringLiteral("bedny"), QStringLiteral("plain")));
}

namespace {

// Shared by both statements, so they cover the same days and split the lists by the same pattern.
void bindRange(data::Query &query, const QDate &from, const QDate &to)
{
    query.setParam(QStringLiteral("od"), VratDatumMy(from));
    query.setParam(QStringLiteral("do"), VratDatumMy(to));
    query.setParam(QStringLiteral("plain"), plainListPattern());
}

QString cropOf(const QString &stored)
{
    // Trimming makes names that differ only in outer spaces one crop, although the server may have
    // grouped them apart.
    const QString crop = stored.trimmed();
    return crop.isEmpty() ? noCrop : crop;
}

} // namespace

ReceiptOverview readReceiptOverview(data::Connection &connection, const QDate &from, const QDate &to)
{
    if (const std::optional<QString> problem = rangeProblem(from, to))
        throw std::invalid_argument(problem->toStdString());
    data::Query query(&connection);
    query.setSql(receiptOverviewStatement().split(u'\n'));
    bindRange(query, from, to);
    query.open();

    // Day -> crop -> counts; NULL and empty crops meet under noCrop.
    QMap<QDate, QMap<QString, ReceiptCount>> byDay;
    bool odd = false;
    for (int pos = 0; pos < query.recordCount(); ++pos) {
        const QDate day = QDate::fromString(query.textAt(pos, 0), Qt::ISODate);
        const QString crop = cropOf(query.textAt(pos, 1));
        // A new cell starts at zero and is added to, because several server rows can meet in it. A
        // plain group of 3 deliveries with 40 crates and an odd group of 1 delivery give 4
        // deliveries and 40 crates here; if the odd list holds 12 numbers, the second pass makes
        // it 52 crates.
        ReceiptCount &cell = byDay[day][crop];
        cell.day = day;
        cell.crop = crop;
        cell.deliveries += query.textAt(pos, 3).toInt();
        if (query.textAt(pos, 2) == u"1")
            cell.crates += query.textAt(pos, 4).toLongLong();
        else
            odd = true;
    }
    if (odd) {
        data::Query lists(&connection);
        lists.setSql(receiptOddListsStatement().split(u'\n'));
        bindRange(lists, from, to);
        lists.open();
        for (int pos = 0; pos < lists.recordCount(); ++pos) {
            const QDate day = QDate::fromString(lists.textAt(pos, 0), Qt::ISODate);
            // Only crates are added: the first statement has already counted these deliveries.
            byDay[day][cropOf(lists.textAt(pos, 1))].crates += crateNumbersOf(lists.textAt(pos, 2)).size();
        }
    }

    ReceiptOverview overview;
    overview.from = from;
    overview.to = to;
    QMap<QString, ReceiptCount> byCrop;
    for (const QMap<QString, ReceiptCount> &crops : std::as_const(byDay))
        for (const ReceiptCount &cell : crops) {
            ReceiptCount &total = byCrop[cell.crop];
            total.crop = cell.crop;
            total.deliveries += cell.deliveries;
            total.crates += cell.crates;
            overview.deliveries += cell.deliveries;
            overview.crates += cell.crates;
        }

    QCollator czech(QLocale(QLocale::Czech));
    // std::sort needs a strict order, and two equal names, noCrop included, reach the collator and
    // give false. Plain QString comparison would put Č after Z.
    const auto inCzechOrder = [&czech](const QString &a, const QString &b) {
        // The crop without a name last.
        if ((a == noCrop) != (b == noCrop))
            return b == noCrop;
        return czech.compare(a, b) < 0;
    };
    overview.crops = byCrop.keys();
    std::sort(overview.crops.begin(), overview.crops.end(), inCzechOrder);
    for (const QString &crop : std::as_const(overview.crops))
        overview.cropTotals << byCrop.value(crop);

    // Walks the calendar and not the map, so a day without deliveries still gets a total of zero.
    // Three days with deliveries on one of them give three dayTotals, but rows only for that one
    // day.
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        ReceiptCount total;
        total.day = day;
        const auto found = byDay.constFind(day);
        if (found != byDay.constEnd()) {
            QStringList crops = found->keys();
            std::sort(crops.begin(), crops.end(), inCzechOrder);
            for (const QString &crop : std::as_const(crops)) {
                const ReceiptCount &cell = found->value(crop);
                overview.rows << cell;
                total.deliveries += cell.deliveries;
                total.crates += cell.crates;
            }
        }
        overview.dayTotals << total;
    }
    return overview;
}

} // namespace vorlina
