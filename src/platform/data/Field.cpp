/*
 * Turns the cells of a query's current record into typed values, stored text, display text and
 * edit text, and text typed by the user back into a value to store. Typed reads go through
 * value(), which for stored columns builds on isNull() and asString(); for calculated and lookup
 * columns it computes the value, and asString() formats that. No value is cached here, so the same
 * call gives another result once the query moves to another record. valueFromEditText() is the way
 * back and reads no record.
 */
#include "platform/data/Field.h"

#include "platform/data/DbError.h"
#include "platform/data/Query.h"
#include "platform/data/RowStore.h"
#include "platform/sys/Cp1250.h"

namespace vorlina::data {

namespace {

// Shortens a decimal for display and gives it a comma: "12.500" becomes "12,5", and "3.000" loses
// its point too and becomes "3".
QString trimDecimal(QString text)
{
    const qsizetype point = text.indexOf(u'.');
    // Text with an exponent keeps its zeros, since those at its end belong to the exponent:
    // "1.5e10" would otherwise shrink to "1.5e1".
    if (point >= 0 && !text.contains(u'e', Qt::CaseInsensitive)) {
        qsizetype end = text.size();
        while (end > point + 1 && text[end - 1] == u'0')
            --end;
        if (end == point + 1)
            --end;
        text.truncate(end);
    }
    text.replace(u'.', u',');
    return text;
}

// The number of the digits at text[from, from + count); -1 when one is no digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

} // namespace

// The server sends dates and times in one form; Qt's own parsers, which take
// many, cost more than the rest of reading a row.
QDate isoDate(QStringView text)
{
    if (text.size() >= 10 && text[4] == u'-' && text[7] == u'-' && (text.size() == 10 || text[10] == u' ')) {
        const int y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
        // A part that is zero or holds a non-digit (-1) fails here and goes on to Qt's parser, so
        // "0000-00-00" still ends as an invalid date.
        if (y > 0 && m > 0 && d > 0)
            return QDate(y, m, d);
    }
    return QDate::fromString(text.left(10), Qt::ISODate);
}

QDateTime isoDateTime(QStringView text)
{
    const QDate date = isoDate(text);
    if (!date.isValid())
        return {};
    // Midnight stands unless a whole valid time follows. A non-digit gives -1, which
    // QTime::isValid refuses, and a fraction after the seconds is not read.
    QTime time(0, 0);
    if (text.size() >= 19 && text[13] == u':' && text[16] == u':') {
        const int h = digitsAt(text, 11, 2), m = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
        if (QTime::isValid(h, m, s))
            time = QTime(h, m, s);
    }
    return QDateTime(date, time);
}

namespace {

QString czechDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString czechTime(const QTime &time)
{
    return time.toString(QStringLiteral("H:mm:ss"));
}

// Tries the formats in order and returns the first valid result, or an invalid T when none fits.
// The small wrappers below give the overloaded fromString functions one plain signature that can
// be passed as a pointer.
template <typename T>
T parsed(const QString &text, const QStringList &formats, T (*parse)(const QString &, const QString &))
{
    for (const QString &format : formats) {
        const T value = parse(text.trimmed(), format);
        if (value.isValid())
            return value;
    }
    return T();
}

QDate parseDate(const QString &t, const QString &f)
{
    return QDate::fromString(t, f);
}
QDateTime parseDateTime(const QString &t, const QString &f)
{
    return QDateTime::fromString(t, f);
}
QTime parseTime(const QString &t, const QString &f)
{
    return QTime::fromString(t, f);
}

} // namespace

Field::Field(Query &query, int index, const QString &name, FieldType type, FieldKind kind, int size)
    : m_query(&query), m_index(index), m_name(name), m_type(type), m_kind(kind), m_size(size)
{
}

bool Field::isNumeric() const
{
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Decimal:
    case FieldType::Float:
        return true;
    default:
        return false;
    }
}

bool Field::isNull() const
{
    // This cannot recurse: value() calls isNull() only for data fields.
    if (m_kind != FieldKind::Data)
        return value().isNull();
    const int row = m_query->currentPhysical();
    // Without a current record the field is NULL even when nullText is set, as there is no record
    // to make the text from.
    return row < 0 || (m_query->m_store->isNull(row, m_index) && !nullText);
}

QString Field::asString() const
{
    if (m_kind != FieldKind::Data) {
        const QVariant v = value();
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(Qt::ISODate);
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return v.toString();
    }
    const int row = m_query->currentPhysical();
    if (row < 0)
        return QString();
    const Cell cell = m_query->m_store->cell(row, m_index);
    // Must come before the decoding below, so that a NULL cell reads as its substitute text
    // whatever the column type.
    if (nullText && cell.null)
        return nullText(*m_query);
    // Latin-1 maps each byte to the character of the same number, so binary content survives as
    // text; cp1250 would turn byte 0xE8 into "č".
    if (m_type == FieldType::Blob || m_type == FieldType::Bytes)
        return QString::fromLatin1(cell.data, qsizetype(cell.size));
    return cp1250::decode(cell.data, qsizetype(cell.size));
}

QVariant Field::value() const
{
    if (m_kind == FieldKind::Calculated)
        return calculate ? calculate(*m_query) : QVariant();
    if (m_kind == FieldKind::Lookup) {
        // The key is read through its own value(), so it may itself be a calculated field. A
        // missing key field or a lookup query that is not active gives NULL instead of an error.
        const Field *key = m_query->findField(keyFields);
        if (!key || !lookupDataSet || !lookupDataSet->active())
            return QVariant();
        return lookupDataSet->lookup(lookupKeyFields, key->value(), lookupResultField);
    }
    if (isNull())
        return QVariant();
    const QString text = asString();
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return text.toInt();
    case FieldType::LargeInt:
        return text.toLongLong();
    case FieldType::Decimal:
    case FieldType::Float:
        // A double may round a long decimal; asString() keeps the digits as stored.
        return text.toDouble();
    case FieldType::Date:
        return isoDate(text);
    case FieldType::DateTime:
        return isoDateTime(text);
    case FieldType::Blob:
    case FieldType::Bytes: {
        const int row = m_query->currentPhysical();
        return m_query->m_store->bytes(row, m_index);
    }
    default:
        return text;
    }
}

