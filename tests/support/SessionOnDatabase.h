#pragma once

#include "common/Session.h"
#include "support/ScopedWorkDir.h"
#include "support/TestDb.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace vorlina::test {

// A suite of window tests on a database of its own: the suite's SetUpTestSuite
// makes it with createDatabase, and it is dropped after the suite's last test.
// Each test runs in a working directory of its own, with the session's
// connection open on that database; a derived SetUp calls this SetUp first
// (ASSERT_NO_FATAL_FAILURE).
class SessionOnDatabase : public ::testing::Test {
protected:
    static void createDatabase(const QString &label, const QStringList &fixtures = {});
    static void TearDownTestSuite();
    void SetUp() override;

    static std::unique_ptr<TestDatabase> db;
    ScopedWorkDir workDir;
    Session session;
    data::Connection &connection = session.FDConnection1;
};

} // namespace vorlina::test
