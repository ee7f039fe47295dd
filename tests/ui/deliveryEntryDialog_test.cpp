#include "app/MainWindow.h"
#include "app/Program.h"
#include "applications/ApplicationListDialog.h"
#include "common/Session.h"
#include "delivery/DeliveryEntryDialog.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/sys/Cp1250.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Fonts.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionSetUp.h"
#include "support/SharedSettings.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace vorlina;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;
using vorlina::test::whenModal;

namespace {

// The fifteen columns the window writes, then bedny, which it must leave alone.
const QString writtenColumns =
    QStringLiteral("DATUM, ROK, CISLO_PRIH, PODNIK, PARTIECELA, DRUH, ODRUDA, NAZ_DRU, "
                   "NAZ_ODRU, STUPEN, NOMENKLA, NAZEVOSIVA, ICO, NAZEVPODNI, KODPAR, bedny");

const QStringList boxNames = {
    QStringLiteral("DateEdit1"),  QStringLiteral("EditROK"),        QStringLiteral("EditPARTIE"),
    QStringLiteral("EditPODNIK"), QStringLiteral("EditPARTIECELA"), QStringLiteral("EditDRUH"),
    QStringLiteral("EditODRUDA"), QStringLiteral("EditNAZ_DRU"),    QStringLiteral("EditNAZ_ODRU"),
    QStringLiteral("EditSTUPEN"), QStringLiteral("EditNOMENKLA"),   QStringLiteral("EditNAZEVOSIVA"),
    QStringLiteral("EditICO"),    QStringLiteral("EditNAZEVPODNI"), QStringLiteral("EditKODPAR"),
    QStringLiteral("EditSIDLO"),  QStringLiteral("EditULICECISLO"), QStringLiteral("EditPSC"),
    QStringLiteral("EditPOSTA")};

const QDateTime fifthOfMarch(QDate(2024, 3, 5), QTime(7, 9, 41));

class VstupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("vstup")); }
    static void TearDownTestSuite() { delete db; }

    static void insertRows()
    {
        db->exec(QStringLiteral("delete from pp_bedny"));
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, ROK, CISLO_PRIH, PODNIK, PARTIECELA, DRUH, ODRUDA, NAZ_DRU, "
            "NAZ_ODRU, "
            "STUPEN, NOMENKLA, NAZEVOSIVA, ICO, NAZEVPODNI, KODPAR, bedny, poradi) values "
            "(7, '2023-09-14', '2023', '1045', 'ABCDEFGH', '23-ABCDEFGH-1045', 11, 2207, 'Pšenice ozimá', "
            "'Bohemia', 'C1', '4711', 'Pšenice Bohemia C1', '12345678', 'Agro Třebíč a.s.', 'P0815', "
            "'5,12,300', 4), "
            "(8, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "'', 2)"));
    }

    void SetUp() override
    {
        insertRows();
        test::openMainList(session, db->params());
        session.cisloPC = QStringLiteral("PC07");
        applications = std::make_unique<TFprih>(session);
        form = std::make_unique<TFvstup>(session, *applications);
        form->now = [this] { return clock; };
    }

    // What the main window's open() does: the delivery read by its key, then the window shown.
    void showNew()
    {
        ASSERT_TRUE(form->load(0));
        form->show();
    }
    void showCorrection(int id)
    {
        ASSERT_TRUE(form->load(id));
        form->show();
    }

    template <typename T = QLineEdit> T *child(const QString &name) const
    {
        return test::child<T>(form.get(), name);
    }
    QLineEdit *box(const QString &name) const { return child<QLineEdit>(name); }
    DateEdit *dateBox() const { return child<DateEdit>(QStringLiteral("DateEdit1")); }
    void click(const QString &button) const { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    QString focused() const { return form->focusWidget() ? form->focusWidget()->objectName() : QString(); }

    void set(const QString &name, const QString &text) const { box(name)->setText(text); }
    // Types into an emptied box, one key per character.
    void type(const QString &name, const QString &text) const
    {
        QLineEdit *edit = box(name);
        edit->clear();
        test::typeText(edit, text);
    }

    // Every box's text, by name.
    std::map<QString, QString> boxes() const
    {
        std::map<QString, QString> texts;
        for (const QString &name : boxNames)
            texts[name] = box(name)->text();
        return texts;
    }

    QStringList row(int id) const
    {
        return db->rows(QStringLiteral("select %1 from pp_bedny where id = ?").arg(writtenColumns), {id});
    }
    QStringList table() const
    {
        return db->rows(QStringLiteral("select id, %1 from pp_bedny order by id").arg(writtenColumns));
    }
    int newestId() const { return db->scalar(QStringLiteral("select max(id) from pp_bedny")).toInt(); }

    static TestDatabase *db;
    ScriptedDialogs dialogs;
    QDateTime clock = fifthOfMarch;
    Session session;
    data::Connection *connection = &session.FDConnection1;
    data::Query *deliveries = &session.FDQuery1;
    std::unique_ptr<TFprih> applications;
    std::unique_ptr<TFvstup> form;
};
TestDatabase *VstupTest::db = nullptr;

