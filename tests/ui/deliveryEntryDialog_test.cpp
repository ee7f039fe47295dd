#include "app/MainWindow.h"
#include "app/Program.h"
#include "common/ApplicationChooser.h"
#include "common/Session.h"
#include "delivery/DeliveryEntryDialog.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionOnDatabase.h"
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
#include <QScopeGuard>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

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

using Boxes = std::map<QString, QString>;

Boxes with(Boxes boxes, const Boxes &changes)
{
    for (const auto &[name, text] : changes)
        boxes[name] = text;
    return boxes;
}

const QDateTime fifthOfMarch(QDate(2024, 3, 5), QTime(7, 9, 41));

const QString lostConnection =
    QStringLiteral("\nAkce nebyla provedena; další akce se k serveru připojí znovu.");

// The application list as the window sees it: what it was asked, and the
// application the clerk takes over there (none: the clerk took none).
class FakeApplications : public ApplicationChooser {
public:
    std::optional<ChosenApplication> chooseApplication(const QString &year, const QString &application,
                                                       const QString &ico) override
    {
        asked << QStringList{year, application, ico};
        return chosen;
    }
    QList<QStringList> asked;
    std::optional<ChosenApplication> chosen;
};

class VstupTest : public test::SessionOnDatabase {
protected:
    static void SetUpTestSuite() { createDatabase(QStringLiteral("vstup")); }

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
        ASSERT_NO_FATAL_FAILURE(SessionOnDatabase::SetUp());
        insertRows();
        // The main window's list of deliveries, as the program has it open.
        deliveries->sql() << QStringLiteral("select * from pp_bedny") << QString()
                          << QStringLiteral("order by poradi DESC");
        deliveries->open();
        session.cisloPC = QStringLiteral("PC07");
        form = std::make_unique<TFvstup>(session, applications);
        form->now = [this] { return clock; };
    }
    void TearDown() override { form.reset(); }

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
    void set(const Boxes &texts) const
    {
        for (const auto &[name, text] : texts)
            set(name, text);
    }
    // Types into an emptied box, one key per character.
    void type(const QString &name, const QString &text) const
    {
        QLineEdit *edit = box(name);
        edit->clear();
        test::typeText(edit, text);
    }

    // Every box's text, by name.
    Boxes boxes() const
    {
        Boxes texts;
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
    QString shownTexts() const { return dialogs.texts().join(u'|'); }

    ScriptedDialogs dialogs;
    QDateTime clock = fifthOfMarch;
    data::Query *deliveries = &session.FDQuery1;
    FakeApplications applications;
    std::unique_ptr<TFvstup> form;
};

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

    dialogs.acknowledge();
    click(QStringLiteral("suiButton15"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Není vyplněn dodavatel."));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Pozor."));
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(focused(), QStringLiteral("EditNAZEVPODNI"));
    EXPECT_TRUE(form->isVisible());

    type(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek Žďár"));
    dialogs.acknowledge();
    click(QStringLiteral("suiButton15"));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Není vyplněna odrůda."));
    EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("Pozor."));
    EXPECT_EQ(dialogs.shown[1].kind, MessageKind::Error);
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
        SCOPED_TRACE(c.message.toStdString());
        dialogs.shown.clear();
        const int before = newestId();
        showNew();
        set(QStringLiteral("EditICO"), c.ico);
        set(QStringLiteral("EditNAZEVPODNI"), c.nazevpodni);
        set(QStringLiteral("EditNOMENKLA"), c.nomenkla);
        set(QStringLiteral("EditNAZ_ODRU"), c.nazOdru);
        if (!c.message.isEmpty())
            dialogs.acknowledge();
        click(QStringLiteral("suiButton15"));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
            EXPECT_FALSE(form->isVisible());
            EXPECT_GT(newestId(), before);
        } else {
            EXPECT_EQ(dialogs.texts(), QStringList{c.message});
            EXPECT_EQ(dialogs.shown.value(0).caption, QStringLiteral("Pozor."));
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(newestId(), before);
            form->close();
        }
    }
}

