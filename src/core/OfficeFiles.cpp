#include "core/OfficeFiles.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "platform/engines/Database.h"
#include "core/SystemHelpers.h"
#include "platform/engines/OfficePlace.h"
#include "platform/files/OwnFiles.h"
#include "platform/files/ProgramFolders.h"
#include "platform/engines/ServerAddress.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include <climits>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct Node
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Node&) const = default;
};

std::optional<Node> nodeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Node{st.st_dev, st.st_ino};
}

QString canonicalFolder(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return QFileInfo(folder).canonicalFilePath();
}

QStringList withCompanions(const QString& path)
{
    return {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

// The folders a place of the program's files stands for (platform/OwnFiles.h), as this run sees them.
QStringList foldersOf(OwnPlace place)
{
    QStringList folders;
    const auto fileFolders = [&folders](std::initializer_list<const std::unique_ptr<Database>*> dbs) {
        for (const auto* db : dbs)
            if (*db && !OfficePlace::Of((*db)->Path())->ReachedByConnecting())
                folders << QFileInfo((*db)->Path()).absolutePath();
    };
    switch (place) {
    case OwnPlace::Office:
        folders << DatabaseFolder() << SettingsOffice() << settings().LanDBFolder << QFileInfo(ConfirmationLogPath()).absolutePath();
        fileFolders({&dbMain, &dbUser});
        break;
    case OwnPlace::Station:
        folders << DataFolder();
        fileFolders({&dbAppointments});
        break;
    case OwnPlace::Settings: folders << ConfigFolder(); break;
    case OwnPlace::UserConfig: folders << UserConfigFolder(); break;
    case OwnPlace::Autostart: folders << GetSpecialFolder(CSIDL_STARTUP); break;
    case OwnPlace::Runtime: folders << QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); break;
    case OwnPlace::Program:
        // In an installed package the commands in its "bin" folder as well.
        folders << AppFolder();
        if (IsInstalledProgramFolder(AppFolder()))
            folders << AppFolder() + QStringLiteral("../../bin");
        break;
    case OwnPlace::Package:
        if (InstalledProgram())
            folders << PackageDataFolder(AppFolder());
        break;
    }
    QStringList canonical;
    for (const QString& f : std::as_const(folders))
        if (const QString c = canonicalFolder(f); !c.isEmpty() && !canonical.contains(c))
            canonical << c;
    return canonical;
}

// Every file mapped into this process: its program and every library it runs on, whatever their names.
QList<Node> mappedFiles()
{
    QList<Node> nodes;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return nodes;
    // "start-end perms offset major:minor inode path"
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || !f.at(5).startsWith('/'))
            continue;
        const QList<QByteArray> dev = f.at(3).split(':');
        bool ok1 = false, ok2 = false, ok3 = false;
        const uint major = dev.value(0).toUInt(&ok1, 16), minor = dev.value(1).toUInt(&ok2, 16);
        const ino_t ino = ino_t(f.at(4).toULongLong(&ok3));
        const Node n{makedev(major, minor), ino};
        if (ok1 && ok2 && ok3 && ino != 0 && !nodes.contains(n))
            nodes << n;
    }
    if (const auto exe = nodeOf(QStringLiteral("/proc/self/exe")); exe && !nodes.contains(*exe))
        nodes << *exe;
    return nodes;
}

struct Guarded
{
    QStringList files;                            // by name, final paths
    QList<QPair<QString, const OwnFile*>> names;  // a canonical folder and a name of the program's in it
    QStringList trees;                            // canonical folders guarded whole, at any depth
};

Guarded guarded()
{
    Guarded g;
    QStringList files{SettingsFilePath(), OptionsFilePath(), ExportSettingsPath(), ConfirmationLogPath(), PasswordFilePath()};
    for (const auto* db : {&dbMain, &dbUser, &dbAppointments})
        if (*db && !OfficePlace::Of((*db)->Path())->ReachedByConnecting())
            files << withCompanions((*db)->Path());
    for (const QString& f : std::as_const(files))
        g.files << FinalPath(f);
    for (const OwnFile& own : OwnFiles())
        for (const QString& folder : foldersOf(own.place)) {
            if (own.kind != OwnKind::Folder) {
                g.names << qMakePair(folder, &own);
                continue;
            }
            // The folder as named, and where it leads when it is a link.
            const QString named = QDir::cleanPath(folder + u'/' + own.name);
            for (const QString& tree : {named, canonicalFolder(named)})
                if (tree.size() > 1 && !g.trees.contains(tree))
                    g.trees << tree;
        }
    // The backups where the options put them and where they went before, and the photos; of the
    // settings' office too when the run works on another (Orvalis --office).
    QStringList trees{settings().PhotosFolder, PhotosFolderOf(DatabaseFolder()), CurrentBackupFolder(), DefaultBackupFolder(DatabaseFolder())};
    if (const QString office = SettingsOffice(); !office.isEmpty())
        trees << PhotosFolderOf(office) << DefaultBackupFolder(office);
    for (const QString& f : std::as_const(trees))
        if (const QString c = canonicalFolder(f); c.size() > 1 && !g.trees.contains(c))
            g.trees << c;
    return g;
}

