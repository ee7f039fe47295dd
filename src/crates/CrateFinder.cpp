#include "crates/CrateFinder.h"

#include "platform/data/Query.h"


namespace vorlina {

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

QString crateNotFoundText(int crate, const std::optional<CrateRow> &stock)
{
    return QStringLiteral("Bedna %1 není v seznamu žádného návozu.").arg(crate) + u'\r' +
           CrateStock::sentence(stock);
}

} // namespace vorlina
