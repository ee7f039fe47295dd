/*
 * Draws the received crates of each day as stacked bars with a title, axes and a legend, and
 * answers with a tooltip for the day under the mouse. The widget holds an overview or a message;
 * setting either one asks for a repaint. Layout works out all rectangles from the font, the size
 * and the data. Painting and finding the day under a point both build it from the widget's font
 * and rectangle, so a point leads back to the bar drawn there.
 */
#include "reports/ReceiptChart.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace vorlina {

namespace {

// Colours that tell apart on screen and paper (Kelly's and Tableau's).
const QColor palette[] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0xbc, 0xbd, 0x22),
    QColor(0x17, 0xbe, 0xcf), QColor(0x00, 0x3f, 0x5c), QColor(0xf3, 0xc3, 0x00), QColor(0x87, 0x56, 0x92),
    QColor(0x33, 0x33, 0x33), QColor(0xa1, 0xca, 0xf1), QColor(0xbe, 0x00, 0x32), QColor(0x60, 0x4e, 0x97),
    QColor(0x00, 0x88, 0x56), QColor(0xe6, 0x8f, 0xac), QColor(0x00, 0x67, 0xa5), QColor(0x88, 0x85, 0x00),
    QColor(0x5c, 0x3c, 0x00), QColor(0x98, 0xdf, 0x8a), QColor(0xff, 0xbb, 0x78), QColor(0x39, 0x3b, 0x79),
    QColor(0xc4, 0x9c, 0x94), QColor(0xd0, 0x00, 0xd0), QColor(0xf7, 0xb6, 0xd2), QColor(0x6b, 0x8e, 0x23),
    QColor(0xff, 0x98, 0x96), QColor(0x9e, 0xda, 0xe5),
};
constexpr int paletteSize = int(sizeof(palette) / sizeof(palette[0]));

