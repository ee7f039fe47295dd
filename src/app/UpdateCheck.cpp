/*
 * Compares a published build time with that of the installed program and, when the published one
 * is later, downloads an installer, checks its signature and starts it. runUpdateCheck drives the
 * round: zjistinv answers with one letter, and only "A" leads on to installerCommandLine and the
 * end of the program. The steps share files in the program folder rather than variables, so the
 * installer started is the one zjistinv left there. A bad version file leaves as an exception, a
 * failed installer as "E".
 */
#include "app/UpdateCheck.h"

#include "BuildConfig.h"
#include "common/FileUtils.h"
#include "common/MessageBoxes.h"
#include "common/SqlDates.h"
#include "common/StringUtils.h"
#include "platform/sys/Cp1250.h"
#include "platform/sys/Dialogs.h"
#include "platform/sys/Download.h"
#include "platform/sys/Signature.h"
#include "platform/sys/TextFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <stdexcept>

namespace vorlina {

namespace {

#ifdef Q_OS_WIN
constexpr QLatin1StringView exeSuffix(".exe");
#else
constexpr QLatin1StringView exeSuffix("");
#endif

constexpr qint64 versionFileLimit = 64 * 1024;
constexpr qint64 signatureFileLimit = 16 * 1024;

// An empty path stays empty, so a name joined to it is relative instead of landing in the root.
// "a/b" becomes "a/b/", and "a/b/" stays as it is.
QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

// The whole file, or an error naming it when it is larger than limit.
QByteArray readLimited(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(cannotReadMessage(path, file.errorString()).toStdString());
    // One byte more than the limit is asked for, so the count alone shows an oversized file
    // without reading it whole: with a limit of 65536, a result of 65537 bytes is refused and
    // 65536 pass.
    const QByteArray bytes = file.read(limit + 1);
    // Tested before the size, since a read that breaks off also returns few bytes and would pass
    // for a complete small file.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(cannotReadMessage(path, file.errorString()).toStdString());
    if (bytes.size() > limit)
        throw std::runtime_error(
            cannotReadMessage(path, QStringLiteral("soubor je větší než %1 KiB").arg(limit / 1024))
                .toStdString());
    return bytes;
}

// A byte-order mark selects UTF-8 or UTF-16; without one the text is Windows-1250.
QString decodeText(const QByteArray &bytes)
{
    const auto decodeAs = [&](QStringConverter::Encoding encoding) {
        QStringDecoder decoder(encoding); // skips the mark
        return QString(decoder.decode(bytes));
    };
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeAs(QStringConverter::Utf8);
    if (bytes.startsWith("\xFF\xFE"))
        return decodeAs(QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeAs(QStringConverter::Utf16BE);
    return cp1250::decode(bytes);
}

// Lines end at CR, LF or CR LF; a break at the very end opens no further line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.sliced(start, i - start);
        // CR LF counts as one break. In "a", CR, LF, "b" the loop stops at index 1, steps over
        // index 2 and starts the next line at 3. Without the step an empty line would come
        // between, and versionFileTime would take that as the second line.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.sliced(start);
    return lines;
}

// Blanks and control characters removed from both ends.
QString trimControls(const QString &text)
{
    // In a text of nothing but blanks, begin runs up to end, the second loop does not start and
    // the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.sliced(begin, end - begin);
}

QString publishedTime(const QString &versionFile, const QString &progexe)
{
    const std::optional<QString> time = versionFileTime(readLimited(versionFile, versionFileLimit), progexe);
    if (!time)
        throw std::runtime_error(
            QStringLiteral("Soubor „%1“ nemá druhý řádek.").arg(versionFile).toStdString());
    return *time;
}

// Fetches the installer and its signature and keeps the installer, executable,
// only when the signature verifies. Says why in reason otherwise.
bool fetchVerifiedInstaller(const QString &url, const QString &installer, const UpdateSettings &settings,
                            QString &reason)
{
    const QString signatureFile = installer + QStringLiteral(".minisig");
    // Leftovers of an earlier round go first, even when the missing key ends the call just below,
    // so that an old installer is not taken for a new one.
    QFile::remove(installer);
    QFile::remove(signatureFile);
    if (settings.publicKey.isEmpty()) {
        reason = QStringLiteral("veřejný klíč vydavatele není nastaven");
        return false;
    }
    if (!DownloadURL_NOCache(url, installer)) {
        reason = QStringLiteral("instalátor nelze stáhnout");
        return false;
    }
    if (!DownloadURL_NOCache(url + QStringLiteral(".minisig"), signatureFile)) {
        reason = QStringLiteral("podpis instalátoru nelze stáhnout");
        return false;
    }
    QByteArray signature;
    // readLimited reports by exception; here that becomes a reason, so an unreadable or oversized
    // signature ends in "E" like a failed download.
    try {
        signature = readLimited(signatureFile, signatureFileLimit);
    } catch (const std::runtime_error &e) {
        reason = QString::fromUtf8(e.what());
        QFile::remove(signatureFile);
        return false;
    }
    QFile::remove(signatureFile);
    // On failure the installer is still on disk: the caller deletes it on a false result. The
    // right to execute is added only after this check.
    if (!verifyMinisign(installer, signature, settings.publicKey.toLatin1(), reason))
        return false;
    QFile file(installer);
    if (!file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser)) {
        reason = QStringLiteral("instalátor nelze označit jako spustitelný: %1").arg(file.errorString());
        return false;
    }
    return true;
}

} // namespace

