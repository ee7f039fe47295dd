/*
 * Writes an ExportSource to disk as .xlsx or .csv, so that the target's name only ever receives a
 * finished file. writeExport makes an empty temporary file in the target's directory, has
 * writeXlsx or writeCsv fill it, and then commits it by a rename. Both writers take the columns
 * first and pull one row at a time into a reused list, asking progress now and then. A refusal
 * comes back as false and a failure as ExportError; either way FileBeside's destructor removes the
 * temporary file. Error messages name the target, not the temporary path.
 */
#include "reports/TableExport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace vorlina {

namespace {

// Rows between two questions to progress.
constexpr qint64 progressStep = 4096;
// A sheet's rows, the title row included, and the length of a cell's text.
constexpr qint64 sheetRows = 1048576;
constexpr qsizetype maxCellText = 32767;

[[noreturn]] void fail(const QString &message)
{
    throw ExportError(message.toStdString());
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file beside the target, made with the usual permissions (0666 less
// the umask), removed again unless it has been put under the target's name.
class FileBeside {
public:
    explicit FileBeside(const QString &target) : m_target(target)
    {
        const QFileInfo info(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            // The leading dot hides the file. The 40 random bits are written in base 36 and padded
            // with zeros to ten characters, so a.csv may give ".a.csv.007x9w2abc.tmp".
            const QString name =
                QStringLiteral(".%1.%2.tmp")
                    .arg(info.fileName())
                    .arg(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 10, 36, QChar(u'0'));
            m_path = info.dir().filePath(name);
            // O_EXCL makes open fail when the name is taken, so no existing file is reused. The
            // descriptor is closed at once because the writers open the file again by its path.
            const int fd =
                ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            // Only a taken name is worth another attempt; a missing folder or a lack of permission
            // would fail each time. When the constructor throws, the destructor does not run, but
            // no file has been made by then.
            if (errno != EEXIST)
                fail(QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(target, systemError(errno)));
        }
        fail(QStringLiteral("Soubor %1 nelze zapsat: ve složce nelze založit dočasný soubor.").arg(target));
    }
    ~FileBeside()
    {
        if (!m_done)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    FileBeside(const FileBeside &) = delete;
    FileBeside &operator=(const FileBeside &) = delete;

    const QString &path() const { return m_path; }

    // Synced to disk, then put under the target's name in one step.
    void commit()
    {
        // The writers have closed the file, so it is opened again just for fsync. Syncing comes
        // before the rename; the other way round, a power cut could leave the target's name on
        // incomplete data.
        const QByteArray from = QFile::encodeName(m_path);
        const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            fail(QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(m_target, systemError(error)));
        }
        ::close(fd);
        // Both names are in one directory and so on one file system, as rename requires; an
        // existing target is replaced.
        if (::rename(from.constData(), QFile::encodeName(m_target).constData()) != 0)
            fail(QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(m_target, systemError(errno)));
        // Set only once the rename has succeeded, so after a failed commit the destructor still
        // removes the temporary file.
        m_done = true;
    }

private:
    QString m_target;
    QString m_path;
    bool m_done = false;
};

// Takes zero-based positions. Letters have no zero digit, hence the c - 1: column 25 gives Z,
// column 26 AA and column 27 AB, so row 1, column 27 is "AB2".
QString cellName(qint64 row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// ---- .xlsx -------------------------------------------------------------------

class Workbook {
public:
    Workbook(const QString &path, const QString &target)
        : m_target(target), m_tmpdir(QFile::encodeName(QFileInfo(path).absolutePath()))
    {
        // The rows wait in temporary files beside the target, not in memory,
        // nor in a /tmp that may be memory.
        lxw_workbook_options options{};
        // In this mode the library holds only the current row, so cells must be written in row
        // order, the titles first and then the data downwards.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book)
            fail(QStringLiteral("Soubor %1 nelze zapsat: sešit nelze založit.").arg(target));
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "d.m.yyyy");
    }
    // A workbook not closed (cancelled, failed) is dropped without writing.
    ~Workbook()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // A sheet with the title row; rows of data to come.
    void addSheet(const QString &name, const QList<ExportColumn> &columns, qint64 dataRows)
    {
        m_sheet = workbook_add_worksheet(m_book, name.toUtf8().constData());
        if (!m_sheet)
            fail(QStringLiteral("Soubor %1 nelze zapsat: list „%2“ nelze založit.").arg(m_target, name));
        for (int c = 0; c < columns.size(); ++c)
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), columns[c].width, nullptr);
        worksheet_freeze_panes(m_sheet, 1, 0);
        // The titles are row 0, so the last data row has the index dataRows: 10 rows fill 1 to 10.
        // Without columns, size() - 1 would be -1 and wrap in the unsigned column type.
        if (!columns.isEmpty())
            worksheet_autofilter(m_sheet, 0, 0, lxw_row_t(dataRows), lxw_col_t(columns.size() - 1));
        for (int c = 0; c < columns.size(); ++c)
            text(0, c, columns[c].title, m_bold);
    }

    // row and column are zero-based places in the sheet added last; shownRow serves only the error
    // messages. An empty value or an invalid date leaves the cell unwritten.
    void cell(qint64 row, int column, const QVariant &value, qint64 shownRow)
    {
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            return;
        case QMetaType::QDate: {
            const QDate date = value.toDate();
            // Spreadsheets count a 29 February 1900 that never existed, so day numbers agree with
            // the calendar only from 1 March 1900, which is 61. Earlier dates are written as text.
            if (date.isValid() && date >= QDate(1900, 3, 1))
                check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), spreadsheetDay(date),
                                             m_date),
                      shownRow, column);
            else if (date.isValid())
                text(row, column, date.toString(QStringLiteral("d.M.yyyy")), nullptr, shownRow);
            return;
        }
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double:
            // A sheet stores numbers as doubles, so whole numbers are exact up to 2^53.
            check(
                worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value.toDouble(), nullptr),
                shownRow, column);
            return;
        default:
            text(row, column, value.toString(), nullptr, shownRow);
        }
    }

    // Writes the file; the workbook is gone after it.
    void close()
    {
        const lxw_error error = workbook_close(m_book);
        // workbook_close frees the workbook even when it fails. The pointer is cleared before fail
        // can throw, or the destructor would free it a second time.
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            fail(QStringLiteral("Soubor %1 nelze zapsat: %2.")
                     .arg(m_target, QString::fromUtf8(lxw_strerror(error))));
    }

