// Labels as the clerk prints them: "štítky" and F6 in the crate window, the
// preview with its layouts, printers and "Uložit jako PDF", the range of crate
// number labels, and a scanned label typed back into the crate window.

#include "common/Session.h"
#include "crates/CrateFillingDialog.h"
#include "labels/LabelPreviewDialog.h"
#include "labels/LabelPrinting.h"
#include "labels/LabelRenderer.h"
#include "support/KeyboardDriver.h"
#include "support/LabelReader.h"
#include "support/ModalDriver.h"
#include "support/ScopedWorkDir.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionSetUp.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

using namespace vorlina;
using vorlina::test::LabelReader;
using vorlina::test::ScriptedDialogs;
using vorlina::test::TestDatabase;
using vorlina::test::whenModal;

namespace {

// Compared with the whole message shown, so any change to its wording must be made here too.
const QString noCrates = QStringLiteral("U návozu nejsou uloženy žádné bedny, není co tisknout.");

// Drives the real crate window and the real label printing against a test database shared by the
// suite. The window and the printing object are made anew for each test and know each other, so F6
// and "štítky" run the same path as for a clerk. The preview's two static hooks, the printer list
// and the question for the PDF's path, are swapped for ones that read this fixture's fields, and
// TearDown puts them back.
class LabelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One database serves the suite; the comparison in TearDown would show a test that left
        // changes behind for the next one.
        db = new TestDatabase(QStringLiteral("labelsui"));
        // Delivery 31 holds three crates, with numbers of one, two and three digits. Delivery 32
        // has an empty list: it serves both the "nothing to print" case and the scan, which needs
        // a window that starts without crates.
        db->exec(QStringLiteral(
            "insert into pp_bedny (id, DATUM, PARTIECELA, NAZEVOSIVA, NAZEVPODNI, bedny) values "
            "(31, '2026-09-14', 'Ž26-ŘEPKA-7', 'Řepka ozimá', 'Statek Kříž', '5,12,300'), "
            "(32, '2026-09-15', 'P-2', 'Mák', 'Agro Třebíč', '')"));
        // Gives the second half of the database() snapshot a row, so that a changed balance or lot
        // would be noticed and not just an added row.
        db->exec(QStringLiteral(
            "insert into sklpalety (cislo, zustatek, partiecela) values (5, 10, 'Ž26-ŘEPKA-7')"));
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
        form = std::make_unique<TFvstbedny>(session);
        // The window has to exist first, as printing is given a pointer to it; setLabelPrinter
        // then closes the circle. Both pointers are raw, and the fixture owns the two objects.
        printing = std::make_unique<LabelPrinting>(session, form.get());
        form->setLabelPrinter(printing.get());
        // The hooks are static and outlive the fixture, so the originals are kept before they are
        // replaced.
        systemPrinters = LabelPreviewDialog::printerNames();
        askPdf = LabelPreviewDialog::askPdfPath();
        // The lambda captures this and reads the field when the preview asks, so a test can still
        // set printers after SetUp. Left empty, the list stands for a station without a printer.
        LabelPreviewDialog::printerNames() = [this] { return printers; };
        // Answers with the fixture's path in place of asking the clerk; a test can point pdfPath
        // elsewhere before it saves.
        LabelPreviewDialog::askPdfPath() = [this](QWidget *) { return pdfPath; };
        // Taken last, so that only what the test itself does is measured against it.
        before = database();
    }
    void TearDown() override
    {
        // Printing never writes to the database.
        EXPECT_EQ(database(), before);
        // The replacements point into this fixture; left in place, they would be called after it
        // is destroyed.
        LabelPreviewDialog::printerNames() = systemPrinters;
        LabelPreviewDialog::askPdfPath() = askPdf;
    }

    // Both tables in full and in a fixed order, so two snapshots are equal only when no row was
    // added, removed or changed.
    static QStringList database()
    {
        return db->rows(QStringLiteral("select * from pp_bedny order by id")) +
               db->rows(QStringLiteral("select * from sklpalety order by cislo"));
    }

    void open(int id)
    {
        ASSERT_TRUE(form->load(id));
        form->show();
        // A window becomes active some time after show(), so events are processed until it is; the
        // keys the tests press afterwards depend on the focus being in it.
        QTRY_VERIFY(form->isActiveWindow());
    }
    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(QLatin1String(name)); }
    QListWidget *list() { return form->findChild<QListWidget *>(QStringLiteral("ListBox1")); }

    static TestDatabase *db;
    test::ScopedWorkDir workDir;
    QTemporaryDir dir;
    Session session;
    std::unique_ptr<TFvstbedny> form;
    std::unique_ptr<LabelPrinting> printing;
    ScriptedDialogs dialogs;
    QStringList printers;
    // Built from dir, so it must stay declared below it: members are initialised in the order of
    // their declaration.
    QString pdfPath = dir.filePath(QStringLiteral("stitky.pdf"));
    QStringList before;
    std::function<QStringList()> systemPrinters;
    std::function<QString(QWidget *)> askPdf;
};
TestDatabase *LabelsTest::db = nullptr;

