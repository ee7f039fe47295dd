#include "crates/CrateFillingDialog.h"

#include "common/AllOrNothing.h"
#include "common/CommaList.h"
#include "common/MessageBoxes.h"
#include "common/Session.h"
#include "common/SqlDates.h"
#include "crates/CrateMap.h"
#include "platform/data/Query.h"
#include "platform/data/Transaction.h"
#include "platform/sys/Dialogs.h"
#include "platform/sys/TextFile.h"
#include "platform/ui/Guard.h"
#include "ui_CrateFillingDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace vorlina {

namespace {

constexpr int maxCislo = maxCrateNumber;
constexpr QChar CR = u'\r';

QString statementFile()
{
    return QStringLiteral("a.txt");
}

bool isDigits(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A number's text without leading zeros ("012" gives "12", "000" gives "0");
// a text that is not all digits stays as it is.
QString normalised(const QString &text)
{
    if (!isDigits(text))
        return text;
    qsizetype zeros = 0;
    while (zeros + 1 < text.size() && text[zeros] == u'0')
        ++zeros;
    return text.sliced(zeros);
}

// The crate number a list item names; none for a text that is not a whole
// number of at most nine digits (blanks around it aside).
std::optional<int> crateNumber(const QString &text)
{
    const QString n = normalised(text.trimmed());
    if (!isDigits(n) || n.size() > 9)
        return std::nullopt;
    return n.toInt();
}

// ":c0, :c1, ..." for a list of crate numbers, set on the query.
QString crateMarkers(data::Query &query, const QList<int> &cisla)
{
    QStringList markers;
    for (qsizetype i = 0; i < cisla.size(); ++i) {
        markers << QStringLiteral(":c%1").arg(i);
        query.setParam(QStringLiteral("c%1").arg(i), cisla[i]);
    }
    return markers.join(QStringLiteral(", "));
}

// Reads the stock rows of the crates, locking them when asked to.
void openCrates(data::Query &stock, const QList<int> &cisla, bool forUpdate = false)
{
    const QString markers = crateMarkers(stock, cisla);
    stock.sql() << QStringLiteral("select * from sklpalety")
                << QStringLiteral("where cislo in (") + markers + (forUpdate ? u") for update"_s : u")"_s);
    stock.open();
}

bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TFvstbedny::TFvstbedny(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), ui(std::make_unique<Ui::TFvstbedny>())
{
    ui->setupUi(this);
    ListBox1 = ui->ListBox1;
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(232, 716);

    ui->Edit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->Edit1));
    ui->Edit1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);

    connect(ui->Button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(ui->suiButton15, &QPushButton::clicked, this, guarded([this] { suiButton15Click(); }));
    connect(ui->suiButton16, &QPushButton::clicked, this, guarded([this] { suiButton16Click(); }));
    connect(ui->BtnMapa, &QPushButton::clicked, this, guarded([this] { BtnMapaClick(); }));
}

TFvstbedny::~TFvstbedny() = default;

void TFvstbedny::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

// No button closes the window on Esc.
void TFvstbedny::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        runGuarded([this] { BtnMapaClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

// The crate map beside the window: it shows this delivery's list as it grows, and
// a crate picked on it goes through the same tests as a typed one.
void TFvstbedny::BtnMapaClick()
{
    if (!m_map) {
        m_map = new CrateMapDialog(m_session, this);
        m_map->onPick = [this](int crate) { runGuarded([this, crate] { pickFromMap(crate); }); };
    }
    m_map->setDeliveryCrates(listedCrates());
    if (m_map->isVisible())
        m_map->refresh(); // showing it reads the stock
    m_map->show();
    m_map->raise();
    m_map->activateWindow();
}

void TFvstbedny::pickFromMap(int crate)
{
    ui->Edit1->setText(QString::number(crate));
    Edit1KeyPress();
    if (m_map) {
        m_map->setDeliveryCrates(listedCrates());
        m_map->activateWindow();
    }
}

QList<int> TFvstbedny::listedCrates() const
{
    QList<int> crates;
    for (int i = 0; i < ListBox1->count(); ++i)
        if (const std::optional<int> cislo = crateNumber(normalised(ListBox1->item(i)->text())))
            crates << *cislo;
    return crates;
}

bool TFvstbedny::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Edit1 && isEnter(event)) {
        runGuarded([this] { Edit1KeyPress(); });
        return true;
    }
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick)
        runGuarded([this] { ListBox1DblClick(); });
    return QDialog::eventFilter(watched, event);
}

