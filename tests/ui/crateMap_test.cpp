// The crate map: the states read from the stock, the legend's counts, a crate's
// details by keyboard and for a screen reader, picking by Enter and by click, and
// a refresh that works, then one that fails and leaves the last picture stale.

#include "common/Session.h"
#include "crates/CrateMap.h"
#include "platform/data/Connection.h"
#include "support/KeyboardDriver.h"
#include "support/ModalDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "platform/ui/Guard.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace vorlina;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;

namespace {

// Asks Qt's accessibility layer and not the widget, so the tests see the name a screen reader
// would get. A widget with no interface gives an empty string, which the check for unnamed widgets
// then counts as unnamed.
QString accessibleName(QWidget *w)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// Thousands grouped as the legend groups them.
QString grouped(const char *text)
{
    // An underscore in the test's text stands for a no-break space, which could not be told from a
    // plain one in the source: "4_297" becomes 4, U+00A0, 297. Each underscore is replaced, so the
    // expected text itself cannot hold one.
    return QString::fromUtf8(text).replace(u'_', QChar(0x00a0));
}

// The time of a read differs from run to run, so the tests match the shape only. Day, month and
// hour may have one digit; minutes and seconds need two. The anchors keep the stale wording from
// matching.
const QRegularExpression
    readAt(QStringLiteral("^Načteno \\d{1,2}\\.\\d{1,2}\\.\\d{4} \\d{1,2}:\\d{2}:\\d{2}$"));

// The legend counts in the tests follow from the rows set up here. Crates run from 0 to 4300, so
// there are 4301. Crates 10, 12 and 13 hold goods and 11 is unknown, which leaves 4301 - 3 - 1 =
// 4297 free. A row added to or changed in SetUp shifts the expected legends throughout.
class CrateMapTest : public ::testing::Test {
protected:
    // One database serves the whole suite, while the session, the form and the dialogs are made
    // anew for each test.
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("cratemap")); }
    static void TearDownTestSuite() { delete db; }

    void SetUp() override
    {
        // The table outlives a single test, so the rows of the one before have to go first;
        // otherwise the counts would depend on the order of the tests.
        db->exec(QStringLiteral("delete from sklpalety"));
        stock(1, 0, QStringLiteral("P"));   // emptied
        stock(2, 5, QStringLiteral("0"));   // type "0": empty whatever the balance
        stock(3, 0, QString());             // emptied, no type
        stock(14, {}, QStringLiteral("0")); // no balance, type "0"
        // Crate 4 and most others have no row.
        db->exec(
            QStringLiteral("insert into sklpalety (cislo, zustatek, mj, typzbozi, nazevosiva, partiecela, "
                           "datumbal, CPC, PPOHYB) values (10, 1, 'ks', 'P', 'Pšenice Bohemia C1', "
                           "'24-ABC-1', '2024-03-05', 'PC07', '2024-03-05 08:30:00')"));
        stock(11, {}, QStringLiteral("P"));                                          // a NULL balance
        stock(12, QStringLiteral("2.5"), QStringLiteral("X"), QStringLiteral("kg")); // a type of its own
        stock(13, -1, QStringLiteral("P"));                                          // a negative balance

        // The connection is opened before the form is built on the session. The stock itself is
        // read when the form is shown, so a test can still add rows or cut the connection after
        // SetUp.
        session.FDConnection1.params() = db->params();
        session.FDConnection1.open();
        form = std::make_unique<CrateMapDialog>(session);
    }

    // The balance is a QVariant so that one helper can store a number, a text such as 2.5, or NULL
    // when it is given {}.
    void stock(int cislo, const QVariant &zustatek, const QString &typ,
               const QString &mj = QStringLiteral("ks"))
    {
        db->exec(QStringLiteral("insert into sklpalety (cislo, zustatek, typzbozi, mj) values (?, ?, ?, ?)"),
                 {cislo, zustatek, typ, mj});
    }

    // Shown, active and with the keyboard on the map, as a clerk finds it.
    void showActive()
    {
        // The order matters: a widget gets the keyboard focus only in an active window, and the
        // keys typed later go to the focused widget. The assertion ends this helper alone and not
        // the test that called it.
        form->show();
        QApplication::setActiveWindow(form.get());
        view()->setFocus();
        test::settle();
        ASSERT_EQ(QApplication::focusWidget(), view());
    }

    CrateMapView *view() const { return form->view(); }
    QString label(const char *name) const
    {
        return test::child<QLabel>(form.get(), QLatin1String(name))->text();
    }
    QString legend() const { return label("Legenda"); }
    QString details() const { return label("Podrobnosti"); }
    QString status() const { return label("Stav"); }

    // The colour the map draws a crate in.
    QColor drawn(int crate) const
    {
        // Renders the view to an image and takes the pixel in the middle of the crate. The
        // rectangle is in widget coordinates, so they match the image's pixels at a device pixel
        // ratio of 1.
        return view()->grab().toImage().pixelColor(view()->crateRect(crate).center());
    }

    static TestDatabase *db;
    // Members are destroyed in reverse order, so the form, declared after the session it was built
    // on, goes first. Keep them in this order.
    Session session;
    std::unique_ptr<CrateMapDialog> form;
    ScriptedDialogs dialogs;
};
TestDatabase *CrateMapTest::db = nullptr;

