#include "platform/ui/DbGrid.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace vorlina;
using namespace vorlina::data;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;

namespace {

class DbGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("grid"));
        db->exec(QStringLiteral("create table zbozi (id int auto_increment primary key, nazev varchar(40) not null "
                                "default '', mnozstvi int, dodano date)"));
    }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        db->exec(QStringLiteral("delete from zbozi"));
        db->exec(QStringLiteral("insert into zbozi values (1, 'Řepka', 5, '2024-03-05'), (2, 'Ječmen', 7, null), "
                                "(3, 'Hrách', 0, '2024-01-31')"));
        query = std::make_unique<Query>(&db->connection());
        query->sql() << QStringLiteral("select * from zbozi order by id");
        query->open();
        grid = std::make_unique<DbGrid>();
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

TEST_F(DbGridTest, EditsAreWrittenByKey)
{
    EXPECT_TRUE(grid->model()->setData(cell(1, 0), u"Ječmen jarní"_qs, Qt::EditRole));
    EXPECT_TRUE(grid->model()->setData(cell(1, 2), u"6.4.2024"_qs, Qt::EditRole));
    EXPECT_EQ(db->rows(QStringLiteral("select nazev, dodano from zbozi where id = 2")),
              QStringList{u"Ječmen jarní|2024-04-06"_qs});
    EXPECT_EQ(cell(1, 2).data().toString(), u"06.04.2024"_qs);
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
    db->exec(QStringLiteral("delete from zbozi where id = 3"));
    dialogs.shown.clear();
    dialogs.acknowledge();
    EXPECT_FALSE(grid->model()->setData(cell(2, 0), u"Bob"_qs, Qt::EditRole));
    EXPECT_EQ(dialogs.texts(), QStringList{u"Záznam s klíčem 3 již v databázi není; nic nebylo zapsáno."_qs});
    EXPECT_EQ(db->rows(QStringLiteral("select * from zbozi order by id")),
              (QStringList{u"1|Řepka|5|2024-03-05"_qs, u"2|Ječmen|7|<null>"_qs}));
    EXPECT_EQ(cell(0, 0).data().toString(), u"Řepka"_qs);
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
