#pragma once

#include "common/DeliveryRow.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace vorlina {

namespace data {
class Connection;
}

// One delivery's values as the entry window writes them: column names of
// pp_bedny and their values (a text, a whole number, a date text), in order.
struct DeliveryValues {
    QStringList columns;
    QList<QVariant> values;
};

// A delivery as stored: each column's value as text, or null, as a
// correction compares it; and its date.
struct StoredDelivery {
    QHash<QString, QVariant> values;
    QDate datum;
};

// Writes deliveries of pp_bedny: a new one, and a correction that checks under
// the row's lock whether another station changed or deleted the row since the
// window showed it; and the main list's changes of one value. It asks nothing
// itself; it says what the clerk must be told. Throws DbError for the server's
// errors and std::runtime_error (a Czech message) for values the columns
// cannot hold. A write whose commit's reply is lost throws UnsureWrite, with
// the look that finds out whether the row holds what was written.
class DeliveryWriter {
public:
    explicit DeliveryWriter(data::Connection &connection) : m_connection(connection) {}

    // The delivery's columns as stored; none when it is gone.
    std::optional<StoredDelivery> read(int id, const QStringList &columns);

    // Refuses a text longer than its column, or with a character the
    // connection's code page cannot hold, before anything is written.
    void check(const DeliveryValues &delivery);

    // Inserts a new delivery; returns its id.
    qint64 insert(const DeliveryValues &delivery);

    struct Correction {
        enum class Outcome { Written, Deleted, Changed } outcome = Outcome::Written;
        QStringList changed;             // the columns another station changed
        QHash<QString, QVariant> stored; // the row as it is now, to compare the next try with
    };
    // Writes the values over delivery id while its row holds what the window
    // showed (shown, as read()); in one transaction, under the row's lock.
    Correction correct(int id, const DeliveryValues &delivery, const QHash<QString, QVariant> &shown);

    // Whether the main list lets the clerk change a column: the known columns
    // but the lot and the crate list, which the program alone fills (the
    // crates hold the lot they were filled with).
    static bool editableInList(const QString &column);
    // The main list's change of one value: written while delivery id holds
    // every known column as the list showed it; otherwise nothing is written
    // and the error names the columns another station changed.
    void correctInList(int id, const ShownRow &shown, const QString &column, const QVariant &value);
    // A new delivery typed into the main list: its first value. Returns its id.
    qint64 insertInList(const QString &column, const QVariant &value);

private:
    data::Connection &m_connection;
};

} // namespace vorlina
