// The main list's statement over a large pp_bedny: Query::open against the
// mariadb command-line client (--batch, output thrown away), in the same run.
//
//   mainlist_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorlina::data;

namespace {

const QStringList statement{QStringLiteral("select * from pp_bedny"), QString(), QStringLiteral("order by poradi DESC")};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: mainlist_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]\n");
        return 2;
    }
    const int rounds = args.size() > 6 ? args[6].toInt() : 5;

    Connection connection;
    connection.params().server = args[1];
    connection.params().port = args[2].toUInt();
    connection.params().user = args[3];
    connection.params().password = args[4];
    connection.params().database = args[5];
    connection.open();

    std::vector<double> ours, client;
    int rows = 0;
    size_t memory = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            Query q(&connection);
            q.sql() = statement;
            QElapsedTimer t;
            t.start();
            q.open();
            ours.push_back(t.nsecsElapsed() / 1e9);
            rows = q.recordCount();
            memory = q.memoryUsed();
        }
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        cli.start(QStringLiteral("mariadb"),
                  {QStringLiteral("--batch"), QStringLiteral("--default-character-set=cp1250"),
                   QStringLiteral("-h") + args[1], QStringLiteral("-P") + args[2], QStringLiteral("-u") + args[3],
                   QStringLiteral("-p") + args[4], args[5], QStringLiteral("-e"), statement.join(u'\n')});
        if (!cli.waitForFinished(300000) || cli.exitCode() != 0) {
            std::fprintf(stderr, "mariadb client failed: %s\n", cli.readAllStandardError().constData());
            return 1;
        }
        client.push_back(t.nsecsElapsed() / 1e9);
    }
    const double a = median(ours), b = median(client);
    std::printf("rows: %d\n", rows);
    std::printf("Query::open (median of %d): %.3f s\n", rounds, a);
    std::printf("mariadb --batch (median of %d): %.3f s\n", rounds, b);
    std::printf("ratio Query::open / client: %.2f\n", a / b);
    std::printf("memory held per row: %.0f bytes\n", rows ? double(memory) / rows : 0.0);
    return 0;
}
