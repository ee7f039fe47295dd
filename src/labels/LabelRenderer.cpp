/*
 * Paints prepared labels page by page, onto a printer or into a PDF. render() puts the page on the
 * device and checks what the device took, then walks the labels in order, gets each one's place
 * from the layout and hands it, converted to device units, to paintLabel(). printLabels() and
 * saveLabelsPdf() wrap it and differ in how they notice failure: one polls the printer's state,
 * the other flushes the file and removes it on error. Failures leave as PrintError.
 */
#include "labels/LabelRenderer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace vorlina {

namespace {

// A line of text, elided to the width of its box and centred in its height.
void drawLine(QPainter &painter, QFont font, const QRectF &box, const QString &text, double heightShare = 0.8)
{
    // Sized in device pixels, so text keeps its share of the box at any resolution: a box 50 px
    // high at 0.8 gives 40 px. Qt takes only positive sizes, hence at least 1.
    font.setPixelSize(std::max(1, int(box.height() * heightShare)));
    painter.setFont(font);
    // Measured for the device painted on; metrics of the screen would elide at the wrong width.
    const QFontMetricsF metrics(font, painter.device());
    // The elision leaves a little room: glyphs may reach past their advance.
    const QString shown =
        metrics.elidedText(text, Qt::ElideRight, box.width() - metrics.averageCharWidth() / 4);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// Fills the place of a barcode that is absent with a frame and a message, so the rest of the label
// still prints.
void drawMissing(QPainter &painter, QFont font, const QRectF &box)
{
    painter.save();
    // Width 0 is a cosmetic pen: one device pixel, whatever the resolution.
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(box);
    const QRectF inner = box.adjusted(box.width() * 0.05, 0, 0, 0);
    // The text sits in the middle 40 % of the height: in a box 100 px high the strip is 40 px and
    // the letters 24 px.
    drawLine(painter, font, inner.adjusted(0, inner.height() * 0.3, 0, -inner.height() * 0.3),
             QStringLiteral("kód nelze vytvořit"), 0.6);
    painter.restore();
}

} // namespace

LabelRenderer::LabelRenderer(LabelLayout layout) : m_layout(std::move(layout))
{
    // The second family serves where the first is not installed.
    m_font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    m_font.setStyleStrategy(QFont::PreferOutline);
}

bool LabelRenderer::setUpPage(QPagedPaintDevice &device) const
{
    const QPageSize size = m_layout.pageSize();
    if (auto *printer = dynamic_cast<QPrinter *>(&device)) {
        // One by one: a printer takes no layout whose margins are below its
        // own, and in full-page mode its margins move nothing.
        printer->setFullPage(true);
        printer->setPageOrientation(QPageLayout::Portrait);
        printer->setPageSize(size);
        printer->setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    } else {
        QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
        layout.setMode(QPageLayout::FullPageMode);
        // The result is not looked at: the layout read back below decides for both branches.
        device.setPageLayout(layout);
    }
    // The page as the device took it; a printer's named size may differ from
    // ours by its rounding to points.
    const QPageLayout now = device.pageLayout();
    const QSizeF page = now.fullRect(QPageLayout::Millimeter).size();
    // Millimetres. A4 in whole points is 595 × 842, about 209.9 × 297.0 mm, and still passes for
    // 210 × 297.
    constexpr double slack = 0.5;
    return now.orientation() == QPageLayout::Portrait && now.mode() == QPageLayout::FullPageMode &&
           std::abs(page.width() - m_layout.page.width()) <= slack &&
           std::abs(page.height() - m_layout.page.height()) <= slack;
}

void LabelRenderer::render(QPagedPaintDevice &device, const QList<PreparedLabel> &labels,
                           const std::function<bool()> &failed) const
{
    // Must come before begin(): a page set while painting would not reach the first page.
    if (!setUpPage(device))
        throw PrintError(QStringLiteral("Stránku %1 × %2 mm nelze nastavit.")
                             .arg(millimetres(m_layout.page.width()), millimetres(m_layout.page.height()))
                             .toStdString());
    QPainter painter;
    if (!painter.begin(&device))
        throw PrintError("Tisk nelze zahájit.");
    // Millimetres by the device's resolution, from the paper's corner.
    const double pxPerMm = device.logicalDpiX() / 25.4;
    // Divides below, so the layout must give at least 1.
    const int perPage = m_layout.perPage();
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const int at = int(i % perPage);
        // begin() has already opened the first page, so label 0 adds none. With 8 labels a page,
        // label 8 gets place 0 and starts page 8 / 8 + 1 = 2.
        if (i > 0 && at == 0) {
            if (!device.newPage() || (failed && failed())) {
                painter.end();
                throw PrintError(
                    QStringLiteral("Stránku %1 nelze začít.").arg(i / perPage + 1).toStdString());
            }
        }
        const QRectF mm = m_layout.labelRect(at);
        paintLabel(painter, QRectF(mm.topLeft() * pxPerMm, mm.size() * pxPerMm), pxPerMm, labels[i]);
    }
    // end() completes the output, so an error may show only here; the device is asked once more
    // after it.
    if (!painter.end() || (failed && failed()))
        throw PrintError("Tisk se nepodařilo dokončit.");
}

