// Labels of a delivery read from the database, written as PDF, rasterised and
// read back with Debian's decoders: every barcode must say what the database
// holds, on a roll and on a sheet, Czech letters and all; a text too long for
// its line is cut with "…" and stays on its label; a barcode zint refuses
// leaves its place empty, never wrong.

#include "common/CommaList.h"
#include "crates/CrateStock.h"
#include "labels/DeliveryLabels.h"
#include "labels/LabelRenderer.h"
#include "platform/data/Connection.h"
#include "support/LabelReader.h"
#include "support/QtWarnings.h"
#include "support/TestDb.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace vorlina;
using vorlina::test::LabelReader;
using vorlina::test::TestDatabase;

namespace {

const QString longSupplier = QStringLiteral(
    "Zemědělské družstvo Žďár nad Sázavou – rostlinná výroba, středisko Přibyslav a Nové Město na Moravě");

class LabelsPdfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("labels"));
        db->exec(QStringLiteral(
                     "insert into pp_bedny (id, DATUM, PARTIECELA, NAZEVOSIVA, NAZEVPODNI, bedny) values "
                     "(21, '2026-09-14', 'Ž26-ŘEPKA-7', 'Řepka ozimá Šťovík C1', ?, '5, 012,300,4300,7'), "
                     "(22, '2026-09-15', 'X-OTHER', 'Mák', 'Statek Kříž', '8'), "
                     "(23, '2026-09-16', 'PRAZDNY', 'Mák', 'Statek Kříž', '')"),
                 {longSupplier});
        // Crate 7 holds the other delivery's lot: it was taken over.
        db->exec(QStringLiteral("insert into sklpalety (cislo, zustatek, partiecela) values "
                                "(5, 10, 'Ž26-ŘEPKA-7'), (7, 4, 'X-OTHER'), (8, 4, 'X-OTHER')"));
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    void SetUp() override
    {
        connection = std::make_unique<data::Connection>();
        connection->params() = db->params();
        connection->open();
    }

    // The delivery's stored crates as the database lists them, less those
    // that hold another delivery's lot.
    static QStringList storedCrates(int id)
    {
        QStringList crates;
        const QString bedny =
            db->scalar(QStringLiteral("select bedny from pp_bedny where id = ?"), {id}).toString();
        for (const QString &item : readCommaList(bedny)) {
            const int crate = *crateNumberOf(item);
            const QVariant others =
                db->scalar(QStringLiteral("select count(*) from sklpalety s join pp_bedny d "
                                          "on d.PARTIECELA = s.partiecela and d.id <> ? "
                                          "where s.cislo = ?"),
                           {id, crate});
            if (others.toInt() == 0)
                crates << QString::number(crate);
        }
        return crates;
    }

    static TestDatabase *db;
    std::unique_ptr<data::Connection> connection;
    QTemporaryDir dir;
};

TestDatabase *LabelsPdfTest::db = nullptr;

struct LayoutCase {
    const char *name;
    LabelLayout layout;
};

void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.name;
}

class LabelsPdfLayouts : public LabelsPdfTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LabelsPdfLayouts, EveryBarcodeReadsBackAsTheDatabaseHoldsIt)
{
    const LabelLayout &layout = GetParam().layout;
    const DeliveryLabels delivery = DeliveryLabels::read(*connection, 21, QStringLiteral("PC07"));
    ASSERT_TRUE(delivery.found);
    EXPECT_EQ(delivery.takenOver, QList<int>{7});
    const PreparedLabels prepared = prepareLabels(delivery.labels);
    EXPECT_TRUE(prepared.problems.isEmpty()) << prepared.problems.join(u'\n').toStdString();

    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    saveLabelsPdf(pdf, layout, prepared.labels);
    const QList<QImage> images = LabelReader::labels(pdf, layout);

