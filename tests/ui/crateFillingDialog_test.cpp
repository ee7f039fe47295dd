// The crate window as the clerk sees it: the entry and its tests, the stock
// question, "smazat", "Zapsat" with its boxes, "Zpět", a lost connection, and
// the crate map beside it. What the write and the emptying do under other
// stations' changes is tested on CrateListWriter itself.

#include "common/Session.h"
#include "crates/CrateFillingDialog.h"
#include "crates/CrateMap.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Guard.h"
#include "support/KeyboardDriver.h"
#include "support/ModalDriver.h"
#include "support/ScopedWorkDir.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionSetUp.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "unit/CrateNumberTables.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace vorlina;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;

namespace {

// The end of the lost connection's report. The test checks the beginning and this end separately,
// which leaves the text between them open.
const QString lostConnection =
    QStringLiteral("\nAkce nebyla provedena; další akce se k serveru připojí znovu.");

// Thousands grouped as the map's legend groups them.
QString grouped(const char *text)
{
    // The underscore marks the place of a no-break space, which could not be told from a plain
    // space in the source: "4_297" becomes 4 297 with U+00A0 between the groups.
    return QString::fromUtf8(text).replace(u'_', QChar(0x00a0));
}

// Gives each test the crate window on two deliveries: 15, lot 24-ABC-1, with crates 5, 12 and 300,
// and 16, lot 24-XYZ-2, with none. Crates have a second record in sklpalety, the stock, which
// starts empty; a test adds the rows it needs with stock(). The helpers act through the widgets
// and read the results straight from the database.
class VstbednyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("vstbedny")); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    void SetUp() override
    {
        // Several tests look for a.txt by a relative path, so they need a valid working directory
        // of their own.
        ASSERT_TRUE(workDir.isValid());
        // The database lives as long as the suite, so what the previous test wrote is removed
        // before the two deliveries are inserted again.
        db->exec(QStringLiteral("delete from pp_bedny"));
        db->exec(QStringLiteral("delete from sklpalety"));
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, PARTIECELA, NAZ_DRU, NAZ_ODRU, STUPEN, NAZEVOSIVA, NAZEVPODNI, "
            "bedny) "
            "values (15, '2024-03-05', '24-ABC-1', 'Pšenice ozimá', 'Bohemia', 'C1', 'Pšenice Bohemia C1', "
            "'Agro Třebíč', '5,12,300'), "
            "(16, '2024-04-01', '24-XYZ-2', '', 'Žitava', 'E', 'Mák Žitava E', 'Statek Žďár', '')"));

        test::openMainList(session, db->params());
        // The station that a write by this window leaves in CPC. It differs from PC01 in stock()
        // and PC02 in fillElsewhere(), so a crate's row tells who wrote it last.
        session.cisloPC = QStringLiteral("PC07");
        form = std::make_unique<TFvstbedny>(session);
    }

    // What open() does, without waiting in exec().
    void open(int id)
    {
        // May be called again while the window is still visible: load() then replaces the list
        // with what the delivery has stored now. If it fails, the assertion leaves this helper but
        // not the calling test.
        ASSERT_TRUE(form->load(id));
        form->show();
    }
    QListWidget *list() const { return form->findChild<QListWidget *>(QStringLiteral("ListBox1")); }

    // A crate row whose every column that a write touches differs from both written states.
    static void stock(int cislo, const QVariant &zustatek, const QString &typ,
                      const QString &partie = QStringLiteral("23-OLD-9"))
    {
        // The default lot, 23-OLD-9, belongs to neither delivery. The name, lomeni 2 and the date
        // are what the stock question prints as "Ječmen jarní", "23-OLD-9 / 2" and "14.09.2023".
        // The balance is a QVariant so that a test can store null for an unknown one.
        db->exec(QStringLiteral(
                     "insert into sklpalety (cislo, zustatek, mj, typzbozi, nazevosiva, partiecela, lomeni, "
                     "datumbal, STREDISKO, ZBYTEK, PUVZUSTA, NAZ_DRU, NAZ_ODRU, STUPEN, PPOHYB, CPC) "
                     "values (?, ?, 'ks', ?, 'Ječmen jarní', ?, 2, '2023-09-14', '99', 0.5, 3, 'Ječmen', "
                     "'Amulet', 'SE', '2001-01-01 00:00:00', 'PC01')"),
                 {cislo, zustatek, typ, partie});
    }

    // Another station's "Zapsat": the crate filled with its delivery's lot.
    static void fillElsewhere(int cislo, const QString &lot)
    {
        // A crate without a row gets one; an existing row has just balance, type, lot, time and
        // station replaced. Name, date and lomeni stay as stock() set them, which is why the
        // question about such a crate still speaks of "Ječmen jarní" and "/ 2".
        db->exec(
            QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, partiecela, STREDISKO, "
                           "PPOHYB, CPC) values (?, 1, 'ks', 'P', ?, '12', NOW(), 'PC02') "
                           "on duplicate key update zustatek = 1, typzbozi = 'P', "
                           "partiecela = values(partiecela), PPOHYB = NOW(), CPC = 'PC02'"),
            {cislo, lot});
    }

    static QString lotIn(int cislo)
    {
        // Lot, station and balance in one text, such as "24-ABC-1 PC07 1.000". An emptied crate
        // has an empty lot and so begins with a space: " PC01 0.000". A crate without a row gives
        // an empty text.
        return db
            ->scalar(QStringLiteral("select concat(partiecela, ' ', CPC, ' ', zustatek) from sklpalety "
                                    "where cislo = ?"),
                     {cislo})
            .toString();
    }
    static QStringList stockRows()
    {
        // Takes all columns in a fixed order, so comparing two such lists shows a change to
        // whichever column or row.
        return db->rows(QStringLiteral("select * from sklpalety order by cislo"));
    }
    // The crate list as the delivery has it stored, which may differ from the lines in the window
    // until "Zapsat".
    static QString bedny(int id)
    {
        return db->scalar(QStringLiteral("select bedny from pp_bedny where id = ?"), {id}).toString();
    }

    QLineEdit *edit() { return form->findChild<QLineEdit *>(QStringLiteral("Edit1")); }
    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(QLatin1String(name)); }
    QString count() { return form->findChild<QLabel *>(QStringLiteral("LabelPocet"))->text(); }

    void type(const QString &text)
    {
        // A refused or declined number stays in the box, so it is cleared before the next is
        // typed. Return is what submits the entry; an empty text therefore sends Return on an
        // empty box.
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
        // Rows count from 0, so smazat(1) on delivery 15 means crate 12.
        list()->setCurrentRow(row);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                           list()->visualItemRect(list()->item(row)).center());
        // "smazat" is hidden until the list is double-clicked. Its question comes up inside the
        // click below, so the answers must be queued before this helper is called.
        ASSERT_TRUE(button("Button5")->isVisible());
        button("Button5")->click();
    }

    // The box "Zapsat" shows first.
    void expectSortedBox(const Message &box, const QString &numbers)
    {
        // The numbers are passed exactly as the box joins them, by commas without spaces.
        EXPECT_EQ(box.source, MessageSource::PlatformDialog);
        EXPECT_EQ(box.caption, QStringLiteral("Vorlina"));
        EXPECT_EQ(box.buttons, QList<Button>{Button::Ok});
        EXPECT_EQ(box.text, QStringLiteral("Vzestupně seřazená čísla: ") + numbers);
    }

    static TestDatabase *db;
    test::ScopedWorkDir workDir;
    Session session;
    // Points into session, so it has to stay declared below it.
    data::Connection *connection = &session.FDConnection1;
    // Declared after session and therefore destroyed before it; the window was built on that
    // session.
    std::unique_ptr<TFvstbedny> form;
    ScriptedDialogs dialogs;
};
TestDatabase *VstbednyTest::db = nullptr;

