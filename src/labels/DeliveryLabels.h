#pragma once

#include "labels/CrateLabel.h"

namespace vorlina {

namespace data {
class Connection;
}

// The labels of a delivery's stored crates, read by the delivery's key in one
// consistent reading (DeliveryCratesReader): its stored list in stored order,
// and the delivery's lot, supplier, item and date as the database holds them.
// A stored crate that the stock says another delivery has taken over gets no
// label. Reads only; throws DbError.
struct DeliveryLabels {
    bool found = false;       // false: the delivery is gone
    QList<CrateLabel> labels; // empty: no crate to label
    QList<int> takenOver;     // stored crates left out: another delivery holds them

    static DeliveryLabels read(data::Connection &connection, int id, const QString &station);
};

} // namespace vorlina
