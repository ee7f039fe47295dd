// A node of the Galera cluster dies under a station that reaches the cluster
// through HAProxy: in the middle of a write that waits on a lock, and with no
// node synced at all. Runs against scripts/dbserver cluster-start (the
// VORLINA_TEST_CLUSTER folder), whose nodes it kills and brings back.

#include "crates/CrateListWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "support/Cluster.h"
#include "support/TestDb.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <thread>

using namespace vorlina;
using namespace vorlina::test;

namespace {

QString text(data::Connection &connection, const QString &sql, std::initializer_list<QVariant> values = {})
{
    data::Query q(&connection);
    q.sql() << sql;
    int i = 0;
    for (const QVariant &v : values)
        q.setParam(i++, v);
    q.open();
    return q.isEmpty() ? QString() : q.field(0).asString();
}

void exec(data::Connection &connection, const QString &sql)
{
    data::Query q(&connection);
    q.sql() << sql;
    q.execSql();
}

struct Open {
    explicit Open(unsigned port, const QString &database = QString())
    {
        connection.params() = test::testServer();
        connection.params().port = port;
        connection.params().database = database;
        connection.open();
    }
    data::Connection connection;
};

class Failover : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, PARTIECELA, NAZ_DRU, NAZ_ODRU, STUPEN, NAZEVOSIVA, NAZEVPODNI, "
            "bedny) values (7, '2026-09-01', '26-FO-7', 'Pšenice', 'Bohemia', 'C1', 'Pšenice Bohemia C1', "
            "'Agro Třebíč', '')"));
        for (int crate = 1; crate <= 6; ++crate)
            db.exec(QStringLiteral("insert into sklpalety (cislo, zustatek, typzbozi, partiecela) "
                                   "values (?, 0, '', '')"),
                    {crate});
    }

    // Waits until every node has applied what node1 committed so far: a
    // connection through the proxy may land on any of them.
    void everyNodeCaughtUp()
    {
        for (int node = 1; node <= 3; ++node)
            ASSERT_EQ(deliveryOn(node), QStringLiteral(" / 0")) << "node" << node;
    }

    // The delivery's list and the crates holding its lot, as node reads them.
    QString deliveryOn(int node)
    {
        Open on(nodePort(node), db.name());
        exec(on.connection, QStringLiteral("set session wsrep_sync_wait = 1"));
        return text(on.connection,
                    QStringLiteral("select concat(bedny, ' / ', (select count(*) from sklpalety "
                                   "where PARTIECELA = '26-FO-7')) from pp_bedny where id = 7"));
    }

    test::TestDatabase db{QStringLiteral("failover")};
};

const QList<int> list{2, 3, 5};

