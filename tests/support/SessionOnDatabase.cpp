/*
 * Opens the session on the suite's shared database before each test, after checking that database
 * and working directory are there.
 */
#include "support/SessionOnDatabase.h"

namespace vorlina::test {

std::unique_ptr<TestDatabase> SessionOnDatabase::db;

void SessionOnDatabase::createDatabase(const QString &label, const QStringList &fixtures)
{
    db = std::make_unique<TestDatabase>(label, fixtures);
}

void SessionOnDatabase::TearDownTestSuite()
{
    // The static pointer would otherwise keep the database until the program ends.
    db.reset();
}

void SessionOnDatabase::SetUp()
{
    ASSERT_NE(db, nullptr) << "the suite made no database";
    ASSERT_TRUE(workDir.isValid());
    connection.params() = db->params();
    connection.open();
}

} // namespace vorlina::test
