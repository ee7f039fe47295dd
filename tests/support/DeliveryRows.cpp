/*
 * Turns what a callable throws into plain text, and loads one delivery from the test database into
 * a map of field names to values that the program's own row code then formats.
 */
#include "support/DeliveryRows.h"

#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "support/TestDb.h"

namespace vorlina::test {

QString failure(const std::function<void()> &run)
{
    try {
        run();
    } catch (const data::DbError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

ShownRow shownDelivery(TestDatabase &db, int id)
{
    data::Query row(&db.connection());
    row.sql() << QStringLiteral("select * from pp_bedny where id = :id");
    row.setParam(QStringLiteral("id"), id);
    row.open();
    QHash<QString, QVariant> fields;
    for (int f = 0; f < row.fieldCount(); ++f)
        fields.insert(row.field(f).fieldName(), storedValue(row.field(f)));
    // The vorlina:: qualifier is needed: unqualified, the name finds the function of this
    // namespace, which takes a database and an id.
    return vorlina::shownDelivery(fields);
}

} // namespace vorlina::test
