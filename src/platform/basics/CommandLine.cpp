#include "platform/basics/CommandLine.h"
#include "platform/basics/ProgramVersion.h"

#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QTextStream>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Qt's own options of a GUI program: those with a value, then the flags. QApplication takes them
// out of the arguments itself.
const QStringList qtValueOptions = {
    QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
    QStringLiteral("-plugin"), QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
    QStringLiteral("-qwindowtitle"), QStringLiteral("-display"), QStringLiteral("-geometry"),
    QStringLiteral("-style"), QStringLiteral("-stylesheet"), QStringLiteral("-session")};
const QStringList qtFlags = {QStringLiteral("-reverse"), QStringLiteral("-widgetcount"), QStringLiteral("-nograb"),
                             QStringLiteral("-dograb"), QStringLiteral("-sync")};

QString quoted(const QString& text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

bool environmentNames(const char* variable)
{
    return !qEnvironmentVariable(variable).isEmpty();
}

const QString noDisplay = QStringLiteral("δεν βρέθηκε οθόνη για τα παράθυρα του προγράμματος (οι μεταβλητές DISPLAY και "
                                         "WAYLAND_DISPLAY είναι κενές). Ξεκινήστε το μέσα από την επιφάνεια εργασίας σας.");

// How long a display is given to answer before the start is refused: a server that takes the
// connection and never answers (a stopped X server, an ssh forwarding whose far end hangs) would
// hold the program before its first window, silently, for ever.
constexpr int answerWaitSeconds = 5;

struct XAnswer
{
    bool answers = false;
    bool silent = false;   // nothing came back in time
    QString reason;        // what the server said when it refused this user
};

// The connection of the last display that answered, held until the program ends. An X server
// whose last client leaves starts afresh (a display of its own, as xvfb-run's, or a session where
// nothing else runs yet), and closes at once a connection that comes while it does: were this check's
// connection let go, the program's own windows, which connect right after it, would come in that
// moment, and so would the next check.
struct HeldX
{
    std::mutex lock;
    xcb_connection_t* connection = nullptr;
    ~HeldX()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    void hold(xcb_connection_t* next)
    {
        xcb_connection_t* before = nullptr;
        {
            const std::lock_guard<std::mutex> guard(lock);
            before = std::exchange(connection, next);
        }
        if (before)
            xcb_disconnect(before);
    }
};
HeldX heldX;

// Through the X library, as Qt connects: a display that answers but refuses this user (a sudo that
// kept DISPLAY, an expired ssh forwarding) is as unusable as one where nothing runs. The library
// writes a refusal's reason straight to the error output, in English, before any word of ours: it
// is taken from there and told inside the Greek sentence. The connection is tried on a thread of
// its own, which is left behind when the display stays silent: the program ends at once. A server
// that closed the connection without a word may have been starting afresh as its last client left
// (above): it is asked again a few times within a second before it is taken for no server.
XAnswer xDisplayAnswers(const QString& name)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool answers = false;
        bool leftBehind = false;
        xcb_connection_t* connection = nullptr;
    };
    auto shared = std::make_shared<Shared>();
    int pipeEnds[2] = {-1, -1};
    const int saved = ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (saved >= 0)
        ::dup2(pipeEnds[1], STDERR_FILENO);
    // The thread's own end to look for a word of the server's, open for as long as it runs.
    const int said = pipeEnds[0] >= 0 ? ::fcntl(pipeEnds[0], F_DUPFD_CLOEXEC, 3) : -1;
    std::thread([shared, said, display = name.toLocal8Bit()] {
        xcb_connection_t* connection = nullptr;
        bool answers = false;
        for (int attempt = 1;; ++attempt) {
            connection = xcb_connect(display.constData(), nullptr);
            answers = xcb_connection_has_error(connection) == 0;
            int waiting = 0;
            const bool spoke = said >= 0 && ::ioctl(said, FIONREAD, &waiting) == 0 && waiting > 0;
            if (answers || spoke || attempt == 4)
                break;
            xcb_disconnect(connection);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (said >= 0)
            ::close(said);
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->finished = true;
        shared->answers = answers;
        if (answers && !shared->leftBehind)
            shared->connection = std::exchange(connection, nullptr);
        if (connection)
            xcb_disconnect(connection);
        shared->done.notify_all();
    }).detach();
    XAnswer answer;
    {
        std::unique_lock<std::mutex> guard(shared->lock);
        shared->done.wait_for(guard, std::chrono::seconds(answerWaitSeconds), [&] { return shared->finished; });
        answer.answers = shared->answers;
        answer.silent = !shared->finished;
        shared->leftBehind = true;
    }
    if (xcb_connection_t* connection = std::exchange(shared->connection, nullptr))
        heldX.hold(connection);
    if (saved >= 0) {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    if (pipeEnds[0] >= 0) {
        QByteArray said(4096, '\0');
        const ssize_t n = ::read(pipeEnds[0], said.data(), size_t(said.size()));
        ::close(pipeEnds[0]);
        if (n > 0)
            answer.reason = QString::fromLocal8Bit(said.left(n)).simplified();
    }
    return answer;
}

// The socket the Wayland library connects to: WAYLAND_DISPLAY (its own default when unset) in the
// runtime folder, or a path of its own. Empty when there is no runtime folder to look in.
QString waylandSocket(const QString& name)
{
    if (name.startsWith(u'/'))
        return name;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + u'/' + name;
}

// A connection to the unix socket at `path`, or -1 when nothing listens there.
int connectTo(const QString& path)
{
    const QByteArray bytes = path.toLocal8Bit();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof address.sun_path)
        return -1;
    std::copy(bytes.cbegin(), bytes.cend(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A compositor answers the first round trip its library makes: the display's "sync" (object 1,
// request 0, a new callback 2), whose callback it fires.
bool waylandAnswers(int fd)
{
    const quint32 sync[3] = {1, 12u << 16, 2};
    if (::send(fd, sync, sizeof sync, MSG_NOSIGNAL) != ssize_t(sizeof sync))
        return false;
    pollfd watch{fd, POLLIN, 0};
    char reply[12];
    return ::poll(&watch, 1, answerWaitSeconds * 1000) == 1 && (watch.revents & POLLIN) != 0
           && ::recv(fd, reply, sizeof reply, MSG_DONTWAIT) > 0;
}

QString xFault(const QString& name, bool fromOption, const XAnswer& answer)
{
    const QString source = fromOption ? QStringLiteral("της επιλογής -display") : QStringLiteral("της μεταβλητής DISPLAY");
    const QString remedy = fromOption
        ? QStringLiteral("Δώστε στην επιλογή -display μια οθόνη που λειτουργεί, ή ξεκινήστε το πρόγραμμα χωρίς αυτήν μέσα "
                         "από την επιφάνεια εργασίας σας.")
        : QStringLiteral("Ξεκινήστε το πρόγραμμα μέσα από την επιφάνεια εργασίας σας (από σύνδεση ssh, με «ssh -X»), ή "
                         "ορίστε στη μεταβλητή DISPLAY την οθόνη στην οποία είστε συνδεδεμένοι.");
    if (answer.silent)
        return QStringLiteral("η οθόνη X «%1» %2 δεν απάντησε μέσα σε %3 δευτερόλεπτα: κάτι δέχεται τη σύνδεση εκεί, αλλά ο "
                              "διακομιστής γραφικών δεν απαντά (ίσως έχει σταματήσει, ή η σύνδεση ssh που τον φέρνει έχει "
                              "κολλήσει). %4")
            .arg(name, source, QString::number(answerWaitSeconds), remedy);
    if (!answer.reason.isEmpty())
        return QStringLiteral("η οθόνη X «%1» %2 δεν δέχεται αυτόν τον χρήστη· ο διακομιστής γραφικών απάντησε «%3». %4")
            .arg(name, source, answer.reason, remedy);
    return QStringLiteral("η οθόνη X «%1» %2 δεν απαντά: εκεί δεν τρέχει διακομιστής γραφικών, ή δεν δέχεται αυτόν τον "
                          "χρήστη. %3")
        .arg(name, source, remedy);
}

QString waylandFault(const QString& name, const QString& socket)
{
    const QString where = socket.isEmpty()
        ? QStringLiteral("δεν υπάρχει φάκελος για την υποδοχή της (η μεταβλητή XDG_RUNTIME_DIR είναι κενή)")
        : QStringLiteral("κανένας διακομιστής Wayland δεν ακούει στο «%1»").arg(socket);
    return QStringLiteral("η οθόνη Wayland «%1» της μεταβλητής WAYLAND_DISPLAY δεν απαντά: %2. Ξεκινήστε το πρόγραμμα "
                          "μέσα από την επιφάνεια εργασίας σας, ή διορθώστε ή σβήστε τη μεταβλητή WAYLAND_DISPLAY.")
        .arg(name, where);
}

QString waylandSilent(const QString& name, const QString& socket)
{
    return QStringLiteral("η οθόνη Wayland «%1» της μεταβλητής WAYLAND_DISPLAY δεν απάντησε μέσα σε %2 δευτερόλεπτα: κάτι "
                          "δέχεται τη σύνδεση στο «%3», αλλά δεν απαντά όπως ένας διακομιστής Wayland. Ξεκινήστε το "
                          "πρόγραμμα μέσα από την επιφάνεια εργασίας σας, ή διορθώστε ή σβήστε τη μεταβλητή WAYLAND_DISPLAY.")
        .arg(name, QString::number(answerWaitSeconds), socket);
}

QString waylandPluginMissing(const QString& name)
{
    return QStringLiteral("η οθόνη Wayland «%1» της μεταβλητής WAYLAND_DISPLAY υπάρχει, αλλά σε αυτόν τον υπολογιστή λείπει "
                          "το πρόσθετο Wayland της Qt, με το οποίο το πρόγραμμα δείχνει εκεί τα παράθυρά του. Εγκαταστήστε "
                          "το πακέτο qt6-wayland (sudo apt install qt6-wayland), ή ξεκινήστε το πρόγραμμα σε επιφάνεια "
                          "εργασίας X, όπου η μεταβλητή DISPLAY ορίζει την οθόνη.")
        .arg(name);
}

} // namespace

CommandLine::CommandLine(QString program, QString summary, QList<CommandOption> options, bool needsDisplay)
    : m_program(std::move(program)), m_summary(std::move(summary)), m_options(std::move(options)), m_needsDisplay(needsDisplay)
{
}

std::optional<int> CommandLine::Parse(int argc, char** argv)
{
    // A display, a server or a reader that closes its end at once makes the next write fail, which is
    // told as its fault in Greek; left to the signal, it would end the program without a word.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout), err(stderr);
    return Parse(arguments, out, err);
}

std::optional<int> CommandLine::Parse(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    m_values.clear();
    const auto refuse = [&](const QString& reason) {
        err << m_program << QStringLiteral(": ") << reason << Qt::endl
            << QStringLiteral("Οι επιλογές του προγράμματος: ") << m_program << QStringLiteral(" --help") << Qt::endl;
        return 2;
    };

    // Qt's options go to Qt; the word after an optionalWord flag is its argument, not a stray one.
    QStringList own = {arguments.value(0, m_program)};
    QString platform, display;
    QMap<QString, QString> words;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (qtValueOptions.contains(a) && i + 1 < arguments.size()) {
            if (a == u"-platform")
                platform = arguments.at(i + 1);
            if (a == u"-display")
                display = arguments.at(i + 1);
            ++i;
            continue;
        }
        if (qtFlags.contains(a))
            continue;
        own << a;
        for (const CommandOption& option : std::as_const(m_options))
            if (option.optionalWord && a == dashed(option.name) && i + 1 < arguments.size()
                && !arguments.at(i + 1).startsWith(u'-')) {
                words.insert(option.name, arguments.at(++i));
                break;
            }
    }

    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const CommandOption& option : std::as_const(m_options))
        parser.addOption(QCommandLineOption(option.name, option.description, option.valueName));
    if (!parser.parse(own)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            QStringList names;
            for (const QString& name : unknown)
                names << quoted(dashed(name));
            return refuse((unknown.size() == 1 ? QStringLiteral("άγνωστη επιλογή ") : QStringLiteral("άγνωστες επιλογές "))
                          + names.join(QStringLiteral(", ")) + QLatin1Char('.'));
        }
        // Qt names the option of a missing or needless value between quotes.
        const QString error = parser.errorText();
        const QString name = QRegularExpression(QStringLiteral("'([^']*)'")).match(error).captured(1);
        if (error.startsWith(u"Missing value"))
            return refuse(QStringLiteral("η επιλογή ") + quoted(name) + QStringLiteral(" θέλει τιμή."));
        if (error.startsWith(u"Unexpected value"))
            return refuse(QStringLiteral("η επιλογή ") + quoted(name) + QStringLiteral(" δεν παίρνει τιμή."));
        return refuse(error);
    }
    if (parser.isSet(help)) {
        out << HelpText() << Qt::flush;
        return 0;
    }
    if (parser.isSet(version)) {
        out << m_program << QLatin1Char(' ') << ProgramVersion() << Qt::endl;
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("περιττό όρισμα ") + quoted(parser.positionalArguments().constFirst()) + QLatin1Char('.'));

    bool headless = !m_needsDisplay;
    for (const CommandOption& option : std::as_const(m_options)) {
        if (!parser.isSet(option.name))
            continue;
        m_values.insert(option.name, option.valueName.isEmpty() ? words.value(option.name) : parser.value(option.name));
        headless = headless || option.headless;
    }
    for (const CommandOption& option : std::as_const(m_options))
        if (!option.needs.isEmpty() && parser.isSet(option.name) && !parser.isSet(option.needs))
            return refuse(QStringLiteral("η επιλογή ") + quoted(dashed(option.name)) + QStringLiteral(" ισχύει μόνο μαζί με την ")
                          + quoted(dashed(option.needs)) + QLatin1Char('.'));
    if (!headless) {
        bool takeX = false;
        if (const QString fault = DisplayFault(platform, display, &takeX); !fault.isEmpty()) {
            for (const QString& line : fault.split(u'\n'))
                err << m_program << QStringLiteral(": ") << line << Qt::endl;
            return 1;
        }
        if (takeX)
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return std::nullopt;
}

