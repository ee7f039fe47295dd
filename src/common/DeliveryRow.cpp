/*
 * Detects whether a pp_bedny row changed between being shown and being written. shownDelivery
 * turns a list row into a snapshot keyed by the names in deliveryColumns(); lockAsShown later
 * locks the row, compares it with such a snapshot through changedColumns, and hands the locked
 * query back only if they agree. The lock lasts no longer than the caller's transaction, so the
 * caller must open one first and write before it ends.
 */
#include "common/DeliveryRow.h"

#include "platform/data/DbError.h"
#include "platform/data/Query.h"

#include <algorithm>

namespace vorlina {

const QStringList &deliveryColumns()
{
    static const QStringList columns{
        QStringLiteral("DATUM"),  QStringLiteral("ROK"),        QStringLiteral("CISLO_PRIH"),
        QStringLiteral("PODNIK"), QStringLiteral("PARTIECELA"), QStringLiteral("DRUH"),
        QStringLiteral("ODRUDA"), QStringLiteral("NAZ_DRU"),    QStringLiteral("NAZ_ODRU"),
        QStringLiteral("STUPEN"), QStringLiteral("NOMENKLA"),   QStringLiteral("NAZEVOSIVA"),
        QStringLiteral("ICO"),    QStringLiteral("NAZEVPODNI"), QStringLiteral("KODPAR"),
        QStringLiteral("bedny")};
    return columns;
}

QString knownDeliveryColumn(const QString &name)
{
    for (const QString &column : deliveryColumns())
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    return QString();
}

ShownRow shownDelivery(const QHash<QString, QVariant> &fields)
{
    ShownRow shown;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (const QString column = knownDeliveryColumn(it.key()); !column.isEmpty())
            shown.insert(column, it.value());
    return shown;
}

QVariant storedValue(const data::Field &field)
{
    // Null becomes an invalid QVariant, so a column that went from null to an empty text counts as
    // changed. Shown values are compared with this result and must have the same form.
    return field.isNull() ? QVariant() : QVariant(field.asString());
}

std::unique_ptr<data::Query> lockDelivery(data::Connection &connection, int id)
{
    auto row = std::make_unique<data::Query>(&connection);
    // With "for update", another station's write to this row waits until the transaction ends, so
    // the comparison still holds when the caller writes.
    row->sql() << QStringLiteral("select * from pp_bedny") << QStringLiteral("where id = :id for update");
    row->setParam(QStringLiteral("id"), id);
    row->open();
    return row;
}

QStringList changedColumns(const data::Query &locked, const ShownRow &shown)
{
    QStringList changed;
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        const QString column = knownDeliveryColumn(it.key());
        // A column that is unknown, or that the locked row lacks, is skipped, not reported as
        // changed.
        const data::Field *now = column.isEmpty() ? nullptr : locked.findField(column);
        if (now && storedValue(*now) != it.value())
            changed << column;
    }
    // In the columns' own order, whatever the order of the shown row.
    std::sort(changed.begin(), changed.end(), [](const QString &a, const QString &b) {
        return deliveryColumns().indexOf(a) < deliveryColumns().indexOf(b);
    });
    return changed;
}

std::unique_ptr<data::Query> lockAsShown(data::Connection &connection, int id, const ShownRow &shown)
{
    std::unique_ptr<data::Query> locked = lockDelivery(connection, id);
    if (locked->isEmpty())
        throw data::DbError(0, QStringLiteral("Návoz mezitím smazala jiná stanice."));
    // The throw destroys the query, but the row stays locked until the caller's transaction ends.
    if (const QStringList changed = changedColumns(*locked, shown); !changed.isEmpty())
        throw data::DbError(
            0, QStringLiteral("Návoz mezitím změnila jiná stanice (%1). Seznam ukazuje návoz, jak "
                              "je nyní uložen.")
                   .arg(changed.join(QStringLiteral(", "))));
    return locked;
}

} // namespace vorlina
