// The main list's writes through the rule classes, on the real server: the
// columns the program alone fills, and a delivery deleted with its crates'
// marks in one transaction, refused when what the clerk was asked about has
// changed.

#include "common/DeliveryRow.h"
#include "crates/CrateListWriter.h"
#include "delivery/DeliveryWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "support/DeliveryRows.h"
#include "support/KillWhenRunning.h"
#include "support/TestDb.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <mysql.h>

using namespace vorlina;
using vorlina::test::failure;
using vorlina::test::KillWhenRunning;
using vorlina::test::TestDatabase;

namespace {

// Runs DeliveryWriter and CrateListWriter against one test database shared by the suite. Each test
// starts from the same two deliveries and three crates, takes a snapshot of both tables, makes
// calls that must fail and compares the snapshots. Two connections are in play: db prepares and
// inspects the data, while connection carries the writers' statements, so it can be killed or
// overtaken without disturbing the checks. A removal takes two calls, planRemoval for the crates
// it would empty and remove to carry it out, and the tests step in between or during them.
class ListWritesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("listwrites")); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    void SetUp() override
    {
        // A test that stops early can leave its trigger behind, and every crate update after that
        // would sleep for a minute.
        db->exec(QStringLiteral("drop trigger if exists sklpalety_pause"));
        db->exec(QStringLiteral("delete from pp_bedny"));
        db->exec(QStringLiteral("delete from sklpalety"));
        // Both deliveries carry lot 24-ABC-1 and list crate 12, so 12 is shared. Crate 3 is listed
        // by 15 alone, and crate 7, though listed by 15, has zustatek 0 and no lot. Removing 15
        // may thus empty only crate 3.
        db->exec(
            QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, NAZ_DRU, NAZEVPODNI, bedny, poradi) "
                           "values (15, '2024-03-05', '24-ABC-1', 'Pšenice', 'Agro Třebíč', '3,7,12', 1), "
                           "(16, '2024-03-06', '24-ABC-1', 'Pšenice', 'Agro Třebíč', '12', 2)"));
        db->exec(
            QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, partiecela, CPC) values "
                           "(3, 1, 'ks', 'P', '24-ABC-1', 'PC01'), (7, 0, 'ks', '0', '', 'PC01'), "
                           "(12, 1, 'ks', 'P', '24-ABC-1', 'PC01')"));
        connection.params() = db->params();
        connection.open();
    }

    static QStringList everything()
    {
        // The fixed order lets two snapshots be compared as plain lists, and select * makes a
        // change in any column show.
        return db->rows(QStringLiteral("select * from pp_bedny order by id")) +
               db->rows(QStringLiteral("select * from sklpalety order by cislo"));
    }

    static ShownRow shown(int id) { return test::shownDelivery(*db, id); }

    static TestDatabase *db;
    data::Connection connection;
};
TestDatabase *ListWritesTest::db = nullptr;

} // namespace

// The lot, the crate list, the keys and names that are no column of the list
// take no value, in a correction or in a new row; nothing reaches the server.
TEST_F(ListWritesTest, ColumnsTheProgramFillsAreRefused)
{
    const QStringList before = everything();
    // The lower-case spelling shows that letter case does not matter to the refusal. The entry
    // with the quote and comma would add a second assignment to an update if the name were pasted
    // into the SQL as it stands.
    for (const QString &column : {QStringLiteral("PARTIECELA"), QStringLiteral("partiecela"),
                                  QStringLiteral("bedny"), QStringLiteral("id"), QStringLiteral("poradi"),
                                  QStringLiteral("NAZ_DRU = 'x', bedny"), QStringLiteral("neni")}) {
        SCOPED_TRACE(column.toStdString());
        const QString refused =
            QStringLiteral("Sloupec %1 v seznamu návozů měnit nelze: vyplňuje jej program.").arg(column);
        EXPECT_FALSE(DeliveryWriter::editableInList(column));
        EXPECT_EQ(failure([&] {
                      DeliveryWriter(connection).correctInList(15, shown(15), column, QStringLiteral("1"));
                  }),
                  refused);
        EXPECT_EQ(failure([&] { DeliveryWriter(connection).insertInList(column, QStringLiteral("1")); }),
                  refused);
    }
    EXPECT_EQ(everything(), before);
    // The counterpart: ordinary columns stay editable, again in either letter case.
    for (const QString &column :
         {QStringLiteral("NAZ_DRU"), QStringLiteral("datum"), QStringLiteral("KODPAR")})
        EXPECT_TRUE(DeliveryWriter::editableInList(column)) << column.toStdString();
}

