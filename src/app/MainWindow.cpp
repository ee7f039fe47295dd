#include "app/MainWindow.h"

#include "app/Program.h"
#include "app/UpdateCheck.h"
#include "common/CommaList.h"
#include "common/FileUtils.h"
#include "common/MessageBoxes.h"
#include "common/UsageHistory.h"
#include "crates/CrateFillingDialog.h"
#include "crates/CrateMap.h"
#include "crates/FindCrate.h"
#include "delivery/DeliveryEntryDialog.h"
#include "labels/LabelPrinting.h"
#include "platform/data/BackgroundFetch.h"
#include "platform/data/DbError.h"
#include "platform/sys/TextFile.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"
#include "reports/ExportProgress.h"
#include "reports/LotHistoryDialog.h"
#include "reports/ReceiptOverviewDialog.h"
#include "reports/ReportTables.h"
#include "start/ListAhead.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QScopeGuard>
#include <QScreen>

namespace vorlina {

namespace {

const QString statementFile = QStringLiteral("a.txt");

const QList<GridColumn> gridColumns = {
    {QStringLiteral("DATUM"), {}, 65},
    {QStringLiteral("ROK"), QStringLiteral("rok"), 30},
    {QStringLiteral("CISLO_PRIH"), QStringLiteral("přihl"), 35},
    {QStringLiteral("PODNIK"), QStringLiteral("žada"), 30},
    {QStringLiteral("PARTIECELA"), QStringLiteral("  partie"), 95},
    {QStringLiteral("NAZ_DRU"), QStringLiteral("  druh"), 130},
    {QStringLiteral("NAZ_ODRU"), QStringLiteral("  odrůda"), 120},
    {QStringLiteral("STUPEN"), QStringLiteral("gen"), 25},
    {QStringLiteral("ICO"), QStringLiteral("  IČO"), 60},
    {QStringLiteral("NAZEVPODNI"), QStringLiteral("  dodavatel"), 150},
    {QStringLiteral("KODPAR"), {}, 0},
    {QStringLiteral("NOMENKLA"), {}, 0},
    {QStringLiteral("NAZEVOSIVA"), {}, 0},
    {QStringLiteral("ODRUDA"), {}, 0},
    {QStringLiteral("DRUH"), {}, 0},
};

// A handler connected to a signal, whatever the signal's arguments.
auto handler(TForm1 *form, void (TForm1::*method)())
{
    return guarded([form, method](auto &&...) { (form->*method)(); });
}

// The same for an action that works on the database.
auto databaseAction(TForm1 *form, void (TForm1::*method)())
{
    return action([form, method](auto &&...) { (form->*method)(); });
}

} // namespace

TForm1::TForm1(Session &session, Program &program, QWidget *parent)
    : QMainWindow(parent), m_session(session), m_program(program), ui(std::make_unique<Ui::TForm1>()),
      FDConnection1(session.FDConnection1), FDQuery1(session.FDQuery1), FDQuery2(&FDConnection1)
{
    setFont(tahoma(11));
    ui->setupUi(this);
    ui->Label1->setFont(tahoma(12));
    ui->ListBox1->setFont(tahoma(13));

    ui->ClientArea->setFixedSize(1041, 695);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    move(screen()->availableGeometry().center() - rect().center());

    FDQuery1.setUpdateTable(QStringLiteral("pp_bedny"), QStringLiteral("id"));
    // The list shows its first rows at once and grows while the rest arrive;
    // the first screenful comes by the index on poradi, before the server has
    // sorted the whole table.
    FDQuery1.setFetchInBackground(true);
    FDQuery1.setFirstRowsAtOnce(firstRowsAtOnce);
    ui->DBGrid1->setQuery(&FDQuery1);
    ui->DBGrid1->setColumns(gridColumns);
    ui->DBGrid1->setWriter(&m_gridWriter);

    const auto showCrates = handler(this, &TForm1::FDQuery1AfterScroll);
    connect(&FDQuery1, &data::Query::afterScroll, this, showCrates);
    connect(&FDQuery1, &data::Query::afterOpen, this, showCrates);
    connect(&FDQuery1, &data::Query::afterClose, this, showCrates);
    connect(&FDQuery1, &data::Query::fetchFailed, this, &TForm1::FDQuery1FetchFailed);
    connect(ui->Button1, &QPushButton::clicked, this, databaseAction(this, &TForm1::Button1Click));
    connect(ui->Novdoklad1, &QAction::triggered, this, databaseAction(this, &TForm1::Novdoklad1Click));
    connect(ui->Oprava1, &QAction::triggered, this, databaseAction(this, &TForm1::Oprava1Click));
    connect(ui->MapaBeden1, &QAction::triggered, this, databaseAction(this, &TForm1::MapaBeden1Click));
    connect(ui->NajitBednu1, &QAction::triggered, this, databaseAction(this, &TForm1::NajitBednu1Click));
    connect(ui->StitkyBeden1, &QAction::triggered, this, databaseAction(this, &TForm1::StitkyBeden1Click));
    connect(ui->StitkyCiselBeden1, &QAction::triggered, this, handler(this, &TForm1::StitkyCiselBeden1Click));
    connect(ui->PrehledPrijmu1, &QAction::triggered, this,
            databaseAction(this, &TForm1::PrehledPrijmu1Click));
    connect(ui->HistoriePartie1, &QAction::triggered, this,
            databaseAction(this, &TForm1::HistoriePartie1Click));
    connect(ui->ExportSeznamu1, &QAction::triggered, this,
            databaseAction(this, &TForm1::ExportSeznamu1Click));
    // The lot's history also from the list's own menu (right button), for the selected delivery.
    ui->DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->DBGrid1->addAction(ui->HistoriePartie1);
    connect(ui->Kontrolanovverze1, &QAction::triggered, this, handler(this, &TForm1::Kontrolanovverze1Click));
    connect(ui->Opravdu1, &QAction::triggered, this, handler(this, &TForm1::Opravdu1Click));

    FormCreate();
}

TForm1::~TForm1()
{
    runGuarded([this] { FormStorage1.save(); });
}

void TForm1::FormCreate()
{
    // Set before the connection opens, so that a list run after a failed start
    // is sorted too.
    setridSQL1 = defaultOrder;
    // Without a connection the rest of the creation is skipped; the first
    // action that connects records the start.
    if (!runGuarded([this] { openConnection(); }))
        return;
    FDQuery1.prepareFetch(); // starts connecting the list's own connection; nothing waits for it
    runGuarded([this] { recordStartOnce(); });
    FDQuery1.close();
}

void TForm1::openConnection()
{
    FDConnection1.close();
    const LogOn logOn = readLogOn();
    data::Connection::Params &params = FDConnection1.params();
    params.server = logOn.params.server;
    params.user = logOn.params.user;
    params.password = logOn.params.password;
    params.database = logOn.params.database;
    m_session.cisloPC = logOn.cisloPC;
    FormStorage1.setIniSection(QString());
    FormStorage1.setIniFileName(fileProgramPath() + QStringLiteral("vorlina.ini"));
    params.port = serverPort(logOn.port);
    FDConnection1.open();
}

void TForm1::recordStartOnce()
{
    if (m_startRecorded)
        return;
    m_startRecorded = true;
    recordStart();
}

void TForm1::ensureConnected()
{
    const bool reconnect = !FDConnection1.connected() || FDConnection1.lost();
    if (reconnect || m_listStale)
        runListAgain(reconnect);
    // A change in the list whose commit's reply was lost is found out first.
    m_gridWriter.settle();
}

void TForm1::runListAgain(bool reconnect)
{
    const QVariant id =
        FDQuery1.active() && FDQuery1.recNo() >= 0 ? FDQuery1.fieldByName(u"id").value() : QVariant();
    if (reconnect) {
        FDConnection1.open();
        runGuarded([this] { recordStartOnce(); });
    }
    // Until the list has run whole again, the next action tries again.
    m_listStale = true;
    udelejSQL();
    m_listStale = false;
    if (!id.isNull())
        FDQuery1.locate(QStringLiteral("id"), id);
}

// The list's own connection failed while the rows arrived: the rows that came
// stay, and the next action runs the list again.
void TForm1::FDQuery1FetchFailed(unsigned code, const QString &message)
{
    const data::DbError error(code, message);
    if (!error.connectionLost()) {
        showErrorReport(message);
        return;
    }
    m_listStale = true;
    showErrorReport(message +
                    QStringLiteral("\nSeznam návozů není načten celý; další akce jej načte znovu."));
}

void TForm1::recordStart()
{
    FDQuery2.close();
    FDQuery2.sql().clear();
    ZapisHistorieM(m_session.cisloPC, QString(), QStringLiteral("Vorlina"), QString(), FDQuery2);
    FDQuery2.execSql();
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    runGuarded([this] { FormStorage1.restore(); });
    runGuarded([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    runGuarded([this] { FormStorage1.save(); });
    event->accept();
    emit closed();
}

void TForm1::FormShow()
{
    // A list started ahead serves this first run only, whether or not it runs.
    const auto firstRunDone = qScopeGuard([this] { FDQuery1.endFetchAhead(); });
    udelejSQL();
}

void TForm1::udelejSQL()
{
    FDQuery1.close();
    FDQuery1.setSql(listStatement(setridSQL1));
    writeTextFile(statementFile, FDQuery1.sql());
    FDQuery1.open();
}

const data::Field &TForm1::selected(QStringView fieldName) const
{
    if (!FDQuery1.active())
        throw data::DbError(0, QStringLiteral("Seznam návozů není otevřený."));
    return FDQuery1.fieldByName(fieldName);
}

void TForm1::FDQuery1AfterScroll()
{
    // Without an open list or a selected row the crate list is empty.
    const QStringList crates =
        FDQuery1.active() ? readCommaList(selected(u"bedny").asString()) : QStringList();
    ui->ListBox1->clear();
    ui->ListBox1->addItems(crates);
    ui->Label1->setText(QString::number(crates.size()));
}

int TForm1::selectedId() const
{
    return FDQuery1.active() && FDQuery1.recNo() >= 0 ? selected(u"id").asInteger() : 0;
}

int TForm1::chosenDelivery() const
{
    const int id = selectedId();
    if (id == 0)
        Mess_info(QStringLiteral("Není vybrán žádný návoz."), QStringLiteral("Vorlina"));
    return id;
}

void TForm1::Button1Click()
{
    const int id = chosenDelivery();
    if (id == 0)
        return;
    m_program.crateFilling().open(id);
    // Only the delivery's row is read again, to show the crates just written.
    FDQuery1.refreshByKey(id);
    FDQuery1AfterScroll();
}

void TForm1::MapaBeden1Click()
{
    CrateMapDialog map(m_session, this); // showing it reads the stock
    map.exec();
}

void TForm1::NajitBednu1Click()
{
    FindCrateDialog ask(this);
    if (ask.exec() != QDialog::Accepted)
        return;
    najdiBednu(ask.crate());
}

void TForm1::najdiBednu(int crate)
{
    const QList<CrateDelivery> found = findCrateDeliveries(FDConnection1, crate);
    const std::optional<CrateRow> stock = CrateStock(FDConnection1).row(crate);
    if (found.isEmpty()) {
        Mess_info(crateNotFoundText(crate, stock), QStringLiteral("Najít bednu"));
        return;
    }
    int id = found.first().id;
    if (found.size() > 1) {
        CrateDeliveriesDialog choose(crate, found, stock, this);
        if (choose.exec() != QDialog::Accepted)
            return;
        id = choose.chosenId();
    }
    if (!FDQuery1.active() || !FDQuery1.locate(QStringLiteral("id"), id))
        Mess_info(QStringLiteral("Návoz s bednou %1 není v seznamu návozů; seznam obnovte.").arg(crate),
                  QStringLiteral("Najít bednu"));
}

void TForm1::StitkyBeden1Click()
{
    if (const int id = chosenDelivery())
        m_program.labelPrinting().printDeliveryLabels(id);
}

// Crate number labels need no database.
void TForm1::StitkyCiselBeden1Click()
{
    m_program.labelPrinting().printCrateNumberLabels();
}

void TForm1::PrehledPrijmu1Click()
{
    ReceiptOverviewDialog overview(m_session, this); // showing it reads the season
    overview.exec();
}

// The selected delivery's lot, read when the window shows; the clerk may type another.
void TForm1::HistoriePartie1Click()
{
    const QString lot = selectedId() != 0 ? selected(u"PARTIECELA").asString() : QString();
    LotHistoryDialog history(m_session, this);
    history.onCrate = [this](int crate) { najdiBednu(crate); };
    history.openLot(lot);
}

// The list as it stands, once every row has arrived.
void TForm1::ExportSeznamu1Click()
{
    if (!FDQuery1.active()) {
        Mess_info(QStringLiteral("Seznam návozů není otevřený."), QStringLiteral("Export"));
        return;
    }
    {
        OverrideCursor wait(Qt::WaitCursor);
        FDQuery1.fetchAll();
    }
    exportWithProgress(this, MainListExport(FDQuery1), QStringLiteral("navozy"));
}

void TForm1::Novdoklad1Click()
{
    m_program.deliveryEntry().open(0);
    udelejSQL();
}

// Without a selected delivery the window opens for a new one.
void TForm1::Oprava1Click()
{
    m_program.deliveryEntry().open(selectedId());
    udelejSQL();
}

void TForm1::Kontrolanovverze1Click()
{
    runUpdateCheck(UpdateSettings::fromBuild(), [this] {
        QCoreApplication::quit();
        QCoreApplication::processEvents();
        close();
    });
}

void TForm1::Opravdu1Click()
{
    close();
}

} // namespace vorlina
