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

// Every delivery whose bedny list holds crate, as crateNumbersOf reads the list,
// newest first. The server passes on the lists that may hold it (crateListLike
// and crateListRegexp); each is read here by the rule. Throws DbError.
QList<CrateDelivery> findCrateDeliveries(data::Connection &connection, int crate);

// The server's coarse match: every list that holds the crate matches both
// patterns. A list that holds it has an item of blanks, zeros and the crate's
// digits, copied as they stand from the stored text (quotes around the item
// aside), with no digit before or after it.
QString crateListLike(int crate);   // for LIKE: the digits anywhere
QString crateListRegexp(int crate); // for REGEXP: the digits after zeros, between non-digits

// What the clerk is told of a crate that no delivery lists, by its stock row.
QString crateNotFoundText(int crate, const std::optional<CrateRow> &stock);

} // namespace vorlina
