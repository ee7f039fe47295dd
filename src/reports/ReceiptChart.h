#pragma once

#include "reports/ReceiptOverview.h"

#include <QColor>
#include <QHash>
#include <QWidget>
#include <optional>

class QPainter;

namespace vorlina {

// The crops' colours, the same in the chart, its legend, the table and the
// print: each crop takes the colour of a palette that a hash of its name picks
// (the same in every run), or, when an earlier crop of the list has it, the
// next one free; the crop without a name is grey. crops in Czech order.
QHash<QString, QColor> cropColours(const QStringList &crops);

// Crates per day, stacked by crop, drawn with QPainter: a title, the value
// axis with its grid and Czech thousands, the days' axis with Czech dates
// (every day, every week from a Monday, or every month, as the width allows),
// and the legend of crops with their crates. An overview with no deliveries,
// or none at all, draws its message instead of an empty chart.
class ReceiptChart : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptChart(QWidget *parent = nullptr);

    void setOverview(const ReceiptOverview &overview);
    // Draws only the message (a range that cannot be shown, a failed read).
    void setMessage(const QString &message);
    const QString &message() const { return m_message; }

    // The chart into rect of any painter: the window, a printer, a PDF or an image.
    static void paint(QPainter &painter, const QRectF &rect, const ReceiptOverview *overview,
                      const QString &message);

    // The day under a point of the widget; invalid outside the bars.
    QDate dayAt(const QPoint &pos) const;

    QSize sizeHint() const override { return {640, 420}; }
    QSize minimumSizeHint() const override { return {320, 240}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::optional<ReceiptOverview> m_overview;
    QString m_message;
};

} // namespace vorlina
