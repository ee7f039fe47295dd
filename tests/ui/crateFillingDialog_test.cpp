#include "common/CommaList.h"
#include "common/Session.h"
#include "crates/CrateFillingDialog.h"
#include "crates/CrateMap.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/sys/TextFile.h"
#include "support/Files.h"
#include "support/ModalDriver.h"
#include "support/ScopedWorkDir.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionSetUp.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace vorlina;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;

namespace {

const QString stockColumns = QStringLiteral("PARTIECELA, LOMENI, STREDISKO, TYPZBOZI, NAZ_DRU, NAZ_ODRU, "
                                            "STUPEN, NAZEVOSIVA, DATUMBAL, ZBYTEK, ZUSTATEK, "
                                            "PUVZUSTA, CPC, mj, PPOHYB");

class VstbednyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("vstbedny"));
        workDir = new test::ScopedWorkDir;
        ASSERT_TRUE(workDir->isValid());
    }
    static void TearDownTestSuite()
    {
        delete db;
        delete workDir;
    }

    void SetUp() override
    {
        db->exec(QStringLiteral("delete from pp_bedny"));
        db->exec(QStringLiteral("delete from sklpalety"));
        db->exec(QStringLiteral("drop trigger if exists sklpalety_fail"));
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, PARTIECELA, NAZ_DRU, NAZ_ODRU, STUPEN, NAZEVOSIVA, NAZEVPODNI, "
            "bedny) "
            "values (15, '2024-03-05', '24-ABC-1', 'Pšenice ozimá', 'Bohemia', 'C1', 'Pšenice Bohemia C1', "
            "'Agro Třebíč', '5,12,300'), "
            "(16, '2024-04-01', '24-XYZ-2', '', 'Žitava', 'E', 'Mák Žitava E', 'Statek Žďár', '')"));
        QFile::remove(QStringLiteral("a.txt"));

        test::openMainList(session, db->params());
        session.cisloPC = QStringLiteral("PC07");
        form = std::make_unique<TFvstbedny>(session);
    }

    // What the window's open() does, without waiting in exec().
    void open(int id)
    {
        ASSERT_TRUE(form->load(id));
        form->show();
    }
    QListWidget *list() const { return form->findChild<QListWidget *>(QStringLiteral("ListBox1")); }

    // A crate row whose every column that a write touches differs from both written states.
    void stock(int cislo, const QString &zustatek, const QString &typ,
               const QString &partie = QStringLiteral("23-OLD-9"))
    {
        db->exec(QStringLiteral(
                     "insert into sklpalety (cislo, zustatek, mj, typzbozi, nazevosiva, partiecela, lomeni, "
                     "datumbal, STREDISKO, ZBYTEK, PUVZUSTA, NAZ_DRU, NAZ_ODRU, STUPEN, PPOHYB, CPC) "
                     "values (?, ?, 'ks', ?, 'Ječmen jarní', ?, 2, '2023-09-14', '99', 0.5, 3, 'Ječmen', "
                     "'Amulet', 'SE', '2001-01-01 00:00:00', 'PC01')"),
                 {cislo, zustatek, typ, partie});
    }

    // Another station's "Zapsat": the crate filled with its delivery's lot.
    void fillElsewhere(int cislo, const QString &lot)
    {
        db->exec(
            QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, partiecela, STREDISKO, "
                           "PPOHYB, CPC) values (?, 1, 'ks', 'P', ?, '12', NOW(), 'PC02') "
                           "on duplicate key update zustatek = 1, typzbozi = 'P', "
                           "partiecela = values(partiecela), PPOHYB = NOW(), CPC = 'PC02'"),
            {cislo, lot});
    }

    QString lotIn(int cislo)
    {
        return db
            ->scalar(QStringLiteral("select concat(partiecela, ' ', CPC) from sklpalety where cislo = ?"),
                     {cislo})
            .toString();
    }

    QStringList stockRow(int cislo)
    {
        return db->rows(QStringLiteral("select %1 from sklpalety where cislo = ?").arg(stockColumns),
                        {cislo});
    }

    QLineEdit *edit() { return form->findChild<QLineEdit *>(QStringLiteral("Edit1")); }
    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(QLatin1String(name)); }
    QString count() { return form->findChild<QLabel *>(QStringLiteral("LabelPocet"))->text(); }

    void type(const QString &text)
    {
        edit()->clear();
        test::typeText(edit(), text);
        QTest::keyClick(edit(), Qt::Key_Return);
    }

    QStringList items()
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }

    // A double-click on the list (on the given line) and a press of "smazat".
    void smazat(int row)
    {
        list()->setCurrentRow(row);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                           list()->visualItemRect(list()->item(row)).center());
        ASSERT_TRUE(button("Button5")->isVisible());
        button("Button5")->click();
    }

    void answer(std::initializer_list<Button> buttons)
    {
        dialogs.answers.clear();
        for (Button b : buttons)
            dialogs.answers.enqueue(b);
    }

    QString bedny(int id)
    {
        return db->scalar(QStringLiteral("select bedny from pp_bedny where id = ?"), {id}).toString();
    }

    static TestDatabase *db;
    static test::ScopedWorkDir *workDir;
    Session session;
    data::Connection *connection = &session.FDConnection1;
    data::Query *deliveries = &session.FDQuery1;
    std::unique_ptr<TFvstbedny> form;
    ScriptedDialogs dialogs;
};
TestDatabase *VstbednyTest::db = nullptr;
test::ScopedWorkDir *VstbednyTest::workDir = nullptr;

} // namespace

