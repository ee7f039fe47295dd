/*
 * Gives a test suite a database of its own on the test server, with helpers to query it. The
 * constructor creates it over a short-lived connection, fills it through the mariadb client and
 * only then opens the connection that exec, scalar and rows share. Server settings come from
 * testServer(), which reads the port afresh from a file on each call. A failed load or missing
 * server throws, while the destructor only logs what goes wrong.
 */
#include "support/TestDb.h"

#include "platform/data/DbError.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <mysql.h>
#include <stdexcept>

namespace vorlina::test {

namespace {

QString sourceDir()
{
    const QString dir = qEnvironmentVariable("VORLINA_SOURCE_DIR");
    if (dir.isEmpty())
        throw std::runtime_error("VORLINA_SOURCE_DIR is not set: run the tests through ctest");
    return dir;
}

// Runs a statement over a connection of its own as the test server's user.
void runOnServer(const QString &sql)
{
    // Separate from the suite's connection, so it works before the database exists and after that
    // connection is closed or killed.
    data::Connection admin;
    admin.params() = testServer();
    admin.open();
    data::Query q(&admin);
    q.sql() << sql;
    q.execSql();
}

void bindAll(data::Query &q, std::initializer_list<QVariant> values)
{
    // The first value goes to parameter 0, the next to 1, and so on.
    int i = 0;
    for (const QVariant &v : values)
        q.setParam(i++, v);
}

} // namespace

QString fixturePath(const QString &name)
{
    return sourceDir() + QStringLiteral("/tests/fixtures/") + name;
}

data::Connection::Params testServer()
{
    const QString dir = qEnvironmentVariable("VORLINA_TEST_DB_DIR");
    QFile portFile(dir + QStringLiteral("/port"));
    // An unset directory is refused too, as the path would then be /port at the root.
    if (dir.isEmpty() || !portFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("The test database server is not running (no " +
                                 portFile.fileName().toStdString() +
                                 "): run the tests through ctest, which starts it");
    data::Connection::Params p;
    p.server = QStringLiteral("127.0.0.1");
    p.port = QString::fromLatin1(portFile.readAll()).trimmed().toUInt();
    p.user = QStringLiteral("vorlina");
    p.password = QStringLiteral("vorlina");
    p.connectTimeout = 5;
    p.readTimeout = 30;
    p.writeTimeout = 30;
    return p;
}

TestDatabase::TestDatabase(const QString &label, const QStringList &fixtures)
{
    // The process id and a random number from 0 to 999999 keep apart test programs that run side
    // by side: label fees in process 4711 may give vt_fees_4711_52.
    m_name = QStringLiteral("vt_%1_%2_%3")
                 .arg(label)
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->bounded(1000000));
    runOnServer(
        QStringLiteral("create database `%1` character set cp1250 collate cp1250_czech_cs").arg(m_name));

    // The schema comes first, then the fixtures in the given order, so a fixture can build on the
    // tables and on the fixtures before it.
    load(QStringLiteral("schema.sql"));
    for (const QString &f : fixtures)
        load(f);

    m_connection = std::make_unique<data::Connection>();
    m_connection->params() = params();
    m_connection->open();
}

TestDatabase::~TestDatabase()
{
    // An exception leaving a destructor would end the whole test program, so a failed drop is only
    // a warning.
    try {
        // Closes the suite's own connection before its database goes.
        m_connection.reset();
        runOnServer(QStringLiteral("drop database if exists `%1`").arg(m_name));
    } catch (const std::exception &e) {
        qWarning("Dropping the test database %s failed: %s", qPrintable(m_name), e.what());
    }
}

data::Connection::Params TestDatabase::params() const
{
    data::Connection::Params p = testServer();
    p.database = m_name;
    return p;
}

void TestDatabase::load(const QString &fixture)
{
    const data::Connection::Params p = testServer();
    QProcess client;
    // A path starting with a slash is taken as it is, not looked up in the fixtures folder.
    client.setStandardInputFile(fixture.startsWith(u'/') ? fixture : fixturePath(fixture));
    // The character set option names the encoding of the file; the server converts the text to the
    // database's cp1250.
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("-h127.0.0.1"), QStringLiteral("-P%1").arg(p.port),
                  QStringLiteral("-u") + p.user, QStringLiteral("-p") + p.password,
                  QStringLiteral("--default-character-set=utf8mb4"), m_name});
    if (!client.waitForFinished(120000) || client.exitStatus() != QProcess::NormalExit ||
        client.exitCode() != 0)
        throw std::runtime_error("Loading " + fixture.toStdString() +
                                 " failed: " + client.readAllStandardError().toStdString());
}

qint64 TestDatabase::exec(const QString &sql, std::initializer_list<QVariant> values)
{
    data::Query q(m_connection.get());
    q.sql() << sql;
    bindAll(q, values);
    return q.execSql();
}

QVariant TestDatabase::scalar(const QString &sql, std::initializer_list<QVariant> values)
{
    data::Query q(m_connection.get());
    q.sql() << sql;
    bindAll(q, values);
    q.open();
    // Reading a field needs a row, so an empty result is sorted out first.
    return q.isEmpty() ? QVariant() : q.field(0).value();
}

QStringList TestDatabase::rows(const QString &sql, std::initializer_list<QVariant> values)
{
    data::Query q(m_connection.get());
    q.sql() << sql;
    bindAll(q, values);
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList cells;
        // NULL gets a marker of its own so that it differs from an empty text; the values 5 and x
        // make 5|x.
        for (int i = 0; i < q.fieldCount(); ++i)
            cells << (q.field(i).isNull() ? QStringLiteral("<null>") : q.field(i).asString());
        out << cells.join(u'|');
    }
    return out;
}

void TestDatabase::killConnection(data::Connection &connection)
{
    // The client library keeps the id from connecting, so no statement runs on the connection
    // about to be killed.
    runOnServer(QStringLiteral("kill connection %1").arg(mysql_thread_id(connection.handle())));
}

void TestDatabase::killFetch(const data::Query &query)
{
    const unsigned long id = query.fetchConnectionId();
    // ASSERT_NE returns from this function when it fails, so no kill is sent for id 0.
    ASSERT_NE(id, 0u) << "the query fetches nothing in the background";
    runOnServer(QStringLiteral("kill connection %1").arg(id));
}

} // namespace vorlina::test
