#pragma once

#include <QString>
#include <QStringList>

namespace vorlina {

// Reads a comma list, such as a delivery's crate numbers. A comma separates items,
// and so do blanks and control characters around or between them. An item that
// starts with a double quote runs to the closing quote ("" inside is one quote) and
// may hold commas and blanks. A comma that ends the text adds an empty item.
QStringList readCommaList(const QString &text);

} // namespace vorlina