    const QStringList crates = storedCrates(21);
    ASSERT_EQ(crates, (QStringList{QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("300"),
                                   QStringLiteral("4300")}));
    const QString lot =
        db->scalar(QStringLiteral("select PARTIECELA from pp_bedny where id = 21")).toString();
    ASSERT_GE(images.size(), crates.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        if (i < crates.size()) {
            EXPECT_EQ(LabelReader::code128(images[i]), QStringList{crates[i]}) << "label " << i;
            EXPECT_EQ(LabelReader::dataMatrix(images[i]), QStringList{lot + u';' + crates[i]})
                << "label " << i;
        } else { // the rest of the sheet stays blank
            EXPECT_EQ(LabelReader::code128(images[i]), QStringList()) << "label " << i;
        }
    }
    // A roll has a page a label.
    if (layout.kind == LabelLayout::Kind::Roll) {
        EXPECT_EQ(images.size(), crates.size());
    }
}

TEST_P(LabelsPdfLayouts, TextsStayOnTheirLabelAndALongOneIsCut)
{
    const LabelLayout &layout = GetParam().layout;
    const DeliveryLabels delivery = DeliveryLabels::read(*connection, 21, QStringLiteral("PC07"));
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    saveLabelsPdf(pdf, layout, prepareLabels(delivery.labels).labels);

    const QList<LabelReader::Word> words = LabelReader::words(pdf);
    ASSERT_FALSE(words.isEmpty());
    for (const LabelReader::Word &word : words) {
        // The label the word starts on, its printable part inside the padding.
        bool inside = false;
        for (int i = 0; i < layout.perPage() && !inside; ++i) {
            const QRectF label = layout.labelRect(i);
            if (label.contains(word.box.center()))
                inside = label.adjusted(0, 0, 0.01, 0.01).contains(word.box);
        }
        EXPECT_TRUE(inside) << word.text.toStdString() << " at " << word.box.x() << ", " << word.box.y()
                            << " – " << word.box.right() << ", " << word.box.bottom() << " mm, page "
                            << word.page;
    }
    // Each label shows the supplier cut with "…", the lot, the item, the date
    // and the station whole.
    const QStringList lines = LabelReader::lines(pdf);
    int cut = 0, lots = 0, items = 0, dates = 0;
    for (const QString &line : lines) {
        if (line.endsWith(u'…') && line.size() > 10 && longSupplier.startsWith(line.chopped(1).trimmed()))
            ++cut;
        lots += line == QStringLiteral("Ž26-ŘEPKA-7") ? 1 : 0;
        items += line == QStringLiteral("Řepka ozimá Šťovík C1") ? 1 : 0;
        dates += line == QStringLiteral("14.9.2026 stanice PC07") ? 1 : 0;
    }
    EXPECT_EQ(cut, 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lots, 4);
    EXPECT_EQ(items, 4);
    EXPECT_EQ(dates, 4) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(longSupplier));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LabelsPdfLayouts,
                         ::testing::Values(LayoutCase{"roll", LabelLayout::roll({100, 50})},
                                           LayoutCase{"sheet", LabelLayout::sheet(3, 8, {70, 37})}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LabelsPdfTest, CrateNumberLabelsReadBackOnePerCrate)
{
    const LabelLayout layout = LabelLayout::sheet(3, 8, {70, 37});
    const PreparedLabels prepared = prepareLabels(crateNumberLabels(100, 129));
    ASSERT_TRUE(prepared.problems.isEmpty());
    const QString pdf = dir.filePath(QStringLiteral("numbers.pdf"));
    saveLabelsPdf(pdf, layout, prepared.labels);
    const QList<QImage> images = LabelReader::labels(pdf, layout);
    ASSERT_EQ(images.size(), 48); // two pages
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(LabelReader::code128(images[i]), QStringList{QString::number(100 + i)}) << "label " << i;
    // No DataMatrix on a crate number label; the second page's rest is blank.
    EXPECT_EQ(LabelReader::dataMatrix(images[0]), QStringList());
    for (int i = 30; i < 48; ++i)
        EXPECT_EQ(LabelReader::code128(images[i]), QStringList()) << "label " << i;
}

