#include "platform/data/DbError.h"
#include "platform/ui/DbGrid.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorlina;
using namespace vorlina::data;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;

namespace {

// A writer as simple as a table without rules allows: by key, one statement
// each; the grid's part is what is tested here.
class TableWriter : public GridWriter {
public:
    explicit TableWriter(Connection &connection) : m_connection(connection) {}
    QStringList readOnly; // fields that take no typing

    bool editable(const QString &field) const override { return !readOnly.contains(field); }
    void update(const QVariant &key, const GridRow &shown, const QString &field,
                const QVariant &value) override
    {
        updates << shown;
        Query update(&m_connection);
        update.sql() << QStringLiteral("update zbozi set %1 = :v where id = :id").arg(field);
        update.setParam(QStringLiteral("v"), value);
        update.setParam(QStringLiteral("id"), key);
        if (update.execSql() == 0)
            throw DbError(0, QStringLiteral("Záznam s klíčem %1 již v databázi není.").arg(key.toString()));
    }
    QVariant insert(const QString &field, const QVariant &value) override
    {
        Query insert(&m_connection);
        insert.sql() << QStringLiteral("insert into zbozi (%1) values (:v)").arg(field);
        insert.setParam(QStringLiteral("v"), value);
        insert.execSql();
        return insert.lastInsertId();
    }
    bool remove(const QVariant &key, const GridRow &shown,
                const std::function<bool(const QString &question)> &confirm) override
    {
        if (!confirm(QStringLiteral("Delete record?")))
            return false;
        removals << shown;
        Query remove(&m_connection);
        remove.sql() << QStringLiteral("delete from zbozi where id = :id");
        remove.setParam(QStringLiteral("id"), key);
        remove.execSql();
        return true;
    }

    QList<GridRow> updates, removals;

private:
    Connection &m_connection;
};

class DbGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("grid"));
        db->exec(QStringLiteral(
            "create table zbozi (id int auto_increment primary key, nazev varchar(40) not null "
            "default '', mnozstvi int, dodano date)"));
    }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        db->exec(QStringLiteral("delete from zbozi"));
        db->exec(
            QStringLiteral("insert into zbozi values (1, 'Řepka', 5, '2024-03-05'), (2, 'Ječmen', 7, null), "
                           "(3, 'Hrách', 0, '2024-01-31')"));
        query = std::make_unique<Query>(&db->connection());
        query->sql() << QStringLiteral("select * from zbozi order by id");
        query->open();
        grid = std::make_unique<DbGrid>();
        writer = std::make_unique<TableWriter>(db->connection());
        grid->setWriter(writer.get());
        grid->setQuery(query.get());
        grid->setColumns({{QStringLiteral("nazev"), QStringLiteral("  název"), 120},
                          {QStringLiteral("mnozstvi"), QString(), 0},
                          {QStringLiteral("dodano"), QString(), 80}});
        grid->show();
    }
    void TearDown() override
    {
        grid.reset();
        query.reset();
    }
    QModelIndex cell(int row, int column) const { return grid->model()->index(row, column); }

    static TestDatabase *db;
    std::unique_ptr<Query> query;
    std::unique_ptr<DbGrid> grid;
    std::unique_ptr<TableWriter> writer;
    ScriptedDialogs dialogs;
};
TestDatabase *DbGridTest::db = nullptr;

} // namespace

TEST_F(DbGridTest, ShowsColumnsAndFollowsTheQuery)
{
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"  název"_qs);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"mnozstvi"_qs);
    EXPECT_EQ(grid->columnWidth(0), 120);
    EXPECT_EQ(cell(0, 2).data().toString(), u"05.03.2024"_qs);
    EXPECT_EQ(cell(1, 2).data().toString(), QString());
    query->locate(QStringLiteral("nazev"), QStringLiteral("Hrách"));
    EXPECT_EQ(grid->currentIndex().row(), 2);
    grid->setCurrentIndex(cell(1, 0));
    EXPECT_EQ(query->fieldByName("nazev").asString(), u"Ječmen"_qs);
}

