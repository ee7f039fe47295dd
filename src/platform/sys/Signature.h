#pragma once

#include <QByteArray>
#include <QString>

namespace vorlina {

// Verifies a minisign detached signature of a file with the publisher's public
// key, given as the base64 line of a minisign public key file. Both signature
// kinds minisign makes are accepted: "Ed" over the file itself (legacy) and "ED"
// over the file's BLAKE2b-512 hash. The trusted comment's global signature must
// verify too. On failure returns false and says why in reason.
bool verifyMinisign(const QString &file, const QByteArray &signature, const QByteArray &publicKey,
                    QString &reason);

} // namespace vorlina
