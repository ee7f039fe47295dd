#pragma once

#include <QDateTime>
#include <QString>

// Small string, file and date helpers shared by all windows.
namespace vorlina {

// The date-time value 0: 1899-12-30 00:00:00, given for a file that is not found.
QDateTime zeroDateTime();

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

// The running program file, and its folder ending in '/'.
QString programFile();
QString fileProgramPath();

// The last-write time of the named file or folder as local time, at two-second
// resolution (an odd second is taken down); zeroDateTime() when there is none.
QDateTime fileDate(const QString &aFile);

// Starts the command line (a program path, quoted when it holds blanks, and its
// arguments). Without aWait the process runs on its own; with it, waits until it
// ends. Returns whether the process started. aHide has no effect on this platform:
// the processes started here open no console window.
bool fileExec(const QString &aCmdLine, bool aHide, bool aWait);

int dateYear(const QDateTime &value);

} // namespace vorlina
