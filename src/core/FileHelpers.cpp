/*
 * Looks for files on disk and cuts paths into parts by plain text operations. FileExists treats
 * the last part of a path as a search pattern and lists a folder only when that part has a
 * wildcard or is empty. The base name and last part are cut at whichever separator comes last.
 * FileInFolder first refuses a suspicious name, then checks where the joined path really ends up.
 */
#include "core/FileHelpers.h"
#include "platform/files/OwnFiles.h"
#include "core/AppState.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Where the name helpers split a path: "/", or "\" in paths that come from elsewhere.
qsizetype lastSeparator(const QString& path)
{
    // A missing separator counts as -1, so when neither occurs the callers' + 1 gives 0 and they
    // take the whole text.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

bool isListedFile(const QFileInfo& info)
{
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

} // namespace

void EnsureTempFolder()
{
    const QString temp = DataFolder() + OwnFileName(OwnName::WorkFolder);
    // mkpath also succeeds on a folder that is already there, so repeated calls do no harm.
    if (!FileExists(temp))
        QDir().mkpath(temp);
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? QStringLiteral(".") : path.left(cut + 1);
    QString pattern = path.mid(cut + 1);
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')) && !pattern.isEmpty())
        return isListedFile(QFileInfo(path));

    // The search patterns of the original platform: "*.*" and a bare folder mean every file.
    if (pattern.isEmpty() || pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    // "*.tx?" becomes ".*\.tx."; the other characters are escaped, and the anchoring below makes
    // the pattern cover the whole name, case included.
    QString rx;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            rx += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression matcher(QRegularExpression::anchoredPattern(rx));
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files);
    return std::any_of(entries.cbegin(), entries.cend(), [&matcher](const QFileInfo& info) {
        return isListedFile(info) && matcher.match(info.fileName()).hasMatch();
    });
}

QString FileBaseName(const QString& path)
{
    QString name = path.mid(lastSeparator(path) + 1);
    // "a.tar.gz" gives "a.tar", and ".profile" gives "".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString FileExtension(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // Without a dot the search gives -1 and the whole text follows: "readme" gives ".readme".
    return QLatin1Char('.') + path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
}

QString LastPathPart(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString FileInFolder(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QStringLiteral("..")) || name == QStringLiteral(".") || name.contains(QChar(0)))
        return QString();
    const QString path = folder + name;
    // Whatever the name holds, the cleaned path must still lie directly in the folder.
    if (QFileInfo(QDir::cleanPath(path)).absolutePath() != QDir::cleanPath(QFileInfo(folder + QStringLiteral(".")).absoluteFilePath()))
        return QString();
    return path;
}
