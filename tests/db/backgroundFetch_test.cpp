#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "support/TestDb.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace vorlina;
using namespace vorlina::data;
using vorlina::test::TestDatabase;

namespace {

// Rows of 3,000 bytes, more than the fetching thread hands over before anyone
// takes them: until the event loop runs, the fetch cannot be complete.
constexpr int total = 12000;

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

    static TestDatabase *db;
    Connection connection;
    std::unique_ptr<Query> query;
};
TestDatabase *BackgroundFetchTest::db = nullptr;

} // namespace

TEST_F(BackgroundFetchTest, OpenGivesTheFirstRowsAndTheRestArriveWhileTheEventLoopRuns)
{
    QSignalSpy appended(query.get(), &Query::rowsInserted);
    QSignalSpy finished(query.get(), &Query::fetchFinished);
    query->open();

    ASSERT_TRUE(query->active());
    EXPECT_TRUE(query->fetching());
    const int first = query->recordCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, total);
    EXPECT_EQ(query->recNo(), 0);
    EXPECT_EQ(query->fieldByName(u"id").asInteger(), 1);
    EXPECT_EQ(query->fieldByName(u"t").asString(), QString(3000, u'ř'));

    // The program's connection is free while the rows arrive.
    Query other(&connection);
    other.sql() << QStringLiteral("select count(*) from velka");
    other.open();
    EXPECT_EQ(other.field(0).asInteger(), total);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !query->fetching(); }, 30000));
    EXPECT_EQ(ids(), firstIds(total)) << "every row once, in the statement's order";
    EXPECT_GT(appended.count(), 1) << "the rows came in several batches";
    int next = first;
    for (const QList<QVariant> &batch : appended) {
        EXPECT_EQ(batch.at(0).toInt(), next);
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !connected(cancelled); }, 5000));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !query->fetching(); }, 30000));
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

TEST_F(BackgroundFetchTest, FirstRowsByALimitedStatementThenTheWholeResult)
{
    query->setFirstRowsAtOnce(64);

    // The whole result's first rows are the ones shown: it only adds to them.
    QSignalSpy reset(query.get(), &Query::dataSetChanged);
    QSignalSpy appended(query.get(), &Query::rowsInserted);
    query->open();
    EXPECT_EQ(query->recordCount(), 64);
    EXPECT_TRUE(query->fetching());
    EXPECT_EQ(reset.count(), 1);
    query->setRecNo(10);
    query->fetchAll();
    EXPECT_EQ(ids(), firstIds(total));
    EXPECT_EQ(reset.count(), 1) << "no reset for rows that were already right";
    ASSERT_FALSE(appended.isEmpty());
    EXPECT_EQ(appended.first().at(0).toInt(), 64);
    EXPECT_EQ(query->recNo(), 10);

    // Rows shown that differ from the whole result's first ones (here by the
    // time each statement ran) are replaced by it; the current record stays
    // current by its key.
    query->sql() = {QStringLiteral("select id, now(6) as cas from velka order by id")};
    query->setUpdateTable(QStringLiteral("velka"), QStringLiteral("id"));
    query->open();
    EXPECT_EQ(query->recordCount(), 64);
    query->setRecNo(10);
    const QString shownAt = query->fieldByName(u"cas").asString();
    reset.clear();
    query->fetchAll();
    EXPECT_EQ(ids(), firstIds(total));
    EXPECT_EQ(reset.count(), 1) << "replaced once";
    EXPECT_EQ(query->fieldByName(u"id").asInteger(), 11);
    EXPECT_NE(query->fieldByName(u"cas").asString(), shownAt);
    EXPECT_EQ(query->valueAt(total - 1, 1), query->valueAt(0, 1)) << "every row from the whole result";

    // A result shorter than the first rows asked for is whole at once.
    query->sql() = {QStringLiteral("select id from velka where id <= 20 order by id")};
    query->open();
    EXPECT_FALSE(query->fetching());
    EXPECT_EQ(ids(), firstIds(20));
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
