#include "delivery/DeliveryEntryDialog.h"

#include "common/ApplicationChooser.h"
#include "common/MessageBoxes.h"
#include "common/Session.h"
#include "common/SqlDates.h"
#include "common/StringUtils.h"
#include "delivery/DeliveryWriter.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/TypingLimit.h"
#include "search/RecordSearch.h"
#include "ui_DeliveryEntryDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>
#include <memory>
#include <stdexcept>

namespace vorlina {

namespace {

// The columns the window reads and writes after DATUM, in the order of the
// statement, with their boxes. DRUH and ODRUDA are written as numbers.
struct Column {
    QString name;
    QLineEdit *Ui::TFvstup::*box;
    bool number = false;
};

const QList<Column> &columns()
{
    static const QList<Column> list{
        {QStringLiteral("ROK"), &Ui::TFvstup::EditROK},
        {QStringLiteral("CISLO_PRIH"), &Ui::TFvstup::EditPARTIE},
        {QStringLiteral("PODNIK"), &Ui::TFvstup::EditPODNIK},
        {QStringLiteral("PARTIECELA"), &Ui::TFvstup::EditPARTIECELA},
        {QStringLiteral("DRUH"), &Ui::TFvstup::EditDRUH, true},
        {QStringLiteral("ODRUDA"), &Ui::TFvstup::EditODRUDA, true},
        {QStringLiteral("NAZ_DRU"), &Ui::TFvstup::EditNAZ_DRU},
        {QStringLiteral("NAZ_ODRU"), &Ui::TFvstup::EditNAZ_ODRU},
        {QStringLiteral("STUPEN"), &Ui::TFvstup::EditSTUPEN},
        {QStringLiteral("NOMENKLA"), &Ui::TFvstup::EditNOMENKLA},
        {QStringLiteral("NAZEVOSIVA"), &Ui::TFvstup::EditNAZEVOSIVA},
        {QStringLiteral("ICO"), &Ui::TFvstup::EditICO},
        {QStringLiteral("NAZEVPODNI"), &Ui::TFvstup::EditNAZEVPODNI},
        {QStringLiteral("KODPAR"), &Ui::TFvstup::EditKODPAR},
    };
    return list;
}

const QString datumColumn = QStringLiteral("DATUM");

[[noreturn]] void refuse(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// A box's text as a whole number; an empty box gives 0.
int wholeNumber(const QString &column, const QString &text)
{
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        refuse(QStringLiteral("Hodnota „%1“ pro sloupec %2 není celé číslo.").arg(text, column));
    return value;
}

// A box and the field of the picked record it is filled from.
struct Fill {
    QLineEdit *box;
    const char *field;
};

// The record's values for the boxes, each as text (NULL gives the empty text).
// Pickers read every value before the first box changes, so that a failing read
// leaves all boxes as they were.
QStringList valuesFor(const data::Query &record, const QList<Fill> &fills)
{
    QStringList texts;
    for (const Fill &f : fills)
        texts << record.fieldByName(QLatin1String(f.field)).asString();
    return texts;
}

void fill(const QList<Fill> &fills, const QStringList &texts)
{
    for (qsizetype i = 0; i < fills.size(); ++i)
        fills[i].box->setText(texts[i]);
}

// The picker lists show their rows by nazev2, which the server joins with CONCAT
// and so gives as NULL when any part is NULL. Such a row shows the parts joined
// here instead, a missing part counting as the empty text.
QString partOf(const data::Query &row, const char *field)
{
    return row.fieldByName(QLatin1String(field)).asString();
}

QString partnerLine(const data::Query &row)
{
    return QStringList{partOf(row, "NAZEVPODNI"), partOf(row, "SIDLO"), partOf(row, "POSTA"),
                       partOf(row, "ICO")}
        .join(u' ');
}

QString itemLine(const data::Query &row)
{
    const QString line =
        QStringList{partOf(row, "NAZ_DRU"), partOf(row, "NAZ_ODRU"), partOf(row, "STUPEN")}.join(u' ');
    return partOf(row, "DALSIROZDE") == u"B" ? line + QStringLiteral(" BIO") : line;
}

using JoinParts = QString (*)(const data::Query &);

// Lets the user pick one record of list in the search dialog, by its nazev2. The
// list is open and the search component alive for the length of the pick only.
void pickInto(QObject *owner, data::Query &list, const JoinParts &joinParts, const QList<Fill> &fills)
{
    list.open();
    const auto closeList = qScopeGuard([&list] { list.close(); });
    data::Field &nazev2 = list.fieldByName(u"nazev2");
    nazev2.nullText = joinParts;

    const auto search = std::make_unique<TVuDBSearch>(owner);
    search->setSearchKind(skContext);
    search->setDataSet(&list);
    const OverrideCursor arrow(Qt::ArrowCursor); // whatever cursor was set before
    if (search->Execute(&nazev2, 500, QStringLiteral("převzít"), QString(), QString()))
        fill(fills, valuesFor(list, fills));
}

} // namespace

QString lotStamp(const QDateTime &at)
{
    return at.toString(QStringLiteral("yy-MM-dd-HH-mm"));
}

template <typename F> auto TFvstup::act(F handler)
{
    return action([this, handler = std::move(handler)] {
        if (!m_pending.settle(m_session.FDConnection1))
            handler();
    });
}

TFvstup::TFvstup(Session &session, ApplicationChooser &applications, QWidget *parent)
    : QDialog(parent), m_session(session), m_applications(applications), ui(std::make_unique<Ui::TFvstup>()),
      FDQuery4adresar(&session.FDConnection1, this), FDQuery4cenik(&session.FDConnection1, this)
{
    FDQuery4adresar.setObjectName(QStringLiteral("FDQuery4adresar"));
    FDQuery4adresar.sql() = {QStringLiteral("select ICO,NAZEVPODNI,SIDLO,ULICECISLO,PSC,POSTA,KODPAR,"),
                             QStringLiteral(" KOD_PLATCE,"),
                             QStringLiteral("CONCAT(NAZEVPODNI,' ',SIDLO,' ',POSTA,' ',ICO) AS nazev2"),
                             QStringLiteral(" from adresar"),
                             QStringLiteral("where LIC_VNITRO <> \"N\""),
                             QStringLiteral("order by nazev2")};
    FDQuery4cenik.setObjectName(QStringLiteral("FDQuery4cenik"));
    FDQuery4cenik.sql() = {
        QStringLiteral("select NOMENKLA, NAZEVOSIVA, MJ, STUPEN, DRUH,ODRUDA,"),
        QStringLiteral(" NAZ_DRU,NAZ_ODRU, DALSIROZDE,"),
        QStringLiteral("CONCAT(NAZ_DRU,' ',NAZ_ODRU,' ',stupen,IF(dalsirozde='B',' BIO','')) AS nazev2"),
        QStringLiteral(" from cenik"),
        QStringLiteral("where PRO_LABOR <> 'N' and druh < 2000"),
        QStringLiteral("and prace = ''"),
        QStringLiteral("  order by nazev2")};

    setFont(tahoma(11));
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(686, 265);

    for (QLabel *label :
         {ui->RxLabel1, ui->Label1, ui->RxLabel10, ui->RxLabel15, ui->RxLabel2, ui->Label17, ui->Label11})
        label->adjustSize();
    // EditPARTIECELA's limit would have no effect: only the program fills it.
    new TypingLimit(ui->EditROK, 4);
    new TypingLimit(ui->EditPODNIK, 4);
    // Enter on a focused button presses it (the application's rule); in a box it
    // does nothing, since no button is the default.
    ignoreEscape(this);

    connect(ui->suiButton15, &QPushButton::clicked, this, act([this] { suiButton15Click(); }));
    connect(ui->suiButton16, &QPushButton::clicked, this, guarded([this] { suiButton16Click(); }));
    connect(ui->BtnA, &QPushButton::clicked, this, act([this] { BtnAClick(); }));
    connect(ui->suiButton12, &QPushButton::clicked, this, act([this] { suiButton12Click(); }));
    connect(ui->suiButton19, &QPushButton::clicked, this, act([this] { suiButton19Click(); }));
}

TFvstup::~TFvstup() = default;

void TFvstup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The focus starts at the first control in tab order, later where it was left.
    (m_lastFocus ? m_lastFocus.data() : ui->EditSIDLO)->setFocus();
    runGuarded([this] { FormShow(); });
}

void TFvstup::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        m_lastFocus = focusWidget();
    QDialog::hideEvent(event);
}