// A station whose write waits on a lock when its node dies gets the message of
// the lost connection and writes nothing on the other nodes; its next action
// reaches a live node through the proxy and writes the list whole. The node
// comes back by state transfer without anything replayed.
TEST_F(Failover, WriteWaitingOnALockWhenItsNodeDies)
{
    // The crates' update waits while another connection holds the gate, after
    // the list's update.
    db.exec(QStringLiteral("create table failover_gate (id int primary key) engine=InnoDB"));
    db.exec(QStringLiteral("insert into failover_gate values (1)"));
    db.exec(
        QStringLiteral("create trigger failover_wait before update on sklpalety for each row begin "
                       "declare gate int; select id into gate from failover_gate where id = 1 for update; "
                       "end"));
    everyNodeCaughtUp();
    if (HasFatalFailure())
        return;

    // A station on a node other than node1, which holds the test's database
    // connection.
    std::vector<std::unique_ptr<Open>> stations;
    int doomed = 0;
    for (int tries = 0; tries < 6 && doomed == 0; ++tries) {
        stations.push_back(std::make_unique<Open>(proxyPort(), db.name()));
        const QString node = text(stations.back()->connection, QStringLiteral("select @@wsrep_node_name"));
        if (node != u"node1")
            doomed = node.mid(4).toInt();
    }
    ASSERT_NE(doomed, 0) << "the proxy led six connections to node1";
    const int survivor = doomed == 2 ? 3 : 2;
    data::Connection &station = stations.back()->connection;
    CrateListWriter writer(station, QStringLiteral("ST1"));
    const std::optional<DeliveryCrates> delivery = writer.open(7);
    ASSERT_TRUE(delivery);

    Open holder(nodePort(doomed), db.name());
    exec(holder.connection, QStringLiteral("start transaction"));
    ASSERT_EQ(text(holder.connection, QStringLiteral("select id from failover_gate where id = 1 for update")),
              u"1");

    std::optional<data::DbError> failure;
    bool wrote = false;
    std::atomic<bool> done = false;
    std::thread write([&] {
        try {
            writer.write(*delivery, list, CrateListWriter::acceptedAtOpen(*delivery));
            wrote = true;
        } catch (const data::DbError &e) {
            failure = e;
        }
        done = true;
    });
    auto joinWrite = qScopeGuard([&] {
        if (write.joinable())
            write.join();
    });
    const QDeadlineTimer waiting{std::chrono::seconds(60)};
    // The trigger's statement runs only in the crates' update, and stays only while it waits.
    while (text(holder.connection,
                QStringLiteral("select count(*) from information_schema.processlist "
                               "where info like 'select id into gate from failover_gate%'")) != u"1") {
        ASSERT_FALSE(done) << "the write ended without waiting: "
                           << (failure ? qPrintable(failure->message()) : "written");
        ASSERT_FALSE(waiting.hasExpired()) << "the write never waited on the gate";
        QThread::msleep(20);
    }

    QElapsedTimer sinceDeath;
    clusterCommand(QStringLiteral("cluster-kill"), {QString::number(doomed)});
    sinceDeath.start();
    write.join();
    const qint64 failed = sinceDeath.elapsed();
    ASSERT_FALSE(wrote);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->connectionLost()) << failure->code();
    EXPECT_TRUE(
        failure->message().startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.\n")))
        << qPrintable(failure->message());
    EXPECT_TRUE(failure->message().endsWith(QStringLiteral("\nNic nebylo zapsáno.")))
        << qPrintable(failure->message());
    // Nothing of the write on the nodes that are left: neither the list nor a mark.
    for (int node = 1; node <= 3; ++node) {
        if (node == doomed)
            continue;
        EXPECT_EQ(deliveryOn(node), QStringLiteral(" / 0")) << "node" << node;
    }

    // The next action connects again, through the proxy to a live node.
    station.open();
    EXPECT_NE(text(station, QStringLiteral("select @@wsrep_node_name")),
              QStringLiteral("node%1").arg(doomed));
    const std::optional<DeliveryCrates> again = writer.open(7);
    ASSERT_TRUE(again);
    EXPECT_TRUE(writer.write(*again, list, CrateListWriter::acceptedAtOpen(*again)).isEmpty());
    const qint64 recovered = sinceDeath.elapsed();
    printf("node%d killed under a waiting write: the write failed %lld ms after the node's death, the next "
           "one was committed %lld ms after it\n",
           doomed, qlonglong(failed), qlonglong(recovered));
    EXPECT_EQ(deliveryOn(survivor), QStringLiteral("2,3,5 / 3"));

    clusterCommand(QStringLiteral("cluster-restart"), {QString::number(doomed)});
    EXPECT_EQ(deliveryOn(doomed), QStringLiteral("2,3,5 / 3"));
    const QString tables = tablesOnNode(1, db.name());
    EXPECT_EQ(tablesOnNode(2, db.name()), tables);
    EXPECT_EQ(tablesOnNode(3, db.name()), tables);
}

