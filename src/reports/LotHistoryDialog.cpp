/*
 * Shows the history of one lot in a table with a summary line above it. Reading a lot replaces
 * both the history and the table data built from it, and the rows on screen, the activated crate
 * and the export all draw on that stored pair. They therefore stay with the lot last read, even
 * while the box already holds another text. A lot passed in by the caller is read when the window
 * is shown, not before.
 */
#include "reports/LotHistoryDialog.h"

#include "common/MessageBoxes.h"
#include "common/Session.h"
#include "platform/ui/Guard.h"
#include "reports/ExportProgress.h"
#include "reports/ReportWidgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vorlina {

namespace {

// Index of the crate number in the rows that lotHistoryTable builds. It steers both the right
// alignment and the crate opened from a row, so it must move along with the table's columns.
constexpr int crateColumn = 3;

} // namespace

LotHistoryDialog::LotHistoryDialog(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_lot(new QLineEdit(this)), m_summary(new QLabel(this)),
      m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("FhistoriePartie"));
    setWindowTitle(QStringLiteral("Historie partie"));
    auto *label = new QLabel(QStringLiteral("Partie"), this);
    label->setBuddy(m_lot);
    m_lot->setObjectName(QStringLiteral("EditPartie"));
    m_lot->setMaxLength(40);
    auto *zobrazit = reportButton(QStringLiteral("Zobrazit"), "Zobrazit", this);
    m_export = reportButton(QStringLiteral("Export…"), "Export", this);
    auto *zavrit = reportButton(QStringLiteral("Zavřít"), "Zavrit", this);
    m_summary->setObjectName(QStringLiteral("Souhrn"));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText);

    m_table->setObjectName(QStringLiteral("Tabulka"));
    m_table->setAccessibleName(QStringLiteral("Návozy a bedny partie"));
    m_table->setToolTip(QStringLiteral("Enter nebo dvojklik na řádku bedny: Najít bednu"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(m_lot, 1);
    top->addWidget(zobrazit);
    top->addStretch();
    top->addWidget(m_export);
    top->addWidget(zavrit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_summary);
    layout->addWidget(m_table, 1);
    resize(900, 560);
    // Nothing has been read yet; showHistory enables the button once there are rows.
    m_export->setEnabled(false);

    connect(zobrazit, &QPushButton::clicked, this, action([this] { ZobrazitClick(); }));
    connect(m_lot, &QLineEdit::returnPressed, this, action([this] { ZobrazitClick(); }));
    connect(m_table, &QAbstractItemView::activated, this,
            action([this](const QModelIndex &index) { crateActivated(index.row()); }));
    connect(m_export, &QPushButton::clicked, this, guarded([this] { ExportClick(); }));
    connect(zavrit, &QPushButton::clicked, this, &QDialog::reject);
}

int LotHistoryDialog::openLot(const QString &lot)
{
    m_lot->setText(lot);
    // Must be set before exec(), which shows the window and so triggers showEvent.
    m_readOnShow = !lot.trimmed().isEmpty();
    return exec();
}

void LotHistoryDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_lot->setFocus();
    if (!m_readOnShow)
        return;
    // Cleared before the read, so a further show event, or one arriving while a message box is
    // open, does not read the lot again.
    m_readOnShow = false;
    runAction([this] { ZobrazitClick(); });
}

void LotHistoryDialog::ZobrazitClick()
{
    const QString lot = m_lot->text();
    if (lot.trimmed().isEmpty()) {
        Mess_info(QStringLiteral("Zadejte partii."), windowTitle());
        m_lot->setFocus();
        return;
    }
    OverrideCursor wait(Qt::WaitCursor);
    // The history is read in full before anything on screen changes: when the read throws, the
    // former table, summary and export data stay together.
    showHistory(readLotHistory(m_session.FDConnection1, lot));
}

