// Screenshots of the crate map for the README: from the main window (read-only)
// and from the crate filling window of the newest delivery. Run in a working
// folder whose parent holds loravo05.ini, as the program itself.
//
//   crateMapShots OUTPUT_FOLDER

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "common/CommaList.h"
#include "crates/CrateFillingDialog.h"
#include "crates/CrateMap.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <cstdio>

using namespace vorlina;

int main(int argc, char **argv)
{
    bench::prepareOffscreenRun();
    QApplication app(argc, argv);
    const std::optional<QString> folder = bench::picturesFolder(argc, argv, "crateMapShots");
    if (!folder)
        return 2;
    const QDir out(*folder);

    Program program;
    TForm1 &form = program.mainWindow();
    form.show();
    bench::settle();

    CrateMapDialog readOnly(program.session(), &form);
    readOnly.show();
    readOnly.view()->setCurrentCrate(1234);
    if (!bench::saveWindow(&readOnly, out.filePath(QStringLiteral("crate-map.png"))))
        return 1;
    readOnly.close();

    // The crate filling window of the selected delivery, as "bedny" opens it, then F4.
    TFvstbedny &crates = program.crateFilling();
    if (!crates.load(program.session().FDQuery1.fieldByName(u"id").asInteger()))
        return 1;
    crates.show();
    bench::settle();
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(&crates, &f4);
    auto *map = crates.findChild<CrateMapDialog *>();
    if (!map)
        return 1;
    return bench::saveWindow(map, out.filePath(QStringLiteral("crate-map-filling.png"))) ? 0 : 1;
}
