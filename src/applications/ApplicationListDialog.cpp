/*
 * Lists the rows of prih for one year, narrowed by two optional boxes and a filter built up from
 * grid cells, and hands the chosen row back as strings. chooseApplication fills the boxes and runs
 * the window; showing it runs udelejSQL, and so do Enter in a box and the commands that change the
 * filter. The filter is kept as a pair, filtrSQL1 for the statement and textFiltr for the user,
 * which must change together. m_column, the grid's last valid column, decides what a filter or a
 * column search works on.
 */
#include "applications/ApplicationListDialog.h"

#include "applications/ColumnSearchDialog.h"
#include "common/FileUtils.h"
#include "common/Session.h"
#include "platform/data/Query.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/Guard.h"
#include "ui_ApplicationListDialog.h"

#include <QKeyEvent>
#include <QMenu>

namespace vorlina {

namespace {

// The two parts make one SELECT without conditions; pripojPodminky adds those. A column that
// chooseApplication or the grid reads must be listed here, and id is needed to find a row again
// after a column search.
const QString statementLine1 =
    QStringLiteral("SELECT id,ROK,PODNIK,cislo_prih,ICO,NAZEVPODNI,SIDLO,ULICECISLO,PSC,POSTA,KODPAR,");
const QString statementLine2 =
    QStringLiteral(" DRUH,ODRUDA,STU_MNO_TX,NAZ_DRU,NAZ_ODRU,NAZEVOSIVA,NOMENKLA FROM prih");

} // namespace

TFprih::TFprih(Session &session, QWidget *parent)
    : QDialog(parent), FDQuery1(new data::Query(&session.FDConnection1, this)),
      JakySLO(QStringLiteral("tobrenapp")), m_session(session), ui(std::make_unique<Ui::TFprih>()),
      FormStorage1(QStringLiteral("TFprih"))
{
    ui->setupUi(this);
    FormStorage1.setIniFileName(fileProgramPath() + QStringLiteral("tobrena.ini"));

    // prih belongs to the business system: the list is never edited here.
    ui->DBGrid1->setReadOnly(true);
    ui->DBGrid1->setQuery(FDQuery1);
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    ui->DBGrid1->setColumns({
        {QStringLiteral("PODNIK"), QStringLiteral("žada"), 30, centred},
        {QStringLiteral("cislo_prih"), QStringLiteral("přihláška"), 60, centred},
        {QStringLiteral("NAZEVPODNI"), QStringLiteral("  množitel"), 170},
        {QStringLiteral("SIDLO"), QStringLiteral("  sídlo"), 120},
        {QStringLiteral("KODPAR"), QString(), 125},
        {QStringLiteral("NAZ_DRU"), QStringLiteral("  druh"), 150},
        {QStringLiteral("NAZ_ODRU"), QStringLiteral("  odrůda"), 130},
        {QStringLiteral("STU_MNO_TX"), QStringLiteral(" Gen"), 30},
    });
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // An invalid index comes when the grid loses its current cell, for instance as the
                // list closes. The last valid column is then kept, because the filter and search
                // commands use m_column as an index into the columns.
                if (current.isValid())
                    m_column = current.column();
            });

    auto *PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto addItem = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    addItem(PopupMenu1, "Setditpodlesloupce1", QStringLiteral("Setřídit podle sloupce"))->setEnabled(false);
    addItem(PopupMenu1, "Setditsestupn1", QStringLiteral("Setřídit sestupně"))->setEnabled(false);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    // In this menu the commands that query the database go through action(), and those that only
    // show what is already loaded go through guarded().
    connect(addItem(PopupMenu1, "Vyhledatvesloupci1", QStringLiteral("Vyhledat ve sloupci")),
            &QAction::triggered, this, action([this](bool) { Vyhledatvesloupci1Click(); }));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N5"));
    QMenu *Filtr1 = PopupMenu1->addMenu(QStringLiteral("Filtr"));
    Filtr1->setObjectName(QStringLiteral("Filtr1"));
    connect(Filtr1, &QMenu::aboutToShow, this, guarded([this] { Filtr1Click(); }));
    // The entries start without a caption, since Filtr1Click writes it each time the submenu
    // opens. It finds them by object name, which counts from 1 while k counts from 0: k = 0 is
    // "Nf1".
    for (int k = 0; k < operatoryFiltru().size(); ++k) {
        QAction *Nf = Filtr1->addAction(QString());
        Nf->setObjectName(QStringLiteral("Nf%1").arg(k + 1));
        connect(Nf, &QAction::triggered, this,
                action([this, k](bool) { NfClick(operatoryFiltru()[k].znak); }));
    }
    connect(addItem(PopupMenu1, "zobrazitfiltr1", QStringLiteral("zobrazit filtr")), &QAction::triggered,
            this, guarded([this](bool) { zobrazitfiltr1Click(); }));
    connect(addItem(PopupMenu1, "smazatcelfiltr1", QStringLiteral("smazat celý filtr")), &QAction::triggered,
            this, action([this](bool) { smazatcelfiltr1Click(); }));
    connect(addItem(PopupMenu1, "smazatposledn1", QStringLiteral("smazat poslední")), &QAction::triggered,
            this, action([this](bool) { smazatposledn1Click(); }));
    connect(ui->DBGrid1, &QWidget::customContextMenuRequested, this, [this, PopupMenu1](const QPoint &pos) {
        PopupMenu1->popup(ui->DBGrid1->viewport()->mapToGlobal(pos));
    });

    ignoreEscape(this); // no cancel button
    for (QLineEdit *edit : {ui->EditROK, ui->EditPARTIE, ui->EditICO})
        edit->installEventFilter(this);
    // The result 1 is what chooseApplication takes as a choice; reject() ends with 0 and gives
    // nothing.
    connect(ui->Button2, &QPushButton::clicked, this, [this] { done(1); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { reject(); });
}