// The line expected for the full row of crate 10: 2024-03-05 is written 5.3.2024, the time of
// filling loses its leading zero (8:30:00), and the balance 1 is joined with its unit ks.
const QString detailsOf10 =
    QStringLiteral("Bedna 10, plná · partie 24-ABC-1 · položka Pšenice Bohemia C1 · datum "
                   "5.3.2024 · stanice PC07 · naplněno 5.3.2024 8:30:00 · zůstatek 1 ks · "
                   "typ P");

} // namespace

TEST_F(CrateMapTest, TheWindowAndItsNames)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("FmapaBeden"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mapa beden"));
    EXPECT_EQ(view()->objectName(), QStringLiteral("CrateMapView"));
    EXPECT_FALSE(form->isModal());
    // Nothing is read before the window is shown.
    EXPECT_EQ(status(), QStringLiteral("Stav skladu dosud nenačten"));

    showActive();
    // The names are gathered in a list and compared with an empty one, so a failure prints which
    // widgets lack a name. Widgets that cannot take the focus are passed over, and a name of
    // blanks counts as none.
    QStringList unnamed;
    for (QWidget *w : form->findChildren<QWidget *>())
        if (w->focusPolicy() != Qt::NoFocus && accessibleName(w).trimmed().isEmpty())
            unnamed << w->objectName();
    EXPECT_EQ(unnamed, QStringList());
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 0, volná"));
    for (const char *name : {"Obnovit", "Zavrit"}) {
        auto *button = test::child<QPushButton>(form.get(), QLatin1String(name));
        // In a QDialog a default or auto-default button can be pressed by Enter while another
        // widget has the focus. Enter on the map has to pick a crate, so neither button may take
        // it.
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << name;
    }
}

TEST_F(CrateMapTest, StatesAndCountsFromTheStock)
{
    showActive();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(readAt.match(status()).hasMatch()) << status().toStdString();
    EXPECT_EQ(legend(), grouped("volné 4_297 · plné 3 · neznámé 1"));

    // Three ways to be free: no row at all (0, 4, 4300), a zero balance (1, 3), and type "0",
    // which wins over a balance of 5 (2) and over a NULL one (14).
    for (int crate : {0, 1, 2, 3, 4, 14, 4300})
        EXPECT_EQ(view()->state(crate), MapState::Free) << crate;
    // Any balance other than zero holds goods here, a negative one (13) as well as a fraction
    // (12), and the type need not be P.
    for (int crate : {10, 12, 13})
        EXPECT_EQ(view()->state(crate), MapState::Holding) << crate;
    EXPECT_EQ(view()->state(11), MapState::Unknown) << "a NULL balance: neither free nor known to hold goods";
    // With no delivery set, the three states must share out the whole range from 0 to 4300, so no
    // crate is lost or counted twice.
    EXPECT_EQ(view()->count(MapState::Free) + view()->count(MapState::Holding) + view()->count(MapState::Unknown),
              4301);

    // One crate of each state gives the reference colour; the others are then compared with it, so
    // the test does not depend on the exact colours.
    const QColor free = drawn(1), holding = drawn(10), unknown = drawn(11);
    EXPECT_NE(free, holding);
    EXPECT_NE(unknown, free);
    EXPECT_NE(unknown, holding);
    for (int crate : {2, 3, 4, 14, 4300})
        EXPECT_EQ(drawn(crate), free) << crate;
    for (int crate : {12, 13})
        EXPECT_EQ(drawn(crate), holding) << crate;

    // The delivery's crates whatever the stock says; out of range and repeated ones count once or not at all.
    form->setDeliveryCrates({4, 10, 4300, 10, 5000, -1});
    // Three of the six numbers count: 4, 10 and 4300. Crates 4 and 4300 leave the free ones (4297
    // - 2 = 4295) and 10 leaves the full ones (3 - 1 = 2), since a crate is counted under one
    // state only.
    EXPECT_EQ(legend(), grouped("volné 4_295 · plné 2 · neznámé 1 · v tomto návozu 3"));
    for (int crate : {4, 10, 4300})
        EXPECT_EQ(view()->state(crate), MapState::InDelivery) << crate;
    const QColor delivery = drawn(10);
    EXPECT_NE(delivery, free);
    EXPECT_NE(delivery, holding);
    EXPECT_EQ(drawn(4), delivery);
    EXPECT_EQ(drawn(4300), delivery);
    EXPECT_EQ(drawn(11), unknown);

    // An empty list uncovers the stock's states again: crate 10 is back among the full ones, and
    // the delivery's part vanishes from the legend instead of showing a zero.
    form->setDeliveryCrates({});
    EXPECT_EQ(legend(), grouped("volné 4_297 · plné 3 · neznámé 1"));
    EXPECT_EQ(drawn(10), holding);
}