private:
    void text(qint64 row, int column, const QString &value, lxw_format *format, qint64 shownRow = 0)
    {
        // Tested before the library is called, so the message can give the cell, its length and
        // the way out. The length is counted in UTF-16 units.
        if (value.size() > maxCellText)
            fail(QStringLiteral("Soubor %1 nelze zapsat: buňka %2 má %3 znaků, sešit jich pojme v buňce "
                                "nejvýše %4. Uložte tabulku jako CSV.")
                     .arg(m_target, cellName(shownRow, column))
                     .arg(value.size())
                     .arg(maxCellText));
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), value.toUtf8().constData(),
                                     format),
              shownRow, column);
    }

    void check(lxw_error error, qint64 row, int column)
    {
        if (error != LXW_NO_ERROR)
            fail(QStringLiteral("Soubor %1 nelze zapsat: buňka %2: %3.")
                     .arg(m_target, cellName(row, column), QString::fromUtf8(lxw_strerror(error))));
    }

    QString m_target;
    QByteArray m_tmpdir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_date = nullptr;
};

bool writeXlsx(const ExportSource &source, const QString &path, const QString &target,
               const ExportProgress &progress)
{
    const QList<ExportColumn> columns = source.columns();
    const qint64 total = source.rowCount();
    // One row of each sheet goes to the titles, leaving 1048575 for data: 1500000 rows make a
    // first sheet of 1048575 and a second of 451425.
    constexpr qint64 perSheet = sheetRows - 1;
    Workbook book(path, target);
    QVariantList cells;
    qint64 row = 0;
    // The test for sheet 1 gives an empty source a sheet with its titles.
    for (int sheet = 1; sheet == 1 || row < total; ++sheet) {
        const qint64 rows = std::min(perSheet, total - row);
        const QString name =
            sheet == 1 ? source.sheetName() : QStringLiteral("%1 (%2)").arg(source.sheetName()).arg(sheet);
        // A sheet name may have at most 31 characters.
        book.addSheet(name.left(31), columns, rows);
        for (qint64 at = 1; at <= rows; ++at, ++row) {
            // row runs on across the sheets while at starts again at 1 on each. Progress is asked
            // before rows 0, 4096, 8192 and so on; returning here leaves the book unclosed, so its
            // destructor drops it.
            if (row % progressStep == 0 && progress && !progress(row, total))
                return false;
            cells.clear();
            source.cells(row, cells);
            for (int c = 0; c < columns.size() && c < cells.size(); ++c)
                book.cell(at, c, cells[c], at);
        }
    }
    // The last chance to cancel, as close puts the whole file together without asking.
    if (progress && !progress(total, total))
        return false;
    book.close();
    return true;
}