TEST_F(VstbednyTest, ShowingCountsTheListAndKeepsTheEntryText)
{
    edit()->setText(QStringLiteral("77"));
    open(15);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("naplnění beden PP"));
    EXPECT_EQ(form->size(), QSize(232, 716));
    EXPECT_EQ(count(), QStringLiteral("3"));
    EXPECT_EQ(edit()->text(), QStringLiteral("77"));
    EXPECT_FALSE(button("Button5")->isVisible());
    for (const char *name : {"suiButton15", "suiButton16", "Button5"})
        EXPECT_FALSE(button(name)->isDefault() || button(name)->autoDefault()) << name;
}

TEST_F(VstbednyTest, RangeAndLeadingZeros)
{
    struct Case {
        QString typed;
        QString added; // empty: refused
    } cases[] = {
        {QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("4300"), QStringLiteral("4300")},
        {QStringLiteral("004300"), QStringLiteral("4300")},
        {QStringLiteral("012"), QStringLiteral("12")},
        {QStringLiteral("4301"), QString()},
        {QStringLiteral("12345678901"), QString()},
        {QStringLiteral("0000000000000000000000005000"), QString()},
    };
    open(16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        list()->clear();
        dialogs.shown.clear();
        type(c.typed);
        if (c.added.isEmpty()) {
            ASSERT_EQ(dialogs.shown.size(), 1);
            const Message &m = dialogs.shown[0];
            EXPECT_EQ(m.source, MessageSource::PlatformDialog);
            EXPECT_EQ(m.kind, MessageKind::Error);
            EXPECT_EQ(m.text, QStringLiteral("Chybné číslo kontejneru! (Maximum je 4300)"));
            EXPECT_EQ(m.buttons, QList<Button>{Button::Retry});
            EXPECT_EQ(items(), QStringList());
            EXPECT_EQ(edit()->text(), c.typed);
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()); // no stock row: no question
            EXPECT_EQ(items(), QStringList{c.added});
            EXPECT_EQ(list()->currentRow(), 0);
            EXPECT_EQ(count(), QStringLiteral("1"));
            EXPECT_EQ(edit()->text(), QString());
        }
    }
}

TEST_F(VstbednyTest, EntryTakesDigitsOnlyAlsoWhenPasted)
{
    open(16);
    QTest::keyClicks(edit(), QStringLiteral("1a-2 ,"));
    EXPECT_EQ(edit()->text(), QStringLiteral("12"));
    QGuiApplication::clipboard()->setText(QStringLiteral("3x4"));
    edit()->paste();
    edit()->insert(QStringLiteral("5 6"));
    EXPECT_EQ(edit()->text(), QStringLiteral("12"));
    QGuiApplication::clipboard()->setText(QStringLiteral("34"));
    edit()->paste();
    EXPECT_EQ(edit()->text(), QStringLiteral("1234"));

    // Text put into the box by other means never reaches the list either.
    edit()->setText(QStringLiteral("12a"));
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(items(), QStringList());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Chybné číslo kontejneru! (Maximum je 4300)"));
}