// Crate 12 is the middle one of delivery 15. The two sentences are parted by a carriage return,
// not a newline, and the comparison is exact.
const QString smazatQuestion = QStringLiteral("POZOR! Kontejner 12 je naplněn tímto PP\rOpravdu Smazat ?");

} // namespace

TEST_F(VstbednyTest, ShowingCountsTheListAndKeepsTheEntryText)
{
    // Set before loading, to show that neither loading nor showing clears the box.
    edit()->setText(QStringLiteral("77"));
    open(15);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("naplnění beden PP"));
    EXPECT_EQ(form->size(), QSize(232, 716));
    EXPECT_EQ(count(), QStringLiteral("3"));
    EXPECT_EQ(items(), (QStringList{"5", "12", "300"}));
    EXPECT_EQ(edit()->text(), QStringLiteral("77"));
    EXPECT_FALSE(button("Button5")->isVisible());
    // Return in the entry box adds a number, so no button may be a default one that the same key
    // would press.
    for (const char *name : {"suiButton15", "suiButton16", "Button5"})
        EXPECT_FALSE(button(name)->isDefault() || button(name)->autoDefault()) << name;
}

TEST_F(VstbednyTest, RangeAndLeadingZeros)
{
    // Both ends of the range, 0 and 4300, are valid. Leading zeros do not count: "004300" is 4300,
    // while the long row of zeros ending in 5000 is refused for its value. "12345678901" does not
    // fit a 32-bit integer and has to be refused as well, not wrapped into the range.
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
        // Without emptying the list, "004300" would be refused as a duplicate of the "4300" before
        // it.
        list()->clear();
        dialogs.shown.clear();
        if (c.added.isEmpty())
            dialogs.answer({Button::Retry});
        type(c.typed);
        if (c.added.isEmpty()) {
            ASSERT_EQ(dialogs.shown.size(), 1);
            const Message &m = dialogs.shown[0];
            EXPECT_EQ(m.source, MessageSource::PlatformDialog);
            EXPECT_EQ(m.kind, MessageKind::Error);
            EXPECT_EQ(m.text, QStringLiteral("Chybné číslo kontejneru! (Maximum je 4300)"));
            EXPECT_EQ(m.buttons, QList<Button>{Button::Retry});
            EXPECT_EQ(items(), QStringList());
            // The refused text stays in the box for the clerk to correct; an accepted one is
            // cleared.
            EXPECT_EQ(edit()->text(), c.typed);
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()); // no stock row: no question
            EXPECT_EQ(items(), QStringList{c.added});
            // The line just added becomes the current one.
            EXPECT_EQ(list()->currentRow(), 0);
            EXPECT_EQ(count(), QStringLiteral("1"));
            EXPECT_EQ(edit()->text(), QString());
        }
    }
}

TEST_F(VstbednyTest, EntryTakesDigitsOnlyAlsoWhenPasted)
{
    open(16);
    // Typed characters are judged one by one: the letter, the dash, the space and the comma are
    // dropped and the two digits stay.
    QTest::keyClicks(edit(), QStringLiteral("1a-2 ,"));
    EXPECT_EQ(edit()->text(), QStringLiteral("12"));
    QGuiApplication::clipboard()->setText(QStringLiteral("3x4"));
    edit()->paste();
    edit()->insert(QStringLiteral("5 6"));
    // A pasted or inserted text is taken whole or not at all: "3x4" and "5 6" add nothing, not
    // even their digits.
    EXPECT_EQ(edit()->text(), QStringLiteral("12"));
    QGuiApplication::clipboard()->setText(QStringLiteral("34"));
    edit()->paste();
    // A clean paste goes in at the cursor, so 34 follows 12.
    EXPECT_EQ(edit()->text(), QStringLiteral("1234"));

    // Text put into the box by other means never reaches the list either.
    edit()->setText(QStringLiteral("12a"));
    dialogs.answer({Button::Retry});
    // setText() gets past the check on typing, so Return has to test the text again by itself.
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(items(), QStringList());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Chybné číslo kontejneru! (Maximum je 4300)")});
}

