// The main window's start over a large pp_bedny, end to end: the real window on
// the offscreen platform, from show() to the grid painted with its first rows
// and the first delivery's crates beside it, then to the whole list, with the
// longest stall of the event loop on the way and the memory the list took.
// Beside it, in the same process and run, a bare mysql_store_result of the
// same statement. Each round is a process of its own, as a start of the program is.
//
//   mainwindow_bench HOST PORT USER PASSWORD DATABASE [ROUNDS [SMALLDATABASE]]
//
// SMALLDATABASE, a copy with 3 deliveries, gives the start that the first
// screen is compared with. Run with QT_QPA_PLATFORM=offscreen.

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "platform/sys/IniFile.h"
#include "platform/ui/DbGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <mysql.h>
#include <unistd.h>

using namespace vorlina;

namespace {

struct Round {
    double firstScreen = 0;  // ms from show() to the first rows and crates painted
    double wholeList = 0;    // ms from show() to the last row in the list
    double longestStall = 0; // ms, after the first screen
    double rssGrowth = 0;    // bytes
    double valueBytes = 0;
    double held = 0;        // bytes the list says it holds
    double storeResult = 0; // ms, bare mysql_store_result of the same statement
    int rows = 0;
};

long rssBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The list's statement through the client library alone: connect, query, store.
double bareStoreResult(const data::Connection::Params &p)
{
    MYSQL *m = bench::bareConnection(p);
    const QByteArray sql = "select * from pp_bedny\n\norder by poradi DESC";
    QElapsedTimer t;
    t.start();
    if (mysql_real_query(m, sql.constData(), sql.size()))
        std::exit(1);
    MYSQL_RES *res = mysql_store_result(m);
    const double elapsed = bench::ms(t);
    if (!res)
        std::exit(1);
    mysql_free_result(res);
    mysql_close(m);
    return elapsed;
}

// Paints of the grid's viewport with rows in it.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *viewport, const QAbstractItemModel *model) : m_model(model)
    {
        viewport->installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_model->rowCount() > 0)
            painted = true;
        return false;
    }

private:
    const QAbstractItemModel *m_model;
};

