// The three programs as a user or a script starts them: their command lines, and the one version
// number every place shows.
#include "core/AboutDialog.h"
#include "backup/Backup.h"
#include "core/User.h"
#include "core/SystemHelpers.h"
#include "core/OfficeIdentity.h"
#include "core/AppState.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "support/FixturePasswords.h"
#include "support/ProgramRun.h"
#include "support/ServerCluster.h"
#include "mainwindow/SplashScreen.h"
#include "platform/basics/CommandLine.h"
#include "platform/engines/Database.h"
#include "platform/network/ProgramLink.h"
#include "platform/basics/ProgramVersion.h"
#include "reminder/MainWindow.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The number written once, in the build's own file.
QString buildVersion()
{
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/CMakeLists.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QRegularExpression(uR"(project\(Orvalis VERSION (\d+\.\d+\.\d+))"_s).match(QString::fromUtf8(file.readAll())).captured(1);
}

// An X server of the test's own, on a display number it picks itself. A refusing one lets in only
// the holders of a cookie nobody is given, as a desktop does a user who is not its own.
// One entry of the authority file's form: family (local), address, display, name, cookie.
QByteArray authorityEntry(const QByteArray& host, const QByteArray& display)
{
    QByteArray entry;
    const auto field = [&entry](const QByteArray& bytes) {
        const quint16 size = qToBigEndian(quint16(bytes.size()));
        entry.append(reinterpret_cast<const char*>(&size), 2).append(bytes);
    };
    const quint16 local = qToBigEndian(quint16(256));
    entry.append(reinterpret_cast<const char*>(&local), 2);
    field(host);
    field(display);
    field("MIT-MAGIC-COOKIE-1");
    field(QByteArray(16, '\x5a'));
    return entry;
}

// An X display over the network that takes each connection and drops it at once (a reset, no
// farewell), as a display going away while a program starts. The authority file is a pipe: the
// library reads it between its connect and its first write, and finds its end only once the
// connection was dropped, so the write always meets a closed connection, however busy the machine.
struct ClosingX
{
    int fd = -1;
    QString display;
    QTemporaryDir folder;
    QString authority;
    std::thread taker;

