#pragma once

#include "labels/CrateLabel.h"
#include "labels/LabelLayout.h"

#include <QPrintPreviewDialog>
#include <functional>

class QComboBox;
class QPrintPreviewWidget;

namespace vorlina {

// The labels' print preview: the layout can be changed in its tool bar, which
// also chooses the printer, prints ("Tisknout") and saves a PDF ("Uložit jako
// PDF"). A finished print or PDF closes it (accepted). Printing never touches
// the database.
class LabelPreviewDialog : public QPrintPreviewDialog {
    Q_OBJECT
public:
    LabelPreviewDialog(QList<PreparedLabel> labels, const LabelLayouts &layouts, QWidget *parent = nullptr);

    const LabelLayout &labelLayout() const;
    void chooseLayout(LabelLayout::Kind kind);

    // The system's printers (CUPS); a seam for tests.
    static std::function<QStringList()> &printerNames();
    // Where "Uložit jako PDF" writes; empty: the clerk cancelled. A seam for tests.
    static std::function<QString(QWidget *)> &askPdfPath();

private:
    void paint(QPrinter *printer);
    void layoutChosen();
    void printClick();
    void savePdfClick();

    QList<PreparedLabel> m_labels;
    LabelLayouts m_layouts;
    QComboBox *m_layoutBox = nullptr;
    QComboBox *m_printerBox = nullptr;
    QPrintPreviewWidget *m_preview = nullptr;
};

} // namespace vorlina
