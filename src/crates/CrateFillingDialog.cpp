#include "crates/CrateFillingDialog.h"

#include "common/CommaList.h"
#include "common/DeliveryLabelPrinter.h"
#include "common/MessageBoxes.h"
#include "common/Session.h"
#include "crates/CrateMap.h"
#include "platform/sys/Dialogs.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/Guard.h"
#include "ui_CrateFillingDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <algorithm>
#include <optional>

namespace vorlina {

namespace {

constexpr QChar CR = u'\r';

bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

template <typename F> void TFvstbedny::act(F &&handler)
{
    runAction([&] {
        if (!m_pending.settle(m_session.FDConnection1))
            handler();
    });
}

TFvstbedny::TFvstbedny(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), ui(std::make_unique<Ui::TFvstbedny>())
{
    ui->setupUi(this);
    ListBox1 = ui->ListBox1;
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(232, 716);
    ignoreEscape(this); // no button closes the window on Esc

    ui->Edit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui->Edit1));
    ui->Edit1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);

    connect(ui->Button5, &QPushButton::clicked, this, [this] { act([this] { Button5Click(); }); });
    connect(ui->suiButton15, &QPushButton::clicked, this, [this] { act([this] { suiButton15Click(); }); });
    connect(ui->suiButton16, &QPushButton::clicked, this, guarded([this] { suiButton16Click(); }));
    connect(ui->BtnMapa, &QPushButton::clicked, this, [this] { act([this] { BtnMapaClick(); }); });
    connect(ui->BtnStitky, &QPushButton::clicked, this, [this] { act([this] { BtnStitkyClick(); }); });
}

TFvstbedny::~TFvstbedny() = default;

CrateListWriter TFvstbedny::writer() const
{
    CrateListWriter writer(m_session.FDConnection1, m_session.cisloPC);
    writer.setStatementFile(QStringLiteral("a.txt"));
    return writer;
}

bool TFvstbedny::load(int id)
{
    m_pending.settle(m_session.FDConnection1);
    const std::optional<DeliveryCrates> delivery = writer().open(id);
    if (!delivery) {
        Mess_info(QStringLiteral("Návoz mezitím smazala jiná stanice."), QStringLiteral("Vorlina"));
        return false;
    }
    m_delivery = *delivery;
    Tag = id;
    puvCisla = delivery->bedny;
    m_accepted = CrateListWriter::acceptedAtOpen(m_delivery);
    ListBox1->clear();
    ListBox1->addItems(readCommaList(puvCisla));
    listChanged();
    return true;
}

int TFvstbedny::open(int id)
{
    return load(id) ? exec() : Rejected;
}

void TFvstbedny::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

// The map belongs to the delivery the window was opened for: it closes with it.
void TFvstbedny::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous() && m_map)
        m_map->close();
    QDialog::hideEvent(event);
}