void LotHistoryDialog::showHistory(const LotHistory &history)
{
    m_history = history;
    // Kept as a member because the export and the activated row use it by index; row r of the
    // widget is row r of this table.
    m_shown = lotHistoryTable(history);
    startTable(*m_table, m_shown);
    // setItem does nothing for a row beyond the count, so the rows must exist before the cells are
    // filled.
    m_table->setRowCount(int(m_shown.rows.size()));
    // Relies on lotHistoryTable placing the unlisted crates last, one row each: 12 rows with 2
    // unlisted crates start the red ones at row 10.
    const int unlistedFrom = int(m_shown.rows.size() - history.unlisted.size());
    QFont bold = m_table->font();
    bold.setBold(true);
    for (int r = 0; r < m_shown.rows.size(); ++r) {
        const QVariantList &cells = m_shown.rows[r];
        for (int c = 0; c < cells.size(); ++c) {
            // Dates are written in the Czech order without padding, such as 5.3.2024, whatever the
            // system's locale.
            const QString text = cells[c].typeId() == QMetaType::QDate
                                     ? cells[c].toDate().toString(QStringLiteral("d.M.yyyy"))
                                     : cells[c].toString();
            auto *item = new QTableWidgetItem(text);
            if (c == crateColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (r >= unlistedFrom) {
                item->setFont(bold);
                item->setForeground(QColor(0xb0, 0x00, 0x00));
            }
            // The table takes ownership of the item.
            m_table->setItem(r, c, item);
        }
    }
    m_table->resizeColumnsToContents();

    QString summary;
    if (history.deliveries.isEmpty() && history.unlisted.isEmpty()) {
        summary = QStringLiteral("Partii %1 neuvádí žádný návoz a sklad ji u žádné bedny neeviduje.")
                      .arg(history.lot);
    } else {
        summary =
            QStringLiteral("Partie %1: %2, %3; drží ji nyní %4 z nich")
                .arg(history.lot, deliveriesText(history.deliveries.size()), cratesText(history.crateCount()))
                .arg(history.count(CrateNow::ThisLot));
        // States with a count of zero are left out. With 20 listed crates, of which 12 hold the
        // lot, 5 are free and 3 hold another, the sentence ends "12 z nich, volných 5, s jinou
        // partií 3."
        QStringList others;
        if (const int n = history.count(CrateNow::Free))
            others << QStringLiteral("volných %1").arg(n);
        if (const int n = history.count(CrateNow::OtherLot))
            others << QStringLiteral("s jinou partií %1").arg(n);
        if (const int n = history.count(CrateNow::Unknown))
            others << QStringLiteral("neznámého stavu %1").arg(n);
        if (!others.isEmpty())
            summary += QStringLiteral(", ") + others.join(QStringLiteral(", "));
        summary += u'.';
        if (!history.unlisted.isEmpty())
            summary += QStringLiteral(" Pozor: %1 s touto partií podle skladu neuvádí žádný návoz (na konci, "
                                      "červeně).")
                           .arg(cratesText(history.unlisted.size()));
    }
    m_summary->setText(summary);
    m_export->setEnabled(!m_shown.rows.isEmpty());
}

void LotHistoryDialog::crateActivated(int row)
{
    if (!onCrate || row < 0 || row >= m_shown.rows.size())
        return;
    // value() gives an invalid variant when the row is too short. The type check then turns it
    // away, as it does a cell without a number, instead of opening crate 0.
    const QVariant crate = m_shown.rows[row].value(crateColumn);
    if (crate.typeId() == QMetaType::LongLong)
        onCrate(int(crate.toLongLong()));
}

void LotHistoryDialog::ExportClick()
{
    if (!m_history)
        return;
    // The lot becomes part of a file name, so everything but letters, digits and hyphens turns
    // into an underscore: "A/12.3" gives "A_12_3". The stored lot itself stays as it is.
    QString name = m_history->lot;
    for (QChar &c : name)
        if (!c.isLetterOrNumber() && c != u'-')
            c = u'_';
    exportWithProgress(this, m_shown, QStringLiteral("historie-partie-") + name);
}

} // namespace vorlina
