// A list fetched in the background: its first rows at open(), the rest while
// the event loop runs, the first rows completed by key, and nothing at all
// once the fetch has ended. Where a test watches rows arrive, it holds the
// fetch (Query::setFetchHeld), so that rows arrive when it says so.

#include "platform/data/BackgroundFetch.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "support/TestDb.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace vorlina;
using namespace vorlina::data;
using vorlina::test::TestDatabase;

namespace {

// Rows of 3,000 bytes, more than the fetching thread hands over before anyone
// takes them: until the event loop runs, the fetch cannot be complete.
constexpr int total = 12000;

// What happened in the event loop while it ran idle for a second: its wake-ups,
// and the events that reached the watched object.
struct Idle {
    int wakeUps = 0;
    int events = 0;
};

class EventCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

Idle runIdle(QObject *watched)
{
    Idle idle;
    EventCounter counter;
    watched->installEventFilter(&counter);
    const QMetaObject::Connection awake = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&idle] { ++idle.wakeUps; });
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(awake);
    watched->removeEventFilter(&counter);
    idle.events = counter.count;
    return idle;
}

// A server that takes connections and never answers: a client waits for its
// greeting until its connect timeout.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_socket, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(m_socket, 16) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            ADD_FAILURE() << "no listening socket";
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() // the clients waiting see their connection end
    {
        for (const int client : m_clients)
            close(client);
        close(m_socket);
    }
    unsigned port() const { return m_port; }
    // Whether a client has connected (and now waits for the greeting).
    bool connected()
    {
        for (int client; (client = accept(m_socket, nullptr, nullptr)) >= 0;)
            m_clients.push_back(client);
        return !m_clients.empty();
    }

private:
    int m_socket = -1;
    unsigned m_port = 0;
    std::vector<int> m_clients;
};

class BackgroundFetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("bgfetch"));
        db->exec(QStringLiteral("create table velka (id int primary key, poradi int, t text)"));
        db->exec(QStringLiteral("insert into velka select seq, %1 - seq, repeat('ř', 3000) "
                                "from seq_1_to_%1")
                     .arg(total));
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    void SetUp() override
    {
        connection.params() = db->params();
        connection.open();
        query = std::make_unique<Query>(&connection);
        query->setFetchInBackground(true);
        query->sql() << QStringLiteral("select id, t from velka") << QString()
                     << QStringLiteral("order by poradi DESC");
    }

    // The ids of the records held, in order.
    QList<int> ids() const
    {
        QList<int> ids;
        for (int pos = 0; pos < query->recordCount(); ++pos)
            ids << query->valueAt(pos, 0).toInt();
        return ids;
    }
    static QList<int> firstIds(int count)
    {
        QList<int> ids;
        for (int id = 1; id <= count; ++id)
            ids << id;
        return ids;
    }
    static void expectQuiet(Query &q, const char *after)
    {
        const Idle idle = runIdle(&q);
        EXPECT_EQ(idle.events, 0) << "events reached the query after " << after;
        EXPECT_LE(idle.wakeUps, 5) << "the event loop woke " << idle.wakeUps << " times in a second after "
                                   << after;
    }

    // Whether the server still holds this connection.
    static bool onServer(unsigned long connection)
    {
        return db->scalar(QStringLiteral("select count(*) from information_schema.processlist where id = ?"),
                          {qulonglong(connection)})
                   .toInt() > 0;
    }

    static TestDatabase *db;
    Connection connection;
    std::unique_ptr<Query> query;
};
TestDatabase *BackgroundFetchTest::db = nullptr;

} // namespace

TEST_F(BackgroundFetchTest, OpenGivesTheFirstRowsAndTheRestArriveWhileTheEventLoopRuns)
{
    QSignalSpy inserted(query.get(), &Query::rowsInserted);
    QSignalSpy finished(query.get(), &Query::fetchFinished);
    query->setFetchHeld(true);
    query->open();

    ASSERT_TRUE(query->active());
    EXPECT_TRUE(query->fetching());
    const int first = query->recordCount(); // the first batch: a screenful, or 16 KiB of rows
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 64);
    EXPECT_EQ(query->recNo(), 0);
    EXPECT_EQ(query->fieldByName(u"id").asInteger(), 1);
    EXPECT_EQ(query->fieldByName(u"t").asString(), QString(3000, u'ř'));

    // The program's connection is free while the rows arrive.
    Query other(&connection);
    other.sql() << QStringLiteral("select count(*) from velka");
    other.open();
    EXPECT_EQ(other.field(0).asInteger(), total);

    runIdle(query.get());
    EXPECT_EQ(query->recordCount(), first) << "nothing arrives while held";
    query->setFetchHeld(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !query->fetching(); }, 60000));
    EXPECT_EQ(ids(), firstIds(total)) << "every row once, in the statement's order";
    EXPECT_GT(inserted.count(), 1) << "the rows came in several batches";
    int next = first;
    for (const QList<QVariant> &batch : inserted) {
        EXPECT_EQ(batch.at(0).toInt(), next) << "appended after the last";
        next = batch.at(1).toInt() + 1;
    }
    EXPECT_EQ(next, total);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(query->recNo(), 0) << "the current record stays while rows arrive";
}

