#pragma once

#include "crates/CrateStock.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

namespace vorlina {

namespace data {
class Connection;
}

// One delivery's crates, read by the delivery's key, with the stock rows of
// its stored crates.
struct DeliveryCrates {
    int id = 0;
    QString bedny;     // the crate list as stored
    QString lot;       // the delivery's PARTIECELA
    QList<int> stored; // the stored crates, each once, in stored order
    // The stored crates' stock rows as read; a crate without a row is absent.
    QHash<int, CrateRow> rows;
    // Stored crates that held another delivery's goods: their lot is neither
    // this delivery's nor one no other delivery has. They are not taken back,
    // nor emptied, without a question.
    QSet<int> foreign;
};

// The same with what a label shows of the delivery.
struct DeliveryCratesReading : DeliveryCrates {
    QString supplier, item; // NAZEVPODNI, NAZEVOSIVA
    QDate date;             // DATUM
};

// Reads a delivery, its stored crates and their stock rows once, in one
// read-only transaction with a consistent snapshot: whatever other stations
// write meanwhile, every statement sees the same moment. Writes nothing, locks
// nothing; throws DbError.
class DeliveryCratesReader {
public:
    explicit DeliveryCratesReader(data::Connection &connection) : m_connection(connection) {}

    // None when the delivery is gone.
    std::optional<DeliveryCratesReading> read(int id);
    // The same statements in whatever transaction the connection is in, or
    // none: each then reads the latest committed rows.
    std::optional<DeliveryCratesReading> readAsItStands(int id);

    // Runs between the delivery's statement and the stock's, inside the
    // snapshot; a seam for tests that write from another connection there.
    static std::function<void()> &betweenReads();

private:
    data::Connection &m_connection;
};

} // namespace vorlina
