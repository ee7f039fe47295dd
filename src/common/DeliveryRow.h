#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace vorlina {

namespace data {
class Connection;
class Field;
class Query;
} // namespace data

// A delivery's row as the clerk saw it: each column's stored text, or null,
// by column name.
using ShownRow = QHash<QString, QVariant>;

// The columns of pp_bedny the program reads and writes, in the entry window's
// order, then the crate list. What another station changed is looked for in
// these; other columns of the plant's table are not compared.
const QStringList &deliveryColumns();
// The column of deliveryColumns() named name, without regard to case; empty
// when it is none of them.
QString knownDeliveryColumn(const QString &name);

// The known columns of a row given by field names in any letter case (as a
// list's fields name them), keyed as deliveryColumns() names them.
ShownRow shownDelivery(const QHash<QString, QVariant> &fields);

// A value as a comparison reads it: the text as stored, or null.
QVariant storedValue(const data::Field &field);

// The delivery's row, locked for update within the caller's transaction; an
// empty result when it is gone.
std::unique_ptr<data::Query> lockDelivery(data::Connection &connection, int id);

// The known columns (as deliveryColumns() names them) whose value in the
// locked row differs from what was shown; a column shown lacks is not compared.
QStringList changedColumns(const data::Query &locked, const ShownRow &shown);

// The delivery's row, locked for update, while it holds what was shown;
// otherwise throws a DbError that says another station deleted it or names
// the columns it changed.
std::unique_ptr<data::Query> lockAsShown(data::Connection &connection, int id, const ShownRow &shown);

} // namespace vorlina
