#pragma once

// What the benchmarks share: their command line, timing, the table cells they
// print, and the set-up of a run with windows on the offscreen platform.

#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/sys/Dialogs.h"
#include "platform/ui/Fonts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStringListModel>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mysql.h>
#include <optional>
#include <vector>

namespace vorlina::bench {

// HOST PORT USER PASSWORD DATABASE [ROUNDS]: the server and the rounds (5 when not given).
struct CommandLine {
    data::Connection::Params server;
    int rounds = 5;
};

// The command line of args; nullopt, after the usage line, when it is short.
inline std::optional<CommandLine> commandLine(const QStringList &args, const char *program)
{
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD DATABASE [ROUNDS]\n", program);
        return std::nullopt;
    }
    CommandLine line;
    line.server.server = args[1];
    line.server.port = args[2].toUInt();
    line.server.user = args[3];
    line.server.password = args[4];
    line.server.database = args[5];
    if (args.size() > 6)
        line.rounds = args[6].toInt();
    return line;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A text padded to a width in characters (printf counts bytes of UTF-8).
inline QByteArray cell(const QString &text, int width)
{
    return text.leftJustified(width).toUtf8();
}

// One column of every row of an open query, as text gives it.
inline QStringList columnTexts(const data::Query &query, int column,
                               QString (data::Query::*text)(int, int) const = &data::Query::displayTextAt)
{
    QStringList texts;
    texts.reserve(query.recordCount());
    for (int pos = 0; pos < query.recordCount(); ++pos)
        texts.append((query.*text)(pos, column));
    return texts;
}

// Qt's own filter over texts held in memory, to compare with: a proxy with a
// case-insensitive filter over a list model.
struct QtFilter {
    explicit QtFilter(const QStringList &texts) : source(texts)
    {
        proxy.setSourceModel(&source);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    }
    QtFilter(const QtFilter &) = delete;
    QtFilter &operator=(const QtFilter &) = delete;

    QStringListModel source;
    QSortFilterProxyModel proxy;
};

// Before the QApplication of a run with windows: standard output line by line,
// and the offscreen platform's note on every window shown left out, since it
// says nothing about the run.
inline void prepareOffscreenRun()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    static QtMessageHandler defaultHandler = nullptr;
    defaultHandler =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.contains(QLatin1String("does not support propagateSizeHints")))
                defaultHandler(type, context, message);
        });
}

// A message box ends the run: a failed step must stop the benchmark, not be timed.
class FailingDialogs : public Dialogs {
public:
    int show(const Message &message) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(message.text));
        std::exit(1);
    }
};

// After the QApplication: the users' Czech locale, the forms' fonts, and the
// failing message boxes.
inline void prepareWindows()
{
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    installFonts();
    static FailingDialogs dialogs;
    Dialogs::install(&dialogs);
}

// The start of a benchmark of windows, after prepareOffscreenRun() and the
// QApplication: its command line read (none, after the usage, when it is
// wrong), the windows prepared, and connection opened to the server named.
inline std::optional<CommandLine> startWindowBench(const QCoreApplication &app, const char *program,
                                                   data::Connection &connection)
{
    std::optional<CommandLine> command = commandLine(app.arguments(), program);
    if (!command)
        return command;
    prepareWindows();
    connection.params() = command->server;
    connection.open();
    return command;
}

// The folder a program that takes the README's pictures writes to, its only
// argument, after the windows are prepared; none, after the usage line, when
// it is not given.
inline std::optional<QString> picturesFolder(int argc, char **argv, const char *program)
{
    prepareWindows();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", program);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(argv[1]);
}

// Writes a picture and prints its path; false, after saying so, when it cannot.
inline bool savePicture(const QImage &image, const QString &path)
{
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Runs what the last step posted: delayed layouts, then the repaints they ask for.
inline void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A connection of the client library alone, as a bare baseline opens it;
// ends the run when it cannot connect.
inline MYSQL *bareConnection(const data::Connection::Params &p)
{
    MYSQL *m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "cp1250");
    mysql_options(m, MYSQL_READ_DEFAULT_FILE, "/dev/null");
    if (!mysql_real_connect(m, p.server.toUtf8().constData(), p.user.toUtf8().constData(),
                            p.password.toUtf8().constData(), p.database.toUtf8().constData(), p.port, nullptr,
                            0)) {
        std::fprintf(stderr, "bare connect: %s\n", mysql_error(m));
        std::exit(1);
    }
    return m;
}

// A window as it stands once what it posted has run, written as a picture.
inline bool saveWindow(QWidget *window, const QString &path)
{
    settle();
    return savePicture(window->grab().toImage(), path);
}

} // namespace vorlina::bench
