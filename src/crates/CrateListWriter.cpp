#include "crates/CrateListWriter.h"

#include "common/AllOrNothing.h"
#include "common/CommaList.h"
#include "common/SqlDates.h"
#include "platform/data/Query.h"
#include "platform/data/Transaction.h"
#include "platform/sys/TextFile.h"

#include <algorithm>

namespace vorlina {

namespace {

bool holdsSomething(const CrateRow &row)
{
    return row.state() != StockState::Free;
}

} // namespace

CrateListWriter::CrateListWriter(data::Connection &connection, QString station)
    : m_connection(connection), m_station(std::move(station))
{
}

void CrateListWriter::logStatement(const QStringList &lines) const
{
    if (!m_statementFile.isEmpty())
        writeTextFile(m_statementFile, lines);
}

std::optional<DeliveryCrates> CrateListWriter::open(int id)
{
    data::Query row(&m_connection);
    row.sql() << QStringLiteral("select bedny, PARTIECELA from pp_bedny") << QStringLiteral("where id = :id");
    row.setParam(QStringLiteral("id"), id);
    row.open();
    if (row.isEmpty())
        return std::nullopt;
    DeliveryCrates delivery;
    delivery.id = id;
    delivery.bedny = row.fieldByName(u"bedny").asString();
    delivery.lot = row.fieldByName(u"PARTIECELA").asString();
    for (const QString &item : readCommaList(delivery.bedny))
        if (const std::optional<int> cislo = crateNumberOf(item); cislo && !delivery.stored.contains(*cislo))
            delivery.stored << *cislo;

    // A stored crate holding a lot other than the delivery's is still its own
    // when no other delivery has that lot (the delivery's lot was corrected
    // after the crate was filled); otherwise another delivery took it over.
    QStringList otherLots;
    for (const CrateRow &crate : CrateStock(m_connection).rows(delivery.stored)) {
        delivery.rows.insert(crate.cislo, crate);
        if (holdsSomething(crate) && crate.partiecela != delivery.lot && !otherLots.contains(crate.partiecela))
            otherLots << crate.partiecela;
    }
    if (otherLots.isEmpty())
        return delivery;
    data::Query others(&m_connection);
    others.sql() << QStringLiteral("select distinct PARTIECELA from pp_bedny")
                 << QStringLiteral("where id <> :id and PARTIECELA in (") +
                        others.setListParams(QStringLiteral("l"), otherLots) + u')';
    others.setParam(QStringLiteral("id"), id);
    others.open();
    QStringList ofOthers;
    for (others.first(); !others.eof(); others.next())
        ofOthers << others.field(0).asString();
    for (const CrateRow &crate : std::as_const(delivery.rows))
        if (holdsSomething(crate) && crate.partiecela != delivery.lot && ofOthers.contains(crate.partiecela))
            delivery.foreign.insert(crate.cislo);
    return delivery;
}

AcceptedCrates CrateListWriter::acceptedAtOpen(const DeliveryCrates &delivery)
{
    AcceptedCrates accepted;
    for (const int cislo : delivery.stored) {
        if (delivery.foreign.contains(cislo))
            continue;
        const auto row = delivery.rows.constFind(cislo);
        accepted.insert(cislo, row == delivery.rows.cend() ? std::nullopt : std::optional<CrateRow>(*row));
    }
    return accepted;
}

QList<CrateListWriter::Question> CrateListWriter::write(const DeliveryCrates &delivery, const QList<int> &list,
                                                        const AcceptedCrates &accepted)
{
    QStringList numbers;
    for (const int n : list)
        numbers << QString::number(n);
    const QString bedny = numbers.join(u',');

    return allOrNothing(m_connection, [&](data::Transaction &transaction) {
        data::Query locked(&m_connection);
        locked.sql() << QStringLiteral("select * from pp_bedny") << QStringLiteral("where id = :id for update");
        locked.setParam(QStringLiteral("id"), delivery.id);
        locked.open();
        if (locked.isEmpty())
            throw data::DbError(0, QStringLiteral("Návoz mezitím smazala jiná stanice."));
        // Written over, another station's list would leave its crates marked
        // with this delivery's lot but listed nowhere.
        if (const QString stored = locked.fieldByName(u"bedny").asString(); stored != delivery.bedny)
            throw data::DbError(0, QStringLiteral("Seznam beden tohoto návozu mezitím změnila jiná stanice "
                                                  "(nyní „%1“). Zavřete okno a otevřete je znovu.")
                                       .arg(stored));
        const QString lot = locked.fieldByName(u"PARTIECELA").asString();

        // The listed crates, and the stored ones left out of the list, locked
        // in ascending order.
        QList<int> crates = list;
        QList<int> leftOut;
        for (const int cislo : delivery.stored)
            if (!list.contains(cislo)) {
                crates << cislo;
                leftOut << cislo;
            }
        std::sort(crates.begin(), crates.end());
        crates.erase(std::unique(crates.begin(), crates.end()), crates.end());
        QList<Question> questions;
        for (const CrateRow &now : CrateStock(m_connection).rows(crates, true)) {
            if (!holdsSomething(now))
                continue;
            // A crate left out that another station has filled with this
            // delivery meanwhile would stay marked with the lot but listed nowhere.
            if (leftOut.contains(now.cislo)) {
                if (now.partiecela == lot)
                    throw data::DbError(0, QStringLiteral("Kontejner %1 mezitím znovu naplnila tímto návozem "
                                                          "jiná stanice. Zavřete okno a otevřete je znovu.")
                                               .arg(now.cislo));
                continue;
            }
            // Taken as the clerk accepted it; one never accepted (a crate of
            // another delivery when the window opened) while it holds this
            // delivery's lot.
            const auto seen = accepted.constFind(now.cislo);
            const bool unchanged = seen == accepted.cend() ? now.partiecela == lot
                                                           : seen->has_value() && (*seen)->sameFilling(now);
            if (!unchanged)
                questions << Question{now.cislo, now, CrateStock::question(now)};
        }
        if (!questions.isEmpty()) {
            transaction.rollback();
            return questions;
        }

        data::Query update(&m_connection);
        update.sql() << QStringLiteral("update pp_bedny set bedny = :bedny") << QStringLiteral("where id = :id");
        update.setParam(QStringLiteral("id"), delivery.id);
        if (bedny == delivery.bedny) {
            // The list stays as it was, and the server skips writing a row that
            // does not change. On a Galera cluster only written rows are checked
            // against other nodes' commits (the lock above is this node's alone),
            // so another station's new list for this delivery would pass
            // unseen and the crates marked here be listed nowhere. The row is
            // written, and then given back its list, within this transaction.
            update.setParam(QStringLiteral("bedny"), bedny + u' ');
            update.execSql();
        }
        update.setParam(QStringLiteral("bedny"), bedny);
        update.execSql();
        if (!list.isEmpty())
            markCrates(list, locked);
        transaction.commit();
        return QList<Question>();
    });
}

void CrateListWriter::markCrates(const QList<int> &crates, const data::Query &delivery)
{
    const auto value = [&](const char *column) { return delivery.fieldByName(QLatin1String(column)).asString(); };
    QString nazDru = value("NAZ_DRU");
    if (nazDru.isEmpty())
        nazDru = value("NAZEVPODNI");
    const data::Field &datum = delivery.fieldByName(u"DATUM");

    data::Query update(&m_connection);
    const QString markers = update.setListParams(QStringLiteral("c"), crates);
    update.sql()
        << QStringLiteral("update sklpalety set")
        << QStringLiteral("PARTIECELA = :partiecela, LOMENI = 0, STREDISKO = '12', TYPZBOZI = 'P',")
        << QStringLiteral("NAZ_DRU = :naz_dru, NAZ_ODRU = :naz_odru, STUPEN = :stupen, NAZEVOSIVA = :nazevosiva,")
        << QStringLiteral(
               "DATUMBAL = :datumbal, PPOHYB = NOW(), ZBYTEK = 0, ZUSTATEK = 1, PUVZUSTA = 1, CPC = :cpc")
        << QStringLiteral("where cislo in (") + markers + u')';
    update.setParam(QStringLiteral("partiecela"), value("PARTIECELA"));
    update.setParam(QStringLiteral("naz_dru"), nazDru);
    update.setParam(QStringLiteral("naz_odru"), value("NAZ_ODRU"));
    update.setParam(QStringLiteral("stupen"), value("STUPEN"));
    update.setParam(QStringLiteral("nazevosiva"), value("NAZEVOSIVA"));
    update.setParam(QStringLiteral("datumbal"), datum.isNull() ? QVariant() : QVariant(VratDatumMy(datum.asDate())));
    update.setParam(QStringLiteral("cpc"), m_station);
    logStatement(update.sql());
    update.execSql();
}

CrateListWriter::Emptying CrateListWriter::empty(const DeliveryCrates &delivery, int cislo)
{
    try {
        return emptyLocked(delivery, cislo);
    } catch (const data::DbError &e) {
        // "Zapsat" would not empty it: the clerk presses "smazat" again.
        if (data::Transaction::lostToAnother(e))
            throw data::DbError(e.code(),
                                QStringLiteral("Jiná stanice právě zapisovala tatáž data. Kontejner %1 "
                                               "nebyl vyprázdněn; stiskněte „smazat“ znovu.")
                                    .arg(cislo));
        throw;
    }
}

CrateListWriter::Emptying CrateListWriter::emptyLocked(const DeliveryCrates &delivery, int cislo)
{
    return allOrNothing(m_connection, [&](data::Transaction &transaction) {
        const QList<CrateRow> locked = CrateStock(m_connection).rows({cislo}, true);
        if (locked.isEmpty() || !holdsSomething(locked.first()))
            return Emptying{}; // nothing in it to empty
        const CrateRow &now = locked.first();

        data::Query lot(&m_connection);
        lot.sql() << QStringLiteral("select PARTIECELA from pp_bedny") << QStringLiteral("where id = :id");
        lot.setParam(QStringLiteral("id"), delivery.id);
        lot.open();
        const bool holdsTheDeliverysLot = !lot.isEmpty() && now.partiecela == lot.field(0).asString();
        const auto seen = delivery.rows.constFind(cislo);
        const bool asSeen =
            !delivery.foreign.contains(cislo) && seen != delivery.rows.cend() && seen->sameFilling(now);
        if (!asSeen && !holdsTheDeliverysLot) {
            transaction.rollback();
            return Emptying{false, now.partiecela};
        }

        data::Query update(&m_connection);
        update.sql() << QStringLiteral("update sklpalety set")
                     << QStringLiteral("PARTIECELA = '', LOMENI = 0, STREDISKO = '', TYPZBOZI = '',")
                     << QStringLiteral("ZBYTEK = 0, ZUSTATEK = 0, PUVZUSTA = 0")
                     << QStringLiteral("where cislo = :cislo");
        update.setParam(QStringLiteral("cislo"), QString::number(cislo));
        logStatement(update.sql());
        update.execSql();
        transaction.commit();
        return Emptying{};
    });
}

} // namespace vorlina
