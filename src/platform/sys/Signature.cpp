/*
 * Checks a file against a detached signature in two steps that use the same public key: first the
 * signature over the file's content or its hash, then the one over the comment joined to the first
 * signature. The key and the signature text are decoded and compared before the file is opened, so
 * a malformed signature or one with another key id costs no file read. Each failing path leaves a
 * Czech message in reason; success leaves reason untouched.
 */
#include "platform/sys/Signature.h"

#include <QFile>
#include <QList>
#include <array>
#include <sodium.h>

namespace vorlina {

namespace {

constexpr qsizetype keyIdBytes = 8;
constexpr qsizetype algorithmBytes = 2;
// 2 + 8 + 32 = 42 bytes: the algorithm mark, the key id, then the Ed25519 key. A signature has the
// same head and 64 bytes after it, 74 in all.
constexpr qsizetype publicKeyBytes = algorithmBytes + keyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr qsizetype signatureBytes = algorithmBytes + keyIdBytes + crypto_sign_BYTES;
constexpr qint64 chunkBytes = 64 * 1024;

const QByteArray untrustedPrefix = "untrusted comment: ";
const QByteArray trustedPrefix = "trusted comment: ";

// Strict standard base64 of exactly the expected length; empty on any fault.
QByteArray fromBase64(const QByteArray &text, qsizetype expected)
{
    // The buffer has exactly the expected size, so a longer text fails in the decoder and a
    // shorter one at the length check. No characters to ignore are given, so a blank inside the
    // text fails too.
    QByteArray bin(expected, Qt::Uninitialized);
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(bin.data()), size_t(bin.size()), text.constData(),
                          size_t(text.size()), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        qsizetype(length) != expected)
        return {};
    return bin;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

QList<QByteArray> linesOf(const QByteArray &text)
{
    // A text that ends in LF splits into one empty piece too many, and only that one is removed: a
    // further blank line at the end still counts as a line.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

bool readWhole(QFile &file, QByteArray &content, QString &reason)
{
    content = file.readAll();
    // readAll() returns whatever it got before an error, so only error() tells a broken read from
    // a short file.
    if (file.error() != QFileDevice::NoError) {
        reason = QStringLiteral("soubor nelze přečíst: %1").arg(file.errorString());
        return false;
    }
    return true;
}

bool blake2b512(QFile &file, std::array<unsigned char, crypto_generichash_BYTES_MAX> &hash, QString &reason)
{
    crypto_generichash_state state;
    // The hash length is a parameter of BLAKE2b itself, so init and final must be given the same
    // size, here 64 bytes.
    crypto_generichash_init(&state, nullptr, 0, hash.size());
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    qint64 read;
    while ((read = file.read(chunk.data(), chunk.size())) > 0)
        crypto_generichash_update(&state, bytes(chunk), size_t(read));
    // read() gives 0 at the end of the file and -1 on an error; the hash is finished only after a
    // true end.
    if (read < 0) {
        reason = QStringLiteral("soubor nelze přečíst: %1").arg(file.errorString());
        return false;
    }
    crypto_generichash_final(&state, hash.data(), hash.size());
    return true;
}

} // namespace

bool verifyMinisign(const QString &file, const QByteArray &signature, const QByteArray &publicKey,
                    QString &reason)
{
    // sodium_init() returns 1 when the library is already running, so only a negative result is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0) {
        reason = QStringLiteral("knihovnu libsodium nelze spustit");
        return false;
    }
    const QByteArray key = fromBase64(publicKey.trimmed(), publicKeyBytes);
    if (key.isEmpty() || !key.startsWith("Ed")) {
        reason = QStringLiteral("veřejný klíč není klíč minisign");
        return false;
    }

    const QList<QByteArray> lines = linesOf(signature);
    // The size is tested first, as the indexing after it needs all four lines.
    if (lines.size() != 4 || !lines[0].startsWith(untrustedPrefix) || !lines[2].startsWith(trustedPrefix)) {
        reason = QStringLiteral("podpis nemá tvar minisign");
        return false;
    }
    const QByteArray sig = fromBase64(lines[1], signatureBytes);
    const QByteArray global = fromBase64(lines[3], crypto_sign_BYTES);
    if (sig.isEmpty() || global.isEmpty()) {
        reason = QStringLiteral("podpis nemá tvar minisign");
        return false;
    }
    const QByteArray algorithm = sig.first(algorithmBytes);
    // The comparison minds letter case, and the branch below relies on it: whatever is not "ED"
    // there is taken as "Ed".
    if (algorithm != "Ed" && algorithm != "ED") {
        reason = QStringLiteral("neznámý druh podpisu");
        return false;
    }
    // Bytes 2 to 9 hold the key id in both. A match proves nothing yet; the test only gives a
    // clearer message than a failed verification would.
    if (sig.sliced(algorithmBytes, keyIdBytes) != key.sliced(algorithmBytes, keyIdBytes)) {
        reason = QStringLiteral("podpis je vytvořen jiným klíčem");
        return false;
    }
    const unsigned char *keyBytes = bytes(key) + algorithmBytes + keyIdBytes;
    const QByteArray signatureBody = sig.sliced(algorithmBytes + keyIdBytes);

    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("soubor nelze otevřít: %1").arg(input.errorString());
        return false;
    }
    bool valid;
    if (algorithm == "ED") {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
        if (!blake2b512(input, hash, reason))
            return false;
        valid = crypto_sign_verify_detached(bytes(signatureBody), hash.data(), hash.size(), keyBytes) == 0;
    } else {
        // The detached check takes one continuous buffer, so this kind needs the whole file in
        // memory, while the hashed kind reads it in chunks.
        QByteArray content;
        if (!readWhole(input, content, reason))
            return false;
        valid = crypto_sign_verify_detached(bytes(signatureBody), bytes(content), size_t(content.size()),
                                            keyBytes) == 0;
    }
    if (!valid) {
        reason = QStringLiteral("podpis souboru nesouhlasí");
        return false;
    }

    // The second signature covers the 64 signature bytes followed by the comment without its
    // prefix, which ties the comment to this one signature. linesOf() has already cut a CR from
    // the comment's end.
    const QByteArray signedComment = signatureBody + lines[2].sliced(trustedPrefix.size());
    if (crypto_sign_verify_detached(bytes(global), bytes(signedComment), size_t(signedComment.size()),
                                    keyBytes) != 0) {
        reason = QStringLiteral("podpis důvěryhodného komentáře nesouhlasí");
        return false;
    }
    return true;
}

} // namespace vorlina