TFprih::~TFprih()
{
    // Guarded because an exception leaving a destructor would end the program.
    runGuarded([this] { FormStorage1.save(); });
}

QLineEdit *TFprih::EditROK() const
{
    return ui->EditROK;
}

QLineEdit *TFprih::EditPARTIE() const
{
    return ui->EditPARTIE;
}

QLineEdit *TFprih::EditICO() const
{
    return ui->EditICO;
}

void TFprih::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, such as a minimised window being restored.
    // The list is not read again then, and the focus stays where it is.
    if (event->spontaneous())
        return;
    // The focus starts at the first control in tab order, later where it was left.
    (m_lastFocus ? m_lastFocus.data() : ui->Button1)->setFocus();
    FormShow();
}

void TFprih::hideEvent(QHideEvent *event)
{
    // Kept for the next showEvent. The window system's own hiding is left out, as showEvent skips
    // its counterpart too.
    if (!event->spontaneous())
        m_lastFocus = focusWidget();
    QDialog::hideEvent(event);
}

void TFprih::FormShow()
{
    // Two separate guards, so that settings which cannot be restored do not keep the list from
    // being read.
    runGuarded([this] { FormStorage1.restore(); });
    runGuarded([this] { udelejSQL(); });
}

// Both buttons end here, since reject() calls done(), so the settings are saved whether or not a
// row was chosen.
void TFprih::done(int result)
{
    runGuarded([this] { FormStorage1.save(); });
    QDialog::done(result);
}

// Enter in one of the three boxes rebuilds the list; the key goes no further.
bool TFprih::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runAction([this] { udelejSQL(); });
            // Passed on, Enter could reach the dialog and press its default button, closing the
            // window instead of only rebuilding the list.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// More than a reader: when the stored filter cannot be parsed, it also clears filtrSQL1 and
// replaces textFiltr. The year is a condition even when its box is empty, the other two boxes only
// when filled: year 24, no application number and ICO 7 give rok = 24 and ico = 7, followed by the
// filter's conditions.
QList<TPodminka> TFprih::podminkySeznamu()
{
    QList<TPodminka> podminky{{QStringLiteral("rok"), QStringLiteral("="), ui->EditROK->text()}};
    if (!ui->EditPARTIE->text().isEmpty())
        podminky.append({QStringLiteral("cislo_prih"), QStringLiteral("="), ui->EditPARTIE->text()});
    if (!ui->EditICO->text().isEmpty())
        podminky.append({QStringLiteral("ico"), QStringLiteral("="), ui->EditICO->text()});
    if (const auto filtr = nactiPodminky(filtrSQL1, sloupcePrihlasek())) {
        podminky << *filtr;
    } else {
        // A state that cannot be read back is dropped as a whole; nothing of it reaches the statement.
        filtrSQL1.clear();
        textFiltr = filtrNelzeNacist();
    }
    return podminky;
}

void TFprih::udelejSQL()
{
    // Closing and reopening the query can move the grid's current cell, and with it m_column
    // through the currentChanged slot. The column is put aside and restored, so that the next
    // filter works on the one the user had chosen.
    const int column = m_column;
    FDQuery1->close();
    FDQuery1->setConnection(&m_session.FDConnection1);
    // Kept in a member because Vyhledatvesloupci1Click hands the same conditions to the column
    // search.
    m_podminky = podminkySeznamu();
    FDQuery1->clearParams();
    // Must come before pripojPodminky, which adds the conditions to the query itself; starting
    // from the bare statement keeps those of the previous run out.
    FDQuery1->setSql({statementLine1, statementLine2});
    pripojPodminky(*FDQuery1, m_podminky, sloupcePrihlasek());
    FDQuery1->open();
    m_column = column;
    // An empty result has no row 0 to stand on.
    if (!FDQuery1->isEmpty())
        ui->DBGrid1->setCurrentIndex(ui->DBGrid1->model()->index(0, column));
}