TEST_F(VstbednyTest, EmptyEntryAndEscapeDoNothing)
{
    open(15);
    type(QString());
    // A QDialog closes on Escape by default; this window has to stay open, since closing would
    // lose the crates typed so far.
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
        // With nothing selected beforehand, the row found afterwards can only have been selected
        // by the duplicate test.
        list()->setCurrentRow(-1);
        dialogs.shown.clear();
        dialogs.acknowledge();
        type(c.typed);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].source, MessageSource::SystemBox);
        EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Error);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Chyba"));
        EXPECT_EQ(dialogs.shown[0].text, c.text);
        EXPECT_EQ(list()->currentRow(), c.row);
        EXPECT_EQ(items(), (QStringList{"5", "12", "300"}));
        // Unlike an accepted number, a duplicate stays in the box as it was typed, zeros included.
        EXPECT_EQ(edit()->text(), c.typed);
    }
}

// The number table through the entry and the duplicate test: a typed text is
// the crate it names or is refused; it is "already entered" when a line names
// the same crate, however either is written.
TEST_F(VstbednyTest, TheEntryAndTheDuplicateTestReadNumbersByTheOneRule)
{
    const auto typeRaw = [this](const QString &text) {
        edit()->setText(text); // past the box's digits-only check, as a scanner's odd code would not be
        // Makes sure the box took the text unchanged; otherwise the case would test some other
        // text than the table's.
        ASSERT_EQ(edit()->text(), text);
        QTest::keyClick(edit(), Qt::Key_Return);
    };
    const auto duplicate = [](int crate) {
        return QStringLiteral("Pozor! Číslo bedny %1 je již zadáno na řádku 1").arg(crate);
    };
    const QString refused = QStringLiteral("Chybné číslo kontejneru! (Maximum je 4300)");
    // The numbers the digits of a text spell, each run of digits on its own.
    const auto digitRuns = [](const QString &text) {
        QList<int> numbers;
        QString run;
        // The added space closes a run that reaches the end of the text: "12a34" gives 12 and 34,
        // and "12a12" gives 12 once. Runs that crateNumberOf() does not accept are left out.
        for (const QChar c : text + u' ') {
            if (c >= u'0' && c <= u'9') {
                run += c;
                continue;
            }
            if (const std::optional<int> n = crateNumberOf(run); n && !numbers.contains(*n))
                numbers << *n;
            run.clear();
        }
        return numbers;
    };

    // Each case pairs a text with the crate it names, or with none. The first half puts the text
    // in the entry box, the second stores it as a line of the delivery, so both sides of the
    // duplicate test are held to the same table.
    for (const test::CrateNumberCase &c : test::crateNumberCases) {
        SCOPED_TRACE(c.text.toStdString());
        // Typed into an empty list, then once more.
        db->exec(QStringLiteral("update pp_bedny set bedny = '' where id = 16"));
        // Loading the delivery just emptied also removes the line that the previous case left in
        // the window.
        open(16);
        dialogs.shown.clear();
        if (c.text.isEmpty()) {
            typeRaw(c.text); // an empty box does nothing
            EXPECT_TRUE(dialogs.shown.isEmpty());
            continue;
        }
        if (!c.crate) {
            dialogs.answer({Button::Retry});
            typeRaw(c.text);
            EXPECT_EQ(dialogs.texts(), QStringList{refused});
            EXPECT_EQ(items(), QStringList());
        } else {
            typeRaw(c.text);
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
            EXPECT_EQ(items(), QStringList{QString::number(*c.crate)});
            dialogs.acknowledge();
            // The same text a second time meets its own line: a duplicate, and the list stays at
            // one entry.
            typeRaw(c.text);
            EXPECT_EQ(dialogs.texts().value(0), duplicate(*c.crate));
            EXPECT_EQ(items(), QStringList{QString::number(*c.crate)});
        }

        // Stored as the list's only line: a crate typed is a duplicate of it
        // exactly when the line names that crate.
        if (!test::storable(c.text))
            continue;
        // Stored as a quoted field with inner quotes doubled, so that a text with a comma or
        // blanks remains one line when the list is split: 1,2 goes in as "1,2" and comes out
        // whole.
        db->exec(QStringLiteral("update pp_bedny set bedny = ? where id = 16"),
                 {QString(u'"' + QString(c.text).replace(u'"', QStringLiteral("\"\"")) + u'"')});
        for (const int typed : digitRuns(c.text)) {
            SCOPED_TRACE(typed);
            open(16);
            ASSERT_EQ(items(), QStringList{c.text});
            dialogs.shown.clear();
            // For a text that names no crate this comparison is false for each number. If "12a" is
            // such a text, typing 12 adds a second line, though the digits 12 stand in the first.
            if (c.crate == typed) {
                dialogs.acknowledge();
                type(QString::number(typed));
                EXPECT_EQ(dialogs.texts(), QStringList{duplicate(typed)});
                EXPECT_EQ(items(), QStringList{c.text});
            } else {
                // The stock has no rows in this test, so adding the crate brings up no question.
                type(QString::number(typed));
                EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
                EXPECT_EQ(items(), (QStringList{c.text, QString::number(typed)}));
            }
        }
    }
}

