#include "labels/LabelPreviewDialog.h"

#include "common/MessageBoxes.h"
#include "labels/LabelRenderer.h"
#include "platform/ui/Guard.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>

namespace vorlina {

namespace {

const QString caption = QStringLiteral("Štítky");

QString previewText(const char *text)
{
    return QCoreApplication::translate("QPrintPreviewDialog", text);
}

} // namespace

std::function<QStringList()> &LabelPreviewDialog::printerNames()
{
    static std::function<QStringList()> names = [] { return QPrinterInfo::availablePrinterNames(); };
    return names;
}

std::function<QString(QWidget *)> &LabelPreviewDialog::askPdfPath()
{
    static std::function<QString(QWidget *)> ask = [](QWidget *parent) {
        QString path =
            QFileDialog::getSaveFileName(parent, QStringLiteral("Uložit jako PDF"),
                                         QStringLiteral("stitky.pdf"), QStringLiteral("PDF (*.pdf)"));
        if (!path.isEmpty() && !path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        return path;
    };
    return ask;
}

LabelPreviewDialog::LabelPreviewDialog(QList<PreparedLabel> labels, const LabelLayouts &layouts,
                                       QWidget *parent)
    : QPrintPreviewDialog(parent), m_labels(std::move(labels)), m_layouts(layouts)
{
    setObjectName(QStringLiteral("Fstitky"));
    setWindowTitle(QStringLiteral("Štítky beden – náhled"));
    m_preview = findChild<QPrintPreviewWidget *>();
    QToolBar *previewBar = findChild<QToolBar *>();

    // The layout sets the page: the dialog's own printing, page set-up and
    // orientation are replaced by the station's printers and layouts.
    const QStringList replaced = {previewText("Print"), previewText("Page setup"), previewText("Portrait"),
                                  previewText("Landscape")};
    for (QAction *action : previewBar->actions())
        if (replaced.contains(action->text()))
            action->setVisible(false);

    // A bar of their own beside the preview's, so that no window width hides them.
    auto *rows = qobject_cast<QBoxLayout *>(QDialog::layout());
    QToolBar *toolbar = rows ? new QToolBar(this) : previewBar;
    if (rows) {
        toolbar->setObjectName(QStringLiteral("ToolBarStitky"));
        rows->insertWidget(rows->indexOf(previewBar) + 1, toolbar);
    }
    auto *layoutLabel = new QLabel(QStringLiteral(" Rozvržení: "), toolbar);
    m_layoutBox = new QComboBox(toolbar);
    m_layoutBox->setObjectName(QStringLiteral("ComboRozvrzeni"));
    m_layoutBox->addItem(m_layouts.roll.description(), int(LabelLayout::Kind::Roll));
    m_layoutBox->addItem(m_layouts.sheet.description(), int(LabelLayout::Kind::Sheet));
    m_layoutBox->setCurrentIndex(m_layouts.chosen == LabelLayout::Kind::Roll ? 0 : 1);
    layoutLabel->setBuddy(m_layoutBox);
    toolbar->addWidget(layoutLabel);
    toolbar->addWidget(m_layoutBox);

    toolbar->addSeparator();
    auto *printerLabel = new QLabel(QStringLiteral(" Tiskárna: "), toolbar);
    m_printerBox = new QComboBox(toolbar);
    m_printerBox->setObjectName(QStringLiteral("ComboTiskarna"));
    const QStringList printers = printerNames()();
    if (printers.isEmpty()) {
        m_printerBox->addItem(QStringLiteral("žádná tiskárna není nainstalována"));
        m_printerBox->setEnabled(false);
    } else {
        m_printerBox->addItems(printers);
        const QString preferred = QPrinterInfo::defaultPrinterName();
        if (printers.contains(preferred))
            m_printerBox->setCurrentText(preferred);
    }
    printerLabel->setBuddy(m_printerBox);
    toolbar->addWidget(printerLabel);
    toolbar->addWidget(m_printerBox);

    QAction *print = toolbar->addAction(QStringLiteral("Tisknout"));
    print->setObjectName(QStringLiteral("ActTisknout"));
    QAction *pdf = toolbar->addAction(QStringLiteral("Uložit jako PDF"));
    pdf->setObjectName(QStringLiteral("ActUlozitPdf"));
    // Tool bar buttons take no focus by default; these are reached with Tab.
    for (QAction *action : {print, pdf})
        toolbar->widgetForAction(action)->setFocusPolicy(Qt::StrongFocus);

    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) { paint(printer); });
    connect(m_layoutBox, &QComboBox::currentIndexChanged, this, guarded([this] { layoutChosen(); }));
    connect(print, &QAction::triggered, this, guarded([this] { printClick(); }));
    connect(pdf, &QAction::triggered, this, guarded([this] { savePdfClick(); }));
    LabelRenderer(labelLayout()).setUpPage(*printer());
}

const LabelLayout &LabelPreviewDialog::labelLayout() const
{
    return m_layouts.current();
}

void LabelPreviewDialog::chooseLayout(LabelLayout::Kind kind)
{
    m_layoutBox->setCurrentIndex(kind == LabelLayout::Kind::Roll ? 0 : 1);
}

void LabelPreviewDialog::paint(QPrinter *printer)
{
    runGuarded([&] { LabelRenderer(labelLayout()).render(*printer, m_labels); });
}

void LabelPreviewDialog::layoutChosen()
{
    m_layouts.chosen = LabelLayout::Kind(m_layoutBox->currentData().toInt());
    LabelRenderer(labelLayout()).setUpPage(*printer());
    m_preview->updatePreview();
}

void LabelPreviewDialog::printClick()
{
    if (!m_printerBox->isEnabled()) {
        Mess_info(QStringLiteral("Na této stanici není nainstalována žádná tiskárna. Štítky lze uložit "
                                 "tlačítkem „Uložit jako PDF“."),
                  caption);
        return;
    }
    const QString name = m_printerBox->currentText();
    QPrinter target(QPrinter::HighResolution);
    target.setPrinterName(name);
    target.setDocName(QStringLiteral("Štítky beden"));
    try {
        // A printer the system no longer knows turns the QPrinter into a PDF
        // printer without a file: that is no print.
        if (!target.isValid() || target.outputFormat() != QPrinter::NativeFormat ||
            target.printerName() != name)
            throw PrintError(QStringLiteral("Tiskárna %1 není dostupná.").arg(name).toStdString());
        printLabels(target, labelLayout(), m_labels);
    } catch (const PrintError &error) {
        Mess_chyba(QStringLiteral("Štítky se nevytiskly: %1\rNic se nezapsalo; tisk lze zopakovat.")
                       .arg(QString::fromUtf8(error.what())),
                   caption);
        return;
    }
    accept();
}

void LabelPreviewDialog::savePdfClick()
{
    const QString path = askPdfPath()(this);
    if (path.isEmpty())
        return;
    try {
        saveLabelsPdf(path, labelLayout(), m_labels);
    } catch (const PrintError &error) {
        Mess_chyba(QStringLiteral("Štítky se neuložily: %1").arg(QString::fromUtf8(error.what())), caption);
        return;
    }
    accept();
}

} // namespace vorlina