// Looks an action up by its object name and reports a missing one under that name, which tells the
// failures of several lookups in one test apart.
QAction *toolAction(QWidget *preview, const char *name)
{
    auto *action = preview->findChild<QAction *>(QLatin1String(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
}

// Fails the test when the preview opens while f runs (and closes it).
template <typename F> void withoutPreview(F &&f)
{
    // A modal dialog runs its own event loop inside f, and the timer fires there. Closing the
    // dialog ends that loop, so f returns and the test fails instead of hanging. The timer must be
    // started before f, which blocks for as long as a dialog is open.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget();
            modal && modal->objectName() == QStringLiteral("Fstitky")) {
            ADD_FAILURE() << "the preview opened";
            modal->close();
        }
    });
    watch.start(10);
    f();
}

} // namespace

// Pins the left column to the pixel: the button is placed in the gap above the map's button, and
// the older controls keep their positions.
TEST_F(LabelsTest, TheButtonSitsBelowThePartsControlsWithoutMovingThem)
{
    open(31);
    EXPECT_EQ(form->size(), QSize(232, 716));
    // Each rectangle is x, y, width and height within the window.
    const struct {
        const char *name;
        QRect geometry;
    } controls[] = {{"Edit1", {19, 18, 75, 21}},       {"LabelPocet", {73, 51, 21, 16}},
                    {"suiButton15", {19, 88, 75, 22}}, {"suiButton16", {19, 116, 75, 22}},
                    {"Button5", {19, 171, 75, 25}},    {"BtnMapa", {19, 676, 75, 25}},
                    {"ListBox1", {125, 18, 66, 683}}};
    const QRect stitky = button("BtnStitky")->geometry();
    // It covers y 645 to 669, so 6 pixels stay free above BtnMapa, which starts at 676.
    EXPECT_EQ(stitky, QRect(19, 645, 75, 25));
    EXPECT_EQ(button("BtnStitky")->text(), QStringLiteral("štítky"));
    for (const auto &c : controls) {
        const QWidget *control = form->findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->geometry(), c.geometry) << c.name;
        // ListBox1 spans the same heights but starts at x 125, while the button ends at 93, so the
        // two lie side by side without meeting.
        EXPECT_FALSE(control->geometry().intersects(stitky)) << c.name;
    }
    // Below every control of the left column but the map's button.
    EXPECT_GT(stitky.top(), QRect(19, 171, 75, 25).bottom());
}

