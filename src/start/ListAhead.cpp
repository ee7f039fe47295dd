/*
 * Reads the connection settings and uses them to start fetching the list of deliveries in the
 * background. The statement, the settings and the port check are separate functions, so another
 * caller can build the same request from the same parts.
 */
#include "start/ListAhead.h"

#include "BuildConfig.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/sys/IniFile.h"

namespace vorlina {

const QString defaultOrder = QStringLiteral("order by poradi DESC");

QStringList listStatement(const QString &order)
{
    // One entry per line of the statement; the order clause is the third, after an empty one.
    return {QStringLiteral("select * from pp_bedny"), QString(), order};
}

LogOn readLogOn()
{
    // One reading of the file for all its values.
    const QByteArray file = IniFile(QStringLiteral("../loravo05.ini")).contents();
    const auto read = [&file](const QString &key, const QString &defaultValue) {
        return IniFile::readFrom(file, QStringLiteral("LogON"), key, defaultValue);
    };
    LogOn logOn;
    logOn.params.server = read(QStringLiteral("IP"), QString::fromUtf8(build::defaultHost));
    logOn.params.user = read(QStringLiteral("User"), QStringLiteral("LORAVO"));
    logOn.params.password = read(QStringLiteral("Password"), QString());
    // Kept as text, so reading the settings does not fail on a bad port; serverPort() decides that
    // later.
    logOn.port = read(QStringLiteral("SQLport"), QStringLiteral("21214"));
    logOn.params.database = read(QStringLiteral("Database"), QStringLiteral("loravo"));
    logOn.cisloPC = read(QStringLiteral("CisloPC"), QStringLiteral("DU"));
    return logOn;
}

unsigned serverPort(const QString &text)
{
    bool ok = false;
    const unsigned port = text.toUInt(&ok);
    // Text that is no number, 0 and 65536 are all refused; 1 to 65535 pass.
    if (!ok || port == 0 || port > 65535)
        throw data::DbError(0, QStringLiteral("Neplatný port databázového serveru „%1“.").arg(text));
    return port;
}

std::unique_ptr<data::BackgroundFetch> startListAhead()
{
    try {
        LogOn logOn = readLogOn();
        // The port must be converted before the fetch, which takes it from params.
        logOn.params.port = serverPort(logOn.port);
        return data::Query::fetchAhead(logOn.params, listStatement(defaultOrder), firstRowsAtOnce);
    } catch (const std::exception &) {
        return nullptr; // the main window's own start says what is wrong
    }
}

} // namespace vorlina
