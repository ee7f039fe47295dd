#include "delivery/DeliveryEntryDialog.h"

#include "applications/ApplicationListDialog.h"
#include "common/AllOrNothing.h"
#include "common/MessageBoxes.h"
#include "common/Session.h"
#include "common/SqlDates.h"
#include "common/StringUtils.h"
#include "platform/data/Transaction.h"
#include "platform/sys/Cp1250.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/DialogKeys.h"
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

// A stored value as the comparison of a correction sees it: the text as stored,
// or null.
QVariant storedValue(const data::Field &field)
{
    return field.isNull() ? QVariant() : QVariant(field.asString());
}

} // namespace

QString lotStamp(const QDateTime &at)
{
    return at.toString(QStringLiteral("yy-MM-dd-HH-mm"));
}

TFvstup::TFvstup(Session &session, TFprih &applications, QWidget *parent)
    : QDialog(parent), m_session(session), m_applications(applications), ui(std::make_unique<Ui::TFvstup>()),
      FDQuery2(&session.FDConnection1), FDQuery4adresar(&session.FDConnection1, this),
      FDQuery4cenik(&session.FDConnection1, this)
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

    connect(ui->suiButton15, &QPushButton::clicked, this,
            guarded([this](auto &&...) { suiButton15Click(); }));
    connect(ui->suiButton16, &QPushButton::clicked, this,
            guarded([this](auto &&...) { suiButton16Click(); }));
    connect(ui->BtnA, &QPushButton::clicked, this, guarded([this](auto &&...) { BtnAClick(); }));
    connect(ui->suiButton12, &QPushButton::clicked, this,
            guarded([this](auto &&...) { suiButton12Click(); }));
    connect(ui->suiButton19, &QPushButton::clicked, this,
            guarded([this](auto &&...) { suiButton19Click(); }));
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

void TFvstup::FormShow()
{
    if (Tag == 0) {
        const QDateTime at = now();
        ui->DateEdit1->setDate(at.date());
        ui->EditPARTIECELA->setText(lotStamp(at));
        return;
    }
    // A correction shows the main list's current row; the address boxes keep their texts.
    const data::Query &list = m_session.FDQuery1;
    ui->DateEdit1->setDate(list.fieldByName(datumColumn).asDate());
    m_shown.clear();
    m_shown.insert(datumColumn, storedValue(list.fieldByName(datumColumn)));
    for (const Column &column : columns()) {
        (ui.get()->*column.box)->setText(list.fieldByName(column.name).asString());
        m_shown.insert(column.name, storedValue(list.fieldByName(column.name)));
    }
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

    QStringList names{datumColumn};
    QList<QVariant> values{VratDatumMy(ui->DateEdit1->date())};
    for (const Column &column : columns()) {
        const QString text = (ui.get()->*column.box)->text();
        names << column.name;
        // An empty box writes the empty text, never NULL.
        values << (column.number ? QVariant(wholeNumber(column.name, text)) : QVariant(text));
    }

    // A text longer than its column is refused here, whatever the server's mode
    // would make of it; so is a character the connection's code page cannot hold.
    FDQuery2.close();
    FDQuery2.clearParams();
    FDQuery2.sql() = {QStringLiteral("select ") + names.join(QStringLiteral(", ")),
                      QStringLiteral("from pp_bedny"), QStringLiteral("where 1 = 0")};
    FDQuery2.open();
    QList<int> sizes;
    for (const QString &name : names)
        sizes << FDQuery2.fieldByName(name).size();
    FDQuery2.close();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (values[i].typeId() != QMetaType::QString)
            continue;
        qsizetype length = 0;
        try {
            length = cp1250::encode(values[i].toString()).size();
        } catch (const EncodingError &e) {
            refuse(QStringLiteral("Sloupec %1: %2").arg(names[i], QString::fromUtf8(e.what())));
        }
        if (sizes[i] > 0 && length > sizes[i])
            refuse(
                QStringLiteral("Text „%1“ je pro sloupec %2 příliš dlouhý: má %3 znaků, vejde se nejvýše %4.")
                    .arg(values[i].toString(), names[i])
                    .arg(length)
                    .arg(sizes[i]));
    }

    if (Tag == 0) {
        FDQuery2.sql() = {QStringLiteral("insert into pp_bedny (") + names.join(QStringLiteral(", ")) + u')',
                          QStringLiteral("values (:") + names.join(QStringLiteral(", :")) + u')'};
    } else {
        QStringList assignments;
        for (const QString &name : names)
            assignments << name + QStringLiteral(" = :") + name;
        FDQuery2.sql() = {QStringLiteral("update pp_bedny set ") + assignments.join(QStringLiteral(", ")),
                          QStringLiteral("where id = :id")};
        FDQuery2.setParam(QStringLiteral("id"), Tag);
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        FDQuery2.setParam(names[i], values[i]);
    if (Tag == 0)
        FDQuery2.execSql();
    else if (!writeCorrection(names))
        return;
    close();
}

