// The crate map over all 4,301 crates: a refresh (the stock read in one
// statement and the states worked out) and a paint of the whole map, beside the
// bare statement over the Query layer. Each is the median of the rounds.
//
//   crateMap_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]
//
// Run with QT_QPA_PLATFORM=offscreen on a database whose sklpalety holds the
// crates (tests/fixtures/sample.sql fills all of them).

#include "BenchSupport.h"
#include "common/Session.h"
#include "crates/CrateMap.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>
#include <vector>

using namespace vorlina;
using namespace vorlina::bench;

int main(int argc, char **argv)
{
    bench::prepareOffscreenRun();
    QApplication app(argc, argv);
    Session session;
    data::Connection &connection = session.FDConnection1;
    const std::optional<bench::CommandLine> command = bench::startWindowBench(app, "crateMap_bench", connection);
    if (!command)
        return 2;
    const int rounds = command->rounds;

    // The map as the crate filling window shows it, with a delivery of 30 crates.
    CrateMapDialog map(session);
    QList<int> delivery;
    for (int crate = 1200; crate < 1230; ++crate)
        delivery << crate;
    map.setDeliveryCrates(delivery);
    map.show();
    settle();
    CrateMapView *view = map.view();
    QImage canvas(view->size(), QImage::Format_ARGB32_Premultiplied);

    // The map's own statement, alone.
    data::Query bare(&connection);
    bare.sql() << QStringLiteral(
                      "select cislo, zustatek, typzbozi, mj, partiecela, nazevosiva, datumbal, CPC, PPOHYB")
               << QStringLiteral("from sklpalety") << QStringLiteral("where cislo between 0 and 4300");

    std::vector<double> statement, refresh, paint, both;
    int rows = 0;
    for (int round = 0; round < rounds; ++round) {
        bare.close();
        QElapsedTimer t;
        t.start();
        bare.open();
        statement.push_back(ms(t));
        rows = bare.recordCount();

        t.start();
        map.refresh();
        refresh.push_back(ms(t));

        // The whole map drawn, its cells rebuilt as after a refresh.
        map.setDeliveryCrates(delivery);
        t.start();
        view->render(&canvas);
        paint.push_back(ms(t));

        // What the clerk waits for after F5: the refresh and the repaint it asks for.
        t.start();
        map.refresh();
        view->repaint();
        settle();
        both.push_back(ms(t));
    }

    std::printf("Crate map over %d crates, %d stock rows, %d in the delivery (median of %d rounds)\n",
                crateCount, rows, view->count(MapState::InDelivery), rounds);
    std::printf("\n%-44s %8s\n", "step", "ms");
    std::printf("%-44s %8.2f\n", "bare statement (Query::open)", median(statement));
    std::printf("%-44s %8.2f\n", "refresh (statement + states + texts)", median(refresh));
    std::printf("%-44s %8.2f\n", "paint of the whole map", median(paint));
    std::printf("%-44s %8.2f\n", "refresh + repaint (F5)", median(both));
    std::printf("\nrefresh over the bare statement: %.2f ms (target: refresh + repaint <= 30 ms)\n",
                median(refresh) - median(statement));
    return 0;
}
