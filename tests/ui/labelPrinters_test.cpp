// Labels printed through real CUPS queues, chosen in the real preview and sent
// with "Tisknout": the tests' own scheduler (scripts/cupsserver) has an office
// laser ("Laser": Debian's generic PostScript driver, A4, 4.2 mm hardware
// margins) and a label printer ("Zebra": CUPS's ZPL driver, 203 dpi, a roll of
// 100 × 50 mm); each writes its job to a file. The laser's PostScript is turned
// back into pages with ghostscript and laid over the PDF of the same labels;
// the label printer's graphics are decoded from the ZPL. Every barcode must
// read back as the database holds it.

#include "common/FileUtils.h"
#include "common/Session.h"
#include "labels/DeliveryLabels.h"
#include "labels/LabelPreviewDialog.h"
#include "labels/LabelPrinting.h"
#include "labels/LabelRenderer.h"
#include "support/Files.h"
#include "support/LabelReader.h"
#include "support/ModalDriver.h"
#include "support/ScopedWorkDir.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionSetUp.h"
#include "support/TestDb.h"
#include "support/TestPrinters.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace vorlina;
using vorlina::test::LabelReader;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;
using vorlina::test::TestPrinters;
using vorlina::test::whenModal;

namespace {

const QString lot = QStringLiteral("Ž26-ŘEPKA-7");
constexpr int delivery = 41;
constexpr int crates = 24; // a full sheet of 3 × 8
const QString laser = QStringLiteral("Laser"), zebra = QStringLiteral("Zebra");

// The station's layouts (vorlina.ini in the program's folder) for one test;
// the file that was there before is put back.
class StationLayouts {
public:
    explicit StationLayouts(const QByteArray &ini) : m_path(fileProgramPath() + QStringLiteral("vorlina.ini"))
    {
        if (QFile::exists(m_path))
            m_saved = test::readFile(m_path);
        m_written = test::writeFile(m_path, ini);
    }
    ~StationLayouts()
    {
        QFile::remove(m_path);
        if (m_saved)
            test::writeFile(m_path, *m_saved);
    }
    StationLayouts(const StationLayouts &) = delete;
    StationLayouts &operator=(const StationLayouts &) = delete;
    bool written() const { return m_written; }

private:
    QString m_path;
    std::optional<QByteArray> m_saved;
    bool m_written = false;
};

const QByteArray reachableSheet =
    "[Stitky]\r\nRozvrzeni=arch\r\nArchSloupcu=2\r\nArchRadku=7\r\n"
    "ArchSirka=99,1\r\nArchVyska=38,1\r\nArchOkrajVlevo=4,65\r\nArchOkrajNahore=15,15\r\n";
const QByteArray defaultSheet = "[Stitky]\r\nRozvrzeni=arch\r\n";
const QByteArray roll = "[Stitky]\r\nRozvrzeni=role\r\n";

class LabelPrintersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase(QStringLiteral("labelprinters"));
        QStringList list;
        for (int i = 0; i < crates; ++i)
            list << QString::number(100 + i * 7);
        db->exec(QStringLiteral("insert into pp_bedny (id, DATUM, PARTIECELA, NAZEVOSIVA, NAZEVPODNI, bedny) "
                                "values (?, '2026-09-14', ?, 'Řepka ozimá', 'Statek Kříž', ?)"),
                 {delivery, lot, list.join(u',')});
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(workDir.isValid());
        test::openMainList(session, db->params());
        session.cisloPC = QStringLiteral("PC07");
        printing = std::make_unique<LabelPrinting>(session, nullptr);
        before = database();
    }
    void TearDown() override
    {
        // Printing never writes to the database.
        EXPECT_EQ(database(), before);
    }

    static QStringList database()
    {
        return db->rows(QStringLiteral("select * from pp_bedny order by id")) +
               db->rows(QStringLiteral("select * from sklpalety order by cislo"));
    }

    // The delivery's crates as the database lists them.
    static QStringList storedCrates()
    {
        return db->scalar(QStringLiteral("select bedny from pp_bedny where id = ?"), {delivery})
            .toString()
            .split(u',');
    }

    // The delivery's labels as "Uložit jako PDF" writes them in layout.
    QString pdfOf(const LabelLayout &layout)
    {
        const DeliveryLabels labels = DeliveryLabels::read(session.FDConnection1, delivery, session.cisloPC);
        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        saveLabelsPdf(pdf, layout, prepareLabels(labels.labels).labels);
        return pdf;
    }

    // Opens the delivery's labels in the preview, chooses the printer there
    // and presses "Tisknout" as often as `presses` says; whether the preview
    // closed (a finished print accepts it).
    bool printOn(const QString &printer, int presses = 1)
    {
        bool accepted = false;
        whenModal(QStringLiteral("Fstitky"), [&](QWidget *preview) {
            auto *printers = preview->findChild<QComboBox *>(QStringLiteral("ComboTiskarna"));
            EXPECT_EQ(printers->currentText(), laser) << "the system's default printer";
            printers->setCurrentText(printer);
            EXPECT_EQ(printers->currentText(), printer);
            auto *print = preview->findChild<QAction *>(QStringLiteral("ActTisknout"));
            for (int i = 0; i < presses && preview->isVisible(); ++i)
                print->trigger();
            accepted =
                !preview->isVisible() && static_cast<QDialog *>(preview)->result() == QDialog::Accepted;
            if (preview->isVisible())
                static_cast<QDialog *>(preview)->reject();
        });
        printing->printDeliveryLabels(delivery);
        return accepted;
    }

    // Each printed page's ink lies where the PDF's does: its box within 0.5 mm
    // and 0.5 % of the PDF's; and every label's barcodes read back.
    void expectLandsAsThePdf(const QList<QImage> &printed, const LabelLayout &layout)
    {
        const QList<QImage> pdf = LabelReader::rasterise(pdfOf(layout));
        ASSERT_EQ(printed.size(), pdf.size());
        for (qsizetype page = 0; page < pdf.size(); ++page) {
            SCOPED_TRACE(QStringLiteral("page %1").arg(page + 1).toStdString());
            const QRectF want = LabelReader::inkBox(pdf[page]), got = LabelReader::inkBox(printed[page]);
            ASSERT_FALSE(want.isEmpty());
            std::printf("page %d: ink of the PDF %.2f, %.2f mm, %.2f × %.2f mm; printed %+.2f, %+.2f mm, "
                        "%+.2f %% × %+.2f %%\n",
                        int(page + 1), want.left(), want.top(), want.width(), want.height(),
                        got.left() - want.left(), got.top() - want.top(),
                        (got.width() / want.width() - 1) * 100, (got.height() / want.height() - 1) * 100);
            EXPECT_NEAR(got.left(), want.left(), 0.5);
            EXPECT_NEAR(got.top(), want.top(), 0.5);
            EXPECT_NEAR(got.width(), want.width(), want.width() * 0.005);
            EXPECT_NEAR(got.height(), want.height(), want.height() * 0.005);
        }
        const QStringList stored = storedCrates();
        const QList<QImage> labels = LabelReader::labels(printed, layout);
        ASSERT_GE(labels.size(), stored.size());
        for (qsizetype i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(LabelReader::code128(labels[i]), QStringList{stored[i]}) << "label " << i;
            EXPECT_EQ(LabelReader::dataMatrix(labels[i]), QStringList{lot + u';' + stored[i]})
                << "label " << i;
        }
    }

    static TestDatabase *db;
    test::ScopedWorkDir workDir;
    QTemporaryDir dir;
    Session session;
    std::unique_ptr<LabelPrinting> printing;
    ScriptedDialogs dialogs;
    QStringList before;
};
TestDatabase *LabelPrintersTest::db = nullptr;

} // namespace

