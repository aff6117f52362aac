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

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
// Read at every save, a list of thousands of lines: each is read in place, not cut into pieces.
QList<Node> mappedFiles()
{
    QList<Node> nodes;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return nodes;
    // "start-end perms offset major:minor inode path"
    QByteArray all = maps.readAll();
    all.append('\0');
    for (char* line = all.data(); *line;) {
        char* end = std::strchr(line, '\n');
        if (end)
            *end = '\0';
        unsigned major = 0, minor = 0;
        unsigned long long ino = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%*s %*s %*s %x:%x %llu %n", &major, &minor, &ino, &pathAt) == 3 && ino != 0 && pathAt > 0
            && line[pathAt] == '/') {
            // A library's pieces follow one another: one entry for them.
            const Node n{makedev(major, minor), ino_t(ino)};
            if (nodes.isEmpty() || !(nodes.constLast() == n))
                nodes << n;
        }
        if (!end)
            break;
        line = end + 1;
    }
    if (const auto exe = nodeOf(QStringLiteral("/proc/self/exe")); exe && !nodes.contains(*exe))
        nodes << *exe;
    return nodes;
}

// A descriptor closed when it goes.
struct Held
{
    int fd = -1;
    Held() = default;
    explicit Held(int f) : fd(f) {}
    Held(Held&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Held& operator=(Held&& o) noexcept
    {
        if (this != &o) {
            if (fd >= 0)
                ::close(fd);
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    ~Held()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::optional<Node> nodeOfFd(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return Node{st.st_dev, st.st_ino};
}

// A folder of the program's, known by what it is, with the text it is named by to the user.
struct Folder
{
    Node node;
    QString path;
};

struct Guarded
{
    QList<Folder> files;                         // the files by name, where they are
    QList<QPair<Folder, QString>> fileNames;     // a folder and the name of one of those files in it, there or not
    QList<QPair<Folder, const OwnFile*>> names;  // a folder and a name of the program's in it
    QList<Folder> trees;                         // folders guarded whole, at any depth
};

std::optional<Folder> folderAt(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const auto node = nodeOf(path);
    if (!node)
        return std::nullopt;
    const QString canonical = canonicalFolder(path);
    return Folder{*node, canonical.isEmpty() ? path : canonical};
}

Guarded guarded()
{
    Guarded g;
    QStringList files{SettingsFilePath(), OptionsFilePath(), ExportSettingsPath(), ConfirmationLogPath(), PasswordFilePath()};
    for (const auto* db : {&dbMain, &dbUser, &dbAppointments})
        if (*db && !OfficePlace::Of((*db)->Path())->ReachedByConnecting())
            files << withCompanions((*db)->Path());
    for (const QString& f : std::as_const(files)) {
        const QFileInfo fi(f);
        if (const auto node = nodeOf(f))
            g.files << Folder{*node, fi.absoluteFilePath()};
        // Where it is not (yet), its name in the folder it would be made in.
        if (const auto folder = folderAt(fi.absolutePath()))
            g.fileNames << qMakePair(*folder, fi.fileName());
    }
    for (const OwnFile& own : OwnFiles())
        for (const QString& folder : foldersOf(own.place)) {
            const auto held = folderAt(folder);
            if (!held)
                continue;
            g.names << qMakePair(*held, &own);
            if (own.kind == OwnKind::Folder)
                if (const auto tree = folderAt(QDir::cleanPath(folder + u'/' + own.name)))
                    g.trees << *tree;
        }
    // The backups where the options put them and where they went before, and the photos; of the
    // settings' office too when the run works on another (Orvalis --office).
    QStringList trees{settings().PhotosFolder, PhotosFolderOf(DatabaseFolder()), CurrentBackupFolder(), DefaultBackupFolder(DatabaseFolder())};
    if (const QString office = SettingsOffice(); !office.isEmpty())
        trees << PhotosFolderOf(office) << DefaultBackupFolder(office);
    for (const QString& f : std::as_const(trees))
        if (const auto tree = folderAt(f))
            g.trees << *tree;
    return g;
}

// The name of the program's that `fileName` in the folder `folder` is; none when it is no such name.
const OwnFile* ownNameAt(const Guarded& g, const Node& folder, const QString& fileName)
{
    for (const auto& [where, own] : g.names)
        if (where.node == folder && IsOwnFileName(*own, fileName))
            return own;
    return nullptr;
}

QString readLinkAt(int dirFd, const char* name)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(dirFd, name, buffer, sizeof buffer);
    return n > 0 && n < ssize_t(sizeof buffer) ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

QString readLink(const QString& path)
{
    return readLinkAt(AT_FDCWD, QFile::encodeName(path).constData());
}

// The program's file that is the same file as `node`, whatever name and mount it is reached by;
// `mine` the descriptors this check holds itself.
QString sameFile(const Node& node, nlink_t links, const QString& given, const Guarded& g, const QList<int>& mine)
{
    for (const Folder& f : g.files)
        if (f.node == node)
            return f.path;
    QList<Node> walked;
    for (const auto& [folder, own] : g.names) {
        if (walked.contains(folder.node))
            continue;
        walked << folder.node;
        const QDir dir(folder.path);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (ownNameAt(g, folder.node, name) && nodeOf(dir.filePath(name)) == node)
                return dir.filePath(name);
    }
    if (mappedFiles().contains(node))
        return given;
    // Every file the program holds open, whatever it is.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (!mine.contains(fd.toInt()) && nodeOf(fds.filePath(fd)) == node)
            return readLink(fds.filePath(fd));
    // A photo or a backup under another name: only a file with more than one name can be one (one
    // with a single name lies in its folder, which is checked by what it is), and the folders are
    // walked only then.
    if (links < 2)
        return {};
    for (const Folder& tree : g.trees) {
        QDirIterator it(tree.path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (nodeOf(f) == node)
                return f;
        }
    }
    return {};
}

// The folder of the program's that `dirFd`, or a folder it lies in at any depth, is: each folder up
// to the root is known by its device and inode, so a second mount of one is that one. Fault::Denied
// when a folder on the way can not be reached.
NamedFile::Fault ownFolderAbove(int dirFd, const Guarded& g, const QString& fileName, QString* owned)
{
    Held up;
    int at = dirFd;
    for (int depth = 0; depth < 4096; ++depth) {
        const auto node = nodeOfFd(at);
        if (!node)
            return NamedFile::Fault::Denied;
        for (const Folder& tree : g.trees)
            if (tree.node == *node) {
                *owned = tree.path;
                return NamedFile::Fault::Owned;
            }
        if (depth == 0) {
            for (const auto& [folder, name] : g.fileNames)
                if (folder.node == *node && name == fileName) {
                    *owned = QDir(folder.path).filePath(name);
                    return NamedFile::Fault::Owned;
                }
            if (const OwnFile* own = ownNameAt(g, *node, fileName)) {
                for (const auto& [folder, o] : g.names)
                    if (o == own && folder.node == *node)
                        *owned = QDir(folder.path).filePath(fileName);
                return NamedFile::Fault::Owned;
            }
        }
        Held parent(::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (parent.fd < 0)
            return NamedFile::Fault::Denied;
        if (nodeOfFd(parent.fd) == node)
            return NamedFile::Fault::None;
        up = std::move(parent);
        at = up.fd;
    }
    return NamedFile::Fault::Links;
}

NamedFile::Fault faultOf(int error)
{
    switch (error) {
    case ELOOP: return NamedFile::Fault::Links;
    case ENOENT:
    case ENOTDIR: return NamedFile::Fault::NoFolder;
    case EISDIR: return NamedFile::Fault::Folder;
    default: return NamedFile::Fault::Denied;
    }
}

// As many links as the system itself follows in one name.
constexpr int MaxLinks = 40;

} // namespace

NamedFile::NamedFile(NamedFile&& other) noexcept
    : fault(other.fault), owned(std::move(other.owned)), made(other.made), m_fd(std::exchange(other.m_fd, -1)),
      m_folder(std::exchange(other.m_folder, -1)), m_name(std::move(other.m_name))
{
}

NamedFile::~NamedFile()
{
    for (const int fd : {m_fd, m_folder})
        if (fd >= 0)
            ::close(fd);
}

void NamedFile::Discard()
{
    if (!made || m_fd < 0 || m_folder < 0)
        return;
    struct stat there {};
    if (::fstatat(m_folder, m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && nodeOfFd(m_fd) == Node{there.st_dev, there.st_ino})
        ::unlinkat(m_folder, m_name.constData(), 0);
}

NamedFile NamedFile::Open(const QString& path, Mode mode)
{
    NamedFile result;
    const auto refused = [&result](Fault fault) {
        result.fault = fault;
        return std::move(result);
    };
    const Guarded g = guarded();
    // A name that turns into another between its check and its making is taken again, a few times.
    for (int tries = 0; tries < 8; ++tries) {
        // The folder part is left to the system, which follows its links and stops at its own bound;
        // the last part is followed here, link by link from the folder that holds it.
        QByteArray name = QFile::encodeName(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
        Held from;
        Held dir, file;
        QByteArray last;
        int hops = 0;
        for (;;) {
            if (name.size() > 1 && name.endsWith('/'))
                return refused(Fault::Folder);
            const qsizetype slash = name.lastIndexOf('/');
            last = name.mid(slash + 1);
            if (last.isEmpty() || last == "." || last == "..")
                return refused(Fault::Folder);
            const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
            Held next(::openat(name.startsWith('/') || from.fd < 0 ? AT_FDCWD : from.fd, folder.constData(),
                               O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (next.fd < 0)
                return refused(faultOf(errno));
            dir = std::move(next);
            file = Held(::openat(dir.fd, last.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (file.fd < 0) {
                if (errno == ENOENT)
                    break;
                return refused(faultOf(errno));
            }
            struct stat st {};
            if (::fstat(file.fd, &st) != 0)
                return refused(faultOf(errno));
            if (!S_ISLNK(st.st_mode))
                break;
            if (++hops > MaxLinks)
                return refused(Fault::Links);
            const QString target = readLinkAt(file.fd, "");
            if (target.isEmpty())
                return refused(Fault::Denied);
            // A link's relative target starts from the folder that holds the link.
            name = QFile::encodeName(target);
            from = std::move(dir);
        }
        if (const Fault fault = ownFolderAbove(dir.fd, g, QFile::decodeName(last), &result.owned); fault != Fault::None)
            return refused(fault);
        if (file.fd >= 0) {
            struct stat st {};
            if (::fstat(file.fd, &st) != 0)
                return refused(faultOf(errno));
            if (S_ISDIR(st.st_mode))
                return refused(Fault::Folder);
            if (!S_ISREG(st.st_mode))
                return refused(Fault::NotOrdinary);
            result.owned = sameFile(Node{st.st_dev, st.st_ino}, st.st_nlink, path, g, {from.fd, dir.fd, file.fd});
            if (!result.owned.isEmpty())
                return refused(Fault::Owned);
            if (mode == Mode::Check)
                return result;
            // The very file checked, opened for writing through the descriptor that holds it.
            const QByteArray held = "/proc/self/fd/" + QByteArray::number(file.fd);
            Held written(::open(held.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
            if (written.fd < 0)
                return refused(faultOf(errno));
            if (nodeOfFd(written.fd) != Node{st.st_dev, st.st_ino})
                return refused(Fault::Changed);
            result.m_fd = std::exchange(written.fd, -1);
            return result;
        }
        if (mode == Mode::Check)
            return result;
        Held made(::openat(dir.fd, last.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
        if (made.fd < 0) {
            if (errno == EEXIST)
                continue;
            return refused(faultOf(errno));
        }
        result.made = true;
        result.m_fd = std::exchange(made.fd, -1);
        result.m_folder = std::exchange(dir.fd, -1);
        result.m_name = last;
        return result;
    }
    return refused(Fault::Changed);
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
