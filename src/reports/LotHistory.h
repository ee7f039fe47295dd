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

// What a crate holds now, by the stock rule (stockState), seen from one lot.
enum class CrateNow : quint8 {
    Free,     // no stock row, a balance of 0, or the type "0"
    ThisLot,  // holding goods of the lot
    OtherLot, // holding goods of another lot, or of none named
    Unknown,  // no balance recorded
};

struct LotCrate {
    int crate = 0;
    CrateNow state = CrateNow::Free;
    std::optional<CrateRow> stock; // its stock row; none when the stock has none

    // "volná", "drží tuto partii", "drží partii X", "drží zboží bez uvedené
    // partie", "neznámý stav (naposledy partie X)".
    QString stateText() const;
};

// A delivery of the lot, with the crates its list names (crateNumbersOf).
struct LotDelivery {
    int id = 0;
    QDate datum;
    QString dodavatel; // NAZEVPODNI
    QString polozka;   // NAZEVOSIVA
    QList<LotCrate> crates;
};

// "Historie partie": every delivery of a lot (PARTIECELA, compared exactly),
// oldest first, and what each of its crates holds now; and the crates the
// stock says hold the lot (or did, when their balance is unknown) that no
// delivery of the lot lists: what a recall must find.
struct LotHistory {
    QString lot;
    QList<LotDelivery> deliveries;
    QList<LotCrate> unlisted;

    int crateCount() const;          // listed crates, as often as listed
    int count(CrateNow state) const; // among the listed crates
};

CrateNow crateNow(const std::optional<CrateRow> &stock, const QString &lot);

// Reads the lot's history: its deliveries in one statement, the whole stock
// in one more, the stock rows of the lot in a third. Throws
// std::invalid_argument for an empty lot, DbError / EncodingError when a
// statement fails.
LotHistory readLotHistory(data::Connection &connection, const QString &lot);

// The deliveries' statement, with :lot, for the benchmark's bare run.
QString lotDeliveriesStatement();

} // namespace vorlina
