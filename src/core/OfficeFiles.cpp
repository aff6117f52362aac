#include "core/OfficeFiles.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <climits>
#include <sys/stat.h>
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

// The databases' own files and what SQLite and a swap keep beside them, in the folders that hold them.
bool isDatabaseName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^((orvalis|user|apprem)\\.mdb|orvalis\\.swap)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

QStringList withCompanions(const QString& path)
{
    return {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

struct Guarded
{
    QStringList files;         // by name, final paths
    QStringList nameFolders;   // canonical folders whose database-named files are guarded
    QStringList trees;         // canonical folders guarded whole, at any depth
};

Guarded guarded()
{
    Guarded g;
    g.files << FinalPath(SettingsFilePath()) << FinalPath(OptionsFilePath());
    for (const auto* db : {&dbMain, &dbUser, &dbAppointments})
        if (*db)
            for (const QString& f : withCompanions((*db)->Path()))
                g.files << FinalPath(f);
    QStringList folders{DatabaseFolder(), DataFolder(), LanDBFolder};
    for (const auto* db : {&dbMain, &dbUser, &dbAppointments})
        if (*db)
            folders << QFileInfo((*db)->Path()).absolutePath();
    for (const QString& f : std::as_const(folders))
        if (const QString c = canonicalFolder(f); !c.isEmpty() && !g.nameFolders.contains(c))
            g.nameFolders << c;
    for (const QString& f : {PhotosFolder, PhotosFolderOf(DatabaseFolder()), CurrentBackupFolder()})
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
            if (isDatabaseName(name) && nodeOf(dir.filePath(name)) == node)
                return dir.filePath(name);
    }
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
    if (g.nameFolders.contains(canonicalFolder(fi.absolutePath())) && isDatabaseName(fi.fileName()))
        return target;
    for (const QString& tree : g.trees)
        if (inside(target, tree))
            return target;
    if (const auto node = nodeOf(target))
        return sameFile(*node, fi, g);
    return {};
}
