// The column search over the applications: a refresh of TFhledat (obnov: the rows
// read again from the server and the live filter applied to them) against the same
// filter done by a QSortFilterProxyModel (case-insensitive fixed string) over the
// same rows held in memory, shown in a table of the same size and font. Each is
// timed until the events it posted (the grid's layout and repaint) are processed.
//
//   columnSearch_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]
//
// Run with QT_QPA_PLATFORM=offscreen. The locale is Czech, as the users'.

#include "BenchSupport.h"
#include "applications/ColumnSearchDialog.h"
#include "common/Session.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/DbGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <cstdio>
#include <vector>

using namespace vorlina;
using namespace vorlina::bench;

namespace {

const QStringList phrases{QString(),
                          QStringLiteral("ová"),
                          QStringLiteral("žďár"),
                          QStringLiteral("agro"),
                          QStringLiteral("s.r.o."),
                          QStringLiteral("xq")};

} // namespace

int main(int argc, char **argv)
{
    bench::prepareOffscreenRun();
    QApplication app(argc, argv);
    Session session;
    data::Connection &connection = session.FDConnection1;
    const std::optional<bench::CommandLine> command =
        bench::startWindowBench(app, "columnSearch_bench", connection);
    if (!command)
        return 2;
    const int rounds = command->rounds;

    // The column search as the application list opens it, over every application.
    TFhledat search(session);
    search.sloup = QStringLiteral("NAZEVPODNI");
    search.setWindowTitle(QStringLiteral("    vyhledat v název podniku"));
    search.show();
    settle();
    auto *phraseBox = search.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    auto *grid = search.findChild<DbGrid *>(QStringLiteral("DBGrid1"));
    const int rows = search.FDQuery2->recordCount();

    // The same rows in memory behind Qt's proxy, in a table like the grid.
    data::Query copy(&connection);
    copy.setSql(search.FDQuery2->sql());
    copy.open();
    QtFilter qt(columnTexts(copy, 1));
    QSortFilterProxyModel &filter = qt.proxy;
    QTableView view;
    view.setFont(grid->font());
    view.setFixedSize(grid->size());
    view.horizontalHeader()->hide();
    view.horizontalHeader()->setStretchLastSection(true);
    view.verticalHeader()->hide();
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setModel(&filter);

    // The proxy fed the rows read again, the way the column search gets them: the
    // filter set while the proxy has no rows, so that it filters once.
    const auto rereadAndFilter = [&](const QString &phrase) {
        copy.close();
        copy.open();
        const QStringList fresh = columnTexts(copy, 1);
        filter.setSourceModel(nullptr);
        filter.setFilterFixedString(phrase);
        qt.source.setStringList(fresh);
        filter.setSourceModel(&qt.source);
    };

    const size_t count = size_t(phrases.size());
    std::vector<std::vector<double>> refresh(count), proxy(count), proxyReread(count);
    std::vector<double> reread;
    std::vector<int> oursRows(count), proxyRows(count);
    for (int round = 0; round < rounds; ++round) {
        search.show();
        settle();
        for (size_t i = 0; i < count; ++i) {
            phraseBox->setText(phrases[qsizetype(i)]);
            QElapsedTimer t;
            t.start();
            search.obnov();
            settle();
            refresh[i].push_back(ms(t));
            oursRows[i] = search.FDQuery2->recordCount();
        }
        search.hide();

        // Every timed step changes the filter, the first one from the last phrase.
        filter.setFilterFixedString(phrases.last());
        view.show();
        settle();
        for (size_t i = 0; i < count; ++i) {
            QElapsedTimer t;
            t.start();
            filter.setFilterFixedString(phrases[qsizetype(i)]);
            settle();
            proxy[i].push_back(ms(t));
            proxyRows[i] = filter.rowCount();
        }
        for (size_t i = 0; i < count; ++i) {
            QElapsedTimer t;
            t.start();
            rereadAndFilter(phrases[qsizetype(i)]);
            settle();
            proxyReread[i].push_back(ms(t));
            if (filter.rowCount() != proxyRows[i]) {
                std::fprintf(stderr, "the re-read proxy shows other rows\n");
                return 1;
            }
        }
        view.hide();

        // The re-read alone: the same statement, no filter, nothing shown.
        copy.close();
        QElapsedTimer t;
        t.start();
        copy.open();
        reread.push_back(ms(t));
    }

    std::printf("Column search over %d applications, column NAZEVPODNI (median of %d rounds)\n", rows,
                rounds);
    std::printf("\n%-10s %11s %7s %10s %7s %6s %16s\n", "phrase", "refresh ms", "rows", "proxy ms", "rows",
                "ratio", "re-read+proxy ms");
    double oursTotal = 0, proxyTotal = 0, proxyRereadTotal = 0;
    for (size_t i = 0; i < count; ++i) {
        const double a = median(refresh[i]), b = median(proxy[i]), c = median(proxyReread[i]);
        oursTotal += a;
        proxyTotal += b;
        proxyRereadTotal += c;
        const QString phrase =
            phrases[qsizetype(i)].isEmpty() ? QStringLiteral("(empty)") : phrases[qsizetype(i)];
        std::printf("%s %11.2f %7d %10.2f %7d %6.2f %16.2f\n", cell(phrase, 10).constData(), a, oursRows[i],
                    b, proxyRows[i], a / b, c);
        if (oursRows[i] != proxyRows[i])
            std::printf("  (the two show different rows)\n");
    }
    const double phraseCount = double(count);
    const double rereadTime = median(reread);
    std::printf("\nper refresh: column search %.2f ms, proxy %.2f ms\n", oursTotal / phraseCount,
                proxyTotal / phraseCount);
    std::printf("ratio column search / proxy: %.2f (target <= 1.0)\n", oursTotal / proxyTotal);
    std::printf("re-read from the server alone (Query::open, no filter): %.2f ms\n", rereadTime);
    std::printf("ratio without the re-read, (refresh - re-read) / proxy: %.2f\n",
                (oursTotal - phraseCount * rereadTime) / proxyTotal);
    std::printf("ratio column search / (same re-read + proxy): %.2f\n", oursTotal / proxyRereadTotal);
    return 0;
}
