#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vorlina::test {

// Runs Debian's minisign; the empty text on success, otherwise what went wrong.
QString minisign(const QStringList &arguments);

// Makes a key pair without a password, base + ".pub" and base + ".key"; the
// empty text on success, as minisign().
QString makeMinisignKeys(const QString &base);

// The base64 line of a minisign public key file.
QByteArray minisignPublicKey(const QString &pubFile);

} // namespace vorlina::test
