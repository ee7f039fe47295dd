/*
 * Makes one label for each stored crate of a delivery, with the delivery's data copied into it. A
 * delivery that is not there leaves found false, which tells it from one without crates.
 */
#include "labels/DeliveryLabels.h"

#include "crates/DeliveryCratesReader.h"

namespace vorlina {

DeliveryLabels DeliveryLabels::read(data::Connection &connection, int id, const QString &station)
{
    DeliveryLabels result;
    const std::optional<DeliveryCratesReading> delivery = DeliveryCratesReader(connection).read(id);
    if (!delivery)
        return result;
    result.found = true;
    for (const int crate : delivery->stored) {
        // The crate's number is still reported in takenOver, so the caller can tell the clerk why
        // its label is missing.
        if (delivery->foreign.contains(crate)) {
            result.takenOver << crate;
            continue;
        }
        CrateLabel label;
        label.crate = QString::number(crate);
        label.lot = delivery->lot;
        label.supplier = delivery->supplier;
        label.item = delivery->item;
        label.date = delivery->date;
        label.station = station;
        result.labels << label;
    }
    return result;
}

} // namespace vorlina