// A crate that holds goods, or whose balance the stock does not know, is taken
// only when the clerk answers "Ano" to the question; a free one without it.
TEST_F(VstbednyTest, TheStockQuestionForAFullOrUnknownCrate)
{
    // A crate counts as free when its balance is zero, as 101, or when its type is "0", as 102
    // despite a balance of 1. Crate 103 has no row and is free as well.
    stock(101, QStringLiteral("0"), QStringLiteral("P"));
    stock(102, QStringLiteral("1"), QStringLiteral("0"));
    stock(104, QStringLiteral("1"), QStringLiteral("P"));
    stock(105, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1")); // this very delivery
    // A null balance is not taken for zero: the question comes up, with nothing between "zůstatek"
    // and "ks".
    stock(106, QVariant(), QStringLiteral("P"));
    struct Case {
        QString typed;
        QString question; // empty: none
    } cases[] = {
        {QStringLiteral("101"), QString()},
        {QStringLiteral("102"), QString()},
        {QStringLiteral("103"), QString()}, // no stock row
        {QStringLiteral("104"),
         QStringLiteral("POZOR! Kontejner 104 má zůstatek 1 ks\rJečmen jarní\r23-OLD-9 / 2"
                        "      14.09.2023      typ P\rPřepsat?")},
        {QStringLiteral("105"),
         QStringLiteral("POZOR! Kontejner 105 má zůstatek 1 ks\rJečmen jarní\r24-ABC-1 / 2"
                        "      14.09.2023      typ P\rPřepsat?")},
        {QStringLiteral("106"),
         QStringLiteral("POZOR! Kontejner 106 má zůstatek  ks\rJečmen jarní\r23-OLD-9 / 2"
                        "      14.09.2023      typ P\rPřepsat?")},
    };
    const QStringList before = stockRows();
    open(15);
    for (const Case &c : cases) {
        // "Ne" goes first and "Ano" second on the same crate. A free crate runs through twice as
        // well, with no question either time.
        for (Button reply : {Button::No, Button::Yes}) {
            SCOPED_TRACE(c.typed.toStdString() + (reply == Button::Yes ? " yes" : " no"));
            // A crate accepted in the round before would otherwise be reported as a duplicate
            // before the stock is looked at.
            list()->clear();
            dialogs.shown.clear();
            if (!c.question.isEmpty())
                dialogs.answer({reply});
            type(c.typed);
            const bool added = c.question.isEmpty() || reply == Button::Yes;
            if (c.question.isEmpty()) {
                EXPECT_TRUE(dialogs.shown.isEmpty());
            } else {
                ASSERT_EQ(dialogs.shown.size(), 1);
                EXPECT_EQ(dialogs.shown[0].source, MessageSource::SystemBox);
                EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Question);
                EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("POZOR"));
                EXPECT_EQ(dialogs.shown[0].buttons, (QList<Button>{Button::Yes, Button::No}));
                EXPECT_EQ(dialogs.shown[0].text, c.question);
            }
            EXPECT_EQ(items(), added ? QStringList{c.typed} : QStringList());
            // After "Ne" the number stays in the box, and after "Ano" the box is empty as for a
            // free crate.
            EXPECT_EQ(edit()->text(), added ? QString() : c.typed);
        }
    }
    // Even "Ano" to "Přepsat?" changes nothing in the stock yet; it only lets the crate into the
    // list.
    EXPECT_EQ(stockRows(), before);
    EXPECT_FALSE(QFile::exists(QStringLiteral("a.txt")));
}

TEST_F(VstbednyTest, SmazatOnAStoredCrateEmptiesItAtOnce)
{
    // Crate 12 holds this delivery's own lot, the plain case in which it may be emptied.
    stock(12, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
    const QStringList before = stockRows();

    open(15);
    dialogs.answer({Button::No});
    smazat(1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Question);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("POZOR"));
    EXPECT_EQ(dialogs.shown[0].buttons, (QList<Button>{Button::Yes, Button::No}));
    EXPECT_EQ(dialogs.shown[0].text, smazatQuestion);
    EXPECT_EQ(items(), (QStringList{"5", "12", "300"}));
    EXPECT_EQ(stockRows(), before);
    // The button hides again after "Ne" too, so another attempt needs a new double-click, which
    // smazat() makes.
    EXPECT_FALSE(button("Button5")->isVisible());
    EXPECT_EQ(edit()->text(), QString());

    dialogs.answer({Button::Yes});
    smazat(1);
    // The boxes were not cleared in between: one question from the refused attempt and one from
    // this.
    EXPECT_EQ(dialogs.texts(), (QStringList{smazatQuestion, smazatQuestion}));
    EXPECT_EQ(items(), (QStringList{"5", "300"}));
    EXPECT_EQ(count(), QStringLiteral("2"));
    EXPECT_FALSE(button("Button5")->isVisible());
    // The stock row is kept, with an empty lot and a zero balance. The station stays PC01, so
    // emptying does not write this station's PC07.
    EXPECT_EQ(lotIn(12), QStringLiteral(" PC01 0.000"));
    // Nothing stays selected, so pressing "smazat" again removes no neighbour.
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    // The button is hidden by now, so it is shown by hand to press it without the double-click
    // that would select a line.
    button("Button5")->show();
    button("Button5")->click();
    EXPECT_EQ(items(), (QStringList{"5", "300"}));

    // Typed again in this showing: the stock already shows it empty, so no question.
    type(QStringLiteral("12"));
    EXPECT_EQ(dialogs.shown.size(), 2);
    // The crate comes back at the end, as the list keeps the order of entry.
    EXPECT_EQ(items(), (QStringList{"5", "300", "12"}));

    // "Zpět": the crate stays emptied while the delivery still names it.
    button("suiButton16")->click();
    EXPECT_FALSE(form->isVisible());
    // Emptying went to the stock at once, whereas the delivery's list is written by "Zapsat"
    // alone; leaving by "Zpět" therefore keeps 12 in it.
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    EXPECT_EQ(lotIn(12), QStringLiteral(" PC01 0.000"));
}

