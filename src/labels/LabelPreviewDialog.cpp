/*
 * Shows the prepared labels in a print preview and sends them to a printer or a PDF file. The
 * preview asks for its pages through a signal, and they are drawn with whichever layout is chosen
 * at that moment, so a change of layout only has to set up the page again and refresh. The tool
 * bars keep no state of their own: after each action showState() reads page, zoom and fit back
 * from the preview. Printing uses a separate printer object, so the one behind the preview stays a
 * PDF printer. The dialog closes only after a print or save that went through.
 */
#include "labels/LabelPreviewDialog.h"

#include "common/MessageBoxes.h"
#include "labels/LabelRenderer.h"
#include "labels/PrinterFit.h"
#include "platform/sys/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/PrinterBar.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace vorlina {

namespace {

const QString caption = QStringLiteral("Štítky");

// The zoom factors offered, in per cent.
constexpr double zoomSteps[] = {12.5, 25, 50, 100, 125, 150, 200, 400, 800};

// Rounded to a tenth of a per cent: 0.125 becomes 125 / 10 and reads "12,5 %".
QString percent(double factor)
{
    return QLocale(QLocale::Czech).toString(std::round(factor * 1000) / 10, 'g', 4) + QStringLiteral(" %");
}

// An action of a tool bar: the theme's icon where the desktop has one, its
// text otherwise; its text is also its tool tip and what a screen reader says.
QAction *toolAction(QToolBar *bar, const QString &text, const char *icon, const char *name)
{
    QAction *action = bar->addAction(QIcon::fromTheme(QLatin1String(icon)), text);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// The reference is to a static, so a replacement stays in force for every later dialog. It has to
// be set before the dialog is constructed, because the printer list is filled there.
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
        // A name typed without the extension gets it, "bedny" becoming "bedny.pdf". An empty path
        // is left alone, since it means the clerk cancelled.
        if (!path.isEmpty() && !path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        return path;
    };
    return ask;
}

LabelPreviewDialog::LabelPreviewDialog(QList<PreparedLabel> labels, const LabelLayouts &layouts,
                                       QWidget *parent)
    : QDialog(parent), m_labels(std::move(labels)), m_layouts(layouts),
      m_printer(std::make_unique<QPrinter>())
{
    setObjectName(QStringLiteral("Fstitky"));
    setWindowTitle(QStringLiteral("Štítky beden – náhled"));
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setDocName(QStringLiteral("Štítky beden"));
    // The page is set up before the preview widget is created on this printer, so its first
    // picture already has the right page size.
    LabelRenderer(labelLayout()).setUpPage(*m_printer);
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("Nahled"));

    // The layout must exist before the two bars are made, as they add themselves through layout().
    // The order of the calls is the order on screen: both bars, then the preview, which takes the
    // remaining height.
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    addPreviewBar();
    addLabelsBar();
    rows->addWidget(m_preview, 1);

    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *printer) { paint(printer); });
    // Connected after the bars are built, because showState() writes to their widgets.
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, guarded([this] { showState(); }));
    resize(900, 700);
    m_preview->setFocus();
}

// Qt deletes child widgets in the base class's destructor, which runs after the members are gone.
// Left to that, the preview would outlive the printer it points to.
LabelPreviewDialog::~LabelPreviewDialog()
{
    // The preview draws on m_printer: it goes first.
    delete m_preview;
}

// The preview widget tells of no change it makes itself: the bar shows the
// state after each of its actions.
void LabelPreviewDialog::onTrigger(QAction *action, std::function<void()> act)
{
    // Only triggered is connected, so the setChecked() calls in showState() do not run the action
    // again.
    connect(action, &QAction::triggered, this, guarded([this, act = std::move(act)] {
                act();
                showState();
            }));
}

