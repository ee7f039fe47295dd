/*
 * Stores a delivery's crate list in pp_bedny and keeps the crates' rows in sklpalety in step with
 * it: marked when listed, emptied when taken out or when the delivery is deleted. Each writing
 * path logs its stock statement if it has one, then inside allOrNothing locks the rows, compares
 * them with what the clerk saw, and only then updates. Just before the commit it fills look with a
 * closure that can later tell from the data whether the write landed. A difference ends in an
 * exception, in questions for the clerk or in a refusal, with nothing written.
 */
#include "crates/CrateListWriter.h"

#include "common/AllOrNothing.h"
#include "common/DeliveryRow.h"
#include "common/SqlDates.h"
#include "platform/data/Query.h"
#include "platform/data/Transaction.h"
#include "platform/sys/TextFile.h"

#include <algorithm>

namespace vorlina {

namespace {

// Any state other than Free counts as filled. The questions in write, the early return in
// emptyLocked and the choice in toEmpty all rest on this one test.
bool holdsSomething(const CrateRow &row)
{
    return row.state() != StockState::Free;
}

// The crates a stored list names, each once, in stored order.
QList<int> cratesOfList(const QString &bedny)
{
    QList<int> crates;
    for (const int cislo : crateNumbersOf(bedny))
        if (!crates.contains(cislo))
            crates << cislo;
    return crates;
}

} // namespace

CrateListWriter::CrateListWriter(data::Connection &connection, QString station)
    : m_connection(connection), m_station(std::move(station))
{
}

// Written before the transaction begins, so that no row waits on the disk; a
// file that cannot be written stops the write before anything is.
void CrateListWriter::logStatement(const QStringList &lines) const
{
    // With no file name set, logging is off and the write goes on.
    if (m_statementFile.isEmpty())
        return;
    try {
        writeTextFile(m_statementFile, lines);
    } catch (const std::exception &e) {
        throw nothingWritten(e);
    }
}

// The window's opening reads as it always has, outside any transaction.
std::optional<DeliveryCrates> CrateListWriter::open(int id)
{
    std::optional<DeliveryCratesReading> read = DeliveryCratesReader(m_connection).readAsItStands(id);
    if (!read)
        return std::nullopt;
    return std::move(*read);
}

// The stored crates count as accepted in the state read at opening, so write asks about them again
// only if their filling has changed since. Crates in delivery.foreign get no entry, which makes
// write judge them by their lot instead.
AcceptedCrates CrateListWriter::acceptedAtOpen(const DeliveryCrates &delivery)
{
    AcceptedCrates accepted;
    for (const int cislo : delivery.stored) {
        if (delivery.foreign.contains(cislo))
            continue;
        const auto row = delivery.rows.constFind(cislo);
        // A crate without a stock row is entered as nullopt, which is not the same as having no
        // entry: if a filled row turns up later, write asks about it.
        accepted.insert(cislo, row == delivery.rows.cend() ? std::nullopt : std::optional<CrateRow>(*row));
    }
    return accepted;
}

// Returns an empty list when everything was written, or the questions to put to the clerk when
// nothing was. A deleted delivery or a list changed by another station is thrown as DbError.
QList<CrateListWriter::Question>
CrateListWriter::write(const DeliveryCrates &delivery, const QList<int> &list, const AcceptedCrates &accepted)
{
    QStringList numbers;
    for (const int n : list)
        numbers << QString::number(n);
    // The numbers are joined in the order given, so 3, 7, 12 becomes "3,7,12". The same text is
    // later compared with the stored one to see whether the list changes at all.
    const QString bedny = numbers.join(u',');
    // An empty list marks no crate, and its statement would end in an empty "in ()", so it is
    // neither logged here nor run below.
    if (!list.isEmpty())
        logStatement(markStatement(list.size()));

    return allOrNothing(m_connection, [&](data::Transaction &transaction, UnsureWrite::Look &look) {
        // The delivery row is locked before any crate row, and lookForList and remove keep the
        // same order. Reversing it in one place could make two stations wait for each other.
        const std::unique_ptr<data::Query> locked = lockDelivery(m_connection, delivery.id);
        if (locked->isEmpty())
            throw data::DbError(0, QStringLiteral("Návoz mezitím smazala jiná stanice."));
        // Written over, another station's list would leave its crates marked
        // with this delivery's lot but listed nowhere.
        if (const QString stored = locked->fieldByName(u"bedny").asString(); stored != delivery.bedny)
            throw data::DbError(0, QStringLiteral("Seznam beden tohoto návozu mezitím změnila jiná stanice "
                                                  "(nyní „%1“). Zavřete okno a otevřete je znovu.")
                                       .arg(stored));
        const QString lot = locked->fieldByName(u"PARTIECELA").asString();

        // The listed crates, and the stored ones left out of the list, locked
        // in ascending order.
        QList<int> crates = list;
        // With 3, 5, 7 stored and 5, 9 now listed, leftOut is 3, 7 and the rows locked are 3, 5,
        // 7, 9.
        QList<int> leftOut;
        for (const int cislo : delivery.stored)
            if (!list.contains(cislo)) {
                crates << cislo;
                leftOut << cislo;
            }
        // A common ascending order keeps two stations with overlapping crates from deadlocking.
        // The duplicates can only be dropped after the sort, since std::unique compares
        // neighbours.
        std::sort(crates.begin(), crates.end());
        crates.erase(std::unique(crates.begin(), crates.end()), crates.end());
        QList<Question> questions;
        QList<int> withRow; // the listed crates the stock has a row for
        for (const CrateRow &now : CrateStock(m_connection).rows(crates, true)) {
            if (list.contains(now.cislo))
                withRow << now.cislo;
            // A free crate can be taken without asking. It has already been noted in withRow,
            // because it will be marked like the others.
            if (!holdsSomething(now))
                continue;
            // A crate left out that another station has filled with this
            // delivery meanwhile would stay marked with the lot but listed nowhere.
            if (leftOut.contains(now.cislo)) {
                if (now.partiecela == lot)
                    throw data::DbError(0, QStringLiteral("Kontejner %1 mezitím znovu naplnila tímto návozem "
                                                          "jiná stanice. Zavřete okno a otevřete je znovu.")
                                               .arg(now.cislo));
                // A left-out crate that now holds another lot is no longer this delivery's concern
                // and stays as it is.
                continue;
            }
            // Taken as the clerk accepted it; one never accepted (a crate of
            // another delivery when the window opened) while it holds this
            // delivery's lot.
            const auto seen = accepted.constFind(now.cislo);
            // No entry: the crate must hold this delivery's lot. An entry of nullopt: any filling
            // is news and raises a question. An entry with a row: the filling must be the same as
            // the one accepted.
            const bool unchanged = seen == accepted.cend() ? now.partiecela == lot
                                                           : seen->has_value() && (*seen)->sameFilling(now);
            if (!unchanged)
                questions << Question{now.cislo, now, CrateStock::question(now)};
        }
        if (!questions.isEmpty()) {
            // The rollback releases the row locks before the questions go back, so no other
            // station waits while the clerk makes up his mind. All questions are collected first,
            // so one attempt brings up every changed crate.
            transaction.rollback();
            return questions;
        }

        data::Query update(&m_connection);
        update.sql() << QStringLiteral("update pp_bedny set bedny = :bedny")
                     << QStringLiteral("where id = :id");
        // The id is bound once and serves both runs of this query; only bedny is bound anew.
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
        // Keeps the list before and after, and only those crates that have a stock row, since a
        // crate without one cannot carry marks to look for later.
        ListWritten written{delivery.id, delivery.bedny, bedny, withRow, QString(), m_station, lot};
        if (!list.isEmpty())
            written.stamp = markCrates(list, withRow, *locked);
        // The look has to be in place before the commit, because a lost reply surfaces from the
        // commit call itself. The stamp must be set by then too, as written is moved away here.
        look = lookForList(std::move(written));
        transaction.commit();
        return QList<Question>();
    });
}

// Builds the text for a number of crates: for three it ends in "where cislo in (:c0, :c1, :c2)".
// The marker names have to agree with those setListParams binds for the prefix "c" in markCrates.
QStringList CrateListWriter::markStatement(qsizetype crates)
{
    QStringList markers;
    for (qsizetype i = 0; i < crates; ++i)
        markers << QStringLiteral(":c%1").arg(i);
    return {QStringLiteral("update sklpalety set"),
            QStringLiteral("PARTIECELA = :partiecela, LOMENI = 0, STREDISKO = '12', TYPZBOZI = 'P',"),
            QStringLiteral(
                "NAZ_DRU = :naz_dru, NAZ_ODRU = :naz_odru, STUPEN = :stupen, NAZEVOSIVA = :nazevosiva,"),
            QStringLiteral(
                "DATUMBAL = :datumbal, PPOHYB = NOW(), ZBYTEK = 0, ZUSTATEK = 1, PUVZUSTA = 1, CPC = :cpc"),
            QStringLiteral("where cislo in (") + markers.join(QStringLiteral(", ")) + u')'};
}

// The caller supplies the whole where clause, and it must not be left empty, or every row of the
// stock would be emptied. Columns not named here, such as NAZ_DRU, DATUMBAL and PPOHYB, keep their
// values.
QStringList CrateListWriter::emptyStatement(const QString &where)
{
    return {QStringLiteral("update sklpalety set"),
            QStringLiteral("PARTIECELA = '', LOMENI = 0, STREDISKO = '', TYPZBOZI = '',"),
            QStringLiteral("ZBYTEK = 0, ZUSTATEK = 0, PUVZUSTA = 0"), where};
}

// Copies the goods' data from the delivery row locked by write onto all the listed crates in one
// update. Returns the stored PPOHYB as text, or an empty string when no listed crate has a stock
// row.
QString CrateListWriter::markCrates(const QList<int> &crates, const QList<int> &withRow,
                                    const data::Query &delivery)
{
    const auto value = [&](const char *column) {
        return delivery.fieldByName(QLatin1String(column)).asString();
    };
    // NAZEVPODNI stands in when the delivery has no NAZ_DRU.
    QString nazDru = value("NAZ_DRU");
    if (nazDru.isEmpty())
        nazDru = value("NAZEVPODNI");
    const data::Field &datum = delivery.fieldByName(u"DATUM");

    data::Query update(&m_connection);
    update.setListParams(QStringLiteral("c"), crates);
    update.sql() = markStatement(crates.size());
    update.setParam(QStringLiteral("partiecela"), value("PARTIECELA"));
    update.setParam(QStringLiteral("naz_dru"), nazDru);
    update.setParam(QStringLiteral("naz_odru"), value("NAZ_ODRU"));
    update.setParam(QStringLiteral("stupen"), value("STUPEN"));
    update.setParam(QStringLiteral("nazevosiva"), value("NAZEVOSIVA"));
    // A delivery without a date stores NULL in DATUMBAL instead of a converted empty date.
    update.setParam(QStringLiteral("datumbal"),
                    datum.isNull() ? QVariant() : QVariant(VratDatumMy(datum.asDate())));
    update.setParam(QStringLiteral("cpc"), m_station);
    update.execSql();
    if (withRow.isEmpty())
        return QString();
    // The moment of the marking, as the server stored it: what tells this
    // write's marks from any other after a lost commit reply.
    data::Query stamp(&m_connection);
    // NOW() has one value throughout a statement, so the first marked crate speaks for all of
    // them. The read runs in the same transaction and therefore sees the update before it is
    // committed.
    stamp.sql() << QStringLiteral("select PPOHYB from sklpalety") << QStringLiteral("where cislo = :cislo");
    stamp.setParam(QStringLiteral("cislo"), withRow.first());
    stamp.open();
    return stamp.isEmpty() ? QString() : stamp.field(0).asString();
}

// The closure owns a copy of written and works on the connection it is handed, so it does not
// depend on this writer still existing. It locks the delivery first and then the crates in
// ascending order, as write does.
UnsureWrite::Look CrateListWriter::lookForList(ListWritten written)
{
    return [written = std::move(written)](data::Connection &connection) {
        return lookUnderLocks(connection, [&] {
            const std::unique_ptr<data::Query> delivery = lockDelivery(connection, written.id);
            if (delivery->isEmpty())
                return WriteFound{WriteFound::Outcome::Unclear,
                                  QStringLiteral("Návoz mezitím smazala jiná stanice.")};
            const QString now = delivery->fieldByName(u"bedny").asString();
            bool marked = false; // a crate carries this write's marks
            if (!written.marked.isEmpty()) {
                data::Query crates(&connection);
                const QString markers = crates.setListParams(QStringLiteral("c"), written.marked);
                crates.sql() << QStringLiteral("select cislo, PPOHYB, CPC, PARTIECELA from sklpalety")
                             << QStringLiteral("where cislo in (") + markers + u')'
                             << QStringLiteral("order by cislo for update");
                crates.open();
                // One crate with the same stamp, station and lot is proof enough, because the
                // marks and the list were committed together. The others may have been filled anew
                // since.
                for (crates.first(); !crates.eof() && !marked; crates.next())
                    marked = crates.fieldByName(u"PPOHYB").asString() == written.stamp &&
                             crates.fieldByName(u"CPC").asString() == written.station &&
                             crates.fieldByName(u"PARTIECELA").asString() == written.lot;
            }
            const QString landed = QStringLiteral("Seznam beden návozu (partie %1) „%2“: zapsáno.")
                                       .arg(written.lot, written.after);
            // Marks prove the write even if the list has changed again. Without them the new list
            // proves it only where it differs from the old: "3,7" turned into "3,7,9" does, "3,7"
            // written over "3,7" does not. With no marks to find and an unchanged list, both
            // outcomes look alike and count as landed.
            if (marked || (now == written.after && written.after != written.before) ||
                (written.marked.isEmpty() && written.after == written.before))
                return WriteFound{WriteFound::Outcome::Landed, landed};
            // This has to follow the test above: after rewriting an unchanged list the stored text
            // equals before in either case, and only the marks tell them apart.
            if (now == written.before)
                return WriteFound{WriteFound::Outcome::NotLanded, {}};
            // The list is neither the old nor the new one, so another station wrote over whichever
            // of them stood there.
            return WriteFound{
                WriteFound::Outcome::Unclear,
                QStringLiteral("Seznam beden tohoto návozu mezitím změnila jiná stanice (nyní "
                               "„%1“); zda se zapsal i seznam „%2“, nelze zjistit. Zavřete okno "
                               "a otevřete je znovu.")
                    .arg(now, written.after)};
        });
    };
}

CrateListWriter::Emptying CrateListWriter::empty(const DeliveryCrates &delivery, int cislo)
{
    logStatement(emptyStatement(QStringLiteral("where cislo = :cislo")));
    try {
        return emptyLocked(delivery, cislo);
    } catch (const UnsureWrite &) {
        // A lost commit reply must reach the caller unchanged: the message below says the crate
        // was not emptied, and here that is not known.
        throw;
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

// Empties the crate if it is filled as the window saw it, or if it holds the delivery's present
// lot. Otherwise it returns false together with the lot found, and the stock stays untouched.
CrateListWriter::Emptying CrateListWriter::emptyLocked(const DeliveryCrates &delivery, int cislo)
{
    return allOrNothing(m_connection, [&](data::Transaction &transaction, UnsureWrite::Look &look) {
        const QList<CrateRow> locked = CrateStock(m_connection).rows({cislo}, true);
        // A crate without a stock row, or one already free, gives the same result as one emptied
        // here.
        if (locked.isEmpty() || !holdsSomething(locked.first()))
            return Emptying{}; // nothing in it to empty
        const CrateRow &now = locked.first();

        data::Query lot(&m_connection);
        // The lot is read afresh instead of being taken from the window's copy. If the delivery is
        // gone, only a filling unchanged since the opening still allows the emptying.
        lot.sql() << QStringLiteral("select PARTIECELA from pp_bedny") << QStringLiteral("where id = :id");
        lot.setParam(QStringLiteral("id"), delivery.id);
        lot.open();
        const bool holdsTheDeliverysLot = !lot.isEmpty() && now.partiecela == lot.field(0).asString();
        const auto seen = delivery.rows.constFind(cislo);
        // A foreign crate never passes as seen, even if its row has not changed; it can be emptied
        // only by holding this delivery's lot.
        const bool asSeen =
            !delivery.foreign.contains(cislo) && seen != delivery.rows.cend() && seen->sameFilling(now);
        if (!asSeen && !holdsTheDeliverysLot) {
            transaction.rollback();
            return Emptying{false, now.partiecela};
        }

        data::Query update(&m_connection);
        update.sql() = emptyStatement(QStringLiteral("where cislo = :cislo"));
        update.setParam(QStringLiteral("cislo"), QString::number(cislo));
        update.execSql();
        look = lookForEmptying(cislo);
        transaction.commit();
        return Emptying{};
    });
}

// A crate emptied is free now.
UnsureWrite::Look CrateListWriter::lookForEmptying(int cislo)
{
    return [cislo](data::Connection &connection) {
        return lookUnderLocks(connection, [&] {
            const QList<CrateRow> now = CrateStock(connection).rows({cislo}, true);
            // The crate's state alone decides. A row that has disappeared counts as not landed.
            if (!now.isEmpty() && !holdsSomething(now.first()))
                return WriteFound{WriteFound::Outcome::Landed,
                                  QStringLiteral("Vyprázdnění kontejneru %1: zapsáno.").arg(cislo)};
            return WriteFound{WriteFound::Outcome::NotLanded, {}};
        });
    };
}

// Picks the stored crates that still hold the lot and that no other delivery of that lot lists.
// With 7, 3, 5 stored, 3 and 5 holding the lot and another such delivery listing 5, only 3
// remains. With forUpdate the stock rows are also locked.
QList<int> CrateListWriter::toEmpty(int id, const QString &lot, const QList<int> &stored, bool forUpdate)
{
    QList<int> sorted = stored;
    // Sorted so that the locks are taken in ascending order, and so that planRemoval and remove,
    // whose results are compared as whole lists, ask for the crates alike.
    std::sort(sorted.begin(), sorted.end());
    QList<int> holding;
    for (const CrateRow &row : CrateStock(m_connection).rows(sorted, forUpdate))
        if (holdsSomething(row) && row.partiecela == lot)
            holding << row.cislo;
    if (holding.isEmpty())
        return holding;
    // A crate another delivery of the same lot lists holds that delivery's
    // goods as well: it stays.
    data::Query others(&m_connection);
    others.sql() << QStringLiteral("select bedny from pp_bedny")
                 << QStringLiteral("where PARTIECELA = :lot and id <> :id");
    others.setParam(QStringLiteral("lot"), lot);
    others.setParam(QStringLiteral("id"), id);
    others.open();
    for (others.first(); !others.eof(); others.next())
        for (const int cislo : cratesOfList(others.field(0).asString()))
            holding.removeAll(cislo);
    return holding;
}

// Reads without locks, since the clerk has yet to answer the question built from this plan. For
// that reason remove works the crates out again under locks.
CrateListWriter::Removal CrateListWriter::planRemoval(int id, const ShownRow &shown)
{
    Removal removal;
    removal.id = id;
    removal.lot = shown.value(QStringLiteral("PARTIECELA")).toString();
    removal.stored = cratesOfList(shown.value(QStringLiteral("bedny")).toString());
    removal.emptied = toEmpty(id, removal.lot, removal.stored, false);
    return removal;
}

QString CrateListWriter::removalQuestion(const Removal &removal)
{
    QString question = QStringLiteral("Delete record?");
    // Without stored crates the stock is not affected, and the bare question is enough.
    if (removal.stored.isEmpty())
        return question;
    const auto numbers = [](const QList<int> &crates) {
        QStringList texts;
        for (const int cislo : crates)
            texts << QString::number(cislo);
        return texts.join(QStringLiteral(", "));
    };
    question += QStringLiteral("\rNávoz má uložené bedny %1.").arg(numbers(removal.stored));
    if (removal.emptied.isEmpty())
        return question + QStringLiteral("\rŽádná z nich už nedrží jeho partii %1: ve skladu se nic nezmění.")
                              .arg(removal.lot);
    return question + QStringLiteral("\rVyprázdní se ty, které ještě drží jeho partii %1: %2.")
                          .arg(removal.lot, numbers(removal.emptied));
}

// Deletes the delivery and empties exactly the crates the clerk was told about. If the set worked
// out under locks differs from the plan in any crate, it throws and nothing is deleted.
void CrateListWriter::remove(const Removal &removal, const ShownRow &shown)
{
    QStringList markers;
    for (qsizetype i = 0; i < removal.emptied.size(); ++i)
        markers << QStringLiteral(":c%1").arg(i);
    // The text that is logged is also the one executed. With no crates to empty it would hold an
    // empty "in ()", so both uses are guarded.
    const QStringList emptying =
        emptyStatement(QStringLiteral("where cislo in (") + markers.join(QStringLiteral(", ")) + u')');
    if (!removal.emptied.isEmpty())
        logStatement(emptying);

    allOrNothing(m_connection, [&](data::Transaction &transaction, UnsureWrite::Look &look) {
        const std::unique_ptr<data::Query> locked = lockAsShown(m_connection, removal.id, shown);
        const QString lot = locked->fieldByName(u"PARTIECELA").asString();
        // The lot comes from the locked row, and the crates' rows are locked by this call, so the
        // comparison still holds when the update runs.
        if (toEmpty(removal.id, lot, removal.stored, true) != removal.emptied)
            throw data::DbError(0, QStringLiteral("Bedny návozu se mezitím ve skladu změnily. Smažte návoz "
                                                  "znovu: otázka řekne, které se vyprázdní."));

        data::Query remove(&m_connection);
        remove.sql() << QStringLiteral("delete from pp_bedny") << QStringLiteral("where id = :id");
        remove.setParam(QStringLiteral("id"), removal.id);
        remove.execSql();
        if (!removal.emptied.isEmpty()) {
            data::Query update(&m_connection);
            update.setListParams(QStringLiteral("c"), removal.emptied);
            update.sql() = emptying;
            update.execSql();
        }
        // The missing delivery row is evidence enough for the crates as well, because the delete
        // and the emptying share one transaction. The id and the lot are captured by value, as the
        // closure can be called after this function has ended.
        look = [id = removal.id, lot](data::Connection &connection) {
            return lookUnderLocks(connection, [&] {
                return lockDelivery(connection, id)->isEmpty()
                           ? WriteFound{WriteFound::Outcome::Landed,
                                        QStringLiteral("Smazání návozu (partie %1): zapsáno.").arg(lot)}
                           : WriteFound{WriteFound::Outcome::NotLanded, {}};
            });
        };
        transaction.commit();
    });
}

} // namespace vorlina