// 2 × 7 labels of 99.1 × 38.1 mm with the sheet's margins: the printer reaches
// all of them, so no message; printed, they land where the PDF has them.
TEST_F(LabelPrintersTest, ASheetTheLaserReachesLandsWhereItsPdfHasIt)
{
    const StationLayouts layouts(reachableSheet);
    ASSERT_TRUE(layouts.written());
    TestPrinters::clearOutput(laser);
    const int jobs = TestPrinters::jobCount(laser);
    ASSERT_TRUE(printOn(laser));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();

    const QByteArray job = TestPrinters::waitForOutput(laser, jobs + 1);
    ASSERT_FALSE(job.isEmpty());
    const QList<QImage> pages = TestPrinters::renderPostScript(job);
    EXPECT_EQ(pages.size(), 2); // 24 labels, 14 a sheet
    expectLandsAsThePdf(pages, LabelLayout::sheet(2, 7, {99.1, 38.1}, 4.65, 15.15));
}

// The default 3 × 8 sheet runs to the paper's edges, which the laser cannot
// reach: the clerk is told first, and "Ne" prints nothing. Printed anyway,
// nothing moves or shrinks.
TEST_F(LabelPrintersTest, TheDefaultSheetGivesTheMarginMessageAndPrintedAnywayMovesNothing)
{
    const StationLayouts layouts(defaultSheet);
    ASSERT_TRUE(layouts.written());
    TestPrinters::clearOutput(laser);
    const int jobs = TestPrinters::jobCount(laser);
    dialogs.answer({Button::No, Button::Yes});
    ASSERT_TRUE(printOn(laser, 2));
    ASSERT_EQ(dialogs.shown.size(), 2);
    // 12 pt of the driver's margins against 2 mm of padding, 0 and 0.5 mm of
    // the sheet's own margins.
    const QString message = QStringLiteral(
        "Tiskárna Laser nedosáhne až k okrajům stránky: z obsahu štítků (arch A4, 3 × 8 štítků 70 × 37 mm) "
        "by "
        "se nevytisklo 2,2 mm vlevo, 2,2 mm vpravo, 1,7 mm nahoře a 1,7 mm dole.\rNic se neposune ani "
        "nezmenší; ztratí se jen to, co leží mimo dosah tiskárny.\rTisknout přesto? (Ne: zpět do náhledu, "
        "kde "
        "lze zvolit jiné rozvržení nebo tiskárnu.)");
    for (const auto &shown : dialogs.shown) {
        EXPECT_EQ(shown.text, message);
        EXPECT_EQ(shown.kind, MessageKind::Question);
        EXPECT_EQ(shown.caption, QStringLiteral("Štítky"));
    }

    const QByteArray job = TestPrinters::waitForOutput(laser, jobs + 1);
    ASSERT_FALSE(job.isEmpty());
    const QList<QImage> pages = TestPrinters::renderPostScript(job);
    EXPECT_EQ(pages.size(), 1);
    expectLandsAsThePdf(pages, LabelLayout::sheet(3, 8, {70, 37}));
}

