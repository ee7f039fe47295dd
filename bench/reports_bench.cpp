// The overview of receipts, a lot's history and an export of the main list to
// .xlsx over a large pp_bedny, each beside a bare statement (or a bare writer)
// doing the same work in the same run.
//
//   reports_bench HOST PORT USER PASSWORD DATABASE [ROUNDS] [OUTPUT_FOLDER] [overview|lot]
//
// Overview: readReceiptOverview over the whole table's range and over the
// current season, beside the same statements through the bare C client
// (mysql_real_query, mysql_store_result). Lot's history: readLotHistory of the
// newest delivery's lot, beside its three statements bare (its deliveries, the
// stock, the stock rows of the lot). Export: the main
// list's statement opened through Query, then written to .xlsx (100,000 rows,
// then all), timed, with the process's RSS sampled every 20 ms while it
// writes; beside it libxlsxwriter fed the same cells straight from the rows.
// "overview" at the end runs the overview alone, "lot" the overview and the
// lot's history.

#include "BenchSupport.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/sys/Cp1250.h"
#include "reports/CrateCount.h"
#include "reports/LotHistory.h"
#include "reports/ReceiptOverview.h"
#include "reports/ReportTables.h"
#include "reports/TableExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mysql.h>
#include <thread>
#include <vector>
#include <xlsxwriter.h>

using namespace vorlina;
using vorlina::bench::bareConnection;
using vorlina::bench::median;
using vorlina::bench::ms;

namespace {

// A statement with its parameters pasted in as quoted literals (ours only).
QByteArray literal(MYSQL *m, const QString &value)
{
    const QByteArray bytes = cp1250::encode(value);
    QByteArray out(bytes.size() * 2 + 3, '\0');
    out[0] = '\'';
    const unsigned long n = mysql_real_escape_string(m, out.data() + 1, bytes.constData(), bytes.size());
    out.resize(qsizetype(n) + 1);
    out += '\'';
    return out;
}

// Runs it, fetches every row; the rows, or -1 on an error.
long long bareRows(MYSQL *m, const QByteArray &sql, const std::function<void(MYSQL_ROW)> &each = {})
{
    if (mysql_real_query(m, sql.constData(), sql.size())) {
        std::fprintf(stderr, "bare: %s\n", mysql_error(m));
        std::exit(1);
    }
    MYSQL_RES *res = mysql_store_result(m);
    long long rows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        ++rows;
        if (each)
            each(row);
    }
    mysql_free_result(res);
    return rows;
}

