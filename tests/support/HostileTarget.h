#pragma once
// A name given to an export from elsewhere that leads onto the office's own files: a link to one,
// a link to such a link, a chain of more links than the system follows, a hard link, a ".." after a
// link into the office, a second mount of the office's folder, a name inside the office's folder, a
// folder or a pipe.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <array>
#include <atomic>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Where "bind" mounts the office's folder again, under `elsewhere`.
inline QString SecondMountIn(const QString& elsewhere)
{
    return QDir(elsewhere).filePath(QStringLiteral("second-mount"));
}

// A second mount of `folder` at `at`, in a mount namespace of this thread's own (the test's, so
// nothing else on the computer sees it); false where the system does not permit it (no root, no
// namespaces). Unmounted by UnmountAgain, before the folder that holds it goes: removing that
// folder would remove the office's files through it.
inline bool MountAgain(const QString& folder, const QString& at)
{
    static const bool own = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own && QDir().mkpath(at)
        && ::mount(QFile::encodeName(folder).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND, nullptr) == 0;
}

inline void UnmountAgain(const QString& at)
{
    ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
    QDir().rmdir(at);
}

// `how` is "name" (`name` in the office's folder itself), "symlink", "chain", "chain130" (130 links
// one after another, the last to `target`), "bind" (`target` reached through a second mount of the
// office's folder, MountAgain; UnmountAgain(SecondMountIn(elsewhere)) takes it away), "hardlink", "dotdot"
// (`name` a link to the office's photos folder, and `target` reached by a ".." after it, which only
// the system's reading of the name, the link before the "..", leads into the office), "inside"
// (`name` inside the folder `target`), "folder" or "fifo"; `target` is the office's file it leads to,
// `elsewhere` a folder of the test's. The name as given, or an empty text when it could not be made.
inline QString MakeHostileTarget(const QString& how, const QString& name, const QString& target, const QString& elsewhere,
                                 const QString& officeFolder)
{
    const QString given = QDir(elsewhere).filePath(name);
    if (how == QLatin1String("name"))
        return QDir(officeFolder).filePath(name);
    if (how == QLatin1String("inside"))
        return QDir(target).filePath(name);
    bool made = false;
    if (how == QLatin1String("symlink"))
        made = QFile::link(target, given);
    else if (how == QLatin1String("chain"))
        made = QFile::link(target, QDir(elsewhere).filePath(QStringLiteral("first"))) && QFile::link(QStringLiteral("first"), given);
    else if (how == QLatin1String("chain130")) {
        made = QFile::link(target, QDir(elsewhere).filePath(QStringLiteral("link129")));
        for (int i = 128; made && i >= 1; --i)
            made = QFile::link(QStringLiteral("link%1").arg(i + 1), QDir(elsewhere).filePath(QStringLiteral("link%1").arg(i)));
        made = made && QFile::link(QStringLiteral("link1"), given);
    } else if (how == QLatin1String("bind")) {
        const QString at = SecondMountIn(elsewhere);
        if (!QFileInfo(at).isDir() && !MountAgain(officeFolder, at))
            return {};
        return QDir(at).filePath(QDir(officeFolder).relativeFilePath(target));
    } else if (how == QLatin1String("hardlink"))
        made = ::link(QFile::encodeName(target).constData(), QFile::encodeName(given).constData()) == 0;
    else if (how == QLatin1String("dotdot")) {
        const QString photos = QDir(officeFolder).filePath(QStringLiteral("PHOTOS"));
        if (QDir().mkpath(photos) && QFile::link(photos, given))
            return given + QStringLiteral("/../") + QDir(officeFolder).relativeFilePath(target);
    } else if (how == QLatin1String("folder"))
        made = QDir().mkpath(given);
    else if (how == QLatin1String("fifo"))
        made = ::mkfifo(QFile::encodeName(given).constData(), 0600) == 0;
    return made ? given : QString();
}

// A link turned over and over, as fast as the system lets it, between two targets until this goes:
// each turn makes the new link beside it and renames it over, so the name always leads somewhere.
class LinkFlipper
{
public:
    LinkFlipper(const QString& link, const QString& one, const QString& other)
        : m_thread([this, link = QFile::encodeName(link), to = std::array{QFile::encodeName(one), QFile::encodeName(other)}] {
              const QByteArray next = link + ".next";
              for (int i = 0; !m_stop; ++i) {
                  ::unlink(next.constData());
                  if (::symlink(to[size_t(i % 2)].constData(), next.constData()) == 0)
                      ::rename(next.constData(), link.constData());
              }
          })
    {
    }
    ~LinkFlipper() { Stop(); }
    LinkFlipper(const LinkFlipper&) = delete;
    LinkFlipper& operator=(const LinkFlipper&) = delete;

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
