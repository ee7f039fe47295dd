#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// Replaces the file's content with the bytes as a whole: the old content stays
// when the write fails (std::runtime_error naming the file).
void replaceFile(const QString &path, const QByteArray &bytes);

// "Soubor „a.txt“ nelze zapsat: <reason>" and its reading counterpart.
QString cannotWriteMessage(const QString &path, const QString &reason);
QString cannotReadMessage(const QString &path, const QString &reason);

} // namespace vorlina
