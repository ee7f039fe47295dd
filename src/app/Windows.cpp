#include "app/MainWindow.h"
#include "app/Program.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBoxDialogs.h"
#include "platform/ui/Translations.h"

#include "common/FileUtils.h"
#include "platform/data/BackgroundFetch.h"
#include "start/ListAhead.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <pwd.h>
#include <sys/socket.h>
#include <type_traits>
#include <unistd.h>

namespace vorlina {

namespace {

// The application's last net for an error that escaped every handler: it queues
// one error box and never opens a dialog from inside the failing event.
class VorlinaApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            queueErrorReport(errorText(e));
        } catch (...) {
            queueErrorReport(QStringLiteral("Neznámá chyba."));
        }
        return false;
    }

private:
    // Errors raised while a report is waiting or shown add no further box.
    void queueErrorReport(const QString &text)
    {
        if (m_reportQueued)
            return;
        m_reportQueued = true;
        QTimer::singleShot(0, this, [this, text] {
            showErrorReport(text);
            m_reportQueued = false;
        });
    }

    bool m_reportQueued = false;
};

// The program's message boxes, installed for the length of the run.
class InstalledDialogs {
public:
    InstalledDialogs() { Dialogs::install(&m_boxes); }
    ~InstalledDialogs() { Dialogs::install(nullptr); }
    void endRun() { m_boxes.endRun(); }
    InstalledDialogs(const InstalledDialogs &) = delete;
    InstalledDialogs &operator=(const InstalledDialogs &) = delete;

private:
    MessageBoxDialogs m_boxes;
};

// SIGTERM and SIGINT reach the user-interface thread through a socket pair: the
// signal handler only writes a byte, the notifier runs onSignal in the event loop.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onSignal) : m_onSignal(std::move(onSignal))
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0)
            throw std::runtime_error("socketpair failed");
        auto *notifier = new QSocketNotifier(s_fds[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(s_fds[1], &byte, 1);
            m_onSignal();
        });
        struct sigaction action {};
        action.sa_handler = &TerminationSignals::handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }

    ~TerminationSignals() override
    {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        ::close(s_fds[0]);
        ::close(s_fds[1]);
    }

private:
    static void handle(int)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(s_fds[0], &byte, 1);
    }

    static inline int s_fds[2] = {-1, -1};
    std::function<void()> m_onSignal;
};

// The program writes its settings files into its own folder and "a.txt" into the
// working folder: a folder it cannot write to is named, with the group that owns
// it, before anything starts. Empty when both can be written.
QString unwritableFolder()
{
    for (const QString &folder : {QDir::currentPath(), QFileInfo(fileProgramPath()).absolutePath()}) {
        if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
            continue;
        const passwd *user = ::getpwuid(::getuid());
        return QStringLiteral(
                   "Do složky %1 nemůže program zapisovat, a proto se nespustí.\r"
                   "Složka patří skupině „%2“; uživatel „%3“ v ní není nebo nemá právo zápisu.\r"
                   "Požádejte správce systému, aby vás do skupiny „%2“ zařadil, a přihlaste se znovu.")
            .arg(folder, QFileInfo(folder).group(),
                 user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::getuid()));
    }
    return QString();
}

// For timing the start from outside (scripts/bench): with VORLINA_REPORT_IDLE set,
// one line "idle ROWS" on standard output the first time the event loop has
// nothing left to do after the main list came whole.
void reportIdleOnce(Program &program)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const auto link = std::make_shared<QMetaObject::Connection>();
    *link =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [&program, link] {
            const data::Query &list = program.session().FDQuery1;
            if (!program.mainWindow().isVisible() || !list.active() || list.fetching())
                return;
            std::printf("idle %d\n", list.recordCount());
            std::fflush(stdout);
            QObject::disconnect(*link); // the last use of this slot and its captures
        });
}

} // namespace

} // namespace vorlina

// The windows' library's entry (see start/ListAhead.h): the program's run once
// the list of deliveries is on its way.
extern "C" int vorlinaRunWindows(int argc, char **argv, vorlina::data::BackgroundFetch *listAheadPtr)
{
    using namespace vorlina;
    static_assert(std::is_same_v<decltype(&vorlinaRunWindows), RunWindows>);

    std::unique_ptr<data::BackgroundFetch> listAhead(listAheadPtr);
    VorlinaApplication app(argc, argv);
    // The main window's closing ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    installFonts();
    installQtTranslations();
    installKeyboardRules();
    InstalledDialogs dialogs;

    bool endRequested = false;
    Program *running = nullptr;
    TerminationSignals termination([&] {
        endRequested = true;
        // A box open while the windows are still being created runs before the
        // application's loop, which quit() alone does not reach.
        dialogs.endRun();
        if (running)
            running->mainWindow().close();
        QCoreApplication::quit(); // also leaves any modal window's loop
    });

    if (const QString problem = unwritableFolder(); !problem.isEmpty()) {
        std::fprintf(stderr, "vorlina: %s\n", qPrintable(QString(problem).replace(u'\r', u' ')));
        messageDlg(problem, MessageKind::Error, {Button::Ok});
        return 1;
    }

    Program program(std::move(listAhead));
    running = &program;
    QObject::connect(&program.mainWindow(), &TForm1::closed, &app, &QCoreApplication::quit);
    if (endRequested)
        return 0;
    if (qEnvironmentVariableIsSet("VORLINA_REPORT_IDLE"))
        reportIdleOnce(program);
    program.mainWindow().show();
    return app.exec();
}