// F6 previews the stored crates' labels on the station's layout; the sheet is
// chosen in the preview, and "Uložit jako PDF" writes it with no printer
// installed: every Code 128 and DataMatrix reads back as stored.
TEST_F(LabelsTest, F6PreviewsTheStoredCratesAndTheSheetIsSavedAsPdf)
{
    open(31);
    // Values no preview can give: if it never opens, the lambda does not run and the checks after
    // the key press fail.
    int rollPages = -1, sheetPages = -1;
    QString printerText;
    // Registered before the key press, because F6 does not return until the preview is closed.
    whenModal(QStringLiteral("Fstitky"), [&](QWidget *preview) {
        auto *widget = preview->findChild<QPrintPreviewWidget *>();
        // The roll is the layout the preview starts with, one label a page, so three crates make
        // three pages. The sheet has 3 × 8 = 24 places and takes them all on one.
        rollPages = widget->pageCount();
        auto *layouts = preview->findChild<QComboBox *>(QStringLiteral("ComboRozvrzeni"));
        EXPECT_EQ(layouts->currentText(), QStringLiteral("role, štítek 100 × 50 mm"));
        layouts->setCurrentIndex(1);
        EXPECT_EQ(layouts->currentText(), QStringLiteral("arch A4, 3 × 8 štítků 70 × 37 mm"));
        // Read straight after the layout is changed, so the preview has to lay its pages out again
        // at once.
        sheetPages = widget->pageCount();
        auto *printerBox = preview->findChild<QComboBox *>(QStringLiteral("ComboTiskarna"));
        printerText = printerBox->currentText();
        EXPECT_FALSE(printerBox->isEnabled());
        // Every control of the labels' bar is reached with Tab.
        for (const char *name : {"ActTisknout", "ActUlozitPdf"}) {
            // A QToolBar gives the buttons it makes for actions no keyboard focus by default, so
            // the preview has to set their focus policy itself.
            QWidget *button = preview->findChild<QToolBar *>(QStringLiteral("ToolBarStitky"))
                                  ->widgetForAction(toolAction(preview, name));
            EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << name;
        }
        EXPECT_TRUE(layouts->focusPolicy() & Qt::TabFocus);
        toolAction(preview, "ActUlozitPdf")->trigger();
    });
    test::press(Qt::Key_F6);

    EXPECT_EQ(rollPages, 3);
    EXPECT_EQ(sheetPages, 1);
    EXPECT_EQ(printerText, QStringLiteral("žádná tiskárna není nainstalována"));
    ASSERT_TRUE(QFile::exists(pdfPath));
    // The reader cuts the page up by the layout, which must therefore match the one chosen in the
    // preview. Labels come in the order of the stored list, so the first three places hold 5, 12
    // and 300.
    const QList<QImage> labels = LabelReader::labels(pdfPath, LabelLayout::sheet(3, 8, {70, 37}));
    const QStringList crates = {QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("300")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LabelReader::code128(labels[i]), QStringList{crates[i]});
        // The DataMatrix carries the lot, a semicolon and the crate, for example "Ž26-ŘEPKA-7;5";
        // the lot's accented letters must survive the encoding too.
        EXPECT_EQ(LabelReader::dataMatrix(labels[i]),
                  QStringList{QStringLiteral("Ž26-ŘEPKA-7;") + crates[i]});
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

// The preview's own bar: pages by the arrows and by number, fitting, zoom and
// the page views.
TEST_F(LabelsTest, ThePreviewsBarMovesThroughThePagesAndZooms)
{
    open(31);
    whenModal(QStringLiteral("Fstitky"), [&](QWidget *preview) {
        // A failed ASSERT returns from the lambda early. The guard closes the preview on that way
        // out as well; otherwise its event loop would keep the key press below from returning.
        const auto close = qScopeGuard([preview] { static_cast<QDialog *>(preview)->reject(); });
        auto *widget = preview->findChild<QPrintPreviewWidget *>();
        auto *page = preview->findChild<QLineEdit *>(QStringLiteral("EditStranka"));
        auto *pages = preview->findChild<QLabel *>(QStringLiteral("LabelStranek"));
        auto *zoom = preview->findChild<QComboBox *>(QStringLiteral("ComboZoom"));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(pages, nullptr);
        ASSERT_NE(zoom, nullptr);
        const auto act = [&](const char *name) { toolAction(preview, name)->trigger(); };
        const auto enabled = [&](const char *name) { return toolAction(preview, name)->isEnabled(); };
        // A whole page in view: each page is shown by itself.
        act("fitPageAction");
        EXPECT_EQ(widget->zoomMode(), QPrintPreviewWidget::FitInView);
        EXPECT_TRUE(toolAction(preview, "fitPageAction")->isChecked());
        EXPECT_EQ(page->text(), QStringLiteral("1"));
        EXPECT_EQ(pages->text().trimmed(), QStringLiteral("/ 3"));
        EXPECT_FALSE(enabled("firstPageAction"));
        EXPECT_FALSE(enabled("prevPageAction"));
        act("nextPageAction");
        EXPECT_EQ(widget->currentPage(), 2);
        EXPECT_EQ(page->text(), QStringLiteral("2"));
        act("lastPageAction");
        EXPECT_EQ(widget->currentPage(), 3);
        EXPECT_FALSE(enabled("nextPageAction"));
        EXPECT_FALSE(enabled("lastPageAction"));
        act("prevPageAction");
        EXPECT_EQ(widget->currentPage(), 2);
        act("firstPageAction");
        EXPECT_EQ(widget->currentPage(), 1);
        page->setText(QStringLiteral("3"));
        // setText does not emit editingFinished, so the signal that Enter or leaving the field
        // would cause is sent by hand.
        emit page->editingFinished();
        EXPECT_EQ(widget->currentPage(), 3);
        page->setText(QStringLiteral("9")); // no such page: the page shown stays
        emit page->editingFinished();
        EXPECT_EQ(widget->currentPage(), 3);
        // The refused 9 is also replaced in the field by the number of the page in view.
        EXPECT_EQ(page->text(), QStringLiteral("3"));

        act("fitWidthAction");
        EXPECT_EQ(widget->zoomMode(), QPrintPreviewWidget::FitToWidth);
        EXPECT_TRUE(toolAction(preview, "fitWidthAction")->isChecked());
        // The fitted factor depends on the size of the window, so zooming in is compared with it
        // and not with a fixed number.
        const double fitted = widget->zoomFactor();
        act("zoomInAction");
        EXPECT_EQ(widget->zoomMode(), QPrintPreviewWidget::CustomZoom);
        EXPECT_GT(widget->zoomFactor(), fitted);
        // Zooming by hand leaves the fitting mode, and the action's check mark has to follow.
        EXPECT_FALSE(toolAction(preview, "fitWidthAction")->isChecked());
        zoom->setCurrentIndex(zoom->findText(QStringLiteral("200 %")));
        // QComboBox emits textActivated only for a choice made by the user, not for
        // setCurrentIndex.
        emit zoom->textActivated(zoom->currentText());
        EXPECT_DOUBLE_EQ(widget->zoomFactor(), 2);
        // A number typed without the percent sign is taken as per cent: "75" gives a factor of
        // 0.75 and is rewritten as "75 %".
        zoom->lineEdit()->setText(QStringLiteral("75"));
        emit zoom->lineEdit()->editingFinished();
        EXPECT_DOUBLE_EQ(widget->zoomFactor(), 0.75);
        EXPECT_EQ(zoom->currentText(), QStringLiteral("75 %"));
        act("overviewModeAction");
        EXPECT_EQ(widget->viewMode(), QPrintPreviewWidget::AllPagesView);
        act("facingModeAction");
        EXPECT_EQ(widget->viewMode(), QPrintPreviewWidget::FacingPagesView);
    });
    test::press(Qt::Key_F6);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

// The fixture's printer list is left empty, so "Tisknout" can only give the message; the same open
// preview then saves the PDF.
TEST_F(LabelsTest, WithoutAPrinterTheClerkIsToldAndPdfStillWorks)
{
    open(31);
    dialogs.acknowledge();
    whenModal(QStringLiteral("Fstitky"), [&](QWidget *preview) {
        toolAction(preview, "ActTisknout")->trigger();
        EXPECT_TRUE(preview->isVisible());
        toolAction(preview, "ActUlozitPdf")->trigger();
    });
    button("BtnStitky")->click();
    // Exactly one message: the saved PDF adds none of its own.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("Na této stanici není nainstalována žádná tiskárna. Štítky lze "
                             "uložit tlačítkem „Uložit jako PDF“."));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Štítky"));
    // The layout was not changed from the roll, so the three crates make three pages.
    EXPECT_EQ(LabelReader::rasterise(pdfPath).size(), 3);
}

