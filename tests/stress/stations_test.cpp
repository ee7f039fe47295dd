// Several reception stations, each a process with its own connection and a real
// crate filling window, race on a small set of crates: they fill crates, empty
// them with "smazat" and write lists, scripted clerks answer the questions, and
// in some rounds the station's connection is killed in the middle of "Zapsat".
// Afterwards the stock and the lists must agree.
//
// The test starts the stations as child processes of this program, running
// the same test with VORLINA_STRESS_STATION set, then checks the invariants. With
// VORLINA_STRESS_CLUSTER naming a folder of scripts/dbserver cluster-start, the
// stations connect to the cluster's three nodes in turn; with VORLINA_STRESS_PROXY
// set as well, they all connect to the cluster's HAProxy, and in the middle of
// the race one node is killed and later brought back: each station may lose the
// one action that met the failure, with the message of the lost connection, and
// the nodes must hold the same rows at the end.

#include "common/CommaList.h"
#include "common/Session.h"
#include "crates/CrateFillingDialog.h"
#include "crates/CrateStock.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/sys/Dialogs.h"
#include "platform/ui/Guard.h"
#include "support/Cluster.h"
#include "support/ScopedWorkDir.h"
#include "support/SessionSetUp.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTime>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mysql.h>
#include <random>
#include <thread>

using namespace vorlina;

namespace {

constexpr int stations = 4;
constexpr int deliveries = 8;
constexpr int crates = 14;
constexpr int roundsPerStation = 150;
constexpr int secondsPerStation = 150; // a bound on a slow machine, not a goal

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

bool throughProxy()
{
    return !env("VORLINA_STRESS_PROXY").isEmpty();
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The node the failover kills: not node1, which holds the test's own connection.
constexpr int doomedNode = 2;

// The client ports of the cluster's nodes, or the single test server's.
QList<unsigned> serverPorts()
{
    const QString cluster = env("VORLINA_STRESS_CLUSTER");
    if (cluster.isEmpty())
        return {test::testServer().port};
    if (throughProxy())
        return {test::proxyPort()};
    QList<unsigned> ports;
    for (int node = 1; node <= 3; ++node) {
        QFile file(QStringLiteral("%1/node%2/port").arg(cluster).arg(node));
        if (file.open(QIODevice::ReadOnly))
            ports << QString::fromLatin1(file.readAll()).trimmed().toUInt();
    }
    return ports;
}

// What one station saw, one "key value" line each; events name a crate.
struct Tally {
    QHash<QString, int> counts;
    QStringList nodes; // per station, the cluster's node it began on
    // Recorded when the write that carried them landed, or may have (the
    // connection was lost after it): "crate delivery lot", a clerk of the delivery took
    // the crate from the lot; "crate delivery", one emptied it with "smazat".
    QSet<QString> takenOver;
    QSet<QString> emptied;
    QStringList unexpected; // the texts of error boxes of no expected kind
    // Per station: when each action lost to a lost connection was lost, and
    // when the first was lost and the next list written after it (ms since
    // the epoch, 0: none).
    QList<QList<qint64>> losses;
    QList<QPair<qint64, qint64>> recovery;
};

bool connectionMessage(const QString &text)
{
    return text.startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")) ||
           text.startsWith(QStringLiteral("Nelze se připojit k databázovému serveru"));
}

// The kinds of error box the race is expected to give besides the lost
// connection, each with nothing written; any other is counted as "other errors"
// and fails the test.
QString errorKind(const QString &text)
{
    // Two stations wrote the same rows at once (a lock wait, a deadlock, a
    // cluster's write conflict).
    if (text.startsWith(QStringLiteral("Jiná stanice právě zapisovala tatáž data.")))
        return QStringLiteral("lost to another station (1205/1213)");
    // Another station wrote this delivery's list since the window opened.
    if (text.startsWith(QStringLiteral("Seznam beden tohoto návozu mezitím změnila jiná stanice")))
        return QStringLiteral("list changed meanwhile");
    // A stored crate that this window left out was filled with the same
    // delivery at another station meanwhile.
    if (text.startsWith(QStringLiteral("Kontejner ")) &&
        text.contains(QStringLiteral(" mezitím znovu naplnila tímto návozem jiná stanice.")))
        return QStringLiteral("left-out crate refilled meanwhile");
    return QStringLiteral("other errors");
}

// With VORLINA_STRESS_TRACE set, each station writes what it saw and did to
// <log>.trace, one timed line each: what to read when an invariant fails.
bool tracing()
{
    static const bool on = !qEnvironmentVariableIsEmpty("VORLINA_STRESS_TRACE");
    return on;
}

void trace(const QString &line)
{
    static QFile file(env("VORLINA_STRESS_LOG") + QStringLiteral(".trace"));
    if (!tracing() || (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Append)))
        return;
    file.write((QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + line + u'\n').toUtf8());
    file.flush();
}

// The scripted clerk: takes over a crate holding goods one time in four, always
// agrees to "smazat", confirms every message.
class Clerk : public Dialogs {
public:
    Clerk(std::mt19937 &random, Tally &tally) : m_random(random), m_tally(tally)
    {
        m_previous = Dialogs::install(this);
    }
    ~Clerk() override { Dialogs::install(m_previous); }

