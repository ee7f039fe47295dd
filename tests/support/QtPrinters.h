/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they stand in the global
 * namespace beside the Qt types.
 */
#pragma once

// Failed comparisons print Qt texts as text (included into every test).
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << "{";
    // The separator precedes each item but the first, giving {"a", "b"}.
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << '"' << l[i].toStdString() << '"';
    *os << "}";
}
// The hex form shows bytes that do not print.
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << '"' << b.toStdString() << "\" (hex " << b.toHex().toStdString() << ")"; }
// The type name tells apart values with equal text, such as int(1) and QString(1).
inline void PrintTo(const QVariant &v, std::ostream *os) { *os << v.typeName() << "(" << v.toString().toStdString() << ")"; }