TEST_F(VstbednyTest, EmptyEntryAndEscapeDoNothing)
{
    open(15);
    type(QString());
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(items(), (QStringList{"5", "12", "300"}));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(VstbednyTest, DuplicateSelectsTheLineAndKeepsTheEntry)
{
    struct Case {
        QString typed;
        QString text;
        int row;
    } cases[] = {
        {QStringLiteral("5"), QStringLiteral("Pozor! Číslo bedny 5 je již zadáno na řádku 1"), 0},
        {QStringLiteral("300"), QStringLiteral("Pozor! Číslo bedny 300 je již zadáno na řádku 3"), 2},
        {QStringLiteral("012"), QStringLiteral("Pozor! Číslo bedny 12 je již zadáno na řádku 2"), 1},
    };
    open(15);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        list()->setCurrentRow(-1);
        dialogs.shown.clear();
        type(c.typed);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].source, MessageSource::SystemBox);
        EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Error);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Chyba"));
        EXPECT_EQ(dialogs.shown[0].text, c.text);
        EXPECT_EQ(list()->currentRow(), c.row);
        EXPECT_EQ(items(), (QStringList{"5", "12", "300"}));
        EXPECT_EQ(edit()->text(), c.typed);
    }
}

TEST_F(VstbednyTest, StockQuestionRules)
{
    stock(101, QStringLiteral("0"), QStringLiteral("P"));
    stock(102, QStringLiteral("0"), QStringLiteral("0"));
    stock(103, QStringLiteral("1"), QStringLiteral("0"));
    stock(104, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("23-OLD-9"));
    stock(105, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1")); // this very delivery
    stock(106, QStringLiteral("0.5"), QString());
    struct Case {
        QString typed;
        bool asked;
    } cases[] = {
        {QStringLiteral("101"), false}, {QStringLiteral("102"), false}, {QStringLiteral("103"), false},
        {QStringLiteral("104"), true},  {QStringLiteral("105"), true},  {QStringLiteral("106"), true},
    };
    const QStringList before = db->rows(QStringLiteral("select * from sklpalety order by cislo"));
    open(15);
    for (const Case &c : cases) {
        for (Button reply : {Button::No, Button::Yes}) {
            SCOPED_TRACE(c.typed.toStdString() + (reply == Button::Yes ? " yes" : " no"));
            list()->clear();
            dialogs.shown.clear();
            answer({reply});
            type(c.typed);
            const bool added = !c.asked || reply == Button::Yes;
            EXPECT_EQ(dialogs.shown.size(), c.asked ? 1 : 0);
            EXPECT_EQ(items(), added ? QStringList{c.typed} : QStringList());
            EXPECT_EQ(edit()->text(), added ? QString() : c.typed);
        }
    }
    EXPECT_EQ(db->rows(QStringLiteral("select * from sklpalety order by cislo")), before);
    EXPECT_FALSE(QFile::exists(QStringLiteral("a.txt")));
}

TEST_F(VstbednyTest, StockQuestionTextByteForByte)
{
    db->exec(QStringLiteral(
        "insert into sklpalety (cislo, zustatek, mj, typzbozi, nazevosiva, partiecela, lomeni, "
        "datumbal) values (77, 2.5, 'kg', 'P', 'Pšenice ozimá', '23-ŘÍP-4', 3, '2023-09-04'), "
        "(78, 1, null, 'X', null, null, null, null)"));
    open(15);
    answer({Button::Yes, Button::No});
    type(QStringLiteral("077"));
    type(QStringLiteral("78"));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].source, MessageSource::SystemBox);
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Question);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("POZOR"));
    EXPECT_EQ(dialogs.shown[0].buttons, (QList<Button>{Button::Yes, Button::No}));
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("POZOR! Kontejner 77 má zůstatek 2,5 kg\rPšenice ozimá\r23-ŘÍP-4 / 3"
                             "      04.09.2023      typ P\rPřepsat?"));
    // No value shows as the empty text.
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("POZOR! Kontejner 78 má zůstatek 1 \r\r / ") +
                                         QString(12, u' ') + QStringLiteral("typ X\rPřepsat?"));
    EXPECT_EQ(items(), (QStringList{"5", "12", "300", "77"}));
}

