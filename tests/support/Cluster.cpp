/*
 * Finds the running test cluster through the environment and talks to it. The directory from
 * clusterDir() is the root for the rest: port files are read below it, and the script gets it as
 * an argument. Ports are read afresh on each call, and failures along the way are thrown as
 * runtime_error.
 */
#include "support/Cluster.h"

#include "platform/data/Query.h"
#include "support/TestDb.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace vorlina::test {

namespace {

unsigned portIn(const QString &file)
{
    QFile in(clusterDir() + u'/' + file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("no " + in.fileName().toStdString() + ": is the cluster running?");
    // The trim drops the newline around the number; text that is not a number gives 0.
    return QString::fromLatin1(in.readAll()).trimmed().toUInt();
}

} // namespace

QString clusterDir()
{
    const QString dir = qEnvironmentVariable("VORLINA_TEST_CLUSTER");
    if (dir.isEmpty())
        throw std::runtime_error("VORLINA_TEST_CLUSTER is not set: run the tests through ctest");
    return dir;
}

unsigned proxyPort()
{
    return portIn(QStringLiteral("proxy-port"));
}

unsigned nodePort(int node)
{
    return portIn(QStringLiteral("node%1/port").arg(node));
}

void clusterCommand(const QString &command, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(qEnvironmentVariable("VORLINA_SOURCE_DIR") + QStringLiteral("/scripts/dbserver"),
                  QStringList{command, clusterDir()} + args);
    // A script that cannot start, runs past 240 seconds, crashes or returns non-zero ends in the
    // same exception.
    if (!process.waitForFinished(240 * 1000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error("scripts/dbserver " + command.toStdString() + " failed");
}

QString tablesOnNode(int node, const QString &database)
{
    data::Connection connection;
    connection.params() = testServer();
    // Goes to the node's own port, not the proxy's, so the answer comes from this node.
    connection.params().port = nodePort(node);
    connection.params().database = database;
    connection.open();
    // Both are session settings, so they must run on this connection before the digest. Without
    // the larger limit group_concat could cut a long table short, and rows past the cut would not
    // affect the hash.
    for (const char *setting :
         {"set session wsrep_sync_wait = 1", "set session group_concat_max_len = 4194304"}) {
        data::Query set(&connection);
        set.sql() << QString::fromLatin1(setting);
        set.execSql();
    }
    data::Query digest(&connection);
    digest.sql() << QStringLiteral(
        "select concat((select md5(group_concat(concat_ws('|', id, bedny, PARTIECELA) order by id "
        "separator '\\n')) from pp_bedny), ' ', (select md5(group_concat(concat_ws('|', cislo, PARTIECELA, "
        "ZUSTATEK, TYPZBOZI, NAZ_DRU, NAZEVOSIVA, DATUMBAL, PPOHYB, CPC) order by cislo separator '\\n')) "
        "from sklpalety))");
    digest.open();
    return digest.field(0).asString();
}

} // namespace vorlina::test