// ---- .csv --------------------------------------------------------------------

void appendCsvText(QString &line, const QString &text)
{
    QString value = text;
    // A spreadsheet could take text with such a start for a formula, so an apostrophe marks it as
    // text: "-5" becomes "'-5". Values of a numeric type do not pass through here and keep their
    // minus.
    if (!value.isEmpty() && (value[0] == u'=' || value[0] == u'+' || value[0] == u'-' || value[0] == u'@'))
        value.prepend(u'\'');
    // Quotes are needed where the text would break the field or the line, and for outer spaces,
    // which a reader might trim.
    const bool quote = value.contains(u';') || value.contains(u'"') || value.contains(u'\r') ||
                       value.contains(u'\n') ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quote) {
        line += value;
        return;
    }
    line += u'"';
    // Quotes inside are doubled, so 5" x is written as "5"" x".
    line += QString(value).replace(u'"', QStringLiteral("\"\""));
    line += u'"';
}

void appendCsvCell(QString &line, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return;
    case QMetaType::QDate:
        if (value.toDate().isValid())
            line += value.toDate().toString(QStringLiteral("d.M.yyyy"));
        return;
    case QMetaType::LongLong:
    case QMetaType::Int:
        line += QString::number(value.toLongLong());
        return;
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding noise, so 0.1 gives 0,1. The decimal
        // comma needs no quoting because fields are separated by semicolons.
        line += QString::number(value.toDouble(), 'g', 15).replace(u'.', u',');
        return;
    default:
        appendCsvText(line, value.toString());
    }
}

bool writeCsv(const ExportSource &source, const QString &path, const QString &target,
              const ExportProgress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(target, file.errorString()));
    // QFile buffers its output, so a full disk may show only in a later write or in the flush at
    // the end.
    const auto write = [&](const QString &line) {
        const QByteArray bytes = line.toUtf8();
        if (file.write(bytes) != bytes.size())
            fail(QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(target, file.errorString()));
    };
    const QList<ExportColumn> columns = source.columns();
    // The byte order mark lets spreadsheets recognise the file as UTF-8; it must precede the first
    // title.
    QString line = QStringLiteral("\uFEFF");
    for (int c = 0; c < columns.size(); ++c) {
        if (c > 0)
            line += u';';
        appendCsvText(line, columns[c].title);
    }
    line += QStringLiteral("\r\n");
    write(line);
    const qint64 total = source.rowCount();
    QVariantList cells;
    for (qint64 row = 0; row < total; ++row) {
        if (row % progressStep == 0 && progress && !progress(row, total))
            return false;
        cells.clear();
        source.cells(row, cells);
        line.clear();
        for (int c = 0; c < columns.size(); ++c) {
            // The separator is written even when the row has too few cells, so each line has as
            // many fields as the title line.
            if (c > 0)
                line += u';';
            if (c < cells.size())
                appendCsvCell(line, cells[c]);
        }
        line += QStringLiteral("\r\n");
        write(line);
    }
    if (progress && !progress(total, total))
        return false;
    // Forces out the buffered rest while an error can still be reported; otherwise a shortened
    // file could be committed.
    if (!file.flush())
        fail(QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(target, file.errorString()));
    file.close();
    return true;
}

} // namespace

std::optional<ExportFormat> exportFormatOf(const QString &path)
{
    // Takes what follows the last dot, in either case: "navozy.2024.XLSX" gives xlsx. Any other
    // ending, or none, gives no format.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx")
        return ExportFormat::Xlsx;
    if (suffix == u"csv")
        return ExportFormat::Csv;
    return std::nullopt;
}

double spreadsheetDay(const QDate &date)
{
    // Day 0 is 30 December 1899, so 1 March 1900 is 61.
    return double(QDate(1899, 12, 30).daysTo(date));
}

bool writeExport(const ExportSource &source, const QString &path, ExportFormat format,
                 const ExportProgress &progress)
{
    // The rename would fail on a folder too, but only after the whole export had been written.
    if (QFileInfo(path).isDir())
        fail(QStringLiteral("Soubor %1 nelze zapsat: je to složka.").arg(path));
    FileBeside file(path);
    const bool written = format == ExportFormat::Xlsx ? writeXlsx(source, file.path(), path, progress)
                                                      : writeCsv(source, file.path(), path, progress);
    // Cancelled: without commit the target stays as it was.
    if (!written)
        return false;
    file.commit();
    return true;
}

} // namespace vorlina
