/*
 * Reads and writes whole files for tests: a read that cannot open its file yields the caller's
 * marker, a write that fails is reported as a test failure.
 */
#include "support/Files.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vorlina::test {

QByteArray readFile(const QString &path, const QByteArray &missing)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : missing;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << file.errorString().toStdString();
        return false;
    }
    const qint64 written = file.write(bytes);
    // EXPECT_EQ records a short write and goes on, so the false below still reaches the caller.
    EXPECT_EQ(written, bytes.size()) << path.toStdString();
    return written == bytes.size();
}

} // namespace vorlina::test
