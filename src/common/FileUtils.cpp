/*
 * Locates the running program, reads file times and starts other processes. The two path functions
 * also work before a QCoreApplication exists, by following /proc/self/exe.
 */
#include "common/FileUtils.h"

#include "common/SqlDates.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace vorlina {

QString programFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString fileProgramPath()
{
    QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                  : QFileInfo(programFile()).absolutePath();
    // The test avoids a doubled slash when the program lies in the root folder.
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
    // 12:30:45 becomes 12:30:44; milliseconds go too, as the time is rebuilt without them.
    const int second = time.second() - time.second() % 2;
    return QDateTime(written.date(), QTime(time.hour(), time.minute(), second));
}

QDateTime GetFileDateTime(const QString &FileName)
{
    // fileDate also accepts folders, so they are ruled out here.
    return QFileInfo(FileName).isFile() ? fileDate(FileName) : zeroDateTime();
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
    // A child that reads its input gets end of file at once and cannot wait for typing.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return false;
    // Blocks the calling thread without a time limit. The exit code is not looked at: true means
    // only that the process started.
    process.waitForFinished(-1);
    return true;
}

} // namespace vorlina
