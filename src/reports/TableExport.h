#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vorlina {

// One column of an exported table: its title and its width in characters.
struct ExportColumn {
    QString title;
    double width = 12;
};

// A table to export, read row by row. The export may run on a thread of its
// own: cells() must only read what nothing changes meanwhile.
class ExportSource {
public:
    virtual ~ExportSource() = default;
    virtual QString sheetName() const = 0;
    virtual QList<ExportColumn> columns() const = 0;
    virtual qint64 rowCount() const = 0;
    // The cells of a row, one per column: a QString (text), a qint64 (whole
    // number), a double (number), a QDate (date), or null (an empty cell).
    virtual void cells(qint64 row, QVariantList &out) const = 0;
};

enum class ExportFormat { Xlsx, Csv };

// By the file's extension (.xlsx or .csv, in any case); none for another.
std::optional<ExportFormat> exportFormatOf(const QString &path);

// What failed, in Czech, naming the file.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How far the export has come; false cancels it.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

// Writes the table to path: a sheet of an .xlsx workbook (libxlsxwriter in
// constant-memory mode: what it holds does not grow with the rows; a title
// row, dates as dates, numbers as numbers; past a sheet's 1,048,575 rows the
// table goes on on another sheet), or .csv (UTF-8 with a byte-order mark, ";"
// between cells, CR LF, dates as d.M.yyyy, decimal comma; a text that starts
// with =, +, - or @ gets an apostrophe before it, so that no spreadsheet takes
// it for a formula). It writes a new file beside path and puts it under the
// name only when it is whole, so a cancel or a failure leaves path as it was.
// progress is asked every few thousand rows. Returns false when cancelled;
// throws ExportError.
bool writeExport(const ExportSource &source, const QString &path, ExportFormat format,
                 const ExportProgress &progress = {});

// A date as a spreadsheet's serial day number (days since 30 December 1899).
double spreadsheetDay(const QDate &date);

} // namespace vorlina
