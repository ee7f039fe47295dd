/*
 * Checks the verification of minisign signatures against files signed by the minisign tool itself.
 * The suite makes two key pairs and one file once, signs the file with key A in both the hashed
 * and the legacy form, and keeps the results in memory. The tests then verify them as they are, or
 * alter one part at a time and compare the reason given. Helpers rebuild a signature from its
 * lines, which are numbered from zero: untrusted comment, signature, trusted comment, global
 * signature.
 */
#include "platform/sys/Signature.h"
#include "support/Files.h"
#include "support/Minisign.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace vorlina;

namespace {

// The signature with its second line's decoded bytes changed by edit.
QByteArray withSignatureBytes(const QByteArray &signature, const std::function<void(QByteArray &)> &edit)
{
    // The bytes are edited decoded and encoded again, so the line stays valid base64 and the check
    // gets as far as the changed content.
    QList<QByteArray> lines = signature.split('\n');
    QByteArray raw = QByteArray::fromBase64(lines[1]);
    edit(raw);
    lines[1] = raw.toBase64();
    return lines.join('\n');
}

QByteArray withLine(const QByteArray &signature, int index, const QByteArray &line)
{
    QList<QByteArray> lines = signature.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

// The data is static because making keys and signing run once for the suite; tests must not change
// the shared file or signatures, only copies.
class Signature : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir->isValid());
        const QDir d(dir->path());
        // The helpers return an empty text on success, so a failure shows its message in the
        // assertion.
        for (const char *name : {"a", "b"})
            ASSERT_EQ(test::makeMinisignKeys(d.filePath(QString::fromLatin1(name))), "");
        keyA = test::minisignPublicKey(d.filePath("a.pub"));
        keyB = test::minisignPublicKey(d.filePath("b.pub"));

        // Larger than one read, so the hash is fed in several pieces.
        file = d.filePath("setupvorlina");
        QByteArray content;
        for (int i = 0; i < 300000; ++i)
            content += char(i * 7);
        test::writeFile(file, content);
        // The trusted comment is fixed here, while the legacy signature below gets the tool's
        // default one. The two global signatures therefore cover different content, which a later
        // case relies on.
        ASSERT_EQ(test::minisign({"-S", "-s", d.filePath("a.key"), "-t", "vorlina 2024-05-01", "-x",
                                  d.filePath("hashed.minisig"), "-m", file}),
                  "");
        ASSERT_EQ(test::minisign({"-S", "-l", "-s", d.filePath("a.key"), "-x", d.filePath("legacy.minisig"),
                                  "-m", file}),
                  "");
        hashed = test::readFile(d.filePath("hashed.minisig"));
        legacy = test::readFile(d.filePath("legacy.minisig"));
    }
    // Removes the folder with the keys when the suite ends instead of when the program's static
    // objects are destroyed.
    static void TearDownTestSuite() { dir.reset(); }

    static QString verify(const QString &path, const QByteArray &signature, const QByteArray &key)
    {
        QString reason;
        const bool ok = verifyMinisign(path, signature, key, reason);
        // Holds for each call in these tests: the reason is empty exactly when the verification
        // succeeds.
        EXPECT_EQ(ok, reason.isEmpty()) << reason.toStdString();
        return ok ? QStringLiteral("ok") : reason;
    }

    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline QString file;
    static inline QByteArray keyA, keyB, hashed, legacy;
};

TEST_F(Signature, MinisignOutputVerifies)
{
    // Makes sure the tool really produced both forms: the first two decoded bytes are "ED" when
    // the file's hash is signed and "Ed" when the file itself is.
    EXPECT_TRUE(QByteArray::fromBase64(hashed.split('\n')[1]).startsWith("ED"));
    EXPECT_TRUE(QByteArray::fromBase64(legacy.split('\n')[1]).startsWith("Ed"));
    EXPECT_EQ(verify(file, hashed, keyA), "ok");
    EXPECT_EQ(verify(file, legacy, keyA), "ok");
    // Line ends changed to CRLF, as a transfer may do, must not matter.
    EXPECT_EQ(verify(file, QByteArray(hashed).replace("\n", "\r\n"), keyA), "ok");
    // The untrusted comment is not signed.
    EXPECT_EQ(verify(file, withLine(hashed, 0, "untrusted comment: anything"), keyA), "ok");
}

