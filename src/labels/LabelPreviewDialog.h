#pragma once

#include "labels/CrateLabel.h"
#include "labels/LabelLayout.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPrintPreviewWidget;

namespace vorlina {

// The labels' print preview: the pages in the chosen layout, with the
// preview's own tool bar (fit, zoom, pages, page views) and the labels' bar
// below it, which chooses the layout and the printer, prints ("Tisknout") and
// saves a PDF ("Uložit jako PDF"). Before printing, a printer that lacks the
// layout's page or cannot reach all of the labels is named. A finished print
// or PDF closes it (accepted). Printing never touches the database.
class LabelPreviewDialog : public QDialog {
    Q_OBJECT
public:
    LabelPreviewDialog(QList<PreparedLabel> labels, const LabelLayouts &layouts, QWidget *parent = nullptr);
    ~LabelPreviewDialog() override;

    const LabelLayout &labelLayout() const;
    void chooseLayout(LabelLayout::Kind kind);

    // The system's printers (CUPS); a seam for tests.
    static std::function<QStringList()> &printerNames();
    // Where "Uložit jako PDF" writes; empty: the clerk cancelled. A seam for tests.
    static std::function<QString(QWidget *)> &askPdfPath();

private:
    void onTrigger(QAction *action, std::function<void()> act);
    void addPreviewBar();
    void addLabelsBar();
    void paint(QPrinter *printer);
    void layoutChosen();
    void showState();
    void zoomTyped();
    void pageTyped();
    void printClick();
    void savePdfClick();

    QList<PreparedLabel> m_labels;
    LabelLayouts m_layouts;
    // The preview draws on a PDF printer: no printer's margins in the picture.
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_preview = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLineEdit *m_pageEdit = nullptr;
    QLabel *m_pageCount = nullptr;
    QAction *m_fitWidth = nullptr, *m_fitPage = nullptr;
    QAction *m_first = nullptr, *m_previous = nullptr, *m_next = nullptr, *m_last = nullptr;
    QComboBox *m_layoutBox = nullptr;
    QComboBox *m_printerBox = nullptr;
};

} // namespace vorlina