void TFvstbedny::FormShow()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    showCount();
    ui->Edit1->setFocus();
    rememberStoredCrates();
}

// The stored crates' states as the window is shown: what "Zapsat" compares them
// with. When they cannot be read they stay unknown (a crate of unknown state
// counts as accepted while it holds the delivery's lot); the error reaches the
// clerk with the action's next statement.
void TFvstbedny::rememberStoredCrates()
{
    m_accepted.clear();
    const QList<int> stored = storedCrates();
    if (stored.isEmpty() || m_session.FDConnection1.lost())
        return;
    QHash<int, CrateState> states;
    for (int cislo : stored)
        states.insert(cislo, CrateState{});
    try {
        data::Query stock(&m_session.FDConnection1);
        openCrates(stock, stored);
        // One that another delivery's goods fill was not accepted by this
        // delivery's clerk: its state stays unknown, so "Zapsat" asks.
        const QString lot = deliveryLot();
        for (stock.first(); !stock.eof(); stock.next()) {
            const int cislo = stock.fieldByName(u"cislo").asInteger();
            if (holdsGoods(stock) && stock.fieldByName(u"partiecela").asString() != lot)
                states.remove(cislo);
            else
                states.insert(cislo, stateOf(stock));
        }
    } catch (const data::DbError &) {
        return;
    }
    m_accepted = states;
}

void TFvstbedny::Edit1KeyPress()
{
    const QString typed = ui->Edit1->text();
    if (typed.isEmpty())
        return;
    const QString N = normalised(typed);

    for (int i = 0; i < ListBox1->count(); ++i) {
        if (normalised(ListBox1->item(i)->text()) == N) {
            ListBox1->setCurrentRow(i);
            Mess_chyba(QStringLiteral("Pozor! Číslo bedny ") + N +
                           QStringLiteral(" je již zadáno na řádku ") + QString::number(i + 1),
                       QStringLiteral("Chyba"));
            ui->Edit1->setFocus();
            return;
        }
    }

    const std::optional<int> cislo = crateNumber(N);
    if (!cislo || *cislo > maxCislo) {
        messageDlg(QStringLiteral("Chybné číslo kontejneru! (Maximum je 4300)"), MessageKind::Error,
                   {Button::Retry});
        ui->Edit1->setFocus();
        return;
    }

    if (stockNeedsConfirmation(N)) {
        ui->Edit1->setFocus();
        return;
    }

    ListBox1->addItem(N);
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    showCount();
    ui->Edit1->clear();
    ui->Edit1->setFocus();
}

TFvstbedny::CrateState TFvstbedny::stateOf(const data::Query &row)
{
    const auto text = [&](const char16_t *column) { return row.fieldByName(column).asString(); };
    return {true, text(u"partiecela"), text(u"zustatek"), text(u"typzbozi"), text(u"ppohyb"), text(u"cpc")};
}

// A stock row with a remainder other than 0 and a type other than "0".
bool TFvstbedny::holdsGoods(const data::Query &row)
{
    return row.fieldByName(u"zustatek").asFloat() != 0 && row.fieldByName(u"typzbozi").asString() != u"0";
}

QString TFvstbedny::stockQuestion(const QString &cislo, const data::Query &row)
{
    const auto shown = [&](const char *column) {
        return row.fieldByName(QLatin1String(column)).displayText();
    };
    return QStringLiteral("POZOR! Kontejner ") + cislo + QStringLiteral(" má zůstatek ") + shown("zustatek") +
           u' ' + shown("mj") + CR + shown("nazevosiva") + CR + shown("partiecela") + QStringLiteral(" / ") +
           shown("lomeni") + QStringLiteral("      ") + shown("datumbal") + QStringLiteral("      typ ") +
           shown("typzbozi") + CR + QStringLiteral("Přepsat?");
}

