#pragma once

#include <QString>

class QPushButton;
class QTableWidget;
class QWidget;

namespace vorlina {

class TableData;

// A button of the report windows: its object name, and Enter in a box does
// not press it.
QPushButton *reportButton(const QString &text, const char *name, QWidget *parent);

// Empties the table and gives it the columns of data with their titles, and
// no rows yet.
void startTable(QTableWidget &table, const TableData &data);

} // namespace vorlina