// Each box goes to its own column: every box holds a text of its own, so that
// no two can be swapped unseen.
TEST_F(VstupTest, NewDeliveryWritesEachBoxIntoItsColumn)
{
    showNew();
    set({{QStringLiteral("EditROK"), QStringLiteral("2024")},
         {QStringLiteral("EditPARTIE"), QStringLiteral("45")},
         {QStringLiteral("EditPODNIK"), QStringLiteral("123")},
         {QStringLiteral("EditDRUH"), QStringLiteral("11")},
         {QStringLiteral("EditODRUDA"), QStringLiteral("-2207")},
         {QStringLiteral("EditNAZ_DRU"), QStringLiteral("PŠENICE")},
         {QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Žitava")},
         {QStringLiteral("EditSTUPEN"), QStringLiteral("C2")},
         {QStringLiteral("EditNOMENKLA"), QStringLiteral("4711")},
         {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Pšenice Žitava C2")},
         {QStringLiteral("EditICO"), QStringLiteral("12345678")},
         {QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek Žďár")},
         {QStringLiteral("EditKODPAR"), QStringLiteral("P0815")},
         {QStringLiteral("EditSIDLO"), QStringLiteral("Žďár")},
         {QStringLiteral("EditULICECISLO"), QStringLiteral("Polní 1")},
         {QStringLiteral("EditPSC"), QStringLiteral("591 01")},
         {QStringLiteral("EditPOSTA"), QStringLiteral("Žďár 1")}});
    dateBox()->setText(QStringLiteral("1.2.2024"));
    const Boxes kept = boxes();
    click(QStringLiteral("suiButton15"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny")).toInt(), 3);
    EXPECT_EQ(row(newestId()), QStringList{QStringLiteral(
                                   "2024-02-01|2024|45|123|24-03-05-07-09|11|-2207|PŠENICE|Žitava|C2|4711|"
                                   "Pšenice Žitava C2|12345678|Statek Žďár|P0815|")});

    // The next new delivery keeps every box but the date and the stamp. Empty
    // boxes write the empty text, DRUH and ODRUDA 0.
    clock = QDateTime(QDate(2024, 12, 31), QTime(23, 59));
    showNew();
    EXPECT_EQ(boxes(), with(kept, {{QStringLiteral("DateEdit1"), QStringLiteral("31.12.2024")},
                                   {QStringLiteral("EditPARTIECELA"), QStringLiteral("24-12-31-23-59")}}));
    for (const QString &name : boxNames)
        if (name != u"DateEdit1" && name != u"EditPARTIECELA" && name != u"EditNAZEVPODNI" &&
            name != u"EditNAZ_ODRU")
            set(name, QString());
    click(QStringLiteral("suiButton15"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
    EXPECT_EQ(row(newestId()),
              QStringList{QStringLiteral("2024-12-31||||24-12-31-23-59|0|0||Žitava|||||Statek Žďár||")});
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

// A correction reads its delivery by key, not from the main list: the list may
// stand on another delivery, or hold this one's values as they were when it was
// read. What the window shows is what "Zapsat" compares with, so no other
// station's change is reported.
TEST_F(VstupTest, CorrectionShowsTheRowAsStoredByKey)
{
    const Boxes address = {{QStringLiteral("EditSIDLO"), QStringLiteral("Třebíč")},
                           {QStringLiteral("EditULICECISLO"), QStringLiteral("Hlavní 5")},
                           {QStringLiteral("EditPSC"), QStringLiteral("674 01")},
                           {QStringLiteral("EditPOSTA"), QStringLiteral("Třebíč 1")}};
    const Boxes stored =
        with(address, {{QStringLiteral("DateEdit1"), QStringLiteral("20.9.2023")},
                       {QStringLiteral("EditROK"), QStringLiteral("2023")},
                       {QStringLiteral("EditPARTIE"), QStringLiteral("1045")},
                       {QStringLiteral("EditPODNIK"), QStringLiteral("ABCDEFGH")},
                       {QStringLiteral("EditPARTIECELA"), QStringLiteral("23-ABCDEFGH-1045")},
                       {QStringLiteral("EditDRUH"), QStringLiteral("12")},
                       {QStringLiteral("EditODRUDA"), QStringLiteral("2207")},
                       {QStringLiteral("EditNAZ_DRU"), QStringLiteral("Pšenice ozimá")},
                       {QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Elsewhere")},
                       {QStringLiteral("EditSTUPEN"), QStringLiteral("C1")},
                       {QStringLiteral("EditNOMENKLA"), QStringLiteral("4711")},
                       {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Pšenice Bohemia C1")},
                       {QStringLiteral("EditICO"), QStringLiteral("12345678")},
                       {QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Agro Třebíč a.s.")},
                       {QStringLiteral("EditKODPAR"), QStringLiteral("P0815")}});
    for (const int listOn : {8, 7}) {
        SCOPED_TRACE(listOn == 7 ? "the list on this delivery, stale" : "the list on another delivery");
        insertRows();
        deliveries->close();
        deliveries->open();
        db->exec(QStringLiteral("update pp_bedny set NAZ_ODRU = 'Elsewhere', DATUM = '2023-09-20', DRUH = 12 "
                                "where id = 7"));
        ASSERT_TRUE(deliveries->locate(QStringLiteral("id"), listOn));
        if (listOn == 7) {
            ASSERT_EQ(deliveries->fieldByName(u"NAZ_ODRU").asString(), QStringLiteral("Bohemia"));
        }
        set(address);
        showCorrection(7);
        EXPECT_EQ(boxes(), stored);
        EXPECT_EQ(form->delivery(), 7);

        type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia 2"));
        type(QStringLiteral("EditROK"), QStringLiteral("2024"));
        const QStringList other = row(8);
        click(QStringLiteral("suiButton15"));
        EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
        EXPECT_FALSE(form->isVisible());
        // A PODNIK longer than the typing limit is written back whole; bedny stays.
        EXPECT_EQ(row(7), QStringList{QStringLiteral("2023-09-20|2024|1045|ABCDEFGH|23-ABCDEFGH-1045|12|2207|"
                                                     "Pšenice ozimá|Bohemia 2|C1|4711|Pšenice Bohemia C1|"
                                                     "12345678|Agro Třebíč a.s.|P0815|5,12,300")});
        EXPECT_EQ(row(8), other);
        EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny")).toInt(), 2);
    }

    // "Nový doklad" afterwards: the corrected values with a new date and stamp, as a new row.
    clock = QDateTime(QDate(2024, 10, 1), QTime(6, 30));
    showNew();
    EXPECT_EQ(box(QStringLiteral("EditNAZ_ODRU"))->text(), QStringLiteral("Bohemia 2"));
    EXPECT_EQ(box(QStringLiteral("EditSIDLO"))->text(), QStringLiteral("Třebíč"));
    EXPECT_EQ(form->delivery(), 0);
    click(QStringLiteral("suiButton15"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from pp_bedny")).toInt(), 3);
    EXPECT_EQ(row(newestId()),
              QStringList{
                  QStringLiteral("2024-10-01|2024|1045|ABCDEFGH|24-10-01-06-30|12|2207|Pšenice ozimá|Bohemia "
                                 "2|C1|4711|Pšenice Bohemia C1|12345678|Agro Třebíč a.s.|P0815|")});
}

// The delivery was deleted before the window opened: the clerk is told, the
// window does not open, and the list's stale row of it plays no part.
TEST_F(VstupTest, CorrectionOfADeliveryGoneBeforeTheWindowOpensOpensNothing)
{
    const QString gone = QStringLiteral("Návoz mezitím smazala jiná stanice.");
    db->exec(QStringLiteral("delete from pp_bedny where id = 7"));
    ASSERT_TRUE(deliveries->locate(QStringLiteral("id"), 7));
    const QStringList before = table();

    dialogs.acknowledge();
    EXPECT_FALSE(form->load(7));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, gone);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Pozor."));
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Error);
    EXPECT_FALSE(form->isVisible());

    // Through open(): the same box, and no window. Should it open after all, it
    // is closed again, so that the test fails rather than waits.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [this] {
        if (form->isVisible()) {
            ADD_FAILURE() << "the window opened";
            form->reject();
        }
    });
    watch.start(0);
    dialogs.acknowledge();
    EXPECT_EQ(form->open(7), int(QDialog::Rejected));
    EXPECT_EQ(dialogs.texts(), (QStringList{gone, gone}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(table(), before);
}

TEST_F(VstupTest, CorrectionOfEmptyColumnsWritesEmptyTextsZerosAndTheNullDate)
{
    showCorrection(8);
    for (const QString &name : boxNames.mid(0, 15))
        EXPECT_EQ(box(name)->text(), QString()) << name.toStdString();
    set(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("x"));
    set(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("y"));
    click(QStringLiteral("suiButton15"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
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
        SCOPED_TRACE(c.text.toStdString());
        dialogs.shown.clear();
        showCorrection(7);
        dateBox()->setText(c.text);
        const Boxes kept = boxes();
        if (c.written.isEmpty())
            dialogs.acknowledge();
        click(QStringLiteral("suiButton15"));
        if (c.written.isEmpty()) {
            ASSERT_EQ(dialogs.shown.size(), 1) << shownTexts().toStdString();
            EXPECT_EQ(dialogs.errorReports(), 1);
            EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Vorlina"));
            EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("„%1“").arg(c.text)))
                << dialogs.shown[0].text.toStdString();
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(boxes(), kept);
            EXPECT_EQ(row(7)[0].section(u'|', 0, 0), QStringLiteral("2023-09-14"));
            form->close();
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
            EXPECT_EQ(row(7)[0].section(u'|', 0, 0), c.written);
            db->exec(QStringLiteral("update pp_bedny set DATUM = '2023-09-14' where id = 7"));
        }
    }
}

TEST_F(VstupTest, CropAndVarietyCodesAreWholeNumbers)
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
        SCOPED_TRACE((c.druh + u'|' + c.odruda).toStdString());
        dialogs.shown.clear();
        const QStringList before = table();
        showNew();
        set(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek"));
        set(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia"));
        set(QStringLiteral("EditDRUH"), c.druh);
        set(QStringLiteral("EditODRUDA"), c.odruda);
        if (c.written.isEmpty())
            dialogs.acknowledge();
        click(QStringLiteral("suiButton15"));
        if (c.written.isEmpty()) {
            ASSERT_EQ(dialogs.shown.size(), 1) << shownTexts().toStdString();
            EXPECT_EQ(dialogs.errorReports(), 1);
            EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Vorlina"));
            EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("„%1“").arg(c.bad)))
                << dialogs.shown[0].text.toStdString();
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(table(), before);
            form->close();
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
            EXPECT_EQ(
                db->rows(QStringLiteral("select DRUH, ODRUDA from pp_bedny where id = ?"), {newestId()}),
                QStringList{c.written});
        }
    }
}

// The writer's refusal of a value its column cannot hold: the box names the
// column, the window stays open with its texts, and nothing is written.
TEST_F(VstupTest, ValueItsColumnCannotHoldIsShownAndKeepsTheWindow)
{
    const struct {
        int id;
        const char *box;
        QString text;
        QStringList named;
    } cases[] = {
        {0,
         "EditNAZ_ODRU",
         QStringLiteral("Bohemia 😀"),
         {QStringLiteral("NAZ_ODRU"), QStringLiteral("U+1F600")}},
        {7, "EditPODNIK", QStringLiteral("ABCDEFGHIJK"), {QStringLiteral("PODNIK")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        dialogs.shown.clear();
        const QStringList before = table();
        if (c.id == 0)
            showNew();
        else
            showCorrection(c.id);
        set(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek"));
        set(QLatin1String(c.box), c.text);
        const Boxes kept = boxes();
        dialogs.acknowledge();
        click(QStringLiteral("suiButton15"));
        ASSERT_EQ(dialogs.shown.size(), 1) << shownTexts().toStdString();
        EXPECT_EQ(dialogs.errorReports(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Vorlina"));
        for (const QString &name : c.named)
            EXPECT_TRUE(dialogs.shown[0].text.contains(name)) << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(boxes(), kept);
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
// the window stays open with its boxes. A change made while the clerk is asked
// is asked about in its turn.
TEST_F(VstupTest, CorrectionOvertakenByAnotherStation)
{
    const auto changed = [](const char *columns) {
        return QStringLiteral("Návoz mezitím změnila jiná stanice (%1).\rPřepsat jej hodnotami z okna?")
            .arg(QLatin1String(columns));
    };
    struct Case {
        const char *name;
        QString elsewhere;  // run after the window was shown
        QString whileAsked; // run while the first box is open
        QList<Button> answers;
        QStringList boxes; // shown, in order
        bool written;
    } cases[] = {
        {"deleted",
         QStringLiteral("delete from pp_bedny where id = 7"),
         {},
         {Button::Ok},
         {QStringLiteral("Návoz mezitím smazala jiná stanice. Oprava nebyla zapsána.")},
         false},
        {"changed, Ne",
         QStringLiteral("update pp_bedny set STUPEN = 'E', DATUM = '2023-09-15', DRUH = 99 where id = 7"),
         {},
         {Button::No},
         {changed("DATUM, DRUH, STUPEN")},
         false},
        {"changed to null, Ano",
         QStringLiteral("update pp_bedny set KODPAR = NULL where id = 7"),
         {},
         {Button::Yes},
         {changed("KODPAR")},
         true},
        {"changed again while asked, Ano, Ano",
         QStringLiteral("update pp_bedny set STUPEN = 'E' where id = 7"),
         QStringLiteral("update pp_bedny set NAZ_DRU = 'Oves' where id = 7"),
         {Button::Yes, Button::Yes},
         {changed("STUPEN"), changed("NAZ_DRU")},
         true},
        {"changed again while asked, Ano, Ne",
         QStringLiteral("update pp_bedny set STUPEN = 'E' where id = 7"),
         QStringLiteral("update pp_bedny set NAZ_DRU = 'Oves' where id = 7"),
         {Button::Yes, Button::No},
         {changed("STUPEN"), changed("NAZ_DRU")},
         false},
        {"deleted while asked",
         QStringLiteral("update pp_bedny set STUPEN = 'E' where id = 7"),
         QStringLiteral("delete from pp_bedny where id = 7"),
         {Button::Yes, Button::Ok},
         {changed("STUPEN"), QStringLiteral("Návoz mezitím smazala jiná stanice. Oprava nebyla zapsána.")},
         false},
        {"bedny only: not compared",
         QStringLiteral("update pp_bedny set bedny = '1,2' where id = 7"),
         {},
         {},
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        insertRows();
        showCorrection(7);
        type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Jiná"));
        db->exec(c.elsewhere);
        QStringList before = table();
        bool changedWhileAsked = false;
        dialogs.whileShown = [&](const Message &) {
            if (!c.whileAsked.isEmpty() && !changedWhileAsked) {
                changedWhileAsked = true;
                db->exec(c.whileAsked);
                before = table();
            }
        };
        dialogs.shown.clear();
        for (Button b : c.answers)
            dialogs.answers.enqueue(b);
        click(QStringLiteral("suiButton15"));
        dialogs.whileShown = nullptr;
        EXPECT_EQ(dialogs.texts(), c.boxes);
        for (const Message &m : dialogs.shown) {
            const bool question = m.text.startsWith(QStringLiteral("Návoz mezitím změnila"));
            EXPECT_EQ(m.caption, question ? QStringLiteral("POZOR") : QStringLiteral("Pozor."));
            EXPECT_EQ(m.kind, question ? MessageKind::Question : MessageKind::Error);
        }
        EXPECT_EQ(form->isVisible(), !c.written);
        if (c.written) {
            // Every column as the window shows it, also those changed elsewhere.
            EXPECT_EQ(db->scalar(QStringLiteral("select concat_ws('|', NAZ_DRU, NAZ_ODRU, STUPEN, KODPAR) "
                                                "from pp_bedny where id = 7"))
                          .toString(),
                      QStringLiteral("Pšenice ozimá|Jiná|C1|P0815"));
        } else {
            EXPECT_EQ(table(), before);
            EXPECT_EQ(box(QStringLiteral("EditNAZ_ODRU"))->text(), QStringLiteral("Jiná"));
            click(QStringLiteral("suiButton16"));
        }
    }
}

// The server connection is lost while the window holds typed texts: "Zapsat"
// fails with the lost connection's box and keeps the window as it was; once the
// program opens the connection again before the next action, the same window
// writes them.
TEST_F(VstupTest, LostConnectionKeepsTheWindowAndTheNextZapsatWrites)
{
    int reconnects = 0;
    const auto unhook = qScopeGuard([] { beforeDatabaseAction() = nullptr; });
    for (const int id : {0, 7}) {
        SCOPED_TRACE(id == 0 ? "new delivery" : "correction");
        beforeDatabaseAction() = nullptr;
        dialogs.shown.clear();
        if (id == 0)
            showNew();
        else
            showCorrection(id);
        type(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek Žďár"));
        type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Žitava"));
        const Boxes kept = boxes();
        const QStringList before = table();

        db->killConnection(connection);
        dialogs.acknowledge();
        click(QStringLiteral("suiButton15"));
        ASSERT_EQ(dialogs.shown.size(), 1) << shownTexts().toStdString();
        EXPECT_EQ(dialogs.errorReports(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Vorlina"));
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(
            QStringLiteral("Spojení s databázovým serverem bylo přerušeno.")))
            << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(dialogs.shown[0].text.endsWith(lostConnection)) << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(boxes(), kept);
        EXPECT_EQ(table(), before);
        EXPECT_TRUE(connection.lost());

        // What the program does before each action.
        beforeDatabaseAction() = [this, &reconnects] {
            if (connection.lost()) {
                connection.open();
                ++reconnects;
            }
        };
        click(QStringLiteral("suiButton15"));
        EXPECT_EQ(dialogs.shown.size(), 1) << shownTexts().toStdString();
        EXPECT_FALSE(form->isVisible());
        const int written = id == 0 ? newestId() : id;
        EXPECT_EQ(
            db->scalar(QStringLiteral("select concat_ws('|', PARTIECELA, NAZEVPODNI, NAZ_ODRU) from pp_bedny "
                                      "where id = ?"),
                       {written})
                .toString(),
            kept.at(QStringLiteral("EditPARTIECELA")) + QStringLiteral("|Statek Žďár|Žitava"));
        EXPECT_EQ(table().size(), before.size() + (id == 0 ? 1 : 0));
    }
    EXPECT_EQ(reconnects, 2);
}

// "Přihlášky" hands the application list the year (the date box's when the
// year box is empty), the application and the IČO, and fills every box but the
// date from the application taken over there; the lot is "yy-podnik-cislo".
TEST_F(VstupTest, ApplicationsAreAskedForAndFillTheBoxes)
{
    ChosenApplication taken;
    taken.rok = QStringLiteral("2024");
    taken.cisloPrih = QStringLiteral("45");
    taken.podnik = QStringLiteral("123");
    taken.ico = QStringLiteral("11111111");
    taken.nazevPodni = QStringLiteral("Zemědělská a.s.");
    taken.sidlo = QStringLiteral("Brno");
    taken.uliceCislo = QStringLiteral("Polní 1");
    taken.psc = QStringLiteral("60200");
    taken.posta = QStringLiteral("Brno 2");
    taken.kodPar = QStringLiteral("K1");
    taken.nomenkla = QStringLiteral("P100");
    taken.nazevOsiva = QStringLiteral("Pšenice ozimá Bohemia C1");
    taken.druh = QStringLiteral("1");
    taken.odruda = QStringLiteral("11");
    taken.nazDru = QStringLiteral("PŠENICE OZIMÁ");
    taken.nazOdru = QStringLiteral("Bohemia");
    taken.stupen = QStringLiteral("C1");
    const Boxes filled = {{QStringLiteral("EditROK"), QStringLiteral("2024")},
                          {QStringLiteral("EditPARTIE"), QStringLiteral("45")},
                          {QStringLiteral("EditPODNIK"), QStringLiteral("123")},
                          {QStringLiteral("EditPARTIECELA"), QStringLiteral("24-123-45")},
                          {QStringLiteral("EditICO"), QStringLiteral("11111111")},
                          {QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Zemědělská a.s.")},
                          {QStringLiteral("EditSIDLO"), QStringLiteral("Brno")},
                          {QStringLiteral("EditULICECISLO"), QStringLiteral("Polní 1")},
                          {QStringLiteral("EditPSC"), QStringLiteral("60200")},
                          {QStringLiteral("EditPOSTA"), QStringLiteral("Brno 2")},
                          {QStringLiteral("EditKODPAR"), QStringLiteral("K1")},
                          {QStringLiteral("EditNOMENKLA"), QStringLiteral("P100")},
                          {QStringLiteral("EditNAZEVOSIVA"), QStringLiteral("Pšenice ozimá Bohemia C1")},
                          {QStringLiteral("EditDRUH"), QStringLiteral("1")},
                          {QStringLiteral("EditODRUDA"), QStringLiteral("11")},
                          {QStringLiteral("EditNAZ_DRU"), QStringLiteral("PŠENICE OZIMÁ")},
                          {QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Bohemia")},
                          {QStringLiteral("EditSTUPEN"), QStringLiteral("C1")}};
    ChosenApplication longer = taken;
    longer.rok = QStringLiteral("1999");
    longer.podnik = QStringLiteral("ABCDEFGH");
    longer.cisloPrih = QStringLiteral("1045/2");
    const Boxes filledLonger =
        with(filled, {{QStringLiteral("EditROK"), QStringLiteral("1999")},
                      {QStringLiteral("EditPARTIE"), QStringLiteral("1045/2")},
                      {QStringLiteral("EditPODNIK"), QStringLiteral("ABCDEFGH")},
                      {QStringLiteral("EditPARTIECELA"), QStringLiteral("99-ABCDEFGH-1045/2")}});

    const struct {
        const char *name;
        QString year, date;
        std::optional<ChosenApplication> chosen;
        QString askedYear; // null: not asked, the date box refused
        Boxes filled;
    } cases[] = {
        {"the year box", QStringLiteral("2023"), QStringLiteral("5.3.2024"), taken, QStringLiteral("2023"),
         filled},
        {"the year box; the date box is not read", QStringLiteral("2023"), QStringLiteral("zítra"), taken,
         QStringLiteral("2023"), filled},
        {"the date box's year",
         {},
         QStringLiteral("14.9.2022"),
         longer,
         QStringLiteral("2022"),
         filledLonger},
        {"no year, no date", {}, {}, taken, QStringLiteral(""), filled},
        {"none taken",
         QStringLiteral("2023"),
         QStringLiteral("5.3.2024"),
         std::nullopt,
         QStringLiteral("2023"),
         {}},
        {"the date box no date", {}, QStringLiteral("zítra"), taken, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        applications.asked.clear();
        applications.chosen = c.chosen;
        showNew();
        for (const QString &name : boxNames)
            set(name, u'<' + name + u'>');
        set({{QStringLiteral("EditROK"), c.year},
             {QStringLiteral("EditPARTIE"), QStringLiteral("1045")},
             {QStringLiteral("EditICO"), QStringLiteral("12345678")}});
        dateBox()->setText(c.date);
        const Boxes before = boxes();
        if (c.askedYear.isNull())
            dialogs.acknowledge();
        click(QStringLiteral("suiButton19"));
        if (c.askedYear.isNull()) {
            EXPECT_TRUE(applications.asked.isEmpty());
            ASSERT_EQ(dialogs.shown.size(), 1);
            EXPECT_EQ(dialogs.errorReports(), 1);
            EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Vorlina"));
            EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("„%1“").arg(c.date)))
                << dialogs.shown[0].text.toStdString();
        } else {
            EXPECT_EQ(applications.asked, (QList<QStringList>{{c.askedYear, QStringLiteral("1045"),
                                                               QStringLiteral("12345678")}}));
            EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
        }
        EXPECT_EQ(boxes(), with(before, c.filled));
        EXPECT_TRUE(form->isVisible());
        form->close();
    }
    EXPECT_EQ(table().size(), 2);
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

// open() shows the window modally: a correction shows its delivery; "Zpět"
// closes it unwritten, "Zapsat" closes it after the write.
TEST_F(VstupTest, OpenShowsTheWindowModally)
{
    QString shown;
    whenModal(QStringLiteral("Fvstup"), [this, &shown](QWidget *) {
        shown = box(QStringLiteral("EditNAZ_ODRU"))->text();
        click(QStringLiteral("suiButton16"));
    });
    const QStringList before = table();
    form->open(7);
    EXPECT_EQ(shown, QStringLiteral("Bohemia"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(table(), before);

    whenModal(QStringLiteral("Fvstup"), [this](QWidget *) {
        type(QStringLiteral("EditNAZEVPODNI"), QStringLiteral("Statek"));
        type(QStringLiteral("EditNAZ_ODRU"), QStringLiteral("Žitava"));
        click(QStringLiteral("suiButton15"));
    });
    form->open(0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().toStdString();
    EXPECT_EQ(
        db->scalar(QStringLiteral("select NAZ_ODRU from pp_bedny where id = ?"), {newestId()}).toString(),
        QStringLiteral("Žitava"));
    EXPECT_EQ(table().size(), 3);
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