// A printer that cannot take the job, and a PDF that cannot be written: a
// clear message, the preview stays open, and nothing is written.
TEST_F(LabelsTest, APrintOrPdfThatFailsIsToldAndThePreviewStays)
{
    open(31);
    // The name comes only from the replaced list, which is enough for the preview to offer it and
    // try to print on it.
    printers = {QStringLiteral("Zebra-sklad")};
    // The folder "chybi" is not created, so the file cannot be opened for writing.
    pdfPath = dir.filePath(QStringLiteral("chybi/stitky.pdf"));
    // One acknowledgement for the failed print and one for the failed PDF, in that order.
    dialogs.acknowledge(2);
    whenModal(QStringLiteral("Fstitky"), [&](QWidget *preview) {
        EXPECT_EQ(preview->findChild<QComboBox *>(QStringLiteral("ComboTiskarna"))->currentText(),
                  QStringLiteral("Zebra-sklad"));
        toolAction(preview, "ActTisknout")->trigger();
        toolAction(preview, "ActUlozitPdf")->trigger();
        EXPECT_TRUE(preview->isVisible());
        // Both attempts leave the preview open, so the test has to close it for click() to return.
        static_cast<QDialog *>(preview)->reject();
    });
    button("BtnStitky")->click();
    ASSERT_EQ(dialogs.shown.size(), 2);
    // Only the start and the end are compared; the reason between them comes from the failure
    // itself and is left open.
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Štítky se nevytiskly: ")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.endsWith(QStringLiteral("\rNic se nezapsalo; tisk lze zopakovat.")));
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(
        QStringLiteral("Štítky se neuložily: Soubor %1 nelze zapsat: ").arg(pdfPath)))
        << dialogs.shown[1].text.toStdString();
    EXPECT_FALSE(QFile::exists(pdfPath));
}