TEST_F(VstbednyTest, SmazatOnAStoredCrateEmptiesItAtOnce)
{
    stock(12, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
    const QStringList before = stockRow(12);

    open(15);
    answer({Button::No});
    smazat(1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("POZOR"));
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("POZOR! Kontejner 12 je naplněn tímto PP\rOpravdu Smazat ?"));
    EXPECT_EQ(items(), (QStringList{"5", "12", "300"}));
    EXPECT_EQ(stockRow(12), before);
    EXPECT_FALSE(QFile::exists(QStringLiteral("a.txt")));
    EXPECT_FALSE(button("Button5")->isVisible());
    EXPECT_EQ(edit()->text(), QString());

    answer({Button::Yes});
    smazat(1);
    EXPECT_EQ(items(), (QStringList{"5", "300"}));
    EXPECT_EQ(count(), QStringLiteral("2"));
    EXPECT_FALSE(button("Button5")->isVisible());
    // Nothing stays selected, so pressing "smazat" again removes no neighbour.
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    button("Button5")->show();
    button("Button5")->click();
    EXPECT_EQ(items(), (QStringList{"5", "300"}));
    // Emptied; names, dates and the workstation stay.
    EXPECT_EQ(stockRow(12),
              QStringList{QStringLiteral("|0|||Ječmen|Amulet|SE|Ječmen jarní|2023-09-14|0.000|0.000|"
                                         "0.000|PC01|ks|2001-01-01 00:00:00")});
    const QStringList statement = readTextFile(QStringLiteral("a.txt"));
    EXPECT_EQ(statement.first(), QStringLiteral("update sklpalety set"));
    EXPECT_EQ(statement.last(), QStringLiteral("where cislo = :cislo and PARTIECELA = :partiecela"));

    // Typed again in this showing: the stock already shows it empty, so no question.
    dialogs.shown.clear();
    type(QStringLiteral("12"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(items(), (QStringList{"5", "300", "12"}));

    // "Zpět": the crate stays emptied while the delivery still names it.
    button("suiButton16")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    EXPECT_EQ(db->scalar(QStringLiteral("select zustatek from sklpalety where cislo = 12")).toDouble(), 0.0);
}

TEST_F(VstbednyTest, StatementFileComesFirst)
{
    // A folder named a.txt cannot be written: the stock statement after it never runs.
    stock(12, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
    stock(7, QStringLiteral("0"), QStringLiteral("0"));
    const QStringList before = db->rows(QStringLiteral("select * from sklpalety order by cislo"));
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("a.txt")));
    open(15);

    answer({Button::Yes});
    smazat(1);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].source, MessageSource::ErrorReport);
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("a.txt")))
        << dialogs.shown[1].text.toStdString();
    EXPECT_EQ(items(), (QStringList{"5", "12", "300"}));

    dialogs.shown.clear();
    type(QStringLiteral("7"));
    button("suiButton15")->click();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].text.endsWith(QStringLiteral("\nNic nebylo zapsáno.")))
        << dialogs.shown[1].text.toStdString();
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    EXPECT_EQ(db->rows(QStringLiteral("select * from sklpalety order by cislo")), before);
    EXPECT_TRUE(form->isVisible());
    QDir().rmdir(QStringLiteral("a.txt"));
}

TEST_F(VstbednyTest, ShownModallyAsTheMainWindowShowsIt)
{
    vorlina::test::whenModal(QStringLiteral("Fvstbedny"), [this](QWidget *) {
        type(QStringLiteral("9"));
        type(QStringLiteral("4"));
        button("suiButton15")->click();
    });
    form->open(16);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(bedny(16), QStringLiteral("4,9"));
    EXPECT_EQ(deliveries->fieldByName(u"id").asInteger(), 16);
}

TEST_F(VstbednyTest, SmazatOnACrateNotStoredTouchesNothing)
{
    stock(120, QStringLiteral("1"), QStringLiteral("0"));
    db->exec(QStringLiteral("update pp_bedny set bedny = '5,120,300' where id = 15"));
    deliveries->open();
    open(15);
    list()->addItem(QStringLiteral("12")); // typed in this showing; 120 is stored, 12 is not
    const QStringList before = stockRow(120);
    smazat(3);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(items(), (QStringList{"5", "120", "300"}));
    EXPECT_EQ(count(), QStringLiteral("3"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("a.txt")));
    EXPECT_EQ(stockRow(120), before);

    // Without a selection: nothing but the button hiding again.
    list()->clearSelection();
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, QPoint(30, 600));
    ASSERT_TRUE(button("Button5")->isVisible());
    edit()->setText(QStringLiteral("9"));
    button("Button5")->click();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(items(), (QStringList{"5", "120", "300"}));
    EXPECT_FALSE(button("Button5")->isVisible());
    EXPECT_EQ(edit()->text(), QStringLiteral("9"));
}