// FNV-1a over the name's UTF-16: the same in every run (qHash is seeded).
quint32 stableHash(const QString &text)
{
    quint32 h = 2166136261u;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

// Rounds a raw step up to 1, 2, 5 or 10 times a power of ten. For 74 the power is 10, and as 50 is
// too small the step is 100. The result is at least 1, since crates are whole: 0.2 gives 1.
double niceStep(double raw)
{
    if (raw <= 0)
        return 1;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (raw <= m * magnitude)
            return std::max(1.0, m * magnitude);
    return std::max(1.0, 10 * magnitude);
}

QString dayLabel(const QDate &day)
{
    return day.toString(QStringLiteral("d. M."));
}

// Where everything goes in a rectangle.
struct Layout {
    QRectF title, plot, xLabels, legend;
    double lineHeight = 0;
    double yLabelsWidth = 0;
    int days = 0;
    double dayWidth = 0;
    qint64 axisMax = 1;
    double axisStep = 1;
    QList<QPair<QString, QRectF>> legendItems;

    Layout(const QFontMetricsF &fm, const QRectF &rect, const ReceiptOverview &overview)
    {
        const QLocale czech(QLocale::Czech);
        lineHeight = fm.height();
        qint64 max = 0;
        for (const ReceiptCount &day : overview.dayTotals)
            max = std::max(max, day.crates);
        // Aims at about five steps and rounds the axis up to a whole number of them. A busiest day
        // of 370 crates gives 74, so a step of 100 and an axis to 400. Taking at least 1 keeps the
        // scale valid when all totals are zero.
        axisStep = niceStep(double(std::max<qint64>(max, 1)) / 5);
        axisMax = qint64(std::ceil(double(std::max<qint64>(max, 1)) / axisStep) * axisStep);
        // The top value is the widest number on the axis, so its width decides the left margin.
        yLabelsWidth = fm.horizontalAdvance(czech.toString(axisMax)) + lineHeight * 0.6;

        title = QRectF(rect.left(), rect.top(), rect.width(), lineHeight * 1.8);
        // The legend: a swatch and "crop: crates" per crop, in rows across the width.
        const double swatch = lineHeight * 0.8, gap = lineHeight * 1.2;
        double x = rect.left() + yLabelsWidth, row = 0;
        for (const ReceiptCount &total : overview.cropTotals) {
            const QString text = QStringLiteral("%1: %2").arg(total.crop, czech.toString(total.crates));
            const double width = swatch + lineHeight * 0.4 + fm.horizontalAdvance(text);
            // An item that would pass the right edge starts a new row. One that is already first
            // in its row stays there even when it is too wide, as another row would give it no
            // more space.
            if (x + width > rect.right() && x > rect.left() + yLabelsWidth) {
                x = rect.left() + yLabelsWidth;
                ++row;
            }
            // The legend's place depends on its number of rows, so the tops count from zero here
            // and are shifted once its height is known.
            legendItems << qMakePair(text, QRectF(x, row * lineHeight * 1.3, width, lineHeight));
            x += width + gap;
        }
        const double legendHeight =
            legendItems.isEmpty() ? 0 : (row + 1) * lineHeight * 1.3 + lineHeight * 0.5;
        // Heights are dealt out from the bottom: the legend, then the day labels above it, and the
        // plot takes what is left under the title.
        legend = QRectF(rect.left(), rect.bottom() - legendHeight, rect.width(), legendHeight);
        for (auto &item : legendItems)
            item.second.translate(0, legend.top() + lineHeight * 0.5);
        xLabels = QRectF(rect.left(), legend.top() - lineHeight * 2.4, rect.width(), lineHeight * 2.4);
        plot = QRectF(QPointF(rect.left() + yLabelsWidth, title.bottom() + lineHeight * 0.5),
                      QPointF(rect.right() - lineHeight * 0.5, xLabels.top()));
        days = int(overview.dayTotals.size());
        // Without days the full width stands in, which avoids a division by zero.
        dayWidth = days > 0 ? plot.width() / days : plot.width();
    }

    // Turns a number of crates into a height on the plot, with y growing downwards: on an axis to
    // 400, the value 100 lies a quarter of the way up from the bottom.
    double yOf(double value) const { return plot.bottom() - value / double(axisMax) * plot.height(); }
};

// The days that get a label: every day, every other, each Monday, every
// other Monday, or the first of every 1, 2, 3, 6 or 12 months, the first
// step whose labels do not touch.
QList<QDate> labelledDays(const ReceiptOverview &overview, const Layout &layout, const QFontMetricsF &fm)
{
    // A sample with two-digit day and month stands for all labels; the added line height is the
    // gap between neighbours.
    const double labelWidth = fm.horizontalAdvance(QStringLiteral("30. 12.")) + layout.lineHeight;
    QList<QDate> days;
    const auto fits = [&](double spacing) { return layout.dayWidth * spacing >= labelWidth; };
    if (fits(1) || fits(2)) {
        const int step = fits(1) ? 1 : 2;
        for (int i = 0; i < layout.days; i += step)
            days << overview.from.addDays(i);
    } else if (fits(7) || fits(14)) {
        const int step = fits(7) ? 7 : 14;
        // Days of the week count from 1 for Monday, so this finds the first Monday not before the
        // start: a Monday moves by 0 days, a Wednesday by 5, a Sunday by 1.
        QDate monday = overview.from.addDays((8 - overview.from.dayOfWeek()) % 7);
        for (; monday <= overview.to; monday = monday.addDays(step))
            days << monday;
    } else {
        // Twelve is the last resort, taken without a test of whether it fits. The others are tried
        // with an average month of 30.4 days.
        int months = 12;
        for (const int m : {1, 2, 3, 6})
            if (fits(30.4 * m)) {
                months = m;
                break;
            }
        QDate first(overview.from.year(), overview.from.month(), 1);
        // A period starting in mid-month has its first labelled month start in the next one.
        if (first < overview.from)
            first = first.addMonths(1);
        for (; first <= overview.to; first = first.addMonths(1))
            if ((first.month() - 1) % months == 0)
                days << first;
    }
    return days;
}

} // namespace

// Gives each crop the colour its name hashes to, so it tends to keep that colour from one overview
// to the next. When the colour is taken, the next free one is used, and crops earlier in the list
// choose first. The same list in the same order therefore gives the same colours, which the bars
// and the legend rely on.
QHash<QString, QColor> cropColours(const QStringList &crops)
{
    QHash<QString, QColor> colours;
    bool taken[paletteSize] = {};
    for (const QString &crop : crops) {
        if (crop == noCrop) {
            colours.insert(crop, QColor(0x9e, 0x9e, 0x9e));
            continue;
        }
        const int own = int(stableHash(crop) % paletteSize);
        int pick = own;
        // Walks round the palette and stops one place before the start, so the loop ends even when
        // every colour is taken.
        while (taken[pick] && (pick + 1) % paletteSize != own)
            pick = (pick + 1) % paletteSize;
        if (taken[pick]) // more crops than colours
            pick = own;
        taken[pick] = true;
        colours.insert(crop, palette[pick]);
    }
    return colours;
}

