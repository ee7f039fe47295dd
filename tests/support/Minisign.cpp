/*
 * Runs the minisign tool and reports its outcome as text; key creation is one such run, and the
 * public key is read back from a file of the kind it writes.
 */
#include "support/Minisign.h"

#include "support/Files.h"

#include <QProcess>

namespace vorlina::test {

QString minisign(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("minisign"), arguments);
    // A prompt meets the end of input instead of waiting for an answer.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return QStringLiteral("minisign did not run: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

QString makeMinisignKeys(const QString &base)
{
    return minisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                     base + QStringLiteral(".pub"), QStringLiteral("-s"), base + QStringLiteral(".key")});
}

QByteArray minisignPublicKey(const QString &pubFile)
{
    // The first line of the file is a comment and the key is the second. value(1) gives an empty
    // array when there is no second line, as with the marker for a missing file.
    return readFile(pubFile).split('\n').value(1).trimmed();
}

} // namespace vorlina::test