// "smazat" on a stored crate in whatever the stock holds now: the crate goes
// from the list; the stock keeps another station's goods and the clerk is told.
TEST_F(VstbednyTest, SmazatTellsWhenTheStockKeepsTheCrate)
{
    // Emptying depends on what the crate holds at the moment of "smazat", not when the window was
    // opened. In the first two cases it is emptied; in the last two, refilled by PC02, the row
    // stays as that station left it and a second box says why.
    struct Case {
        const char *name;
        QString lot; // the crate's when the window opens
        QString meanwhile;
        QString told; // empty: emptied without a word
        QString crate;
    } cases[] = {
        {"this delivery's", QStringLiteral("24-ABC-1"), QString(), QString(), QStringLiteral(" PC01 0.000")},
        // The delivery's lot was corrected since the crate was filled; no other delivery has the old one.
        {"the delivery's lot before its correction", QStringLiteral("24-ABC-0"), QString(), QString(),
         QStringLiteral(" PC01 0.000")},
        {"refilled elsewhere", QStringLiteral("24-ABC-1"),
         QStringLiteral(
             "update sklpalety set partiecela = '24-B-12', CPC = 'PC02', PPOHYB = now() where cislo = 12"),
         QStringLiteral("Kontejner 12 nebyl vyprázdněn: podle skladu nyní drží partii 24-B-12."),
         QStringLiteral("24-B-12 PC02 1.000")},
        {"refilled elsewhere without a lot", QStringLiteral("24-ABC-1"),
         QStringLiteral(
             "update sklpalety set partiecela = '', CPC = 'PC02', PPOHYB = now() where cislo = 12"),
         QStringLiteral("Kontejner 12 nebyl vyprázdněn: podle skladu nyní drží zboží bez uvedené partie."),
         QStringLiteral(" PC02 1.000")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->exec(QStringLiteral("delete from sklpalety"));
        stock(12, QStringLiteral("1"), QStringLiteral("P"), c.lot);
        dialogs.shown.clear();
        open(15);
        // Runs after the window has loaded the delivery, so the window does not know of the
        // change.
        if (!c.meanwhile.isEmpty())
            db->exec(c.meanwhile);
        // Answers are used in the order the boxes appear: the question first, then the notice that
        // the crate was kept.
        dialogs.answer({Button::Yes});
        if (!c.told.isEmpty())
            dialogs.acknowledge();
        smazat(1);
        ASSERT_EQ(dialogs.shown.size(), c.told.isEmpty() ? 1 : 2) << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(dialogs.shown[0].text, smazatQuestion);
        if (!c.told.isEmpty()) {
            EXPECT_EQ(dialogs.shown[1].kind, MessageKind::Information);
            EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("POZOR"));
            EXPECT_EQ(dialogs.shown[1].text, c.told);
        }
        // The crate leaves the list in all four cases, also when the stock keeps it.
        EXPECT_EQ(items(), (QStringList{"5", "300"}));
        EXPECT_EQ(lotIn(12), c.crate);
        // "Zpět" leaves the delivery's stored list at 5,12,300, so crate 12 is a stored one again
        // in the next case.
        button("suiButton16")->click();
    }
}

TEST_F(VstbednyTest, SmazatOnACrateNotStoredTouchesNothing)
{
    stock(120, QStringLiteral("1"), QStringLiteral("0"));
    // The stored list has 120 but not 12. A search for the text "12" in it would take 12 for
    // stored; the numbers must be compared whole.
    db->exec(QStringLiteral("update pp_bedny set bedny = '5,120,300' where id = 15"));
    open(15);
    // Added straight to the list, past the entry and its stock question.
    list()->addItem(QStringLiteral("12")); // typed in this showing; 120 is stored, 12 is not
    const QStringList before = stockRows();
    // Row 3 is the line just added. No answer is queued, because a crate the delivery has not
    // stored is removed without asking.
    smazat(3);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(items(), (QStringList{"5", "120", "300"}));
    EXPECT_EQ(count(), QStringLiteral("3"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("a.txt")));
    EXPECT_EQ(stockRows(), before);

    // Without a selection: nothing but the button hiding again.
    list()->clearSelection();
    // The point lies below the three lines, in the empty part of the list. A double-click there
    // brings the button up too, but selects nothing to remove.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, QPoint(30, 600));
    ASSERT_TRUE(button("Button5")->isVisible());
    edit()->setText(QStringLiteral("9"));
    button("Button5")->click();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(items(), (QStringList{"5", "120", "300"}));
    EXPECT_FALSE(button("Button5")->isVisible());
    EXPECT_EQ(edit()->text(), QStringLiteral("9"));
}

