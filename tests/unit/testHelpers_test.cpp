// The shared test helpers do what the tests rely on.

#include "support/Files.h"
#include "support/ScopedEnv.h"
#include "support/ScopedWorkDir.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace vorlina::test;

TEST(TestHelpers, ScopedWorkDirEntersAndGoesBack)
{
    const QString before = QDir::currentPath();
    // Copied out, since the path is still needed once scratch is gone.
    QString temporary;
    {
        const ScopedWorkDir scratch;
        ASSERT_TRUE(scratch.isValid());
        temporary = scratch.path();
        EXPECT_EQ(QDir::currentPath(), temporary);
        {
            // A relative name is made inside the current directory, here scratch. Leaving the
            // block returns to scratch, not to the directory the test started in.
            const ScopedWorkDir work(QStringLiteral("work"));
            ASSERT_TRUE(work.isValid());
            EXPECT_EQ(QDir::currentPath(), scratch.filePath(QStringLiteral("work")));
        }
        EXPECT_EQ(QDir::currentPath(), temporary);
    }
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_FALSE(QFileInfo::exists(temporary)) << "the temporary directory is removed";
}

TEST(TestHelpers, ScopedWorkDirGoesBackWhenAnAssertionLeavesTheScope)
{
    const QString before = QDir::currentPath();
    // The macro runs the block in a function of its own, so the failed ASSERT returns from there,
    // destroying scratch on the way, and the check below still runs.
    EXPECT_FATAL_FAILURE(
        {
            const ScopedWorkDir scratch;
            ASSERT_TRUE(false) << "left early";
        },
        "left early");
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST(TestHelpers, ScopedWorkDirThatCannotBeEnteredFailsTheTest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file under the wanted name keeps the directory from being made.
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(writeFile(file, "x"));
    const QString before = QDir::currentPath();
    EXPECT_NONFATAL_FAILURE({ const ScopedWorkDir work(file); }, "cannot make the directory");
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST(TestHelpers, FilesAreReadAndWrittenWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    // The length is given because the constructor would otherwise stop at the NUL byte. Writing
    // these 5 bytes over 100 shows that the old content is cut off.
    const QByteArray bytes("a\0b\r\n", 5);
    ASSERT_TRUE(writeFile(path, QByteArray(100, 'x')));
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("none"))), QByteArray("<missing>"));
    // The second argument replaces the "<missing>" marker, so a caller can read an absent file as
    // empty.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("none")), {}), QByteArray());
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(writeFile(dir.filePath(QStringLiteral("no/such/a.bin")), bytes)),
                            "cannot write");
}

TEST(TestHelpers, ScopedEnvSetsOrUnsetsAndRestores)
{
    const char *name = "VORLINA_TEST_HELPER_VALUE";
    qunsetenv(name);
    {
        const ScopedEnv set(name, QStringLiteral("žluť"));
        EXPECT_EQ(qEnvironmentVariable(name), QStringLiteral("žluť"));
        {
            // These two nest on the same name and are destroyed in reverse: empty restores the
            // unset state, then unset restores "žluť". A null QString sets an empty value, while
            // nullopt removes the variable.
            const ScopedEnv unset(name, std::nullopt);
            EXPECT_FALSE(qEnvironmentVariableIsSet(name));
            const ScopedEnv empty(name, QString());
            EXPECT_TRUE(qEnvironmentVariableIsSet(name));
            EXPECT_TRUE(qEnvironmentVariableIsEmpty(name));
        }
        EXPECT_EQ(qEnvironmentVariable(name), QStringLiteral("žluť"));
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet(name));
}