TEST_F(BackgroundFetchTest, WhatNeedsLaterRecordsWaitsForThem)
{
    const struct {
        const char *what;
        std::function<void(Query &)> step;
        int currentId;
    } cases[] = {
        {"locate", [](Query &q) { EXPECT_TRUE(q.locate(QStringLiteral("id"), total - 5)); }, total - 5},
        {"setRecNo", [](Query &q) { q.setRecNo(total - 1); }, total},
        {"last", [](Query &q) { q.last(); }, total},
        {"lookup",
         [](Query &q) {
             EXPECT_EQ(q.lookup(QStringLiteral("id"), total, QStringLiteral("id")).toInt(), total);
         },
         1},
    };
    // Held, nothing arrives by itself: only the waiting brings the rows.
    query->setFetchHeld(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        query->open();
        ASSERT_TRUE(query->fetching());
        c.step(*query);
        EXPECT_EQ(query->fieldByName(u"id").asInteger(), c.currentId);
    }

    // Walking record by record passes the end of each batch.
    query->open();
    int walked = 0;
    for (query->first(); !query->eof(); query->next())
        ++walked;
    EXPECT_EQ(walked, total);
    EXPECT_FALSE(query->fetching());

    // A filter set while rows arrive applies to those still to come.
    query->open();
    query->setFilter([](const Query &q) { return q.fieldByName(u"id").asInteger() % 1000 == 0; });
    query->setFiltered(true);
    query->fetchAll();
    EXPECT_EQ(ids(), QList<int>({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000}));
}

TEST_F(BackgroundFetchTest, ANewOpenOrCloseCancelsTheFetchInProgress)
{
    query->setFetchHeld(true);
    query->open();
    const unsigned long cancelled = query->fetchConnectionId();
    ASSERT_NE(cancelled, 0u);
    query->open(); // the first fetch is cut off, not waited for
    query->fetchAll();
    EXPECT_EQ(ids(), firstIds(total));

    // The cut-off fetch's connection is gone from the server, the kept one serves the next fetch.
    const unsigned long kept = query->fetchConnectionId();
    EXPECT_NE(kept, cancelled);
    const auto connected = [](unsigned long id) {
        return db->scalar(QStringLiteral("select count(*) from information_schema.processlist where id = ?"),
                          {qulonglong(id)})
                   .toInt() > 0;
    };
    // At once, not after the server's write timeout: nobody reads the rest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !connected(cancelled); }, 30000));
    EXPECT_TRUE(connected(kept));

    query->open();
    query->close();
    EXPECT_FALSE(query->fetching());
    EXPECT_FALSE(query->active());
    EXPECT_EQ(query->recordCount(), 0);

    query->open();
    query.reset(); // destroyed while fetching
}

TEST_F(BackgroundFetchTest, AServerLostMidFetchKeepsTheRowsThatCameAndReportsOnce)
{
    // Met by an action that needs the whole list: thrown to it.
    query->setFetchHeld(true);
    query->open();
    db->killFetch(*query);
    try {
        query->fetchAll();
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.connectionLost()) << e.code() << " " << e.message().toStdString();
    }
    EXPECT_TRUE(query->active());
    EXPECT_FALSE(query->fetching());
    EXPECT_LT(query->recordCount(), total);
    EXPECT_EQ(ids(), firstIds(query->recordCount())) << "the rows that came, whole and in order";
    EXPECT_NO_THROW(query->fetchAll()) << "reported once";

    // Met by the event loop: announced once.
    QSignalSpy failed(query.get(), &Query::fetchFailed);
    query->open();
    db->killFetch(*query);
    query->setFetchHeld(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !query->fetching(); }, 60000));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(DbError(failed.at(0).at(0).toUInt(), QString()).connectionLost());
    EXPECT_EQ(ids(), firstIds(query->recordCount()));

    // The next open connects again.
    query->open();
    query->fetchAll();
    EXPECT_EQ(query->recordCount(), total);
}