TEST_F(Signature, FaultsAreRejectedWithTheirReason)
{
    const QString tampered = QDir(dir->path()).filePath("tampered");
    // Written under another name, so the shared file stays as it was signed.
    test::writeFile(tampered, test::readFile(file) + "x");
    // Key B's key bytes under key A's id.
    QByteArray rawB = QByteArray::fromBase64(keyB);
    // A decoded key is two bytes of algorithm, eight of key id, then the key. With A's id in bytes
    // 2 to 9 the comparison of ids passes, and only the signature check itself can refuse the key.
    rawB.replace(2, 8, QByteArray::fromBase64(keyA).mid(2, 8));
    const QByteArray keyBWithIdA = rawB.toBase64();

    const QString form = QStringLiteral("podpis nemá tvar minisign");
    const QString badSignature = QStringLiteral("podpis souboru nesouhlasí");
    // The expected reason shows which step refused. Turning "ED" into "Ed" makes the signature be
    // checked against the file instead of its hash, so it no longer fits. A changed trusted
    // comment leaves the file's signature valid, and only the global signature, which covers that
    // comment, gives it away. A signature given as key decodes to 74 bytes where a key has 42.
    const struct {
        const char *name;
        QString path;
        QByteArray signature, key;
        QString expected;
    } cases[] = {
        {"tampered file, hashed", tampered, hashed, keyA, badSignature},
        {"tampered file, legacy", tampered, legacy, keyA, badSignature},
        {"another key", file, hashed, keyB, QStringLiteral("podpis je vytvořen jiným klíčem")},
        {"another key under the same id", file, hashed, keyBWithIdA, badSignature},
        {"hashed signature claimed as legacy", file,
         withSignatureBytes(hashed, [](QByteArray &raw) { raw[1] = 'd'; }), keyA, badSignature},
        {"unknown algorithm", file, withSignatureBytes(hashed, [](QByteArray &raw) { raw[0] = 'X'; }), keyA,
         QStringLiteral("neznámý druh podpisu")},
        {"trusted comment changed", file, withLine(hashed, 2, "trusted comment: vorlina 2099-01-01"), keyA,
         QStringLiteral("podpis důvěryhodného komentáře nesouhlasí")},
        {"global signature of the other file", file, withLine(hashed, 3, legacy.split('\n')[3]), keyA,
         QStringLiteral("podpis důvěryhodného komentáře nesouhlasí")},
        {"signature shortened", file, withSignatureBytes(hashed, [](QByteArray &raw) { raw.chop(1); }), keyA,
         form},
        {"signature not base64", file, withLine(hashed, 1, "not*base64"), keyA, form},
        {"trusted comment missing", file, withLine(hashed, 2, "comment: x"), keyA, form},
        {"three lines", file, hashed.split('\n').mid(0, 3).join('\n'), keyA, form},
        {"an HTML error page", file, "<html><body>404 Not Found</body></html>\n", keyA, form},
        {"empty signature", file, {}, keyA, form},
        {"empty key", file, hashed, {}, QStringLiteral("veřejný klíč není klíč minisign")},
        {"key not base64", file, hashed, "RWQ*", QStringLiteral("veřejný klíč není klíč minisign")},
        {"signature given as key", file, hashed, hashed.split('\n')[1],
         QStringLiteral("veřejný klíč není klíč minisign")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(verify(c.path, c.signature, c.key), c.expected) << c.name;

    const QString missing = QDir(dir->path()).filePath("missing");
    // Only the beginning is compared, so the rest of the message may vary.
    EXPECT_TRUE(verify(missing, hashed, keyA).startsWith("soubor nelze otevřít")) << "missing file";
}

} // namespace
