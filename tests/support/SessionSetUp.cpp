/*
 * Connects the session with the given parameters and then opens its main query, whose statement is
 * added in three lines.
 */
#include "support/SessionSetUp.h"

namespace vorlina::test {

void openMainList(Session &session, const data::Connection::Params &p)
{
    session.FDConnection1.params() = p;
    session.FDConnection1.open();
    session.FDQuery1.sql() << QStringLiteral("select * from pp_bedny") << QString()
                           << QStringLiteral("order by poradi DESC");
    session.FDQuery1.open();
}

} // namespace vorlina::test
