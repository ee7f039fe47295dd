#pragma once

#include "reports/ReceiptOverview.h"
#include "reports/ReportTables.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <stdexcept>

class QComboBox;
class QPagedPaintDevice;
class QPrinter;
class QPrintPreviewWidget;

namespace vorlina {

// A print that failed; the message is Czech.
class ReportPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Draws the overview on A4 landscape pages: the chart on the first, the table
// (with its totals in bold and the crops' colours) on the pages after it, each
// page numbered. Throws ReportPrintError when the device takes no page.
void renderOverview(QPagedPaintDevice &device, const ReceiptOverview &overview, const TableData &table);

// Writes the overview as a PDF: a new file beside path, put under its name
// only when whole. Throws ReportPrintError.
void saveOverviewPdf(const QString &path, const ReceiptOverview &overview, const TableData &table);

// The overview's print preview, with Qt Print Support as the labels print:
// the system's printers (CUPS), "Tisknout" and "Uložit jako PDF", either of
// which closes it when done. Printing never touches the database.
class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ReportPreviewDialog(ReceiptOverview overview, TableData table, QWidget *parent = nullptr);
    ~ReportPreviewDialog() override;

    // The system's printers; a seam for tests.
    static std::function<QStringList()> &printerNames();
    // Where "Uložit jako PDF" writes; empty: the clerk cancelled. A seam for tests.
    static std::function<QString(QWidget *)> &askPdfPath();

private:
    void printClick();
    void savePdfClick();

    ReceiptOverview m_overview;
    TableData m_table;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_preview = nullptr;
    QComboBox *m_printerBox = nullptr;
};

} // namespace vorlina
