#pragma once

#include "common/DeliveryRow.h"
#include "common/PendingWrite.h"
#include "crates/CrateStock.h"
#include "crates/DeliveryCratesReader.h"

#include <QHash>
#include <QSet>

namespace vorlina {

// The crates of a list in the state the clerk accepted each in: typed or
// picked (and asked about when it held goods), or stored and seen when the
// window opened. A crate accepted without a stock row maps to none.
using AcceptedCrates = QHash<int, std::optional<CrateRow>>;

// Writes a delivery's crate list and marks its crates filled in the stock, in
// one transaction, after checking under the server's locks what other stations
// changed since the clerk looked; and empties a stored crate for "smazat". It
// asks nothing itself: it returns what the clerk must be asked. Every statement
// addresses the delivery by its key. Errors are thrown as DbError; those of a
// write say that nothing was written. A write whose commit's reply is lost
// throws UnsureWrite, with the look that finds out whether it landed. The
// statement file is written before a transaction begins, never under a lock.
class CrateListWriter {
public:
    CrateListWriter(data::Connection &connection, QString station);

    // Before each write that runs a stock statement, its text is written to
    // this file ("a.txt"); empty: none.
    void setStatementFile(const QString &path) { m_statementFile = path; }

    // The delivery and its stored crates; none when the delivery is gone.
    std::optional<DeliveryCrates> open(int id);
    // The stored crates the clerk has accepted by opening the window: all but
    // the foreign ones.
    static AcceptedCrates acceptedAtOpen(const DeliveryCrates &delivery);

    struct Question {
        int cislo = 0;
        CrateRow now;
        QString text; // "POZOR! Kontejner … Přepsat?"
    };
    // Writes list (the numbers in ascending order) as the delivery's crate
    // list and fills its crates with the delivery's values as the locked row
    // holds them, unless a listed crate holds goods (or an unknown balance) in
    // another state than the clerk accepted: then nothing is written and those
    // crates are returned, to be asked about with no lock held. Throws, writing
    // nothing, when the delivery is gone or its stored list is no longer the
    // one the window opened with.
    QList<Question> write(const DeliveryCrates &delivery, const QList<int> &list,
                          const AcceptedCrates &accepted);

    struct Emptying {
        bool emptied = true; // or there was nothing to empty
        QString lotNow;      // when not emptied: the lot the crate holds now
    };
    // "smazat" on a stored crate: empties it while its row is as the window
    // read it (and it was this delivery's), or while it holds the delivery's
    // current lot; otherwise leaves it and says what it holds.
    Emptying empty(const DeliveryCrates &delivery, int cislo);

    // Deleting a delivery from the main list: its row goes, and its stored
    // crates that still hold its lot are emptied as "smazat" empties a crate,
    // unless another delivery of that lot lists them too.
    struct Removal {
        int id = 0;
        QString lot;
        QList<int> stored;  // its stored crates, in stored order
        QList<int> emptied; // those to be emptied, by ascending number
    };
    // What deleting delivery id as the list showed it would do, read now.
    Removal planRemoval(int id, const ShownRow &shown);
    // "Delete record?", naming the stored crates and those to be emptied.
    static QString removalQuestion(const Removal &removal);
    // Deletes the delivery and empties the crates in one transaction, while
    // its row holds what the list showed and the crates to empty are still
    // those the clerk was told of; otherwise writes nothing and says why.
    void remove(const Removal &removal, const ShownRow &shown);

    // The statements' texts, as the statement file shows them.
    static QStringList markStatement(qsizetype crates);
    static QStringList emptyStatement(const QString &where);

private:
    // What a list's write did, to find out whether it landed.
    struct ListWritten {
        int id = 0;
        QString before, after; // the delivery's list before and as written
        QList<int> marked;     // the listed crates with a stock row
        QString stamp;         // their PPOHYB as the marking stored it
        QString station, lot;  // their CPC and PARTIECELA
    };
    static UnsureWrite::Look lookForList(ListWritten written);
    static UnsureWrite::Look lookForEmptying(int cislo);

    void logStatement(const QStringList &lines) const;
    Emptying emptyLocked(const DeliveryCrates &delivery, int cislo);
    // Fills the crates with the delivery at the locked row's values; returns
    // the moment stored with them (read from the first of withRow).
    QString markCrates(const QList<int> &crates, const QList<int> &withRow, const data::Query &delivery);
    // Of the stored crates, those holding lot that no other delivery of the lot lists.
    QList<int> toEmpty(int id, const QString &lot, const QList<int> &stored, bool forUpdate);

    data::Connection &m_connection;
    QString m_station;
    QString m_statementFile;
};

} // namespace vorlina
