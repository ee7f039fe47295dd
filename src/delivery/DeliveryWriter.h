#pragma once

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
// window showed it. It asks nothing itself; it says what the clerk must be
// told. Throws DbError for the server's errors and std::runtime_error (a
// Czech message) for values the columns cannot hold.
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
        QStringList changed;              // the columns another station changed
        QHash<QString, QVariant> stored;  // the row as it is now, to compare the next try with
    };
    // Writes the values over delivery id while its row holds what the window
    // showed (shown, as read()); in one transaction, under the row's lock.
    Correction correct(int id, const DeliveryValues &delivery, const QHash<QString, QVariant> &shown);

private:
    data::Connection &m_connection;
};

} // namespace vorlina