// Whether the crate still holds goods and the user declined to take it over. A
// crate taken keeps the state it was accepted in.
bool TFvstbedny::stockNeedsConfirmation(const QString &cislo)
{
    data::Query stock(&m_session.FDConnection1);
    stock.sql() << QStringLiteral("select * from sklpalety") << QStringLiteral("where cislo = :cislo");
    stock.setParam(QStringLiteral("cislo"), cislo.toInt());
    stock.open();
    const CrateState state = stock.isEmpty() ? CrateState{} : stateOf(stock);
    if (!stock.isEmpty() && holdsGoods(stock) &&
        Mess_dotaz2(stockQuestion(cislo, stock), QStringLiteral("POZOR")) != int(Button::Yes))
        return true;
    m_accepted.insert(cislo.toInt(), state);
    return false;
}

void TFvstbedny::ListBox1DblClick()
{
    ui->Button5->show();
}

void TFvstbedny::Button5Click()
{
    const QList<QListWidgetItem *> selected = ListBox1->selectedItems();
    if (selected.isEmpty()) {
        ui->Button5->hide();
        return;
    }
    QListWidgetItem *item = selected.first();
    const QString C = item->text();

    if (isStored(C)) {
        if (Mess_dotaz2(QStringLiteral("POZOR! Kontejner ") + C + QStringLiteral(" je naplněn tímto PP") +
                            CR + QStringLiteral("Opravdu Smazat ?"),
                        QStringLiteral("POZOR")) != int(Button::Yes)) {
            resetEntry();
            return;
        }
        emptyCrate(*crateNumber(C));
    }

    if (const std::optional<int> cislo = crateNumber(C))
        m_accepted.remove(*cislo);
    delete ListBox1->takeItem(ListBox1->row(item));
    ListBox1->setCurrentRow(-1);
    showCount();
    resetEntry();
}

// A crate stored with the delivery when the window was opened.
bool TFvstbedny::isStored(const QString &cislo) const
{
    const std::optional<int> n = crateNumber(cislo);
    return n && storedCrates().contains(*n);
}

// The crates stored with the delivery when the window was opened, each once.
QList<int> TFvstbedny::storedCrates() const
{
    QList<int> stored;
    for (const QString &text : readCommaList(puvCisla))
        if (const std::optional<int> cislo = crateNumber(text); cislo && !stored.contains(*cislo))
            stored << *cislo;
    return stored;
}

// Empties a stored crate while it still holds this delivery's lot. A crate that
// another delivery has filled meanwhile stays as it is, and the clerk is told.
void TFvstbedny::emptyCrate(int cislo)
{
    data::Query update(&m_session.FDConnection1);
    update.sql() << QStringLiteral("update sklpalety set")
                 << QStringLiteral("PARTIECELA = '', LOMENI = 0, STREDISKO = '', TYPZBOZI = '',")
                 << QStringLiteral("ZBYTEK = 0, ZUSTATEK = 0, PUVZUSTA = 0")
                 << QStringLiteral("where cislo = :cislo and PARTIECELA = :partiecela");
    update.setParam(QStringLiteral("cislo"), cislo);
    update.setParam(QStringLiteral("partiecela"), deliveryLot());
    writeTextFile(statementFile(), update.sql());
    if (update.execSql() > 0)
        return;

    data::Query stock(&m_session.FDConnection1);
    openCrates(stock, {cislo});
    if (!stock.isEmpty() && holdsGoods(stock))
        Mess_info(
            QStringLiteral("Kontejner %1 nebyl vyprázdněn: mezitím jej naplnila jiná stanice partií %2.")
                .arg(cislo)
                .arg(stock.fieldByName(u"partiecela").displayText()),
            QStringLiteral("POZOR"));
}

// The list's numbers in ascending order, into m_sorted and aCislaBeden.
void TFvstbedny::sortNumbers()
{
    m_sorted.clear();
    for (int i = 0; i < ListBox1->count(); ++i)
        if (const std::optional<int> n = crateNumber(ListBox1->item(i)->text()))
            m_sorted << *n;
    std::sort(m_sorted.begin(), m_sorted.end());

    QStringList numbers;
    for (int n : m_sorted)
        numbers << QString::number(n);
    aCislaBeden = numbers.join(u',');
}