int Field::asInteger() const
{
    return int(asLargeInt());
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        // Empty text counts as 0, like NULL, but text that is no whole number throws, and so does
        // text of blanks alone.
        if (!ok && !v.toString().isEmpty())
            throw DbError(0, QStringLiteral("„%1“ není platné celé číslo.").arg(v.toString()));
        return n;
    }
    return v.toLongLong();
}

double Field::asFloat() const
{
    return value().toDouble();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString)
        return isoDate(v.toString());
    return v.toDate();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QString)
        return isoDateTime(v.toString());
    return v.toDateTime();
}

// The text is built by type first and then offered to onGetText, which has the last word. The
// handler also runs for NULL, with an empty text, so it can show something there.
QString Field::displayText() const
{
    QString text;
    if (!isNull()) {
        switch (m_type) {
        case FieldType::Decimal:
        case FieldType::Float:
            text = trimDecimal(asString());
            break;
        case FieldType::Date:
            text = czechDate(asDate());
            break;
        case FieldType::DateTime: {
            const QDateTime dt = asDateTime();
            text = czechDate(dt.date());
            // Midnight is left out: "2023-09-15 00:00:00" shows as "15.09.2023", while 07:30:05
            // adds " 7:30:05".
            if (dt.isValid() && dt.time() != QTime(0, 0))
                text += u' ' + czechTime(dt.time());
            break;
        }
        case FieldType::Time:
            // The first eight characters are "HH:mm:ss"; a fraction of a second after them would
            // not match the format.
            text = czechTime(QTime::fromString(asString().left(8), QStringLiteral("HH:mm:ss")));
            break;
        case FieldType::Blob:
            text = QStringLiteral("(BLOB)");
            break;
        default:
            text = asString();
        }
    }
    if (onGetText)
        onGetText(*this, text, true);
    return text;
}

// Starts from the display text, so a change made by onGetText appears in the editor too. Only a
// blob is replaced, as its display text is a mere placeholder.
QString Field::editText() const
{
    QString text = displayText();
    if (m_type == FieldType::Blob)
        text = asString();
    return text;
}

// Judges one character without its position, so "1-2" can be typed into a number and is refused
// only by valueFromEditText(). Control characters pass for every type.
bool Field::isValidChar(QChar c) const
{
    if (c.unicode() < 0x20)
        return true;
    const bool digit = c >= u'0' && c <= u'9';
    const bool sign = c == u'+' || c == u'-';
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return digit || sign;
    case FieldType::Decimal:
        return digit || sign || c == u',' || c == u'.';
    case FieldType::Float:
        return digit || sign || c == u',' || c == u'.' || c == u'e' || c == u'E';
    default:
        return true;
    }
}

QVariant Field::valueFromEditText(const QString &text) const
{
    // Text is stored exactly as typed, blanks included, and an empty text stays empty rather than
    // becoming NULL.
    if (isText())
        return text;
    // Comes before the choice by type, so clearing works even for the types that refuse typed text
    // below.
    if (text.trimmed().isEmpty())
        return QVariant();
    const auto invalid = [&](const QString &what) {
        return DbError(0, QStringLiteral("„%1“ není %2 (sloupec %3).").arg(text, what, m_name));
    };
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw invalid(QStringLiteral("platné celé číslo"));
        return n;
    }
    case FieldType::Decimal:
    case FieldType::Float: {
        QString t = text.trimmed();
        t.replace(u',', u'.');
        bool ok = false;
        // The conversion only checks the number. The text itself is returned, so "12,50" is stored
        // as "12.50" with no rounding through a double.
        t.toDouble(&ok);
        if (!ok)
            throw invalid(QStringLiteral("platné číslo"));
        return t;
    }
    case FieldType::Date: {
        const QDate d =
            parsed<QDate>(text, {QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-MM-dd")}, parseDate);
        if (!d.isValid())
            throw invalid(QStringLiteral("platné datum"));
        // Either accepted form leaves in the server's form: "5.3.2024" gives "2024-03-05".
        return d.toString(Qt::ISODate);
    }
    case FieldType::DateTime: {
        // A date alone is accepted because displayText() omits midnight, so such a value can be
        // edited and stored again. Parts left out become zero: "5.3.2024 7:30" gives "2024-03-05
        // 07:30:00".
        const QDateTime dt = parsed<QDateTime>(
            text,
            {QStringLiteral("d.M.yyyy H:mm:ss"), QStringLiteral("d.M.yyyy H:mm"), QStringLiteral("d.M.yyyy"),
             QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd")},
            parseDateTime);
        if (!dt.isValid())
            throw invalid(QStringLiteral("platné datum a čas"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case FieldType::Time: {
        const QTime t = parsed<QTime>(text, {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}, parseTime);
        if (!t.isValid())
            throw invalid(QStringLiteral("platný čas"));
        return t.toString(QStringLiteral("HH:mm:ss"));
    }
    default:
        // Reached by blobs, binary columns and the types with no text form here.
        throw DbError(0, QStringLiteral("Sloupec %1 nelze upravit jako text.").arg(m_name));
    }
}

} // namespace vorlina::data
