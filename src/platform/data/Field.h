#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

namespace vorlina::data {

class Query;

enum class FieldType {
    Unknown,
    String,   // CHAR, VARCHAR, ENUM, SET
    Memo,     // TEXT
    Blob,     // BLOB (binary)
    Bytes,    // BINARY, VARBINARY
    SmallInt, // TINYINT, SMALLINT
    Integer,  // MEDIUMINT, INT (signed, 32-bit)
    LargeInt, // BIGINT, INT UNSIGNED
    Decimal,  // DECIMAL
    Float,    // FLOAT, DOUBLE
    Date,
    Time,
    DateTime, // DATETIME, TIMESTAMP
    Dataset,  // a nested dataset (never produced by MariaDB; known to the search dialog)
};

enum class FieldKind { Data, Calculated, Lookup };

// One column of a Query's result. Values are those of the query's current record.
class Field {
public:
    Field(Query &query, int index, const QString &name, FieldType type, FieldKind kind, int size);

    Query &dataSet() const { return *m_query; }
    int index() const { return m_index; }
    const QString &fieldName() const { return m_name; }
    FieldType dataType() const { return m_type; }
    FieldKind fieldKind() const { return m_kind; }
    int size() const { return m_size; } // characters of a text column
    bool isBlob() const { return m_type == FieldType::Memo || m_type == FieldType::Blob; }
    bool isBinary() const { return m_type == FieldType::Blob || m_type == FieldType::Bytes; }
    bool isNumeric() const;
    bool isText() const { return m_type == FieldType::String || m_type == FieldType::Memo; }

    // Values of the current record. A NULL gives the empty text, 0 or an invalid date.
    bool isNull() const;
    QVariant value()
        const; // typed: int, qlonglong, double, QString, QDate, QDateTime, QByteArray; null QVariant for NULL
    QString asString() const; // the value as stored; dates as yyyy-mm-dd
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QString displayText() const;
    QString editText() const;

    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    QString editMask() const { return m_editMask; }
    void setEditMask(const QString &mask) { m_editMask = mask; }
    // Which characters a user may type into this field. Texts and dates take any
    // character; numbers take digits, signs and (for decimals) separators.
    bool isValidChar(QChar c) const;

    // Lookup fields: the value of lookupResultField in lookupDataSet on the row
    // whose lookupKeyFields equals this query's keyFields.
    QString keyFields;
    Query *lookupDataSet = nullptr;
    QString lookupKeyFields;
    QString lookupResultField;

    // Calculated fields: the value for the query's current record.
    std::function<QVariant(const Query &)> calculate;

    // Text data fields: the text a NULL cell reads as, made from the other fields
    // of the same record. With it the field is never NULL, so it is read, shown,
    // located and searched by that text like any stored value.
    std::function<QString(const Query &)> nullText;

    // Optional display-text handler; gets the default text and may change it.
    std::function<void(const Field &, QString &text, bool displayText)> onGetText;

    // The value to store for a text typed by the user (the edit text's form):
    // NULL for an empty non-text field; throws DbError when it is no valid value.
    QVariant valueFromEditText(const QString &text) const;

private:
    friend class Query;
    Query *m_query;
    int m_index;
    QString m_name;
    FieldType m_type;
    FieldKind m_kind;
    int m_size;
    QString m_label;
    bool m_visible = true;
    QString m_editMask;
};

// The server's text of a DATE or DATETIME ("2023-09-15", "2023-09-15 07:30:05"):
// invalid for a zero date or anything else that is no date. A time that is
// not "HH:MM:SS" counts as midnight.
QDate isoDate(QStringView text);
QDateTime isoDateTime(QStringView text);

} // namespace vorlina::data
