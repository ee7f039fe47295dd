/*
 * Fills a tool bar with a printer list and two actions, then hands back the pointers; nothing is
 * connected here, so the caller must attach the print and PDF work.
 */
#include "platform/ui/PrinterBar.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QToolBar>

namespace vorlina {

PrinterBar addPrinterBar(QToolBar *bar, const QStringList &printers, const QString &preferred)
{
    auto *label = new QLabel(QStringLiteral(" Tiskárna: "), bar);
    auto *box = new QComboBox(bar);
    box->setObjectName(QStringLiteral("ComboTiskarna"));
    // With no printers the box's current text is this notice, not a printer's name; both actions
    // stay enabled.
    if (printers.isEmpty()) {
        box->addItem(QStringLiteral("žádná tiskárna není nainstalována"));
        box->setEnabled(false);
    } else {
        box->addItems(printers);
        // An unknown preferred name leaves the first printer selected.
        if (printers.contains(preferred))
            box->setCurrentText(preferred);
    }
    label->setBuddy(box);
    bar->addWidget(label);
    bar->addWidget(box);

    QAction *print = bar->addAction(QStringLiteral("Tisknout"));
    print->setObjectName(QStringLiteral("ActTisknout"));
    QAction *pdf = bar->addAction(QStringLiteral("Uložit jako PDF"));
    pdf->setObjectName(QStringLiteral("ActUlozitPdf"));
    // Tool bar buttons take no focus by default; these are reached with Tab.
    for (QAction *action : {print, pdf})
        bar->widgetForAction(action)->setFocusPolicy(Qt::StrongFocus);
    // The bar owns all three objects, so these pointers are valid only while it lives.
    return {box, print, pdf};
}

} // namespace vorlina
