/*
 * Leads from a delivery or a typed range of crate numbers to the print preview. Both ways only
 * collect labels and then meet in preview(), which checks the layouts, encodes the barcodes,
 * reports those that failed and opens the dialog. Every reason to stop is told to the clerk in a
 * message, apart from cancelling the range dialog, which ends quietly.
 */
#include "labels/LabelPrinting.h"

#include "common/FileUtils.h"
#include "common/MessageBoxes.h"
#include "common/Session.h"
#include "labels/DeliveryLabels.h"
#include "labels/LabelPreviewDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace vorlina {

namespace {

const QString caption = QStringLiteral("Štítky");

QString joined(const QList<int> &numbers)
{
    QStringList texts;
    for (const int n : numbers)
        texts << QString::number(n);
    return texts.join(QStringLiteral(", "));
}

} // namespace

CrateRangeDialog::CrateRangeDialog(QWidget *parent) : QDialog(parent), m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("FstitkyCisel"));
    setWindowTitle(QStringLiteral("Štítky čísel beden"));
    auto *label = new QLabel(QStringLiteral("Čísla beden (např. 100–199)"), this);
    label->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("EditRozsah"));
    m_edit->setMaxLength(30);
    auto *tisk = new QPushButton(QStringLiteral("Tisk"), this);
    tisk->setObjectName(QStringLiteral("Tisk"));
    // Enter in the field already calls TiskClick() through returnPressed. If the buttons were
    // auto-default, the dialog would also press one of them on the same key.
    tisk->setAutoDefault(false);
    auto *zpet = new QPushButton(QStringLiteral("Zpět"), this);
    zpet->setObjectName(QStringLiteral("Zpet"));
    zpet->setAutoDefault(false);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(tisk);
    buttons->addWidget(zpet);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(tisk, &QPushButton::clicked, this, [this] { TiskClick(); });
    connect(zpet, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { TiskClick(); });
}

void CrateRangeDialog::TiskClick()
{
    try {
        // The range is stored only when parsing succeeds, so after an accepted dialog range()
        // holds two ends in order. On an error the dialog stays open with the text selected, ready
        // to be typed over.
        m_range = parseCrateRange(m_edit->text());
    } catch (const std::invalid_argument &e) {
        Mess_chyba(QString::fromUtf8(e.what()), QStringLiteral("Štítky čísel beden"));
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    accept();
}

LabelPrinting::LabelPrinting(Session &session, QWidget *parent) : m_session(session), m_parent(parent) {}

// The checks run from the general to the particular: a delivery that is gone stops at once, while
// crates held by another delivery are only announced and the remaining labels go on to the
// preview.
void LabelPrinting::printDeliveryLabels(int id)
{
    const DeliveryLabels delivery = DeliveryLabels::read(m_session.FDConnection1, id, m_session.cisloPC);
    if (!delivery.found) {
        Mess_info(QStringLiteral("Návoz mezitím smazala jiná stanice."), caption);
        return;
    }
    if (!delivery.takenOver.isEmpty())
        Mess_info(QStringLiteral("Bedny %1 drží podle skladu jiný návoz; jejich štítky se netisknou.")
                      .arg(joined(delivery.takenOver)),
                  caption);
    if (delivery.labels.isEmpty()) {
        Mess_info(QStringLiteral("U návozu nejsou uloženy žádné bedny, není co tisknout."), caption);
        return;
    }
    preview(delivery.labels);
}

void LabelPrinting::printCrateNumberLabels()
{
    CrateRangeDialog ask(m_parent);
    if (ask.exec() != QDialog::Accepted)
        return;
    // The dialog object still exists after exec(), so its range can be read here.
    preview(crateNumberLabels(ask.range().first, ask.range().second));
}

void LabelPrinting::preview(const QList<CrateLabel> &labels)
{
    const LabelLayouts layouts = LabelLayouts::read(fileProgramPath() + QStringLiteral("vorlina.ini"));
    // Both layouts are checked, not just the chosen one, because the clerk can switch between them
    // in the preview. The first problem found stops everything before any barcode is encoded.
    for (const LabelLayout &layout : {layouts.roll, layouts.sheet})
        if (const QString problem = layout.problem(); !problem.isEmpty()) {
            Mess_chyba(QStringLiteral("Rozvržení štítků ve vorlina.ini nelze použít: %1").arg(problem),
                       caption);
            return;
        }
    // Failed barcodes do not stop the preview: their labels are still shown and printed, without
    // the code.
    PreparedLabels prepared = prepareLabels(labels);
    if (!prepared.problems.isEmpty()) {
        // A reason common to many labels is named a few times, not for each.
        constexpr qsizetype shown = 8;
        QStringList lines = prepared.problems.mid(0, shown);
        // With 20 problems the message has eight of them and a last line counting the other 12.
        if (prepared.problems.size() > shown)
            lines << QStringLiteral("… a dalších %1 kódů.").arg(prepared.problems.size() - shown);
        Mess_chyba(lines.join(u'\r'), caption);
    }
    // The preview belongs above whichever modal window is open now, or it could end up behind it;
    // with none open, it gets the parent given at construction.
    QWidget *parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_parent;
    // The labels are moved into the dialog, so prepared must not be used for them afterwards.
    LabelPreviewDialog dialog(std::move(prepared.labels), layouts, parent);
    dialog.exec();
}

} // namespace vorlina
