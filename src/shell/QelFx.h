#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace vorlina {

namespace data {
class Query;
}

// The program's own message boxes. Text and caption are shown unchanged; a CR
// starts a new line. Mess_dotaz2 returns the button pressed: 6 Yes, 7 No.
int Mess_dotaz2(const QString &Text, const QString &nadpis);
void Mess_info(const QString &Text, const QString &nadpis);
void Mess_chyba(const QString &Text, const QString &nadpis);

// Dates for statements: "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss". An invalid value
// counts as the date-time value 0 (1899-12-30 00:00:00).
QString VratDatumMy(const QDate &d);
QString VratDatumMy(const QDateTime &d);
QString VratDatumCasMy(const QDateTime &d);

// The last-write time of a file at two-second resolution; the date-time value 0
// when there is no such file.
QDateTime GetFileDateTime(const QString &FileName);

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
void ZapisHistorieM(const QString &cpc, const QString &stred, const QString &modul, const QString &popis,
                    data::Query &query);

} // namespace vorlina
