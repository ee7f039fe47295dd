#include "crates/CrateFinder.h"

#include "platform/data/Query.h"

#include <stdexcept>

namespace vorlina {

int parseCrateNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    const auto invalid = [] {
        return std::invalid_argument(
            QStringLiteral("Číslo bedny musí být celé číslo od 0 do %1.").arg(maxCrateNumber).toStdString());
    };
    if (trimmed.isEmpty() || trimmed.size() > 9)
        throw invalid();
    for (const QChar c : trimmed)
        if (c < u'0' || c > u'9')
            throw invalid();
    const int number = trimmed.toInt();
    if (number > maxCrateNumber)
        throw invalid();
    return number;
}

QList<CrateDelivery> findCrateDeliveries(data::Connection &connection, int crate)
{
    // The list's separators become commas, so ",0*N," finds the item N. The LIKE
    // spares the pattern match for lists that cannot hold N at all.
    data::Query query(&connection);
    query.sql() << QStringLiteral("select id, DATUM, PARTIECELA, NAZEVPODNI from pp_bedny")
                << QStringLiteral("where bedny like concat('%', :n, '%')")
                << QStringLiteral("  and concat(',', replace(replace(bedny, ' ', ','), char(9), ','), ',')")
                << QStringLiteral("      regexp concat(',0*', :n, ',')")
                << QStringLiteral("order by poradi DESC");
    query.setParam(QStringLiteral("n"), QString::number(crate));
    query.open();
    QList<CrateDelivery> found;
    for (query.first(); !query.eof(); query.next())
        found.append({query.fieldByName(u"id").asInteger(), query.fieldByName(u"DATUM").asDate(),
                      query.fieldByName(u"PARTIECELA").asString(),
                      query.fieldByName(u"NAZEVPODNI").asString()});
    return found;
}

CrateStock crateStock(data::Connection &connection, int crate)
{
    data::Query query(&connection);
    query.sql() << QStringLiteral(
        "select zustatek, typzbozi, partiecela from sklpalety where cislo = :cislo");
    query.setParam(QStringLiteral("cislo"), crate);
    query.open();
    CrateStock stock;
    if (query.isEmpty())
        return stock;
    stock.hasRow = true;
    stock.partie = query.fieldByName(u"partiecela").asString();
    const data::Field &zustatek = query.fieldByName(u"zustatek");
    stock.holdsGoods =
        stockHoldsGoods(zustatek.isNull(), zustatek.asFloat(), query.fieldByName(u"typzbozi").asString());
    return stock;
}

bool stockHoldsGoods(bool balanceIsNull, double balance, const QString &type)
{
    return !(!balanceIsNull && balance == 0) && type != u"0";
}

QString crateStockText(const CrateStock &stock)
{
    if (!stock.hasRow)
        return QStringLiteral("Sklad beden ji neeviduje.");
    if (!stock.holdsGoods)
        return QStringLiteral("Podle skladu je volná.");
    return QStringLiteral("Podle skladu drží partii %1.").arg(stock.partie);
}

QString crateNotFoundText(int crate, const CrateStock &stock)
{
    return QStringLiteral("Bedna %1 není v seznamu žádného návozu.").arg(crate) + u'\r' +
           crateStockText(stock);
}

} // namespace vorlina
