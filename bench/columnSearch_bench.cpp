// The column search over the applications: a refresh of TFhledat (obnov: the rows
// read again from the server and the live filter applied to them) against the same
// filter done by a QSortFilterProxyModel (case-insensitive fixed string) over the
// same rows held in memory, shown in a table of the same size and font. Each is
// timed until the events it posted (the grid's layout and repaint) are processed.
//
//   columnSearch_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]
//
// Run with QT_QPA_PLATFORM=offscreen. The locale is Czech, as the users'.

#include "applications/ColumnSearchDialog.h"
#include "common/Session.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/sys/Dialogs.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vorlina;

namespace {

const QStringList phrases{QString(),
                          QStringLiteral("ová"),
                          QStringLiteral("žďár"),
                          QStringLiteral("agro"),
                          QStringLiteral("s.r.o."),
                          QStringLiteral("xq")};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A text padded to a width in characters (printf counts bytes of UTF-8).
QByteArray cell(const QString &text, int width)
{
    return text.leftJustified(width).toUtf8();
}

// The offscreen platform's note on every window shown says nothing about the run.
QtMessageHandler defaultHandler = nullptr;
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("does not support propagateSizeHints")))
        defaultHandler(type, context, message);
}

// Runs what the last step posted: delayed layouts, then the repaints they ask for.
void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A failed refresh must stop the benchmark, not be timed.
class FailingDialogs : public Dialogs {
public:
    int show(const Message &message) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(message.text));
        std::exit(1);
    }
};

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    defaultHandler = qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: columnSearch_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]\n");
        return 2;
    }
    const int rounds = args.size() > 6 ? args[6].toInt() : 5;
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    installFonts();
    FailingDialogs dialogs;
    Dialogs::install(&dialogs);

    data::Connection connection;
    connection.params().server = args[1];
    connection.params().port = args[2].toUInt();
    connection.params().user = args[3];
    connection.params().password = args[4];
    connection.params().database = args[5];
    connection.open();

    // The column search as the application list opens it, over every application.
    Windows windows;
    windows.FDConnection1 = &connection;
    TFhledat search(windows);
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
    QStringList names;
    names.reserve(copy.recordCount());
    for (int pos = 0; pos < copy.recordCount(); ++pos)
        names.append(copy.displayTextAt(pos, 1));
    QStringListModel source(names);
    QSortFilterProxyModel filter;
    filter.setSourceModel(&source);
    filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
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
        QStringList fresh;
        fresh.reserve(copy.recordCount());
        for (int pos = 0; pos < copy.recordCount(); ++pos)
            fresh.append(copy.displayTextAt(pos, 1));
        filter.setSourceModel(nullptr);
        filter.setFilterFixedString(phrase);
        source.setStringList(fresh);
        filter.setSourceModel(&source);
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
