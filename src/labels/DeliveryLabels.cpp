#include "labels/DeliveryLabels.h"

#include "crates/CrateListWriter.h"
#include "platform/data/Query.h"

namespace vorlina {

DeliveryLabels DeliveryLabels::read(data::Connection &connection, int id, const QString &station)
{
    DeliveryLabels result;
    const std::optional<DeliveryCrates> crates = CrateListWriter(connection, station).open(id);
    if (!crates)
        return result;
    data::Query row(&connection);
    row.sql() << QStringLiteral("select DATUM, NAZEVPODNI, NAZEVOSIVA from pp_bedny")
              << QStringLiteral("where id = :id");
    row.setParam(QStringLiteral("id"), id);
    row.open();
    if (row.isEmpty())
        return result;
    result.found = true;
    for (const int crate : crates->stored) {
        if (crates->foreign.contains(crate)) {
            result.takenOver << crate;
            continue;
        }
        CrateLabel label;
        label.crate = QString::number(crate);
        label.lot = crates->lot;
        label.supplier = row.fieldByName(u"NAZEVPODNI").asString();
        label.item = row.fieldByName(u"NAZEVOSIVA").asString();
        label.date = row.fieldByName(u"DATUM").asDate();
        label.station = station;
        result.labels << label;
    }
    return result;
}

} // namespace vorlina