// "Ne" to the margin message: nothing reaches the printer, the preview stays.
TEST_F(LabelPrintersTest, ALayoutTheMarginsCutIsToldAndNothingIsPrinted)
{
    const StationLayouts layouts(defaultSheet);
    ASSERT_TRUE(layouts.written());
    const int jobs = TestPrinters::jobCount(laser);
    dialogs.answer({Button::No});
    EXPECT_FALSE(printOn(laser));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Tiskárna Laser nedosáhne až k okrajům")))
        << dialogs.shown[0].text.toStdString();
    // A job is handed to CUPS before "Tisknout" returns: none came.
    EXPECT_EQ(TestPrinters::jobCount(laser), jobs);
}

// The office printer has no page of a roll's label: refused, nothing printed.
TEST_F(LabelPrintersTest, ARollOnTheOfficePrinterIsRefused)
{
    const StationLayouts layouts(roll);
    ASSERT_TRUE(layouts.written());
    const int jobs = TestPrinters::jobCount(laser);
    dialogs.acknowledge();
    EXPECT_FALSE(printOn(laser));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(
        dialogs.shown[0].text,
        QStringLiteral("Tiskárna Laser nemá stránku 100 × 50 mm, na kterou se tisknou štítky (role, štítek "
                       "100 × 50 mm). Zvolte jiné rozvržení nebo tiskárnu."));
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(TestPrinters::jobCount(laser), jobs);
}

// On the label printer a roll gets one label a page: a graphic 100 mm across
// the head and 50 mm along the feed, upright (the DataMatrix at its top right,
// the Code 128 across its foot), whose barcodes read back.
TEST_F(LabelPrintersTest, ARollOnTheLabelPrinterIsOneUprightLabelAPage)
{
    const StationLayouts layouts(roll);
    ASSERT_TRUE(layouts.written());
    TestPrinters::clearOutput(zebra);
    const int jobs = TestPrinters::jobCount(zebra);
    ASSERT_TRUE(printOn(zebra));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();

    const QByteArray job = TestPrinters::waitForOutput(zebra, jobs + 1);
    ASSERT_FALSE(job.isEmpty());
    const QList<TestPrinters::Graphic> graphics = TestPrinters::zplGraphics(job);
    const QStringList stored = storedCrates();
    ASSERT_EQ(graphics.size(), stored.size());
    EXPECT_EQ(TestPrinters::zplLabels(job), stored.size());
    constexpr double dotsPerMm = 203 / 25.4;
    for (qsizetype i = 0; i < graphics.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("label %1").arg(i + 1).toStdString());
        const TestPrinters::Graphic &g = graphics[i];
        EXPECT_NEAR(g.bytesPerRow * 8, 100 * dotsPerMm, 100 * dotsPerMm * 0.03);
        EXPECT_NEAR(g.rows, 50 * dotsPerMm, 50 * dotsPerMm * 0.03);
        std::printf("label %d: a graphic of %d × %d dots (%.1f × %.1f mm)\n", int(i + 1), g.bytesPerRow * 8,
                    g.rows, g.bytesPerRow * 8 / dotsPerMm, g.rows / dotsPerMm);
        const int width = g.image.width(), height = g.image.height();
        EXPECT_EQ(
            LabelReader::dataMatrix(g.image.copy(width * 3 / 5, 0, width - width * 3 / 5, height * 7 / 10)),
            QStringList{lot + u';' + stored[i]});
        EXPECT_EQ(LabelReader::code128(g.image.copy(0, height * 13 / 20, width, height - height * 13 / 20)),
                  QStringList{stored[i]});
    }
}
