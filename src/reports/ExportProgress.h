#pragma once

#include "reports/TableExport.h"

#include <QString>
#include <functional>

class QWidget;

namespace vorlina {

// Export as the windows start it: asks where to save (an .xlsx workbook or a
// .csv file), writes on a thread of its own behind a progress bar with
// "Zrušit", and tells the clerk what came of it. A cancelled or failed export
// leaves no file under the chosen name. Returns the file written; empty when
// none was (not chosen, cancelled, failed).
QString exportWithProgress(QWidget *parent, const ExportSource &source, const QString &suggestedName);

// Where to save; empty: the clerk cancelled. A seam for tests.
std::function<QString(QWidget *parent, const QString &suggestedName)> &askExportPath();

} // namespace vorlina
