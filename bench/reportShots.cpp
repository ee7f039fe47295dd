// Screenshots of the overview of receipts (table and chart) and of a lot's
// history for the README, over the sample data's latest season. Run in a
// working folder whose parent holds loravo05.ini, as the program itself.
//
//   reportShots OUTPUT_FOLDER

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "reports/LotHistoryDialog.h"
#include "reports/ReceiptOverview.h"
#include "reports/ReceiptOverviewDialog.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

using namespace vorlina;

int main(int argc, char **argv)
{
    bench::prepareOffscreenRun();
    QApplication app(argc, argv);
    const std::optional<QString> folder = bench::picturesFolder(argc, argv, "reportShots");
    if (!folder)
        return 2;
    const QDir out(*folder);

    Program program;
    TForm1 &form = program.mainWindow();
    form.show();
    bench::settle();

    data::Query last(&program.session().FDConnection1);
    last.setSql({QStringLiteral("select max(DATUM) from pp_bedny")});
    last.open();
    const QDate to = last.field(0).asDate();
    ReceiptOverviewDialog overview(program.session(), &form);
    overview.setRange(seasonStart(to), to);
    overview.show();
    if (!bench::saveWindow(&overview, out.filePath(QStringLiteral("receipt-overview.png"))))
        return 1;
    overview.close();

    LotHistoryDialog history(program.session(), &form);
    history.findChild<QLineEdit *>(QStringLiteral("EditPartie"))
        ->setText(program.session().FDQuery1.fieldByName(u"PARTIECELA").asString());
    history.show();
    history.findChild<QPushButton *>(QStringLiteral("Zobrazit"))->click();
    return bench::saveWindow(&history, out.filePath(QStringLiteral("lot-history.png"))) ? 0 : 1;
}
