/*
 * Finds the deliveries whose stored crate list names a given crate, and words the answer when
 * there is none. The server narrows the rows with two text patterns built from the number, then
 * crateNumbersOf parses each remaining list and has the last word.
 */
#include "crates/CrateFinder.h"

#include "platform/data/Query.h"

namespace vorlina {

QString crateListLike(int crate)
{
    return u'%' + QString::number(crate) + u'%';
}

QString crateListRegexp(int crate)
{
    // For crate 12 the list "3,012" matches, while "112" and "120" pass the LIKE but fail here
    // because a digit touches the number.
    return QStringLiteral("(^|[^0-9])0*%1([^0-9]|$)").arg(crate);
}

QList<CrateDelivery> findCrateDeliveries(data::Connection &connection, int crate)
{
    // The LIKE spares the pattern match for lists that cannot hold the crate at
    // all; what both let through is read by the rule.
    data::Query query(&connection);
    query.sql() << QStringLiteral("select id, DATUM, PARTIECELA, NAZEVPODNI, bedny from pp_bedny")
                << QStringLiteral("where bedny like :like and bedny regexp :pattern")
                << QStringLiteral("order by poradi DESC");
    query.setParam(QStringLiteral("like"), crateListLike(crate));
    query.setParam(QStringLiteral("pattern"), crateListRegexp(crate));
    query.open();
    QList<CrateDelivery> found;
    if (query.isEmpty())
        return found;
    const data::Field &id = query.fieldByName(u"id"), &datum = query.fieldByName(u"DATUM"),
                      &partie = query.fieldByName(u"PARTIECELA"),
                      &dodavatel = query.fieldByName(u"NAZEVPODNI"), &bedny = query.fieldByName(u"bedny");
    // Rows are appended as the query returns them, so the result keeps the descending poradi
    // order.
    for (query.first(); !query.eof(); query.next())
        if (crateNumbersOf(bedny.asString()).contains(crate))
            found.append({id.asInteger(), datum.asDate(), partie.asString(), dodavatel.asString()});
    return found;
}

QString crateNotFoundText(int crate, const std::optional<CrateRow> &stock)
{
    return QStringLiteral("Bedna %1 není v seznamu žádného návozu.").arg(crate) + u'\r' +
           CrateStock::sentence(stock);
}

} // namespace vorlina