void LabelPreviewDialog::addPreviewBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBarNahled"));
    layout()->addWidget(bar);

    // The group makes the two fits exclude each other when clicked. Once the clerk zooms to a
    // factor of their own, showState() clears both.
    auto *fit = new QActionGroup(this);
    m_fitWidth = toolAction(bar, QStringLiteral("Na šířku okna"), "zoom-fit-width", "fitWidthAction");
    m_fitPage = toolAction(bar, QStringLiteral("Celá stránka"), "zoom-fit-best", "fitPageAction");
    for (QAction *action : {m_fitWidth, m_fitPage}) {
        action->setCheckable(true);
        fit->addAction(action);
    }
    onTrigger(m_fitWidth, [this] { m_preview->fitToWidth(); });
    onTrigger(m_fitPage, [this] { m_preview->fitInView(); });
    bar->addSeparator();

    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("ComboZoom"));
    m_zoomBox->setAccessibleName(QStringLiteral("Zvětšení"));
    m_zoomBox->setEditable(true);
    // A typed factor is applied but does not join the list of offered steps.
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setMinimumContentsLength(7);
    for (const double step : zoomSteps)
        m_zoomBox->addItem(percent(step / 100));
    bar->addWidget(m_zoomBox);
    // Picking a step from the list arrives as textActivated, leaving the field after typing as
    // editingFinished. Enter may raise both, which does no harm since the same factor is then set
    // twice.
    connect(m_zoomBox, &QComboBox::textActivated, this, guarded([this] { zoomTyped(); }));
    connect(m_zoomBox->lineEdit(), &QLineEdit::editingFinished, this, guarded([this] { zoomTyped(); }));
    QAction *zoomOut = toolAction(bar, QStringLiteral("Zmenšit"), "zoom-out", "zoomOutAction");
    QAction *zoomIn = toolAction(bar, QStringLiteral("Zvětšit"), "zoom-in", "zoomInAction");
    onTrigger(zoomOut, [this] { m_preview->zoomOut(); });
    onTrigger(zoomIn, [this] { m_preview->zoomIn(); });
    bar->addSeparator();

    m_first = toolAction(bar, QStringLiteral("První stránka"), "go-first", "firstPageAction");
    m_previous = toolAction(bar, QStringLiteral("Předchozí stránka"), "go-previous", "prevPageAction");
    m_pageEdit = new QLineEdit(bar);
    m_pageEdit->setObjectName(QStringLiteral("EditStranka"));
    m_pageEdit->setAccessibleName(QStringLiteral("Stránka"));
    m_pageEdit->setAlignment(Qt::AlignRight);
    // Wide enough for five digits, the most the validator below lets in.
    m_pageEdit->setMaximumWidth(m_pageEdit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    // The validator knows only a fixed upper limit. The real page count changes with the layout,
    // so pageTyped() checks against it.
    m_pageEdit->setValidator(new QIntValidator(1, 99999, m_pageEdit));
    bar->addWidget(m_pageEdit);
    m_pageCount = new QLabel(bar);
    m_pageCount->setObjectName(QStringLiteral("LabelStranek"));
    bar->addWidget(m_pageCount);
    m_next = toolAction(bar, QStringLiteral("Další stránka"), "go-next", "nextPageAction");
    m_last = toolAction(bar, QStringLiteral("Poslední stránka"), "go-last", "lastPageAction");
    // The four page actions check no bounds themselves: showState() disables those that would
    // leave the range of pages.
    onTrigger(m_first, [this] { m_preview->setCurrentPage(1); });
    onTrigger(m_previous, [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
    onTrigger(m_next, [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
    onTrigger(m_last, [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    connect(m_pageEdit, &QLineEdit::editingFinished, this, guarded([this] { pageTyped(); }));
    bar->addSeparator();

    auto *views = new QActionGroup(this);
    QAction *single =
        toolAction(bar, QStringLiteral("Jedna stránka"), "view-pages-single", "singleModeAction");
    QAction *facing =
        toolAction(bar, QStringLiteral("Dvě stránky vedle sebe"), "view-pages-facing", "facingModeAction");
    QAction *overview =
        toolAction(bar, QStringLiteral("Všechny stránky"), "view-pages-overview", "overviewModeAction");
    for (QAction *action : {single, facing, overview}) {
        action->setCheckable(true);
        views->addAction(action);
    }
    // Matches the view the preview widget starts in. Setting the check in code does not trigger
    // the action.
    single->setChecked(true);
    onTrigger(single, [this] { m_preview->setSinglePageViewMode(); });
    onTrigger(facing, [this] { m_preview->setFacingPagesViewMode(); });
    onTrigger(overview, [this] { m_preview->setAllPagesViewMode(); });
}

// A bar of their own below the preview's, so that no window width hides them.
void LabelPreviewDialog::addLabelsBar()
{
    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBarStitky"));
    layout()->addWidget(toolbar);

    auto *layoutLabel = new QLabel(QStringLiteral(" Rozvržení: "), toolbar);
    m_layoutBox = new QComboBox(toolbar);
    m_layoutBox->setObjectName(QStringLiteral("ComboRozvrzeni"));
    // The kind travels as the item's data, which layoutChosen() reads. The order matters too: here
    // and in chooseLayout(), index 0 is taken as the roll and 1 as the sheet.
    m_layoutBox->addItem(m_layouts.roll.description(), int(LabelLayout::Kind::Roll));
    m_layoutBox->addItem(m_layouts.sheet.description(), int(LabelLayout::Kind::Sheet));
    // Done before the signal is connected below, so filling the box and selecting the start layout
    // do not count as a choice by the clerk.
    m_layoutBox->setCurrentIndex(m_layouts.chosen == LabelLayout::Kind::Roll ? 0 : 1);
    layoutLabel->setBuddy(m_layoutBox);
    toolbar->addWidget(layoutLabel);
    toolbar->addWidget(m_layoutBox);

    toolbar->addSeparator();
    // The first pair of parentheses fetches the replaceable function, the second calls it.
    const PrinterBar printing = addPrinterBar(toolbar, printerNames()(), QPrinterInfo::defaultPrinterName());
    m_printerBox = printing.printer;

    connect(m_layoutBox, &QComboBox::currentIndexChanged, this, guarded([this] { layoutChosen(); }));
    connect(printing.print, &QAction::triggered, this, guarded([this] { printClick(); }));
    connect(printing.pdf, &QAction::triggered, this, guarded([this] { savePdfClick(); }));
}

const LabelLayout &LabelPreviewDialog::labelLayout() const
{
    return m_layouts.current();
}

void LabelPreviewDialog::chooseLayout(LabelLayout::Kind kind)
{
    // Goes through the box so that its signal does the rest in layoutChosen(). Choosing the layout
    // already shown changes no index and therefore does nothing.
    m_layoutBox->setCurrentIndex(kind == LabelLayout::Kind::Roll ? 0 : 1);
}

void LabelPreviewDialog::paint(QPrinter *printer)
{
    // The layout is looked up at each call, so a refresh after a change of layout draws with the
    // new one.
    runGuarded([&] { LabelRenderer(labelLayout()).render(*printer, m_labels); });
}

void LabelPreviewDialog::layoutChosen()
{
    // The choice is stored first because labelLayout() reads it. The page must then be set up
    // before the refresh, which draws the pages anew through paint().
    m_layouts.chosen = LabelLayout::Kind(m_layoutBox->currentData().toInt());
    LabelRenderer(labelLayout()).setUpPage(*m_printer);
    m_preview->updatePreview();
}

// Writing the texts here raises neither editingFinished nor textActivated, so the handlers for
// typed input are not called back.
void LabelPreviewDialog::showState()
{
    const int pages = m_preview->pageCount(), page = m_preview->currentPage();
    m_pageEdit->setText(QString::number(page));
    m_pageCount->setText(QStringLiteral(" / %1 ").arg(pages));
    // On a single page all four actions are off; on page 1 of 3 only the two backward ones are.
    m_first->setEnabled(page > 1);
    m_previous->setEnabled(page > 1);
    m_next->setEnabled(page < pages);
    m_last->setEnabled(page < pages);
    m_fitWidth->setChecked(m_preview->zoomMode() == QPrintPreviewWidget::FitToWidth);
    m_fitPage->setChecked(m_preview->zoomMode() == QPrintPreviewWidget::FitInView);
    m_zoomBox->setEditText(percent(m_preview->zoomFactor()));
}

// The per cent sign is optional and the number is read the Czech way: "12,5 %" becomes 12.5 and
// sets the factor 0.125. Text that is no number, or lies outside 1 to 1000, changes nothing, and
// showState() puts the current factor back in the field.
void LabelPreviewDialog::zoomTyped()
{
    QString text = m_zoomBox->currentText();
    text.remove(u'%');
    bool ok = false;
    const double value = QLocale(QLocale::Czech).toDouble(text.trimmed(), &ok);
    if (ok && value >= 1 && value <= 1000)
        m_preview->setZoomFactor(value / 100);
    showState();
}

// A page beyond the end, such as 9 of 5, is ignored and the field returns to the current page.
void LabelPreviewDialog::pageTyped()
{
    bool ok = false;
    const int page = m_pageEdit->text().toInt(&ok);
    if (ok && page >= 1 && page <= m_preview->pageCount())
        m_preview->setCurrentPage(page);
    showState();
}

void LabelPreviewDialog::printClick()
{
    // A disabled printer box is taken to mean that there is no printer to choose.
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
    // The printer checks are inside the try as well, so an unavailable printer is reported by the
    // same message as a print that failed midway.
    try {
        // A printer the system no longer knows turns the QPrinter into a PDF
        // printer without a file: that is no print.
        if (!target.isValid() || target.outputFormat() != QPrinter::NativeFormat ||
            target.printerName() != name)
            throw PrintError(QStringLiteral("Tiskárna %1 není dostupná.").arg(name).toStdString());
        const LabelRenderer renderer(labelLayout());
        // The page is set up on the chosen printer first, because the comparison needs what
        // setUpPage() returns.
        const PrinterFit fit = printerFit(target, renderer.setUpPage(target), labelLayout(), m_labels.size());
        // A refusal ends the attempt, while a question lets the clerk print anyway. In both cases
        // the dialog stays open if nothing is printed, so another printer or layout can be chosen.
        if (!fit.refusal.isEmpty()) {
            Mess_chyba(fit.refusal, caption);
            return;
        }
        if (!fit.question.isEmpty() && Mess_dotaz2(fit.question, caption) != int(Button::Yes))
            return;
        printLabels(target, labelLayout(), m_labels);
    } catch (const PrintError &error) {
        Mess_chyba(QStringLiteral("Štítky se nevytiskly: %1\rNic se nezapsalo; tisk lze zopakovat.")
                       .arg(QString::fromUtf8(error.what())),
                   caption);
        return;
    }
    // Reached only when printLabels() did not throw; after an error the dialog stays open for
    // another try.
    accept();
}

// Cancelling the file dialog and a failed save both leave the preview open; only a written file
// closes it.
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
