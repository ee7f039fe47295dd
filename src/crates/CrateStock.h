#pragma once

#include "platform/data/Field.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace vorlina {

namespace data {
class Connection;
class Query;
} // namespace data

// The highest crate number; crates are numbered from 0.
constexpr int maxCrateNumber = 4300;
constexpr int crateCount = maxCrateNumber + 1;

// The crate a text names, typed or a crate list's item: ASCII digits only,
// with blanks (characters up to U+0020, as between a list's items) around them
// aside; leading zeros do not count; 0 to maxCrateNumber. None for anything
// else. Every reader of a crate number goes through this.
std::optional<int> crateNumberOf(QStringView text);

// crateNumberOf, for a number the clerk typed: throws std::invalid_argument
// with a Czech message when the text names no crate.
int parseCrateNumber(QStringView text);

// The crates a stored crate list names, in its order, as often as it names
// them: the items readCommaList reads, each read by crateNumberOf; an item
// that names no crate is left out.
QList<int> crateNumbersOf(const QString &list);

// What a crate's stock row says: empty (a balance of 0, or the type "0"),
// holding goods, or unknown (no balance recorded). A crate without a row is
// free.
enum class StockState : quint8 { Free, Holding, Unknown };

StockState stockState(bool balanceIsNull, double balance, const QString &type);

// One crate's row of sklpalety, as read.
struct CrateRow {
    int cislo = 0;
    QString zustatek; // the balance as stored; empty when NULL
    bool zustatekNull = true;
    double balance = 0;
    QString typzbozi;   // the type of goods; empty when NULL
    QString partiecela; // the lot
    QString mj;         // the unit
    QString nazevosiva; // the item
    QDate datumbal;     // the delivery date it was filled from
    QString ppohyb;     // when it was last filled or emptied, as stored
    QString cpc;        // the station that did it
    // The values as the clerk reads them: numbers with the workstation's
    // decimal separator, dates in its short form, NULL as the empty text.
    QString shownZustatek, shownLomeni, shownDatumbal;

    StockState state() const { return stockState(zustatekNull, balance, typzbozi); }
    // ppohyb as a moment; invalid when it is none. Read when asked: few rows
    // are ever shown with it, and a local time costs a look at the time zone.
    QDateTime ppohybAt() const { return data::isoDateTime(ppohyb); }
    // The same filling: nothing that marks a fill or an emptying has changed.
    bool sameFilling(const CrateRow &other) const;
};

// The stock of crates in sklpalety: every read that the crate window, the
// crate map, finding a crate and the crate list's write make. Throws DbError.
class CrateStock {
public:
    explicit CrateStock(data::Connection &connection) : m_connection(connection) {}

    // One crate's row; none when the stock has no row for it.
    std::optional<CrateRow> row(int crate);
    // The rows of the crates that have one, by ascending number; within a
    // transaction, locked for update when asked.
    QList<CrateRow> rows(const QList<int> &crates, bool forUpdate = false);
    // The rows whose lot (partiecela) is lot, by ascending number. The
    // server's collation may match more (case, trailing blanks): the caller
    // compares the text.
    QList<CrateRow> rowsOfLot(const QString &lot);

    // Every crate's row, in one statement, decoded when asked for.
    class Snapshot {
    public:
        Snapshot();
        ~Snapshot();
        Snapshot(Snapshot &&) noexcept;
        Snapshot &operator=(Snapshot &&) noexcept;

        StockState state(int crate) const { return m_state[size_t(crate)]; }
        std::optional<CrateRow> row(int crate) const;
        int count(StockState state) const;
        bool hasRow(int crate) const { return m_rowOf[size_t(crate)] >= 0; }

    private:
        friend class CrateStock;
        std::unique_ptr<data::Query> m_rows;
        std::array<int, crateCount> m_rowOf; // the result's row of each crate; -1: none
        std::array<StockState, crateCount> m_state;
    };
    Snapshot all();

    // "POZOR! Kontejner … Přepsat?": what the clerk is asked before a crate that
    // holds goods, or whose state is unknown, is taken over.
    static QString question(const CrateRow &row);
    // What the stock says of a crate, as one sentence.
    static QString sentence(const std::optional<CrateRow> &row);

private:
    data::Connection &m_connection;
};

} // namespace vorlina