QString CommandLine::HelpText() const
{
    QList<QPair<QString, QString>> rows = {
        {QStringLiteral("-h, --help"), QStringLiteral("Δείχνει αυτές τις οδηγίες.")},
        {QStringLiteral("-v, --version"), QStringLiteral("Δείχνει την έκδοση του προγράμματος.")}};
    for (const CommandOption& option : m_options) {
        QString form = dashed(option.name);
        if (!option.valueName.isEmpty())
            form += QLatin1Char(' ') + option.valueName;
        rows << qMakePair(form, option.description);
    }
    qsizetype width = 0;
    for (const auto& row : std::as_const(rows))
        width = std::max(width, row.first.size());
    QString text = QStringLiteral("Χρήση: ") + m_program + QStringLiteral(" [επιλογές]\n") + m_summary
        + QStringLiteral("\n\nΕπιλογές:\n");
    for (const auto& row : std::as_const(rows))
        text += QStringLiteral("  ") + row.first.leftJustified(width + 2) + row.second + QLatin1Char('\n');
    return text;
}

bool PlatformPluginInstalled(const QString& name)
{
    // Where Qt looks for its platforms: the folders the variables add, then its own.
    QStringList folders = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    for (const QString& folder : std::as_const(folders)) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            // The names a plugin answers to are in its metadata, read without loading it.
            const QJsonArray keys = QPluginLoader(dir.filePath(file)).metaData().value(QStringLiteral("MetaData")).toObject()
                                        .value(QStringLiteral("Keys")).toArray();
            for (const QJsonValue& key : keys)
                if (key.toString().compare(name, Qt::CaseInsensitive) == 0)
                    return true;
        }
    }
    return false;
}