TEST_F(CrateMapTest, TheLegendGroupsThousands)
{
    // The sequence table yields 3233 - 2000 + 1 = 1234 rows, which lifts the full crates from 3 to
    // 1237, past the thousand, and lowers the free ones from 4297 to 3063. The rows must be in
    // before the window is shown, as that is when the stock is read.
    db->exec(QStringLiteral("insert into sklpalety (cislo, zustatek, typzbozi) select seq, 1, 'P' from "
                            "seq_2000_to_3233"));
    showActive();
    EXPECT_EQ(legend(), grouped("volné 3_063 · plné 1_237 · neznámé 1"));
    form->setDeliveryCrates({2000, 2001});
    EXPECT_EQ(legend(), grouped("volné 3_063 · plné 1_235 · neznámé 1 · v tomto návozu 2"));
}

TEST_F(CrateMapTest, DetailsFollowTheCursorAndTheScreenReader)
{
    // What a screen reader reads when the map tells it that the name and the value
    // changed. (Offscreen, Qt has no accessibility bridge and sends no such events.)
    showActive();
    test::typeText(QStringLiteral("10"));
    EXPECT_EQ(view()->currentCrate(), 10);
    EXPECT_EQ(details(), detailsOf10);
    EXPECT_EQ(view()->toolTip(), detailsOf10);
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 10, plná"));
    // The interface is fetched once and asked again after the cursor moves, so its answers must
    // come from the map's present state and not from the moment of the query.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("10"));
    EXPECT_EQ(face->text(QAccessible::Description), detailsOf10);
    ASSERT_NE(face->valueInterface(), nullptr);
    EXPECT_EQ(face->valueInterface()->currentValue(), QVariant(10));

    test::press(Qt::Key_Right);
    // Fields without a value show a dash. A NULL balance is written "neuveden" without its unit,
    // though this row has one, so that it cannot be taken for zero.
    EXPECT_EQ(details(),
              QStringLiteral("Bedna 11, neznámá · partie — · položka — · datum — · stanice — · naplněno "
                             "— · zůstatek neuveden · typ P"));
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 11, neznámá"));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("11"));
    EXPECT_EQ(face->valueInterface()->currentValue(), QVariant(11));

    test::press(Qt::Key_Right);
    // The balance 2.5 is shown with a decimal comma and the row's own unit.
    EXPECT_EQ(details(),
              QStringLiteral("Bedna 12, plná · partie — · položka — · datum — · stanice — · naplněno "
                             "— · zůstatek 2,5 kg · typ X"));
    // Eight steps to the left lead from crate 12 to crate 4, which has no row.
    test::press(Qt::Key_Left);
    test::press(Qt::Key_Left);
    test::press(Qt::Key_Left);
    test::press(Qt::Key_Left);
    test::press(Qt::Key_Left);
    test::press(Qt::Key_Left);
    test::press(Qt::Key_Left);
    test::press(Qt::Key_Left);
    EXPECT_EQ(view()->currentCrate(), 4);
    EXPECT_EQ(details(), QStringLiteral("Bedna 4, volná · ve skladu bez záznamu"));
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 4, volná"));

    // A crate of the delivery says so, and what the stock holds.
    form->setDeliveryCrates({4});
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 4, v tomto návozu"));
    // The delivery's state comes first and the stock's follows in brackets, so marking a crate
    // does not hide what the stock says of it.
    EXPECT_EQ(details(), QStringLiteral("Bedna 4, v tomto návozu (ve skladu volná) · ve skladu bez záznamu"));

    // A screen reader may move the cursor through the value.
    face->valueInterface()->setCurrentValue(12);
    EXPECT_EQ(view()->currentCrate(), 12);
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 12, plná"));
}

