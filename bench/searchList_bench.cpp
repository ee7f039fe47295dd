// The search dialog over the partner names of adresar: the time the server takes
// to deliver them (Query::open), the time the dialog takes to build its list from
// them (list mode switched on, as DBSearch does), and part matching typed key by
// key into the template, beside a QListView over a QSortFilterProxyModel with a
// case-insensitive fixed-string filter over the same names, fed the same keys.
// A keystroke is timed from the key event until the events it posted (the list's
// layout and repaint) are processed, the same way for both.
//
//   searchList_bench HOST PORT USER PASSWORD DATABASE [ROUNDS]
//
// Run with QT_QPA_PLATFORM=offscreen. The locale is Czech, as the users'.

#include "BenchSupport.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "search/RecordSearchDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vorlina;
using namespace vorlina::bench;

namespace {

const QStringList statement{QStringLiteral("SELECT NAZEVPODNI FROM adresar ORDER BY NAZEVPODNI")};
const QStringList words{QStringLiteral("ová"), QStringLiteral("žďár")};

// One key typed into a box, press and release, as the keyboard would send it.
void typeKey(QWidget *box, QChar c)
{
    const int key = c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(box, &release);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Times of one kind of list, one entry per keystroke of all words, over the rounds.
struct Typing {
    std::vector<std::vector<double>> times; // [keystroke][round]
    std::vector<int> rows;                  // rows shown after each keystroke
    int paints = 0;                         // list repaints while timed, all rounds

    // Types every word into an emptied box; rowCount tells the rows shown.
    template <typename RowCount> void run(QLineEdit *box, QWidget *viewport, RowCount rowCount)
    {
        PaintCounter counter(viewport);
        size_t keystroke = 0;
        for (const QString &word : words) {
            box->clear();
            settle();
            for (const QChar c : word) {
                const int before = counter.count;
                QElapsedTimer t;
                t.start();
                typeKey(box, c);
                settle();
                const double elapsed = ms(t);
                paints += counter.count - before;
                if (times.size() <= keystroke) {
                    times.emplace_back();
                    rows.push_back(rowCount());
                } else if (rows[keystroke] != rowCount()) {
                    std::fprintf(stderr, "rows differ between rounds\n");
                    std::exit(1);
                }
                times[keystroke].push_back(elapsed);
                ++keystroke;
            }
            if (box->text() != word) {
                std::fprintf(stderr, "the box holds \"%s\", not \"%s\"\n", qPrintable(box->text()),
                             qPrintable(word));
                std::exit(1);
            }
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    bench::prepareOffscreenRun();
    QApplication app(argc, argv);
    data::Connection connection;
    const std::optional<bench::CommandLine> command = bench::startWindowBench(app, "searchList_bench", connection);
    if (!command)
        return 2;
    const int rounds = command->rounds;

    std::vector<double> delivery, build, firstShow;
    Typing ours, proxy;
    int records = 0;
    for (int round = 0; round < rounds; ++round) {
        data::Query query(&connection);
        query.sql() = statement;
        QElapsedTimer t;
        t.start();
        query.open();
        delivery.push_back(ms(t));
        records = query.recordCount();
        data::Field *name = &query.field(0);

        // The dialog, opened for part matching as DBSearch opens it.
        const std::unique_ptr<TSearchForm2> form =
            TSearchForm2::CreateWithDataSet(nullptr, &query, {name}, name, false, 435, {}, {}, {});
        t.start();
        form->setExtendedSearch(true);
        build.push_back(ms(t));
        form->setContextSearch(true);
        t.start();
        form->show();
        settle();
        firstShow.push_back(ms(t));
        auto *templateBox = form->findChild<QLineEdit *>(QStringLiteral("edtemplate"));
        auto *list = form->findChild<QListView *>(QStringLiteral("lbfindvalues"));
        ours.run(templateBox, list->viewport(), [list] { return list->model()->rowCount(); });

        // Qt's proxy over the same names, in a list of the same size and font.
        QtFilter qt(columnTexts(query, 0, &data::Query::editTextAt));
        QSortFilterProxyModel &filter = qt.proxy;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QLineEdit(&window);
        box->setFont(templateBox->font());
        auto *view = new QListView(&window);
        view->setFont(list->font());
        view->setUniformItemSizes(true);
        view->setFixedSize(list->size());
        view->setModel(&filter);
        layout->addWidget(box);
        layout->addWidget(view);
        QObject::connect(box, &QLineEdit::textChanged, &filter, &QSortFilterProxyModel::setFilterFixedString);
        form->hide();
        window.show();
        box->setFocus();
        settle();
        proxy.run(box, view->viewport(), [&filter] { return filter.rowCount(); });
        window.hide();
        settle();
    }

    std::printf("Search dialog, part matching over %d partner names (median of %d rounds)\n", records,
                rounds);
    std::printf("server delivers the names (Query::open):        %8.2f ms\n", median(delivery));
    std::printf("dialog builds its list (list mode switched on): %8.2f ms\n", median(build));
    std::printf("dialog's first showing with the list:           %8.2f ms\n", median(firstShow));
    std::printf("\n%-8s %-6s %10s %7s %10s %7s %6s\n", "word", "key", "dialog ms", "rows", "proxy ms", "rows",
                "ratio");
    double oursTotal = 0, proxyTotal = 0;
    size_t keystroke = 0;
    for (const QString &word : words) {
        for (int i = 0; i < word.size(); ++i, ++keystroke) {
            const double a = median(ours.times[keystroke]), b = median(proxy.times[keystroke]);
            oursTotal += a;
            proxyTotal += b;
            std::printf("%s %s %10.2f %7d %10.2f %7d %6.2f\n", cell(word.left(i + 1), 8).constData(),
                        cell(word[i], 6).constData(), a, ours.rows[keystroke], b, proxy.rows[keystroke],
                        a / b);
            if (ours.rows[keystroke] != proxy.rows[keystroke])
                std::printf("  (the two lists show different rows)\n");
        }
    }
    const double keys = double(keystroke);
    std::printf("\nper keystroke: dialog %.2f ms, proxy %.2f ms\n", oursTotal / keys, proxyTotal / keys);
    std::printf("ratio dialog / proxy: %.2f (target <= 1.0)\n", oursTotal / proxyTotal);
    std::printf("list repaints per keystroke: dialog %.1f, proxy %.1f\n", ours.paints / (keys * rounds),
                proxy.paints / (keys * rounds));
    std::printf("list build / delivery: %.2f (target < 1.0)\n", median(build) / median(delivery));
    return 0;
}