TEST_F(VstbednyTest, ZapsatWritesSortedAndMarksEveryCrate)
{
    const QString delivery16 = QStringLiteral(
        "24-XYZ-2|0|12|P|Statek Žďár|Žitava|E|Mák Žitava E|2024-04-01|0.000|1.000|1.000|PC07|ks");
    const QString delivery15 = QStringLiteral(
        "24-ABC-1|0|12|P|Pšenice ozimá|Bohemia|C1|Pšenice Bohemia C1|2024-03-05|0.000|1.000|1.000|PC07|ks");
    struct Case {
        int id;
        QString stored;
        QString typed; // in this order
        QString written;
        QString filled; // each listed crate's columns but PPOHYB
    } cases[] = {
        {16, QString(), QStringLiteral("7,12,3"), QStringLiteral("3,7,12"), delivery16},
        {16, QString(), QStringLiteral("300,12,45"), QStringLiteral("12,45,300"), delivery16},
        {15, QStringLiteral("5,12,300"), QStringLiteral("45,7"), QStringLiteral("5,7,12,45,300"), delivery15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        db->exec(QStringLiteral("delete from sklpalety"));
        for (int n : {3, 5, 7, 12, 45, 300, 999})
            stock(n, QStringLiteral("0"), QStringLiteral("0"));
        db->exec(QStringLiteral("update pp_bedny set bedny = ? where id = ?"), {c.stored, c.id});
        deliveries->open();
        QFile::remove(QStringLiteral("a.txt"));
        open(c.id);
        for (const QString &n : c.typed.split(u','))
            type(n);
        const QStringList listed = readCommaList(c.stored) + c.typed.split(u',');
        ASSERT_EQ(items(), listed);
        dialogs.shown.clear();
        button("suiButton15")->click();

        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Vzestupně seřazená čísla: ") + c.written);
        EXPECT_EQ(dialogs.shown[0].buttons, QList<Button>{Button::Ok});
        EXPECT_EQ(items(), listed);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(bedny(c.id), c.written);
        for (const QString &n : c.written.split(u',')) {
            SCOPED_TRACE(n.toStdString());
            const QStringList row = stockRow(n.toInt());
            ASSERT_EQ(row.size(), 1);
            EXPECT_EQ(row[0].section(u'|', 0, 13), c.filled);
            EXPECT_EQ(
                db->scalar(QStringLiteral("select timestampdiff(second, PPOHYB, now()) between 0 and 600 "
                                          "from sklpalety where cislo = ?"),
                           {n.toInt()})
                    .toInt(),
                1);
        }
        EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sklpalety where CPC = 'PC07'")).toInt(),
                  c.written.split(u',').size());
        const QStringList statement = readTextFile(QStringLiteral("a.txt"));
        ASSERT_FALSE(statement.isEmpty());
        EXPECT_EQ(statement.first(), QStringLiteral("update sklpalety set"));
        EXPECT_TRUE(statement.last().startsWith(QStringLiteral("where cislo in (:c0, ")))
            << statement.last().toStdString();
        EXPECT_TRUE(test::readFile(QStringLiteral("a.txt")).endsWith(")\r\n"));
    }
}