// The writer gets the record's key, the value as stored and the row as the
// grid showed it; the record is read again after.
TEST_F(DbGridTest, EditsGoToTheWriterByKeyWithTheRowAsShown)
{
    db->exec(QStringLiteral("update zbozi set mnozstvi = 8 where id = 2")); // not seen by the grid
    EXPECT_TRUE(grid->model()->setData(cell(1, 0), u"Ječmen jarní"_qs, Qt::EditRole));
    EXPECT_TRUE(grid->model()->setData(cell(1, 2), u"6.4.2024"_qs, Qt::EditRole));
    EXPECT_EQ(db->rows(QStringLiteral("select nazev, mnozstvi, dodano from zbozi where id = 2")),
              QStringList{u"Ječmen jarní|8|2024-04-06"_qs});
    EXPECT_EQ(cell(1, 2).data().toString(), u"06.04.2024"_qs);
    EXPECT_EQ(cell(1, 1).data().toString(), u"8"_qs);
    ASSERT_EQ(writer->updates.size(), 2);
    EXPECT_EQ(writer->updates[0], (GridRow{{u"id"_qs, u"2"_qs},
                                           {u"nazev"_qs, u"Ječmen"_qs},
                                           {u"mnozstvi"_qs, u"7"_qs},
                                           {u"dodano"_qs, QVariant()}}));
    EXPECT_EQ(writer->updates[1].value(u"mnozstvi"_qs), u"8"_qs) << "read again after the first write";
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(DbGridTest, ColumnsTheWriterRefusesAndAGridWithoutWriterTakeNoTyping)
{
    writer->readOnly = {u"mnozstvi"_qs};
    EXPECT_TRUE(grid->model()->flags(cell(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid->model()->flags(cell(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid->model()->setData(cell(0, 1), u"9"_qs, Qt::EditRole));
    grid->setCurrentIndex(cell(0, 1));
    QTest::keyClicks(grid.get(), u"9"_qs);
    QTest::keyClick(grid.get(), Qt::Key_Return);
    for (const QLineEdit *editor : grid->viewport()->findChildren<QLineEdit *>())
        EXPECT_FALSE(editor->isVisible()) << "an editor opened";
    EXPECT_EQ(cell(0, 1).data().toString(), u"5"_qs);

    grid->setWriter(nullptr);
    EXPECT_FALSE(grid->model()->flags(cell(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid->model()->setData(cell(0, 0), u"X"_qs, Qt::EditRole));
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(grid.get(), Qt::Key_Insert);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(db->rows(QStringLiteral("select * from zbozi order by id")),
              (QStringList{u"1|Řepka|5|2024-03-05"_qs, u"2|Ječmen|7|<null>"_qs, u"3|Hrách|0|2024-01-31"_qs}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(DbGridTest, AFailedEditLeavesTheTableAndShowsTheStoredValue)
{
    struct Case {
        int row, column;
        QString text;
        QString report;
    } cases[] = {
        {0, 1, u"pět"_qs, u"„pět“ není platné celé číslo (sloupec mnozstvi)."_qs},
        {0, 2, u"31.2.2024"_qs, u"„31.2.2024“ není platné datum (sloupec dodano)."_qs},
        {0, 0, u"Sklad 😀"_qs, u"Znak U+1F600 '😀' nelze uložit v kódování Windows-1250."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        dialogs.shown.clear();
        dialogs.acknowledge();
        EXPECT_FALSE(grid->model()->setData(cell(c.row, c.column), c.text, Qt::EditRole));
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].source, MessageSource::ErrorReport);
        EXPECT_EQ(dialogs.shown[0].caption, u"Vorlina"_qs);
        EXPECT_EQ(dialogs.shown[0].text, c.report);
    }
    // A write the writer refuses: the record shows the row as stored now, and
    // one whose row is gone leaves the list.
    db->exec(QStringLiteral("update zbozi set nazev = 'Řepka ozimá' where id = 1"));
    db->exec(QStringLiteral("delete from zbozi where id = 3"));
    dialogs.shown.clear();
    dialogs.acknowledge();
    EXPECT_FALSE(grid->model()->setData(cell(2, 0), u"Bob"_qs, Qt::EditRole));
    EXPECT_EQ(dialogs.texts(), QStringList{u"Záznam s klíčem 3 již v databázi není."_qs});
    EXPECT_EQ(db->rows(QStringLiteral("select * from zbozi order by id")),
              (QStringList{u"1|Řepka ozimá|5|2024-03-05"_qs, u"2|Ječmen|7|<null>"_qs}));
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0).data().toString(), u"Řepka"_qs) << "a row not written stays as shown";
}

TEST_F(DbGridTest, InsertWritesTheRowWithItsFirstValue)
{
    grid->setCurrentIndex(cell(1, 0));
    QTest::keyClick(grid.get(), Qt::Key_Insert);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from zbozi")).toInt(), 3) << "nothing written yet";
    EXPECT_TRUE(grid->model()->setData(cell(1, 0), u"Oves"_qs, Qt::EditRole));
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from zbozi where nazev = 'Oves'")).toInt(), 1);
    EXPECT_EQ(query->fieldByName("nazev").asString(), u"Oves"_qs);
    EXPECT_EQ(query->recNo(), 1);

    QTest::keyClick(grid.get(), Qt::Key_Insert);
    QTest::keyClick(grid.get(), Qt::Key_Escape);
    EXPECT_EQ(grid->model()->rowCount(), 4) << "an untouched new row is dropped";
}

TEST_F(DbGridTest, DeleteAsksFirst)
{
    grid->setCurrentIndex(cell(0, 0));
    dialogs.answer({Button::Cancel});
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, u"Delete record?"_qs);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from zbozi")).toInt(), 3);

    dialogs.answer({Button::Ok});
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, u"Delete record?"_qs);
    EXPECT_EQ(db->rows(QStringLiteral("select id from zbozi order by id")), (QStringList{u"2"_qs, u"3"_qs}));
    EXPECT_EQ(grid->model()->rowCount(), 2);
    ASSERT_EQ(writer->removals.size(), 1);
    EXPECT_EQ(writer->removals[0].value(u"nazev"_qs), u"Řepka"_qs);
}

TEST_F(DbGridTest, ReadOnlyGridWritesNothing)
{
    grid->setReadOnly(true);
    EXPECT_FALSE(grid->model()->flags(cell(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid->model()->setData(cell(0, 0), u"X"_qs, Qt::EditRole));
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(grid.get(), Qt::Key_Insert);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from zbozi")).toInt(), 3);
}

// A long list grows while its rows arrive. Rows that come below the last row in
// sight only move the scroll bar; rows that come into sight are painted.
TEST_F(DbGridTest, RowsArrivingOutOfSightRepaintNothing)
{
    constexpr int total = 5000;
    db->exec(QStringLiteral("create table if not exists mnoho (id int primary key)"));
    db->exec(QStringLiteral("insert ignore into mnoho select seq from seq_1_to_%1").arg(total));

    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    };
    const struct {
        const char *what;
        int height;
        bool paintedWhileArriving;
    } cases[] = {
        {"the first rows fill the grid", 200, false},
        {"the grid has room for more than the first rows", 1600, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Query list(&db->connection());
        list.setFetchInBackground(true);
        list.sql() << QStringLiteral("select id from mnoho order by id");
        list.setFetchHeld(true);
        DbGrid view;
        view.setQuery(&list);
        view.resize(300, c.height);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        Paints paints;
        view.viewport()->installEventFilter(&paints);
        list.open();
        const int first = list.recordCount();
        ASSERT_LT(first, total);
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 30000)) << "the first rows are painted";
        // The window paints what waits to be painted in one pass: once the
        // column headers have been painted again, so has the rest.
        const auto painted = [&view] {
            QWidget *headers = view.horizontalHeader()->viewport();
            Paints sentinel;
            headers->installEventFilter(&sentinel);
            headers->update();
            const bool done = QTest::qWaitFor([&] { return sentinel.count > 0; }, 30000);
            headers->removeEventFilter(&sentinel);
            return done;
        };
        // What the open changed is laid out and painted before the rest comes.
        view.doItemsLayout();
        ASSERT_TRUE(painted());

        paints.count = 0;
        list.setFetchHeld(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list.fetching(); }, 60000));
        // The view lays the rows out from its event loop: the scroll bar then reaches the last row.
        ASSERT_EQ(view.model()->rowCount(), total);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return view.verticalScrollBar()->maximum() > total - 200; }, 30000));
        ASSERT_TRUE(painted());
        if (c.paintedWhileArriving)
            EXPECT_GT(paints.count, 0);
        else
            EXPECT_EQ(paints.count, 0);

        // Scrolled to the end, the last rows are there.
        view.scrollToBottom();
        const int last = view.rowAt(view.viewport()->height() - 1);
        EXPECT_GT(last, total - 5);
        EXPECT_EQ(view.model()->index(last, 0).data().toInt(), last + 1);
        view.viewport()->removeEventFilter(&paints);
    }
}