QStringList TFvstup::columnNames()
{
    QStringList names{datumColumn};
    for (const Column &column : columns())
        names << column.name;
    return names;
}

bool TFvstup::load(int id)
{
    m_pending.settle(m_session.FDConnection1);
    Tag = id;
    m_shown.clear();
    if (Tag == 0)
        return true;
    const std::optional<StoredDelivery> stored =
        DeliveryWriter(m_session.FDConnection1).read(Tag, columnNames());
    if (!stored) {
        Mess_chyba(QStringLiteral("Návoz mezitím smazala jiná stanice."), QStringLiteral("Pozor."));
        return false;
    }
    m_shown = stored->values;
    m_shownDate = stored->datum;
    return true;
}

int TFvstup::open(int id)
{
    return load(id) ? exec() : Rejected;
}

void TFvstup::FormShow()
{
    if (Tag == 0) {
        const QDateTime at = now();
        ui->DateEdit1->setDate(at.date());
        ui->EditPARTIECELA->setText(lotStamp(at));
        return;
    }
    // A correction shows the row as read by its key; the address boxes keep their texts.
    ui->DateEdit1->setDate(m_shownDate);
    for (const Column &column : columns())
        (ui.get()->*column.box)->setText(m_shown.value(column.name).toString());
}

void TFvstup::suiButton15Click()
{
    if (ui->EditICO->text().isEmpty() && ui->EditNAZEVPODNI->text().isEmpty()) {
        Mess_chyba(QStringLiteral("Není vyplněn dodavatel."), QStringLiteral("Pozor."));
        ui->EditNAZEVPODNI->setFocus();
        return;
    }
    if (ui->EditNOMENKLA->text().isEmpty() && ui->EditNAZ_ODRU->text().isEmpty()) {
        Mess_chyba(QStringLiteral("Není vyplněna odrůda."), QStringLiteral("Pozor."));
        ui->EditNAZ_ODRU->setFocus();
        return;
    }

    DeliveryValues delivery{{datumColumn}, {VratDatumMy(ui->DateEdit1->date())}};
    for (const Column &column : columns()) {
        const QString text = (ui.get()->*column.box)->text();
        delivery.columns << column.name;
        // An empty box writes the empty text, never NULL.
        delivery.values << (column.number ? QVariant(wholeNumber(column.name, text)) : QVariant(text));
    }

    DeliveryWriter writer(m_session.FDConnection1);
    const auto whenLanded = [this] { close(); };
    if (Tag == 0)
        m_pending.run([&] { writer.insert(delivery); }, whenLanded);
    else if (!m_pending.run([&] { return writeCorrection(writer, delivery); }, whenLanded))
        return;
    close();
}