void TFvstbedny::ZiskejSerazenaCisla()
{
    sortNumbers();
    showMessage(QStringLiteral("Vzestupně seřazená čísla: ") + aCislaBeden);
}

// The main list stands on the delivery the window was opened for.
bool TFvstbedny::deliveryAtHand() const
{
    const data::Query *deliveries = &m_session.FDQuery1;
    return Tag != 0 && deliveries && deliveries->active() && deliveries->recNo() >= 0 &&
           deliveries->fieldByName(u"id").asInteger() == Tag;
}

QString TFvstbedny::deliveryLot() const
{
    return deliveryAtHand() ? m_session.FDQuery1.fieldByName(u"PARTIECELA").asString() : QString();
}

void TFvstbedny::suiButton15Click()
{
    if (!deliveryAtHand()) {
        Mess_info(QStringLiteral("Není vybrán žádný návoz."), QStringLiteral("Vorlina"));
        close();
        return;
    }

    ZiskejSerazenaCisla();
    // Crates refilled meanwhile are asked about with the locks released, and the
    // write is tried again with the answers, checking again.
    for (QList<Refilled> refilled = writeList(); !refilled.isEmpty(); refilled = writeList()) {
        for (const Refilled &crate : refilled) {
            if (Mess_dotaz2(crate.question, QStringLiteral("POZOR")) == int(Button::Yes))
                m_accepted.insert(crate.cislo, crate.now);
            else
                dropCrate(crate.cislo);
        }
        sortNumbers();
    }
    close();
}

// Writes the list and marks its crates in one transaction, unless a crate was
// refilled since the clerk accepted it: then nothing is written and those
// crates are returned.
QList<TFvstbedny::Refilled> TFvstbedny::writeList()
{
    return allOrNothing(m_session.FDConnection1, [this](data::Transaction &transaction) {
        data::Query lock(&m_session.FDConnection1);
        lock.sql() << QStringLiteral("select id, bedny from pp_bedny")
                   << QStringLiteral("where id = :id for update");
        lock.setParam(QStringLiteral("id"), Tag);
        lock.open();
        if (lock.isEmpty())
            throw data::DbError(0, QStringLiteral("Návoz mezitím smazala jiná stanice."));
        // Written over, another station's list would leave its crates marked
        // with this delivery's lot but listed nowhere.
        if (const QString stored = lock.fieldByName(u"bedny").asString(); stored != puvCisla)
            throw data::DbError(0, QStringLiteral("Seznam beden tohoto návozu mezitím změnila jiná stanice "
                                                  "(nyní „%1“). Zavřete okno a otevřete je znovu.")
                                       .arg(stored));

        // The listed crates, and the stored ones left out of the list.
        QList<int> locked = m_sorted;
        QList<int> leftOut;
        for (int cislo : storedCrates())
            if (!m_sorted.contains(cislo)) {
                locked << cislo;
                leftOut << cislo;
            }
        if (!locked.isEmpty()) {
            std::sort(locked.begin(), locked.end());
            data::Query stock(&m_session.FDConnection1);
            openCrates(stock, locked, true);
            // A crate left out that another station has filled with this delivery
            // meanwhile would stay marked with the lot but listed nowhere.
            const QString lot = deliveryLot();
            for (stock.first(); !stock.eof(); stock.next())
                if (const int cislo = stock.fieldByName(u"cislo").asInteger();
                    leftOut.contains(cislo) && holdsGoods(stock) &&
                    stock.fieldByName(u"partiecela").asString() == lot)
                    throw data::DbError(
                        0, QStringLiteral("Kontejner %1 mezitím znovu naplnila tímto návozem jiná "
                                          "stanice. Zavřete okno a otevřete je znovu.")
                               .arg(cislo));
            QList<Refilled> refilled = refilledCrates(stock);
            if (!refilled.isEmpty()) {
                transaction.rollback();
                return refilled;
            }
        }

        data::Query update(&m_session.FDConnection1);
        update.sql() << QStringLiteral("update pp_bedny set bedny = :bedny")
                     << QStringLiteral("where id = :id");
        update.setParam(QStringLiteral("id"), Tag);
        if (aCislaBeden == puvCisla) {
            // The list stays as it was, and the server skips writing a row that
            // does not change. On a Galera cluster only written rows are checked
            // against other nodes' commits (the lock above is this node's alone),
            // so another station's new list for this delivery would pass
            // unseen and the crates marked here be listed nowhere. The row is
            // written, and then given back its list, within this transaction.
            update.setParam(QStringLiteral("bedny"), aCislaBeden + u' ');
            update.execSql();
        }
        update.setParam(QStringLiteral("bedny"), aCislaBeden);
        update.execSql();
        if (!m_sorted.isEmpty())
            markCrates(m_sorted);
        transaction.commit();
        return QList<Refilled>();
    });
}