    bool inZapsat = false;
    int delivery = 0; // the one whose crates the window shows
    QList<qint64> losses;
    qint64 lostAt = 0, recoveredAt = 0;
    // Takeovers answered in the open window: they are written with its list.
    QSet<QString> pendingTakeovers;
    // Boxes so far that said the connection failed, and that said nothing
    // was written or emptied; the last of the first kind.
    int connectionBoxes = 0;
    int refusals = 0;
    QString lastConnectionBox;
    // A write whose commit reply was lost: its takeovers and emptyings wait
    // until an action has found out whether it landed.
    QSet<QString> unsureTakeovers, unsureEmptied;
    bool foundLanded = false;

    // What a connection box since `before` says of the action's write.
    enum class Written { No, Unsure, Maybe };
    Written writtenSince(int before) const
    {
        if (connectionBoxes == before)
            return Written::No;
        if (lastConnectionBox.contains(QStringLiteral("zápis mohl být uložen")))
            return Written::Unsure;
        // The write's own failure says that nothing was written; a box
        // without it came after the write, which may have landed.
        return lastConnectionBox.contains(QStringLiteral("Nic nebylo zapsáno")) ? Written::No
                                                                                : Written::Maybe;
    }

    void lostAction()
    {
        losses << now();
        ++m_tally.counts[QStringLiteral("actions lost to the connection")];
        if (lostAt == 0)
            lostAt = losses.last();
    }
    void listWritten()
    {
        if (lostAt != 0 && recoveredAt == 0)
            recoveredAt = now();
    }