// The values fill the struct by position, so they must keep the order of its fields.
UpdateSettings UpdateSettings::fromBuild()
{
    return {QString::fromUtf8(build::updateUrl), QString::fromUtf8(build::updatePublicKey), fileProgramPath(),
            build::packaged};
}

QString programFileName()
{
    return QStringLiteral("vorlina") + exeSuffix;
}

std::optional<QString> versionFileTime(const QByteArray &bytes, const QString &progexe)
{
    const QStringList lines = splitLines(decodeText(bytes));
    if (lines.size() < 2)
        return std::nullopt;
    // With progexe "vorlina.exe", the line "x vorlina.exe T.000 y" becomes "x | T.000 y", then "x
    // | T| y"; piece 1, counted from zero, is " T", trimmed to "T".
    QString line = strChangeU(lines[1], progexe, QStringLiteral("|"));
    line = strChangeU(line, QStringLiteral(".000"), QStringLiteral("|"));
    return trimControls(strTokenAt(line, u'|', 1));
}

QString zjistinv(const QString &setup, const QString &progexe, bool iprogram, const UpdateSettings &settings)
{
    if (settings.baseUrl.isEmpty())
        throw std::runtime_error("Adresa serveru aktualizací není nastavena.");
    const QString folder = withSlash(settings.programFolder);
    const QString serverFolder = withSlash(settings.baseUrl) + QStringLiteral("soubory/");
    const QString versionName = setup + QStringLiteral(".ver");
    const QString installerName = setup + exeSuffix;

    const QString versionFile = folder + versionName;
    // The old version file must go before the download, because its existence afterwards is the
    // only test of success. A leftover would be compared as if it had just arrived.
    QFile::remove(versionFile);
    DownloadURL_NOCache(serverFolder + versionName, versionFile);
    if (!QFile::exists(versionFile))
        return QStringLiteral("N");

    const QString published = publishedTime(versionFile, progexe);
    // The times are compared as text, which orders them rightly only while both have the same
    // layout with the larger units first. Equal texts give "N".
    const QString installed = VratDatumCasMy(GetFileDateTime(folder + progexe));
    QString result = published > installed ? QStringLiteral("A") : QStringLiteral("N");

    // Written before the installer is fetched, so the log holds both times even when the installer
    // is then rejected.
    writeTextFile(folder + QStringLiteral("verze.log"), {QStringLiteral("Verze programu: ") + installed,
                                                         QStringLiteral("Verze internet: ") + published});

    // Without iprogram the answer is the comparison alone, and "A" does not mean that an installer
    // is in the folder.
    if (result == u"A" && iprogram) {
        const QString installer = folder + installerName;
        QString reason;
        if (!fetchVerifiedInstaller(serverFolder + installerName, installer, settings, reason)) {
            QFile::remove(installer);
            qWarning("Update installer rejected: %s", qUtf8Printable(reason));
            result = QStringLiteral("E");
        }
    }
    return result;
}

// For "/opt/my app" and an empty suffix the result is "/opt/my app/setupvorlina" in quotes,
// followed by /DIR="/opt/my app/". The folder is quoted in either case.
QString installerCommandLine(const QString &folder)
{
    const QString dir = withSlash(folder);
    QString program = dir + QLatin1StringView(setupBaseName) + exeSuffix;
    if (program.contains(u' '))
        program = u'"' + program + u'"';
    return program + QStringLiteral(" /DIR=\"") + dir + u'"';
}

void runUpdateCheck(const UpdateSettings &settings, const std::function<void()> &endProgram)
{
    if (settings.packaged) {
        Mess_info(QStringLiteral("Program Vorlina byl nainstalován jako balíček systému. Novou verzi dodá "
                                 "jako balíček správce systému."),
                  QStringLiteral("Vorlina"));
        return;
    }
    // zjistinv throws on an empty address, so the case is caught here and told as plain
    // information.
    if (settings.baseUrl.isEmpty()) {
        Mess_info(QStringLiteral("Adresa serveru aktualizací není nastavena."), QStringLiteral("Vorlina"));
        return;
    }
    // Lets waiting events, repaints among them, run before zjistinv, which returns only after its
    // downloads.
    QCoreApplication::processEvents();
    // With iprogram true, "A" means that the installer has been fetched and verified. Exceptions
    // of zjistinv pass through to the caller.
    const QString result = zjistinv(QLatin1StringView(setupBaseName), programFileName(), true, settings);
    if (result == u"A") {
        messageDlg(QStringLiteral("Nyní bude aktualizován program Vorlina. ") + u'\r' +
                       QStringLiteral("Bude proveden restart programu!"),
                   MessageKind::Information, {Button::Ok});
        QCoreApplication::processEvents();
        // Ending without a running installer would leave the user with nothing.
        if (!fileExec(installerCommandLine(settings.programFolder), false, false)) {
            messageDlg(QStringLiteral("Instalační program nelze spustit. Program Vorlina poběží dál."),
                       MessageKind::Error, {Button::Ok});
            return;
        }
        endProgram();
    } else if (result == u"E") {
        messageDlg(QStringLiteral("Chyba připojení. "), MessageKind::Error, {Button::Ok});
    } else {
        Mess_info(QStringLiteral("Není nová verze.  "), QStringLiteral("Vorlina"));
    }
}

} // namespace vorlina
