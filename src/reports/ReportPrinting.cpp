/*
 * Draws an overview on A4 landscape pages, the chart on the first and the table on the rest, and
 * offers the result as a preview, a print or a PDF. renderOverview does the drawing for all three,
 * so they share layout and page breaks as far as the device's resolution allows. It reports
 * failure by throwing ReportPrintError. The preview's handlers for printing and saving catch that,
 * show the reason and leave the dialog open; they close it only after success.
 */
#include "reports/ReportPrinting.h"

#include "common/MessageBoxes.h"
#include "platform/ui/Guard.h"
#include "platform/ui/PrinterBar.h"
#include "reports/ReceiptChart.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QToolBar>
#include <QVBoxLayout>

namespace vorlina {

namespace {

const QString caption = QStringLiteral("Přehled příjmu");

// Used for the preview's printer and again in renderOverview, so each device gets the same sheet
// and margins.
QPageLayout pageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Millimeter);
}

QString cellText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return czechDate(value.toDate());
    case QMetaType::LongLong:
        return QLocale(QLocale::Czech).toString(value.toLongLong());
    default:
        return value.toString();
    }
}

void footer(QPainter &painter, const QRectF &page, int number, int pages, const QString &title)
{
    // Measured with the painter's current font on its own device, so callers must set the regular
    // font before calling.
    const double line = QFontMetricsF(painter.font(), painter.device()).height();
    const QRectF box(page.left(), page.bottom() - line, page.width(), line);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Strana %1 z %2").arg(number).arg(pages));
}

} // namespace