// The locked crates of the list that hold goods and differ from what the clerk accepted. A
// crate of unknown state counts as accepted while it holds this delivery's lot.
QList<TFvstbedny::Refilled> TFvstbedny::refilledCrates(data::Query &locked) const
{
    QList<Refilled> refilled;
    const QString lot = deliveryLot();
    for (int i = 0; i < locked.recordCount(); ++i) {
        locked.setRecNo(i);
        const int cislo = locked.fieldByName(u"cislo").asInteger();
        if (!m_sorted.contains(cislo) || !holdsGoods(locked))
            continue;
        const CrateState now = stateOf(locked);
        const auto accepted = m_accepted.constFind(cislo);
        if (accepted == m_accepted.cend() ? now.lot == lot : *accepted == now)
            continue;
        refilled << Refilled{cislo, now, stockQuestion(QString::number(cislo), locked)};
    }
    return refilled;
}

// Leaves a crate out of the list.
void TFvstbedny::dropCrate(int cislo)
{
    for (int i = ListBox1->count() - 1; i >= 0; --i)
        if (crateNumber(ListBox1->item(i)->text()) == cislo)
            delete ListBox1->takeItem(i);
    m_accepted.remove(cislo);
    showCount();
}

// Fills the listed crates with the delivery on which the main list stands.
void TFvstbedny::markCrates(const QList<int> &cisla)
{
    const data::Query &delivery = m_session.FDQuery1;
    const auto value = [&](const char *column) {
        return delivery.fieldByName(QLatin1String(column)).asString();
    };
    QString nazDru = value("NAZ_DRU");
    if (nazDru.isEmpty())
        nazDru = value("NAZEVPODNI");
    const data::Field &datum = delivery.fieldByName(u"DATUM");

    data::Query update(&m_session.FDConnection1);
    const QString markers = crateMarkers(update, cisla);
    update.sql()
        << QStringLiteral("update sklpalety set")
        << QStringLiteral("PARTIECELA = :partiecela, LOMENI = 0, STREDISKO = '12', TYPZBOZI = 'P',")
        << QStringLiteral(
               "NAZ_DRU = :naz_dru, NAZ_ODRU = :naz_odru, STUPEN = :stupen, NAZEVOSIVA = :nazevosiva,")
        << QStringLiteral(
               "DATUMBAL = :datumbal, PPOHYB = NOW(), ZBYTEK = 0, ZUSTATEK = 1, PUVZUSTA = 1, CPC = :cpc")
        << QStringLiteral("where cislo in (") + markers + u')';
    update.setParam(QStringLiteral("partiecela"), value("PARTIECELA"));
    update.setParam(QStringLiteral("naz_dru"), nazDru);
    update.setParam(QStringLiteral("naz_odru"), value("NAZ_ODRU"));
    update.setParam(QStringLiteral("stupen"), value("STUPEN"));
    update.setParam(QStringLiteral("nazevosiva"), value("NAZEVOSIVA"));
    update.setParam(QStringLiteral("datumbal"),
                    datum.isNull() ? QVariant() : QVariant(VratDatumMy(datum.asDate())));
    update.setParam(QStringLiteral("cpc"), m_session.cisloPC);
    writeTextFile(statementFile(), update.sql());
    update.execSql();
}

void TFvstbedny::suiButton16Click()
{
    close();
}

void TFvstbedny::showCount()
{
    ui->LabelPocet->setText(QString::number(ListBox1->count()));
}

// After "smazat": the button hidden, the entry box empty and focused.
void TFvstbedny::resetEntry()
{
    ui->Button5->hide();
    ui->Edit1->clear();
    ui->Edit1->setFocus();
}

} // namespace vorlina