TEST_F(BackgroundFetchTest, StatementsItCannotStreamOrThatFail)
{
    // An error before any row is thrown by open(), and the query stays closed.
    query->sql() = {QStringLiteral("select * from neni_takova")};
    try {
        query->open();
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), 1146u);
    }
    EXPECT_FALSE(query->active());
    EXPECT_FALSE(query->fetching());

    // A statement with parameters is read at once on the query's connection.
    query->sql() = {QStringLiteral("select id from velka where id <= :n order by id")};
    query->setParam(QStringLiteral("n"), 300);
    query->open();
    EXPECT_FALSE(query->fetching());
    EXPECT_EQ(ids(), firstIds(300));

    // An empty result ends the fetch at open().
    query->clearParams();
    query->sql() = {QStringLiteral("select id from velka where id < 0")};
    query->open();
    EXPECT_TRUE(query->active());
    EXPECT_FALSE(query->fetching());
    EXPECT_TRUE(query->isEmpty());
    EXPECT_EQ(query->recNo(), -1);
}

TEST_F(BackgroundFetchTest, NothingWakesTheEventLoopOnceAFetchHasEnded)
{
    query->setUpdateTable(QStringLiteral("velka"), QStringLiteral("id"));
    query->setFirstRowsAtOnce(64);

    // A list shorter than the first screenful: whole at open().
    query->sql() = {QStringLiteral("select id from velka where id <= 20 order by id")};
    query->open();
    ASSERT_FALSE(query->fetching());
    EXPECT_EQ(ids(), firstIds(20));
    expectQuiet(*query, "a short list");

    // A statement that fails.
    query->sql() = {QStringLiteral("select * from neni_takova")};
    EXPECT_THROW(query->open(), DbError);
    expectQuiet(*query, "a failed statement");

    // Read to the end by the event loop, and by a wait.
    query->sql() = {QStringLiteral("select id, t from velka order by poradi DESC")};
    query->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !query->fetching(); }, 60000));
    expectQuiet(*query, "a list read to the end by the event loop");
    query->open();
    query->fetchAll();
    expectQuiet(*query, "a list read to the end by a wait");

    // Cut off by the server.
    query->setFetchHeld(true);
    query->open();
    db->killFetch(*query);
    query->setFetchHeld(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !query->fetching(); }, 60000));
    expectQuiet(*query, "a fetch cut off by the server");

    // Cancelled by a new open, and by close.
    query->setFetchHeld(true);
    query->open();
    query->sql() = {QStringLiteral("select id from velka where id <= 20 order by id")};
    query->open();
    expectQuiet(*query, "a fetch cancelled by a new open");
    query->sql() = {QStringLiteral("select id, t from velka order by poradi DESC")};
    query->open();
    query->close();
    query->setFetchHeld(false);
    expectQuiet(*query, "a fetch cancelled by close");
}

TEST_F(BackgroundFetchTest, ClosingNeverWaitsForAConnect)
{
    // A server that never answers: a connect waits out its timeout. The
    // bounds below only tell "did not wait for it" from "waited".
    SilentServer silent;
    Connection::Params params = db->params();
    params.port = silent.port();
    params.connectTimeout = 120;
    Connection unanswered;
    unanswered.params() = params;
    QElapsedTimer clock;
    {
        Query list(&unanswered);
        list.setFetchInBackground(true);
        list.sql() << QStringLiteral("select id from velka");
        list.prepareFetch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connected(); }, 60000)) << "the connect never began";
        clock.start();
        list.close();
        EXPECT_LT(clock.elapsed(), 30000) << "close() waited for the connect";
        clock.start();
    }
    EXPECT_LT(clock.elapsed(), 30000) << "the query's end waited for the connect";
}

