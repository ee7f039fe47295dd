#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace vorlina {

namespace data {
class Connection;
}

// The highest crate number.
constexpr int maxCrateNumber = 4300;

// A crate number as the clerk types it: digits only, 0 to maxCrateNumber.
// Throws std::invalid_argument with a Czech message for anything else.
int parseCrateNumber(const QString &text);

// A delivery whose crate list holds a crate.
struct CrateDelivery {
    int id = 0;
    QDate datum;
    QString partie;    // PARTIECELA
    QString dodavatel; // NAZEVPODNI
};

// What the stock says of a crate: no row, or the row's lot and whether it holds goods.
struct CrateStock {
    bool hasRow = false;
    bool holdsGoods = false; // zustatek not 0 and type not "0"
    QString partie;
};

// Every delivery whose bedny list holds crate, newest first. The server does the
// matching: items are separated by commas, blanks or tabs, and leading zeros do
// not count. Throws DbError.
QList<CrateDelivery> findCrateDeliveries(data::Connection &connection, int crate);

// The crate's row in sklpalety. Throws DbError.
CrateStock crateStock(data::Connection &connection, int crate);

// Whether a stock row holds goods: a balance of 0 or the type "0" make an empty
// crate; a NULL balance or any other type count as goods held.
bool stockHoldsGoods(bool balanceIsNull, double balance, const QString &type);

// What the stock says of a crate, as one sentence.
QString crateStockText(const CrateStock &stock);

// What the clerk is told of a crate that no delivery lists, by its stock row.
QString crateNotFoundText(int crate, const CrateStock &stock);

} // namespace vorlina
