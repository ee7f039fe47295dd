/*
 * Reads, checks and writes rows of pp_bedny. A write passes check before its transaction begins,
 * then runs within allOrNothing and sets its look just before the commit, so that a commit whose
 * reply is lost can be judged by comparing the row with what was written. A correction compares
 * the locked row with what was shown before it updates; the list's change of one value leaves that
 * to lockAsShown. Column names become part of the SQL text and also name the parameters, while the
 * values are bound.
 */
#include "delivery/DeliveryWriter.h"

#include "common/AllOrNothing.h"
#include "platform/data/Query.h"
#include "platform/data/Transaction.h"
#include "platform/sys/Cp1250.h"

#include <stdexcept>

namespace vorlina {

namespace {

[[noreturn]] void refuse(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Each value is bound to the parameter named like its column, so the statements here write their
// placeholders as ":" plus the column name. The lists run in parallel: values needs an entry for
// each column.
void bind(data::Query &statement, const DeliveryValues &delivery)
{
    for (qsizetype i = 0; i < delivery.columns.size(); ++i)
        statement.setParam(delivery.columns[i], delivery.values[i]);
}

// Empty when the delivery carries no PARTIECELA; insert then leaves the lot out of its message.
QString lotOf(const DeliveryValues &delivery)
{
    const qsizetype at = delivery.columns.indexOf(QStringLiteral("PARTIECELA"));
    return at < 0 ? QString() : delivery.values[at].toString();
}

// Whether delivery id holds every value of delivery, compared by the server
// as it compares stored values; none when the row is not there. Read under the
// row's lock, within the look's transaction.
std::optional<bool> holds(data::Connection &connection, qint64 id, const DeliveryValues &delivery)
{
    QStringList same;
    // "<=>" is the null-safe comparison: null against null gives 1 where "=" would give null, so a
    // column written as null can still match. Joined by "and", the row yields 1 only when every
    // column matches.
    for (const QString &column : delivery.columns)
        same << column + QStringLiteral(" <=> :") + column;
    data::Query row(&connection);
    row.sql() << QStringLiteral("select ") + same.join(QStringLiteral(" and ")) + QStringLiteral(" as stejne")
              << QStringLiteral("from pp_bedny") << QStringLiteral("where id = :id for update");
    bind(row, delivery);
    row.setParam(QStringLiteral("id"), id);
    row.open();
    if (row.isEmpty())
        return std::nullopt;
    return row.field(0).asInteger() == 1;
}

// What finds out whether a new delivery landed: the row of the id its insert
// was given, with every value written.
UnsureWrite::Look lookForInsert(qint64 id, DeliveryValues delivery, QString landed)
{
    // The look can run after the write's own variables are gone, so it keeps copies of the values
    // and is handed the connection when called.
    return [id, delivery = std::move(delivery), landed = std::move(landed)](data::Connection &connection) {
        return lookUnderLocks(connection, [&] {
            const std::optional<bool> found = holds(connection, id, delivery);
            if (!found)
                return WriteFound{WriteFound::Outcome::NotLanded, {}};
            if (*found)
                return WriteFound{WriteFound::Outcome::Landed, landed};
            return WriteFound{
                WriteFound::Outcome::Unclear,
                QStringLiteral("V databázi je návoz č. %1, jak jej zápis očísloval, ale s jinými hodnotami: "
                               "jiná stanice jej mezitím změnila, nebo jde o jiný návoz. Zkontrolujte seznam "
                               "návozů; další „Zapsat“ zapíše návoz znovu.")
                    .arg(id)};
        });
    };
}

// What finds out whether a change of an existing delivery landed: its row
// holds every value written.
UnsureWrite::Look lookForChange(int id, DeliveryValues delivery, QString landed)
{
    return [id, delivery = std::move(delivery), landed = std::move(landed)](data::Connection &connection) {
        return lookUnderLocks(connection, [&] {
            // A missing row and a row with other values both count as not landed; unlike a new
            // delivery, a change has no unclear outcome.
            return holds(connection, id, delivery).value_or(false)
                       ? WriteFound{WriteFound::Outcome::Landed, landed}
                       : WriteFound{WriteFound::Outcome::NotLanded, {}};
        });
    };
}

QString columnInList(const QString &column)
{
    // The returned name goes into the SQL text, so an unknown one is refused before any statement
    // is built.
    const QString known = knownDeliveryColumn(column);
    if (known.isEmpty() || !DeliveryWriter::editableInList(known))
        refuse(QStringLiteral("Sloupec %1 v seznamu návozů měnit nelze: vyplňuje jej program.").arg(column));
    return known;
}

} // namespace

// Takes no lock, so the row may change right after; correct reads it again under one. Both pass
// the values through storedValue, which makes them comparable. The date is filled only when DATUM
// is among the columns, and otherwise stays invalid.
std::optional<StoredDelivery> DeliveryWriter::read(int id, const QStringList &columns)
{
    data::Query row(&m_connection);
    row.sql() << QStringLiteral("select ") + columns.join(QStringLiteral(", "))
              << QStringLiteral("from pp_bedny") << QStringLiteral("where id = :id");
    row.setParam(QStringLiteral("id"), id);
    row.open();
    if (row.isEmpty())
        return std::nullopt;
    StoredDelivery stored;
    for (const QString &column : columns)
        stored.values.insert(column, storedValue(row.fieldByName(column)));
    if (const data::Field *datum = row.findField(u"DATUM"))
        stored.datum = datum->asDate();
    return stored;
}

void DeliveryWriter::check(const DeliveryValues &delivery)
{
    data::Query sizes(&m_connection);
    // No row can match "1 = 0": the query brings back only the columns' descriptions, from which
    // the sizes are taken.
    sizes.sql() << QStringLiteral("select ") + delivery.columns.join(QStringLiteral(", "))
                << QStringLiteral("from pp_bedny") << QStringLiteral("where 1 = 0");
    sizes.open();
    for (qsizetype i = 0; i < delivery.columns.size(); ++i) {
        const QVariant &value = delivery.values[i];
        if (value.typeId() != QMetaType::QString)
            continue;
        qsizetype length = 0;
        try {
            length = cp1250::encode(value.toString()).size();
        } catch (const EncodingError &e) {
            refuse(QStringLiteral("Sloupec %1: %2").arg(delivery.columns[i], QString::fromUtf8(e.what())));
        }
        const int size = sizes.fieldByName(delivery.columns[i]).size();
        // The length is that of the encoded text, one byte a character in cp1250. For a column of
        // size 10, a text of 12 characters is refused and one of 10 passes; a size of 0 or less
        // sets no limit.
        if (size > 0 && length > size)
            refuse(
                QStringLiteral("Text „%1“ je pro sloupec %2 příliš dlouhý: má %3 znaků, vejde se nejvýše %4.")
                    .arg(value.toString(), delivery.columns[i])
                    .arg(length)
                    .arg(size));
    }
}

qint64 DeliveryWriter::insert(const DeliveryValues &delivery)
{
    check(delivery);
    const QString lot = lotOf(delivery);
    return allOrNothing(m_connection, [&](data::Transaction &transaction, UnsureWrite::Look &look) {
        data::Query insert(&m_connection);
        insert.sql() << QStringLiteral("insert into pp_bedny (") +
                            delivery.columns.join(QStringLiteral(", ")) + u')'
                     << QStringLiteral("values (:") + delivery.columns.join(QStringLiteral(", :")) + u')';
        bind(insert, delivery);
        insert.execSql();
        const qint64 id = insert.lastInsertId();
        // Has to be set before the commit, because the id and the values are needed exactly when
        // the commit itself fails to answer.
        look = lookForInsert(id, delivery,
                             lot.isEmpty() ? QStringLiteral("Nový návoz: zapsáno.")
                                           : QStringLiteral("Nový návoz (partie %1): zapsáno.").arg(lot));
        transaction.commit();
        return id;
    });
}

DeliveryWriter::Correction DeliveryWriter::correct(int id, const DeliveryValues &delivery,
                                                   const QHash<QString, QVariant> &shown)
{
    check(delivery);
    return allOrNothing(m_connection, [&](data::Transaction &transaction, UnsureWrite::Look &look) {
        Correction correction;
        data::Query row(&m_connection);
        // The lock of "for update" lasts until the transaction ends, so no other station can
        // change the row between the comparison and the update.
        row.sql() << QStringLiteral("select ") + delivery.columns.join(QStringLiteral(", "))
                  << QStringLiteral("from pp_bedny") << QStringLiteral("where id = :id for update");
        row.setParam(QStringLiteral("id"), id);
        row.open();
        if (row.isEmpty()) {
            correction.outcome = Correction::Outcome::Deleted;
            return correction;
        }
        // Runs on after the first difference, so that changed is complete and stored can serve as
        // shown for the next try. If "5" was shown and the row now holds "7", the column joins
        // changed and the method returns before the update.
        for (const QString &column : delivery.columns) {
            const QVariant now = storedValue(row.fieldByName(column));
            correction.stored.insert(column, now);
            if (now != shown.value(column))
                correction.changed << column;
        }
        if (!correction.changed.isEmpty()) {
            correction.outcome = Correction::Outcome::Changed;
            return correction;
        }
        QStringList assignments;
        for (const QString &column : delivery.columns)
            assignments << column + QStringLiteral(" = :") + column;
        data::Query update(&m_connection);
        update.sql() << QStringLiteral("update pp_bedny set ") + assignments.join(QStringLiteral(", "))
                     << QStringLiteral("where id = :id");
        bind(update, delivery);
        update.setParam(QStringLiteral("id"), id);
        update.execSql();
        look = lookForChange(id, delivery,
                             QStringLiteral("Oprava návozu (partie %1): zapsáno.").arg(lotOf(delivery)));
        transaction.commit();
        return correction;
    });
}

bool DeliveryWriter::editableInList(const QString &column)
{
    const QString known = knownDeliveryColumn(column);
    return !known.isEmpty() && known != u"PARTIECELA" && known != u"bedny";
}

void DeliveryWriter::correctInList(int id, const ShownRow &shown, const QString &column,
                                   const QVariant &value)
{
    const DeliveryValues change{{columnInList(column)}, {value}};
    check(change);
    allOrNothing(m_connection, [&](data::Transaction &transaction, UnsureWrite::Look &look) {
        // Has to precede the update in the same transaction. The lot taken from this row for the
        // message still holds after the update, since columnInList refuses PARTIECELA.
        const std::unique_ptr<data::Query> locked = lockAsShown(m_connection, id, shown);
        data::Query update(&m_connection);
        update.sql() << QStringLiteral("update pp_bedny set %1 = :%1").arg(change.columns.first())
                     << QStringLiteral("where id = :id");
        bind(update, change);
        update.setParam(QStringLiteral("id"), id);
        update.execSql();
        look = lookForChange(id, change,
                             QStringLiteral("Změna sloupce %1 návozu (partie %2) v seznamu: zapsáno.")
                                 .arg(change.columns.first(), locked->fieldByName(u"PARTIECELA").asString()));
        transaction.commit();
    });
}

// The insert names a single column and leaves the others to the table's defaults. That column is
// never PARTIECELA, so the message names no lot.
qint64 DeliveryWriter::insertInList(const QString &column, const QVariant &value)
{
    return insert(DeliveryValues{{columnInList(column)}, {value}});
}

} // namespace vorlina