    bool start()
    {
        authority = folder.filePath(u"cookies"_s);
        if (::mkfifo(QFile::encodeName(authority).constData(), 0600) != 0)
            return false;
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (quint16 n = 120; n < 220 && fd >= 0 && display.isEmpty(); ++n) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(quint16(6000 + n));
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 16) == 0)
                display = u"127.0.0.1:%1"_s.arg(n);
        }
        if (display.isEmpty())
            return false;
        taker = std::thread([listening = fd, pipe = QFile::encodeName(authority)] {
            const QByteArray entry = authorityEntry("elsewhere", "7");
            for (int c; (c = ::accept(listening, nullptr, nullptr)) >= 0;) {
                const linger reset{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(c);
                // The program waits at the pipe for its cookies; one that never comes to read it
                // (ended before) is not waited for.
                for (int tries = 0; tries < 30000; ++tries) {
                    const int w = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (w >= 0) {
                        (void)!::write(w, entry.constData(), size_t(entry.size()));
                        ::close(w);
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        return true;
    }
    ~ClosingX()
    {
        if (fd < 0)
            return;
        ::shutdown(fd, SHUT_RDWR);
        if (taker.joinable())
            taker.join();
        ::close(fd);
    }
};

struct OwnX
{
    QTemporaryDir folder;
    QProcess server;
    QString display;

    bool start(bool refusing)
    {
        QStringList arguments{u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, u"640x480x24"_s};
        if (refusing) {
            const QByteArray entry = authorityEntry(QSysInfo::machineHostName().toLatin1(), "0");
            QFile cookies(folder.filePath(u"cookies"_s));
            if (!cookies.open(QIODevice::WriteOnly) || cookies.write(entry) != entry.size())
                return false;
            cookies.close();
            arguments << u"-auth"_s << cookies.fileName();
        }
        server.start(u"Xvfb"_s, arguments);
        if (!server.waitForStarted(10000) || !server.waitForReadyRead(20000))
            return false;
        display = u":"_s + QString::fromLatin1(server.readAllStandardOutput()).trimmed();
        return display.size() > 1;
    }
    ~OwnX()
    {
        server.terminate();
        server.waitForFinished(10000);
    }
};

// A Wayland compositor as far as its library's first round trip goes: the display's "sync" gets its
// callback's "done" (object 2, event 0, a serial).
class AnsweringCompositor
{
public:
    explicit AnsweringCompositor(const QString& path)
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        std::copy(bytes.cbegin(), bytes.cend(), address.sun_path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 4) != 0)
            return;
        m_serving = std::thread([fd = m_fd] {
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                if (client < 0)
                    return;
                quint32 request[3] = {};
                const quint32 done[3] = {2, 12u << 16, 1};
                if (::recv(client, request, sizeof request, MSG_WAITALL) == ssize_t(sizeof request))
                    ::send(client, done, sizeof done, MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~AnsweringCompositor()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_serving.joinable())
            m_serving.join();
        ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::thread m_serving;
};

// Whether Qt finds its Wayland plugin where it looks by itself, as a child started with
// QT_PLUGIN_PATH emptied would.
bool waylandPluginInstalled()
{
    const QByteArray paths = qgetenv("QT_PLUGIN_PATH"), platforms = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    qunsetenv("QT_PLUGIN_PATH");
    qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    const bool installed = PlatformPluginInstalled(QStringLiteral("wayland"));
    if (!paths.isNull())
        qputenv("QT_PLUGIN_PATH", paths);
    if (!platforms.isNull())
        qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", platforms);
    return installed;
}

// The display variables as given, for as long as the guard lives. The tests' own platform draws
// without a display server: it is set aside, so that the variables alone decide.
[[nodiscard]] auto displayVariables(const QByteArray& display, const QByteArray& wayland, const QString& runtime)
{
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", wayland);
    qputenv("DISPLAY", display);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    return qScopeGuard([platform] {
        for (const char* name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "DISPLAY"})
            qunsetenv(name);
        qputenv("QT_QPA_PLATFORM", platform);
    });
}

// The build's Orvalis copied into `folder`, its program folder: a station's backups of a server's
// office go into the program folder, which the build's is for every run of this test at once.
QString orvalisCopiedInto(const QTemporaryDir& folder)
{
    const QString program = folder.filePath(u"Orvalis"_s);
    return QFile::copy(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/Orvalis"), program) ? program : QString();
}

QString labelText(const QWidget& window)
{
    const auto* label = window.findChild<QLabel*>(u"lblVersion"_s);
    return label ? label->text() : QString();
}

} // namespace

class tst_Programs : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime;   // the runtime folder the Wayland sockets are looked for in
    QLocalServer compositor;   // a Wayland socket that takes connections and never answers
    QTcpServer silentX;        // an X display over the network that takes connections and never answers
    ClosingX closingX;         // one that drops them at once
    OwnX refusingX, openX;

private slots:
    void initTestCase()
    {
        QVERIFY(compositor.listen(runtime.filePath(u"wayland-live"_s)));
        // The X displays over the network listen from port 6000 on.
        for (quint16 n = 120; n < 220 && !silentX.isListening(); ++n)
            silentX.listen(QHostAddress::LocalHost, quint16(6000 + n));
        QVERIFY(silentX.isListening());
        QVERIFY(closingX.start());
        // Without Xvfb, the rows that need a server of their own are skipped.
        if (!QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty()) {
            QVERIFY(refusingX.start(true));
            QVERIFY(openX.start(false));
        }
    }

    void commandLineOfEachProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");   // a text the output holds
        QTest::addColumn<QString>("err");   // a text the errors hold
        const QString release = ProgramVersion();
        for (const QString& program : {u"Orvalis"_s, u"Brinomel"_s, u"OrvalisSetup"_s}) {
            const auto row = [&program](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(program + u": "_s + QString::fromUtf8(name))) << program;
            };
            row("help") << QStringList{u"--help"_s} << 0 << u"Χρήση: %1 [επιλογές]"_s.arg(program) << QString();
            row("help, short") << QStringList{u"-h"_s} << 0 << u"--version"_s << QString();
            row("version") << QStringList{u"--version"_s} << 0 << program + u' ' + release + u'\n' << QString();
            row("unknown option") << QStringList{u"--bogus-option"_s} << 2 << QString()
                                  << u"%1: άγνωστη επιλογή «--bogus-option».\n"_s.arg(program);
            row("a stray word") << QStringList{u"ναι"_s} << 2 << QString() << u"περιττό όρισμα «ναι»"_s;
        }
        QTest::newRow("Orvalis: help names every option")
            << u"Orvalis"_s << QStringList{u"--help"_s} << 0 << u"--export ΑΡΧΕΙΟ"_s << QString();
        QTest::newRow("Orvalis: help names the office")
            << u"Orvalis"_s << QStringList{u"--help"_s} << 0 << u"--office ΓΡΑΦΕΙΟ"_s << QString();
        // A password on a command line is seen by every user of the computer: refused before anything runs.
        const QString withPassword = u"postgresql://agent:secret@server/orvalis"_s;
        QTest::newRow("Orvalis: an office address with a password")
            << u"Orvalis"_s << QStringList{u"--backup"_s, u"--office"_s, withPassword} << 2 << QString() << u"κωδικό πρόσβασης"_s;
        QTest::newRow("OrvalisSetup: an office address with a password")
            << u"OrvalisSetup"_s << QStringList{u"--office"_s, withPassword} << 2 << QString() << u"κωδικό πρόσβασης"_s;
        QTest::newRow("Orvalis: a value missing") << u"Orvalis"_s << QStringList{u"--export"_s} << 2 << QString()
                                                  << u"η επιλογή «--export» θέλει τιμή."_s;
        QTest::newRow("Orvalis: a flag given a value") << u"Orvalis"_s << QStringList{u"--backup=ναι"_s} << 2 << QString()
                                                       << u"η επιλογή «--backup» δεν παίρνει τιμή."_s;
        QTest::newRow("Orvalis: no display") << u"Orvalis"_s << QStringList() << 1 << QString()
                                             << u"Orvalis: δεν βρέθηκε οθόνη"_s;
        QTest::newRow("Brinomel: no display") << u"Brinomel"_s << QStringList() << 1 << QString()
                                              << u"Brinomel: δεν βρέθηκε οθόνη"_s;
        QTest::newRow("Orvalis: --force alone") << u"Orvalis"_s << QStringList{u"--force"_s} << 2 << QString()
                                                << u"Orvalis: η επιλογή «--force» ισχύει μόνο μαζί με την «--export».\n"_s;
        // The export needs no display: it reaches its own check of the file's kind.
        QTest::newRow("Orvalis: an export without a display")
            << u"Orvalis"_s << QStringList{u"--export"_s, u"/nowhere/list.txt"_s, u"--force"_s} << 2 << QString()
            << u"πρέπει να τελειώνει σε .vcf, .ics, .csv ή .ods"_s;
    }
    void commandLineOfEachProgram()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const ProgramRun run = RunProgram(program, arguments);
        QVERIFY2(run.exitCode == exitCode, qPrintable(u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err)));
        QVERIFY2(run.out.contains(out), qPrintable(run.out));
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        if (exitCode == 2)
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    }

    // A display that is named but where nothing answers (an ssh session, a service started after the
    // desktop ended, a sudo that kept the variable) is told in Greek before Qt would abort in English.
    void aStaleDisplayIsTold_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("said");   // texts the errors hold
        const QString socket = runtime.filePath(u"wayland-93"_s);
        for (const QString& program : {u"Orvalis"_s, u"Brinomel"_s}) {
            const auto row = [&program](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(program + u": "_s + QString::fromUtf8(name))) << program;
            };
            row("DISPLAY") << QStringList() << QStringList{u"DISPLAY=:93"_s}
                           << QStringList{program + u": η οθόνη X «:93» της μεταβλητής DISPLAY δεν απαντά"_s, u"ssh -X"_s};
            row("-display") << QStringList{u"-display"_s, u":93"_s} << QStringList{u"DISPLAY=:94"_s}
                            << QStringList{u"η οθόνη X «:93» της επιλογής -display δεν απαντά"_s,
                                           u"Δώστε στην επιλογή -display μια οθόνη που λειτουργεί"_s};
            row("DISPLAY over the network") << QStringList() << QStringList{u"DISPLAY=localhost:93"_s}
                                            << QStringList{u"«localhost:93»"_s};
            row("WAYLAND_DISPLAY") << QStringList() << QStringList{u"WAYLAND_DISPLAY=wayland-93"_s, u"XDG_RUNTIME_DIR="_s + runtime.path()}
                                   << QStringList{program + u": η οθόνη Wayland «wayland-93» της μεταβλητής WAYLAND_DISPLAY δεν απαντά"_s,
                                                  u"«%1»"_s.arg(socket)};
            row("a Wayland socket by its path") << QStringList() << QStringList{u"WAYLAND_DISPLAY="_s + socket}
                                                << QStringList{u"«%1»"_s.arg(socket)};
            // Both named, neither answers: each is told.
            row("both, through Qt's platform list")
                << QStringList{u"-platform"_s, u"wayland;xcb"_s}
                << QStringList{u"DISPLAY=:93"_s, u"WAYLAND_DISPLAY=wayland-93"_s, u"XDG_RUNTIME_DIR="_s + runtime.path()}
                << QStringList{u"«wayland-93»"_s, u"«:93»"_s};
        }
    }
    void aStaleDisplayIsTold()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(QStringList, said);
        if (QFileInfo::exists(u"/tmp/.X11-unix/X93"_s))
            QSKIP("this computer has a display :93");
        const ProgramRun run = RunProgram(program, arguments, variables);
        QVERIFY2(run.exitCode == 1, qPrintable(u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err)));
        for (const QString& text : said)
            QVERIFY2(run.err.contains(text), qPrintable(run.err));
        QVERIFY2(!run.err.contains(u"qt.qpa"_s) && !run.err.contains(u"Aborted"_s), qPrintable(run.err));
    }

    // What answers is taken: a Wayland socket someone listens on, a platform that needs no display
    // server whatever the variables say, and a headless option.
    void aDisplayThatAnswersIsTaken()
    {
        const AnsweringCompositor compositor(runtime.filePath(u"wayland-ok"_s));
        const auto restore = displayVariables(":93", "wayland-ok", runtime.path());
        if (waylandPluginInstalled()) {
            QCOMPARE(DisplayFault(), QString());
            QCOMPARE(DisplayFault(u"wayland"_s), QString());
            // One that takes the connection and never answers is told.
            qputenv("WAYLAND_DISPLAY", "wayland-live");
            QVERIFY(DisplayFault(u"wayland"_s).contains(u"«wayland-live» της μεταβλητής WAYLAND_DISPLAY δεν απάντησε μέσα σε 5 δευτερόλεπτα"_s));
            qputenv("WAYLAND_DISPLAY", "wayland-ok");
        } else {
            // Qt could not show a window there: what to install is told, and the dead X display too.
            const QStringList faults = DisplayFault().split(u'\n');
            QCOMPARE(faults.size(), 2);
            QVERIFY2(faults.at(0).startsWith(u"η οθόνη Wayland «wayland-ok» της μεταβλητής WAYLAND_DISPLAY υπάρχει"_s), qPrintable(faults.at(0)));
            QVERIFY2(faults.at(1).contains(u"«:93»"_s), qPrintable(faults.at(1)));
        }
        QVERIFY(DisplayFault(u"xcb"_s).contains(u"«:93»"_s));
        QCOMPARE(DisplayFault(u"offscreen"_s, u":93"_s), QString());
        qunsetenv("WAYLAND_DISPLAY");
        QVERIFY(!DisplayFault().isEmpty());
        QCOMPARE(DisplayFault(u"wayland-egl"_s), QStringLiteral("η οθόνη Wayland «wayland-0» της μεταβλητής WAYLAND_DISPLAY δεν απαντά: κανένας "
                                                               "διακομιστής Wayland δεν ακούει στο «%1». Ξεκινήστε το πρόγραμμα μέσα από την "
                                                               "επιφάνεια εργασίας σας, ή διορθώστε ή σβήστε τη μεταβλητή WAYLAND_DISPLAY.")
                                                    .arg(runtime.filePath(u"wayland-0"_s)));
        // The export runs without a display, however stale the one named.
        const ProgramRun exported = RunProgram(u"Orvalis"_s, {u"--export"_s, u"/nowhere/list.txt"_s}, {u"DISPLAY=:93"_s});
        QVERIFY2(exported.exitCode == 2 && exported.err.contains(u".vcf, .ics, .csv ή .ods"_s), qPrintable(exported.err));
    }

    // Every display that can not serve the windows is told in Greek, with no line of English before
    // it, with exit code 1 and within seconds: a Wayland display with no Wayland plugin of Qt to
    // reach it, an X display that takes the connection and never answers, one that refuses this user.
    void everyDisplayFaultIsToldInGreek_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("needs");        // "xvfb": a server of the test's own; "noplugin": no Wayland plugin
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("said");         // how the errors begin, after the program's name
        const QString silent = u"127.0.0.1:%1"_s.arg(silentX.serverPort() - 6000);
        for (const QString& program : {u"Orvalis"_s, u"Brinomel"_s}) {
            const auto row = [&program](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(program + u": "_s + QString::fromUtf8(name))) << program;
            };
            row("a Wayland display without its plugin")
                << u"noplugin"_s << QStringList{u"WAYLAND_DISPLAY=wayland-live"_s, u"XDG_RUNTIME_DIR="_s + runtime.path(), u"QT_PLUGIN_PATH="_s}
                << u"η οθόνη Wayland «wayland-live» της μεταβλητής WAYLAND_DISPLAY υπάρχει, αλλά σε αυτόν τον υπολογιστή λείπει "
                   "το πρόσθετο Wayland της Qt"_s;
            row("an X display that never answers")
                << QString() << QStringList{u"DISPLAY="_s + silent}
                << u"η οθόνη X «%1» της μεταβλητής DISPLAY δεν απάντησε μέσα σε 5 δευτερόλεπτα"_s.arg(silent);
            // Not the end by a signal, without a word.
            row("an X display that drops the connection at once")
                << QString() << QStringList{u"DISPLAY="_s + closingX.display, u"XAUTHORITY="_s + closingX.authority}
                << u"η οθόνη X «%1» της μεταβλητής DISPLAY δεν απαντά"_s.arg(closingX.display);
            row("an X display that refuses the user")
                << u"xvfb"_s << QStringList{u"DISPLAY="_s + refusingX.display, u"XAUTHORITY="_s + runtime.filePath(u"none"_s)}
                << u"η οθόνη X «%1» της μεταβλητής DISPLAY δεν δέχεται αυτόν τον χρήστη· ο διακομιστής γραφικών απάντησε «"_s
                       .arg(refusingX.display);
        }
    }
    void everyDisplayFaultIsToldInGreek()
    {
        QFETCH(QString, program);
        QFETCH(QString, needs);
        QFETCH(QStringList, variables);
        QFETCH(QString, said);
        if (needs == u"xvfb" && refusingX.display.isEmpty())
            QSKIP("no Xvfb on this computer");
        if (needs == u"noplugin" && waylandPluginInstalled())
            QSKIP("Qt's Wayland plugin is installed on this computer");
        const ProgramRun run = RunProgram(program, {}, variables);
        QVERIFY2(run.exitCode == 1, qPrintable(u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err)));
        QVERIFY2(run.err.startsWith(program + u": "_s + said), qPrintable(run.err));
        // Every line is the program's own, in Greek.
        for (const QString& line : run.err.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(program + u": "_s), qPrintable(line));
        if (needs == u"noplugin")
            QVERIFY2(run.err.contains(u"Εγκαταστήστε το πακέτο qt6-wayland (sudo apt install qt6-wayland)"_s), qPrintable(run.err));
        // A few seconds for the display, and the start of a build with its checks around it.
        QVERIFY2(run.millis < 15000, qPrintable(QString::number(run.millis)));
    }

    // A reader that closed its end before the program wrote (a pager left at once): the write fails
    // and the program ends as itself, never ended by the signal without a word.
    void aReaderGoneEndsNoProgramBySignal()
    {
        for (const QString& program : {u"Orvalis"_s, u"Brinomel"_s}) {
            int ends[2];
            QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
            ::close(ends[0]);
            QProcess process;
            process.setChildProcessModifier([gone = ends[1]] { ::dup2(gone, STDOUT_FILENO); });
            process.start(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/") + program, {u"--version"_s});
            ::close(ends[1]);
            QVERIFY(process.waitForFinished(ProgramWaitMillis));
            QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(program + u" ended by a signal"_s));
        }
    }

    // A Wayland display that Qt has no plugin for, where an X display is named too: the X display
    // is taken, without Qt's English word on the plugin it did not find.
    void anXDisplayServesWhereWaylandCanNot()
    {
        if (openX.display.isEmpty())
            QSKIP("no Xvfb on this computer");
        if (waylandPluginInstalled())
            QSKIP("Qt's Wayland plugin is installed on this computer");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.insert(u"DISPLAY"_s, openX.display);
        env.insert(u"WAYLAND_DISPLAY"_s, u"wayland-live"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        env.insert(u"QT_PLUGIN_PATH"_s, QString());
        QTemporaryDir home;
        env.insert(u"HOME"_s, home.path());
        QProcess reminder;
        reminder.setProcessEnvironment(env);
        reminder.start(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/Brinomel"), {});
        QVERIFY(reminder.waitForStarted());
        // It runs on the X display until it is ended; a refusal would end it within the wait.
        QVERIFY(!reminder.waitForFinished(3000));
        reminder.kill();
        reminder.waitForFinished();
        const QString err = QString::fromUtf8(reminder.readAllStandardError());
        QVERIFY2(!err.contains(u"qt.qpa"_s) && !err.contains(u"wayland"_s, Qt::CaseInsensitive), qPrintable(err));

        const auto restore = displayVariables(openX.display.toLatin1(), "wayland-live", runtime.path());
        bool takeX = false;
        // Asked one after the other, as a program's check and then its windows connect: a display that
        // starts afresh as its last client leaves must not be taken for dead. A fault is told by its X
        // line, which follows the Wayland one.
        for (const QString& platforms : {QString(), u"wayland;xcb"_s}) {
            QElapsedTimer took;
            took.start();
            const QString fault = DisplayFault(platforms, {}, &takeX);
            QVERIFY2(fault.isEmpty(), qPrintable(u"%1 ms, %2: %3"_s.arg(took.elapsed()).arg(openX.display, fault.section(u'\n', 1))));
            QVERIFY(takeX);
        }
        // Asked for alone, the Wayland display is told, with what to install.
        QVERIFY(DisplayFault(u"wayland"_s, {}, &takeX).contains(u"qt6-wayland"_s));
        QVERIFY(!takeX);
    }

    // Qt's plugins are known by the names they answer to, read from the plugins themselves.
    void platformPluginsAreFoundByTheirNames()
    {
        QVERIFY(PlatformPluginInstalled(u"xcb"_s));
        QVERIFY(PlatformPluginInstalled(u"offscreen"_s));
        QVERIFY(!PlatformPluginInstalled(u"no-such-platform"_s));
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms"_s);
        QCOMPARE(waylandPluginInstalled(), !platforms.entryList({u"libqwayland-generic.so"_s}, QDir::Files).isEmpty());
    }

    // The setup step refuses what it does not know before it makes anything, and needs no display.
    void setupMakesNothingOnARefusedCommandLine()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"office"_s);
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, folder, u"--bogus-option"_s}).exitCode, 2);
        QVERIFY(QDir(folder).isEmpty());
        const ProgramRun made = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, folder});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY(QFileInfo::exists(folder + u"/Orvalis.MDB"_s));
        // It says what it made and where, and on the next run that it left it.
        const QString said = u"Φτιάχτηκε το αρχείο ρυθμίσεων: %1/Orvalis.SET\n"
                             "Η βάση του γραφείου φτιάχτηκε: %1/Orvalis.MDB\n"
                             "Η βάση των χρηστών φτιάχτηκε: %1/User.MDB\n"
                             "Η βάση των ραντεβού φτιάχτηκε: %1/Apprem.MDB\n"_s.arg(folder);
        QCOMPARE(made.out, said);
        QCOMPARE(made.err, QString());
        const ProgramRun again = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, folder});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out, u"Το αρχείο ρυθμίσεων υπάρχει ήδη και έμεινε όπως ήταν: %1/Orvalis.SET\n"
                            "Η βάση του γραφείου υπάρχει ήδη και έμεινε όπως ήταν: %1/Orvalis.MDB\n"
                            "Η βάση των χρηστών υπάρχει ήδη και έμεινε όπως ήταν: %1/User.MDB\n"
                            "Η βάση των ραντεβού υπάρχει ήδη και έμεινε όπως ήταν: %1/Apprem.MDB\n"_s.arg(folder));

        // An office folder of its own is made with its databases.
        const QString station = dir.filePath(u"station"_s), office = dir.filePath(u"shared/office"_s);
        const ProgramRun apart = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station, u"--office"_s, office});
        QVERIFY2(apart.exitCode == 0, qPrintable(apart.err));
        QVERIFY2(apart.out.contains(u"Η βάση του γραφείου φτιάχτηκε: %1/Orvalis.MDB\n"_s.arg(office)), qPrintable(apart.out));
        QVERIFY2(apart.out.contains(u"Η βάση των ραντεβού φτιάχτηκε: %1/Apprem.MDB\n"_s.arg(station)), qPrintable(apart.out));
    }

    // Its faults are Greek and name the place: a folder that can not be made, a database file that
    // can not be written.
    void setupFaultsAreGreek()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"file"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const ProgramRun underAFile = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, dir.filePath(u"file/sub"_s)});
        QCOMPARE(underAFile.exitCode, 1);
        QCOMPARE(underAFile.err, u"OrvalisSetup: δεν ήταν δυνατό να φτιαχτεί ο φάκελος «%1»: ελέγξτε ότι ο γονικός του "
                                  "φάκελος υπάρχει και ότι έχετε δικαίωμα εγγραφής σε αυτόν.\n"_s.arg(dir.filePath(u"file/sub"_s)));
        // A folder with files in it where the office's file is made before it is renamed into place:
        // the engine can not make it (as root too).
        const QString folder = dir.filePath(u"office"_s);
        QVERIFY(QDir().mkpath(folder + u"/Orvalis.MDB.new/kept"_s));
        QVERIFY(QDir().mkpath(dir.filePath(u"station"_s)));
        const ProgramRun blocked = RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, dir.filePath(u"station"_s), u"--office"_s, folder});
        QCOMPARE(blocked.exitCode, 1);
        QVERIFY2(blocked.err.startsWith(u"OrvalisSetup: δεν ήταν δυνατό να φτιαχτούν οι βάσεις δεδομένων στο «%1»: "_s.arg(folder)),
                 qPrintable(blocked.err));
        QVERIFY2(!blocked.err.contains(u"failed"_s) && !blocked.err.contains(u"can not"_s), qPrintable(blocked.err));
    }

    // A station's settings name an office only once it answered: a refused address is never left
    // behind, and a corrected run names the right one, or says from which office it moved the station.
    void setupNamesTheOfficeOnlyOnceItAnswered()
    {
        ServerCluster& cluster = ServerCluster::Shared();
        const QString office = cluster.officeDatabase(), other = cluster.officeDatabase();
        const QString refused = cluster.address(u"nosuchoffice"_s);
        QTemporaryDir dir;
        const QString station = dir.filePath(u"station"_s), settings = station + u"/Orvalis.SET"_s;
        const auto setUp = [&station](const QString& address) {
            return RunProgram(u"OrvalisSetup"_s, {u"--folder"_s, station, u"--office"_s, address});
        };

        ProgramRun run = setUp(refused);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"δεν υπάρχει στον διακομιστή"_s), qPrintable(run.err));
        QVERIFY2(run.err.endsWith(u"Το αρχείο ρυθμίσεων «%1» δεν φτιάχτηκε.\n"_s.arg(settings)), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(settings));

        run = setUp(office);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, u"Φτιάχτηκε το αρχείο ρυθμίσεων: %1\n"
                          "Η βάση του γραφείου και η βάση των χρηστών είναι έτοιμες στον διακομιστή: %2\n"
                          "Η βάση των ραντεβού φτιάχτηκε: %3/Apprem.MDB\n"_s.arg(settings, office, station));

        // Refused on a station with settings: they stay as they were, and the next run finds them naming the office.
        run = setUp(refused);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.endsWith(u"Το αρχείο ρυθμίσεων «%1» έμεινε όπως ήταν.\n"_s.arg(settings)), qPrintable(run.err));
        run = setUp(office);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(u"Το αρχείο ρυθμίσεων υπάρχει ήδη και έμεινε όπως ήταν: %1\n"_s.arg(settings)), qPrintable(run.out));

        // Another office that answers: the station is moved to it, and told from where.
        run = setUp(other);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(u"Το αρχείο ρυθμίσεων %1 άλλαξε: ο σταθμός άνοιγε το γραφείο «%2» και τώρα ανοίγει το «%3».\n"_s
                                        .arg(settings, office, other)),
                 qPrintable(run.out));
        run = setUp(other);
        QVERIFY2(run.out.startsWith(u"Το αρχείο ρυθμίσεων υπάρχει ήδη και έμεινε όπως ήταν"_s), qPrintable(run.out));
        cluster.drop(office);
        cluster.drop(other);
    }

    // Without options, a station whose settings name an office of its own has that office checked
    // and a server's older schema brought up to date, or is refused, naming the office: never are
    // empty databases made in its data folder and said to be made.
    void setupWithoutOptionsKeepsToTheStationsOffice()
    {
        ServerCluster& cluster = ServerCluster::Shared();
        const QString office = cluster.officeDatabase(), empty = cluster.emptyDatabase();
        QTemporaryDir dir;
        const QString station = dir.filePath(u"station"_s), shared = dir.filePath(u"share/office"_s);
        const auto setUp = [&station](const QStringList& more = {}) {
            return RunProgram(u"OrvalisSetup"_s, QStringList{u"--folder"_s, station} + more);
        };
        const auto noOfficeMadeHere = [&station] {
            return !QFileInfo::exists(station + u"/Orvalis.MDB"_s) && !QFileInfo::exists(station + u"/User.MDB"_s);
        };
        ProgramRun run = setUp({u"--office"_s, office});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // An older schema, as an upgraded program finds it.
        {
            auto main = Database::Open(office);
            main->SetSchemaVersion(SchemaVersion - 1);
        }
        run = setUp();
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(u"είναι έτοιμες στον διακομιστή: %1"_s.arg(office)), qPrintable(run.out));
        QVERIFY2(!run.out.contains(u"Η βάση του γραφείου φτιάχτηκε"_s), qPrintable(run.out));
        QCOMPARE(Database::Open(office)->SchemaVersion(), SchemaVersion);
        QVERIFY(noOfficeMadeHere());

        // The settings name a server that holds no office, then a shared folder that is not mounted.
        for (const QString& named : {empty, shared}) {
            QVERIFY(QDir().mkpath(named == shared ? shared : station));
            SetAppFolder(station);
            QVERIFY(ReadSettings());
            settings().DBFolder = named;
            QVERIFY(SaveSettings());
            run = setUp();
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.startsWith(u"OrvalisSetup: ο σταθμός ανοίγει το γραφείο «%1»: "_s.arg(named)), qPrintable(run.err));
            QVERIFY(noOfficeMadeHere());
            QVERIFY(!QFileInfo::exists(shared + u"/Orvalis.MDB"_s));
        }
        bool nothingMadeThere = false;
        try {
            Database::Open(empty);
        } catch (const DatabaseError&) {
            nothingMadeThere = true;
        }
        QVERIFY(nothingMadeThere);
        cluster.drop(office);
        cluster.drop(empty);
    }

    // One release, the build file's version and the number of the release (the package's revision),
    // in every place that shows it.
    void everyPlaceShowsTheOneVersion()
    {
        const QString version = buildVersion();
        QVERIFY(!version.isEmpty());
        const QString release = ProgramVersion();
        QVERIFY2(QRegularExpression(u"^%1-[0-9]+$"_s.arg(QRegularExpression::escape(version))).match(release).hasMatch(),
                 qPrintable(release));
        const QStringList parts = version.split(u'.');
        const VersionNumber number = ProgramVersionNumber();
        QCOMPARE(QStringList({QString::number(number.major), QString::number(number.minor), QString::number(number.revision)}),
                 parts);

        AboutDialog about;
        QCOMPARE(labelText(about), u"Έκδοση "_s + release);
        SplashScreen* splash = new SplashScreen;
        QCOMPARE(labelText(*splash), u"Έκδοση "_s + release);
        delete splash;

        TestFolder folder;
        {
            auto appointments = Database::Open(folder.file(u"Apprem.MDB"_s));
            ProgramLink link;
            reminder::MainWindow brinomel(*appointments, link);
            // The design's own form: the minor and revision numbers run together.
            QCOMPARE(labelText(brinomel), u"Version %1.%2%3"_s.arg(parts.at(0), parts.at(1), parts.at(2)));
        }

        BackupOptions options;
        options.now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        folder.closeDatabases();
        const BackupResult taken = TakeBackup({.databaseFolder = folder.path(), .station = u"ΣΤΑΘΜΟΣ"_s}, folder.file(u"Backup"_s), options);
        QVERIFY2(taken.ok, qPrintable(taken.error));
        const std::vector<BackupEntry> backups = ListBackups(folder.file(u"Backup"_s));
        QCOMPARE(backups.size(), size_t(1));
        QCOMPARE(backups.front().manifest.version, release);
    }
    // The office's server backs itself up by its own scheduler, where the program never ran: no
    // settings, no appointments, a home and data folders of their own.
    void aServerOfficeIsBackedUpFromAFreshHome()
    {
        const QString office = ServerCluster::Shared().officeDatabase();
        Database::Open(office)->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Παπαδοπούλου')"_s);
        QTemporaryDir home, station;
        const QString program = orvalisCopiedInto(station);
        QVERIFY(!program.isEmpty());
        const ProgramRun run = RunProgram(program, {u"--office"_s, office, u"--backup"_s}, {}, FreshHome(home.path()));
        QVERIFY2(run.exitCode == 0, qPrintable(u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err)));
        const QString path = QRegularExpression(u"κατάλογο \"(.+)\""_s).match(run.out).captured(1);
        // In the data folder: the home's on an installed program, the program's own folder here.
        QVERIFY2(!path.isEmpty() && path.startsWith(station.path() + u'/'), qPrintable(run.out));
        bool found = false;
        for (const BackupEntry& e : ListBackups(QFileInfo(path).path()))
            if (QFileInfo(e.path) == QFileInfo(path)) {
                found = true;
                QCOMPARE(e.manifest.clients, qint64(1));
            }
        QVERIFY2(found, qPrintable(path));
        ServerCluster::Shared().drop(office);
    }

    // The same user restores the office and exports it, as the README's recipe runs it: "--restore"
    // lists the backups, "latest" restores the newest for the backup's administrator, "--export"
    // writes the clients; each without a settings file, as "--backup" runs.
    void aServerOfficeIsRestoredAndExportedFromAFreshHome()
    {
        const QString office = ServerCluster::Shared().officeDatabase();
        const QString identity = NewUID();
        {
            // Each database of the cluster is a copy of one template, which gave them one identity.
            auto db = Database::Open(office);
            SetOfficeIdentity(*db, identity);
            db->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Παπαδοπούλου')"_s);
            db->Execute(u"UPDATE users SET user_pass = ? WHERE user_id = 1"_s, {HashPassword(u"σωστός"_s, FixtureHashRounds)});
        }
        QTemporaryDir home;
        const QProcessEnvironment env = FreshHome(home.path());
        QTemporaryDir station;
        const QString program = orvalisCopiedInto(station);
        QVERIFY(!program.isEmpty());
        const auto says = [](const ProgramRun& run) { return u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err); };
        ProgramRun run = RunProgram(program, {u"--office"_s, office, u"--backup"_s}, {}, env);
        QVERIFY2(run.exitCode == 0, qPrintable(says(run)));
        const QString path = QRegularExpression(u"κατάλογο \"(.+)\""_s).match(run.out).captured(1);
        const auto dropping = qScopeGuard([&office] { ServerCluster::Shared().drop(office); });
        QVERIFY2(path.startsWith(station.path() + u'/'), qPrintable(says(run)));
        Database::Open(office)->Execute(u"DELETE FROM clients"_s);

        run = RunProgram(program, {u"--office"_s, office, u"--restore"_s}, {}, env);
        QVERIFY2(run.exitCode == 0 && run.out.contains(QFileInfo(path).fileName()), qPrintable(says(run)));
        run = RunProgram(program, {u"--office"_s, office, u"--restore"_s, u"latest"_s}, {}, env, "διαχειριστής\nσωστός\n"_ba);
        QVERIFY2(run.exitCode == 0 && run.out.contains(u"1 πελάτης"_s), qPrintable(says(run)));
        QCOMPARE(Database::Open(office)->Scalar(u"SELECT count(*) FROM clients"_s).toLongLong(), qint64(1));

        const QString contacts = home.filePath(u"clients.vcf"_s);
        run = RunProgram(program, {u"--office"_s, office, u"--export"_s, contacts}, {}, env);
        QVERIFY2(run.exitCode == 0, qPrintable(says(run)));
        QFile written(contacts);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(written.readAll()).contains(u"Παπαδοπούλου"_s));
    }
};

QTEST_MAIN(tst_Programs)
#include "tst_programs.moc"