TEST_F(LabelsTest, ADeliveryWithoutStoredCratesIsToldAndNothingOpens)
{
    open(32);
    dialogs.acknowledge();
    // The message alone may appear; a preview would be reported and closed by the watch.
    withoutPreview([&] { test::press(Qt::Key_F6); });
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, noCrates);
}

// The range table: each refused range gets its message and the window stays;
// nothing is printed until a range is taken.
TEST_F(LabelsTest, CrateNumberLabelsTakeOnlyARange)
{
    // The limit is inclusive: 4300 is allowed, and "4300-4301" fails through its second number
    // alone. "1O0-199" has the letter O in place of a zero. An empty field and a reversed range
    // have messages of their own, and the latter shows the range with a dash though it was typed
    // with a hyphen.
    const struct {
        const char *typed;
        const char *message;
    } refused[] = {
        {"", "Zadejte rozsah čísel beden, například 100–199."},
        {"199-100", "Rozsah 199–100 je obrácený: první číslo musí být nejvýše druhé."},
        {"4300-4301", "Číslo bedny musí být celé číslo od 0 do 4300."},
        {"abc", "Číslo bedny musí být celé číslo od 0 do 4300."},
        {"1O0-199", "Číslo bedny musí být celé číslo od 0 do 4300."},
    };
    // Counted from the table, so a new row brings its own acknowledgement.
    dialogs.acknowledge(int(std::size(refused)));
    int pages = -1;
    whenModal(QStringLiteral("FstitkyCisel"), [&](QWidget *ask) {
        auto *edit = ask->findChild<QLineEdit *>(QStringLiteral("EditRozsah"));
        for (const auto &c : refused) {
            edit->setText(QString::fromUtf8(c.typed));
            withoutPreview([&] { QTest::keyClick(edit, Qt::Key_Return); });
            EXPECT_TRUE(ask->isVisible()) << c.typed;
        }
        // Armed only after the refused ranges, which must open no preview, and before the click,
        // which blocks until this inner preview is closed.
        whenModal(QStringLiteral("Fstitky"), [&](QWidget *preview) {
            pages = preview->findChild<QPrintPreviewWidget *>()->pageCount();
            static_cast<QDialog *>(preview)->reject();
        });
        // Typed with a dash here and with hyphens in the table: both separate the two numbers.
        edit->setText(QStringLiteral("100–199"));
        ask->findChild<QPushButton *>(QStringLiteral("Tisk"))->click();
    });
    printing->printCrateNumberLabels();
    // As many messages as refused ranges, so the accepted one gave none.
    ASSERT_EQ(dialogs.shown.size(), qsizetype(std::size(refused)));
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(dialogs.shown[qsizetype(i)].text, QString::fromUtf8(refused[i].message))
            << refused[i].typed;
        EXPECT_EQ(dialogs.shown[qsizetype(i)].caption, QStringLiteral("Štítky čísel beden"));
    }
    // Both ends count: 199 − 100 + 1 = 100.
    EXPECT_EQ(pages, 100); // a roll: a page a crate
}