// The device must not be painting yet: the page layout is set first, and the page size is then
// read from the painter.
void renderOverview(QPagedPaintDevice &device, const ReceiptOverview &overview, const TableData &table)
{
    if (!device.setPageLayout(pageLayout()))
        throw ReportPrintError("Stránku A4 na šířku nelze nastavit.");
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportPrintError("Tisk nelze zahájit.");
    QFont font(QStringLiteral("Liberation Sans"), 9);
    font.setStyleStrategy(QFont::PreferOutline);
    painter.setFont(font);
    // Metrics for the device, not the screen. All distances below derive from them, so the
    // proportions hold at any resolution.
    const QFontMetricsF fm(font, &device);
    const double line = fm.height() * 1.35;
    const QRectF page = QRectF(painter.viewport());
    // Leaves room for the footer. With a font height of 40, line is 54 and the body ends 81 above
    // the bottom; the footer takes 40 of that and the rest is a gap.
    const QRectF body = page.adjusted(0, 0, 0, -line * 1.5);
    const QString title = QStringLiteral("Přehled příjmu %1").arg(czechRange(overview.from, overview.to));

    // Rows of the table that fit on one page below its title row.
    const int perPage = std::max(1, int((body.height() - line * 2) / line));
    // Rounds up. A body of 2000 with a line of 54 holds 35 rows, after two lines are set aside for
    // the titles and some slack; 80 rows then need (80 + 34) / 35 = 3 pages, 4 with the chart. An
    // empty table still gets one page with its titles.
    const int tablePages = std::max(1, int((table.rows.size() + perPage - 1) / perPage));
    const int pages = 1 + tablePages;

    ReceiptChart::paint(painter, body, &overview, overview.emptyText());
    footer(painter, page, 1, pages, title);

    // Columns: the date, the crop (widest), the two counts right-aligned.
    const double widths[] = {0.16, 0.52, 0.16, 0.16};
    const QHash<QString, QColor> colours = cropColours(overview.crops);
    for (int p = 0; p < tablePages; ++p) {
        // Called before each table page and not after it, because the chart fills page 1 and a
        // call at the end would leave a blank sheet. Hence p + 2 as the page number.
        if (!device.newPage())
            throw ReportPrintError(QStringLiteral("Stránku %1 nelze začít.").arg(p + 2).toStdString());
        double y = body.top();
        QFont bold = font;
        bold.setBold(true);
        painter.setFont(bold);
        double x = body.left();
        for (int c = 0; c < table.header.size() && c < 4; ++c) {
            const double w = body.width() * widths[c];
            // Half a font height is left free on the right, so right-aligned numbers do not touch
            // the next column.
            painter.drawText(QRectF(x, y, w - fm.height() * 0.5, line),
                             (c >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                             table.header[c].title);
            x += w;
        }
        y += line;
        painter.drawLine(QPointF(body.left(), y), QPointF(body.right(), y));
        // With 35 rows to a page, p = 1 draws rows 35 to 69; the last page stops at the end of the
        // table.
        for (int r = p * perPage; r < table.rows.size() && r < (p + 1) * perPage; ++r) {
            // Set for each row, as the titles or a total may have left the painter bold. A
            // negative totalsFrom makes no row bold.
            painter.setFont(table.totalsFrom >= 0 && r >= table.totalsFrom ? bold : font);
            const QVariantList &cells = table.rows[r];
            x = body.left();
            for (int c = 0; c < cells.size() && c < 4; ++c) {
                const double w = body.width() * widths[c];
                QRectF box(x, y, w - fm.height() * 0.5, line);
                if (c == 1 && r < table.totalsFrom) {
                    // Centred in the row: with a font height of 40 the square is 28 wide and
                    // starts 13 below the top of a 54 high line. The text then moves right by
                    // 44.8, while its right edge stays.
                    const double swatch = fm.height() * 0.7;
                    painter.fillRect(QRectF(x, y + (line - swatch) / 2, swatch, swatch),
                                     colours.value(cells[c].toString()));
                    box.adjust(swatch * 1.6, 0, 0, 0);
                }
                painter.drawText(box, (c >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                                 cellText(cells[c]));
                x += w;
            }
            y += line;
        }
        // The last row may have been a bold total, and the footer takes the painter's font for
        // both measuring and drawing.
        painter.setFont(font);
        footer(painter, page, p + 2, pages, title);
    }
    // Ended explicitly, because the painter's destructor could not report that finishing the
    // output failed.
    if (!painter.end())
        throw ReportPrintError("Tisk se nepodařilo dokončit.");
}

void saveOverviewPdf(const QString &path, const ReceiptOverview &overview, const TableData &table)
{
    // QSaveFile writes beside the target and replaces it only on commit. If renderOverview throws,
    // commit is never reached and a file already at path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportPrintError(
            QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(path, file.errorString()).toStdString());
    {
        // The writer lives only inside this block, so it is gone before commit closes the file it
        // writes to.
        QPdfWriter pdf(&file);
        // Set before rendering, since the metrics there follow the resolution.
        pdf.setResolution(300);
        pdf.setCreator(QStringLiteral("Vorlina"));
        pdf.setTitle(QStringLiteral("Přehled příjmu %1").arg(czechRange(overview.from, overview.to)));
        renderOverview(pdf, overview, table);
    }
    if (!file.commit())
        throw ReportPrintError(
            QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(path, file.errorString()).toStdString());
}

// Hands out a reference to the one stored function, so assigning to it replaces the source of
// names for dialogs built afterwards; the constructor asks only once.
std::function<QStringList()> &ReportPreviewDialog::printerNames()
{
    static std::function<QStringList()> names = [] { return QPrinterInfo::availablePrinterNames(); };
    return names;
}

// Replaceable in the same way, but looked up at each save.
std::function<QString(QWidget *)> &ReportPreviewDialog::askPdfPath()
{
    static std::function<QString(QWidget *)> ask = [](QWidget *parent) {
        QString path =
            QFileDialog::getSaveFileName(parent, QStringLiteral("Uložit jako PDF"),
                                         QStringLiteral("prehled-prijmu.pdf"), QStringLiteral("PDF (*.pdf)"));
        // A cancelled dialog gives an empty path, which has to stay empty because savePdfClick
        // tests for it. Otherwise the extension is added when absent: prehled becomes prehled.pdf,
        // while PREHLED.PDF is kept.
        if (!path.isEmpty() && !path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        return path;
    };
    return ask;
}

ReportPreviewDialog::ReportPreviewDialog(ReceiptOverview overview, TableData table, QWidget *parent)
    : QDialog(parent), m_overview(std::move(overview)), m_table(std::move(table)),
      m_printer(std::make_unique<QPrinter>())
{
    setObjectName(QStringLiteral("FprehledTisk"));
    setWindowTitle(QStringLiteral("Přehled příjmu – náhled tisku"));
    // The preview is laid out by Qt's PDF engine and needs no installed printer; printClick
    // creates a separate QPrinter for the real print.
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setPageLayout(pageLayout());
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("Nahled"));

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBarTisk"));
    // The first pair of parentheses fetches the stored function, the second calls it.
    const PrinterBar printing = addPrinterBar(bar, printerNames()(), QPrinterInfo::defaultPrinterName());
    m_printerBox = printing.printer;
    QAction *close = bar->addAction(QStringLiteral("Zavřít"));
    close->setObjectName(QStringLiteral("ActZavrit"));
    // Lets the keyboard reach the button with Tab.
    bar->widgetForAction(close)->setFocusPolicy(Qt::StrongFocus);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(bar);
    rows->addWidget(m_preview, 1);
    resize(1000, 720);

    // Emitted whenever the preview needs its pages, so rendering can run many times and uses only
    // the dialog's own copies of the data.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        runGuarded([&] { renderOverview(*printer, m_overview, m_table); });
    });
    connect(printing.print, &QAction::triggered, this, guarded([this] { printClick(); }));
    connect(printing.pdf, &QAction::triggered, this, guarded([this] { savePdfClick(); }));
    connect(close, &QAction::triggered, this, &QDialog::reject);
}