// Adds the current cell's value as one more condition, with the operator from znakSQL1, which
// NfClick has to set beforehand. A closed list has no cell to take a value from, so nothing
// changes.
void TFprih::UdelejFiltr()
{
    if (!FDQuery1->active())
        return;
    const GridColumn &column = ui->DBGrid1->queryModel()->columns().at(m_column);
    const data::Field &field = FDQuery1->fieldByName(column.field);
    const QString title = ui->DBGrid1->model()->headerData(m_column, Qt::Horizontal).toString();
    const StavFiltru stav =
        pridejPodminku({filtrSQL1, textFiltr}, field.fieldName(), title, znakSQL1, hodnotaFiltru(field));
    // The members take the new pair only after this call. If it throws, they still hold the old
    // filter, which matches the list on screen.
    PridejFiltr(JakySLO, stav.filtr, stav.text);
    filtrSQL1 = stav.filtr;
    textFiltr = stav.text;
    udelejSQL();
}

void TFprih::NfClick(const QString &znak)
{
    znakSQL1 = znak;
    UdelejFiltr();
}

void TFprih::Filtr1Click()
{
    QString title;
    QString value;
    // With a closed list the title and value stay empty and a caption is the operator's wording
    // alone. Otherwise column "přihláška" and value 120 give "přihláška", the wording, then "120".
    if (FDQuery1->active()) {
        title = ui->DBGrid1->model()->headerData(m_column, Qt::Horizontal).toString();
        value = FDQuery1->fieldByName(ui->DBGrid1->queryModel()->columns().at(m_column).field).displayText();
    }
    for (int k = 0; k < operatoryFiltru().size(); ++k)
        findChild<QAction *>(QStringLiteral("Nf%1").arg(k + 1))
            ->setText(title + operatoryFiltru()[k].popisek + value);
}

void TFprih::zobrazitfiltr1Click()
{
    messageDlg(textFiltr, MessageKind::Information, {Button::Ok});
}

void TFprih::smazatcelfiltr1Click()
{
    SmazFiltr(JakySLO, filtrSQL1, textFiltr);
    udelejSQL();
}

void TFprih::smazatposledn1Click()
{
    ZpetFiltr(JakySLO, filtrSQL1, textFiltr);
    // When the step back leaves no condition, the filter is deleted through SmazFiltr, the same
    // way as by the command that clears it whole.
    if (filtrSQL1.isEmpty())
        SmazFiltr(JakySLO, filtrSQL1, textFiltr);
    udelejSQL();
}

void TFprih::Vyhledatvesloupci1Click()
{
    TFhledat *Fhledat = m_columnSearch;
    // The search window is handed in after construction, so it may still be null; the command then
    // does nothing, as with a closed list.
    if (!FDQuery1->active() || !Fhledat)
        return;
    const QString field =
        FDQuery1->fieldByName(ui->DBGrid1->queryModel()->columns().at(m_column).field).fieldName();
    Fhledat->sloup = field;
    Fhledat->setWindowTitle(QStringLiteral("    vyhledat v ") + field);
    Fhledat->podminky = m_podminky;
    Fhledat->exec();
    // vyhl holds the id of the row to go to; when it is empty, the selection stays where it was.
    if (!Fhledat->vyhl.isEmpty())
        FDQuery1->locate(QStringLiteral("id"), Fhledat->vyhl);
}

std::optional<ChosenApplication> TFprih::chooseApplication(const QString &year, const QString &application,
                                                           const QString &ico)
{
    // The boxes must be filled before exec(), because showing the window already runs the query
    // with their contents.
    ui->EditROK->setText(year);
    ui->EditPARTIE->setText(application);
    ui->EditICO->setText(ico);
    // A list whose rebuild failed (the window has shown the error) gives nothing.
    if (exec() != 1 || !FDQuery1->active())
        return std::nullopt;
    const data::Query &row = *FDQuery1;
    const auto value = [&](const char *column) { return row.fieldByName(QLatin1String(column)).asString(); };
    // The values are taken from the query's current row now, since the next udelejSQL closes it.
    ChosenApplication chosen;
    chosen.rok = value("rok");
    chosen.cisloPrih = value("cislo_prih");
    chosen.podnik = value("podnik");
    chosen.ico = value("ico");
    chosen.nazevPodni = value("NAZEVPODNI");
    chosen.sidlo = value("SIDLO");
    chosen.uliceCislo = value("ULICECISLO");
    chosen.psc = value("PSC");
    chosen.posta = value("POSTA");
    chosen.kodPar = value("KODPAR");
    chosen.nomenkla = value("NOMENKLA");
    chosen.nazevOsiva = value("NAZEVOSIVA");
    chosen.druh = value("DRUH");
    chosen.odruda = value("ODRUDA");
    chosen.nazDru = value("NAZ_DRU");
    chosen.nazOdru = value("NAZ_ODRU");
    chosen.stupen = value("STU_MNO_TX");
    return chosen;
}

} // namespace vorlina