// Writes the prepared correction unless another station has deleted or changed
// the row since it was shown. A changed row is overwritten only when the clerk
// agrees; the check is made again under the row's lock after every answer.
bool TFvstup::writeCorrection(const QStringList &names)
{
    enum class Outcome { Written, Deleted, Changed };
    for (;;) {
        QStringList differing;
        QHash<QString, QVariant> stored;
        const Outcome outcome = allOrNothing(m_session.FDConnection1, [&](data::Transaction &transaction) {
            data::Query row(&m_session.FDConnection1);
            row.sql() << QStringLiteral("select ") + names.join(QStringLiteral(", "))
                      << QStringLiteral("from pp_bedny") << QStringLiteral("where id = :id for update");
            row.setParam(QStringLiteral("id"), Tag);
            row.open();
            if (row.isEmpty())
                return Outcome::Deleted;
            for (const QString &name : names) {
                stored.insert(name, storedValue(row.fieldByName(name)));
                if (stored.value(name) != m_shown.value(name))
                    differing << name;
            }
            if (!differing.isEmpty())
                return Outcome::Changed;
            FDQuery2.execSql();
            transaction.commit();
            return Outcome::Written;
        });
        switch (outcome) {
        case Outcome::Written:
            return true;
        case Outcome::Deleted:
            Mess_chyba(QStringLiteral("Návoz mezitím smazala jiná stanice. Oprava nebyla zapsána."),
                       QStringLiteral("Pozor."));
            return false;
        case Outcome::Changed:
            if (Mess_dotaz2(
                    QStringLiteral("Návoz mezitím změnila jiná stanice (%1).\rPřepsat jej hodnotami z okna?")
                        .arg(differing.join(QStringLiteral(", "))),
                    QStringLiteral("POZOR")) != int(Button::Yes))
                return false;
            m_shown = stored;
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
    TFprih &applications = m_applications;
    QString year = ui->EditROK->text();
    if (year.isEmpty()) {
        // An empty date box hands no year rather than that of its null date.
        const QDate date = ui->DateEdit1->date();
        if (date != DateEdit::nullDate())
            year = QString::number(date.year());
    }
    applications.EditROK()->setText(year);
    applications.EditPARTIE()->setText(ui->EditPARTIE->text());
    applications.EditICO()->setText(ui->EditICO->text());
    if (applications.exec() != 1)
        return;

    // A list whose rebuild failed (the list window has shown the error) gives nothing.
    const data::Query &chosen = *applications.FDQuery1;
    if (!chosen.active())
        return;
    const QList<Fill> application{
        {ui->EditROK, "rok"}, {ui->EditPARTIE, "cislo_prih"}, {ui->EditPODNIK, "podnik"}};
    const QList<Fill> supplierAndItem{{ui->EditICO, "ico"},
                                      {ui->EditNAZEVPODNI, "NAZEVPODNI"},
                                      {ui->EditSIDLO, "SIDLO"},
                                      {ui->EditULICECISLO, "ULICECISLO"},
                                      {ui->EditPSC, "PSC"},
                                      {ui->EditPOSTA, "POSTA"},
                                      {ui->EditKODPAR, "KODPAR"},
                                      {ui->EditNOMENKLA, "NOMENKLA"},
                                      {ui->EditNAZEVOSIVA, "NAZEVOSIVA"},
                                      {ui->EditDRUH, "DRUH"},
                                      {ui->EditODRUDA, "ODRUDA"},
                                      {ui->EditNAZ_DRU, "NAZ_DRU"},
                                      {ui->EditNAZ_ODRU, "NAZ_ODRU"},
                                      {ui->EditSTUPEN, "STU_MNO_TX"}};
    const QStringList applicationTexts = valuesFor(chosen, application);
    const QStringList supplierAndItemTexts = valuesFor(chosen, supplierAndItem);

    fill(application, applicationTexts);
    ui->EditPARTIECELA->setText(strRight(ui->EditROK->text(), 2) + u'-' + ui->EditPODNIK->text() + u'-' +
                                ui->EditPARTIE->text());
    fill(supplierAndItem, supplierAndItemTexts);
}

} // namespace vorlina