TEST_F(VstbednyTest, ZapsatWithAnEmptyListWritesTheEmptyText)
{
    stock(5, QStringLiteral("1"), QStringLiteral("P"));
    const QStringList before = stockRow(5);
    open(15);
    list()->clear();
    button("suiButton15")->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Vzestupně seřazená čísla: "));
    EXPECT_EQ(bedny(15), QString());
    EXPECT_EQ(stockRow(5), before);
    EXPECT_FALSE(QFile::exists(QStringLiteral("a.txt")));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(VstbednyTest, UncleanStoredTextOpensAndIsWrittenClean)
{
    db->exec(QStringLiteral("update pp_bedny set bedny = ' 7, 3,,x,012,' where id = 15"));
    deliveries->open();
    open(15);
    EXPECT_EQ(items(), (QStringList{"7", "3", "", "x", "012", ""}));
    type(QStringLiteral("12"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Pozor! Číslo bedny 12 je již zadáno na řádku 5"));
    dialogs.shown.clear();
    button("suiButton15")->click();
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Vzestupně seřazená čísla: 3,7,12"));
    EXPECT_EQ(bedny(15), QStringLiteral("3,7,12"));
}

TEST_F(VstbednyTest, MarkingFailsAndNothingIsWritten)
{
    stock(3, QStringLiteral("0"), QStringLiteral("P"));
    db->exec(
        QStringLiteral("create trigger sklpalety_fail before update on sklpalety for each row "
                       "if NEW.CPC = 'PC07' then signal sqlstate '45000' set message_text = 'sklad zamčen'; "
                       "end if"));
    const QStringList before = stockRow(3);
    open(16);
    type(QStringLiteral("3"));
    button("suiButton15")->click();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].source, MessageSource::ErrorReport);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("sklad zamčen\nNic nebylo zapsáno."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(items(), QStringList{"3"});
    EXPECT_EQ(bedny(16), QString());
    EXPECT_EQ(stockRow(3), before);

    // Pressed again once the stock takes it: written, marked and closed.
    db->exec(QStringLiteral("drop trigger sklpalety_fail"));
    button("suiButton15")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(bedny(16), QStringLiteral("3"));
    EXPECT_EQ(db->scalar(QStringLiteral("select CPC from sklpalety where cislo = 3")).toString(),
              QStringLiteral("PC07"));
}

// Two stations, one crate: a crate that another station filled after the clerk
// took it is not overwritten without the "POZOR!" question, which shows the
// crate's content now; "Ano" takes it over, "Ne" leaves it out.
TEST_F(VstbednyTest, CrateFilledByAnotherStationMeanwhileIsAsked)
{
    struct Case {
        Button answer;
        QString bedny, crate7;
        QStringList items;
    } cases[] = {
        {Button::No, QStringLiteral("5,12,300"), QStringLiteral("24-B-7 PC02"), {"5", "12", "300"}},
        {Button::Yes, QStringLiteral("5,7,12,300"), QStringLiteral("24-ABC-1 PC07"), {"5", "12", "300", "7"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bedny.toStdString());
        db->exec(QStringLiteral("delete from sklpalety"));
        for (int cislo : {5, 12, 300})
            stock(cislo, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
        stock(7, QStringLiteral("0"), QStringLiteral("0"));
        db->exec(QStringLiteral("update pp_bedny set bedny = '5,12,300' where id = 15"));
        dialogs.shown.clear();
        open(15);
        type(QStringLiteral("7")); // free: taken without a question
        ASSERT_TRUE(dialogs.shown.isEmpty());

        fillElsewhere(7, QStringLiteral("24-B-7"));
        answer({Button::Ok, c.answer});
        button("suiButton15")->click();
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Vzestupně seřazená čísla: 5,7,12,300"));
        EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("POZOR"));
        EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("POZOR! Kontejner 7 má zůstatek 1")));
        EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("\r24-B-7 / ")))
            << dialogs.shown[1].text.toStdString();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(items(), c.items);
        EXPECT_EQ(bedny(15), c.bedny);
        EXPECT_EQ(lotIn(7), c.crate7);
        EXPECT_EQ(lotIn(12), QStringLiteral("24-ABC-1 PC07")); // the others marked as ever
    }
}

// A stored crate is compared with its state when the window was shown; those
// still as they were are marked again without a question.
TEST_F(VstbednyTest, StoredCrateRefilledSinceShowingIsAsked)
{
    for (int cislo : {5, 12, 300})
        stock(cislo, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
    open(15);
    fillElsewhere(300, QStringLiteral("24-B-300"));
    answer({Button::Ok, Button::No});
    button("suiButton15")->click();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("POZOR! Kontejner 300 má zůstatek 1")));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(bedny(15), QStringLiteral("5,12"));
    EXPECT_EQ(lotIn(300), QStringLiteral("24-B-300 PC02"));
    EXPECT_EQ(lotIn(5), QStringLiteral("24-ABC-1 PC07"));
}

// A stored crate that another delivery had taken over before the window was
// shown is not taken back without the question.
TEST_F(VstbednyTest, StoredCrateHeldByAnotherDeliveryIsAsked)
{
    stock(5, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
    stock(12, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
    fillElsewhere(300, QStringLiteral("24-B-300"));
    open(15);
    answer({Button::Ok, Button::Yes});
    button("suiButton15")->click();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("POZOR! Kontejner 300 má zůstatek 1")));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    EXPECT_EQ(lotIn(300), QStringLiteral("24-ABC-1 PC07"));
}

