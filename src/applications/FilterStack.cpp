/*
 * Keeps a filter in two parallel forms, a condition text and a readable text, and turns the
 * condition text into query parameters. hodnotaFiltru and pridejPodminku build a new state from a
 * cell, and the stack routines store states in two files with the newest on the last line.
 * nactiPodminky parses a condition text into conditions, which pripojPodminky adds to a statement
 * with bound values. Writer and parser share the same operator table, joiners and apostrophe rule,
 * so a change to one needs the matching change in the other.
 */
#include "applications/FilterStack.h"

#include "common/SqlDates.h"
#include "platform/data/Query.h"
#include "platform/sys/Cp1250.h"
#include "platform/sys/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace vorlina {

namespace {

QString fiFile(const QString &jm_soub)
{
    return jm_soub + QStringLiteral(".Fi_");
}
QString teFile(const QString &jm_soub)
{
    return jm_soub + QStringLiteral(".Te_");
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// A file's bytes, for putting them back; nothing when there is no such file.
std::optional<QByteArray> oldContent(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        fail(cannotReadMessage(path, file.errorString()));
    return file.readAll();
}

// Writes the new lines of both stack files (nothing for a file left as it is). When
// the ".Te_" file cannot be written the ".Fi_" file gets its old content back, so
// the two files hold the same states as before.
void writeStack(const QString &jm_soub, const std::optional<QStringList> &fi,
                const std::optional<QStringList> &te)
{
    // A missing list means the file is left alone, while an empty list empties it. With at most
    // one file to write there is nothing to put back on failure.
    if (!fi || !te) {
        if (fi)
            writeTextFile(fiFile(jm_soub), *fi);
        if (te)
            writeTextFile(teFile(jm_soub), *te);
        return;
    }
    // Read before the first write, which replaces this content. If the reading fails, neither file
    // has been touched.
    const std::optional<QByteArray> old = oldContent(fiFile(jm_soub));
    writeTextFile(fiFile(jm_soub), *fi);
    try {
        writeTextFile(teFile(jm_soub), *te);
    } catch (...) {
        if (old)
            replaceFile(fiFile(jm_soub), *old);
        else
            QFile::remove(fiFile(jm_soub));
        // The caller still gets the original write error once the first file is restored.
        throw;
    }
}

// The lines without the newest one, and the line that is then the newest (empty
// lines when there were fewer than two); nothing when the file does not exist.
std::optional<QStringList> takeBack(const QString &path, QString &newest)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QStringList lines = readTextFile(path);
    // With fewer than two lines no earlier state remains, and newest keeps the default the caller
    // gave it. With lines A, B, C the result is A, B and newest becomes B.
    if (lines.size() < 2)
        return QStringList();
    lines.removeLast();
    newest = lines.last();
    return lines;
}

void requireOneLine(const QString &text)
{
    if (text.contains(u'\n') || text.contains(u'\r'))
        fail(QStringLiteral(
            "Hodnotu, která obsahuje konec řádku, nelze použít ve filtru. Filtr zůstává beze změny."));
}

QString quotedValue(QString text)
{
    // Doubling keeps an apostrophe inside the value from ending it: O'Neil is written as
    // 'O''Neil', and nactiPodminky undoes this.
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

bool isNameChar(QChar c)
{
    // Only ASCII counts, so a name ends at the space that begins the operator.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isOperator(const QString &znak)
{
    for (const OperatorFiltru &o : operatoryFiltru())
        if (o.znak.trimmed() == znak)
            return true;
    return false;
}

bool fitsConnection(const QString &text)
{
    // The encoded bytes are dropped; what matters is whether a character has no place in
    // Windows-1250.
    try {
        cp1250::encode(text);
        return true;
    } catch (const EncodingError &) {
        return false;
    }
}

} // namespace

QString zadnyFiltr()
{
    return QStringLiteral("Žádný filtr");
}

QString filtrNelzeNacist()
{
    return QStringLiteral("Filtr nelze načíst");
}

void PridejFiltr(const QString &jm_soub, const QString &Dfiltr, const QString &Dtext)
{
    requireOneLine(Dfiltr);
    requireOneLine(Dtext);
    QStringList fi = readTextFile(fiFile(jm_soub));
    QStringList te = readTextFile(teFile(jm_soub));
    // The new state goes last because ZpetFiltr takes the last line as the newest.
    fi << Dfiltr;
    te << Dtext;
    writeStack(jm_soub, fi, te);
}

void SmazFiltr(const QString &jm_soub, QString &Vfiltr, QString &Vtext)
{
    // Empty lists, not missing ones, so both files are written empty. The caller's texts change
    // only after that has succeeded.
    writeStack(jm_soub, QStringList(), QStringList());
    Vfiltr.clear();
    Vtext = zadnyFiltr();
}

void ZpetFiltr(const QString &jm_soub, QString &Vfiltr, QString &Vtext)
{
    // These start as the cleared filter and are replaced only when an earlier state remains. Going
    // back from two states gives the first one; going back from one gives no filter.
    QString filtr;
    QString text = zadnyFiltr();
    const std::optional<QStringList> fi = takeBack(fiFile(jm_soub), filtr);
    const std::optional<QStringList> te = takeBack(teFile(jm_soub), text);
    writeStack(jm_soub, fi, te);
    Vfiltr = filtr;
    Vtext = text;
}

const QList<OperatorFiltru> &operatoryFiltru()
{
    // Built once and kept for the whole run, so nactiPodminky can hold a pointer to an element.
    static const QList<OperatorFiltru> operators{
        {QStringLiteral(" = "), QStringLiteral(" =  ")}, {QStringLiteral(" <> "), QStringLiteral(" <> ")},
        {QStringLiteral(" > "), QStringLiteral(" >  ")}, {QStringLiteral(" >= "), QStringLiteral(" >= ")},
        {QStringLiteral(" < "), QStringLiteral(" <  ")}, {QStringLiteral(" <= "), QStringLiteral(" <= ")},
    };
    return operators;
}

const QStringList &sloupcePrihlasek()
{
    // Serves as the list of permitted names: a column reaches a statement in the spelling found
    // here, not as it was passed in. A name with characters outside isNameChar could not be read
    // back by nactiPodminky.
    static const QStringList columns{
        QStringLiteral("id"),         QStringLiteral("ROK"),        QStringLiteral("PODNIK"),
        QStringLiteral("cislo_prih"), QStringLiteral("ICO"),        QStringLiteral("NAZEVPODNI"),
        QStringLiteral("SIDLO"),      QStringLiteral("ULICECISLO"), QStringLiteral("PSC"),
        QStringLiteral("POSTA"),      QStringLiteral("KODPAR"),     QStringLiteral("DRUH"),
        QStringLiteral("ODRUDA"),     QStringLiteral("STU_MNO_TX"), QStringLiteral("NAZ_DRU"),
        QStringLiteral("NAZ_ODRU"),   QStringLiteral("NAZEVOSIVA"), QStringLiteral("NOMENKLA"),
    };
    return columns;
}

HodnotaFiltru hodnotaFiltru(data::FieldType type, const QVariant &value, const QString &displayText)
{
    switch (type) {
    case data::FieldType::Integer: {
        // The number stays without apostrophes, which is how nactiPodminky later recognises an
        // integer. An empty cell counts as 0.
        const QString number = QString::number(value.isNull() ? 0 : value.toInt());
        return {number, number, number};
    }
    case data::FieldType::Date: {
        const QString date = VratDatumMy(value.toDate());
        return {quotedValue(date), date, displayText};
    }
    case data::FieldType::DateTime: {
        const QString dateTime = VratDatumCasMy(value.toDateTime());
        return {quotedValue(dateTime), dateTime, displayText};
    }
    default:
        return {quotedValue(displayText), displayText, displayText};
    }
}

HodnotaFiltru hodnotaFiltru(const data::Field &field)
{
    return hodnotaFiltru(field.dataType(), field.value(), field.displayText());
}

StavFiltru pridejPodminku(const StavFiltru &stav, const QString &pole, const QString &titulek,
                          const QString &znak, const HodnotaFiltru &hodnota)
{
    // Adding ROK, " = " and 2020 to an empty filter gives " and ROK = 2020"; adding DRUH, " <> "
    // and the text X then gives " and ROK = 2020 AND DRUH <> 'X'". The operator must come with its
    // spaces, and the case of the joiner matters to nactiPodminky.
    if (stav.filtr.isEmpty())
        return {QStringLiteral(" and ") + pole + znak + hodnota.zapsana, titulek + znak + hodnota.prvni};
    return {stav.filtr + QStringLiteral(" AND ") + pole + znak + hodnota.zapsana,
            stav.text + QStringLiteral(", ") + titulek + znak + hodnota.text};
}

QString znamySloupec(const QString &name, const QStringList &columns)
{
    for (const QString &column : columns)
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    return QString();
}

std::optional<QList<TPodminka>> nactiPodminky(const QString &filtr, const QStringList &columns)
{
    QList<TPodminka> podminky;
    const QStringView text(filtr);
    const qsizetype n = text.size();
    qsizetype i = 0;
    // One pass consumes one whole condition, and what follows a value must be a joiner or the text
    // is refused. An empty text yields an empty list, which differs from the nothing returned for
    // an unreadable one.
    while (i < n) {
        const QString joiner = podminky.isEmpty() ? QStringLiteral(" and ") : QStringLiteral(" AND ");
        if (!text.sliced(i).startsWith(joiner))
            return std::nullopt;
        i += joiner.size();

        TPodminka p;
        const qsizetype nameStart = i;
        while (i < n && isNameChar(text[i]))
            ++i;
        p.pole = znamySloupec(text.sliced(nameStart, i - nameStart).toString(), columns);
        if (p.pole.isEmpty())
            return std::nullopt;

        const OperatorFiltru *op = nullptr;
        // The closing space is part of the operator, so " > " cannot match the start of " >= " and
        // the table's order does not matter. At the end of the text the slice is empty and no
        // operator matches.
        for (const OperatorFiltru &o : operatoryFiltru())
            if (text.sliced(i).startsWith(o.znak)) {
                op = &o;
                break;
            }
        if (!op)
            return std::nullopt;
        i += op->znak.size();
        p.znak = op->znak.trimmed();

        if (i < n && text[i] == u'\'') {
            ++i;
            bool closed = false;
            // A doubled apostrophe adds one to the value and a single one ends it, so 'a''b' is
            // read as a'b.
            while (i < n && !closed) {
                if (text[i] != u'\'') {
                    p.hodnota += text[i++];
                } else if (i + 1 < n && text[i + 1] == u'\'') {
                    p.hodnota += u'\'';
                    i += 2;
                } else {
                    ++i;
                    closed = true;
                }
            }
            if (!closed || !fitsConnection(p.hodnota))
                return std::nullopt;
        } else {
            const qsizetype numberStart = i;
            if (i < n && text[i] == u'-')
                ++i;
            const qsizetype digitsStart = i;
            while (i < n && isDigit(text[i]))
                ++i;
            bool ok = false;
            p.hodnota = text.sliced(numberStart, i - numberStart).toString();
            // Besides a missing digit, a number outside the int range is refused: 2147483647
            // passes, 2147483648 does not. A stray character after the digits, as in 12a, fails at
            // the next joiner check.
            p.hodnota.toInt(&ok);
            if (i == digitsStart || !ok)
                return std::nullopt;
            p.ciselna = true;
        }
        podminky << p;
    }
    return podminky;
}

void pripojPodminky(data::Query &query, const QList<TPodminka> &podminky, const QStringList &columns)
{
    // Lines and values are collected first, so a refused condition leaves the query unchanged.
    QStringList lines;
    QList<QVariant> values;
    for (const TPodminka &p : podminky) {
        const QString column = znamySloupec(p.pole, columns);
        if (column.isEmpty())
            fail(QStringLiteral("Podmínku na sloupec „%1“ nelze použít: seznam takový sloupec nemá.")
                     .arg(p.pole));
        if (!isOperator(p.znak))
            fail(QStringLiteral("Podmínku se znaménkem „%1“ nelze použít.").arg(p.znak));
        // A text is bound as it stands, without apostrophes or doubling, because it never becomes
        // part of the statement.
        QVariant value = p.hodnota;
        if (p.ciselna) {
            bool ok = false;
            value = p.hodnota.toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("Hodnota „%1“ sloupce %2 není celé číslo.").arg(p.hodnota, column));
        }
        // The parameter number is the count of values so far, so the value must be added after
        // this line. Two conditions give " WHERE ROK = :podminka0" and " AND DRUH <> :podminka1".
        lines << (lines.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + column + u' ' +
                     p.znak + QStringLiteral(" :podminka%1").arg(values.size());
        values << value;
    }
    // Without conditions nothing is appended and the statement has no WHERE clause.
    query.sql() << lines;
    for (int k = 0; k < values.size(); ++k)
        query.setParam(QStringLiteral("podminka%1").arg(k), values[k]);
}

} // namespace vorlina