// The delete and the emptying are one transaction: the connection killed while
// the crates are being emptied, after the row's delete ran, leaves both.
TEST_F(ListWritesTest, ADeleteKilledBetweenItsStatementsLeavesBoth)
{
    // The sleep holds the crate update open long enough to be caught running. It is assigned to a
    // variable because a trigger may not return a result set.
    db->exec(QStringLiteral("create trigger sklpalety_pause before update on sklpalety for each row "
                            "set @pause = sleep(60)"));
    const QStringList before = everything();
    CrateListWriter writer(connection, QStringLiteral("PC07"));
    const ShownRow row = shown(15);
    const CrateListWriter::Removal removal = writer.planRemoval(15, row);
    EXPECT_EQ(removal.emptied, (QList<int>{3})) << "12 is listed by 16, of the same lot; 7 is free";

    // The killer has to be set up before remove, which blocks in the trigger, and needs the thread
    // id of the writer's own connection, not that of db.
    KillWhenRunning killer(db->params(), mysql_thread_id(connection.handle()), QStringLiteral("%sleep%"));
    const QString error = failure([&] { writer.remove(removal, row); });
    EXPECT_TRUE(killer.finish());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")))
        << error.toStdString();
    // The connection broke before any COMMIT was sent, so the error can say for certain that
    // nothing was written.
    EXPECT_TRUE(error.endsWith(QStringLiteral("\nNic nebylo zapsáno."))) << error.toStdString();
    EXPECT_EQ(everything(), before);

    // Without the trigger the same removal goes through. The killed connection must be opened
    // again first; the row read earlier still matches, as the rollback left it unchanged.
    db->exec(QStringLiteral("drop trigger sklpalety_pause"));
    connection.open();
    writer.remove(writer.planRemoval(15, row), row);
    EXPECT_EQ(db->rows(QStringLiteral("select id from pp_bedny order by id")),
              QStringList{QStringLiteral("16")});
    // Crate 3 loses its amount, type and lot. Crate 7 keeps its type 0, where an emptied crate has
    // a blank one, so it was not touched, and 12 keeps its stock for delivery 16.
    EXPECT_EQ(db->rows(QStringLiteral(
                  "select cislo, zustatek, typzbozi, partiecela from sklpalety order by cislo")),
              (QStringList{QStringLiteral("3|0.000||"), QStringLiteral("7|0.000|0|"),
                           QStringLiteral("12|1.000|P|24-ABC-1")}));
}

// What the clerk was asked about changed before the write: nothing is deleted
// or emptied, and the error says why.
TEST_F(ListWritesTest, ADeleteIsRefusedWhenWhatWasAskedAboutChanged)
{
    // Each change makes the plan stale in another way. With crate 7 refilled, the removal would
    // have to empty 3 and 7 instead of 3 alone; with crate 3 holding another lot, it would have
    // none to empty. The last two change the delivery itself, and the error tells a changed row,
    // with the column's name, from a deleted one.
    const struct {
        const char *what;
        QString meanwhile;
        QString error;
    } cases[] = {
        {"a stored crate refilled with the lot",
         QStringLiteral(
             "update sklpalety set zustatek = 1, typzbozi = 'P', partiecela = '24-ABC-1' where cislo = 7"),
         QStringLiteral(
             "Bedny návozu se mezitím ve skladu změnily. Smažte návoz znovu: otázka řekne, které se "
             "vyprázdní.\nNic nebylo zapsáno.")},
        {"a crate to empty refilled with another lot",
         QStringLiteral("update sklpalety set partiecela = '24-X-9' where cislo = 3"),
         QStringLiteral(
             "Bedny návozu se mezitím ve skladu změnily. Smažte návoz znovu: otázka řekne, které se "
             "vyprázdní.\nNic nebylo zapsáno.")},
        {"the row changed", QStringLiteral("update pp_bedny set bedny = '3,7' where id = 15"),
         QStringLiteral(
             "Návoz mezitím změnila jiná stanice (bedny). Seznam ukazuje návoz, jak je nyní uložen.\nNic "
             "nebylo zapsáno.")},
        {"the row gone", QStringLiteral("delete from pp_bedny where id = 15"),
         QStringLiteral("Návoz mezitím smazala jiná stanice.\nNic nebylo zapsáno.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // gtest calls SetUp once per test, so each case calls it again to undo the change made by
        // the case before.
        SetUp();
        CrateListWriter writer(connection, QStringLiteral("PC07"));
        const ShownRow row = shown(15);
        const CrateListWriter::Removal removal = writer.planRemoval(15, row);
        db->exec(c.meanwhile);
        // Taken after the other station's change, so the comparison below shows only what remove
        // itself did.
        const QStringList changed = everything();
        EXPECT_EQ(failure([&] { writer.remove(removal, row); }), c.error);
        EXPECT_EQ(everything(), changed);
    }
}