QByteArray bind(MYSQL *m, QString statement, const QList<QPair<QString, QString>> &values)
{
    for (const auto &[name, value] : values)
        statement.replace(u':' + name, QString::fromLatin1(literal(m, value)));
    return cp1250::encode(statement);
}

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The highest RSS while run runs, sampled every 20 ms.
double peakRssDuring(const std::function<void()> &run)
{
    std::atomic<bool> done{false};
    std::atomic<double> peak{rssMb()};
    std::thread sampler([&] {
        while (!done) {
            const double now = rssMb();
            if (now > peak)
                peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    run();
    done = true;
    sampler.join();
    return std::max(peak.load(), rssMb());
}

// The first rows of a source.
class FirstRows : public ExportSource {
public:
    FirstRows(const ExportSource &source, qint64 rows) : m_source(source), m_rows(rows) {}
    QString sheetName() const override { return m_source.sheetName(); }
    QList<ExportColumn> columns() const override { return m_source.columns(); }
    qint64 rowCount() const override { return std::min(m_rows, m_source.rowCount()); }
    void cells(qint64 row, QVariantList &out) const override { m_source.cells(row, out); }

private:
    const ExportSource &m_source;
    qint64 m_rows;
};

// The same cells straight from the rows' bytes into libxlsxwriter: dates as
// day numbers, the two codes as numbers, the rest as text, no crate count.
void bareXlsx(const data::Query &list, const QString &path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = const_cast<char *>(dir.constData());
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Navozy");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "d.m.yyyy");
    const QList<MainListExport::Column> &columns = MainListExport::listColumns();
    std::vector<int> fields;
    for (const MainListExport::Column &c : columns)
        fields.push_back(list.fieldByName(c.field).index());
    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].title.toUtf8().constData(), nullptr);
    for (int pos = 0; pos < list.recordCount(); ++pos)
        for (int c = 0; c < columns.size(); ++c) {
            const QByteArray bytes = list.rawAt(pos, fields[size_t(c)]);
            if (bytes.isNull())
                continue;
            if (columns[c].kind == MainListExport::Column::Date) {
                const QDate d = QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate);
                if (d.isValid())
                    worksheet_write_number(sheet, lxw_row_t(pos + 1), lxw_col_t(c), spreadsheetDay(d), date);
            } else if (columns[c].kind == MainListExport::Column::Whole) {
                worksheet_write_number(sheet, lxw_row_t(pos + 1), lxw_col_t(c), bytes.toDouble(), nullptr);
            } else {
                worksheet_write_string(sheet, lxw_row_t(pos + 1), lxw_col_t(c),
                                       cp1250::decode(bytes).toUtf8().constData(), nullptr);
            }
        }
    workbook_close(book);
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const std::optional<bench::CommandLine> command = bench::commandLine(app.arguments(), "reports_bench");
    if (!command)
        return 2;
    const QString out = app.arguments().size() > 7 ? app.arguments()[7] : QDir::tempPath();

    data::Connection connection;
    connection.params() = command->server;
    connection.open();
    MYSQL *bare = bareConnection(command->server);

    data::Query range(&connection);
    range.setSql({QStringLiteral("select count(*), min(DATUM), max(DATUM) from pp_bedny")});
    range.open();
    const int deliveries = range.field(0).asInteger();
    const QDate first = range.field(1).asDate(), last = range.field(2).asDate();
    std::printf("deliveries: %d, %s to %s\n", deliveries, qPrintable(first.toString(Qt::ISODate)),
                qPrintable(last.toString(Qt::ISODate)));

    // ---- the overview ----
    const QDate today = QDate::currentDate();
    const struct {
        const char *name;
        QDate from, to;
    } ranges[] = {
        {"every delivery", seasonStart(first), std::max(today, last)},
        {"current season", seasonStart(std::max(today, last)), std::max(today, last)},
        {"one week", last.addDays(-6), last},
    };
    std::printf("\noverview (median of %d)                  ours ms   bare ms   ratio   deliveries\n",
                command->rounds);
    for (const auto &r : ranges) {
        std::vector<double> ours, plain, ratios;
        qint64 counted = 0;
        for (int round = 0; round < command->rounds; ++round) {
            QElapsedTimer t;
            t.start();
            counted = readReceiptOverview(connection, r.from, r.to).deliveries;
            ours.push_back(ms(t));
            t.restart();
            const QList<QPair<QString, QString>> values = {
                {QStringLiteral("od"), r.from.toString(Qt::ISODate)},
                {QStringLiteral("do"), r.to.toString(Qt::ISODate)},
                {QStringLiteral("plain"), plainListPattern()}};
            bool odd = false;
            bareRows(bare, bind(bare, receiptOverviewStatement(), values),
                     [&odd](MYSQL_ROW row) { odd = odd || !row[2] || std::strcmp(row[2], "1") != 0; });
            if (odd)
                bareRows(bare, bind(bare, receiptOddListsStatement(), values));
            plain.push_back(ms(t));
            ratios.push_back(ours.back() / plain.back());
        }
        std::printf("  %-36s %9.1f %9.1f %7.2f %12lld\n", r.name, median(ours), median(plain), median(ratios),
                    counted);
    }

    const QString only = app.arguments().size() > 8 ? app.arguments()[8] : QString();
    if (only == u"overview")
        return 0;

    // ---- a lot's history ----
    data::Query newest(&connection);
    newest.setSql({QStringLiteral("select PARTIECELA from pp_bedny order by poradi desc limit 1")});
    newest.open();
    const QString lot = newest.field(0).asString();
    {
        std::vector<double> ours, plain;
        int found = 0, crates = 0;
        for (int round = 0; round < std::max(command->rounds, 7); ++round) {
            QElapsedTimer t;
            t.start();
            const LotHistory history = readLotHistory(connection, lot);
            ours.push_back(ms(t));
            found = int(history.deliveries.size());
            crates = history.crateCount();
            t.restart();
            bareRows(bare, bind(bare, lotDeliveriesStatement(), {{QStringLiteral("lot"), lot}}));
            bareRows(bare, "select cislo, zustatek, typzbozi, mj, partiecela, nazevosiva, lomeni, datumbal, "
                           "CPC, PPOHYB from sklpalety where cislo between 0 and 4300");
            bareRows(bare,
                     bind(bare,
                          QStringLiteral("select * from sklpalety where partiecela = :lot order by cislo"),
                          {{QStringLiteral("lot"), lot}}));
            plain.push_back(ms(t));
        }
        std::printf("\nlot %s: %d deliveries, %d crates (median of %d)\n", qPrintable(lot), found, crates,
                    int(ours.size()));
        std::printf("  readLotHistory %9.1f ms   bare statements %9.1f ms   ratio %.2f\n", median(ours),
                    median(plain), median(ours) / median(plain));
    }

    if (only == u"lot")
        return 0;

    // ---- the main list to .xlsx ----
    data::Query list(&connection);
    list.setSql(
        {QStringLiteral("select * from pp_bedny"), QString(), QStringLiteral("order by poradi DESC")});
    QElapsedTimer t;
    t.start();
    list.open();
    const double loaded = ms(t);
    const MainListExport source(list);
    std::printf("\nmain list: %d rows read in %.0f ms, RSS %.0f MB\n", list.recordCount(), loaded, rssMb());
    // Three rounds, each writing the first 100,000 rows, the whole list and the
    // bare file in turn; the medians, with the time's spread.
    struct Export {
        const char *name;
        qint64 rows;
        std::function<void(const QString &)> write;
    };
    struct Samples {
        std::vector<double> took, before, peak, size;
    };
    const FirstRows part(source, 100000);
    const std::vector<Export> exports = {
        {"writeExport", part.rowCount(),
         [&](const QString &path) { writeExport(part, path, ExportFormat::Xlsx); }},
        {"writeExport", source.rowCount(),
         [&](const QString &path) { writeExport(source, path, ExportFormat::Xlsx); }},
        {"bare libxlsxwriter", list.recordCount(), [&](const QString &path) { bareXlsx(list, path); }},
    };
    std::vector<Samples> samples(exports.size());
    constexpr int exportRounds = 3;
    for (int round = 0; round < exportRounds; ++round) {
        for (size_t i = 0; i < exports.size(); ++i) {
            const Export &e = exports[i];
            Samples &m = samples[i];
            const QString path = QDir(out).filePath(QStringLiteral("reports_bench_export.xlsx"));
            m.before.push_back(rssMb());
            double took = 0;
            m.peak.push_back(peakRssDuring([&] {
                QElapsedTimer w;
                w.start();
                e.write(path);
                took = ms(w);
            }));
            m.took.push_back(took);
            m.size.push_back(double(QFileInfo(path).size()) / 1e6);
            QFile::remove(path);
        }
    }
    std::printf(
        "export to .xlsx (median of %d)    rows      ms  (spread)        RSS before   peak    growth   "
        "file MB\n",
        exportRounds);
    for (size_t i = 0; i < exports.size(); ++i) {
        const Export &e = exports[i];
        const Samples &m = samples[i];
        std::vector<double> growth;
        for (size_t r = 0; r < m.peak.size(); ++r)
            growth.push_back(m.peak[r] - m.before[r]);
        std::printf("  %-22s %10lld %7.0f  (%.0f-%.0f) %10.0f %8.0f %8.1f %9.1f\n", e.name, e.rows,
                    median(m.took), *std::min_element(m.took.begin(), m.took.end()),
                    *std::max_element(m.took.begin(), m.took.end()), median(m.before), median(m.peak),
                    median(growth), median(m.size));
    }
    mysql_close(bare);
    return 0;
}
