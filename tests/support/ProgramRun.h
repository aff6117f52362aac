#pragma once
// One of the build's programs started as a shell starts it, where no display is named: its exit
// code and what it wrote. Header only: the build folder is the test program's own.

#include "support/Waits.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun
{
    int exitCode = -1;   // -1: it did not end by itself within ten minutes
    QString out, err;
    qint64 millis = 0;   // from its start to its end
};

// `program` is one of the build's programs by name, or a path to a copy of one; `variables`
// ("NAME=value") are set on top of `env`; `input` is its standard input, which then ends.
inline ProgramRun RunProgram(const QString& program, const QStringList& arguments, const QStringList& variables = {},
                             QProcessEnvironment env = QProcessEnvironment::systemEnvironment(), const QByteArray& input = {})
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const QString& variable : variables)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program.contains(u'/') ? program : QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/") + program, arguments);
    process.write(input);
    process.closeWriteChannel();
    ProgramRun run;
    if (!process.waitForFinished(ProgramWaitMillis) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.millis = clock.elapsed();
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The environment of a user whose home is `home` and holds nothing yet: no settings, no data.
inline QProcessEnvironment FreshHome(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    return env;
}