TEST_F(CrateMapTest, KeysMoveTheCursor)
{
    showActive();
    // Presses one key and returns where the cursor ended, so each line below starts from the
    // result of the line before it.
    const auto at = [this](Qt::Key key) {
        test::press(key);
        return view()->currentCrate();
    };
    EXPECT_EQ(at(Qt::Key_Left), 0);
    EXPECT_EQ(at(Qt::Key_Up), 0);
    EXPECT_EQ(at(Qt::Key_Right), 1);
    // A row has 100 crates, so Down adds 100 and PageDown adds 1000.
    EXPECT_EQ(at(Qt::Key_Down), 101);
    EXPECT_EQ(at(Qt::Key_PageDown), 1101);
    EXPECT_EQ(at(Qt::Key_PageUp), 101);
    // 101 - 1000 would be below zero; the cursor stops at crate 0 instead of staying at 101.
    EXPECT_EQ(at(Qt::Key_PageUp), 0);
    EXPECT_EQ(at(Qt::Key_End), 4300);
    // Crate 4300 stands alone in the last row, so Down and PageDown have nowhere to go and leave
    // the cursor there.
    EXPECT_EQ(at(Qt::Key_Down), 4300);
    EXPECT_EQ(at(Qt::Key_PageDown), 4300);
    EXPECT_EQ(at(Qt::Key_Up), 4200);
    // Left and Right run on across the edge of a row: 4200 is the first crate of its row and 4199
    // the last of the one above.
    EXPECT_EQ(at(Qt::Key_Left), 4199);
    EXPECT_EQ(at(Qt::Key_Right), 4200);
    EXPECT_EQ(at(Qt::Key_Home), 0);
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 0, volná"));
}

