#pragma once
// The command line of each program (Orvalis, Brinomel, OrvalisSetup), read before its application
// object exists: the options are declared once, in the program's main, and this reads them,
// answers "--help" and "--version" in Greek, refuses an unknown option or a missing value with exit
// code 2 and the reason, and refuses a start that needs a display where none is named, or the one
// named does not answer within a few seconds (Qt would abort in English, or wait for ever). Qt's
// own display options (-platform, -style, …) are left to Qt.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

struct CommandOption
{
    QString name;                  // "export" for --export
    QString description;           // one Greek sentence for --help
    QString valueName = {};        // the value it takes ("ΑΡΧΕΙΟ" for --export FILE); empty for a flag
    bool headless = false;         // the program then runs without a display
    bool optionalWord = false;     // a flag that takes the next word, when it is no option, as its argument
    QString needs = {};            // the option it only works with ("export" for --force); empty for none
};

class CommandLine
{
public:
    // needsDisplay: whether the program shows windows unless a headless option is given.
    CommandLine(QString program, QString summary, QList<CommandOption> options, bool needsDisplay = true);

    // nullopt when the program is to go on; otherwise the exit code, once the help, the version or
    // the reason for refusing was written (help and version to the output, faults to the errors).
    std::optional<int> Parse(int argc, char** argv);
    std::optional<int> Parse(const QStringList& arguments, QTextStream& out, QTextStream& err);

    bool isSet(const QString& name) const { return m_values.contains(name); }
    // The option's value, or the word after an optionalWord flag; empty when none was given.
    QString value(const QString& name) const { return m_values.value(name); }
    QString HelpText() const;

private:
    QString m_program, m_summary;
    QList<CommandOption> m_options;
    bool m_needsDisplay;
    QMap<QString, QString> m_values;
};

// Whether windows can be shown, tried as Qt would before it draws: empty when the platform asked for
// (by -platform, else QT_QPA_PLATFORM) draws without a display server, or when a display server it
// may use answers within a few seconds (the X display of -display, else DISPLAY; the Wayland socket
// WAYLAND_DISPLAY names, where Qt's Wayland plugin is installed). Else the reason, in Greek: which
// display, and what to do (a Wayland display without the plugin names the package to install).
// `takeX` is set when the X display is to be taken, though Qt would try the Wayland one first and
// tell in English why it could not (the caller then names "xcb" to Qt).
QString DisplayFault(const QString& platformArgument = {}, const QString& displayArgument = {}, bool* takeX = nullptr);

// Whether Qt finds a platform plugin answering to `name` ("wayland", "xcb") in the folders it looks
// in: those QT_QPA_PLATFORM_PLUGIN_PATH and QT_PLUGIN_PATH add, then its own.
bool PlatformPluginInstalled(const QString& name);