TEST_F(BackgroundFetchTest, TheWholeResultCompletesTheFirstRowsByKey)
{
    // 300 rows in sort groups of ten equal poradi: the first 64 by the limited
    // statement need not be the whole result's first 64, nor in its order.
    db->exec(QStringLiteral("create table skupiny (id int primary key, poradi int, t varchar(20))"));
    db->exec(
        QStringLiteral("insert into skupiny select seq, seq div 10, concat('r', seq) from seq_1_to_300"));
    query->sql() = {QStringLiteral("select id, poradi, t from skupiny"), QString(),
                    QStringLiteral("order by poradi DESC")};
    query->setUpdateTable(QStringLiteral("skupiny"), QStringLiteral("id"));
    query->setFirstRowsAtOnce(64);
    const auto idAt = [&](int pos) { return query->valueAt(pos, 0).toInt(); };

    query->setFetchHeld(true);
    QSignalSpy reset(query.get(), &Query::dataSetChanged);
    QSignalSpy removed(query.get(), &Query::rowsRemoved);
    query->open();
    ASSERT_EQ(query->recordCount(), 64);
    const QList<int> shown = ids();
    query->setRecNo(10);
    const int current = idAt(10);
    const Bookmark marked = query->bookmarkAt(40);
    const int markedId = idAt(40);

    // Between the two statements another station writes a delivery that sorts
    // first, deletes one shown, and changes one shown; this station writes a
    // value to one shown and reads it again.
    db->exec(QStringLiteral("insert into skupiny values (1000, 99, 'nový')"));
    db->exec(QStringLiteral("delete from skupiny where id = ?"), {shown[20]});
    db->exec(QStringLiteral("update skupiny set t = 'jinde' where id = ?"), {shown[30]});
    db->exec(QStringLiteral("update skupiny set t = 'zde' where id = ?"), {shown[5]});
    query->refreshByKey(shown[5]);
    query->setFetchHeld(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !query->fetching(); }, 60000));

    // Every row of the whole result once, and the shown one deleted meanwhile.
    QList<int> all = ids();
    EXPECT_EQ(all.size(), 301);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a row held twice";
    EXPECT_TRUE(all.contains(1000));
    // The new delivery goes where it sorts: above every row shown. The rows
    // shown keep their order (rows of the whole result that tie with the last
    // ones shown may come between those).
    EXPECT_EQ(idAt(0), 1000);
    QList<int> shownNow;
    for (const int id : ids())
        if (shown.contains(id))
            shownNow << id;
    EXPECT_EQ(shownNow, shown);
    EXPECT_EQ(ids().mid(1, 60), shown.mid(0, 60)) << "before the last group of equal poradi";
    EXPECT_EQ(reset.count(), 1) << "opened once, never reset";
    EXPECT_EQ(removed.count(), 0);
    // The current record and a bookmark stay on their records.
    EXPECT_EQ(query->recNo(), 11);
    EXPECT_EQ(query->fieldByName(u"id").asInteger(), current);
    query->gotoBookmark(marked);
    EXPECT_EQ(query->fieldByName(u"id").asInteger(), markedId);
    // The row read again after this station's write keeps what it read.
    ASSERT_TRUE(query->locate(QStringLiteral("id"), shown[5]));
    EXPECT_EQ(query->fieldByName(u"t").asString(), QStringLiteral("zde"));

    // A record placed among those already passed is still found.
    db->exec(QStringLiteral("insert into skupiny values (1001, 99, 'novější')"));
    query->setFetchHeld(true);
    query->open();
    db->exec(QStringLiteral("insert into skupiny values (1002, 98, 'nový')"));
    query->setFetchHeld(false);
    EXPECT_TRUE(query->locate(QStringLiteral("id"), 1002));
    EXPECT_EQ(query->recNo(), 2) << "after 1000 and 1001, which sort equally";
    query->fetchAll();
    EXPECT_EQ(query->recordCount(), 302);
    db->exec(QStringLiteral("drop table skupiny"));
}

TEST_F(BackgroundFetchTest, RowsWrittenThroughTheListWhileItArrivesAreHeldOnce)
{
    query->sql() = {QStringLiteral("select id, poradi from velka"), QString(),
                    QStringLiteral("order by poradi DESC")};
    query->setUpdateTable(QStringLiteral("velka"), QStringLiteral("id"));
    query->setFirstRowsAtOnce(64);
    query->setFetchHeld(true);
    query->open();
    ASSERT_TRUE(query->fetching());

    // Deleted, and inserted (sorting first), before the whole result arrives.
    const QVariant deleted = query->keyAt(3);
    db->exec(QStringLiteral("delete from velka where id = ?"), {deleted});
    query->dropByKey(deleted);
    db->exec(QStringLiteral("insert into velka (id, poradi) values (?, ?)"), {total + 1, total + 1});
    query->placeByKey(total + 1, 0);
    EXPECT_EQ(query->fieldByName(u"id").asInteger(), total + 1);
    query->fetchAll();

    QList<int> all = ids();
    EXPECT_EQ(all.size(), total);
    EXPECT_FALSE(all.contains(deleted.toInt()));
    EXPECT_EQ(all.count(total + 1), 1);
    db->exec(QStringLiteral("delete from velka where id = ?"), {total + 1});
    db->exec(QStringLiteral("insert into velka values (?, ?, repeat('ř', 3000))"),
             {deleted, total - deleted.toInt()});
}