TEST_F(VstupTest, LayoutOfTheForm)
{
    installFonts();
    showNew();
    EXPECT_EQ(form->objectName(), QStringLiteral("Fvstup"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("zadání návozu PP"));
    EXPECT_EQ(form->size(), QSize(686, 265));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the user cannot resize the window";

    const auto at = [this](const QWidget *w) { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); };
    EXPECT_EQ(at(child<QWidget>(QStringLiteral("Panel1"))), QRect(0, 0, 686, 265));
    EXPECT_EQ(at(child<QWidget>(QStringLiteral("Bevel1"))), QRect(10, 9, 540, 155));
    EXPECT_EQ(at(child<QWidget>(QStringLiteral("Bevel2"))), QRect(10, 170, 540, 81));

    const struct {
        const char *name;
        QRect place;
        bool readOnly, enabled, frame;
    } edits[] = {
        {"DateEdit1", {80, 24, 101, 21}, false, true, true},
        {"EditROK", {80, 51, 35, 21}, false, true, true},
        {"EditPARTIE", {80, 78, 40, 21}, false, true, true},
        {"EditPODNIK", {80, 105, 35, 21}, false, true, true},
        {"EditPARTIECELA", {80, 135, 136, 21}, true, true, true},
        {"EditICO", {289, 24, 76, 21}, true, true, true},
        {"EditNAZEVPODNI", {289, 44, 245, 21}, false, true, true},
        {"EditSIDLO", {289, 64, 245, 19}, true, true, false},
        {"EditULICECISLO", {289, 84, 245, 19}, true, true, false},
        {"EditPSC", {289, 104, 45, 19}, true, true, false},
        {"EditPOSTA", {344, 104, 156, 19}, true, true, false},
        {"EditKODPAR", {289, 124, 245, 21}, true, false, true},
        {"EditNOMENKLA", {85, 180, 85, 21}, true, false, true},
        {"EditNAZEVOSIVA", {200, 180, 300, 21}, true, false, true},
        {"EditDRUH", {85, 201, 42, 21}, true, false, true},
        {"EditNAZ_DRU", {130, 201, 370, 21}, true, false, true},
        {"EditODRUDA", {85, 222, 42, 21}, true, false, true},
        {"EditNAZ_ODRU", {130, 222, 370, 21}, false, true, true},
        {"EditSTUPEN", {506, 222, 30, 21}, true, false, true},
    };
    for (const auto &e : edits) {
        const QLineEdit *edit = box(QLatin1String(e.name));
        EXPECT_EQ(at(edit), e.place) << e.name;
        EXPECT_EQ(edit->isReadOnly(), e.readOnly) << e.name;
        EXPECT_EQ(edit->isEnabled(), e.enabled) << e.name;
        EXPECT_EQ(edit->hasFrame(), e.frame) << e.name;
    }

    const struct {
        const char *name;
        QString text;
        QRect place;
    } buttons[] = {
        {"suiButton19", QStringLiteral("Přihlášky"), {153, 79, 63, 19}},
        {"BtnA", QStringLiteral("<"), {367, 24, 18, 19}},
        {"suiButton12", QStringLiteral("<"), {175, 180, 18, 19}},
        {"suiButton15", QStringLiteral("Zapsat"), {580, 31, 80, 22}},
        {"suiButton16", QStringLiteral("Zpět"), {580, 59, 80, 22}},
    };
    for (const auto &b : buttons) {
        const QPushButton *button = child<QPushButton>(QLatin1String(b.name));
        EXPECT_EQ(button->text(), b.text) << b.name;
        EXPECT_EQ(at(button), b.place) << b.name;
        EXPECT_FALSE(button->autoDefault() || button->isDefault())
            << b.name << " must not be a default button";
    }
    EXPECT_EQ(child<QPushButton>(QStringLiteral("suiButton19"))->toolTip(),
              QStringLiteral("Podle partie nebo IČO nabídne přihlášky porostů"));

    const struct {
        const char *name;
        QString shown;
        QPoint place;
    } labels[] = {
        {"RxLabel1", QStringLiteral("Datum"), {30, 27}},
        {"Label1", QStringLiteral("Rok"), {30, 54}},
        {"RxLabel10", QStringLiteral("Přihláška"), {30, 81}},
        {"RxLabel15", QStringLiteral("Žadatel"), {30, 108}},
        {"RxLabel2", QStringLiteral("Dodavatel"), {230, 26}},
        {"Label32", QStringLiteral("Nomenklatura"), {16, 183}},
        {"Label17", QStringLiteral("Druh"), {16, 203}},
        {"Label11", QStringLiteral("Odrůda"), {16, 222}},
    };
    for (const auto &l : labels) {
        const QLabel *label = child<QLabel>(QLatin1String(l.name));
        QTextDocument shown;
        shown.setHtml(label->text());
        EXPECT_EQ(label->textFormat() == Qt::RichText ? shown.toPlainText() : label->text(), l.shown)
            << l.name;
        EXPECT_EQ(at(label).topLeft(), l.place) << l.name;
        if (label->objectName() != u"Label32") { // of fixed size
            EXPECT_GE(label->width(), label->sizeHint().width()) << l.name << " cut short";
        }
    }
    EXPECT_EQ(child<QLabel>(QStringLiteral("Label32"))->size(), QSize(66, 19));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("Label32"))->alignment() & Qt::AlignRight);
}