namespace {
// Runs a step of another station while the first question is open.
class DialogsWithInterlude : public ScriptedDialogs {
public:
    std::function<void()> interlude;
    int show(const Message &message) override
    {
        if (message.buttons.size() > 1 && interlude)
            std::exchange(interlude, nullptr)();
        return ScriptedDialogs::show(message);
    }
};
} // namespace

// No lock is held while the clerk is asked; the write after the answer checks
// again, so a crate refilled once more meanwhile is asked about once more.
TEST_F(VstbednyTest, RefilledAgainWhileAskedIsAskedAgain)
{
    stock(7, QStringLiteral("0"), QStringLiteral("0"));
    open(16);
    type(QStringLiteral("7"));
    fillElsewhere(7, QStringLiteral("24-B-7"));

    DialogsWithInterlude scripted;
    scripted.answers << Button::Ok << Button::Yes << Button::Yes;
    // The locks were released before the question: another station writes at once.
    scripted.interlude = [this] { fillElsewhere(7, QStringLiteral("24-C-7")); };
    button("suiButton15")->click();
    ASSERT_EQ(scripted.shown.size(), 3);
    EXPECT_TRUE(scripted.shown[1].text.contains(QStringLiteral("\r24-B-7 / ")));
    EXPECT_TRUE(scripted.shown[2].text.contains(QStringLiteral("\r24-C-7 / ")));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(bedny(16), QStringLiteral("7"));
    EXPECT_EQ(lotIn(7), QStringLiteral("24-XYZ-2 PC07"));
}

// The delivery changed meanwhile under the window: its list rewritten by another
// station (whose crates the window's list would drop while they stay marked with
// the lot), or the delivery deleted. Nothing is written and the window stays.
TEST_F(VstbednyTest, DeliveryChangedMeanwhileWritesNothing)
{
    struct Case {
        int id;
        QString elsewhere, error;
    } cases[] = {
        {15, QStringLiteral("update pp_bedny set bedny = '5,12,300,4' where id = 15"),
         QStringLiteral(
             "Seznam beden tohoto návozu mezitím změnila jiná stanice (nyní „5,12,300,4“). Zavřete "
             "okno a otevřete je znovu.\nNic nebylo zapsáno.")},
        {16, QStringLiteral("delete from pp_bedny where id = 16"),
         QStringLiteral("Návoz mezitím smazala jiná stanice.\nNic nebylo zapsáno.")},
    };
    stock(3, QStringLiteral("0"), QStringLiteral("P"));
    const QStringList before = stockRow(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const QStringList lists = db->rows(QStringLiteral("select id, bedny from pp_bedny order by id"));
        dialogs.shown.clear();
        open(c.id);
        type(QStringLiteral("3"));
        db->exec(c.elsewhere);
        const QStringList changed = db->rows(QStringLiteral("select id, bedny from pp_bedny order by id"));
        button("suiButton15")->click();
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown[1].source, MessageSource::ErrorReport);
        EXPECT_EQ(dialogs.shown[1].text, c.error);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(db->rows(QStringLiteral("select id, bedny from pp_bedny order by id")), changed);
        EXPECT_NE(changed, lists);
        EXPECT_EQ(stockRow(3), before);
        button("suiButton16")->click();
    }
}

// A crate locked by another station's write: the wait ends, nothing is written
// and the clerk is asked to press "Zapsat" again, which then passes.
TEST_F(VstbednyTest, LockWaitAsksToTryAgain)
{
    stock(7, QStringLiteral("0"), QStringLiteral("0"));
    data::Query shortWait(connection);
    shortWait.sql() << QStringLiteral("set session innodb_lock_wait_timeout = 1");
    shortWait.execSql();
    open(15);
    type(QStringLiteral("7"));

    db->exec(QStringLiteral("start transaction"));
    db->exec(QStringLiteral("select * from sklpalety where cislo = 7 for update"));
    struct Release {
        TestDatabase *db;
        ~Release() { db->exec(QStringLiteral("rollback")); }
    } release{db};
    button("suiButton15")->click();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].source, MessageSource::ErrorReport);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Jiná stanice právě zapisovala tatáž data. Nic nebylo "
                                                    "zapsáno; stiskněte „Zapsat“ znovu."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));

    db->exec(QStringLiteral("rollback"));
    dialogs.shown.clear();
    button("suiButton15")->click();
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(bedny(15), QStringLiteral("5,7,12,300"));
}