    int show(const Message &message) override
    {
        const QString &text = message.text;
        trace(QStringLiteral("D%1 %2").arg(delivery).arg(
            QString(text).replace(u'\r', u'|').replace(u'\n', u'|')));
        // What an action found of a write whose commit reply was lost: it
        // landed, or another station changed the rows since (then it counts
        // as one that may have).
        if (text.startsWith(
                QStringLiteral("Spojení se přerušilo při potvrzení zápisu; po novém připojení zjištěno:"))) {
            foundLanded = true;
            ++m_tally.counts[message.kind == MessageKind::Error
                                 ? QStringLiteral("lost reply, rows changed meanwhile")
                                 : QStringLiteral("lost reply, found written")];
            return int(Button::Ok);
        }
        if (message.source == MessageSource::ErrorReport) {
            if (connectionMessage(text)) {
                ++connectionBoxes;
                lastConnectionBox = text;
                if (text.contains(QStringLiteral("zápis mohl být uložen")))
                    ++m_tally.counts[QStringLiteral("commit replies lost")];
                lostAction();
                return int(Button::Ok);
            }
            ++refusals;
            const QString kind = errorKind(text);
            ++m_tally.counts[kind];
            if (kind == u"other errors")
                m_tally.unexpected << QString(text).replace(u'\r', u'|').replace(u'\n', u'|');
            return int(Button::Ok);
        }
        if (text.startsWith(QStringLiteral("POZOR! Kontejner ")) &&
            text.contains(QStringLiteral(" má zůstatek "))) {
            const int crate = text.section(u' ', 2, 2).toInt();
            const QString lot = text.section(u'\r', 2, 2).section(QStringLiteral(" / "), 0, 0);
            ++m_tally.counts[inZapsat ? QStringLiteral("conflicts detected at Zapsat")
                                      : QStringLiteral("questions at entry")];
            if (m_random() % 4 != 0)
                return int(Button::No);
            pendingTakeovers << QStringLiteral("%1 %2 %3").arg(crate).arg(delivery).arg(lot);
            return int(Button::Yes);
        }
        if (text.contains(QStringLiteral("Opravdu Smazat")))
            return int(Button::Yes);
        if (text.contains(QStringLiteral("nebyl vyprázdněn"))) {
            ++refusals;
            ++m_tally.counts[QStringLiteral("smazat refused (refilled)")];
        }
        return message.buttons.isEmpty() ? int(Button::Ok) : int(message.buttons.first());
    }

private:
    std::mt19937 &m_random;
    Tally &m_tally;
    Dialogs *m_previous = nullptr;
};

// Kills a connection from a connection of its own after a pause.
void killLater(data::Connection::Params params, unsigned long threadId, int delayMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    mysql_thread_init();
    MYSQL *h = mysql_init(nullptr);
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(h, MYSQL_OPT_PROTOCOL, &protocol);
    if (mysql_real_connect(h, "127.0.0.1", params.user.toUtf8().constData(),
                           params.password.toUtf8().constData(), nullptr, params.port, nullptr, 0)) {
        const QByteArray kill = "kill connection " + QByteArray::number(qulonglong(threadId));
        mysql_query(h, kill.constData());
    }
    mysql_close(h);
    mysql_thread_end();
}

void writeTally(const QString &path, const Tally &tally)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    for (auto it = tally.counts.cbegin(); it != tally.counts.cend(); ++it)
        out << "count\t" << it.key() << '\t' << it.value() << '\n';
    for (const QString &event : tally.takenOver)
        out << "takeover\t" << event << '\n';
    for (const QString &event : tally.emptied)
        out << "emptied\t" << event << '\n';
    for (const QString &text : tally.unexpected)
        out << "unexpected\t" << text << '\n';
    for (const QString &node : tally.nodes)
        out << "node\t" << node << '\n';
    for (const QList<qint64> &losses : tally.losses) {
        QStringList times;
        for (const qint64 at : losses)
            times << QString::number(at);
        out << "losses\t" << times.join(u',') << '\n';
    }
    for (const auto &[lostAt, recoveredAt] : tally.recovery)
        out << "recovery\t" << lostAt << '\t' << recoveredAt << '\n';
}

void readTally(const QString &path, Tally &tally)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u'\t');
        if (parts[0] == u"count")
            tally.counts[parts[1]] += parts[2].toInt();
        else if (parts[0] == u"takeover")
            tally.takenOver << parts[1];
        else if (parts[0] == u"emptied")
            tally.emptied << parts[1];
        else if (parts[0] == u"node")
            tally.nodes << parts[1];
        else if (parts[0] == u"unexpected")
            tally.unexpected << parts.mid(1).join(u'\t');
        else if (parts[0] == u"losses") {
            QList<qint64> losses;
            for (const QString &at : parts[1].split(u',', Qt::SkipEmptyParts))
                losses << at.toLongLong();
            tally.losses << losses;
        } else if (parts[0] == u"recovery")
            tally.recovery << qMakePair(parts[1].toLongLong(), parts[2].toLongLong());
    }
}

