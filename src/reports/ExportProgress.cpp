/*
 * Runs an export on a worker thread while a nested event loop keeps the window alive. The path is
 * asked for and its format checked first, so the thread starts only for a file that can be
 * written. The worker publishes its row count through an atomic, a timer turns that into progress,
 * and cancelling travels back through a second atomic. Once the worker has ended, its outcome is
 * reported and the path returned.
 */
#include "reports/ExportProgress.h"

#include "common/MessageBoxes.h"
#include "reports/ReceiptOverview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <limits>

namespace vorlina {

namespace {

const QString caption = QStringLiteral("Export");
const QString xlsxFilter = QStringLiteral("Sešit Excel (*.xlsx)");
const QString csvFilter = QStringLiteral("CSV pro Excel, středník (*.csv)");

} // namespace

// Returns a reference to the one stored function, so assigning to it replaces the question for all
// later exports.
std::function<QString(QWidget *, const QString &)> &askExportPath()
{
    static std::function<QString(QWidget *, const QString &)> ask = [](QWidget *parent, const QString &name) {
        QString filter = xlsxFilter;
        QString path =
            QFileDialog::getSaveFileName(parent, QStringLiteral("Export"), name + QStringLiteral(".xlsx"),
                                         xlsxFilter + QStringLiteral(";;") + csvFilter, &filter);
        // A name whose ending is no known format gets the ending of the chosen filter: "prehled"
        // with the CSV filter becomes "prehled.csv".
        if (!path.isEmpty() && !exportFormatOf(path))
            path += filter == csvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        return path;
    };
    return ask;
}

QString exportWithProgress(QWidget *parent, const ExportSource &source, const QString &suggestedName)
{
    const QString path = askExportPath()(parent, suggestedName);
    if (path.isEmpty())
        return {};
    const std::optional<ExportFormat> format = exportFormatOf(path);
    if (!format) {
        Mess_chyba(
            QStringLiteral("Soubor %1 nelze zapsat: umím uložit sešit .xlsx nebo soubor .csv.").arg(path),
            caption);
        return {};
    }

    const qint64 total = source.rowCount();
    // Both threads touch these two during the export, hence the atomics. The plain written and
    // failure belong to the worker until wait() returns.
    std::atomic<qint64> done{0};
    std::atomic<bool> cancelled{false};
    bool written = false;
    QString failure;
    QEventLoop loop;
    QThread *worker = QThread::create([&] {
        try {
            written = writeExport(source, path, *format, [&](qint64 rows, qint64) {
                done = rows;
                return !cancelled.load();
            });
        } catch (const std::exception &e) {
            // An exception must not leave the thread's function, so its text is carried over and
            // shown later.
            failure = QString::fromUtf8(e.what());
        }
    });
    // The loop lives in the calling thread, so quit is queued and still ends exec when the worker
    // finishes before exec starts.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);

    QProgressDialog progress(QStringLiteral("Ukládám %1 …").arg(path), QStringLiteral("Zrušit"), 0, 1000,
                             parent);
    progress.setObjectName(QStringLiteral("Fexport"));
    progress.setWindowTitle(caption);
    progress.setWindowModality(Qt::WindowModal);
    // Shown by the tick below once the export has taken 300 ms, never by itself.
    progress.setMinimumDuration(std::numeric_limits<int>::max());
    // Otherwise the dialog would reset and hide itself at 1000, while the file is still being
    // completed.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        cancelled = true;
        progress.setLabelText(QStringLiteral("Ruším export…"));
    });
    // While the rows are written; it stops with the export.
    QTimer tick;
    QElapsedTimer running;
    running.start();
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        // Keeps the cancelling label from being overwritten while the worker winds down.
        if (cancelled)
            return;
        if (!progress.isVisible() && running.elapsed() >= 300)
            progress.show();
        const qint64 rows = done.load();
        // The bar runs in thousandths: 500 of 2000 rows gives 250. An export without rows stays at
        // 0 instead of dividing by zero.
        progress.setValue(total > 0 ? int(rows * 1000 / total) : 0);
        if (rows >= total)
            progress.setLabelText(QStringLiteral("Dokončuji soubor %1 …").arg(path));
    });
    tick.start(100);
    worker->start();
    loop.exec();
    tick.stop();
    worker->wait();
    delete worker;
    progress.close();

    if (!failure.isEmpty()) {
        Mess_chyba(failure + QStringLiteral("\rNic se neuložilo."), caption);
        return {};
    }
    // No failure text and nothing written means a cancelled export, which needs no message.
    if (!written)
        return {};
    Mess_info(QStringLiteral("Uloženo do souboru %1: %2.")
                  .arg(path, czechCount(total, QStringLiteral("řádek"), QStringLiteral("řádky"),
                                        QStringLiteral("řádků"))),
              caption);
    return path;
}

} // namespace vorlina