TEST_F(BackgroundFetchTest, ReReadingARowCostsTheRowNotTheBuffer)
{
    query->setUpdateTable(QStringLiteral("velka"), QStringLiteral("id"));
    query->open();
    query->fetchAll();
    query->setRecNo(total / 2);
    const size_t before = query->memoryUsed();
    ASSERT_GT(before, size_t(total) * 3000);

    db->exec(QStringLiteral("update velka set t = 'nový' where id = ?"), {total / 2 + 1});
    for (int i = 0; i < 10; ++i)
        query->refreshRecord();
    EXPECT_EQ(query->fieldByName(u"t").asString(), QStringLiteral("nový"));
    // Ten rows and the record pointers, never a second copy of the 36 MB.
    EXPECT_LT(query->memoryUsed() - before, before / 10);
    db->exec(QStringLiteral("update velka set t = repeat('ř', 3000) where id = ?"), {total / 2 + 1});
}

// The program starts reading its list before the query that shows it exists:
// the first open() of the same statement on the same settings takes those
// rows; another statement, or none, cancels the fetch.
TEST_F(BackgroundFetchTest, AFetchStartedAheadServesTheSameStatementOnly)
{
    const QStringList statement = query->sql();
    const auto startAhead = [&](const QStringList &sql) {
        std::unique_ptr<BackgroundFetch> ahead = Query::fetchAhead(db->params(), sql, 0);
        EXPECT_TRUE(ahead);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ahead && ahead->connectionId() != 0; }, 30000));
        return ahead;
    };

    std::unique_ptr<BackgroundFetch> ahead = startAhead(statement);
    const unsigned long taken = ahead->connectionId();
    query->adoptFetch(std::move(ahead));
    query->open();
    EXPECT_EQ(query->fetchConnectionId(), taken) << "the rows read ahead";
    query->fetchAll();
    EXPECT_EQ(ids(), firstIds(total));

    ahead = startAhead(statement);
    const unsigned long other = ahead->connectionId();
    query->adoptFetch(std::move(ahead));
    query->sql() = QStringList{QStringLiteral("select id from velka where id <= 10 order by id")};
    query->open();
    query->fetchAll();
    EXPECT_EQ(ids(), firstIds(10));
    EXPECT_NE(query->fetchConnectionId(), other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !onServer(other); }, 30000)) << "the fetch ahead is cancelled";

    ahead = startAhead(statement);
    const unsigned long unused = ahead->connectionId();
    query->adoptFetch(std::move(ahead));
    query->endFetchAhead();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !onServer(unused); }, 30000)) << "nobody took it";
    query->sql() = statement;
    query->open();
    query->fetchAll();
    EXPECT_EQ(ids(), firstIds(total));

    EXPECT_FALSE(Query::fetchAhead(db->params(), {QStringLiteral("select id from velka where id = :id")}, 0))
        << "a statement with parameters is not read ahead";
}

// A fetch ahead that failed is not reported for the open() that takes it: the
// statement is asked again, as if nothing had been read ahead.
TEST_F(BackgroundFetchTest, AFetchAheadThatFailedIsAskedAgain)
{
    db->exec(QStringLiteral("drop table if exists pozdni"));
    const QStringList statement{QStringLiteral("select id from pozdni order by id")};
    std::unique_ptr<BackgroundFetch> ahead = Query::fetchAhead(db->params(), statement, 0);
    ASSERT_TRUE(ahead);
    // Its connection came and went: the statement failed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ahead->connectionId() != 0 && !onServer(ahead->connectionId()); }, 30000));
    db->exec(QStringLiteral("create table pozdni (id int primary key)"));
    db->exec(QStringLiteral("insert into pozdni values (1), (2)"));

    query->adoptFetch(std::move(ahead));
    query->sql() = statement;
    ASSERT_NO_THROW(query->open());
    query->fetchAll();
    EXPECT_EQ(ids(), QList<int>({1, 2}));
    db->exec(QStringLiteral("drop table pozdni"));
}
