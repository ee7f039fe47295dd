#pragma once

#include <QByteArray>
#include <QString>

namespace vorlina::test {

// The whole file, or `missing` when it cannot be read.
QByteArray readFile(const QString &path, const QByteArray &missing = QByteArrayLiteral("<missing>"));

// Replaces the file with bytes. A file that cannot be written whole fails the
// test and gives false, for an ASSERT that stops it.
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace vorlina::test
