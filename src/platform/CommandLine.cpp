#include "platform/CommandLine.h"
#include "platform/ProgramVersion.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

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

} // namespace

CommandLine::CommandLine(QString program, QString summary, QList<CommandOption> options, bool needsDisplay)
    : m_program(std::move(program)), m_summary(std::move(summary)), m_options(std::move(options)), m_needsDisplay(needsDisplay)
{
}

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
    m_values.clear();
    const auto refuse = [&](const QString& reason) {
        err << m_program << QStringLiteral(": ") << reason << Qt::endl
            << QStringLiteral("Οι επιλογές του προγράμματος: ") << m_program << QStringLiteral(" --help") << Qt::endl;
        return 2;
    };

    // Qt's options go to Qt; the word after an optionalWord flag is its argument, not a stray one.
    QStringList own = {arguments.value(0, m_program)};
    QString platform;
    bool displayNamed = false;
    QMap<QString, QString> words;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (qtValueOptions.contains(a) && i + 1 < arguments.size()) {
            if (a == u"-platform")
                platform = arguments.at(i + 1);
            displayNamed = displayNamed || a == u"-display";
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
    if (!headless && !displayNamed && !DisplayAvailable(platform)) {
        err << m_program
            << QStringLiteral(": δεν βρέθηκε οθόνη για τα παράθυρα του προγράμματος (οι μεταβλητές DISPLAY και "
                              "WAYLAND_DISPLAY είναι κενές). Ξεκινήστε το μέσα από την επιφάνεια εργασίας σας.")
            << Qt::endl;
        return 1;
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

bool DisplayAvailable(const QString& platformArgument)
{
    QString platforms = platformArgument.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platformArgument;
    if (platforms.isEmpty())
        return environmentNames("DISPLAY") || environmentNames("WAYLAND_DISPLAY");
    // "wayland;xcb": Qt takes the first that starts; each may carry ":options". The others
    // (offscreen, vnc, eglfs, …) draw without a display server.
    for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name == u"xcb" ? environmentNames("DISPLAY")
                           : name.startsWith(u"wayland") ? environmentNames("WAYLAND_DISPLAY") : true)
            return true;
    }
    return false;
}
