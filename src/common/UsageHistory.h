#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace vorlina {

namespace data {
class Query;
}

// The station's IPv4 address: the last one the host lookup gives for the host
// name, dotted decimal; empty when the name or the lookup fails.
QString LocalIP();
// The last IPv4 address the host lookup gives for hostName; empty when it fails.
QString lastIPv4Of(const QByteArray &hostName);

// The program's build version (the CMake project version), most significant first.
void GetBuildInfo(quint16 &V1, quint16 &V2, quint16 &V3, quint16 &V4);

// The usage history insert: the statement and its named text parameters.
struct HistoryInsert {
    QStringList sql;
    QList<std::pair<QString, QVariant>> params; // in the order of the columns
};

// Gathers the values of one history row (module, station, user, computer, address,
// build) and returns the insert ready to run; it runs nothing. "USERNAME" and
// "COMPUTERNAME" win when set; otherwise the login name and the host name are used.
HistoryInsert ZapisHistorieM(const QString &cpc, const QString &stred, const QString &modul,
                             const QString &popis);
// The same insert set on query (its statement and parameters replaced), not run.
// When the query's connection is open, ipadr is that connection's local address,
// the one the server sees; otherwise the host-name lookup's.
void ZapisHistorieM(const QString &cpc, const QString &stred, const QString &modul, const QString &popis,
                    data::Query &query);

} // namespace vorlina
