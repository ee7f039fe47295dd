/*
 * Stateless helpers for cutting and replacing text, finding the running program, reading file
 * times and starting processes. Failures come back as an empty text, the zero date or false rather
 * than as an exception of their own.
 */
#include "shell/xProcs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace vorlina {

namespace {
// Upper case one code unit at a time, so positions match the original text
// (QString::toUpper turns "ß" into "SS").
QString upperSameLength(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper)
        c = c.toUpper();
    return upper;
}
} // namespace

QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString strRight(const QString &text, int count)
{
    // QString::right gives the whole text for a negative count, hence the check.
    return count <= 0 ? QString() : text.right(count);
}

QString strTokenAt(const QString &text, QChar Seperator, int At)
{
    QString token;
    int count = 0;
    for (QChar c : text) {
        if (c == Seperator) {
            // The scan ends at the separator that closes the wanted token. For "a;;b", index 1
            // gives an empty token and index 2 gives "b"; a negative index gives an empty text.
            if (++count > At)
                break;
        } else if (count == At) {
            token += c;
        }
    }
    return token;
}

QString strChangeU(const QString &text, const QString &Source, const QString &Dest)
{
    if (Source.isEmpty())
        return text;
    // Matches are found in the upper-case copies but cut from the original, which works only
    // because both have the same length. "abXAB" with "ab" replaced by "c" becomes "cXc".
    const QString upperText = upperSameLength(text);
    const QString upperSource = upperSameLength(Source);
    QString result;
    qsizetype from = 0;
    for (qsizetype at; (at = upperText.indexOf(upperSource, from)) >= 0; from = at + Source.size()) {
        result += QStringView(text).sliced(from, at - from);
        result += Dest;
    }
    result += QStringView(text).sliced(from);
    return result;
}

bool strContains(const QString &text1, const QString &text2)
{
    return !text1.isEmpty() && text2.contains(text1, Qt::CaseSensitive);
}

QString programFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object Qt cannot give the path, so the kernel's link to the running
    // executable is resolved instead.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString fileProgramPath()
{
    QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                  : QFileInfo(programFile()).absolutePath();
    // Only the root folder already ends in a slash.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QDateTime fileDate(const QString &aFile)
{
    const QFileInfo info(aFile);
    if (aFile.isEmpty() || !info.exists())
        return zeroDateTime();
    const QDateTime written = info.lastModified();
    const QTime time = written.time();
    // 13:05:37 becomes 13:05:36; building the time from three parts also drops the milliseconds.
    const int second = time.second() - time.second() % 2;
    return QDateTime(written.date(), QTime(time.hour(), time.minute(), second));
}

bool fileExec(const QString &aCmdLine, bool aHide, bool aWait)
{
    Q_UNUSED(aHide);
    QStringList arguments = QProcess::splitCommand(aCmdLine);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    if (!aWait)
        return QProcess::startDetached(program, arguments);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child reads end of file at once instead of waiting for input on this program's terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return false;
    // No time limit: the calling thread is blocked until the child ends, and its exit code does
    // not affect the result.
    process.waitForFinished(-1);
    return true;
}

int dateYear(const QDateTime &value)
{
    return value.date().year();
}

} // namespace vorlina