// Writes the correction unless another station has deleted or changed the row
// since it was shown. A changed row is overwritten only when the clerk agrees;
// the check is made again under the row's lock after every answer.
bool TFvstup::writeCorrection(DeliveryWriter &writer, const DeliveryValues &delivery)
{
    for (;;) {
        const DeliveryWriter::Correction correction = writer.correct(Tag, delivery, m_shown);
        switch (correction.outcome) {
        case DeliveryWriter::Correction::Outcome::Written:
            return true;
        case DeliveryWriter::Correction::Outcome::Deleted:
            Mess_chyba(QStringLiteral("Návoz mezitím smazala jiná stanice. Oprava nebyla zapsána."),
                       QStringLiteral("Pozor."));
            return false;
        case DeliveryWriter::Correction::Outcome::Changed:
            if (Mess_dotaz2(
                    QStringLiteral("Návoz mezitím změnila jiná stanice (%1).\rPřepsat jej hodnotami z okna?")
                        .arg(correction.changed.join(QStringLiteral(", "))),
                    QStringLiteral("POZOR")) != int(Button::Yes))
                return false;
            m_shown = correction.stored;
            break;
        }
    }
}

void TFvstup::suiButton16Click()
{
    close();
}

// The partner picker: the supplier's street and postcode stay.
void TFvstup::BtnAClick()
{
    pickInto(this, FDQuery4adresar, partnerLine,
             {{ui->EditICO, "ico"},
              {ui->EditNAZEVPODNI, "nazevpodni"},
              {ui->EditSIDLO, "sidlo"},
              {ui->EditPOSTA, "posta"},
              {ui->EditKODPAR, "kodpar"}});
}