TEST_F(CrateMapTest, TypedNumbersJump)
{
    qint64 now = 0; // the map's clock: digits typed at the same moment make one number
    // The time stands still until the test moves it, so a slow run cannot split a number between
    // two digits.
    view()->setClock([&now] { return now; });
    showActive();
    test::typeText(QStringLiteral("123"));
    EXPECT_EQ(view()->currentCrate(), 123);
    test::press(Qt::Key_Right); // any other key starts a new number
    // Had Right not closed the number 123, these digits would have been added to it and the result
    // would be out of range.
    test::typeText(QStringLiteral("4300"));
    EXPECT_EQ(view()->currentCrate(), 4300);
    test::press(Qt::Key_Home);
    // Leading zeros are allowed and do not end the number: 0, 0, 4, 42.
    test::typeText(QStringLiteral("0042"));
    EXPECT_EQ(view()->currentCrate(), 42);

    // Over 4300 the number is dropped and the cursor stays where it was.
    test::press(Qt::Key_Right);
    test::typeText(QStringLiteral("4301"));
    // The cursor jumps with each digit, so 4, 43 and 430 were valid on the way. When the last
    // digit makes 4301, the map goes back to 43, where the cursor stood before the typing, and
    // does not stay at 430.
    EXPECT_EQ(view()->currentCrate(), 43);
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 43, volná"));
    test::press(Qt::Key_Home);
    test::typeText(QStringLiteral("99999"));
    EXPECT_EQ(view()->currentCrate(), 0);
    // A dropped number goes on swallowing digits until a pause or another key. Otherwise the tail
    // of a mistyped number would jump somewhere by itself, here to crate 1.
    test::typeText(QStringLiteral("1")); // still the same number
    EXPECT_EQ(view()->currentCrate(), 0);

    // A pause starts a new number.
    now += CrateMapView::typingPauseMs + 1;
    test::typeText(QStringLiteral("7"));
    EXPECT_EQ(view()->currentCrate(), 7);
    // The clock has not moved since the 7, so the 5 joins it and makes 75.
    test::typeText(QStringLiteral("5"));
    EXPECT_EQ(view()->currentCrate(), 75);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(CrateMapTest, HoveringShowsTheCrateUnderTheMouse)
{
    showActive();
    test::typeText(QStringLiteral("4"));
    const QPoint at = view()->crateRect(10).center();
    // The event is built by hand and sent straight to the view, so the result does not depend on
    // where the real pointer is. No button is held, as in plain hovering.
    QMouseEvent move(QEvent::MouseMove, at, view()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view(), &move);
    EXPECT_EQ(view()->hoveredCrate(), 10);
    EXPECT_EQ(details(), detailsOf10);
    EXPECT_EQ(view()->toolTip(), detailsOf10);
    // The screen reader stays with the cursor.
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 4, volná"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view(), &leave);
    // -1 means that no crate is under the mouse; the details then fall back to the crate at the
    // cursor.
    EXPECT_EQ(view()->hoveredCrate(), -1);
    EXPECT_EQ(details(), QStringLiteral("Bedna 4, volná · ve skladu bez záznamu"));
}

TEST_F(CrateMapTest, PickModeTakesEnterAndClicks)
{
    QList<int> picks;
    QList<int> delivery{10};
    form->setDeliveryCrates(delivery);
    // The handler passes the longer list back to the map while the pick is still being handled, so
    // setDeliveryCrates must work when called from within onPick.
    form->onPick = [&](int crate) {
        picks << crate;
        delivery << crate;
        form->setDeliveryCrates(delivery);
    };
    showActive();
    test::typeText(QStringLiteral("250"));
    test::press(Qt::Key_Return);
    EXPECT_EQ(picks, QList<int>{250});
    EXPECT_EQ(view()->state(250), MapState::InDelivery);
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 250, v tomto návozu"));
    // Crate 10 came from the full ones (3 - 1 = 2) and 250 from the free ones (4297 - 1 = 4296).
    EXPECT_EQ(legend(), grouped("volné 4_296 · plné 2 · neznámé 1 · v tomto návozu 2"));

    test::press(Qt::Key_Down);
    test::press(Qt::Key_Enter); // the keypad's
    EXPECT_EQ(picks, (QList<int>{250, 350}));

    QTest::mouseClick(view(), Qt::LeftButton, {}, view()->crateRect(4299).center());
    EXPECT_EQ(picks, (QList<int>{250, 350, 4299}));
    EXPECT_EQ(view()->currentCrate(), 4299);
    // Outside the crates a click picks nothing.
    QTest::mouseClick(view(), Qt::LeftButton, {}, view()->crateRect(4300).center() + QPoint(40, 0));
    // The corner of the view lies outside the crates too, before the first one.
    QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(picks.size(), 3);
    // Crates 250, 350 and 4299 were free (4297 - 3 = 4294); with crate 10 the delivery has 4. The
    // two clicks outside changed nothing.
    EXPECT_EQ(legend(), grouped("volné 4_294 · plné 2 · neznámé 1 · v tomto návozu 4"));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // What the caller's test throws is shown by the guard.
    form->onPick = [](int) { throw std::runtime_error("Bedna je zamčená."); };
    // The answer is prepared before the key is pressed, because the report comes up while the key
    // is being handled.
    dialogs.acknowledge();
    test::press(Qt::Key_Return);
    ASSERT_EQ(dialogs.errorReports(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Bedna je zamčená."));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(CrateMapTest, ReadOnlyPicksNothing)
{
    int calls = 0;
    form->onPick = [&](int) { ++calls; };
    // An empty onPick makes the map read-only. A handler is set first and then taken away, so the
    // counter would show if the map still called the old one.
    form->onPick = nullptr;
    showActive();
    const QString before = legend();
    test::typeText(QStringLiteral("12"));
    test::press(Qt::Key_Return);
    QTest::mouseClick(view(), Qt::LeftButton, {}, view()->crateRect(30).center());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(view()->currentCrate(), 30); // the click still moves the cursor
    EXPECT_EQ(legend(), before);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(CrateMapTest, RefreshReadsTheStockAgain)
{
    showActive();
    ASSERT_EQ(view()->state(20), MapState::Free);
    db->exec(
        QStringLiteral("insert into sklpalety (cislo, zustatek, typzbozi, partiecela) values (20, 1, 'P', "
                       "'24-NEW-1')"));
    db->exec(QStringLiteral("update sklpalety set zustatek = 0 where cislo = 10"));
    test::child<QPushButton>(form.get(), QStringLiteral("Obnovit"))->click();
    EXPECT_EQ(view()->state(20), MapState::Holding);
    EXPECT_EQ(view()->state(10), MapState::Free);
    // Crate 20 was filled and crate 10 emptied, so the totals are the same as before the refresh.
    // The legend alone would not prove that anything was read; the two states above do.
    EXPECT_EQ(legend(), grouped("volné 4_297 · plné 3 · neznámé 1"));
    EXPECT_TRUE(readAt.match(status()).hasMatch()) << status().toStdString();

    // F5 from the map.
    db->exec(QStringLiteral("delete from sklpalety where cislo = 20"));
    view()->setFocus();
    test::typeText(QStringLiteral("20"));
    // The row is already deleted, yet the map still says full: it shows the last read, not the
    // live table, until F5.
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 20, plná"));
    test::press(Qt::Key_F5);
    EXPECT_EQ(view()->state(20), MapState::Free);
    EXPECT_EQ(accessibleName(view()), QStringLiteral("Bedna 20, volná"));
    // The details and the name of the crate at the cursor follow the refresh without the cursor
    // moving.
    EXPECT_EQ(details(), QStringLiteral("Bedna 20, volná · ve skladu bez záznamu"));
    EXPECT_EQ(legend(), grouped("volné 4_298 · plné 2 · neznámé 1"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(CrateMapTest, ALostConnectionLeavesTheLastPictureStaleAndTheNextRefreshConnects)
{
    showActive();
    // Keeps just the date and time, to check below that the stale status still gives the time of
    // the last read that worked.
    const QString readBefore = status().sliced(QStringLiteral("Načteno ").size());
    test::typeText(QStringLiteral("10"));
    // The stock is changed before the connection is cut. If the failed refresh let anything
    // through, crates 10 and 11 would turn free; that they do not shows the old picture was kept
    // whole.
    db->exec(QStringLiteral("update sklpalety set zustatek = 0 where cislo in (10, 11)"));
    db->killConnection(session.FDConnection1);

    dialogs.acknowledge();
    test::press(Qt::Key_F5);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.errorReports(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.endsWith(QStringLiteral("další akce se k serveru připojí znovu.")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(view()->stale());
    EXPECT_EQ(status(), QStringLiteral("Neaktuální: poslední načtení ") + readBefore);
    EXPECT_EQ(view()->state(10), MapState::Holding);
    EXPECT_EQ(view()->state(11), MapState::Unknown);
    EXPECT_EQ(legend(), grouped("volné 4_297 · plné 3 · neznámé 1"));
    EXPECT_EQ(details(), detailsOf10);
    EXPECT_TRUE(form->isVisible());

    // The next refresh is a command like any other: it connects again first,
    // as the program does before every command.
    int reconnects = 0;
    // Stands in for the program's own hook and counts how often it has to connect again.
    beforeDatabaseAction() = [&] {
        if (session.FDConnection1.lost()) {
            ++reconnects;
            session.FDConnection1.open();
        }
    };
    // The hook outlives this test, while its lambda refers to a local counter and to the fixture's
    // session. The guard takes it away however the test ends.
    const auto restore = qScopeGuard([] { beforeDatabaseAction() = nullptr; });
    test::press(Qt::Key_F5);
    EXPECT_EQ(reconnects, 1);
    EXPECT_FALSE(view()->stale());
    EXPECT_TRUE(readAt.match(status()).hasMatch()) << status().toStdString();
    EXPECT_EQ(view()->state(10), MapState::Free);
    EXPECT_EQ(view()->state(11), MapState::Free);
    // Crates 10 and 11 are now at zero, so 12 and 13 remain full and 4301 - 2 = 4299 are free.
    // With no unknown crate left, that part of the legend is dropped.
    EXPECT_EQ(legend(), grouped("volné 4_299 · plné 2"));

    // So does the button.
    db->killConnection(session.FDConnection1);
    dialogs.acknowledge();
    test::child<QPushButton>(form.get(), QStringLiteral("Obnovit"))->click();
    // The hook is in place, yet this refresh fails: the connection does not count as lost until a
    // command has failed on it. The second click finds it lost and connects, which makes two
    // reconnects in all.
    EXPECT_TRUE(view()->stale());
    test::child<QPushButton>(form.get(), QStringLiteral("Obnovit"))->click();
    EXPECT_FALSE(view()->stale());
    EXPECT_EQ(reconnects, 2);
    // One report for each cut connection; the refreshes that connected again showed nothing.
    EXPECT_EQ(dialogs.shown.size(), 2);
}

TEST_F(CrateMapTest, ShowingWithoutAServerReportsItOnce)
{
    db->killConnection(session.FDConnection1);
    // Showing the form reads the stock at once, so the answer to the report has to be ready before
    // show().
    dialogs.acknowledge();
    form->show();
    EXPECT_EQ(dialogs.errorReports(), 1);
    EXPECT_TRUE(view()->stale());
    // There was no earlier read, so the status has no time to give and uses another wording.
    EXPECT_EQ(status(), QStringLiteral("Neaktuální: stav skladu se nepodařilo načíst"));
    // With nothing read, all 4301 crates count as free. The full ones are listed even at zero,
    // unlike the unknown and the delivery's. The stale mark tells the clerk not to rely on it.
    EXPECT_EQ(legend(), grouped("volné 4_301 · plné 0"));
}

// A clerk with a keyboard only, the map shown over the modal window that picks.
TEST_F(CrateMapTest, PickingByKeyboardAloneOverAModalWindow)
{
    QDialog host;
    host.setObjectName(QStringLiteral("Hostitel"));
    // The host is the parent, so it owns the map and deletes it. Being its child also keeps the
    // map usable: Qt blocks input to other windows while a modal one is open, but not to that
    // window's children.
    auto *map = new CrateMapDialog(session, &host);
    QList<int> delivery;
    map->onPick = [&](int crate) {
        // A crate picked twice stays in the delivery once.
        if (!delivery.contains(crate))
            delivery << crate;
        map->setDeliveryCrates(delivery);
    };
    bool acted = false;
    // Set up before exec(), which does not return until the host is closed. The checks run inside
    // that call, and acted shows at the end that they ran at all.
    test::whenModal(QStringLiteral("Hostitel"), [&](QWidget *) {
        acted = true;
        // A failed assertion returns from this lambda early. The guard still closes the host,
        // without which exec() would wait for ever.
        const auto done = qScopeGuard([&] { host.reject(); });
        map->show();
        QApplication::setActiveWindow(map);
        test::settle();
        ASSERT_EQ(QApplication::focusWidget(), map->view());
        EXPECT_FALSE(map->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), &host);

        test::typeText(QStringLiteral("77"));
        test::press(Qt::Key_Return);
        test::press(Qt::Key_Right);
        test::press(Qt::Key_Return);
        test::press(Qt::Key_PageDown);
        test::press(Qt::Key_Return);
        // Right goes from 77 to 78 and PageDown adds 1000, which gives 1078.
        EXPECT_EQ(delivery, (QList<int>{77, 78, 1078}));
        EXPECT_EQ(map->view()->state(1078), MapState::InDelivery);
        EXPECT_EQ(accessibleName(map->view()), QStringLiteral("Bedna 1078, v tomto návozu"));
        EXPECT_EQ(test::child<QLabel>(map, QStringLiteral("Legenda"))->text(),
                  grouped("volné 4_294 · plné 3 · neznámé 1 · v tomto návozu 3"));

        // Tab to "Obnovit" and Enter reads the stock again; Tab to "Zavřít" and Enter closes the map.
        db->exec(QStringLiteral("update sklpalety set zustatek = 0 where cislo = 13"));
        ASSERT_TRUE(test::tabTo(QStringLiteral("Obnovit")));
        test::press(Qt::Key_Return);
        EXPECT_EQ(test::child<QLabel>(map, QStringLiteral("Legenda"))->text(),
                  grouped("volné 4_295 · plné 2 · neznámé 1 · v tomto návozu 3"));
        ASSERT_TRUE(test::tabTo(QStringLiteral("Zavrit")));
        test::press(Qt::Key_Return);
        // Enter on the button closes the map alone; the modal window beneath must stay open for
        // the clerk to go on.
        EXPECT_FALSE(map->isVisible());
        EXPECT_TRUE(host.isVisible());
    });
    host.exec();
    EXPECT_TRUE(acted);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}
