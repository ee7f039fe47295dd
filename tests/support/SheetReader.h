#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vorlina::test {

// One cell of an .xlsx sheet as the file holds it.
struct SheetCell {
    QString type;         // "n" a number, "inlineStr" or "s" a text, "" an empty cell
    QString value;        // the number as written, or the text
    QString numberFormat; // the cell's number format ("d.m.yyyy" for a date), empty for General
    bool bold = false;
};
using SheetRow = QList<SheetCell>;

// The sheets of an .xlsx workbook, read by unzip from its XML: the names, and
// the rows of one sheet by its number (1 the first), each row as long as its
// last cell. Fails the test (ADD_FAILURE) and returns nothing when the file is
// no readable workbook.
QStringList xlsxSheetNames(const QString &path);
QList<SheetRow> readXlsxSheet(const QString &path, int sheet = 1);

// A .csv file's rows as Czech spreadsheets read it: a UTF-8 byte-order mark
// first, ';' between cells, CR LF after each row, "" a quote inside a quoted
// cell. Fails the test when the mark or the line ends are missing.
QList<QStringList> readCsv(const QString &path);

} // namespace vorlina::test
