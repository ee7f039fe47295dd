#pragma once

#include <QDateTime>
#include <QString>

// The running program, file dates and starting other programs.
namespace vorlina {

// The running program file, and its folder ending in '/'.
QString programFile();
QString fileProgramPath();

// The last-write time of the named file or folder as local time, at two-second
// resolution (an odd second is taken down); zeroDateTime() when there is none.
QDateTime fileDate(const QString &aFile);

// The last-write time of a file at two-second resolution; the date-time value 0
// when there is no such file.
QDateTime GetFileDateTime(const QString &FileName);

// Starts the command line (a program path, quoted when it holds blanks, and its
// arguments). Without aWait the process runs on its own; with it, waits until it
// ends. Returns whether the process started. aHide has no effect on this platform:
// the processes started here open no console window.
bool fileExec(const QString &aCmdLine, bool aHide, bool aWait);

} // namespace vorlina
