// verifyMinisign on a public key and a downloaded ".minisig" file: the input's
// first line is the key (the base64 line VORLINA_UPDATE_PUBKEY holds), the rest
// is the signature file. The signed file is the one below.
#include "FuzzSupport.h"
#include "platform/sys/Signature.h"

using namespace vorlina;

namespace {

const QByteArray installer = "#!/bin/sh\necho setupvorlina\n";

bool verifies(const QString &file, const QByteArray &signature, const QByteArray &key)
{
    QString reason;
    const bool ok = verifyMinisign(file, signature, key, reason);
    FUZZ_CHECK(ok == reason.isEmpty(), reason);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString file = fuzz::scratchFile(QStringLiteral("setupvorlina"));
    static const QString tampered = fuzz::scratchFile(QStringLiteral("tampered"));
    static const bool written = [] {
        fuzz::writeBytes(file, installer);
        QByteArray other = installer;
        other[other.size() - 2] = 'X';
        fuzz::writeBytes(tampered, other);
        return true;
    }();
    (void)written;

    const QByteArray bytes = fuzz::bytesOf(data, size);
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QByteArray key = lineEnd < 0 ? bytes : bytes.first(lineEnd);
    const QByteArray signature = lineEnd < 0 ? QByteArray() : bytes.sliced(lineEnd + 1);
    if (!verifies(file, signature, key))
        return 0;

    // What verifies stops verifying when the file or the trusted comment changes.
    FUZZ_CHECK(!verifies(tampered, signature, key));
    const qsizetype trusted = signature.indexOf("\ntrusted comment: ");
    FUZZ_CHECK(trusted >= 0);
    QByteArray changed = signature;
    changed.insert(trusted + 18, 'x');
    FUZZ_CHECK(!verifies(file, changed, key));
    return 0;
}
