#pragma once

#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QToolBar;

namespace vorlina {

// The part of a print preview's tool bar that every preview has alike: the
// printer (" Tiskárna: ", the preferred one chosen when it is there, or a
// disabled "žádná tiskárna není nainstalována"), "Tisknout" and "Uložit jako
// PDF", both reached with Tab.
struct PrinterBar {
    QComboBox *printer;
    QAction *print;
    QAction *pdf;
};

PrinterBar addPrinterBar(QToolBar *bar, const QStringList &printers, const QString &preferred);

} // namespace vorlina
