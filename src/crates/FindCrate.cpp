/*
 * Asks the clerk for a crate number and, in a second dialog, for one of the deliveries that list a
 * crate. Neither dialog queries the database: the deliveries and the stock row are handed in
 * already read. Each keeps its answer for the caller to fetch once the dialog was accepted, the
 * number in m_crate and the delivery as the table's current row.
 */
#include "crates/FindCrate.h"

#include "common/MessageBoxes.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace vorlina {

namespace {

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // In a QDialog push buttons are auto-default, so Enter in the number box would also click one
    // of them. NajitClick could then run twice for one Enter, once from returnPressed and once
    // from the click.
    b->setAutoDefault(false);
    return b;
}

} // namespace

FindCrateDialog::FindCrateDialog(QWidget *parent) : QDialog(parent), m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("FnajitBednu"));
    setWindowTitle(QStringLiteral("Najít bednu"));
    auto *label = new QLabel(QStringLiteral("Číslo bedny"), this);
    label->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("EditCislo"));
    auto *najit = button(QStringLiteral("Najít"), "Najit", this);
    auto *zpet = button(QStringLiteral("Zpět"), "Zpet", this);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(najit);
    buttons->addWidget(zpet);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(najit, &QPushButton::clicked, this, [this] { NajitClick(); });
    connect(zpet, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the box is "Najít", as a scanner ends a number.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { NajitClick(); });
}

void FindCrateDialog::NajitClick()
{
    try {
        // On a refused text parseCrateNumber throws before the assignment, so m_crate stays -1.
        m_crate = parseCrateNumber(m_edit->text());
    } catch (const std::invalid_argument &e) {
        // The exception carries its Czech text as UTF-8, so it is decoded as such.
        Mess_chyba(QString::fromUtf8(e.what()), QStringLiteral("Chyba"));
        m_edit->setFocus();
        // With the refused text selected, the next number typed or scanned replaces it instead of
        // being appended.
        m_edit->selectAll();
        return;
    }
    accept();
}

CrateDeliveriesDialog::CrateDeliveriesDialog(int crate, const QList<CrateDelivery> &deliveries,
                                             const std::optional<CrateRow> &stock, QWidget *parent)
    : QDialog(parent), m_deliveries(deliveries), m_table(new QTableWidget(int(deliveries.size()), 3, this))
{
    setObjectName(QStringLiteral("FbednaNavozy"));
    setWindowTitle(QStringLiteral("Bedna %1").arg(crate));
    // The sentence is put in last because it can contain a lot's text: a "%2" in there would
    // otherwise be taken for a marker by a later arg().
    auto *label = new QLabel(QStringLiteral("Bedna %1 je v seznamu %2 návozů. %3")
                                 .arg(crate)
                                 .arg(deliveries.size())
                                 .arg(CrateStock::sentence(stock)),
                             this);
    label->setWordWrap(true);

    m_table->setObjectName(QStringLiteral("Navozy"));
    m_table->setAccessibleName(QStringLiteral("Návozy s bednou %1").arg(crate));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("datum"), QStringLiteral("partie"), QStringLiteral("dodavatel")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Table row n shows m_deliveries[n], and chosenId relies on that, so the table must not be
    // sorted on its own.
    for (int row = 0; row < deliveries.size(); ++row) {
        const CrateDelivery &d = deliveries[row];
        m_table->setItem(row, 0, new QTableWidgetItem(d.datum.toString(QStringLiteral("d.M.yyyy"))));
        m_table->setItem(row, 1, new QTableWidgetItem(d.partie));
        m_table->setItem(row, 2, new QTableWidgetItem(d.dodavatel));
    }
    m_table->resizeColumnsToContents();
    // Preselects the first delivery, so "Převzít" has a choice from the start. With no deliveries
    // there is no such cell and the current row stays -1.
    m_table->setCurrentCell(0, 0);

    auto *prevzit = button(QStringLiteral("Převzít"), "Prevzit", this);
    auto *zpet = button(QStringLiteral("Zpět"), "Zpet", this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(prevzit);
    buttons->addWidget(zpet);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(520, 260);

    connect(prevzit, &QPushButton::clicked, this, &QDialog::accept);
    connect(zpet, &QPushButton::clicked, this, &QDialog::reject);
    // Enter or a double click on a row takes it, as "Převzít".
    connect(m_table, &QAbstractItemView::activated, this, &QDialog::accept);
    m_table->setFocus();
}

int CrateDeliveriesDialog::chosenId() const
{
    const int row = m_table->currentRow();
    // Gives 0 when no row is current. The current row survives "Zpět", so an id comes back after a
    // cancel too: the caller has to check the dialog's result first.
    return row >= 0 && row < m_deliveries.size() ? m_deliveries[row].id : 0;
}

} // namespace vorlina