// The barcode runs along the bottom; above it stands either the crate number alone or the texts
// with the square code to their right. Sizes are shares of the content, except the fixed gap.
void LabelRenderer::paintLabel(QPainter &painter, const QRectF &rect, double pxPerMm,
                               const PreparedLabel &prepared) const
{
    const CrateLabel &label = prepared.label;
    const double gap = 1.5 * pxPerMm;
    const double padding = m_layout.padding * pxPerMm;
    const QRectF content = rect.adjusted(padding, padding, -padding, -padding);
    painter.save();
    // Keeps anything too large off the neighbouring labels; save() and restore() keep the clip
    // from reaching the next one, so both exits must restore.
    painter.setClipRect(rect);
    painter.setPen(Qt::black);

    const double codeHeight = content.height() * (label.numberOnly ? 0.42 : 0.3);
    const QRectF code(content.left(), content.bottom() - codeHeight, content.width(), codeHeight);
    if (prepared.code128)
        prepared.code128->paint(painter, code);
    else
        drawMissing(painter, m_font, code);

    // With content 30 mm high the barcode takes 9 mm and 19.5 mm remain; a number-only label gives
    // it 12.6 mm and keeps 15.9 mm.
    const double above = content.height() - codeHeight - gap;
    if (label.numberOnly) {
        QFont bold = m_font;
        bold.setBold(true);
        const QRectF number(content.left(), content.top(), content.width(), above);
        bold.setPixelSize(std::max(1, int(number.height() * 0.85)));
        painter.setFont(bold);
        painter.drawText(number, Qt::AlignCenter | Qt::TextSingleLine, label.crate);
        painter.restore();
        return;
    }

    // Square, bounded by height and by width: content 90 × 30 mm allows 19.5 and 28.8 mm, so the
    // side is 19.5 mm and the texts get 69 mm.
    const double side = std::min(above, content.width() * 0.32);
    const QRectF matrix(content.right() - side, content.top(), side, side);
    if (prepared.dataMatrix)
        prepared.dataMatrix->paint(painter, matrix);
    else
        drawMissing(painter, m_font, matrix);

    const QRectF texts(content.left(), content.top(), content.width() - side - gap, above);
    const double numberHeight = texts.height() * 0.36;
    // The divisor is the number of entries in lines below; another entry would run down towards
    // the barcode, so change both together.
    const double line = (texts.height() - numberHeight) / 4;
    QFont bold = m_font;
    bold.setBold(true);
    drawLine(painter, bold, QRectF(texts.left(), texts.top(), texts.width(), numberHeight), label.crate,
             0.95);
    const QString dateAndStation =
        label.date.toString(QStringLiteral("d.M.yyyy")) + QStringLiteral("   stanice ") + label.station;
    const QStringList lines = {label.lot, label.supplier, label.item, dateAndStation};
    for (int i = 0; i < lines.size(); ++i)
        drawLine(painter, i == 0 ? bold : m_font,
                 QRectF(texts.left(), texts.top() + numberHeight + i * line, texts.width(), line), lines[i]);
    painter.restore();
}

void printLabels(QPrinter &printer, const LabelLayout &layout, const QList<PreparedLabel> &labels)
{
    // Polled at each page break and at the end, so a printer in error stops the job before the
    // remaining pages.
    LabelRenderer(layout).render(printer, labels,
                                 [&printer] { return printer.printerState() == QPrinter::Error; });
}

void saveLabelsPdf(const QString &path, const LabelLayout &layout, const QList<PreparedLabel> &labels)
{
    QFile file(path);
    // Opening truncates a file already at path, so after a later failure neither old nor new
    // contents remain.
    if (!file.open(QIODevice::WriteOnly))
        throw PrintError(
            QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(path, file.errorString()).toStdString());
    QPdfWriter pdf(&file);
    // Set before painting begins, as render() derives its scale from it: 600 / 25.4 is about 23.6
    // units a millimetre.
    pdf.setResolution(600);
    pdf.setCreator(QStringLiteral("Vorlina"));
    pdf.setTitle(QStringLiteral("Štítky beden"));
    try {
        LabelRenderer(layout).render(pdf, labels);
    } catch (const PrintError &error) {
        file.remove();
        throw PrintError(QStringLiteral("Soubor %1 nelze zapsat. %2")
                             .arg(path, QString::fromUtf8(error.what()))
                             .toStdString());
    }
    if (!file.flush()) {
        // Read before remove(), which can reset the file's error.
        const QString reason = file.errorString();
        file.remove();
        throw PrintError(QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(path, reason).toStdString());
    }
}

} // namespace vorlina
