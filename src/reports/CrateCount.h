#pragma once

#include <QString>

namespace vorlina {

// How the server counts the crates of stored crate lists, as crateNumbersOf
// reads them, without reading every list itself. A list in the plain form
// that this program writes, "3,7,12" (items of one to four digits naming
// crates 0 to 4300, one comma between, nothing else; or the empty list, or
// NULL), names one crate per item: the server counts its commas. Any other
// list (blanks, quotes, more leading zeros, items that name no crate) is
// handed to the client and read by crateNumbersOf.

// The pattern of a plain list, for REGEXP, bound as a parameter.
QString plainListPattern();

// True when column holds a plain list, with the pattern as the parameter :name.
QString plainExpression(const QString &column, const QString &name);
// The number of items of a plain list in column (NULL for NULL).
QString itemCountExpression(const QString &column);

} // namespace vorlina
