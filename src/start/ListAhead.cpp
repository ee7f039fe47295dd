#include "start/ListAhead.h"

#include "BuildConfig.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/sys/SettingsStore.h"

namespace vorlina {

const QString defaultOrder = QStringLiteral("order by poradi DESC");

QStringList listStatement(const QString &order)
{
    return {QStringLiteral("select * from pp_bedny"), QString(), order};
}

LogOn readLogOn()
{
    SettingsStore settings(QStringLiteral("LogON"));
    settings.setIniFileName(QStringLiteral("../loravo05.ini"));
    LogOn logOn;
    logOn.params.server = settings.readString(QStringLiteral("IP"), QString::fromUtf8(build::defaultHost));
    logOn.params.user = settings.readString(QStringLiteral("User"), QStringLiteral("LORAVO"));
    logOn.params.password = settings.readString(QStringLiteral("Password"), QString());
    logOn.port = settings.readString(QStringLiteral("SQLport"), QStringLiteral("21214"));
    logOn.params.database = settings.readString(QStringLiteral("Database"), QStringLiteral("loravo"));
    logOn.cisloPC = settings.readString(QStringLiteral("CisloPC"), QStringLiteral("DU"));
    return logOn;
}

unsigned serverPort(const QString &text)
{
    bool ok = false;
    const unsigned port = text.toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        throw data::DbError(0, QStringLiteral("Neplatný port databázového serveru „%1“.").arg(text));
    return port;
}

std::unique_ptr<data::BackgroundFetch> startListAhead()
{
    try {
        LogOn logOn = readLogOn();
        logOn.params.port = serverPort(logOn.port);
        return data::Query::fetchAhead(logOn.params, listStatement(defaultOrder), firstRowsAtOnce);
    } catch (const std::exception &) {
        return nullptr; // the main window's own start says what is wrong
    }
}

} // namespace vorlina
