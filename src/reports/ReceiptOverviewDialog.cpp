/*
 * Lets the clerk choose a range, reads it and shows the same overview as a table, a chart and a
 * line of summary. A read ends in showOverview, a refused range in showProblem, and both set the
 * table, chart, summary and buttons together. m_overview and m_shown hold what was last read;
 * export and print work from them and not from the date boxes. The first read waits for the first
 * show event, so a caller can still change the range after construction.
 */
#include "reports/ReceiptOverviewDialog.h"

#include "common/MessageBoxes.h"
#include "common/Session.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Guard.h"
#include "reports/ExportProgress.h"
#include "reports/ReceiptChart.h"
#include "reports/ReportPrinting.h"
#include "reports/ReportWidgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace vorlina {

namespace {

// The date a box holds; invalid when it is empty. Throws for a text that is no date.
QDate boxDate(const DateEdit &box)
{
    const QDate date = box.date();
    // The box marks emptiness with its own null date; as an invalid QDate it is refused by
    // rangeProblem as a missing date.
    return date == DateEdit::nullDate() ? QDate() : date;
}

QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

ReceiptOverviewDialog::ReceiptOverviewDialog(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_from(new DateEdit(this)), m_to(new DateEdit(this)),
      m_summary(new QLabel(this)), m_table(new QTableWidget(this)), m_chart(new ReceiptChart(this))
{
    setObjectName(QStringLiteral("FprehledPrijmu"));
    setWindowTitle(QStringLiteral("Přehled příjmu"));
    m_from->setObjectName(QStringLiteral("EditOd"));
    m_to->setObjectName(QStringLiteral("EditDo"));
    m_from->setAccessibleName(QStringLiteral("Datum od"));
    m_to->setAccessibleName(QStringLiteral("Datum do"));
    auto *fromLabel = new QLabel(QStringLiteral("Od"), this);
    auto *toLabel = new QLabel(QStringLiteral("do"), this);
    fromLabel->setBuddy(m_from);
    toLabel->setBuddy(m_to);
    auto *zobrazit = reportButton(QStringLiteral("Zobrazit"), "Zobrazit", this);
    m_export = reportButton(QStringLiteral("Export…"), "Export", this);
    m_print = reportButton(QStringLiteral("Tisk…"), "Tisk", this);
    auto *zavrit = reportButton(QStringLiteral("Zavřít"), "Zavrit", this);
    m_summary->setObjectName(QStringLiteral("Souhrn"));
    m_summary->setWordWrap(true);

    m_table->setObjectName(QStringLiteral("Tabulka"));
    m_table->setAccessibleName(QStringLiteral("Příjem po dnech a druzích"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();

    auto *range = new QHBoxLayout;
    range->addWidget(fromLabel);
    range->addWidget(m_from);
    range->addWidget(toLabel);
    range->addWidget(m_to);
    range->addWidget(zobrazit);
    range->addStretch();
    range->addWidget(m_export);
    range->addWidget(m_print);
    range->addWidget(zavrit);
    auto *split = new QSplitter(this);
    split->addWidget(m_table);
    split->addWidget(m_chart);
    // Width gained by resizing goes to the chart, at index 1.
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(m_summary);
    layout->addWidget(split, 1);
    resize(1180, 640);

    const QDate today = QDate::currentDate();
    setRange(seasonStart(today), today);
    // Nothing has been read yet, so there is nothing to export or print until showOverview enables
    // the buttons.
    m_export->setEnabled(false);
    m_print->setEnabled(false);

    // Reading needs the connection and goes through action; export and print use what is already
    // in memory and go through guarded.
    connect(zobrazit, &QPushButton::clicked, this, action([this] { ZobrazitClick(); }));
    connect(m_from, &QLineEdit::returnPressed, this, action([this] { ZobrazitClick(); }));
    connect(m_to, &QLineEdit::returnPressed, this, action([this] { ZobrazitClick(); }));
    connect(m_export, &QPushButton::clicked, this, guarded([this] { ExportClick(); }));
    connect(m_print, &QPushButton::clicked, this, guarded([this] { TiskClick(); }));
    connect(zavrit, &QPushButton::clicked, this, &QDialog::reject);
}

// Only fills the boxes; the table and chart keep the old range until ZobrazitClick runs.
void ReceiptOverviewDialog::setRange(const QDate &from, const QDate &to)
{
    m_from->setDate(from);
    m_to->setDate(to);
}

void ReceiptOverviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window gets a show event each time it is shown again, and a repeated read would replace
    // what the clerk is looking at.
    if (m_read)
        return;
    // Set before the read, so a read that fails is not started again by the next show event.
    m_read = true;
    runAction([this] { ZobrazitClick(); });
}

void ReceiptOverviewDialog::ZobrazitClick()
{
    QDate from, to;
    // boxDate throws for a text that is no date; the clerk sees that text's message in the same
    // way as a refused range.
    try {
        from = boxDate(*m_from);
        to = boxDate(*m_to);
    } catch (const std::runtime_error &e) {
        showProblem(QString::fromUtf8(e.what()));
        return;
    }
    // readReceiptOverview makes the same check but throws; asking here first turns the refusal
    // into a message.
    if (const std::optional<QString> problem = rangeProblem(from, to)) {
        showProblem(*problem);
        return;
    }
    OverrideCursor wait(Qt::WaitCursor);
    // The read finishes before the display changes. If it throws, showOverview is not called and
    // the previous overview stays, still matching m_overview and m_shown.
    showOverview(readReceiptOverview(m_session.FDConnection1, from, to));
}

void ReceiptOverviewDialog::showProblem(const QString &text)
{
    // The data goes first and the message box comes last, so while the box is open the window
    // already shows no old figures and offers no export of them.
    m_overview.reset();
    m_shown = TableData();
    // clear() removes the items and headers but keeps the dimensions, hence the two counts set to
    // 0.
    m_table->clear();
    m_table->setRowCount(0);
    m_table->setColumnCount(0);
    m_chart->setMessage(text);
    m_summary->setText(text);
    m_export->setEnabled(false);
    m_print->setEnabled(false);
    Mess_chyba(text, windowTitle());
}

void ReceiptOverviewDialog::showOverview(const ReceiptOverview &overview)
{
    // Kept together with m_shown, from the same overview: export and print take the dates from one
    // and the cells from the other.
    m_overview = overview;
    m_shown = overviewTable(overview);
    m_chart->setOverview(overview);
    startTable(*m_table, m_shown);
    if (overview.isEmpty()) {
        m_table->setRowCount(0);
        m_summary->setText(overview.emptyText());
        m_export->setEnabled(false);
        m_print->setEnabled(false);
        return;
    }
    const QLocale czech(QLocale::Czech);
    m_table->setRowCount(int(m_shown.rows.size()));
    QFont bold = m_table->font();
    bold.setBold(true);
    // A crop's colour can depend on the crops before it, so the whole list is passed, not one name
    // at a time.
    const QHash<QString, QColor> colours = cropColours(overview.crops);
    for (int r = 0; r < m_shown.rows.size(); ++r) {
        const QVariantList &cells = m_shown.rows[r];
        // Rows from totalsFrom on are totals: bold, and without a swatch, since their second cell
        // is not looked up as a crop.
        const bool total = r >= m_shown.totalsFrom;
        const QString crop = total ? QString() : cells[1].toString();
        for (int c = 0; c < cells.size(); ++c) {
            QString text;
            // The type of the value picks its format. A count has to be a qint64 to get Czech
            // grouping, as 12345 becomes 12 345; a plain int would fall through to toString.
            if (cells[c].typeId() == QMetaType::QDate)
                text = cells[c].toDate().toString(QStringLiteral("d.M.yyyy"));
            else if (cells[c].typeId() == QMetaType::LongLong)
                text = czech.toString(cells[c].toLongLong());
            else
                text = cells[c].toString();
            auto *item = new QTableWidgetItem(text);
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 1 && !total)
                item->setIcon(swatch(colours.value(crop)));
            if (total)
                item->setFont(bold);
            // The table takes ownership of the item.
            m_table->setItem(r, c, item);
        }
    }
    // Has to follow the filling, because the widths come from the contents and the minimum width
    // below adds them up.
    m_table->resizeColumnsToContents();
    // Every column in view beside the chart.
    m_table->setMinimumWidth(m_table->horizontalHeader()->length() +
                             m_table->verticalScrollBar()->sizeHint().width() + 2 * m_table->frameWidth());
    // dayTotals has an entry for each day of the range, so 10 days with deliveries on 7 of them
    // give 3.
    int emptyDays = 0;
    for (const ReceiptCount &day : overview.dayTotals)
        emptyDays += day.deliveries == 0 ? 1 : 0;
    // The three texts are put in by one arg call, so nothing inside them can be taken for a
    // placeholder.
    QString summary = QStringLiteral("%1: %2, %3")
                          .arg(czechRange(overview.from, overview.to), deliveriesText(overview.deliveries),
                               cratesText(overview.crates));
    if (emptyDays > 0)
        summary += QStringLiteral("; dnů bez návozu: %1").arg(emptyDays);
    m_summary->setText(summary + u'.');
    m_export->setEnabled(true);
    m_print->setEnabled(true);
}

void ReceiptOverviewDialog::ExportClick()
{
    if (!m_overview)
        return;
    exportWithProgress(
        this, m_shown,
        QStringLiteral("prehled-prijmu-%1-%2")
            .arg(m_overview->from.toString(Qt::ISODate), m_overview->to.toString(Qt::ISODate)));
}

void ReceiptOverviewDialog::TiskClick()
{
    if (!m_overview)
        return;
    // The preview takes its arguments by value and so draws from its own copies.
    ReportPreviewDialog preview(*m_overview, m_shown, this);
    preview.exec();
}

} // namespace vorlina