// One station: rounds of opening a delivery's crates, a few entries or
// emptyings, then "Zapsat" (sometimes "Zpět"), until the rounds or the time run out.
void runStation()
{
    const int station = env("VORLINA_STRESS_STATION").toInt();
    std::mt19937 random(env("VORLINA_STRESS_SEED").toUInt() + unsigned(station) * 7919u);
    data::Connection::Params params = test::testServer();
    params.database = env("VORLINA_STRESS_DB");
    params.port = env("VORLINA_STRESS_PORT").toUInt();
    test::ScopedWorkDir workDir; // a.txt of its own
    ASSERT_TRUE(workDir.isValid());

    Session session;
    test::openMainList(session, params);
    session.cisloPC = QStringLiteral("ST%1").arg(station);
    TFvstbedny form(session);
    Tally tally;
    Clerk clerk(random, tally);
    const auto edit = form.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    const auto button = [&](const char *name) { return form.findChild<QPushButton *>(QLatin1String(name)); };
    QListWidget *const list = form.findChild<QListWidget *>(QStringLiteral("ListBox1"));
    // What the program does before the next action after a lost connection.
    // With a trace, which server (a cluster's node) the connection leads to.
    const auto traceServer = [&] {
        if (!tracing())
            return;
        data::Query server(&session.FDConnection1);
        server.sql() << QStringLiteral("select @@wsrep_node_name, connection_id()");
        server.open();
        trace(QStringLiteral("connected to %1 as %2")
                  .arg(server.field(0).asString(), server.field(1).asString()));
    };
    traceServer();
    if (throughProxy()) {
        data::Query node(&session.FDConnection1);
        node.sql() << QStringLiteral("select @@wsrep_node_name");
        node.open();
        tally.nodes << node.field(0).asString();
    }
    const auto reconnect = [&] {
        try {
            session.FDConnection1.open();
            traceServer();
            session.FDQuery1.close();
            session.FDQuery1.open();
            return true;
        } catch (const std::exception &e) {
            trace(QStringLiteral("reconnect failed: %1").arg(QString::fromUtf8(e.what())));
            ++tally.counts[QStringLiteral("failed reconnects")];
            clerk.lostAction();
            QTest::qWait(200);
            return false;
        }
    };
    // The window's actions connect again first, as in the program.
    beforeDatabaseAction() = [&] {
        if (!session.FDConnection1.connected() || session.FDConnection1.lost()) {
            session.FDConnection1.open();
            traceServer();
            session.FDQuery1.close();
            session.FDQuery1.open();
        }
    };
    // Once an action has found out what became of a write whose reply was
    // lost, its takeovers and emptyings count when it landed.
    const auto settled = [&] {
        if (form.writeUnsettled())
            return;
        if (clerk.foundLanded) {
            tally.takenOver += clerk.unsureTakeovers;
            tally.emptied += clerk.unsureEmptied;
        }
        clerk.unsureTakeovers.clear();
        clerk.unsureEmptied.clear();
        clerk.foundLanded = false;
    };
    const auto progress = [&](int rounds) {
        QFile file(env("VORLINA_STRESS_LOG") + QStringLiteral(".progress"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(rounds));
    };

    const QDeadlineTimer deadline{std::chrono::seconds(secondsPerStation)};
    for (int round = 0; round < roundsPerStation && !deadline.hasExpired(); ++round) {
        progress(round);
        if (session.FDConnection1.lost() && !reconnect())
            continue;
        ++tally.counts[QStringLiteral("rounds")];
        try {
            session.FDQuery1.close();
            session.FDQuery1.open();
        } catch (const std::exception &) {
            clerk.lostAction();
            session.FDConnection1.markLost();
            continue;
        }
        const int id = 1 + int(random() % deliveries);
        if (!session.FDQuery1.locate(QStringLiteral("id"), id))
            continue;
        clerk.delivery = id;
        clerk.pendingTakeovers.clear();
        // Opening the window is an action of the main window.
        bool loaded = false;
        const bool opened = runAction([&] { loaded = form.load(id); });
        settled();
        if (!opened || !loaded)
            continue;
        const QString bedny = form.storedList();
        form.show();

        for (int step = 0, steps = 1 + int(random() % 3); step < steps; ++step) {
            if (list->count() > 0 && random() % 10 < 3) {
                const int row = int(random() % unsigned(list->count()));
                const int crate = list->item(row)->text().toInt();
                list->setCurrentRow(row);
                button("Button5")->show();
                trace(QStringLiteral("D%1 smazat %2").arg(id).arg(crate));
                const int connectionBoxes = clerk.connectionBoxes, refusals = clerk.refusals;
                button("Button5")->click();
                // A stored crate is emptied at once, unless a box said it was
                // not.
                const QString emptying = QStringLiteral("%1 %2").arg(crate).arg(id);
                if (readCommaList(bedny).contains(QString::number(crate))) {
                    switch (clerk.writtenSince(connectionBoxes)) {
                    case Clerk::Written::Unsure:
                        clerk.unsureEmptied << emptying;
                        break;
                    case Clerk::Written::Maybe:
                        tally.emptied << emptying;
                        break;
                    case Clerk::Written::No:
                        if (clerk.connectionBoxes == connectionBoxes && clerk.refusals == refusals)
                            tally.emptied << emptying;
                        break;
                    }
                }
                settled();
            } else {
                edit->setText(QString::number(1 + random() % crates));
                QTest::keyClick(edit, Qt::Key_Return);
                settled();
            }
        }

        std::thread killer;
        // Behind the proxy a thread id names a connection of one node only.
        if (!throughProxy() && random() % 5 == 0) {
            ++tally.counts[QStringLiteral("connections killed")];
            killer = std::thread(killLater, params, mysql_thread_id(session.FDConnection1.handle()),
                                 int(random() % 25));
        }
        clerk.inZapsat = true;
        if (random() % 10 < 9) {
            ++tally.counts[QStringLiteral("Zapsat pressed")];
            const int connectionBoxes = clerk.connectionBoxes;
            button("suiButton15")->click();
            QStringList written;
            for (int i = 0; i < list->count(); ++i)
                written << list->item(i)->text();
            if (!form.isVisible()) {
                ++tally.counts[QStringLiteral("lists written")];
                clerk.listWritten();
                trace(QStringLiteral("D%1 written %2 over %3").arg(id).arg(written.join(u','), bedny));
            }
            // The takeovers of crates in the list were written with it.
            const Clerk::Written lost = clerk.writtenSince(connectionBoxes);
            if (!form.isVisible() || lost != Clerk::Written::No)
                for (const QString &takeover : std::as_const(clerk.pendingTakeovers))
                    if (written.contains(takeover.section(u' ', 0, 0)))
                        (lost == Clerk::Written::Unsure ? clerk.unsureTakeovers : tally.takenOver)
                            << takeover;
            settled();
        }
        clerk.inZapsat = false;
        if (killer.joinable())
            killer.join();
        if (form.isVisible())
            button("suiButton16")->click();
        // A kill that came after the write shows on the next statement.
        try {
            data::Query ping(&session.FDConnection1);
            ping.sql() << QStringLiteral("select 1");
            ping.open();
        } catch (const std::exception &) {
            session.FDConnection1.markLost();
        }
    }
    beforeDatabaseAction() = nullptr;
    tally.losses << clerk.losses;
    tally.recovery << qMakePair(clerk.lostAt, clerk.recoveredAt);
    writeTally(env("VORLINA_STRESS_LOG"), tally);
}

// The rounds each station has begun, from their progress files.
QList<int> roundsBegun(const std::function<QString(int)> &logPath)
{
    QList<int> rounds;
    for (int station = 0; station < stations; ++station) {
        QFile file(logPath(station) + QStringLiteral(".progress"));
        rounds << (file.open(QIODevice::ReadOnly) ? file.readAll().toInt() : 0);
    }
    return rounds;
}

class StationsStress : public ::testing::Test {};

} // namespace