QString DisplayFault(const QString& platformArgument, const QString& displayArgument, bool* takeX)
{
    if (takeX)
        *takeX = false;
    const QString platforms = platformArgument.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platformArgument;
    bool tryX = false;
    QString wayland;   // the Wayland platform Qt tries first, if any
    if (platforms.isEmpty()) {
        // Qt's own choice: X, or Wayland first on a Wayland session, then X; either may serve.
        tryX = environmentNames("DISPLAY") || !displayArgument.isEmpty();
        if (environmentNames("WAYLAND_DISPLAY"))
            wayland = QStringLiteral("wayland");
    } else {
        // "wayland;xcb": Qt takes the first that starts; each may carry ":options". The others
        // (offscreen, vnc, eglfs, …) draw without a display server.
        for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
            const QString name = entry.section(u':', 0, 0).trimmed();
            if (name == u"xcb")
                tryX = true;
            else if (name.startsWith(u"wayland")) {
                if (wayland.isEmpty())
                    wayland = name;
            } else
                return QString();
        }
    }
    QStringList faults;
    QString noPlugin;
    if (!wayland.isEmpty()) {
        const QString name = environmentNames("WAYLAND_DISPLAY") ? qEnvironmentVariable("WAYLAND_DISPLAY") : QStringLiteral("wayland-0");
        const QString socket = waylandSocket(name);
        if (const int fd = connectTo(socket); fd < 0) {
            faults << waylandFault(name, socket);
        } else {
            const bool plugin = PlatformPluginInstalled(wayland);
            const bool answers = plugin && waylandAnswers(fd);
            ::close(fd);
            if (answers)
                return QString();
            if (plugin)
                faults << waylandSilent(name, socket);
            else
                noPlugin = waylandPluginMissing(name);
        }
    }
    const QString xName = displayArgument.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayArgument;
    if (tryX && !xName.isEmpty()) {
        const XAnswer answer = xDisplayAnswers(xName);
        if (answer.answers) {
            // Qt would try the Wayland display first and say in English why it could not.
            if (takeX && !wayland.isEmpty())
                *takeX = true;
            return QString();
        }
        faults << xFault(xName, !displayArgument.isEmpty(), answer);
    }
    if (!noPlugin.isEmpty())
        faults.prepend(noPlugin);
    return faults.isEmpty() ? noDisplay : faults.join(u'\n');
}
