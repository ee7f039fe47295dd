/*
 * Reads what the test print queues produced and turns it into images a test can inspect.
 * waitForOutput polls jobs() until a queue is idle, confirms the last job in the scheduler's log
 * and then returns the queue's output file. That output can go to renderPostScript for pages, or
 * to zplGraphics and zplLabels for label jobs, with expand() unpacking the graphics. The folder
 * from VORLINA_TEST_CUPS_DIR ties the queue methods together: it holds the socket, the log and the
 * output.
 */
#include "support/TestPrinters.h"

#include "support/Files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace vorlina::test {

namespace {

// The jobs the queue lists, as their numbers ("Laser-3 root 2048 …").
QList<int> jobs(const QString &queue, const char *which)
{
    // The argument which goes to lpstat's -W option: all includes finished jobs, not-completed
    // only those still waiting or printing.
    const QString out = QString::fromUtf8(LabelReader::run(
        QStringLiteral("lpstat"), {QStringLiteral("-W"), QLatin1String(which), QStringLiteral("-o"), queue}));
    // The queue name is escaped and a number must follow at once: for the queue Laser, Laser-3
    // gives 3 but Laser-A4-7 nothing.
    const QRegularExpression job(QStringLiteral("^%1-(\\d+)\\s").arg(QRegularExpression::escape(queue)));
    QList<int> numbers;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        if (const QRegularExpressionMatch m = job.match(line); m.hasMatch())
            numbers << m.captured(1).toInt();
    return numbers;
}

QString log()
{
    return QString::fromUtf8(readFile(TestPrinters::folder() + QStringLiteral("/log/error_log")));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Lower-case letters are no digits here, since the compression uses them as repeat counts.
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The hex digits of a graphic's rows, ZPL's compression undone: G to Y repeat
// the next digit 1 to 19 times, g to z 20 to 400 times (added up), ',' fills
// the row with 0, '!' with F, ':' repeats the row before.
QByteArray expand(const QByteArray &data, int bytesPerRow, int rows, QString &error)
{
    // Two hex digits a byte: 2 bytes a row are 4 digits.
    const int rowDigits = bytesPerRow * 2;
    QByteArray digits, row, previous;
    int repeat = 0;
    const auto endRow = [&] {
        digits += row;
        previous = row;
        row.clear();
    };
    for (const char c : data) {
        // Stops once the announced rows are complete; what follows is not looked at.
        if (digits.size() >= qsizetype(rows) * rowDigits)
            break;
        if (c == '\n' || c == '\r' || c == ' ')
            continue;
        if (c >= 'G' && c <= 'Y') {
            // Counts add up until a digit comes: gH5 is 20 + 2, so 22 times the digit 5.
            repeat += c - 'F';
        } else if (c >= 'g' && c <= 'z') {
            repeat += (c - 'f') * 20;
        } else if (c == ',' || c == '!') {
            // Fills only what the row still lacks: with 8 digits a row, FF and a comma become
            // FF000000. At a row's start it makes a whole row.
            row += QByteArray(rowDigits - row.size(), c == ',' ? '0' : 'F');
            endRow();
        } else if (c == ':') {
            // A copy stands for a whole row, so it may only come at a row's start and after a
            // finished row.
            if (!row.isEmpty() || previous.isEmpty()) {
                error = QStringLiteral("':' inside a row or before any");
                return {};
            }
            row = previous;
            endRow();
        } else if (hexValue(c) >= 0) {
            // Without a count before it, repeat is 0 and the digit stands once.
            row += QByteArray(std::max(repeat, 1), c);
            repeat = 0;
            // A run may not pass the end of its row: with 4 digits a row, J5 at the start makes
            // 5555, while K5 makes five digits and is an error.
            if (row.size() > rowDigits) {
                error = QStringLiteral("a row longer than %1 digits").arg(rowDigits);
                return {};
            }
            if (row.size() == rowDigits)
                endRow();
        } else {
            error = QStringLiteral("unexpected character '%1'").arg(QLatin1Char(c));
            return {};
        }
    }
    if (digits.size() != qsizetype(rows) * rowDigits)
        error = QStringLiteral("%1 rows of %2 announced, %3 digits found")
                    .arg(rows)
                    .arg(rowDigits)
                    .arg(digits.size() + row.size());
    return digits;
}

} // namespace

QString TestPrinters::folder()
{
    const QString dir = qEnvironmentVariable("VORLINA_TEST_CUPS_DIR");
    // EXPECT, because ASSERT cannot be used in a function that returns a value; the path is
    // returned even when a check fails.
    EXPECT_FALSE(dir.isEmpty()) << "VORLINA_TEST_CUPS_DIR is not set: run the tests through ctest";
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/cups.sock")))
        << "no CUPS scheduler in " << dir.toStdString();
    return dir;
}

int TestPrinters::jobCount(const QString &queue)
{
    // Finished jobs count too, so a test can take this number before printing and add its own jobs
    // to it for waitForOutput().
    return int(jobs(queue, "all").size());
}

void TestPrinters::clearOutput(const QString &queue)
{
    const QString path = folder() + QStringLiteral("/jobs/") + queue;
    QFile::remove(path);
    // Checks for the file being gone instead of the result of remove(), which is also false when
    // there was no file.
    EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
}

QByteArray TestPrinters::waitForOutput(const QString &queue, int count, int timeoutMs)
{
    const QString path = folder() + QStringLiteral("/jobs/") + queue;
    const QDeadlineTimer deadline(timeoutMs);
    QList<int> all;
    for (;;) {
        all = jobs(queue, "all");
        // Both conditions are needed: an idle queue may not have received the jobs yet, and a
        // listed job may still be printing.
        if (all.size() >= count && jobs(queue, "not-completed").isEmpty())
            break;
        if (deadline.hasExpired()) {
            ADD_FAILURE() << queue.toStdString() << ": " << all.size() << " of " << count
                          << " jobs taken, not all finished within " << timeoutMs << " ms\n"
                          << log().toStdString();
            return {};
        }
        // Keeps the event loop running between polls, so the program's own events are still
        // handled.
        QTest::qWait(200);
    }
    // The loop also ends with more jobs than asked for; this reports them.
    EXPECT_EQ(all.size(), count) << queue.toStdString();
    const int last = *std::max_element(all.begin(), all.end());
    // A cancelled or aborted job leaves the queue as well, so the log has to show that the newest
    // one completed.
    if (!log().contains(QStringLiteral("[Job %1] Job completed.").arg(last))) {
        ADD_FAILURE() << queue.toStdString() << ": job " << last << " did not complete\n"
                      << log().toStdString();
        return {};
    }
    const QByteArray output = readFile(path, QByteArray());
    EXPECT_FALSE(output.isEmpty()) << "no output in " << path.toStdString();
    return output;
}

QList<QImage> TestPrinters::renderPostScript(const QByteArray &job, int dpi)
{
    QTemporaryDir dir;
    const QString ps = dir.filePath(QStringLiteral("job.ps"));
    if (!writeFile(ps, job))
        return {};
    LabelReader::run(QStringLiteral("gs"),
                     {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                      QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pnggray"),
                      QStringLiteral("-r%1").arg(dpi), QStringLiteral("-dTextAlphaBits=4"),
                      QStringLiteral("-dGraphicsAlphaBits=4"),
                      QStringLiteral("-sOutputFile=") + dir.filePath(QStringLiteral("page-%03d.png")), ps});
    // The three-digit page number makes the order by name the order of pages, page-002 before
    // page-010. The images are loaded before dir goes out of scope and deletes the files.
    QList<QImage> pages;
    for (const QString &name :
         QDir(dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name))
        pages << QImage(dir.filePath(name));
    return pages;
}

QList<TestPrinters::Graphic> TestPrinters::zplGraphics(const QByteArray &job)
{
    // ~DG<name>,<total bytes>,<bytes a row>,<data up to the next command>
    static const QRegularExpression header(QStringLiteral("~DG[^,]*,(\\d+),(\\d+),"));
    QList<Graphic> graphics;
    // Latin-1 makes one character of each byte, so match positions are valid indexes into job.
    const QString text = QString::fromLatin1(job);
    for (QRegularExpressionMatchIterator it = header.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Graphic graphic;
        graphic.bytesPerRow = m.captured(2).toInt();
        const int total = m.captured(1).toInt();
        // The bytes must make whole rows: 8 bytes at 2 a row are 4 rows, while 9 are refused.
        // Testing for zero first keeps the division defined.
        if (graphic.bytesPerRow <= 0 || total % graphic.bytesPerRow != 0) {
            ADD_FAILURE() << "a graphic of " << total << " bytes in rows of " << graphic.bytesPerRow;
            continue;
        }
        graphic.rows = total / graphic.bytesPerRow;
        qsizetype end = m.capturedEnd();
        // The data runs to the next ^ or ~, which start ZPL commands, or to the end of the job.
        while (end < job.size() && job[end] != '^' && job[end] != '~')
            ++end;
        QString error;
        const QByteArray digits =
            expand(job.mid(m.capturedEnd(), end - m.capturedEnd()), graphic.bytesPerRow, graphic.rows, error);
        if (!error.isEmpty()) {
            ADD_FAILURE() << "graphic " << graphics.size() + 1 << ": " << error.toStdString();
            continue;
        }
        graphic.image = QImage(graphic.bytesPerRow * 8, graphic.rows, QImage::Format_Grayscale8);
        // Starts all white; the loops below only set black dots.
        graphic.image.fill(255);
        for (int y = 0; y < graphic.rows; ++y) {
            uchar *line = graphic.image.scanLine(y);
            for (int x = 0; x < graphic.bytesPerRow * 8; ++x) {
                // Each digit holds four dots, the leftmost in the highest bit: x = 6 lies in the
                // row's digit 1 and is tested with 8 >> 2 = 2.
                const int nibble = hexValue(digits[qsizetype(y) * graphic.bytesPerRow * 2 + x / 4]);
                if (nibble & (8 >> (x % 4)))
                    line[x] = 0;
            }
        }
        graphics << graphic;
    }
    return graphics;
}

int TestPrinters::zplLabels(const QByteArray &job)
{
    // ^XG recalls a stored graphic, so one graphic sent once and recalled twice counts as 2
    // labels.
    return int(job.count("^XG"));
}

} // namespace vorlina::test
