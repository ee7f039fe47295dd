#pragma once

#include "labels/LabelLayout.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace vorlina::test {

// Reads printed labels back as a scanner would, with Debian's decoders:
// poppler's pdftoppm rasterises the PDF, zbarimg reads Code 128 and dmtxread
// DataMatrix. A tool that is missing or fails fails the test.
class LabelReader {
public:
    static constexpr int dpi = 300;

    // Runs a tool; its standard output, or a failed test when it cannot run.
    // okCodes: the exit codes that are no failure (a decoder that finds
    // nothing exits with its own code).
    static QByteArray run(const QString &program, const QStringList &arguments, QList<int> okCodes = {0});

    // The PDF's pages as images.
    static QList<QImage> rasterise(const QString &pdf);
    // Each label's image, page after page, as the layout places them; pages
    // past the last label give as many labels as they hold.
    static QList<QImage> labels(const QString &pdf, const LabelLayout &layout);
    // The same of pages rasterised at dpi.
    static QList<QImage> labels(const QList<QImage> &pages, const LabelLayout &layout);

    // The box of a page's ink (any pixel darker than mid-grey), in millimetres
    // from its top left corner, at dpi; empty when the page is blank.
    static QRectF inkBox(const QImage &page, int dotsPerInch = dpi);

    // The Code 128 symbols zbarimg reads in image (none: empty).
    static QStringList code128(const QImage &image);
    // The DataMatrix symbols dmtxread reads in image, as text: an UTF-8 ECI
    // (26) decoded as UTF-8, plain data as Latin-1.
    static QStringList dataMatrix(const QImage &image);

    // The PDF's words with their boxes in millimetres (pdftotext -bbox).
    struct Word {
        QString text;
        QRectF box;
        int page = 0;
    };
    static QList<Word> words(const QString &pdf);
    // The PDF's text, lines as pdftotext lays them out.
    static QStringList lines(const QString &pdf);
};

} // namespace vorlina::test
