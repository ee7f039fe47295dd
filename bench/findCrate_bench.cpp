// "Najít bednu" over a large pp_bedny: the server-side search for the lists that
// hold a crate, beside a bare statement that reads the same column.
//
//   findCrate_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]

#include "BenchSupport.h"
#include "crates/CrateFinder.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

using namespace vorlina;
using vorlina::bench::median;
using vorlina::bench::ms;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<bench::CommandLine> command = bench::commandLine(app.arguments(), "findCrate_bench");
    if (!command)
        return 2;

    data::Connection connection;
    connection.params() = command->server;
    connection.open();

    data::Query count(&connection);
    count.setSql({QStringLiteral("select count(*) from pp_bedny")});
    count.open();
    std::printf("deliveries: %d\n", count.field(0).asInteger());

    // A bare statement that reads every list once, as any search by the server must.
    data::Query bare(&connection);
    bare.setSql({QStringLiteral("select count(*) from pp_bedny where bedny like '%12%'")});

    std::vector<double> ours, plain;
    qsizetype found = 0;
    for (int round = 0; round < command->rounds; ++round)
        for (const int crate : {12, 777, 4300}) {
            QElapsedTimer t;
            t.start();
            found = findCrateDeliveries(connection, crate).size();
            CrateStock(connection).row(crate);
            ours.push_back(ms(t));
            t.restart();
            bare.open();
            bare.close();
            plain.push_back(ms(t));
        }
    std::printf("crate 4300 is listed by %lld deliveries\n", static_cast<long long>(found));
    std::printf("find a crate (lists and stock row, median of %zu): %8.2f ms\n", ours.size(), median(ours));
    std::printf("bare statement over the same column (median):   %8.2f ms\n", median(plain));
    return 0;
}