// A scanner reading a printed label types what it decoded, a character at a
// time, and Enter: the crate is entered as if typed.
TEST_F(LabelsTest, AScannedCode128EntersTheCrate)
{
    const QString pdf = dir.filePath(QStringLiteral("scan.pdf"));
    saveLabelsPdf(pdf, LabelLayout::roll({100, 50}), prepareLabels(crateNumberLabels(42, 42)).labels);
    // value(0) gives a null image if the PDF has no page, so the check below fails in place of an
    // index out of range.
    const QStringList decoded = LabelReader::code128(LabelReader::rasterise(pdf).value(0));
    ASSERT_EQ(decoded, QStringList{QStringLiteral("42")});

    // Delivery 32 starts with an empty list, so the one entry counted below is the scanned crate.
    open(32);
    // A scanner types wherever the focus is, so the crate field must have it as soon as the window
    // opens.
    ASSERT_EQ(test::focusName(), QStringLiteral("Edit1"));
    for (const QChar c : decoded.first())
        test::typeText(QString(c));
    test::press(Qt::Key_Return);
    ASSERT_EQ(list()->count(), 1);
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("42"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'\n').toStdString();
}

// Barcodes zint refuses are named before the preview, a few of them when many
// labels share the reason, and the labels are still previewed.
TEST_F(LabelsTest, RefusedBarcodesAreToldBeforeThePreview)
{
    QList<CrateLabel> labels;
    for (int i = 0; i < 10; ++i) {
        CrateLabel label;
        // "0č" to "9č": Code 128 has no way to encode č, so each of the ten labels loses its
        // barcode.
        label.crate = QStringLiteral("%1č").arg(i);
        label.numberOnly = true;
        labels << label;
    }
    dialogs.acknowledge();
    int pages = -1;
    whenModal(QStringLiteral("Fstitky"), [&](QWidget *preview) {
        pages = preview->findChild<QPrintPreviewWidget *>()->pageCount();
        static_cast<QDialog *>(preview)->reject();
    });
    // Called directly with made-up labels, so no delivery has to be stored with such crate
    // numbers.
    printing->preview(labels);
    // A refused barcode does not drop its label: all ten still get a page on the roll.
    EXPECT_EQ(pages, 10);
    ASSERT_EQ(dialogs.shown.size(), 1);
    const QStringList lines = dialogs.shown[0].text.split(u'\r');
    // Messages separate their lines with a carriage return. Ten refusals give eight lines that
    // name a label and a ninth that counts the rest, 10 − 8 = 2.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Štítek bedny 0č: kód Code 128 nelze vytvořit (")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("); štítek se tiskne bez něj.")));
    EXPECT_EQ(lines[8], QStringLiteral("… a dalších 2 kódů."));
    EXPECT_EQ(dialogs.shown[0].kind, MessageKind::Error);
}
