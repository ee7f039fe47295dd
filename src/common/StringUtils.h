#pragma once

#include <QChar>
#include <QString>

// Small string helpers shared by all windows.
namespace vorlina {

// The last count characters of text; the whole text when it is not longer.
QString strRight(const QString &text, int count);

// The token with 0-based index At when text is split at every Seperator; two
// separators in a row enclose an empty token; empty when there are not that many.
QString strTokenAt(const QString &text, QChar Seperator, int At);

// Every occurrence of Source, found without regard to case, replaced by Dest.
// The search resumes after each inserted Dest; an empty Source changes nothing.
QString strChangeU(const QString &text, const QString &Source, const QString &Dest);

// Whether text1 occurs in text2, case significant; false for an empty text1.
bool strContains(const QString &text1, const QString &text2);

} // namespace vorlina