ReceiptChart::ReceiptChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Graf"));
    setAccessibleName(QStringLiteral("Graf přijatých beden po dnech"));
    // paint() fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void ReceiptChart::setOverview(const ReceiptOverview &overview)
{
    m_overview = overview;
    // An empty overview is kept too, but paint() then shows this text in place of a chart.
    m_message = overview.isEmpty() ? overview.emptyText() : QString();
    setAccessibleDescription(m_message.isEmpty()
                                 ? QStringLiteral("%1, %2 v období %3")
                                       .arg(deliveriesText(overview.deliveries), cratesText(overview.crates),
                                            czechRange(overview.from, overview.to))
                                 : m_message);
    update();
}

void ReceiptChart::setMessage(const QString &message)
{
    // Dropping the overview also ends the tooltips, since dayAt() finds no day without one.
    m_overview.reset();
    m_message = message;
    setAccessibleDescription(message);
    update();
}

// Takes data, rectangle and font from its arguments and the painter, not from the widget's state,
// so the same drawing can go to another paint device. The message is drawn only when there is no
// overview or an empty one.
void ReceiptChart::paint(QPainter &painter, const QRectF &rect, const ReceiptOverview *overview,
                         const QString &message)
{
    painter.save();
    painter.fillRect(rect, Qt::white);
    painter.setPen(Qt::black);
    // Measured for the painter's own device, so that the sizes suit its resolution.
    const QFontMetricsF fm(painter.font(), painter.device());
    if (!overview || overview->isEmpty()) {
        painter.drawText(rect.adjusted(fm.height(), fm.height(), -fm.height(), -fm.height()),
                         Qt::AlignCenter | Qt::TextWordWrap, message);
        painter.restore();
        return;
    }
    const QLocale czech(QLocale::Czech);
    const Layout layout(fm, rect, *overview);
    const QFont normal = painter.font();
    QFont bold = normal;
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(
        layout.title, Qt::AlignCenter,
        QStringLiteral("Přijaté bedny po dnech a druzích, %1").arg(czechRange(overview->from, overview->to)));
    painter.setFont(normal);

    // The value axis: grid lines and their numbers.
    const QPen gridPen(QColor(0xd8, 0xd8, 0xd8), 0);
    // The extra 0.5 keeps the top line in spite of rounding in the sum. With steps of at least 1
    // it cannot let in a line beyond the axis.
    for (double value = 0; value <= double(layout.axisMax) + 0.5; value += layout.axisStep) {
        const double y = layout.yOf(value);
        painter.setPen(gridPen);
        painter.drawLine(QPointF(layout.plot.left(), y), QPointF(layout.plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(rect.left(), y - layout.lineHeight / 2,
                                layout.yLabelsWidth - layout.lineHeight * 0.3, layout.lineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, czech.toString(qint64(value)));
    }

    // The bars: each day's crates stacked by crop in the legend's order.
    const QHash<QString, QColor> colours = cropColours(overview->crops);
    // From 4 units a day, a fifth of the width is left between bars: a day 10 wide has a bar of 8
    // with 1 on either side. Narrower days touch, so that the bars do not shrink to nothing.
    const double gap = layout.dayWidth >= 4 ? layout.dayWidth * 0.2 : 0;
    // Moves through the rows once for all the days together. This needs rows sorted by day and
    // none before the start: a row out of order would stop the cursor, and the bars after it would
    // be missing.
    int row = 0;
    for (int d = 0; d < layout.days; ++d) {
        const QDate day = overview->from.addDays(d);
        double stacked = 0;
        const double left = layout.plot.left() + d * layout.dayWidth + gap / 2;
        for (; row < overview->rows.size() && overview->rows[row].day == day; ++row) {
            const ReceiptCount &cell = overview->rows[row];
            if (cell.crates <= 0)
                continue;
            const double top = layout.yOf(stacked + double(cell.crates));
            const double bottom = layout.yOf(stacked);
            painter.fillRect(QRectF(left, top, layout.dayWidth - gap, bottom - top),
                             colours.value(cell.crop));
            // The next crop stands on top of this one: 30 crates and then 20 fill 0 to 30 and 30
            // to 50.
            stacked += double(cell.crates);
        }
    }

    // The axes and the days' labels; the year under the first label and where it changes.
    painter.setPen(QPen(Qt::black, 0));
    painter.drawLine(layout.plot.bottomLeft(), layout.plot.bottomRight());
    painter.drawLine(layout.plot.bottomLeft(), layout.plot.topLeft());
    // No labelled day has the year 0, so the first label gets its year as well.
    int lastYear = 0;
    for (const QDate &day : labelledDays(*overview, layout, fm)) {
        // The half day puts the tick under the middle of the bar.
        const double x = layout.plot.left() + (overview->from.daysTo(day) + 0.5) * layout.dayWidth;
        painter.drawLine(QPointF(x, layout.plot.bottom()),
                         QPointF(x, layout.plot.bottom() + layout.lineHeight * 0.3));
        const double width = fm.horizontalAdvance(QStringLiteral("30. 12. 2026")) + layout.lineHeight;
        painter.drawText(
            QRectF(x - width / 2, layout.xLabels.top() + layout.lineHeight * 0.3, width, layout.lineHeight),
            Qt::AlignHCenter | Qt::AlignTop, dayLabel(day));
        if (day.year() != lastYear) {
            painter.drawText(QRectF(x - width / 2, layout.xLabels.top() + layout.lineHeight * 1.3, width,
                                    layout.lineHeight),
                             Qt::AlignHCenter | Qt::AlignTop, QString::number(day.year()));
            lastYear = day.year();
        }
    }

    // The legend.
    for (int i = 0; i < layout.legendItems.size(); ++i) {
        const QRectF &item = layout.legendItems[i].second;
        // Swatch and text offset repeat the 0.8 and 0.4 line heights by which Layout measured the
        // item; if they differ, texts run into the next item.
        const double swatch = layout.lineHeight * 0.8;
        // Legend items were made from cropTotals in order, so the same index gives the crop whose
        // colour belongs here.
        painter.fillRect(QRectF(item.left(), item.top() + (item.height() - swatch) / 2, swatch, swatch),
                         colours.value(overview->cropTotals[i].crop));
        painter.drawText(item.adjusted(swatch + layout.lineHeight * 0.4, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, layout.legendItems[i].first);
    }
    painter.restore();
}

// Gives an invalid date outside the plot or without data. The layout is worked out anew for each
// call, so it follows the widget's current size and font.
QDate ReceiptChart::dayAt(const QPoint &pos) const
{
    if (!m_overview || m_overview->isEmpty())
        return {};
    const Layout layout(QFontMetricsF(font(), const_cast<ReceiptChart *>(this)), QRectF(rect()), *m_overview);
    if (!layout.plot.contains(pos))
        return {};
    const int d = int((pos.x() - layout.plot.left()) / layout.dayWidth);
    // The plot's right edge still counts as inside it, where the division can give one day too
    // many.
    return d >= 0 && d < layout.days ? m_overview->from.addDays(d) : QDate();
}

void ReceiptChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    paint(painter, QRectF(rect()), m_overview ? &*m_overview : nullptr, m_message);
}

bool ReceiptChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QDate day = dayAt(help->pos());
        if (!day.isValid()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // Looks the total up by its distance from the first day, so dayTotals must have an entry
        // for each day of the period, also for days without deliveries.
        const ReceiptCount &total = m_overview->dayTotals[m_overview->from.daysTo(day)];
        QStringList lines{
            QStringLiteral("%1: %2, %3")
                .arg(czechDate(day), deliveriesText(total.deliveries), cratesText(total.crates))};
        for (const ReceiptCount &cell : m_overview->rows)
            if (cell.day == day)
                lines << QStringLiteral("%1: %2, %3")
                             .arg(cell.crop, deliveriesText(cell.deliveries), cratesText(cell.crates));
        QToolTip::showText(help->globalPos(), lines.join(u'\n'), this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace vorlina