// The name of the program's that `fileName` in `folder` (canonical) is; none when it is no such name.
const OwnFile* ownNameAt(const Guarded& g, const QString& folder, const QString& fileName)
{
    for (const auto& [where, own] : g.names)
        if (where == folder && IsOwnFileName(*own, fileName))
            return own;
    return nullptr;
}

bool inside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder == u"/" ? folder : folder + u'/');
}

QString readLink(const QString& path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n > 0 && n < ssize_t(sizeof buffer) ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

// The office file that is the same file as `node`, whatever name it goes by.
QString sameFile(const Node& node, const QFileInfo& target, const Guarded& g)
{
    for (const QString& f : g.files)
        if (nodeOf(f) == node)
            return f;
    QStringList folders;
    for (const auto& [folder, own] : g.names)
        if (!folders.contains(folder))
            folders << folder;
    for (const QString& folder : std::as_const(folders)) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (ownNameAt(g, folder, name) && nodeOf(dir.filePath(name)) == node)
                return dir.filePath(name);
    }
    if (mappedFiles().contains(node))
        return target.filePath();
    // Every file the program holds open, whatever it is.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (nodeOf(fds.filePath(fd)) == node)
            return readLink(fds.filePath(fd));
    // A photo or a backup under another name: only a file with more than one name can be one, and the
    // folders are walked only then.
    struct stat st {};
    if (::stat(QFile::encodeName(target.filePath()).constData(), &st) != 0 || st.st_nlink < 2)
        return {};
    for (const QString& tree : g.trees) {
        QDirIterator it(tree, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (nodeOf(f) == node)
                return f;
        }
    }
    return {};
}

} // namespace

QString FinalPath(const QString& path)
{
    // The system takes a name one part at a time: a link is followed where it stands, and a ".." after
    // it leaves the folder the link led to, never the one that holds the link, so ".." is never taken
    // away by the text. Where the system would stop (a part missing or no folder before more parts, a
    // loop of links) the rest is kept as given, and a write there fails as the system's would.
    QStringList pending = (QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path).split(u'/', Qt::SkipEmptyParts);
    QStringList done;
    const auto at = [&done](const QString& part) { return u'/' + (done.isEmpty() ? part : done.join(u'/') + u'/' + part); };
    // As many hops as the system itself follows.
    for (int hops = 0; !pending.isEmpty();) {
        const QString part = pending.takeFirst();
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!done.isEmpty())
                done.removeLast();
            continue;
        }
        const QString here = at(part);
        const QFileInfo fi(here);
        if (fi.isSymLink() && hops < 40) {
            ++hops;
            const QString target = readLink(here);
            if (!target.isEmpty()) {
                if (QDir::isAbsolutePath(target))
                    done.clear();
                pending = target.split(u'/', Qt::SkipEmptyParts) + pending;
                continue;
            }
        }
        done << part;
        if (!pending.isEmpty() && !fi.isDir()) {
            done += pending;
            break;
        }
    }
    return u'/' + done.join(u'/');
}

QString OfficeFileAt(const QString& path)
{
    const QString target = FinalPath(path);
    const Guarded g = guarded();
    if (g.files.contains(target))
        return target;
    const QFileInfo fi(target);
    if (ownNameAt(g, canonicalFolder(fi.absolutePath()), fi.fileName()))
        return target;
    for (const QString& tree : g.trees)
        if (inside(target, tree))
            return target;
    if (const auto node = nodeOf(target))
        return sameFile(*node, fi, g);
    return {};
}

QString ExportSettingsPath()
{
    return UserConfigFolder() + OwnFileName(OwnName::ExportSettings);
}

QString ConfirmationLogPath()
{
    const QString folder = DatabaseFolder();
    return OfficePlace::Of(folder)->ConfirmationLog(PhotosFolderOf(folder));
}
