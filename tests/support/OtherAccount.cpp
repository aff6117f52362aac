/*
 * Sets up a copy of the running test once, as root, then starts it under another uid as often as
 * asked. The constructor returns at the first step that fails, and m_valid turns true only after
 * the last, so start() relies on valid() having been checked. The switch of account happens in the
 * child alone; the test itself stays root.
 */
#include "support/OtherAccount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The shared libraries of the build that this process loaded: the system's lie where every account
// may read them.
QStringList buildLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    // A library is mapped in several segments, each with a line of its own, so a set keeps its
    // path once.
    QSet<QString> found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // Anonymous mappings and entries such as [heap] hold no slash.
        const qsizetype at = line.indexOf('/');
        if (at < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(at)).trimmed();
        const QString name = QFileInfo(path).fileName();
        if (!name.contains(QStringLiteral(".so")) || path.startsWith(QStringLiteral("/usr/")) || path.startsWith(QStringLiteral("/lib")))
            continue;
        found.insert(path);
    }
    return found.values();
}

bool copyReadable(const QString& from, const QString& to)
{
    return QFile::copy(from, to) && ::chmod(QFile::encodeName(to).constData(), 0755) == 0;
}

} // namespace

OtherAccount::OtherAccount()
{
    if (::geteuid() != 0 || !m_dir.isValid())
        return;
    const passwd* pw = ::getpwnam("nobody");
    if (!pw)
        return;
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
    // QTemporaryDir creates its folder for the owner alone, so without the chmod the account could
    // not enter it.
    const QString folder = m_dir.path();
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    m_program = folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (!copyReadable(QCoreApplication::applicationFilePath(), m_program))
        return;
    for (const QString& library : buildLibraries())
        if (!copyReadable(library, folder + QLatin1Char('/') + QFileInfo(library).fileName()))
            return;
    // The account's own home, where whatever the program keeps for its user goes.
    const QString home = folder + QStringLiteral("/home");
    if (!QDir().mkpath(home) || ::chown(QFile::encodeName(home).constData(), m_uid, m_gid) != 0)
        return;
    m_valid = true;
}

void OtherAccount::start(QProcess& process, const QStringList& arguments, gid_t group, const QProcessEnvironment& base) const
{
    QProcessEnvironment env = base;
    const QString folder = m_dir.path();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), folder);
    env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    // Left in place, these would override HOME and lead the child to the caller's folders.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    const uid_t uid = m_uid;
    const gid_t gid = group == gid_t(-1) ? m_gid : group;
    process.setChildProcessModifier([uid, gid] {
        // Groups go first and the uid last: once setuid has given up root, the other two calls
        // would be refused.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
    });
    process.start(m_program, arguments);
}