// A node that comes back receives what it missed from one of the others (IST):
// the donor keeps the stations that the proxy led to it, as the other node
// does.
TEST_F(Failover, TheDonorOfARejoiningNodeKeepsItsStations)
{
    everyNodeCaughtUp();
    if (HasFatalFailure())
        return;
    constexpr int doomed = 3;
    // A station on each node that stays, through the proxy.
    std::map<int, std::unique_ptr<Open>> stations;
    std::vector<std::unique_ptr<Open>> others;
    for (int tries = 0; tries < 12 && stations.size() < 2; ++tries) {
        auto station = std::make_unique<Open>(proxyPort(), db.name());
        const int node = text(station->connection, QStringLiteral("select @@wsrep_node_name")).mid(4).toInt();
        if (node != doomed && !stations.count(node))
            stations[node] = std::move(station);
        else
            others.push_back(std::move(station));
    }
    ASSERT_EQ(stations.size(), 2u) << "the proxy did not lead twelve connections to both node1 and node2";
    std::map<int, QString> ids;
    for (const auto &[node, station] : stations)
        ids[node] = text(station->connection, QStringLiteral("select connection_id()"));

    clusterCommand(QStringLiteral("cluster-kill"), {QString::number(doomed)});
    // What the node misses, written by the station on node1 once the others
    // have declared it gone.
    CrateListWriter writer(stations[1]->connection, QStringLiteral("ST1"));
    const std::optional<DeliveryCrates> delivery = writer.open(7);
    ASSERT_TRUE(delivery);
    EXPECT_TRUE(writer.write(*delivery, {2, 3}, CrateListWriter::acceptedAtOpen(*delivery)).isEmpty());
    clusterCommand(QStringLiteral("cluster-restart"), {QString::number(doomed)});
    QFile log(clusterDir() + QStringLiteral("/node%1/error.log").arg(doomed));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << qPrintable(log.fileName());
    ASSERT_TRUE(log.readAll().contains("IST received")) << "node" << doomed << " did not rejoin by IST";

    for (const auto &[node, station] : stations) {
        try {
            EXPECT_EQ(text(station->connection, QStringLiteral("select connection_id()")), ids[node])
                << "node" << node;
        } catch (const data::DbError &e) {
            ADD_FAILURE() << "the station on node" << node
                          << " lost its connection: " << qPrintable(e.message());
        }
    }
    EXPECT_EQ(deliveryOn(doomed), QStringLiteral("2,3 / 2"));
}

// Every node out of sync (a donor's state, so the proxy takes each out): the
// station gets the Czech message of a failed connect; once the nodes are synced
// again, its next action connects and writes.
TEST_F(Failover, NoNodeSynced)
{
    everyNodeCaughtUp();
    if (HasFatalFailure())
        return;
    std::vector<std::unique_ptr<Open>> admins;
    for (int node = 1; node <= 3; ++node)
        admins.push_back(std::make_unique<Open>(nodePort(node)));
    const auto desync = [&](bool on) {
        for (const auto &admin : admins)
            exec(admin->connection, on ? QStringLiteral("set global wsrep_desync = ON")
                                       : QStringLiteral("set global wsrep_desync = OFF"));
    };
    auto resync = qScopeGuard([&] { desync(false); });
    desync(true);

    data::Connection station;
    station.params() = test::testServer();
    station.params().port = proxyPort();
    station.params().database = db.name();
    // The proxy takes the nodes out at its next check: until then a connect
    // may still pass.
    std::optional<data::DbError> refused;
    const QDeadlineTimer outOfSync{std::chrono::seconds(30)};
    while (!refused) {
        ASSERT_FALSE(outOfSync.hasExpired()) << "the proxy kept passing connections to desynced nodes";
        try {
            station.open();
            station.close();
            QThread::msleep(50);
        } catch (const data::DbError &e) {
            refused = e;
        }
    }
    EXPECT_TRUE(refused->message().startsWith(
        QStringLiteral("Nelze se připojit k databázovému serveru 127.0.0.1:%1.\n").arg(proxyPort())))
        << qPrintable(refused->message());
    EXPECT_FALSE(station.connected());

    desync(false);
    resync.dismiss();
    // The next action tries again: it connects once the proxy has a node back.
    const QDeadlineTimer synced{std::chrono::seconds(30)};
    for (;;) {
        try {
            station.open();
            break;
        } catch (const data::DbError &e) {
            ASSERT_FALSE(synced.hasExpired()) << qPrintable(e.message());
            QThread::msleep(50);
        }
    }
    CrateListWriter writer(station, QStringLiteral("ST1"));
    const std::optional<DeliveryCrates> delivery = writer.open(7);
    ASSERT_TRUE(delivery);
    EXPECT_TRUE(writer.write(*delivery, list, CrateListWriter::acceptedAtOpen(*delivery)).isEmpty());
    EXPECT_EQ(deliveryOn(2), QStringLiteral("2,3,5 / 3"));
}

} // namespace
