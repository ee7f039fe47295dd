// The main list's statement over a large pp_bedny: Query::open against the
// mariadb command-line client (--batch, output thrown away), in the same run.
//
//   mainlist_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]

#include "BenchSupport.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <vector>

using namespace vorlina::data;

namespace {

// Both sides run this one text: Query takes the list as it is, the client gets its parts joined by
// newlines, so a change here keeps the comparison even.
const QStringList statement{QStringLiteral("select * from pp_bedny"), QString(),
                            QStringLiteral("order by poradi DESC")};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Kept beside the parsed command because the client is given the raw words; commandLine has
    // made sure that args[1] to args[5] exist.
    const QStringList args = app.arguments();
    const std::optional<vorlina::bench::CommandLine> command =
        vorlina::bench::commandLine(args, "mainlist_bench");
    if (!command)
        return 2;
    const int rounds = command->rounds;

    Connection connection;
    connection.params() = command->server;
    connection.open();

    std::vector<double> ours, client;
    int rows = 0;
    size_t memory = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            // The block destroys the query before the client starts, so its rows are not held
            // while the client is timed.
            Query q(&connection);
            q.sql() = statement;
            QElapsedTimer t;
            t.start();
            q.open();
            // Seconds, unlike bench::ms, to suit the %.3f s printed below.
            ours.push_back(t.nsecsElapsed() / 1e9);
            rows = q.recordCount();
            memory = q.memoryUsed();
        }
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        // Started before the process, so the client's figure includes its launch and its own
        // connection, while Query::open uses the connection opened before the rounds.
        t.start();
        cli.start(QStringLiteral("mariadb"),
                  {QStringLiteral("--batch"), QStringLiteral("--default-character-set=cp1250"),
                   QStringLiteral("-h") + args[1], QStringLiteral("-P") + args[2],
                   QStringLiteral("-u") + args[3], QStringLiteral("-p") + args[4], args[5],
                   QStringLiteral("-e"), statement.join(u'\n')});
        // False too when the client cannot be started or runs past 300,000 ms, five minutes.
        if (!cli.waitForFinished(300000) || cli.exitCode() != 0) {
            std::fprintf(stderr, "mariadb client failed: %s\n", cli.readAllStandardError().constData());
            return 1;
        }
        client.push_back(t.nsecsElapsed() / 1e9);
    }
    // An even number of rounds gives the upper middle value: of 4, the third smallest.
    const double a = vorlina::bench::median(ours), b = vorlina::bench::median(client);
    std::printf("rows: %d\n", rows);
    std::printf("Query::open (median of %d): %.3f s\n", rounds, a);
    std::printf("mariadb --batch (median of %d): %.3f s\n", rounds, b);
    // Below 1, Query::open was the faster.
    std::printf("ratio Query::open / client: %.2f\n", a / b);
    // From the last round; an empty table prints 0 instead of dividing by zero.
    std::printf("memory held per row: %.0f bytes\n", rows ? double(memory) / rows : 0.0);
    return 0;
}
