#pragma once

#include "crates/CrateStock.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace vorlina {

namespace data {
class Connection;
}

// A delivery whose crate list holds a crate.
struct CrateDelivery {
    int id = 0;
    QDate datum;
    QString partie;    // PARTIECELA
    QString dodavatel; // NAZEVPODNI
};

// Every delivery whose bedny list holds crate, newest first. The server does the
// matching: items are separated by commas, blanks or tabs, and leading zeros do
// not count. Throws DbError.
QList<CrateDelivery> findCrateDeliveries(data::Connection &connection, int crate);

// What the clerk is told of a crate that no delivery lists, by its stock row.
QString crateNotFoundText(int crate, const std::optional<CrateRow> &stock);

} // namespace vorlina