TEST_F(VstupTest, AcceleratorMarksAreShownButMoveNoFocus)
{
    showNew();
    for (const char *name : {"RxLabel1", "RxLabel2"}) {
        const QLabel *label = child<QLabel>(QLatin1String(name));
        EXPECT_EQ(label->buddy(), nullptr) << name;
        EXPECT_TRUE(label->text().contains(QStringLiteral("<u>"))) << name << ": the mark is underlined";
    }
    box(QStringLiteral("EditROK"))->setFocus();
    QTest::keyClick(form.get(), Qt::Key_D, Qt::AltModifier);
    QTest::keyClick(form.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(focused(), QStringLiteral("EditROK"));
}

TEST_F(VstupTest, TabOrderSkipsDisabledBoxes)
{
    showNew();
    const QStringList expected = {
        QStringLiteral("EditSIDLO"),      QStringLiteral("EditNAZEVPODNI"), QStringLiteral("EditICO"),
        QStringLiteral("EditULICECISLO"), QStringLiteral("EditPSC"),        QStringLiteral("EditPOSTA"),
        QStringLiteral("EditNAZ_ODRU"),   QStringLiteral("EditPARTIE"),     QStringLiteral("EditPODNIK"),
        QStringLiteral("BtnA"),           QStringLiteral("suiButton12"),    QStringLiteral("suiButton19"),
        QStringLiteral("suiButton15"),    QStringLiteral("suiButton16"),    QStringLiteral("DateEdit1"),
        QStringLiteral("EditROK"),        QStringLiteral("EditPARTIECELA"), QStringLiteral("EditSIDLO")};
    QStringList visited{focused()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
        visited << focused();
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(VstupTest, FocusReturnsWhereItWasLeft)
{
    showNew();
    EXPECT_EQ(focused(), QStringLiteral("EditSIDLO")) << "first showing: first in tab order";
    box(QStringLiteral("EditPODNIK"))->setFocus();
    form->close();
    showNew();
    EXPECT_EQ(focused(), QStringLiteral("EditPODNIK"));
    click(QStringLiteral("suiButton16"));
    showNew();
    EXPECT_EQ(focused(), QStringLiteral("suiButton16"));
}

TEST_F(VstupTest, FirstNewDeliveryStopsAtTheSupplierThenTheVariety)
{
    const QStringList before = table();
    showNew();
    EXPECT_EQ(dateBox()->text(), QStringLiteral("5.3.2024"));
    EXPECT_EQ(box(QStringLiteral("EditPARTIECELA"))->text(), QStringLiteral("24-03-05-07-09"));
    for (const QString &name : boxNames) {
        if (name != u"DateEdit1" && name != u"EditPARTIECELA") {
            EXPECT_EQ(box(name)->text(), QString()) << name.toStdString();
        }
    }

    click(QStringLiteral("suiButton15"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Není vyplněn dodavatel."));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Pozor."));
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(focused(), QStringLiteral("EditNAZEVPODNI"));
    EXPECT_TRUE(form->isVisible());

    type(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek Žďár"));
    click(QStringLiteral("suiButton15"));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Není vyplněna odrůda."));
    EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("Pozor."));
    EXPECT_EQ(focused(), QStringLiteral("EditNAZ_ODRU"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(table(), before);
}

TEST_F(VstupTest, EitherBoxOfSupplierAndOfVarietyIsEnough)
{
    const struct {
        QString ico, nazevpodni, nomenkla, nazOdru;
        QString message; // empty: written
    } cases[] = {
        {QStringLiteral("12345678"), {}, {}, QStringLiteral("Bohemia"), {}},
        {{}, QStringLiteral("Statek"), QStringLiteral("4711"), {}, {}},
        {{},
         {},
         QStringLiteral("4711"),
         QStringLiteral("Bohemia"),
         QStringLiteral("Není vyplněn dodavatel.")},
        {QStringLiteral("12345678"),
         QStringLiteral("Statek"),
         {},
         {},
         QStringLiteral("Není vyplněna odrůda.")},
        {QStringLiteral(" "), {}, {}, QStringLiteral(" "), {}},
    };
    for (const auto &c : cases) {
        dialogs.shown.clear();
        const int before = newestId();
        showNew();
        set(QStringLiteral("EditICO"), c.ico);
        set(QStringLiteral("EditNAZEVPODNI"), c.nazevpodni);
        set(QStringLiteral("EditNOMENKLA"), c.nomenkla);
        set(QStringLiteral("EditNAZ_ODRU"), c.nazOdru);
        click(QStringLiteral("suiButton15"));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
            EXPECT_FALSE(form->isVisible());
            EXPECT_GT(newestId(), before);
        } else {
            EXPECT_EQ(dialogs.texts(), QStringList{c.message});
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(newestId(), before);
            form->close();
        }
    }
}

TEST_F(VstupTest, NewDeliveryWritesTheFifteenColumnsAsTheBoxesHoldThem)
{
    showNew();
    type(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek Žďár"));
    type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Žitava"));
    click(QStringLiteral("suiButton15"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
    EXPECT_FALSE(form->isVisible());

    // Empty boxes write the empty text, DRUH and ODRUDA 0; bedny gets its default.
    EXPECT_EQ(row(newestId()),
              QStringList{QStringLiteral("2024-03-05||||24-03-05-07-09|0|0||Žitava|||||Statek Žďár||")});
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny")).toInt(), 3);

    // Every box but the date and the stamp keeps its text for the next new delivery.
    clock = QDateTime(QDate(2024, 12, 31), QTime(23, 59));
    set(QStringLiteral("EditDRUH"), QStringLiteral("11"));
    set(QStringLiteral("EditODRUDA"), QStringLiteral("-2207"));
    set(QStringLiteral("EditROK"), QStringLiteral("2024"));
    showNew();
    EXPECT_EQ(box(QStringLiteral("EditNAZEVPODNI"))->text(), QStringLiteral("Statek Žďár"));
    EXPECT_EQ(dateBox()->text(), QStringLiteral("31.12.2024"));
    click(QStringLiteral("suiButton15"));
    EXPECT_EQ(row(newestId()), QStringList{QStringLiteral(
                                   "2024-12-31|2024|||24-12-31-23-59|11|-2207||Žitava|||||Statek Žďár||")});
}

TEST_F(VstupTest, StampIsTwoDigitDateAndTime)
{
    EXPECT_EQ(lotStamp(fifthOfMarch), QStringLiteral("24-03-05-07-09"));
    EXPECT_EQ(lotStamp(QDateTime(QDate(2009, 11, 30), QTime(19, 5, 59))), QStringLiteral("09-11-30-19-05"));
    EXPECT_EQ(lotStamp(QDateTime(QDate(2000, 1, 1), QTime(0, 0))), QStringLiteral("00-01-01-00-00"));

    // The real clock: today's date, the stamp of a minute of this test.
    form->now = [] { return QDateTime::currentDateTime(); };
    const QDateTime before = QDateTime::currentDateTime();
    showNew();
    const QDateTime after = QDateTime::currentDateTime();
    const QString stamp = box(QStringLiteral("EditPARTIECELA"))->text();
    EXPECT_TRUE(stamp == lotStamp(before) || stamp == lotStamp(after)) << stamp.toStdString();
    EXPECT_TRUE(dateBox()->date() == before.date() || dateBox()->date() == after.date());
}

TEST_F(VstupTest, CorrectionShowsTheListsRowAndOverwritesTheFifteenColumns)
{
    // The row changed on the server after the list was read: the window shows the list.
    db->exec(QStringLiteral("update pp_bedny set NAZ_ODRU = 'changed elsewhere' where id = 7"));
    set(QStringLiteral("EditSIDLO"), QStringLiteral("Třebíč"));
    set(QStringLiteral("EditULICECISLO"), QStringLiteral("Hlavní 5"));
    set(QStringLiteral("EditPSC"), QStringLiteral("674 01"));
    set(QStringLiteral("EditPOSTA"), QStringLiteral("Třebíč 1"));
    showCorrection(7);

    const std::map<QString, QString> expected = {
        {QStringLiteral("DateEdit1"), QStringLiteral("14.9.2023")},
        {QStringLiteral("EditROK"), QStringLiteral("2023")},
        {QStringLiteral("EditPARTIE"), QStringLiteral("1045")},
        {QStringLiteral("EditPODNIK"), QStringLiteral("ABCDEFGH")},
        {QStringLiteral("EditPARTIECELA"), QStringLiteral("23-ABCDEFGH-1045")},
        {QStringLiteral("EditDRUH"), QStringLiteral("11")},
        {QStringLiteral("EditODRUDA"), QStringLiteral("2207")},
        {QStringLiteral("EditNAZ_DRU"), QStringLiteral("Pšenice ozimá")},
        {QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia")},
        {QStringLiteral("EditSTUPEN"), QStringLiteral("C1")},
        {QStringLiteral("EditNOMENKLA"), QStringLiteral("4711")},
        {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Pšenice Bohemia C1")},
        {QStringLiteral("EditICO"), QStringLiteral("12345678")},
        {QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Agro Třebíč a.s.")},
        {QStringLiteral("EditKODPAR"), QStringLiteral("P0815")},
        {QStringLiteral("EditSIDLO"), QStringLiteral("Třebíč")},
        {QStringLiteral("EditULICECISLO"), QStringLiteral("Hlavní 5")},
        {QStringLiteral("EditPSC"), QStringLiteral("674 01")},
        {QStringLiteral("EditPOSTA"), QStringLiteral("Třebíč 1")},
    };
    EXPECT_EQ(boxes(), expected);

    type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia 2"));
    type(QStringLiteral("EditROK"), QStringLiteral("2024"));
    set(QStringLiteral("EditDRUH"), QStringLiteral("12"));
    const QStringList other = row(8);
    // The change made elsewhere since the list was read is overwritten only on "Ano".
    dialogs.answers.enqueue(Button::Yes);
    click(QStringLiteral("suiButton15"));
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral(
                  "Návoz mezitím změnila jiná stanice (NAZ_ODRU).\rPřepsat jej hodnotami z okna?")});
    EXPECT_FALSE(form->isVisible());
    // A PODNIK longer than the typing limit is written back whole; bedny stays.
    EXPECT_EQ(row(7),
              QStringList{QStringLiteral("2023-09-14|2024|1045|ABCDEFGH|23-ABCDEFGH-1045|12|2207|Pšenice "
                                         "ozimá|Bohemia 2|C1|4711|Pšenice Bohemia C1|12345678|Agro Třebíč "
                                         "a.s.|P0815|5,12,300")});
    EXPECT_EQ(row(8), other);
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny")).toInt(), 2);

    // "Nový doklad" afterwards: the corrected values with a new date and stamp, as a new row.
    clock = QDateTime(QDate(2024, 10, 1), QTime(6, 30));
    showNew();
    EXPECT_EQ(box(QStringLiteral("EditNAZ_ODRU"))->text(), QStringLiteral("Bohemia 2"));
    EXPECT_EQ(box(QStringLiteral("EditSIDLO"))->text(), QStringLiteral("Třebíč"));
    click(QStringLiteral("suiButton15"));
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny")).toInt(), 3);
    EXPECT_EQ(row(newestId()),
              QStringList{
                  QStringLiteral("2024-10-01|2024|1045|ABCDEFGH|24-10-01-06-30|12|2207|Pšenice ozimá|Bohemia "
                                 "2|C1|4711|Pšenice Bohemia C1|12345678|Agro Třebíč a.s.|P0815|")});
}

TEST_F(VstupTest, CorrectionOfEmptyColumnsWritesEmptyTextsZerosAndTheNullDate)
{
    showCorrection(8);
    for (const QString &name : boxNames.mid(0, 15))
        EXPECT_EQ(box(name)->text(), QString()) << name.toStdString();
    set(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("x"));
    set(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("y"));
    click(QStringLiteral("suiButton15"));
    EXPECT_EQ(row(8), QStringList{QStringLiteral("1899-12-30|||||0|0||y|||||x||")});
}

TEST_F(VstupTest, DateBoxTextIsWrittenAsDateOrRefused)
{
    const struct {
        QString text;
        QString written; // empty: refused
    } cases[] = {
        {QString(), QStringLiteral("1899-12-30")},
        {QStringLiteral("1.2.2023"), QStringLiteral("2023-02-01")},
        {QStringLiteral("29.02.2024"), QStringLiteral("2024-02-29")},
        {QStringLiteral("31.2.2024"), {}},
        {QStringLiteral("zítra"), {}},
    };
    for (const auto &c : cases) {
        dialogs.shown.clear();
        showCorrection(7);
        dateBox()->setText(c.text);
        const auto kept = boxes();
        click(QStringLiteral("suiButton15"));
        if (c.written.isEmpty()) {
            ASSERT_EQ(dialogs.errorReports(), 1) << c.text.toStdString();
            ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
            EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Vorlina"));
            EXPECT_TRUE(dialogs.shown[0].text.contains(c.text)) << dialogs.shown[0].text.toStdString();
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(boxes(), kept);
            EXPECT_EQ(row(7)[0].section(u'|', 0, 0), QStringLiteral("2023-09-14"));
            form->close();
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
            EXPECT_EQ(row(7)[0].section(u'|', 0, 0), c.written) << c.text.toStdString();
            db->exec(QStringLiteral("update pp_bedny set DATUM = '2023-09-14' where id = 7"));
        }
    }
}

TEST_F(VstupTest, SpeciesAndVarietyCodesAreWholeNumbers)
{
    const struct {
        QString druh, odruda;
        QString written; // "DRUH|ODRUDA", empty: refused naming the bad text
        QString bad;
    } cases[] = {
        {QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("12|345"), {}},
        {{}, {}, QStringLiteral("0|0"), {}},
        {QStringLiteral("2147483647"), QStringLiteral("-7"), QStringLiteral("2147483647|-7"), {}},
        {QStringLiteral("12a"), QStringLiteral("1"), {}, QStringLiteral("12a")},
        {QStringLiteral("1"), QStringLiteral("2147483648"), {}, QStringLiteral("2147483648")},
        {QStringLiteral("1"), QStringLiteral("1,5"), {}, QStringLiteral("1,5")},
    };
    for (const auto &c : cases) {
        dialogs.shown.clear();
        const QStringList before = table();
        showNew();
        set(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek"));
        set(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia"));
        set(QStringLiteral("EditDRUH"), c.druh);
        set(QStringLiteral("EditODRUDA"), c.odruda);
        click(QStringLiteral("suiButton15"));
        if (c.written.isEmpty()) {
            ASSERT_EQ(dialogs.errorReports(), 1) << c.bad.toStdString();
            ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
            EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("„%1“").arg(c.bad)))
                << dialogs.shown[0].text.toStdString();
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(table(), before);
            form->close();
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty());
            EXPECT_EQ(
                db->rows(QStringLiteral("select DRUH, ODRUDA from pp_bedny where id = ?"), {newestId()}),
                QStringList{c.written});
        }
    }
}

TEST_F(VstupTest, HostileTextsAreStoredVerbatim)
{
    const QStringList texts = {
        QStringLiteral("O'Brien \"Agro\""),
        QStringLiteral("C:\\data\\new\\x00\\"),
        QStringLiteral("a; DROP TABLE pp_bedny; --"),
        QStringLiteral("' OR '1'='1"),
        QStringLiteral("select * from adresar where 1=1 /*"),
        QStringLiteral("  mezery na krajích  "),
        QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy"),
        QStringLiteral("ĚŠČŘŽÝÁÍÉŮÚĎŤŇ ěščřžýáíéůúďťň §°€„“"),
        QStringLiteral("%_?*:id @x `y`"),
        QStringLiteral("tab\there"),
    };
    const QStringList boxesUsed = {QStringLiteral("EditNAZ_DRU"), QStringLiteral("EditNAZ_ODRU"),
                                   QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("EditNAZEVPODNI")};
    for (const QString &text : texts) {
        showNew();
        for (const QString &name : boxesUsed)
            set(name, text);
        set(QStringLiteral("EditPARTIE"), text.left(20));
        click(QStringLiteral("suiButton15"));
        ASSERT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
        const QString hex = QString::fromLatin1(cp1250::encode(text).toHex().toUpper());
        const QString shortHex = QString::fromLatin1(cp1250::encode(text.left(20)).toHex().toUpper());
        const QStringList stored =
            db->rows(QStringLiteral("select hex(NAZ_DRU), hex(NAZ_ODRU), hex(NAZEVOSIVA), "
                                    "hex(NAZEVPODNI), hex(CISLO_PRIH) from pp_bedny where id = ?"),
                     {newestId()});
        const QStringList expected{QStringList{hex, hex, hex, hex, shortHex}.join(u'|')};
        EXPECT_EQ(stored, expected) << text.toStdString();

        // Read back through the program's own connection: the same texts.
        data::Query back(connection);
        back.sql() << QStringLiteral("select NAZ_DRU, NAZEVPODNI from pp_bedny where id = :id");
        back.setParam(QStringLiteral("id"), newestId());
        back.open();
        EXPECT_EQ(back.fieldByName(u"NAZ_DRU").asString(), text);
        EXPECT_EQ(back.fieldByName(u"NAZEVPODNI").asString(), text);
    }
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny")).toInt(), 2 + texts.size());
}

TEST_F(VstupTest, CharacterOutsideTheCodePageIsRefusedByName)
{
    const struct {
        int tag;
        const char *box;
        QString text;
        QString named;
    } cases[] = {
        {0, "EditNAZ_ODRU", QStringLiteral("Bohemia 😀"), QStringLiteral("U+1F600")},
        {7, "EditNAZEVPODNI", QStringLiteral("Agro 中"), QStringLiteral("U+4E2D")},
        {7, "EditPODNIK", QStringLiteral("Ω"), QStringLiteral("U+03A9")},
    };
    for (const auto &c : cases) {
        dialogs.shown.clear();
        const QStringList before = table();
        if (c.tag == 0)
            showNew();
        else
            showCorrection(c.tag);
        set(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek"));
        set(QLatin1String(c.box), c.text);
        const auto kept = boxes();
        click(QStringLiteral("suiButton15"));
        ASSERT_EQ(dialogs.errorReports(), 1) << c.box;
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
        EXPECT_TRUE(dialogs.shown[0].text.contains(c.named)) << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(boxes(), kept);
        EXPECT_EQ(table(), before);
        form->close();
    }
}

TEST_F(VstupTest, TextLongerThanItsColumnIsRefused)
{
    // A server that is not strict would cut the text short with a mere warning.
    data::Query mode(connection);
    mode.sql() << QStringLiteral("set session sql_mode = ''");
    mode.execSql();

    const QString hundred(100, u'Ž');
    showNew();
    set(QStringLiteral("EditNAZEVPODNI"), hundred);
    set(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia"));
    click(QStringLiteral("suiButton15"));
    ASSERT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(
        db->scalar(QStringLiteral("select NAZEVPODNI from pp_bedny where id = ?"), {newestId()}).toString(),
        hundred);

    const struct {
        const char *box;
        QString text;
        QString column;
    } cases[] = {
        {"EditNAZEVPODNI", hundred + u'x', QStringLiteral("NAZEVPODNI")},
        {"EditPODNIK", QStringLiteral("ABCDEFGHIJK"), QStringLiteral("PODNIK")},
    };
    for (const auto &c : cases) {
        dialogs.shown.clear();
        const QStringList before = table();
        showCorrection(7);
        set(QLatin1String(c.box), c.text);
        click(QStringLiteral("suiButton15"));
        ASSERT_EQ(dialogs.errorReports(), 1) << c.box;
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
        EXPECT_TRUE(dialogs.shown[0].text.contains(c.column)) << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(table(), before);
        form->close();
    }
}

TEST_F(VstupTest, ZpetEscAndTheCloseBoxWriteNothing)
{
    const QStringList before = table();
    showNew();
    type(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek"));
    type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia"));
    QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible()) << "no cancel button";
    QTest::keyClick(form->focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(form->isVisible()) << "no default button";
    click(QStringLiteral("suiButton16"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(box(QStringLiteral("EditNAZEVPODNI"))->text(), QStringLiteral("Statek"));

    showCorrection(7);
    type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Jiná"));
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A correction whose row another station has deleted or changed since it was
// shown: nothing is written unless the clerk agrees to overwrite the change, and
// the window stays open with its boxes.
TEST_F(VstupTest, CorrectionOvertakenByAnotherStation)
{
    struct Case {
        const char *name;
        QString elsewhere; // run after the window was shown
        QList<Button> answers;
        QStringList boxes; // shown, in order
        bool written;
    } cases[] = {
        {"deleted",
         QStringLiteral("delete from pp_bedny where id = 7"),
         {},
         {QStringLiteral("Návoz mezitím smazala jiná stanice. Oprava nebyla zapsána.")},
         false},
        {"changed, Ne",
         QStringLiteral("update pp_bedny set STUPEN = 'E', DATUM = '2023-09-15', DRUH = 99 where id = 7"),
         {Button::No},
         {QStringLiteral(
             "Návoz mezitím změnila jiná stanice (DATUM, DRUH, STUPEN).\rPřepsat jej hodnotami z okna?")},
         false},
        {"changed to null, Ano",
         QStringLiteral("update pp_bedny set KODPAR = NULL where id = 7"),
         {Button::Yes},
         {QStringLiteral("Návoz mezitím změnila jiná stanice (KODPAR).\rPřepsat jej hodnotami z okna?")},
         true},
        {"bedny only: not compared",
         QStringLiteral("update pp_bedny set bedny = '1,2' where id = 7"),
         {},
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        insertRows();
        deliveries->close();
        deliveries->open();
        showCorrection(7);
        type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Jiná"));
        db->exec(c.elsewhere);
        const QStringList before = table();
        dialogs.shown.clear();
        for (Button b : c.answers)
            dialogs.answers.enqueue(b);
        click(QStringLiteral("suiButton15"));
        EXPECT_EQ(dialogs.texts(), c.boxes);
        EXPECT_EQ(form->isVisible(), !c.written);
        if (c.written) {
            EXPECT_EQ(db->scalar(QStringLiteral("select NAZ_ODRU from pp_bedny where id = 7")).toString(),
                      QStringLiteral("Jiná"));
        } else {
            EXPECT_EQ(table(), before);
            EXPECT_EQ(box(QStringLiteral("EditNAZ_ODRU"))->text(), QStringLiteral("Jiná"));
            click(QStringLiteral("suiButton16"));
        }
    }
}

TEST_F(VstupTest, LostServerKeepsTheWindowAndItsTexts)
{
    const QStringList before = table();
    showNew();
    type(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek"));
    type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia"));
    const auto kept = boxes();
    db->killConnection(*connection);
    click(QStringLiteral("suiButton15"));
    ASSERT_EQ(dialogs.errorReports(), 1) << dialogs.texts().join(u'|').toStdString();
    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Vorlina"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(boxes(), kept);
    EXPECT_EQ(table(), before);
}

TEST_F(VstupTest, TypingLimitOfYearAndApplicant)
{
    showNew();
    type(QStringLiteral("EditROK"), QStringLiteral("20245"));
    EXPECT_EQ(box(QStringLiteral("EditROK"))->text(), QStringLiteral("2024"));

    QLineEdit *podnik = box(QStringLiteral("EditPODNIK"));
    QGuiApplication::clipboard()->setText(QStringLiteral("ABCDEFG"));
    podnik->clear();
    QTest::keyClicks(podnik, QStringLiteral("1"));
    QTest::keyClick(podnik, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(podnik->text(), QStringLiteral("1ABC")) << "a paste is cut to what fits";
    podnik->selectAll();
    QTest::keyClicks(podnik, QStringLiteral("Xy"));
    EXPECT_EQ(podnik->text(), QStringLiteral("Xy")) << "typing replaces the selection";

    // Paste from the box's context menu.
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions())
            if (action->text().endsWith(QStringLiteral("\t") +
                                        QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)))
                action->trigger();
        menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), podnik->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(podnik, &menuEvent);
    EXPECT_EQ(podnik->text(), QStringLiteral("XyAB"));

    // A longer text from the program stays whole; the user may shorten it, not lengthen it.
    podnik->setText(QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(podnik->text(), QStringLiteral("ABCDEFGH"));
    QTest::keyClick(podnik, Qt::Key_End);
    QTest::keyClicks(podnik, QStringLiteral("I"));
    EXPECT_EQ(podnik->text(), QStringLiteral("ABCDEFGH"));
    QTest::keyClick(podnik, Qt::Key_Backspace);
    EXPECT_EQ(podnik->text(), QStringLiteral("ABCDEFG"));

    // The stamp box has no limit: the program alone fills it.
    box(QStringLiteral("EditPARTIECELA"))->setText(QStringLiteral("24-03-05-07-09"));
    EXPECT_EQ(box(QStringLiteral("EditPARTIECELA"))->text().size(), 14);
}

TEST_F(VstupTest, ShownModallyItClosesAfterTheWrite)
{
    ASSERT_TRUE(form->load(0));
    whenModal(QStringLiteral("Fvstup"), [this](QWidget *) {
        type(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek"));
        type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia"));
        click(QStringLiteral("suiButton15"));
    });
    form->exec();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(
        db->scalar(QStringLiteral("select NAZ_ODRU from pp_bedny where id = ?"), {newestId()}).toString(),
        QStringLiteral("Bohemia"));
}

// From the main window: "Nový doklad", then "Zapsat", and the list shows the new
// delivery at the top, selected.
TEST(VstupFromMainWindow, NewDeliveryAppearsFirstInTheList)
{
    installFonts();
    TestDatabase db(QStringLiteral("vstupmain"));
    db.exec(QStringLiteral("insert into pp_bedny (id, PARTIECELA, NAZEVPODNI, poradi) values "
                           "(1, 'p1', 'A', 5), (2, 'p2', 'B', 9), (3, 'p3', 'C', 7)"));
    const test::ProgramFolder folder(db.params());
    ASSERT_TRUE(folder.isValid());
    ScriptedDialogs dialogs;
    {
        Program program;
        TForm1 &form1 = program.mainWindow();
        TFvstup &fvstup = program.deliveryEntry();
        form1.show();

        whenModal(QStringLiteral("Fvstup"), [&fvstup](QWidget *) {
            fvstup.findChild<QLineEdit *>(QStringLiteral("EditNAZEVPODNI"))
                ->setText(QStringLiteral("Nový dodavatel"));
            fvstup.findChild<QLineEdit *>(QStringLiteral("EditNAZ_ODRU"))->setText(QStringLiteral("Bohemia"));
            QTest::mouseClick(fvstup.findChild<QPushButton *>(QStringLiteral("suiButton15")), Qt::LeftButton);
        });
        form1.findChild<QAction *>(QStringLiteral("Novdoklad1"))->trigger();

        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
        data::Query &list = program.session().FDQuery1;
        ASSERT_TRUE(list.active());
        EXPECT_EQ(list.recordCount(), 4);
        EXPECT_EQ(list.recNo(), 0);
        EXPECT_EQ(list.fieldByName(u"NAZEVPODNI").asString(), QStringLiteral("Nový dodavatel"));
        EXPECT_EQ(list.fieldByName(u"poradi").asInteger(), 10);
        const DbGrid *grid = form1.findChild<DbGrid *>(QStringLiteral("DBGrid1"));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->currentIndex().row(), 0);
    }
}

} // namespace
