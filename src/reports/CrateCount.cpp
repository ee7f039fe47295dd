#include "reports/CrateCount.h"

#include "crates/CrateStock.h"

namespace vorlina {

QString plainListPattern()
{
    static_assert(maxCrateNumber == 4300, "the number pattern below ends at 4300");
    // Up to 3999 (four digits at most), 4000 to 4299, 4300: a pattern the
    // server matches fast; a list it misses goes to the client, never wrong.
    const QString item = QStringLiteral("(?:[0-3]?[0-9]{1,3}|4[0-2][0-9]{2}|4300)");
    return QStringLiteral("^(?:%1(?:,%1)*)?\\z").arg(item);
}

QString plainExpression(const QString &column, const QString &name)
{
    return QStringLiteral("coalesce(%1, '') regexp :%2").arg(column, name);
}

QString itemCountExpression(const QString &column)
{
    return QStringLiteral("length(%1) - length(replace(%1, ',', '')) + (length(%1) > 0)").arg(column);
}

} // namespace vorlina
