// What the overview's chart and texts decide without a server: the crops'
// colours and the Czech counts.

#include "reports/ReceiptChart.h"
#include "reports/ReceiptOverview.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace vorlina;

namespace {

QStringList crops(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("plodina %1").arg(i);
    return names;
}

} // namespace

// Up to the palette's thirty colours no two crops of a range share one, the
// crop without a name is grey, and a crop keeps its colour in every range
// where no earlier crop took it.
TEST(ReceiptChartTest, EveryCropOfARangeHasAColourOfItsOwn)
{
    for (const int n : {1, 2, 5, 12, 20, 30}) {
        QStringList names = crops(n);
        names << noCrop;
        const QHash<QString, QColor> colours = cropColours(names);
        QSet<QRgb> seen;
        for (const QString &crop : names)
            seen.insert(colours.value(crop).rgb());
        EXPECT_EQ(seen.size(), n + 1) << n << " crops";
        EXPECT_EQ(colours.value(noCrop), QColor(0x9e, 0x9e, 0x9e));
    }
    // More crops than colours: each still gets one.
    const QStringList many = crops(40);
    const QHash<QString, QColor> colours = cropColours(many);
    for (const QString &crop : many)
        EXPECT_TRUE(colours.value(crop).isValid()) << crop.toStdString();

    const QString wheat = QStringLiteral("pšenice ozimá");
    const QColor alone = cropColours({wheat}).value(wheat);
    EXPECT_EQ(cropColours({wheat}).value(wheat), alone); // the same in every run and call
    EXPECT_EQ(cropColours({wheat, QStringLiteral("řepka ozimá")}).value(wheat), alone);
}

TEST(ReceiptOverviewTest, CountsTakeTheirCzechNoun)
{
    const struct {
        qint64 n;
        const char *deliveries, *crates;
    } cases[] = {
        {0, "0 návozů", "0 beden"},
        {1, "1 návoz", "1 bedna"},
        {2, "2 návozy", "2 bedny"},
        {4, "4 návozy", "4 bedny"},
        {5, "5 návozů", "5 beden"},
        {22, "22 návozů", "22 beden"},
        {1000000, "1\u00a0000\u00a0000 návozů", "1\u00a0000\u00a0000 beden"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(deliveriesText(c.n), QString::fromUtf8(c.deliveries)) << c.n;
        EXPECT_EQ(cratesText(c.n), QString::fromUtf8(c.crates)) << c.n;
    }
}
