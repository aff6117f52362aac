#include "core/OfficeFiles.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "platform/Database.h"
#include "platform/OfficePlace.h"
#include "platform/ProgramFolders.h"
#include "platform/ProgramPresence.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

// The names the program gives its files in the folders that hold them: the databases and what SQLite,
// a swap or a restore keeps beside them (a restore keeps the replaced file aside as
// "….kept-before-restore-…"), the mark a move leaves, the confirmation log and the copies of it put
// aside, the restore lock and the programs' announcements.
bool isOfficeName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^((orvalis|user|apprem)\\.mdb|orvalis\\.swap|orvalis\\.moved$|webposted\\.log)|-before-restore-"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch() || IsPresenceFileName(name);
}

QStringList withCompanions(const QString& path)
{
    return {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

// The programs, wherever the layout puts them: beside this one, and in an installed package the
// commands in its "bin" folder as well.
QStringList programFiles()
{
    static const QStringList programs{QStringLiteral("Orvalis"), QStringLiteral("Brinomel"), QStringLiteral("OrvalisSetup")};
    QStringList files;
    const QString folder = AppFolder();
    for (const QString& p : programs)
        files << QDir(folder).filePath(p);
    if (IsInstalledProgramFolder(folder))
        for (const QString& p : programs)
            files << QDir::cleanPath(folder + QStringLiteral("/../../bin/") + p);
    return files;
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
    QStringList files;         // by name, final paths
    QStringList nameFolders;   // canonical folders whose files of the program's names are guarded
    QStringList trees;         // canonical folders guarded whole, at any depth
};

Guarded guarded()
{
    Guarded g;
    QStringList files{SettingsFilePath(), OptionsFilePath(), ExportSettingsPath(), ConfirmationLogPath()};
    files << programFiles();
    for (const auto* db : {&dbMain, &dbUser, &dbAppointments})
        if (*db && !OfficePlace::Of((*db)->Path())->ReachedByConnecting())
            files << withCompanions((*db)->Path());
    for (const QString& f : std::as_const(files))
        g.files << FinalPath(f);
    QStringList folders{DatabaseFolder(), DataFolder(), ConfigFolder(), LanDBFolder,
                        QFileInfo(ConfirmationLogPath()).absolutePath()};
    for (const auto* db : {&dbMain, &dbUser, &dbAppointments})
        if (*db && !OfficePlace::Of((*db)->Path())->ReachedByConnecting())
            folders << QFileInfo((*db)->Path()).absolutePath();
    for (const QString& f : std::as_const(folders))
        if (const QString c = canonicalFolder(f); !c.isEmpty() && !g.nameFolders.contains(c))
            g.nameFolders << c;
    // The backups where the options put them and where they went before, and the photos.
    for (const QString& f : {PhotosFolder, PhotosFolderOf(DatabaseFolder()), CurrentBackupFolder(),
                             DefaultBackupFolder(DatabaseFolder())})
        if (const QString c = canonicalFolder(f); c.size() > 1 && !g.trees.contains(c))
            g.trees << c;
    return g;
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
    for (const QString& folder : g.nameFolders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (isOfficeName(name) && nodeOf(dir.filePath(name)) == node)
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
    QString p = QFileInfo(path).absoluteFilePath();
    // As many hops as the system itself follows.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo fi(p);
        if (const QString folder = canonicalFolder(fi.absolutePath()); !folder.isEmpty())
            p = QDir(folder).filePath(fi.fileName());
        if (!QFileInfo(p).isSymLink())
            return p;
        const QString target = readLink(p);
        if (target.isEmpty())
            return p;
        p = QDir::isAbsolutePath(target) ? target : QFileInfo(p).absolutePath() + u'/' + target;
    }
    return p;
}

QString OfficeFileAt(const QString& path)
{
    const QString target = FinalPath(path);
    const Guarded g = guarded();
    if (g.files.contains(target))
        return target;
    const QFileInfo fi(target);
    if (g.nameFolders.contains(canonicalFolder(fi.absolutePath())) && isOfficeName(fi.fileName()))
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
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvalis/Exports.ini");
}

QString ConfirmationLogPath()
{
    const QString folder = DatabaseFolder();
    return OfficePlace::Of(folder)->ConfirmationLog(PhotosFolderOf(folder));
}
