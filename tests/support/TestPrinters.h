#pragma once

#include "support/LabelReader.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace vorlina::test {

// The tests' own CUPS scheduler (scripts/cupsserver, started by ctest's
// testcups fixture; the test programs reach it through CUPS_SERVER) and what
// its queues "Laser" and "Zebra" printed: each writes its last job to a file.
class TestPrinters {
public:
    // The scheduler's folder; fails the test when the programs were not
    // started by ctest.
    static QString folder();
    // How many jobs the queue has taken, finished or not.
    static int jobCount(const QString &queue);
    // Removes the queue's last output, so that only a new job can write one.
    static void clearOutput(const QString &queue);
    // Waits until the queue has taken `jobs` jobs and finished them; the last
    // one's output. Fails the test, with the scheduler's log, when that does
    // not come within timeoutMs or the job did not complete.
    static QByteArray waitForOutput(const QString &queue, int jobs, int timeoutMs = 300000);

    // Ghostscript's rendering of a PostScript job, a grey image a page, at dpi.
    static QList<QImage> renderPostScript(const QByteArray &job, int dpi = LabelReader::dpi);

    // A graphic a ZPL job downloads (~DG): rows of bytesPerRow bytes, a set bit
    // a black dot, as the label printer lays them down.
    struct Graphic {
        int bytesPerRow = 0, rows = 0;
        QImage image; // white, with a black pixel a dot
    };
    // The job's graphics in order, their compressed rows decoded.
    static QList<Graphic> zplGraphics(const QByteArray &job);
    // How many labels a ZPL job prints: its formats that recall a graphic (^XG).
    static int zplLabels(const QByteArray &job);
};

} // namespace vorlina::test