// "Zapsat" shows the numbers in ascending order, writes them so and closes.
TEST_F(VstbednyTest, ZapsatShowsTheSortedNumbersAndWritesThem)
{
    // The order is by number: as texts "12" would come before "3" and "7", here it is 3,7,12. An
    // emptied list is a valid result and is written as an empty text.
    struct Case {
        int id;
        QStringList typed; // in this order
        bool cleared;      // the list emptied first
        QString written;
    } cases[] = {
        {16, {"7", "12", "3"}, false, QStringLiteral("3,7,12")},
        {15, {"45", "7"}, false, QStringLiteral("5,7,12,45,300")},
        {15, {}, true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        // The cases write for real, so delivery 15 gets its three crates back before each of them.
        db->exec(QStringLiteral("update pp_bedny set bedny = '5,12,300' where id = 15"));
        dialogs.shown.clear();
        open(c.id);
        if (c.cleared)
            list()->clear();
        for (const QString &n : c.typed)
            type(n);
        const QStringList listed = items();
        // Queued after the typing; the box with the sorted numbers appears inside the click on
        // "Zapsat".
        dialogs.acknowledge();
        button("suiButton15")->click();
        ASSERT_EQ(dialogs.shown.size(), 1);
        expectSortedBox(dialogs.shown[0], c.written);
        // Sorting concerns the box and the written text; the lines in the window keep the order of
        // entry.
        EXPECT_EQ(items(), listed);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(bedny(c.id), c.written);
    }
}

TEST_F(VstbednyTest, UncleanStoredTextOpensAndIsWrittenClean)
{
    db->exec(QStringLiteral("update pp_bedny set bedny = ' 7, 3,,x,012,' where id = 15"));
    open(15);
    // Blanks around the parts are trimmed, but empty parts, "x" and the zero in "012" are shown as
    // stored, one line each, also the empty part after the last comma.
    EXPECT_EQ(items(), (QStringList{"7", "3", "", "x", "012", ""}));
    dialogs.acknowledge();
    type(QStringLiteral("12"));
    // "012" is the fifth line because the empty line and "x" are counted. It names crate 12, so
    // the typed 12 is a duplicate.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Pozor! Číslo bedny 12 je již zadáno na řádku 5")});
    dialogs.shown.clear();
    dialogs.acknowledge();
    button("suiButton15")->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // Writing drops the parts that are no crate numbers, turns 012 into 12 and sorts: six lines
    // become 3,7,12.
    expectSortedBox(dialogs.shown[0], QStringLiteral("3,7,12"));
    EXPECT_EQ(bedny(15), QStringLiteral("3,7,12"));
}

// A crate that another station filled after the clerk typed it is asked about
// at "Zapsat", showing what it holds now: "Ne" leaves it out of the list, "Ano"
// writes it, and a refill while the question is open is asked about again.
TEST_F(VstbednyTest, ACrateFilledElsewhereSinceTypedIsAskedAtZapsat)
{
    const auto question = [](const char *lot) {
        // Only the lot varies: fillElsewhere() replaces lot and station, while the other printed
        // values remain those of stock().
        return QStringLiteral(
                   "POZOR! Kontejner 7 má zůstatek 1 ks\rJečmen jarní\r%1 / 2      14.09.2023      "
                   "typ P\rPřepsat?")
            .arg(QLatin1String(lot));
    };
    struct Case {
        const char *name;
        // One answer for each expected question; when the crate is refilled during the first one,
        // a second "Ano" is needed.
        QList<Button> answers; // to the questions
        bool refillWhileAsked;
        QStringList questions;
        QStringList items;
        QString bedny, crate7;
    } cases[] = {
        {"Ne",
         {Button::No},
         false,
         {question("24-B-7")},
         {"5", "12", "300"},
         QStringLiteral("5,12,300"),
         QStringLiteral("24-B-7 PC02 1.000")},
        {"Ano",
         {Button::Yes},
         false,
         {question("24-B-7")},
         {"5", "12", "300", "7"},
         QStringLiteral("5,7,12,300"),
         QStringLiteral("24-ABC-1 PC07 1.000")},
        {"refilled while asked",
         {Button::Yes, Button::Yes},
         true,
         {question("24-B-7"), question("24-C-7")},
         {"5", "12", "300", "7"},
         QStringLiteral("5,7,12,300"),
         QStringLiteral("24-ABC-1 PC07 1.000")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->exec(QStringLiteral("delete from sklpalety"));
        db->exec(QStringLiteral("update pp_bedny set bedny = '5,12,300' where id = 15"));
        // These three hold this delivery's own lot, so "Zapsat" has nothing to ask about them.
        for (int cislo : {5, 12, 300})
            stock(cislo, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
        stock(7, QStringLiteral("0"), QStringLiteral("0"));
        dialogs.shown.clear();
        open(15);
        type(QStringLiteral("7")); // free: taken without a question
        ASSERT_TRUE(dialogs.shown.isEmpty());

        // Crate 7 was free when typed and is filled now, between the entry and "Zapsat".
        fillElsewhere(7, QStringLiteral("24-B-7"));
        // Lets the refill happen once; if it were repeated at each question, the crate would keep
        // changing and the questions would go on.
        bool refill = c.refillWhileAsked;
        dialogs.whileShown = [&refill](const Message &box) {
            if (refill && box.kind == MessageKind::Question) {
                refill = false;
                fillElsewhere(7, QStringLiteral("24-C-7"));
            }
        };
        // The box with the sorted numbers comes before the questions, so its acknowledgement is
        // queued first.
        dialogs.acknowledge();
        for (Button b : c.answers)
            dialogs.answer({b});
        button("suiButton15")->click();
        // The hook refers to the local refill and has to be removed before that variable goes out
        // of scope.
        dialogs.whileShown = nullptr;

        ASSERT_EQ(dialogs.shown.size(), 1 + c.questions.size());
        // Crate 7 is still among the numbers here, even in the case where "Ne" leaves it out
        // afterwards.
        expectSortedBox(dialogs.shown[0], QStringLiteral("5,7,12,300"));
        EXPECT_EQ(dialogs.texts().mid(1), c.questions);
        for (const Message &box : dialogs.shown.mid(1))
            EXPECT_EQ(box.caption, QStringLiteral("POZOR"));
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(items(), c.items);
        EXPECT_EQ(bedny(15), c.bedny);
        // After "Ne" the crate keeps 24-B-7 and PC02, after "Ano" it has this delivery's lot and
        // PC07. The answer to the first question does not cover the lot that arrived while it was
        // open.
        EXPECT_EQ(lotIn(7), c.crate7);
        // A crate stored earlier is written again as well: its station turns from PC01 to PC07.
        EXPECT_EQ(lotIn(12), QStringLiteral("24-ABC-1 PC07 1.000"));
    }
}

TEST_F(VstbednyTest, ZpetWritesNothing)
{
    // A free crate, so that typing it brings no question, yet with a stock row in which a write
    // would be seen.
    stock(4, QStringLiteral("0"), QStringLiteral("P"));
    const QStringList before = stockRows();
    open(15);
    type(QStringLiteral("4"));
    button("suiButton16")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    EXPECT_EQ(stockRows(), before);
    EXPECT_FALSE(QFile::exists(QStringLiteral("a.txt")));
}

TEST_F(VstbednyTest, ShownModallyAsTheMainWindowShowsIt)
{
    // Registered before open(), which does not return until the window closes; the steps run from
    // within its modal loop.
    vorlina::test::whenModal(QStringLiteral("Fvstbedny"), [this](QWidget *) {
        type(QStringLiteral("9"));
        type(QStringLiteral("4"));
        dialogs.acknowledge();
        button("suiButton15")->click();
    });
    form->open(16);
    // Reached only after "Zapsat" in the callback has closed the window and ended the loop.
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(dialogs.shown.size(), 1);
    expectSortedBox(dialogs.shown[0], QStringLiteral("4,9"));
    EXPECT_EQ(bedny(16), QStringLiteral("4,9"));
}

TEST_F(VstbednyTest, ADeliveryDeletedMeanwhileOpensNothing)
{
    // The delivery disappears between the clerk's choice and the opening, which the window notices
    // when it loads the data.
    db->exec(QStringLiteral("delete from pp_bedny where id = 16"));
    dialogs.acknowledge();
    // Returns without entering a modal loop; nothing is registered here that could close the
    // window.
    EXPECT_EQ(form->open(16), int(QDialog::Rejected));
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Návoz mezitím smazala jiná stanice."));
}

// The server connection is lost while the window holds typed crates: "Zapsat"
// fails with the lost connection's box and keeps the window as it was; the
// program opens the connection again before the next action, and the same
// window writes them.
TEST_F(VstbednyTest, ALostConnectionKeepsTheTypedCratesAndTheNextZapsatWrites)
{
    int reconnects = 0;
    // The hook is global and captures this fixture and a local counter. The guard removes it also
    // when an assertion leaves the test early.
    const auto unhook = qScopeGuard([] { beforeDatabaseAction() = nullptr; });
    // What the program does before each action.
    beforeDatabaseAction() = [this, &reconnects] {
        // Reopens on a known loss only. While lost() is still false nothing happens here, and the
        // action runs into the dead connection.
        if (connection->lost()) {
            connection->open();
            ++reconnects;
        }
    };
    open(15);
    type(QStringLiteral("9"));
    type(QStringLiteral("4"));
    const QStringList typed = items();
    ASSERT_EQ(typed, (QStringList{"5", "12", "300", "9", "4"}));

    // Cut from the server's side, so the connection object learns of it when it next uses the
    // connection.
    db->killConnection(*connection);
    // Two boxes: the sorted numbers, which need no successful write, and then the error report.
    dialogs.acknowledge(2);
    button("suiButton15")->click();
    ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.texts().join(u'|').toStdString();
    expectSortedBox(dialogs.shown[0], QStringLiteral("4,5,9,12,300"));
    EXPECT_EQ(dialogs.shown[1].source, MessageSource::ErrorReport);
    EXPECT_TRUE(
        dialogs.shown[1].text.startsWith(QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")))
        << dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(dialogs.shown[1].text.endsWith(lostConnection)) << dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(items(), typed);
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    // The hook found no loss to repair before the first "Zapsat"; the failed action is what
    // revealed it, as the next check shows.
    EXPECT_EQ(reconnects, 0);
    EXPECT_TRUE(connection->lost());

    dialogs.shown.clear();
    dialogs.acknowledge();
    button("suiButton15")->click();
    // Now the loss is known beforehand, so the hook reopens the connection once and the write goes
    // through.
    EXPECT_EQ(reconnects, 1);
    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
    expectSortedBox(dialogs.shown[0], QStringLiteral("4,5,9,12,300"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(bedny(15), QStringLiteral("4,5,9,12,300"));
}

// "mapa" (and F4) shows the crate map beside the window: a crate picked on it
// goes through the same tests as a typed one.
TEST_F(VstbednyTest, CratesPickedOnTheMapPassTheSameTests)
{
    stock(40, QStringLiteral("0"), QStringLiteral("P")); // free
    stock(41, QStringLiteral("2"), QStringLiteral("P")); // holds goods: asks first
    open(15);
    QTest::keyClick(edit(), Qt::Key_F4);
    // The map is created as a child of the window, which is how the test finds it.
    auto *map = form->findChild<CrateMapDialog *>();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->isVisible());
    ASSERT_TRUE(map->onPick);

    // The callback is called directly, as if the crate had been picked on the map. Crate 40 is
    // free and goes in without a box.
    map->onPick(40);
    EXPECT_EQ(items(), (QStringList{"5", "12", "300", "40"}));
    // Declined first, then picked again and accepted; the declined pick leaves no trace that would
    // make the second a duplicate.
    dialogs.answer({Button::No});
    map->onPick(41); // declined: not taken
    dialogs.answer({Button::Yes});
    map->onPick(41); // taken over
    dialogs.acknowledge();
    map->onPick(12); // already in the list
    dialogs.answer({Button::Retry});
    map->onPick(4301);
    EXPECT_EQ(items(), (QStringList{"5", "12", "300", "40", "41"}));
    EXPECT_TRUE(map->isVisible()) << "the map stays open for the next pick";
    // Two questions about 41, one duplicate and one number out of range. The free crate 40 brought
    // none.
    ASSERT_EQ(dialogs.shown.size(), 4);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("POZOR! Kontejner 41 má zůstatek 2 ks\r")));
    EXPECT_EQ(dialogs.shown[1].text, dialogs.shown[0].text);
    EXPECT_EQ(dialogs.shown[2].text, QStringLiteral("Pozor! Číslo bedny 12 je již zadáno na řádku 2"));
    EXPECT_EQ(dialogs.shown[3].text, QStringLiteral("Chybné číslo kontejneru! (Maximum je 4300)"));

    // Nothing is written before "Zapsat".
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,300"));
    dialogs.acknowledge();
    button("suiButton15")->click();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Vzestupně seřazená čísla: 5,12,40,41,300"));
    EXPECT_EQ(bedny(15), QStringLiteral("5,12,40,41,300"));
}

TEST_F(VstbednyTest, TheMapButtonLeavesThePartsControlsWhereTheyWere)
{
    open(15);
    EXPECT_EQ(form->size(), QSize(232, 716));
    // The positions are pinned to the pixel, so a change of layout that moves the list or "Zapsat"
    // fails here.
    EXPECT_EQ(list()->geometry(), QRect(125, 18, 66, 683));
    EXPECT_EQ(button("suiButton15")->geometry(), QRect(19, 88, 75, 22));
    EXPECT_EQ(button("BtnMapa")->text(), QStringLiteral("mapa"));
    button("BtnMapa")->click();
    EXPECT_TRUE(form->findChild<CrateMapDialog *>()->isVisible());
}

// The map follows the window: its legend counts the list as it changes, it
// closes with the window, and shown again it belongs to the delivery the window
// shows now and takes the keyboard.
TEST_F(VstbednyTest, TheMapFollowsTheWindow)
{
    // The delivery's three crates are full with its own lot; the legend has to count them under
    // the delivery and not among the full ones.
    for (int cislo : {5, 12, 300})
        stock(cislo, QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("24-ABC-1"));
    stock(40, QStringLiteral("1"), QStringLiteral("P")); // another delivery's
    open(15);
    QApplication::setActiveWindow(form.get());
    button("BtnMapa")->click();
    auto *map = form->findChild<CrateMapDialog *>();
    ASSERT_NE(map, nullptr);
    // Reads the label anew at each call, so it gives the legend as it stands after the latest
    // change.
    const auto legend = [map] { return test::child<QLabel>(map, QStringLiteral("Legenda"))->text(); };
    // The numbers 0 to 4300 make 4301 crates: 3 are in this delivery, crate 40 is full, and 4297
    // remain free.
    EXPECT_EQ(legend(), grouped("volné 4_297 · plné 1 · v tomto návozu 3"));

    type(QStringLiteral("7"));
    // Crate 7 has no stock row and was free, so it moves from the free ones to the delivery: 4296,
    // 1 and 4.
    EXPECT_EQ(legend(), grouped("volné 4_296 · plné 1 · v tomto návozu 4"));

    // Emptied by "smazat": neither in the list nor full any more.
    dialogs.answer({Button::Yes});
    smazat(1);
    EXPECT_EQ(dialogs.texts(), QStringList{smazatQuestion});
    EXPECT_EQ(items(), (QStringList{"5", "300", "7"}));
    // Crate 12 left the list and its balance is zero, so it is free again, while 7 is still
    // listed: 4297, 1 and 3.
    EXPECT_EQ(legend(), grouped("volné 4_297 · plné 1 · v tomto návozu 3"));
    EXPECT_TRUE(map->isVisible());

    dialogs.acknowledge();
    button("suiButton15")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(map->isVisible());
    // The question of "smazat" is still recorded, so the box with the sorted numbers is the
    // second.
    ASSERT_EQ(dialogs.shown.size(), 2);
    expectSortedBox(dialogs.shown[1], QStringLiteral("5,7,300"));
    EXPECT_EQ(bedny(15), QStringLiteral("5,7,300"));

    // Again, for a delivery without crates.
    dialogs.shown.clear();
    open(16);
    // Showing the window again does not bring the map back; that takes the button.
    EXPECT_FALSE(map->isVisible());
    QApplication::setActiveWindow(form.get());
    button("BtnMapa")->click();
    ASSERT_TRUE(map->isVisible());
    // Full are 5, 300 and 40, now all foreign to this delivery. Crate 12 was emptied, and 7,
    // though written to delivery 15, has no stock row and counts as free: 4298 and 3 make 4301.
    // With no crates in the delivery its part of the legend is left out.
    EXPECT_EQ(legend(), grouped("volné 4_298 · plné 3"));

    // Closed on the map and shown again: the keyboard is on the map.
    test::child<QPushButton>(map, QStringLiteral("Zavrit"))->click();
    EXPECT_FALSE(map->isVisible());
    QApplication::setActiveWindow(form.get());
    button("BtnMapa")->click();
    ASSERT_TRUE(map->isVisible());
    // Focus may arrive only after events have been processed, hence the wait before the keys are
    // sent.
    EXPECT_TRUE(QTest::qWaitFor([map] { return QApplication::focusWidget() == map->view(); }, 10000));
    ASSERT_EQ(QApplication::focusWidget(), map->view());
    // With the clock standing still no time passes between 3 and 1, so they join into 31 even on a
    // slow machine.
    map->view()->setClock([] { return qint64(0); }); // the digits come as one number however slowly
    // End and then Home move the current crate away and to the beginning, so the digits start from
    // a known place.
    test::press(Qt::Key_End);
    test::press(Qt::Key_Home);
    test::press(Qt::Key_3);
    test::press(Qt::Key_1);
    EXPECT_EQ(map->view()->currentCrate(), 31);

    button("suiButton16")->click();
    EXPECT_FALSE(form->isVisible());
    // "Zpět" takes the map down with the window, just as "Zapsat" did above.
    EXPECT_FALSE(map->isVisible());
    // Opening delivery 16, using its map and leaving by "Zpět" brought up no box since the list
    // was cleared.
    EXPECT_EQ(dialogs.shown.size(), 0);
}
