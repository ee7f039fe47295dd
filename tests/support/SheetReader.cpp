/*
 * Turns spreadsheet files back into cells that a test can compare. For a workbook, unzip prints
 * one XML member at a time to a pipe and a stream reader walks it; readXlsxSheet first collects
 * the styles and shared strings, because the sheet's cells refer to both by index. CSV text goes
 * through a small state machine, one character at a time. Problems it detects are reported as test
 * failures rather than thrown, so callers may get a short or empty result.
 */
#include "support/SheetReader.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace vorlina::test {

namespace {

// The -p option writes the member's bytes alone to standard output, so nothing is unpacked to
// disk. A missing program, a run over 120 seconds, a crash or a non-zero exit code fails the test
// and gives an empty array.
QByteArray unzipped(const QString &path, const QString &member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
    if (!unzip.waitForFinished(120000) || unzip.exitStatus() != QProcess::NormalExit ||
        unzip.exitCode() != 0) {
        ADD_FAILURE() << "unzip -p " << path.toStdString() << ' ' << member.toStdString() << ": "
                      << unzip.readAllStandardError().toStdString();
        return {};
    }
    return unzip.readAllStandardOutput();
}

// Column number (0 = A) of a cell reference such as "AB12".
int columnOf(QStringView reference)
{
    // Base 26 with digits 1 to 26, since no letter stands for zero: AB12 gives 1, then 1 * 26 + 2
    // = 28, so index 27. The row's digits end the loop; a reference without letters gives -1.
    int column = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    return column - 1;
}

// A text as the sheet's XML holds it, with the workbook's escapes of
// characters XML cannot carry ("_x000D_" for CR) read back.
QString unescaped(const QString &text)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    // Text between matches is copied unchanged: in a_x000D_b the match spans positions 1 to 8, so
    // a, CR and b come out.
    for (QRegularExpressionMatchIterator it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append(QStringView(text).mid(from, m.capturedStart() - from));
        // Four hex digits fit one UTF-16 unit: 000D becomes 13, a carriage return.
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    out.append(QStringView(text).mid(from));
    return out;
}

// What one xf entry of cellXfs comes to once its format and font ids are resolved.
struct Style {
    QString format;
    bool bold = false;
};

// The cell styles (cellXfs) with their number formats and bold fonts.
QList<Style> styles(const QString &path)
{
    QXmlStreamReader xml(unzipped(path, QStringLiteral("xl/styles.xml")));
    // Format 14 is built in, so a workbook uses its id without a numFmt entry; other ids without
    // an entry give an empty format.
    QHash<int, QString> formats = {{14, QStringLiteral("m/d/yyyy")}};
    QList<bool> fontBold;
    QList<Style> result;
    // The flags keep out elements of the same name elsewhere: cellStyleXfs holds xf entries too,
    // and dxfs holds fonts. Taking those in would shift the indexes that cells refer to.
    bool inFonts = false, inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            const auto attr = xml.attributes();
            if (name == u"numFmt")
                formats[attr.value(QLatin1String("numFmtId")).toInt()] =
                    attr.value(QLatin1String("formatCode")).toString();
            else if (name == u"fonts")
                inFonts = true;
            else if (name == u"font" && inFonts)
                fontBold << false;
            else if (name == u"b" && inFonts && !fontBold.isEmpty())
                fontBold.last() = true;
            else if (name == u"cellXfs")
                inCellXfs = true;
            else if (name == u"xf" && inCellXfs) {
                // One pass is enough because a stylesheet puts numFmts and fonts before cellXfs. A
                // font id out of range counts as not bold.
                const int font = attr.value(QLatin1String("fontId")).toInt();
                result << Style{formats.value(attr.value(QLatin1String("numFmtId")).toInt()),
                                font >= 0 && font < fontBold.size() && fontBold[font]};
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"fonts")
                inFonts = false;
            else if (xml.name() == u"cellXfs")
                inCellXfs = false;
        }
    }
    return result;
}

