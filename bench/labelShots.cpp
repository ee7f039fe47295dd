// Pictures of the labels for the README: the print preview of the newest
// delivery with crates, as "Štítky beden…" opens it (roll and sheet), and one
// label drawn as it prints. Run in a working folder whose parent holds
// loravo05.ini, as the program itself.
//
//   labelShots OUTPUT_FOLDER

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "labels/DeliveryLabels.h"
#include "labels/LabelPreviewDialog.h"
#include "labels/LabelPrinting.h"
#include "labels/LabelRenderer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <cstdio>

using namespace vorlina;

int main(int argc, char **argv)
{
    bench::prepareOffscreenRun();
    QApplication app(argc, argv);
    const std::optional<QString> folder = bench::picturesFolder(argc, argv, "labelShots");
    if (!folder)
        return 2;
    const QDir out(*folder);

    Program program;
    TForm1 &form = program.mainWindow();
    form.show();
    bench::settle();
    data::Query newest(&program.session().FDConnection1);
    newest.setSql({QStringLiteral("select id from pp_bedny where bedny <> '' order by poradi desc limit 1")});
    newest.open();
    const int id = newest.field(0).asInteger();

    // One label of a roll, 12 pixels a millimetre.
    const DeliveryLabels delivery =
        DeliveryLabels::read(program.session().FDConnection1, id, program.session().cisloPC);
    if (delivery.labels.isEmpty())
        return 1;
    const LabelLayout roll = LabelLayout::roll({100, 50});
    const double pxPerMm = 12;
    QImage label(QSize(int(100 * pxPerMm), int(50 * pxPerMm)), QImage::Format_RGB32);
    label.fill(Qt::white);
    {
        QPainter painter(&label);
        painter.setRenderHint(QPainter::Antialiasing);
        LabelRenderer(roll).paintLabel(painter, QRectF(QPointF(0, 0), label.size()), pxPerMm,
                                       prepareLabels({delivery.labels.first()}).labels.first());
        painter.setPen(QPen(Qt::gray, 2));
        painter.drawRect(QRectF(label.rect()).adjusted(1, 1, -1, -1));
    }
    if (!bench::savePicture(label, out.filePath(QStringLiteral("label.png"))))
        return 1;

    // The preview as the clerk sees it, on the sheet chosen in its tool bar.
    bool saved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *preview = qobject_cast<LabelPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        poll.stop();
        preview->resize(1100, 800);
        preview->findChild<QComboBox *>(QStringLiteral("ComboRozvrzeni"))->setCurrentIndex(1);
        saved = bench::saveWindow(preview, out.filePath(QStringLiteral("label-preview.png")));
        preview->reject();
    });
    poll.start(50);
    // Without a printer on the machine the preview says so in its tool bar.
    program.labelPrinting().printDeliveryLabels(id);
    return saved ? 0 : 1;
}
