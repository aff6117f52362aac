/*
 * Reads a program's command line and decides whether it may start, before a QApplication exists to
 * fail on a bad display. Parse first sets Qt's own options aside, then gives the rest to
 * QCommandLineParser, answers help and version, and stores the values of the options that were
 * set. Unless the program or a set option does without windows, it ends with DisplayFault, which
 * connects to the Wayland socket or the X display that Qt would use and words the reason when
 * neither answers. User errors are reported in Greek on the error stream.
 */
#include "platform/CommandLine.h"
#include "platform/ProgramVersion.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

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

// Gives the form typed by the user: "h" becomes "-h" and "help" becomes "--help".
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// An unset variable and an empty one count alike.
bool environmentNames(const char* variable)
{
    return !qEnvironmentVariable(variable).isEmpty();
}

const QString noDisplay = QStringLiteral("δεν βρέθηκε οθόνη για τα παράθυρα του προγράμματος (οι μεταβλητές DISPLAY και "
                                         "WAYLAND_DISPLAY είναι κενές). Ξεκινήστε το μέσα από την επιφάνεια εργασίας σας.");

// Through the X library, as Qt connects: a display that answers but refuses this user (a sudo that
// kept DISPLAY, an expired ssh forwarding) is as unusable as one where nothing runs.
bool xDisplayAnswers(const QString& name)
{
    // xcb_connect returns a connection object even when it fails, so the error is asked of the
    // object, and it must be disconnected in both cases.
    xcb_connection_t* connection = xcb_connect(name.toLocal8Bit().constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The socket the Wayland library connects to: WAYLAND_DISPLAY (its own default when unset) in the
// runtime folder, or a path of its own. Empty when there is no runtime folder to look in.
QString waylandSocket(const QString& name)
{
    // An absolute path is used as it stands; a plain name such as "wayland-0" with the runtime
    // folder /run/user/1000 gives /run/user/1000/wayland-0.
    if (name.startsWith(u'/'))
        return name;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + u'/' + name;
}

// Connecting tells more than looking for the file: a socket file left by a server that has ended
// still exists but refuses the connection. Nothing is sent, and the descriptor is closed at once.
bool socketAnswers(const QString& path)
{
    const QByteArray bytes = path.toLocal8Bit();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for the closing zero byte, which the zeroed structure supplies, so
    // a path that fills sun_path exactly is refused too. An empty path means there was no runtime
    // folder.
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof address.sun_path)
        return false;
    std::copy(bytes.cbegin(), bytes.cend(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// The remedy depends on where the name came from: the user can correct or drop the -display
// option, while DISPLAY belongs to the session.
QString xFault(const QString& name, bool fromOption)
{
    const QString source = fromOption ? QStringLiteral("της επιλογής -display") : QStringLiteral("της μεταβλητής DISPLAY");
    const QString remedy = fromOption
        ? QStringLiteral("Δώστε στην επιλογή -display μια οθόνη που λειτουργεί, ή ξεκινήστε το πρόγραμμα χωρίς αυτήν μέσα "
                         "από την επιφάνεια εργασίας σας.")
        : QStringLiteral("Ξεκινήστε το πρόγραμμα μέσα από την επιφάνεια εργασίας σας (από σύνδεση ssh, με «ssh -X»), ή "
                         "ορίστε στη μεταβλητή DISPLAY την οθόνη στην οποία είστε συνδεδεμένοι.");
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

} // namespace

CommandLine::CommandLine(QString program, QString summary, QList<CommandOption> options, bool needsDisplay)
    : m_program(std::move(program)), m_summary(std::move(summary)), m_options(std::move(options)), m_needsDisplay(needsDisplay)
{
}

// No value means the program goes on; a number is the exit status to end with: 0 after help or
// version, 1 when no display answers, 2 for a command line that is refused.
std::optional<int> CommandLine::Parse(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout), err(stderr);
    return Parse(arguments, out, err);
}

std::optional<int> CommandLine::Parse(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // Values of an earlier call must not show through in this one.
    m_values.clear();
    // Prints the reason and a pointer to --help, and gives the status that Parse returns.
    const auto refuse = [&](const QString& reason) {
        err << m_program << QStringLiteral(": ") << reason << Qt::endl
            << QStringLiteral("Οι επιλογές του προγράμματος: ") << m_program << QStringLiteral(" --help") << Qt::endl;
        return 2;
    };

    // Qt's options go to Qt; the word after an optionalWord flag is its argument, not a stray one.
    QStringList own = {arguments.value(0, m_program)};
    QString platform, display;
    // The optional words by option name. They are kept apart because the parser knows these
    // options as plain flags and would take the word for a positional argument.
    QMap<QString, QString> words;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // A value option that is the last word has no value to skip, so it falls through to the
        // parser with the program's own arguments.
        if (qtValueOptions.contains(a) && i + 1 < arguments.size()) {
            // These two are noted as they pass, since DisplayFault must test what Qt will use.
            // When one is repeated, the last value stands.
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
                // The increment also keeps the word out of own: with an optionalWord flag "sync",
                // the arguments "--sync now" leave only "--sync" in own and store "now" under
                // "sync". A next word that starts with a dash is left to be read as an option.
                words.insert(option.name, arguments.at(++i));
                break;
            }
    }

    QCommandLineParser parser;
    // Options are recognised after a stray word too, so "word --help" still shows the help.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // An empty valueName makes the option a flag that takes no value.
    for (const CommandOption& option : std::as_const(m_options))
        parser.addOption(QCommandLineOption(option.name, option.description, option.valueName));
    // parse() only reports failure, where process() would print its own message and end the
    // program.
    if (!parser.parse(own)) {
        // The parser gives these names without dashes, so they are added again for the message.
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
        // The quoted text already carries its dashes, so it does not go through dashed(). An error
        // with neither of the two known beginnings is shown as Qt worded it.
        const QString name = QRegularExpression(QStringLiteral("'([^']*)'")).match(error).captured(1);
        if (error.startsWith(u"Missing value"))
            return refuse(QStringLiteral("η επιλογή ") + quoted(name) + QStringLiteral(" θέλει τιμή."));
        if (error.startsWith(u"Unexpected value"))
            return refuse(QStringLiteral("η επιλογή ") + quoted(name) + QStringLiteral(" δεν παίρνει τιμή."));
        return refuse(error);
    }
    // Help and version are answered before the checks on stray words, needed options and the
    // display, so they work without a desktop session.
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

    // One set option marked headless is enough to skip the display check for the whole run.
    bool headless = !m_needsDisplay;
    for (const CommandOption& option : std::as_const(m_options)) {
        if (!parser.isSet(option.name))
            continue;
        // A flag stores its optional word, or an empty string when none followed; an option with a
        // value stores what the parser read.
        m_values.insert(option.name, option.valueName.isEmpty() ? words.value(option.name) : parser.value(option.name));
        headless = headless || option.headless;
    }
    // Checked by what is set, not by position, so the two options may come in either order.
    for (const CommandOption& option : std::as_const(m_options))
        if (!option.needs.isEmpty() && parser.isSet(option.name) && !parser.isSet(option.needs))
            return refuse(QStringLiteral("η επιλογή ") + quoted(dashed(option.name)) + QStringLiteral(" ισχύει μόνο μαζί με την ")
                          + quoted(dashed(option.needs)) + QLatin1Char('.'));
    if (!headless) {
        if (const QString fault = DisplayFault(platform, display); !fault.isEmpty()) {
            // DisplayFault may return one line for Wayland and one for X; each is printed with the
            // program's name before it.
            for (const QString& line : fault.split(u'\n'))
                err << m_program << QStringLiteral(": ") << line << Qt::endl;
            return 1;
        }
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
    // The longest form sets the column. With only the two built-in rows it is "-v, --version", 13
    // characters, so each form is padded to 15 and, after the indent of 2, the descriptions start
    // after 17 characters.
    qsizetype width = 0;
    for (const auto& row : std::as_const(rows))
        width = std::max(width, row.first.size());
    QString text = QStringLiteral("Χρήση: ") + m_program + QStringLiteral(" [επιλογές]\n") + m_summary
        + QStringLiteral("\n\nΕπιλογές:\n");
    for (const auto& row : std::as_const(rows))
        text += QStringLiteral("  ") + row.first.leftJustified(width + 2) + row.second + QLatin1Char('\n');
    return text;
}

// Returns an empty string when Qt can be expected to start, otherwise the reasons, one per line.
// The -platform argument goes before QT_QPA_PLATFORM, and the -display argument before DISPLAY.
QString DisplayFault(const QString& platformArgument, const QString& displayArgument)
{
    const QString platforms = platformArgument.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platformArgument;
    bool tryX = false, tryWayland = false;
    if (platforms.isEmpty()) {
        // Qt's own choice: X, or Wayland first on a Wayland session, then X; either may serve.
        tryX = environmentNames("DISPLAY") || !displayArgument.isEmpty();
        tryWayland = environmentNames("WAYLAND_DISPLAY");
    } else {
        // "wayland;xcb": Qt takes the first that starts; each may carry ":options". The others
        // (offscreen, vnc, eglfs, …) draw without a display server.
        for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
            // The options are cut off before comparing, so "xcb:name=value" counts as "xcb". The
            // prefix test below also accepts names such as "wayland-egl". An entry of another kind
            // ends the check without a fault, even when it stands after xcb, because Qt can fall
            // back to it.
            const QString name = entry.section(u':', 0, 0).trimmed();
            if (name == u"xcb")
                tryX = true;
            else if (name.startsWith(u"wayland"))
                tryWayland = true;
            else
                return QString();
        }
    }
    QStringList faults;
    // The first display that answers settles the matter. A Wayland fault is only noted, as X may
    // still serve, and is reported if X fails as well.
    if (tryWayland) {
        const QString name = environmentNames("WAYLAND_DISPLAY") ? qEnvironmentVariable("WAYLAND_DISPLAY") : QStringLiteral("wayland-0");
        const QString socket = waylandSocket(name);
        if (socketAnswers(socket))
            return QString();
        faults << waylandFault(name, socket);
    }
    const QString xName = displayArgument.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayArgument;
    // When X was asked for but no display is named, there is nothing to connect to and no fault is
    // added; if Wayland left none either, the noDisplay text is returned.
    if (tryX && !xName.isEmpty()) {
        if (xDisplayAnswers(xName))
            return QString();
        faults << xFault(xName, !displayArgument.isEmpty());
    }
    return faults.isEmpty() ? noDisplay : faults.join(u'\n');
}