QStringList sharedStrings(const QString &path)
{
    QStringList strings;
    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    list.waitForFinished(60000);
    // A workbook may lack this member, and unzipped() would fail the test for it, so the archive's
    // listing, one name a line, is checked first.
    if (!QString::fromUtf8(list.readAllStandardOutput()).split(u'\n').contains(u"xl/sharedStrings.xml"))
        return strings;
    QXmlStreamReader xml(unzipped(path, QStringLiteral("xl/sharedStrings.xml")));
    while (!xml.atEnd()) {
        xml.readNext();
        // One si is one string, but rich text splits it over several t elements, which are joined
        // here.
        if (xml.isStartElement() && xml.name() == u"si")
            strings << QString();
        else if (xml.isStartElement() && xml.name() == u"t" && !strings.isEmpty())
            strings.last() += xml.readElementText();
    }
    return strings;
}

} // namespace

QStringList xlsxSheetNames(const QString &path)
{
    QXmlStreamReader xml(unzipped(path, QStringLiteral("xl/workbook.xml")));
    QStringList names;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"sheet")
            names << xml.attributes().value(QLatin1String("name")).toString();
    }
    if (xml.hasError())
        ADD_FAILURE() << path.toStdString() << ": " << xml.errorString().toStdString();
    return names;
}

QList<SheetRow> readXlsxSheet(const QString &path, int sheet)
{
    const QList<Style> cellStyles = styles(path);
    const QStringList shared = sharedStrings(path);
    QXmlStreamReader xml(unzipped(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)));
    QList<SheetRow> rows;
    SheetCell cell;
    // -1 means outside any cell, so v and t elements elsewhere are not read.
    int column = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == u"row") {
                // Rows without cells may be left out of the XML, so gaps are filled with empty
                // rows: number 5 after two rows adds three, and rows.last() is then row 5.
                const int number = xml.attributes().value(QLatin1String("r")).toInt();
                while (rows.size() < number)
                    rows << SheetRow();
            } else if (name == u"c") {
                const auto attr = xml.attributes();
                cell = SheetCell();
                // A cell without a t attribute is a number by the format's default.
                cell.type = attr.hasAttribute(QLatin1String("t")) ? attr.value(QLatin1String("t")).toString()
                                                                  : QStringLiteral("n");
                const int style = attr.value(QLatin1String("s")).toInt();
                if (style >= 0 && style < cellStyles.size()) {
                    cell.numberFormat = cellStyles[style].format;
                    cell.bold = cellStyles[style].bold;
                }
                column = columnOf(attr.value(QLatin1String("r")));
            } else if ((name == u"v" || name == u"t") && column >= 0) {
                // A number or a shared string's index comes in v, an inline text in t; appending
                // joins the runs of a rich text.
                cell.value += xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == u"c" && column >= 0 && !rows.isEmpty()) {
            // The value read so far is only an index into the shared strings; it must be replaced
            // before the escapes are undone.
            if (cell.type == u"s")
                cell.value = shared.value(cell.value.toInt());
            if (cell.type != u"n")
                cell.value = unescaped(cell.value);
            SheetRow &row = rows.last();
            // Cells may be left out too: C after A alone has column 2 and row size 1, so one blank
            // goes in between. Such a blank has an empty type.
            while (row.size() < column)
                row << SheetCell{};
            row << cell;
            column = -1;
        }
    }
    if (xml.hasError())
        ADD_FAILURE() << path.toStdString() << ": " << xml.errorString().toStdString();
    return rows;
}

QList<QStringList> readCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    // Checked on the raw bytes and then cut off as three bytes, so that the mark does not end up
    // in the first cell.
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        ADD_FAILURE() << path.toStdString() << " has no UTF-8 byte-order mark";
        return {};
    }
    const QString text = QString::fromUtf8(bytes.mid(3));
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The pair must be tested before the single quote: "a""b" reads as a"b, and the extra
            // step skips the second quote of the pair.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                // Inside quotes a semicolon or line break is plain text.
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            row << cell;
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // The last cell of a row has no semicolon after it, so the line end stores it; the
            // extra step then passes over the LF.
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            ++i;
        } else if (c == u'\n') {
            ADD_FAILURE() << path.toStdString() << ": a line feed without CR outside quotes";
            return {};
        } else {
            cell += c;
        }
    }
    // After a proper CR LF both are empty, so anything left over is an unfinished row. The rows
    // before it are still returned.
    if (!cell.isEmpty() || !row.isEmpty())
        ADD_FAILURE() << path.toStdString() << ": the last row has no CR LF";
    return rows;
}

} // namespace vorlina::test
