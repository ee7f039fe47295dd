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

// A stored value as a correction compares it: the text as stored, or null.
QVariant storedValue(const data::Field &field)
{
    return field.isNull() ? QVariant() : QVariant(field.asString());
}

void bind(data::Query &statement, const DeliveryValues &delivery)
{
    for (qsizetype i = 0; i < delivery.columns.size(); ++i)
        statement.setParam(delivery.columns[i], delivery.values[i]);
}

} // namespace

std::optional<StoredDelivery> DeliveryWriter::read(int id, const QStringList &columns)
{
    data::Query row(&m_connection);
    row.sql() << QStringLiteral("select ") + columns.join(QStringLiteral(", ")) << QStringLiteral("from pp_bedny")
              << QStringLiteral("where id = :id");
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
        if (size > 0 && length > size)
            refuse(QStringLiteral("Text „%1“ je pro sloupec %2 příliš dlouhý: má %3 znaků, vejde se nejvýše %4.")
                       .arg(value.toString(), delivery.columns[i])
                       .arg(length)
                       .arg(size));
    }
}

qint64 DeliveryWriter::insert(const DeliveryValues &delivery)
{
    check(delivery);
    // In a transaction of its own: a connection lost on the way leaves no
    // doubt but at the commit, which says so, and nothing is written twice.
    return allOrNothing(m_connection, [&](data::Transaction &transaction) {
        data::Query insert(&m_connection);
        insert.sql() << QStringLiteral("insert into pp_bedny (") + delivery.columns.join(QStringLiteral(", ")) +
                            u')'
                     << QStringLiteral("values (:") + delivery.columns.join(QStringLiteral(", :")) + u')';
        bind(insert, delivery);
        insert.execSql();
        transaction.commit();
        return insert.lastInsertId();
    });
}

DeliveryWriter::Correction DeliveryWriter::correct(int id, const DeliveryValues &delivery,
                                                   const QHash<QString, QVariant> &shown)
{
    check(delivery);
    return allOrNothing(m_connection, [&](data::Transaction &transaction) {
        Correction correction;
        data::Query row(&m_connection);
        row.sql() << QStringLiteral("select ") + delivery.columns.join(QStringLiteral(", "))
                  << QStringLiteral("from pp_bedny") << QStringLiteral("where id = :id for update");
        row.setParam(QStringLiteral("id"), id);
        row.open();
        if (row.isEmpty()) {
            correction.outcome = Correction::Outcome::Deleted;
            return correction;
        }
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
        transaction.commit();
        return correction;
    });
}

} // namespace vorlina
