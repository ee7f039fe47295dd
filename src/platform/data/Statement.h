#pragma once

#include "platform/data/RowStore.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace vorlina::data {

class Connection;

// What a statement gave back: the columns and rows of its result, if any.
struct StatementResult {
    bool hasRows = false;
    std::vector<ColumnInfo> columns;
    std::unique_ptr<RowStore> rows;
    qint64 affected = 0;
    qint64 insertId = 0;
};

// Runs one statement. Named (":name") and positional ("?") markers become bound
// parameters of a prepared statement; a statement without markers goes as text.
// Every text is encoded before anything is sent.
StatementResult runStatement(Connection &connection, const QString &text,
                             const QHash<QString, QVariant> &named, const QHash<int, QVariant> &positional);

// The markers of a statement in order of appearance (positional ones as "?"), and
// the text with every named marker replaced by "?".
struct ParsedStatement {
    QString text;
    QStringList markers;
};
ParsedStatement parseMarkers(const QString &text);

} // namespace vorlina::data