// One start of the program in this process: the settings file written beside a
// working folder, the window shown, the list loaded.
Round oneRound(const data::Connection::Params &server)
{
    QTemporaryDir folder;
    const QString work = folder.filePath(QStringLiteral("vorlina"));
    QDir().mkpath(work);
    {
        const IniFile ini(folder.filePath(QStringLiteral("loravo05.ini")));
        const QString s = QStringLiteral("LogON");
        ini.writeString(s, QStringLiteral("IP"), server.server);
        ini.writeString(s, QStringLiteral("User"), server.user);
        ini.writeString(s, QStringLiteral("Password"), server.password);
        ini.writeString(s, QStringLiteral("SQLport"), QString::number(server.port));
        ini.writeString(s, QStringLiteral("Database"), server.database);
        ini.writeString(s, QStringLiteral("CisloPC"), QStringLiteral("BE"));
    }
    const QString before = QDir::currentPath();
    QDir::setCurrent(work);

    Round r;
    {
        Program program;
        TForm1 &window = program.mainWindow();
        auto *grid = window.findChild<DbGrid *>(QStringLiteral("DBGrid1"));
        auto *crates = window.findChild<QListWidget *>(QStringLiteral("ListBox1"));
        PaintWatch watch(grid->viewport(), grid->model());
        data::Query &list = program.session().FDQuery1;
        bench::settle();
        const long rss = rssBytes();

        QElapsedTimer t;
        t.start();
        window.show();
        while (!(watch.painted && crates->count() > 0))
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        r.firstScreen = bench::ms(t);

        // The event loop's stalls: gaps between ticks of a 1 ms timer.
        QElapsedTimer tick;
        tick.start();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            r.longestStall = std::max(r.longestStall, bench::ms(tick));
            tick.restart();
        });
        ticker.start(1);
        while (list.fetching())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        r.wholeList = bench::ms(t);
        r.longestStall = std::max(r.longestStall, bench::ms(tick));
        ticker.stop();
        bench::settle();
        r.rssGrowth = double(rssBytes() - rss);
        r.rows = list.recordCount();
        r.valueBytes = double(list.valueBytes());
        r.held = double(list.memoryUsed());
        window.close();
    }
    QDir::setCurrent(before);
    r.storeResult = bareStoreResult(server);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    bench::prepareOffscreenRun();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool child = args.size() > 1 && args[1] == QLatin1String("--round");
    QStringList rest = args;
    if (child)
        rest.removeAt(1);
    const std::optional<bench::CommandLine> command = bench::commandLine(rest, "mainwindow_bench");
    if (!command)
        return 2;

    if (child) {
        bench::prepareWindows();
        const Round r = oneRound(command->server);
        std::printf("%d %.1f %.1f %.1f %.0f %.0f %.1f %.0f\n", r.rows, r.firstScreen, r.wholeList,
                    r.longestStall, r.rssGrowth, r.valueBytes, r.storeResult, r.held);
        return 0;
    }

    // Each round in a process of its own.
    auto run = [&](const QString &database) {
        std::vector<Round> rounds;
        for (int i = 0; i < command->rounds; ++i) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList a = rest.mid(1, 5);
            a[4] = database;
            p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--round")} + a);
            if (!p.waitForFinished(600000) || p.exitCode() != 0) {
                std::fprintf(stderr, "round failed\n");
                std::exit(1);
            }
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            if (f.size() != 8) {
                std::fprintf(stderr, "round printed no figures\n");
                std::exit(1);
            }
            Round r;
            r.rows = f[0].toInt();
            r.firstScreen = f[1].toDouble();
            r.wholeList = f[2].toDouble();
            r.longestStall = f[3].toDouble();
            r.rssGrowth = f[4].toDouble();
            r.valueBytes = f[5].toDouble();
            r.storeResult = f[6].toDouble();
            r.held = f[7].toDouble();
            rounds.push_back(r);
        }
        return rounds;
    };
    auto medianOf = [](const std::vector<Round> &rounds, double Round::*m) {
        std::vector<double> v;
        for (const Round &r : rounds)
            v.push_back(r.*m);
        return bench::median(v);
    };

    const std::vector<Round> big = run(command->server.database);
    std::vector<Round> small;
    if (rest.size() > 7)
        small = run(rest[7]);
    const auto m = [&](double Round::*figure) { return medianOf(big, figure); };
    std::printf("deliveries: %d, rounds: %d (medians)\n", big.front().rows, command->rounds);
    if (!small.empty())
        std::printf("first screen, 3 deliveries:          %8.1f ms\n", medianOf(small, &Round::firstScreen));
    std::printf("first screen:                        %8.1f ms", m(&Round::firstScreen));
    if (!small.empty())
        std::printf(" (%+.1f ms over 3 deliveries)",
                    m(&Round::firstScreen) - medianOf(small, &Round::firstScreen));
    std::printf("\nwhole list:                          %8.1f ms\n", m(&Round::wholeList));
    std::printf("bare mysql_store_result, same run:   %8.1f ms\n", m(&Round::storeResult));
    std::vector<double> ratios;
    for (const Round &r : big)
        ratios.push_back(r.wholeList / r.storeResult);
    std::printf("whole list / store_result:           %8.2f (median of the rounds' ratios)\n",
                bench::median(ratios));
    std::printf("longest event-loop stall after it:   %8.1f ms (the first screen bounds the one before)\n",
                m(&Round::longestStall));
    const double values = m(&Round::valueBytes), growth = m(&Round::rssGrowth);
    std::printf("bytes of the values:                 %8.1f MB\n", values / 1e6);
    std::printf("RSS growth:                          %8.1f MB = %.2f x the values\n", growth / 1e6,
                growth / values);
    if (!small.empty()) {
        const double over = growth - medianOf(small, &Round::rssGrowth);
        std::printf("RSS growth over 3 deliveries:        %8.1f MB = %.2f x the values\n", over / 1e6,
                    over / values);
    }
    std::printf("held by the list:                    %8.1f MB = %.2f x the values\n", m(&Round::held) / 1e6,
                m(&Round::held) / values);
    return 0;
}