// "smazat" empties a stored crate only while it holds this delivery's lot.
TEST_F(VstbednyTest, SmazatLeavesACrateRefilledMeanwhileAlone)
{
    stock(12, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
    open(15);
    fillElsewhere(12, QStringLiteral("24-B-12"));
    answer({Button::Yes});
    smazat(1);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].kind, MessageKind::Information);
    EXPECT_EQ(
        dialogs.shown[1].text,
        QStringLiteral("Kontejner 12 nebyl vyprázdněn: mezitím jej naplnila jiná stanice partií 24-B-12."));
    EXPECT_EQ(lotIn(12), QStringLiteral("24-B-12 PC02"));
    EXPECT_EQ(db->scalar(QStringLiteral("select zustatek from sklpalety where cislo = 12")).toDouble(), 1.0);
    EXPECT_EQ(items(), (QStringList{"5", "300"}));
}

TEST_F(VstbednyTest, ZpetWritesNothing)
{
    stock(4, QStringLiteral("0"), QStringLiteral("P"));
    const QStringList before = stockRow(4);
    open(15);
    type(QStringLiteral("4"));
    button("suiButton16")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    EXPECT_EQ(stockRow(4), before);
    EXPECT_FALSE(QFile::exists(QStringLiteral("a.txt")));
}

TEST_F(VstbednyTest, LostServerShowsTheErrorAndStops)
{
    stock(4, QStringLiteral("0"), QStringLiteral("P"));
    open(15);
    db->killConnection(*connection);

    type(QStringLiteral("4"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].source, MessageSource::ErrorReport);
    EXPECT_EQ(items(), (QStringList{"5", "12", "300"}));
    EXPECT_EQ(edit()->text(), QStringLiteral("4"));

    dialogs.shown.clear();
    button("suiButton15")->click();
    ASSERT_EQ(dialogs.shown.size(), 2); // the sorted list, then the error
    EXPECT_EQ(dialogs.shown[1].source, MessageSource::ErrorReport);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("a.txt")));
}

// "mapa" (and F4) shows the crate map beside the window: a crate picked on it
// goes through the same tests as a typed one, and the map follows the list.
TEST_F(VstbednyTest, CratesPickedOnTheMapPassTheSameTests)
{
    stock(40, QStringLiteral("0"), QStringLiteral("P")); // free
    stock(41, QStringLiteral("2"), QStringLiteral("P")); // holds goods: asks first
    open(15);
    QTest::keyClick(edit(), Qt::Key_F4);
    auto *map = form->findChild<CrateMapDialog *>();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->isVisible());
    ASSERT_TRUE(map->onPick);

    map->onPick(40);
    EXPECT_EQ(items(), QStringList({QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("300"),
                                    QStringLiteral("40")}));
    answer({Button::No});
    map->onPick(41); // declined: not taken
    answer({Button::Yes});
    map->onPick(41); // taken over
    map->onPick(12); // already in the list
    map->onPick(4301);
    EXPECT_EQ(items(), QStringList({QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("300"),
                                    QStringLiteral("40"), QStringLiteral("41")}));
    EXPECT_TRUE(map->isVisible()) << "the map stays open for the next pick";
    ASSERT_EQ(dialogs.shown.size(), 4);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("POZOR! Kontejner 41 má zůstatek 2")));
    EXPECT_TRUE(dialogs.shown[2].text.startsWith(QStringLiteral("Pozor! Číslo bedny 12 je již zadáno")));
    EXPECT_EQ(dialogs.shown[3].text, QStringLiteral("Chybné číslo kontejneru! (Maximum je 4300)"));

    // Nothing is written before "Zapsat".
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    button("suiButton15")->click();
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,40,41,300"));
}

TEST_F(VstbednyTest, TheMapButtonLeavesThePartsControlsWhereTheyWere)
{
    open(15);
    EXPECT_EQ(form->size(), QSize(232, 716));
    EXPECT_EQ(list()->geometry(), QRect(125, 18, 66, 683));
    EXPECT_EQ(button("suiButton15")->geometry(), QRect(19, 88, 75, 22));
    EXPECT_EQ(button("BtnMapa")->text(), QStringLiteral("mapa"));
    button("BtnMapa")->click();
    EXPECT_TRUE(form->findChild<CrateMapDialog *>()->isVisible());
}
