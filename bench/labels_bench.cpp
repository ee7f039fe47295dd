// Labels of a delivery of 100 crates on A4 sheets, written as PDF: reading
// them from the database, encoding the barcodes with zint, and drawing the
// pages, each timed, median of the rounds. Goal: the PDF within 1 s.
//
//   labels_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]

#include "BenchSupport.h"
#include "labels/DeliveryLabels.h"
#include "labels/LabelRenderer.h"
#include "platform/data/Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace vorlina;
using vorlina::bench::median;
using vorlina::bench::ms;

int main(int argc, char **argv)
{
    bench::prepareOffscreenRun();
    QApplication app(argc, argv);
    data::Connection connection;
    const std::optional<bench::CommandLine> command =
        bench::startWindowBench(app, "labels_bench", connection);
    if (!command)
        return 2;

    // A delivery of crates 1 to 100 with Czech texts and a supplier too long
    // for the label.
    QStringList crates;
    for (int crate = 1; crate <= 100; ++crate)
        crates << QString::number(crate);
    data::Query insert(&connection);
    insert.sql() << QStringLiteral("insert into pp_bedny (DATUM, PARTIECELA, NAZEVOSIVA, NAZEVPODNI, bedny)")
                 << QStringLiteral(
                        "values ('2026-09-14', 'Ž26-ŘEPKA-7', 'Řepka ozimá Šťovík C1', :podnik, :bedny)");
    insert.setParam(QStringLiteral("podnik"),
                    QStringLiteral("Zemědělské družstvo Žďár nad Sázavou – rostlinná "
                                   "výroba, středisko Přibyslav"));
    insert.setParam(QStringLiteral("bedny"), crates.join(u','));
    insert.execSql();
    // The crates hold this delivery's goods, so none counts as another's.
    data::Query fill(&connection);
    fill.sql() << QStringLiteral("update sklpalety set partiecela = 'Ž26-ŘEPKA-7', zustatek = 1")
               << QStringLiteral("where cislo between 1 and 100");
    fill.execSql();
    data::Query last(&connection);
    last.setSql({QStringLiteral("select max(id) from pp_bedny")});
    last.open();
    const int id = last.field(0).asInteger();

    const LabelLayout sheet = LabelLayout::sheet(3, 8, {70, 37});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("labels.pdf"));
    std::vector<double> read, encode, draw, total;
    for (int round = 0; round < command->rounds; ++round) {
        QElapsedTimer t;
        t.start();
        const DeliveryLabels delivery = DeliveryLabels::read(connection, id, QStringLiteral("PC07"));
        read.push_back(ms(t));
        QElapsedTimer step;
        step.start();
        const PreparedLabels prepared = prepareLabels(delivery.labels);
        encode.push_back(ms(step));
        step.restart();
        saveLabelsPdf(path, sheet, prepared.labels);
        draw.push_back(ms(step));
        total.push_back(ms(t));
        if (delivery.labels.size() != 100 || !prepared.problems.isEmpty()) {
            std::fprintf(stderr, "labels_bench: %lld labels, %lld problems\n",
                         static_cast<long long>(delivery.labels.size()),
                         static_cast<long long>(prepared.problems.size()));
            return 1;
        }
    }
    std::printf("100 labels, A4 sheets of 3 × 8 (5 pages), PDF %lld kB, median of %d\n",
                static_cast<long long>(QFileInfo(path).size() / 1024), command->rounds);
    std::printf("read from the database        %8.2f ms\n", median(read));
    std::printf("barcodes (zint)               %8.2f ms\n", median(encode));
    std::printf("pages drawn, PDF written      %8.2f ms\n", median(draw));
    std::printf("total                         %8.2f ms   (goal: 1000 ms)\n", median(total));
    return 0;
}
