/*
 * Builds the insert into historiem that records who runs which build of the program on which
 * station. Both ZapisHistorieM overloads go through historyInsert; they differ in where the
 * address comes from and in whether the insert is returned or placed on a query. Nothing is
 * executed here: the caller runs the statement.
 */
#include "common/UsageHistory.h"

#include "BuildConfig.h"
#include "common/FileUtils.h"
#include "common/SqlDates.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QDateTime>
#include <QSysInfo>
#include <arpa/inet.h>
#include <functional>
#include <netdb.h>
#include <pwd.h>
#include <unistd.h>

namespace vorlina {

namespace {

QString loginName()
{
    const QString user = qEnvironmentVariable("USER");
    if (!user.isEmpty())
        return user;
    // The password entry of the effective user is the second choice; a user without an entry gives
    // an empty name.
    const passwd *entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// An environment variable, or the fallback when it is unset or empty.
QString environment(const char *name, const std::function<QString()> &fallback)
{
    // The fallback is a function, so its lookup runs only when the variable gives nothing.
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback() : value;
}

// GetBuildInfo narrows each part to quint16, where 65536 would silently become 0; this stops the
// build instead.
static_assert(build::versionMajor <= 0xFFFF && build::versionMinor <= 0xFFFF &&
                  build::versionPatch <= 0xFFFF && build::versionTweak <= 0xFFFF,
              "each part of the build version is a 16-bit number");

} // namespace

QString lastIPv4Of(const QByteArray &hostName)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address
    addrinfo *list = nullptr;
    // A failed lookup leaves no list to free, so returning here leaks nothing. From here on,
    // freeaddrinfo must be reached on every path.
    if (hostName.isEmpty() || getaddrinfo(hostName.constData(), nullptr, &hints, &list) != 0)
        return QString();
    QString last;
    for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
        char text[INET_ADDRSTRLEN];
        // The cast holds because the hints ask for AF_INET entries alone.
        const auto *address = reinterpret_cast<const sockaddr_in *>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            last = QString::fromLatin1(text);
    }
    freeaddrinfo(list);
    return last;
}

QString LocalIP()
{
    char name[64] = {};
    // One byte less than the buffer is offered, so the zero at its end stays and terminates the
    // name.
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    return lastIPv4Of(QByteArray(name));
}

void GetBuildInfo(quint16 &V1, quint16 &V2, quint16 &V3, quint16 &V4)
{
    V1 = quint16(build::versionMajor);
    V2 = quint16(build::versionMinor);
    V3 = quint16(build::versionPatch);
    V4 = quint16(build::versionTweak);
}

namespace {

// The insert with the station's address already known.
HistoryInsert historyInsert(const QString &cpc, const QString &stred, const QString &modul,
                            const QString &popis, const QString &ipadr)
{
    const QString computeruser = environment("USERNAME", loginName);
    const QString computername = environment("COMPUTERNAME", QSysInfo::machineHostName);
    // The program file's last-write time, taken down to an even second by fileDate.
    const QString mdatumcas = VratDatumCasMy(fileDate(programFile()));
    quint16 v1 = 0, v2 = 0, v3 = 0, v4 = 0;
    GetBuildInfo(v1, v2, v3, v4);
    const QString mverze = QStringLiteral("%1.%2.%3.%4").arg(v1).arg(v2).arg(v3).arg(v4);
    // This is the workstation's clock, not the server's.
    const QString datumcas = VratDatumCasMy(QDateTime::currentDateTime());

    HistoryInsert insert;
    // The one list from which columns, markers and values are all derived, so they cannot get out
    // of step: a new column needs only an entry here. Note that popis is stored as misto.
    insert.params = {{QStringLiteral("modul"), modul},
                     {QStringLiteral("pc"), cpc},
                     {QStringLiteral("stredisko"), stred},
                     {QStringLiteral("datumcas"), datumcas},
                     {QStringLiteral("ipadr"), ipadr},
                     {QStringLiteral("computeruser"), computeruser},
                     {QStringLiteral("computername"), computername},
                     {QStringLiteral("mdatumcas"), mdatumcas},
                     {QStringLiteral("mverze"), mverze},
                     {QStringLiteral("misto"), popis}};
    QStringList columns;
    QStringList markers;
    // Gives "modul, pc, …" for the columns and ":modul, :pc, …" for the markers. The values
    // themselves never enter the statement text, so quotes in them need no escaping.
    for (const auto &param : insert.params) {
        columns << param.first;
        markers << u':' + param.first;
    }
    insert.sql = {QStringLiteral("insert into historiem (%1)").arg(columns.join(QStringLiteral(", "))),
                  QStringLiteral("values (%1)").arg(markers.join(QStringLiteral(", ")))};
    return insert;
}

} // namespace

HistoryInsert ZapisHistorieM(const QString &cpc, const QString &stred, const QString &modul,
                             const QString &popis)
{
    return historyInsert(cpc, stred, modul, popis, LocalIP());
}

void ZapisHistorieM(const QString &cpc, const QString &stred, const QString &modul, const QString &popis,
                    data::Query &query)
{
    // The address the server sees for this station, when the query's connection is open.
    const data::Connection *connection = query.connection();
    // A query without a connection is allowed; it ends up with the looked-up address, as does an
    // empty local address.
    QString ipadr = connection ? connection->localAddress() : QString();
    if (ipadr.isEmpty())
        ipadr = LocalIP();
    const HistoryInsert insert = historyInsert(cpc, stred, modul, popis, ipadr);
    query.setSql(insert.sql);
    // Removes what an earlier statement on the same query may have left, so that only this
    // insert's parameters are bound.
    query.clearParams();
    for (const auto &[name, value] : insert.params)
        query.setParam(name, value);
}

} // namespace vorlina