// Members are destroyed before the base class deletes child widgets, so left to its parent the
// preview would outlive m_printer.
ReportPreviewDialog::~ReportPreviewDialog()
{
    // The preview draws on m_printer: it goes first.
    delete m_preview;
}

void ReportPreviewDialog::printClick()
{
    if (!m_printerBox->isEnabled()) {
        Mess_info(QStringLiteral("Na této stanici není nainstalována žádná tiskárna. Přehled lze uložit "
                                 "tlačítkem „Uložit jako PDF“."),
                  caption);
        return;
    }
    const QString name = m_printerBox->currentText();
    QPrinter target(QPrinter::HighResolution);
    target.setPrinterName(name);
    target.setDocName(QStringLiteral("Přehled příjmu"));
    try {
        // A printer the system no longer knows turns the QPrinter into a PDF
        // printer without a file: that is no print.
        if (!target.isValid() || target.outputFormat() != QPrinter::NativeFormat ||
            target.printerName() != name)
            throw ReportPrintError(QStringLiteral("Tiskárna %1 není dostupná.").arg(name).toStdString());
        // Reached only when the target is confirmed to be the chosen native printer.
        renderOverview(target, m_overview, m_table);
        if (target.printerState() == QPrinter::Error)
            throw ReportPrintError("Tiskárna ohlásila chybu.");
    } catch (const ReportPrintError &error) {
        // The message was stored as UTF-8 by toStdString, so fromUtf8 brings the Czech letters
        // back. Returning without accept lets the clerk choose another printer.
        Mess_chyba(QStringLiteral("Přehled se nevytiskl: %1").arg(QString::fromUtf8(error.what())), caption);
        return;
    }
    accept();
}

void ReportPreviewDialog::savePdfClick()
{
    const QString path = askPdfPath()(this);
    if (path.isEmpty())
        return;
    try {
        saveOverviewPdf(path, m_overview, m_table);
    } catch (const ReportPrintError &error) {
        Mess_chyba(QStringLiteral("Přehled se neuložil: %1").arg(QString::fromUtf8(error.what())), caption);
        return;
    }
    // Reached only after the file has been committed; a failed save leaves the preview open for
    // another path.
    accept();
}

} // namespace vorlina