// The item picker.
void TFvstup::suiButton12Click()
{
    pickInto(this, FDQuery4cenik, itemLine,
             {{ui->EditDRUH, "druh"},
              {ui->EditODRUDA, "odruda"},
              {ui->EditNAZ_DRU, "naz_dru"},
              {ui->EditNAZ_ODRU, "naz_odru"},
              {ui->EditSTUPEN, "stupen"},
              {ui->EditNOMENKLA, "nomenkla"},
              {ui->EditNAZEVOSIVA, "nazevosiva"}});
}

// The application picker: the application list gets the year (or the date box's
// year), the application and the IČO; a taken application fills every box but
// the date.
void TFvstup::suiButton19Click()
{
    QString year = ui->EditROK->text();
    if (year.isEmpty()) {
        // An empty date box hands no year rather than that of its null date.
        const QDate date = ui->DateEdit1->date();
        if (date != DateEdit::nullDate())
            year = QString::number(date.year());
    }
    const std::optional<ChosenApplication> chosen =
        m_applications.chooseApplication(year, ui->EditPARTIE->text(), ui->EditICO->text());
    if (!chosen)
        return;
    ui->EditROK->setText(chosen->rok);
    ui->EditPARTIE->setText(chosen->cisloPrih);
    ui->EditPODNIK->setText(chosen->podnik);
    ui->EditPARTIECELA->setText(strRight(ui->EditROK->text(), 2) + u'-' + ui->EditPODNIK->text() + u'-' +
                                ui->EditPARTIE->text());
    const QList<std::pair<QLineEdit *, QString>> boxes{{ui->EditICO, chosen->ico},
                                                       {ui->EditNAZEVPODNI, chosen->nazevPodni},
                                                       {ui->EditSIDLO, chosen->sidlo},
                                                       {ui->EditULICECISLO, chosen->uliceCislo},
                                                       {ui->EditPSC, chosen->psc},
                                                       {ui->EditPOSTA, chosen->posta},
                                                       {ui->EditKODPAR, chosen->kodPar},
                                                       {ui->EditNOMENKLA, chosen->nomenkla},
                                                       {ui->EditNAZEVOSIVA, chosen->nazevOsiva},
                                                       {ui->EditDRUH, chosen->druh},
                                                       {ui->EditODRUDA, chosen->odruda},
                                                       {ui->EditNAZ_DRU, chosen->nazDru},
                                                       {ui->EditNAZ_ODRU, chosen->nazOdru},
                                                       {ui->EditSTUPEN, chosen->stupen}};
    for (const auto &[box, text] : boxes)
        box->setText(text);
}

} // namespace vorlina
