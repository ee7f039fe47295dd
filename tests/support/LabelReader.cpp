/*
 * Turns PDFs and images into label pictures, decoded symbols and positioned text by running
 * command-line tools and parsing their output. Every tool goes through run(), which records a
 * failed start, a timeout or an unexpected exit code as a test failure but still returns, so
 * callers must cope with empty or partial output. For symbols the path is rasterise(), then
 * labels() to crop, then a decoder on each crop; words() and lines() read the PDF's text without
 * an image. Intermediate files live in temporary folders that last for one call.
 */
#include "support/LabelReader.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace vorlina::test {

namespace {

// VORLINA_LABEL_IMAGES=DIR keeps every image a decoder was given, numbered.
QString saved(const QImage &image, const QTemporaryDir &dir)
{
    // The folder belongs to the caller, which must keep it alive until the decoder has finished
    // reading the file.
    const QString path = dir.filePath(QStringLiteral("image.png"));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    if (const QString keep = qEnvironmentVariable("VORLINA_LABEL_IMAGES"); !keep.isEmpty()) {
        static int count = 0;
        // The counter is shared by both decoders and runs on for the whole process, giving
        // label-0001.png, label-0002.png and so on.
        image.save(QDir(keep).filePath(QStringLiteral("label-%1.png").arg(++count, 4, 10, QChar(u'0'))));
    }
    return path;
}

QRect pixels(const QRectF &mm)
{
    // At 300 dpi a millimetre is about 11.81 pixels, so an offset of 10 mm becomes 118 after
    // toRect() rounds.
    const double px = LabelReader::dpi / 25.4;
    return QRectF(mm.topLeft() * px, mm.size() * px).toRect();
}

} // namespace

QByteArray LabelReader::run(const QString &program, const QStringList &arguments, QList<int> okCodes)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(60000)) {
        ADD_FAILURE() << program.toStdString() << " does not start (scripts/deps installs it)";
        return {};
    }
    // A tool that reads its standard input meets the end of it at once instead of waiting for
    // data.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        // The killed process has to end before the QProcess is destroyed, or Qt warns that it is
        // still running.
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    // A bad exit is only recorded; whatever the tool printed is still returned below.
    if (process.exitStatus() != QProcess::NormalExit || !okCodes.contains(process.exitCode()))
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString() << " exited with "
                      << process.exitCode() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QList<QImage> LabelReader::rasterise(const QString &pdf)
{
    QTemporaryDir dir;
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                     QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("page"))});
    QList<QImage> pages;
    // pdftoppm pads page numbers to equal width, so sorting by name keeps the page order:
    // page-09.png comes before page-10.png.
    for (const QString &name :
         QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
        pages << QImage(dir.filePath(name));
    return pages;
}

QList<QImage> LabelReader::labels(const QString &pdf, const LabelLayout &layout)
{
    return labels(rasterise(pdf), layout);
}

QList<QImage> LabelReader::labels(const QList<QImage> &pages, const LabelLayout &layout)
{
    QList<QImage> labels;
    for (const QImage &page : pages)
        for (int i = 0; i < layout.perPage(); ++i)
            labels << page.copy(pixels(layout.labelRect(i)));
    return labels;
}

QRectF LabelReader::inkBox(const QImage &page, int dotsPerInch)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    // The limits start inside out, so the first dark pixel sets all four; a right still at -1
    // afterwards means that no pixel was dark.
    int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (line[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return {};
    const double mm = 25.4 / dotsPerInch;
    // The far edges take one pixel more, because a pixel has an extent: a single dark pixel in
    // column 0 at 300 dpi gives a box about 0.085 mm wide, not zero.
    return QRectF(QPointF(left * mm, top * mm), QPointF((right + 1) * mm, (bottom + 1) * mm));
}

QStringList LabelReader::code128(const QImage &image)
{
    QTemporaryDir dir;
    // zbarimg exits with 4 when it finds no symbol.
    const QByteArray out =
        run(QStringLiteral("zbarimg"),
            {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
             QStringLiteral("-Scode128.enable"), saved(image, dir)},
            {0, 4});
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

QStringList LabelReader::dataMatrix(const QImage &image)
{
    QTemporaryDir dir;
    // dmtxread exits with 1 when it finds no symbol; each symbol it reads
    // ends in a newline. An ECI comes first as its number's byte. The whole
    // image is searched, for symbols whose edge is 100 to 600 pixels (a label's
    // DataMatrix is 17 to 30 mm, 200 to 350 pixels), on every second pixel:
    // a full search at every size takes some 20 s a label.
    QStringList found;
    const QByteArray out =
        run(QStringLiteral("dmtxread"),
            {QStringLiteral("--newline"), QStringLiteral("--shrink=2"), QStringLiteral("--minimum-edge=100"),
             QStringLiteral("--maximum-edge=600"), saved(image, dir)},
            {0, 1});
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        // The byte 0x1a is 26, the number of the UTF-8 ECI. It is dropped and the rest decoded as
        // UTF-8, so the bytes 1a c3 a9 give one character, where c3 a9 alone would give two in
        // Latin-1.
        if (line.startsWith('\x1a'))
            found << QString::fromUtf8(line.mid(1));
        else
            found << QString::fromLatin1(line);
    }
    return found;
}

QList<LabelReader::Word> LabelReader::words(const QString &pdf)
{
    const QString html = QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    static const QRegularExpression word(QLatin1String(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    // pdftotext gives coordinates in points, 72 to the inch, so 72 becomes 25.4 mm.
    const double mm = 25.4 / 72;
    QList<Word> words;
    // The first page tag raises this to 0, so pages count from zero and each word takes the number
    // of the latest tag before it.
    int page = -1;
    for (const QString &line : html.split(u'\n')) {
        if (line.contains(QStringLiteral("<page ")))
            ++page;
        const QRegularExpressionMatch m = word.match(line);
        if (!m.hasMatch())
            continue;
        Word w;
        w.text = m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        w.box = QRectF(QPointF(m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm),
                       QPointF(m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm));
        w.page = page;
        words << w;
    }
    return words;
}

QStringList LabelReader::lines(const QString &pdf)
{
    // With -raw the text keeps the order of the PDF's content stream; the final "-" sends it to
    // standard output, which run() returns.
    return QString::fromUtf8(
               run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}))
        .split(u'\n', Qt::SkipEmptyParts);
}

} // namespace vorlina::test