void TFvstbedny::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        act([this] { BtnMapaClick(); });
        return;
    }
    if (event->key() == Qt::Key_F6 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        act([this] { BtnStitkyClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

// The crate map beside the window: it shows this delivery's list as it is, and
// a crate picked on it goes through the same tests as a typed one.
void TFvstbedny::BtnMapaClick()
{
    if (!m_map) {
        m_map = new CrateMapDialog(m_session, this);
        m_map->onPick = [this](int crate) { act([this, crate] { pickFromMap(crate); }); };
    }
    m_map->setDeliveryCrates(listedCrates());
    if (m_map->isVisible())
        m_map->refresh(); // showing it reads the stock
    m_map->show();
    m_map->raise();
    m_map->activateWindow();
    m_map->view()->setFocus();
}

// The labels of the crates stored with the delivery, as the database holds
// them: crates typed since the window opened are labelled after "Zapsat".
void TFvstbedny::BtnStitkyClick()
{
    if (m_labels)
        m_labels->printDeliveryLabels(Tag);
}

void TFvstbedny::pickFromMap(int crate)
{
    ui->Edit1->setText(QString::number(crate));
    Edit1KeyPress();
    if (m_map)
        m_map->activateWindow();
}

QList<int> TFvstbedny::listedCrates() const
{
    QList<int> crates;
    for (int i = 0; i < ListBox1->count(); ++i)
        if (const std::optional<int> cislo = crateNumberOf(ListBox1->item(i)->text()))
            crates << *cislo;
    return crates;
}

bool TFvstbedny::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Edit1 && isEnter(event)) {
        if (!ui->Edit1->text().isEmpty())
            act([this] { Edit1KeyPress(); });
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
    listChanged();
    ui->Edit1->setFocus();
}

void TFvstbedny::Edit1KeyPress()
{
    const QString typed = ui->Edit1->text();
    if (typed.isEmpty())
        return;
    // Crates compare by the number they name: "012" is crate 12.
    const std::optional<int> cislo = crateNumberOf(typed);
    const QString N = cislo ? QString::number(*cislo) : typed;

    for (int i = 0; i < ListBox1->count(); ++i) {
        if (cislo && crateNumberOf(ListBox1->item(i)->text()) == cislo) {
            ListBox1->setCurrentRow(i);
            Mess_chyba(QStringLiteral("Pozor! Číslo bedny ") + N +
                           QStringLiteral(" je již zadáno na řádku ") + QString::number(i + 1),
                       QStringLiteral("Chyba"));
            ui->Edit1->setFocus();
            return;
        }
    }

    if (!cislo) {
        messageDlg(QStringLiteral("Chybné číslo kontejneru! (Maximum je 4300)"), MessageKind::Error,
                   {Button::Retry});
        ui->Edit1->setFocus();
        return;
    }

    // A crate that holds goods, or whose balance the stock does not know, is
    // taken over only when the clerk says so, and in the state asked about.
    const std::optional<CrateRow> row = CrateStock(m_session.FDConnection1).row(*cislo);
    if (row && row->state() != StockState::Free &&
        Mess_dotaz2(CrateStock::question(*row), QStringLiteral("POZOR")) != int(Button::Yes)) {
        ui->Edit1->setFocus();
        return;
    }
    m_accepted.insert(*cislo, row);

    ListBox1->addItem(N);
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    listChanged();
    ui->Edit1->clear();
    ui->Edit1->setFocus();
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
    const QString C = selected.first()->text();

    if (isStored(C)) {
        if (Mess_dotaz2(QStringLiteral("POZOR! Kontejner ") + C + QStringLiteral(" je naplněn tímto PP") +
                            CR + QStringLiteral("Opravdu Smazat ?"),
                        QStringLiteral("POZOR")) != int(Button::Yes)) {
            resetEntry();
            return;
        }
        const int cislo = *crateNumberOf(C);
        const CrateListWriter::Emptying emptying = m_pending.run(
            [&] { return writer().empty(m_delivery, cislo); }, [this, C] { removeFromList(C); });
        if (!emptying.emptied)
            Mess_info(emptying.lotNow.isEmpty()
                          ? QStringLiteral("Kontejner %1 nebyl vyprázdněn: podle skladu nyní drží zboží "
                                           "bez uvedené partie.")
                                .arg(cislo)
                          : QStringLiteral("Kontejner %1 nebyl vyprázdněn: podle skladu nyní drží partii %2.")
                                .arg(cislo)
                                .arg(emptying.lotNow),
                      QStringLiteral("POZOR"));
        // The map shows the crate as the stock has it now, not as it was read.
        removeFromList(C);
        if (m_map && m_map->isVisible())
            m_map->refresh();
        return;
    }
    removeFromList(C);
}

// Takes a crate's item out of the list, as "smazat" does.
void TFvstbedny::removeFromList(const QString &item)
{
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->text() == item) {
            delete ListBox1->takeItem(i);
            break;
        }
    if (const std::optional<int> cislo = crateNumberOf(item))
        m_accepted.remove(*cislo);
    ListBox1->setCurrentRow(-1);
    listChanged();
    resetEntry();
}

// A crate stored with the delivery when the window was opened.
bool TFvstbedny::isStored(const QString &cislo) const
{
    const std::optional<int> n = crateNumberOf(cislo);
    return n && m_delivery.stored.contains(*n);
}

// The list's numbers in ascending order, into m_sorted and aCislaBeden.
void TFvstbedny::sortNumbers()
{
    m_sorted = listedCrates();
    std::sort(m_sorted.begin(), m_sorted.end());
    QStringList numbers;
    for (int n : std::as_const(m_sorted))
        numbers << QString::number(n);
    aCislaBeden = numbers.join(u',');
}

void TFvstbedny::ZiskejSerazenaCisla()
{
    sortNumbers();
    showMessage(QStringLiteral("Vzestupně seřazená čísla: ") + aCislaBeden);
}

void TFvstbedny::suiButton15Click()
{
    ZiskejSerazenaCisla();
    // Crates that changed since the clerk accepted them are asked about with
    // the locks released, and the write is tried again with the answers,
    // checking again.
    CrateListWriter write = writer();
    const auto writeList = [&] {
        return m_pending.run([&] { return write.write(m_delivery, m_sorted, m_accepted); },
                             [this] { close(); });
    };
    for (QList<CrateListWriter::Question> asked = writeList(); !asked.isEmpty(); asked = writeList()) {
        for (const CrateListWriter::Question &crate : std::as_const(asked)) {
            if (Mess_dotaz2(crate.text, QStringLiteral("POZOR")) == int(Button::Yes))
                m_accepted.insert(crate.cislo, crate.now);
            else
                dropCrate(crate.cislo);
        }
        sortNumbers();
    }
    close();
}

// Leaves a crate out of the list.
void TFvstbedny::dropCrate(int cislo)
{
    for (int i = ListBox1->count() - 1; i >= 0; --i)
        if (crateNumberOf(ListBox1->item(i)->text()) == cislo)
            delete ListBox1->takeItem(i);
    m_accepted.remove(cislo);
    listChanged();
}

void TFvstbedny::suiButton16Click()
{
    close();
}

void TFvstbedny::listChanged()
{
    ui->LabelPocet->setText(QString::number(ListBox1->count()));
    if (m_map)
        m_map->setDeliveryCrates(listedCrates());
}

// After "smazat": the button hidden, the entry box empty and focused.
void TFvstbedny::resetEntry()
{
    ui->Button5->hide();
    ui->Edit1->clear();
    ui->Edit1->setFocus();
}

} // namespace vorlina
