#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace vorlina {

// Writes the program's text files ("a.txt", the filter stack, "verze.log"):
// Windows-1250, CR LF after every line, no BOM, replacing the file. Every line is
// encoded before the file is touched, so a character Windows-1250 cannot hold
// (EncodingError) leaves the old file as it was. A failed write throws
// std::runtime_error naming the file.
void writeTextFile(const QString &path, const QStringList &lines);

// The lines of a Windows-1250 text file with CR LF or LF line ends. A missing
// file gives no lines; a file that exists but cannot be read throws
// std::runtime_error naming it.
QStringList readTextFile(const QString &path);

// One line of a text: where its bytes lie, without the line end.
struct LineSpan {
    qsizetype begin = 0;
    qsizetype end = 0;  // end of the text, before CR LF or LF
    qsizetype next = 0; // start of the next line
};

// The lines of bytes from start on, each ended by LF, or CR LF, or the end of
// the bytes: a last line without its break counts, an empty end does not.
std::vector<LineSpan> splitLines(const QByteArray &bytes, qsizetype start = 0);

// Replaces the file's content with the bytes as a whole: the old content stays
// when the write fails (std::runtime_error naming the file).
void replaceFile(const QString &path, const QByteArray &bytes);

// "Soubor „a.txt“ nelze zapsat: <reason>" and its reading counterpart.
QString cannotWriteMessage(const QString &path, const QString &reason);
QString cannotReadMessage(const QString &path, const QString &reason);

} // namespace vorlina
