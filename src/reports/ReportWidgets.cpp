/*
 * Small helpers for the report windows, which make a button and reset a table to a TableData's
 * columns.
 */
#include "reports/ReportWidgets.h"

#include "reports/ReportTables.h"

#include <QPushButton>
#include <QTableWidget>

namespace vorlina {

QPushButton *reportButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

void startTable(QTableWidget &table, const TableData &data)
{
    table.clear();
    // clear removes the cells and titles but keeps the table's dimensions, so the old rows are
    // dropped separately; the columns must exist before their titles are set.
    table.setRowCount(0);
    table.setColumnCount(int(data.header.size()));
    QStringList titles;
    for (const ExportColumn &column : data.header)
        titles << column.title;
    table.setHorizontalHeaderLabels(titles);
}

} // namespace vorlina
