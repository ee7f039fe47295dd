/*
 * Puts together where the crates of one lot were delivered and what they hold now. The deliveries
 * are read first and the crate numbers parsed from their lists; then one snapshot of the stock
 * gives each listed crate its state. Last, the stock rows naming the lot are searched for crates
 * that no delivery listed. The counts and the state text work on the finished result and read
 * nothing from the database.
 */
#include "reports/LotHistory.h"

#include "platform/data/Query.h"

#include <QHash>
#include <QSet>
#include <stdexcept>

namespace vorlina {

// Unknown leaves the switch and shares the text after it, which names the last lot if the stock
// row has one.
QString LotCrate::stateText() const
{
    switch (state) {
    case CrateNow::Free:
        return QStringLiteral("volná");
    case CrateNow::ThisLot:
        return QStringLiteral("drží tuto partii");
    case CrateNow::OtherLot:
        return stock && !stock->partiecela.isEmpty() ? QStringLiteral("drží partii %1").arg(stock->partiecela)
                                                     : QStringLiteral("drží zboží bez uvedené partie");
    case CrateNow::Unknown:
        break;
    }
    return stock && !stock->partiecela.isEmpty()
               ? QStringLiteral("neznámý stav (naposledy partie %1)").arg(stock->partiecela)
               : QStringLiteral("neznámý stav");
}

// A crate listed in two deliveries counts twice here, as it does in count(), so the four states
// add up to this number.
int LotHistory::crateCount() const
{
    int n = 0;
    for (const LotDelivery &d : deliveries)
        n += int(d.crates.size());
    return n;
}

int LotHistory::count(CrateNow state) const
{
    int n = 0;
    for (const LotDelivery &d : deliveries)
        for (const LotCrate &c : d.crates)
            n += c.state == state ? 1 : 0;
    return n;
}

// The balance decides before the lot does: a row that still names the lot but is free gives Free.
// Only a crate that holds something is compared by lot, to the exact text.
CrateNow crateNow(const std::optional<CrateRow> &stock, const QString &lot)
{
    if (!stock)
        return CrateNow::Free;
    switch (stock->state()) {
    case StockState::Free:
        return CrateNow::Free;
    case StockState::Unknown:
        return CrateNow::Unknown;
    case StockState::Holding:
        break;
    }
    return stock->partiecela == lot ? CrateNow::ThisLot : CrateNow::OtherLot;
}

QString lotDeliveriesStatement()
{
    return QStringLiteral("select id, DATUM, NAZEVPODNI, NAZEVOSIVA, PARTIECELA, bedny from pp_bedny\n"
                          "where PARTIECELA = :lot\n"
                          "order by DATUM, poradi");
}

LotHistory readLotHistory(data::Connection &connection, const QString &lot)
{
    if (lot.trimmed().isEmpty())
        throw std::invalid_argument("Zadejte partii.");
    LotHistory history;
    history.lot = lot;

    data::Query query(&connection);
    query.setSql(lotDeliveriesStatement().split(u'\n'));
    query.setParam(QStringLiteral("lot"), lot);
    query.open();
    QList<int> listed;
    if (!query.isEmpty()) {
        const data::Field &id = query.fieldByName(u"id"), &datum = query.fieldByName(u"DATUM"),
                          &dodavatel = query.fieldByName(u"NAZEVPODNI"),
                          &polozka = query.fieldByName(u"NAZEVOSIVA"),
                          &partie = query.fieldByName(u"PARTIECELA"), &bedny = query.fieldByName(u"bedny");
        for (query.first(); !query.eof(); query.next()) {
            // The server's collation ignores trailing blanks; a lot is the same text.
            if (partie.asString() != lot)
                continue;
            LotDelivery delivery{
                id.asInteger(), datum.asDate(), dodavatel.asString(), polozka.asString(), {}};
            // Free is a placeholder here; the state is set below from the stock snapshot.
            for (const int crate : crateNumbersOf(bedny.asString())) {
                delivery.crates << LotCrate{crate, CrateNow::Free, std::nullopt};
                listed << crate;
            }
            history.deliveries << delivery;
        }
    }

    // The whole stock in one statement (at most 4301 short rows): a lot of a
    // season lists thousands of crates, too many to name one by one.
    CrateStock stock(connection);
    const CrateStock::Snapshot now = stock.all();
    // A crate can come back in several deliveries of the lot. Its row is looked up once and the
    // result, also that of a crate without a row, is used again.
    QHash<int, std::optional<CrateRow>> rows;
    for (LotDelivery &delivery : history.deliveries)
        for (LotCrate &crate : delivery.crates) {
            auto found = rows.find(crate.crate);
            if (found == rows.end())
                found = rows.insert(crate.crate, now.row(crate.crate));
            crate.stock = *found;
            crate.state = crateNow(crate.stock, lot);
        }

    // Built from accepted deliveries only, so a crate listed just under a lot that differs in
    // trailing blanks can still turn up as unlisted.
    const QSet<int> listedSet(listed.cbegin(), listed.cend());
    for (const CrateRow &row : stock.rowsOfLot(lot)) {
        if (row.partiecela != lot || listedSet.contains(row.cislo))
            continue;
        const CrateNow state = crateNow(row, lot);
        // A crate emptied since then may still name the lot in its row; it holds nothing to be
        // found and is left out.
        if (state == CrateNow::ThisLot || state == CrateNow::Unknown)
            history.unlisted << LotCrate{row.cislo, state, row};
    }
    return history;
}

} // namespace vorlina