TEST_F(StationsStress, StockAndListsAgreeAfterTheRace)
{
    if (!env("VORLINA_STRESS_STATION").isEmpty()) {
        runStation(); // a child process: one station
        return;
    }
    const QList<unsigned> ports = serverPorts();
    ASSERT_FALSE(ports.isEmpty());
    test::TestDatabase db(QStringLiteral("stress"));
    for (int id = 1; id <= deliveries; ++id)
        db.exec(
            QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, NAZ_DRU, NAZ_ODRU, STUPEN, "
                           "NAZEVOSIVA, NAZEVPODNI, bedny, poradi) values (?, '2026-09-01', ?, 'Pšenice', "
                           "'Bohemia', 'C1', 'Pšenice Bohemia C1', 'Agro Třebíč', '', ?)"),
            {id, QStringLiteral("26-LOT-%1").arg(id), id});
    for (int crate = 1; crate <= crates; ++crate)
        db.exec(QStringLiteral(
                    "insert into sklpalety (cislo, zustatek, typzbozi, partiecela) values (?, 0, '', '')"),
                {crate});
    // Widens the moment between the list and the marking, where a kill hurts most.
    db.exec(
        QStringLiteral("create trigger stress_pause after update on pp_bedny for each row do sleep(0.01)"));

    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    const QString traces = env("VORLINA_STRESS_TRACE"); // a folder to keep them in
    const auto logPath = [&](int station) {
        return (traces.isEmpty() ? logs.path() : traces) + QStringLiteral("/%1").arg(station);
    };
    const unsigned seed = unsigned(QDateTime::currentMSecsSinceEpoch() % 100000);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> children;
    for (int station = 0; station < stations; ++station) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORLINA_STRESS_STATION"), QString::number(station));
        environment.insert(QStringLiteral("VORLINA_STRESS_DB"), db.name());
        environment.insert(QStringLiteral("VORLINA_STRESS_PORT"),
                           QString::number(ports[station % ports.size()]));
        environment.insert(QStringLiteral("VORLINA_STRESS_SEED"), QString::number(seed));
        environment.insert(QStringLiteral("VORLINA_STRESS_LOG"), logPath(station));
        child->setProcessEnvironment(environment);
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=StationsStress.StockAndListsAgreeAfterTheRace"),
                      QStringLiteral("--gtest_brief=1")});
        ASSERT_TRUE(child->waitForStarted());
        children.push_back(std::move(child));
    }
    // The failover: a node killed once the race is under way, and brought back
    // while the stations go on writing through the others.
    qint64 killedAt = 0, restartedAt = 0;
    if (throughProxy()) {
        // Waits until each station has begun `more` rounds beyond `from`.
        const auto awaitRounds = [&](const QList<int> &from, int more, const char *what) {
            const QDeadlineTimer bound{std::chrono::seconds(secondsPerStation)};
            for (;;) {
                const QList<int> begun = roundsBegun(logPath);
                bool all = true;
                for (int station = 0; station < stations; ++station)
                    all = all && begun[station] >= from[station] + more;
                if (all)
                    return;
                ASSERT_FALSE(bound.hasExpired()) << what;
                QThread::msleep(100);
            }
        };
        awaitRounds(QList<int>(stations, 0), 10, "the stations never got under way");
        if (HasFatalFailure())
            return;
        killedAt = now();
        test::clusterCommand(QStringLiteral("cluster-kill"), {QString::number(doomedNode)});
        // Each station has met the dead node, if it was on it, before the
        // node comes back: what it loses later, it loses to the rejoin.
        awaitRounds(roundsBegun(logPath), 10, "the stations did not go on after the kill");
        if (HasFatalFailure())
            return;
        restartedAt = now();
        test::clusterCommand(QStringLiteral("cluster-restart"), {QString::number(doomedNode)});
    }
    Tally tally;
    for (int station = 0; station < stations; ++station) {
        QProcess &child = *children[size_t(station)];
        ASSERT_TRUE(child.waitForFinished((secondsPerStation + 60) * 1000)) << "station " << station;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "station " << station;
        EXPECT_EQ(child.exitCode(), 0) << "station " << station;
        readTally(logPath(station), tally);
    }

    // The invariants, over what the stations left. A cluster's node applies the
    // others' last commits a moment later: the reads wait for them.
    if (!env("VORLINA_STRESS_CLUSTER").isEmpty())
        db.exec(QStringLiteral("set session wsrep_sync_wait = 1"));
    QHash<QString, int> deliveryOfLot;
    QHash<int, QList<int>> listedBy; // crate -> deliveries listing it
    QHash<int, QSet<int>> listOf;
    for (const QString &row : db.rows(QStringLiteral("select id, PARTIECELA, bedny from pp_bedny"))) {
        const QStringList parts = row.split(u'|');
        const int id = parts[0].toInt();
        deliveryOfLot.insert(parts[1], id);
        for (const QString &crate : readCommaList(parts[2] == u"<null>" ? QString() : parts[2])) {
            listedBy[crate.toInt()] << id;
            listOf[id] << crate.toInt();
        }
    }
    QStringList violations;
    QHash<int, QString> lotIn;
    for (const QString &row :
         db.rows(QStringLiteral("select cislo, partiecela, zustatek, typzbozi from sklpalety"))) {
        const QStringList parts = row.split(u'|');
        // The program's own rule of what holds goods.
        if (stockState(parts[2] == u"<null>", parts[2].toDouble(), parts[3]) == StockState::Free)
            continue;
        const int crate = parts[0].toInt();
        lotIn.insert(crate, parts[1]);
        const int owner = deliveryOfLot.value(parts[1]);
        if (!listOf.value(owner).contains(crate))
            violations
                << QStringLiteral("crate %1 holds lot %2, which does not list it").arg(crate).arg(parts[1]);
    }
    const auto lotOf = [](int id) { return QStringLiteral("26-LOT-%1").arg(id); };
    // A delivery has let go of a listed crate when a clerk of another delivery
    // took it from the delivery's lot, or one of its own clerks emptied it:
    // its list may still name the crate.
    const auto letGo = [&](int crate, int id) {
        if (tally.emptied.contains(QStringLiteral("%1 %2").arg(crate).arg(id)))
            return true;
        for (int by = 1; by <= deliveries; ++by)
            if (tally.takenOver.contains(QStringLiteral("%1 %2 %3").arg(crate).arg(by).arg(lotOf(id))))
                return true;
        return false;
    };
    for (auto it = listedBy.cbegin(); it != listedBy.cend(); ++it) {
        const int crate = it.key();
        QStringList holding;
        for (int id : it.value()) {
            if (letGo(crate, id))
                continue;
            holding << QString::number(id);
            if (lotIn.value(crate) != lotOf(id))
                violations
                    << QStringLiteral("crate %1 listed by delivery %2 but not marked").arg(crate).arg(id);
        }
        if (holding.size() > 1)
            violations << QStringLiteral("crate %1 listed by deliveries %2 without a takeover")
                              .arg(crate)
                              .arg(holding.join(QStringLiteral(", ")));
    }

    const QString where = env("VORLINA_STRESS_CLUSTER").isEmpty() ? QStringLiteral("one server")
                          : throughProxy() ? QStringLiteral("three-node Galera cluster through HAProxy, "
                                                            "node%1 killed and brought back")
                                                 .arg(doomedNode)
                                           : QStringLiteral("three-node Galera cluster");
    printf("\nStations stress on %s: %d stations, %d deliveries, %d crates, seed %u, %.1f s\n",
           qPrintable(where), stations, deliveries, crates, seed, double(clock.elapsed()) / 1000);
    QStringList keys = tally.counts.keys();
    keys.sort();
    for (const QString &key : keys)
        printf("  %-40s %6d\n", qPrintable(key), tally.counts.value(key));
    printf("  %-40s %6lld\n", "crates taken over by a clerk", qlonglong(tally.takenOver.size()));
    for (const QString &text : std::as_const(tally.unexpected))
        printf("    other error: %s\n", qPrintable(text));
    printf("  %-40s %6lld\n", "invariant violations", qlonglong(violations.size()));
    for (const QString &violation : violations)
        printf("    %s\n", qPrintable(violation));
    if (throughProxy()) {
        // Each station loses at most the action that met the dead node, and
        // writes again after it; the rejoin costs none. The nodes agree once
        // the node is back.
        ASSERT_EQ(tally.losses.size(), stations);
        ASSERT_EQ(tally.nodes.size(), stations);
        printf("  node%d was brought back %lld ms after it was killed\n", doomedNode,
               qlonglong(restartedAt - killedAt));
        int hit = 0;
        for (int station = 0; station < stations; ++station) {
            const QList<qint64> &losses = tally.losses[station];
            const qint64 recoveredAt = tally.recovery[station].second;
            // Stations on the nodes that stay lose nothing.
            const bool onDoomed = tally.nodes[station] == QStringLiteral("node%1").arg(doomedNode);
            printf("  station %d began on %s\n", station, qPrintable(tally.nodes[station]));
            if (!onDoomed) {
                EXPECT_TRUE(losses.isEmpty())
                    << "station " << station << " on " << tally.nodes[station].toStdString()
                    << " lost an action to node" << doomedNode << "'s death";
            }
            if (losses.isEmpty())
                continue;
            ++hit;
            QStringList after;
            for (const qint64 at : losses)
                after << QString::number(at - killedAt);
            printf("  station %d lost %lld action(s) %s ms after node%d was killed; its next list was "
                   "written %lld ms after the kill\n",
                   station, qlonglong(losses.size()), qPrintable(after.join(QStringLiteral(", "))),
                   doomedNode, recoveredAt ? qlonglong(recoveredAt - killedAt) : -1LL);
            EXPECT_EQ(losses.size(), 1) << "station " << station;
            for (const qint64 at : losses)
                EXPECT_LT(at, restartedAt) << "station " << station << " lost an action " << at - restartedAt
                                           << " ms after node" << doomedNode << " began to rejoin";
            EXPECT_GT(recoveredAt, 0) << "station " << station << " wrote no list after the failure";
        }
        EXPECT_GT(hit, 0) << "no station met the dead node";
        const QString tables = test::tablesOnNode(1, db.name());
        for (int node = 2; node <= 3; ++node)
            EXPECT_EQ(test::tablesOnNode(node, db.name()), tables) << "node" << node;
    }
    fflush(stdout);
    // Every error box is of a kind the race is expected to give, and a
    // reconnect before a round always connects.
    EXPECT_EQ(tally.counts.value(QStringLiteral("other errors")), 0) << "printed above";
    EXPECT_EQ(tally.counts.value(QStringLiteral("failed reconnects")), 0);
    EXPECT_TRUE(violations.isEmpty());
    EXPECT_GT(tally.counts.value(QStringLiteral("lists written")), 0);
}