TEST_F(LabelsPdfTest, ADeliveryWithoutCratesOrGoneHasNoLabels)
{
    const DeliveryLabels empty = DeliveryLabels::read(*connection, 23, QStringLiteral("PC07"));
    EXPECT_TRUE(empty.found);
    EXPECT_TRUE(empty.labels.isEmpty());
    const DeliveryLabels gone = DeliveryLabels::read(*connection, 999, QStringLiteral("PC07"));
    EXPECT_FALSE(gone.found);
    EXPECT_TRUE(gone.labels.isEmpty());
}

// What zint cannot encode: Code 128 holds Latin-1 only, a DataMatrix at most
// 1,558 bytes. The label is printed without that barcode, and no decoder
// reads anything in its place; the other barcode still reads.
TEST_F(LabelsPdfTest, ABarcodeZintRefusesIsLeftOutNeverWrong)
{
    struct Case {
        const char *name;
        QString crate, lot;
        bool code128, dataMatrix;
    };
    const QList<Case> cases = {
        {"crate text outside Latin-1", QStringLiteral("12č"), QStringLiteral("LOT-1"), false, true},
        {"lot too long for a DataMatrix", QStringLiteral("13"), QString(1600, u'Ř'), true, false},
    };
    const LabelLayout layout = LabelLayout::roll({100, 50});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CrateLabel label;
        label.crate = c.crate;
        label.lot = c.lot;
        label.supplier = QStringLiteral("Statek Kříž");
        const PreparedLabels prepared = prepareLabels({label});
        ASSERT_EQ(prepared.problems.size(), 1);
        EXPECT_TRUE(
            prepared.problems.first().startsWith(QStringLiteral("Štítek bedny %1: kód ").arg(c.crate)))
            << prepared.problems.first().toStdString();
        EXPECT_EQ(prepared.labels.first().code128.has_value(), c.code128);
        EXPECT_EQ(prepared.labels.first().dataMatrix.has_value(), c.dataMatrix);

        const QString pdf = dir.filePath(QStringLiteral("refused.pdf"));
        saveLabelsPdf(pdf, layout, prepared.labels);
        const QList<QImage> images = LabelReader::labels(pdf, layout);
        ASSERT_EQ(images.size(), 1);
        EXPECT_EQ(LabelReader::code128(images[0]), c.code128 ? QStringList{c.crate} : QStringList());
        EXPECT_EQ(LabelReader::dataMatrix(images[0]),
                  c.dataMatrix ? QStringList{c.lot + u';' + c.crate} : QStringList());
    }
}

// A device that fails: it cannot start, or a printer reports an error after
// a page. The renderer stops with a PrintError; nothing is written anywhere else.
TEST_F(LabelsPdfTest, AFailingDeviceStopsWithAPrintError)
{
    const PreparedLabels prepared = prepareLabels(crateNumberLabels(1, 3));
    const LabelLayout layout = LabelLayout::roll({100, 50});
    EXPECT_THROW(saveLabelsPdf(dir.filePath(QStringLiteral("missing/labels.pdf")), layout, prepared.labels),
                 PrintError);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printer.pdf")));
    int pages = 0;
    try {
        LabelRenderer(layout).render(printer, prepared.labels, [&pages] { return ++pages == 2; });
        ADD_FAILURE() << "no PrintError";
    } catch (const PrintError &error) {
        EXPECT_STREQ(error.what(), "Stránku 3 nelze začít.");
    }

    QPrinter unwritable(QPrinter::HighResolution);
    unwritable.setOutputFormat(QPrinter::PdfFormat);
    unwritable.setOutputFileName(dir.filePath(QStringLiteral("missing/printer.pdf")));
    const test::ExpectQtWarning refused(QStringLiteral("QPainter::begin(): Returned false"));
    EXPECT_THROW(printLabels(unwritable, layout, prepared.labels), PrintError);
}

} // namespace
