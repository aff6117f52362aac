/*
 * Gathers small helpers for text, paths, windows, autostart, a per-user ini registry and the local
 * address. Most stand alone, but SetReminderAutorun builds on GetSpecialFolder and FileExists, and
 * the two registry functions open the same ini file anew on each call through registryFile and
 * registryGroup. The one variable that changes between calls is g_interfaces, which
 * SetNetworkInterfaceSource swaps and GetLocalIPAddress consults. Failures come back as an empty
 * text, false or a fixed address, so callers have to test for them.
 */
#include "core/mdlHelpers.h"
#include "core/AppState.h"
#include "platform/AppServices.h"
#include "platform/WindowRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Cuts only the plain space; tabs and line breaks stay. In a text of blanks alone the first loop
// meets the end, and the second must not run past it, so the result is empty.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

// Where the name helpers split a path: "/", or "\" in paths that come from elsewhere.
qsizetype lastSeparator(const QString& path)
{
    // Gives -1 when neither separator occurs, so callers that take mid(result + 1) get the whole
    // text.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// The dot test looks at the name without its folders, so a plain file inside a hidden folder still
// counts.
bool isListedFile(const QFileInfo& info)
{
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

// SetReminderAutorun recognises its entry by this file name alone, so switching on and switching
// off must use the same one.
const QString ReminderDesktopFile = QStringLiteral("Brinomel.desktop");
const QString ReminderProgram = QStringLiteral("Brinomel");

// A path for the Exec key: quoted, with the characters the desktop entry format reserves escaped.
QString desktopExecArgument(const QString& path)
{
    // Escaping runs in two layers, and the order matters: first a backslash goes before each
    // reserved character, then every backslash is doubled, those just added included. A path part
    // a$b thus becomes a\$b and then a\\$b, while 50% becomes 50%%.
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The key's value is a string value first, whose own escape is the backslash; "%" starts a field code.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Empty when the platform names no configuration folder; the reader then answers "" and the writer
// does nothing.
QString registryFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/Orvalis/registry.ini");
}

QString registryGroup(const QString& keyPath)
{
    // QSettings nests groups by "/", so Control Panel\Desktop becomes Control Panel/Desktop, the
    // form isStandardKey compares with.
    QString group = keyPath;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return group;
}

// Keys that a desktop always has; the options dialog writes under this one.
bool isStandardKey(const QString& group)
{
    return group == QLatin1String("Control Panel/Desktop");
}

QList<NetworkInterfaceInfo> systemInterfaces()
{
    // Lists every interface, the loopback and those that are down included; GetLocalIPAddress does
    // the filtering, so a replaced source goes through the same rules.
    QList<NetworkInterfaceInfo> list;
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceInfo info;
        info.isUp = nif.flags().testFlag(QNetworkInterface::IsUp);
        info.isLoopback = nif.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& entry : nif.addressEntries())
            info.addresses << entry.ip();
        list << info;
    }
    return list;
}

NetworkInterfaceSource g_interfaces;

} // namespace

QString NormalizeGreek(const QString& text)
{
    static const std::pair<char16_t, char16_t> map[] = {
        {u'\u0386', u'\u0391'}, {u'\u0388', u'\u0395'}, {u'\u038A', u'\u0399'}, {u'\u038C', u'\u039F'},
        {u'\u038E', u'\u03A5'}, {u'\u0389', u'\u0397'}, {u'\u038F', u'\u03A9'},
    };
    // Upper case comes first, so the table needs accented capitals only: U+03AC becomes U+0386
    // here and U+0391 in the loop.
    QString result = text.toUpper();
    for (const auto& [from, to] : map)
        result.replace(QChar(from), QChar(to));
    return result;
}

QString TrimLines(const QString& text)
{
    QString result = trimBlanks(text);
    if (result.isEmpty())
        return result;
    // Removes at most one line break from the chosen end. "\r\n" is tried before "\n", since
    // cutting only the "\n" from the end would leave a CR that nothing here removes.
    const auto cutBreak = [&result](bool atStart) {
        for (const QLatin1String lineBreak : {QLatin1String("\r\n"), QLatin1String("\n")}) {
            if (atStart ? result.startsWith(lineBreak) : result.endsWith(lineBreak)) {
                if (atStart)
                    result.remove(0, lineBreak.size());
                else
                    result.chop(lineBreak.size());
                return true;
            }
        }
        return false;
    };
    // Blanks and breaks can alternate, so both ends are cut until a round changes nothing. "\n a
    // \r\n" loses both breaks and then its blanks, giving "a", and the next round returns it. Each
    // round that goes on has shortened the text, so the loop ends.
    for (;;) {
        const QString before = result;
        cutBreak(true);
        cutBreak(false);
        result = trimBlanks(result);
        if (result == before)
            return result;
    }
}

QString JoinNonEmpty(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values) {
        // Blanks inside a value stay: "A B ", Null and " 5" give "A B, 5".
        const QString part = trimBlanks(v.isNull() ? QString() : v.toString());
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

qint64 GetTimeStamp()
{
    // A leading zero is lost in the number: 2 January 2005, 03:04 is "0501020304" and returns
    // 501020304.
    return Now().toString(QStringLiteral("yyMMddHHmm")).toLongLong();
}

void EnsureTempFolder()
{
    // AppFolder is joined without a separator, so it has to end with one. The result of mkdir is
    // dropped, which lets a folder that is already there pass silently.
    const QString temp = AppFolder() + QStringLiteral("Temp");
    if (!FileExists(temp))
        QDir().mkdir(temp);
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Only "/" splits here, unlike in the name helpers. The folder keeps its slash, so that "/x*"
    // searches the root and not an empty path.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? QStringLiteral(".") : path.left(cut + 1);
    QString pattern = path.mid(cut + 1);
    // Without wildcards the file is asked for directly, and no folder has to be listed.
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')) && !pattern.isEmpty())
        return isListedFile(QFileInfo(path));

    // The search patterns of the original platform: "*.*" and a bare folder mean every file.
    if (pattern.isEmpty() || pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    QString rx;
    // Everything but "*" and "?" is escaped, so the dot in "a?.txt" matches only a dot. The
    // pattern is anchored below and must cover the whole name: "ab.txt" fits, "abc.txt" does not.
    // Case counts.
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
    // Folders are cut first, so a dot in a folder name does not matter. "a.b/c.tar.gz" gives
    // "c.tar", and ".profile" gives "".
    QString name = path.mid(lastSeparator(path) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString FileExtension(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // With no dot the search gives -1 and the whole text follows the added dot: "README" returns
    // ".README".
    return QLatin1Char('.') + path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
}

QString LastPathPart(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

bool IsFormLoaded(const QString& formName)
{
    return WindowRegistry::Find(formName) != nullptr;
}

bool ActivateForm(const QString& formName)
{
    QWidget* window = WindowRegistry::Find(formName);
    if (!window)
        return false;
    WindowRegistry::BringToFront(window);
    return true;
}

QString GetSpecialFolder(int csidl)
{
    QString folder;
    switch (csidl) {
    case CSIDL_DESKTOP:
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case CSIDL_PERSONAL:
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case CSIDL_STARTUP:
        // The autostart folder is only named here and may not exist yet; SetReminderAutorun
        // creates it before writing.
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!folder.isEmpty())
            folder += QStringLiteral("/autostart");
        break;
    default:
        break;
    }
    return folder;
}

bool SetReminderAutorun(bool on)
{
    const QString folder = GetSpecialFolder(CSIDL_STARTUP);
    if (folder.isEmpty())
        return false;
    const QString file = folder + QLatin1Char('/') + ReminderDesktopFile;
    if (!on)
        return QFile::remove(file);
    // An entry that is already there is left untouched and reported as false, the same answer as
    // for a folder that can not be made.
    if (FileExists(file) || !QDir().mkpath(folder))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no partial entry, and commit reports it.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Both values go into one arg call, which fills the places in a single pass; a "%1" inside the
    // path is not taken for a place marker.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                              .arg(ReminderProgram, desktopExecArgument(AppFolder() + ReminderProgram));
    out.write(entry.toUtf8());
    return out.commit();
}

QString NewUID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QPixmap CapturePicture(QWidget* source, int left, int top, int width, int height)
{
    if (!source)
        return QPixmap();
    return source->grab(QRect(left, top, width, height));
}

QString GetUserRegValue(const QString& keyPath, const QString& valueName)
{
    const QString file = registryFile();
    if (file.isEmpty())
        return QString();
    const QSettings reg(file, QSettings::IniFormat);
    const QVariant v = reg.value(registryGroup(keyPath) + QLatin1Char('/') + valueName);
    // Numbers read from an ini file arrive as text. A missing value is an invalid variant and a
    // list has its own type, so both end in the default branch.
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toString();
    default:
        return QString();
    }
}

void SetUserRegValue(const QString& keyPath, const QString& valueName, const QVariant& value, int type)
{
    const QString file = registryFile();
    if (file.isEmpty() || (type != REG_SZ && type != REG_DWORD))
        return;
    QSettings reg(file, QSettings::IniFormat);
    const QString group = registryGroup(keyPath);
    reg.beginGroup(group);
    // A key counts as existing when at least one value lies in it or in a group below it. The
    // standard key passes even in a new file, which is how a first value can be written.
    const bool keyExists = isStandardKey(group) || !reg.allKeys().isEmpty();
    if (!keyExists)
        return;
    if (type == REG_SZ) {
        reg.setValue(valueName, value.toString());
        return;
    }
    bool ok = false;
    // Rounds to a whole number, halves to the even one by default: 2.5 gives 2 and 3.5 gives 4.
    // The range test must precede the cast, which is undefined for a double outside qint32;
    // 3000000000 is therefore not written and the old value stays.
    const double number = std::nearbyint(value.toDouble(&ok));
    if (ok && number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
        reg.setValue(valueName, static_cast<qint32>(number));
}

QString GetLocalIPAddress()
{
    const QList<NetworkInterfaceInfo> interfaces = g_interfaces ? g_interfaces() : systemInterfaces();
    for (const NetworkInterfaceInfo& nif : interfaces) {
        if (!nif.isUp || nif.isLoopback)
            continue;
        for (const QHostAddress& address : nif.addresses)
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                return address.toString();
    }
    // Reached when no interface qualifies, so callers get an address text even without a network.
    return QStringLiteral("192.168.0.1");
}

NetworkInterfaceSource SetNetworkInterfaceSource(NetworkInterfaceSource source)
{
    // The old source is moved out before the new one goes in, so the caller can hand it back later
    // to restore it.
    auto old = std::move(g_interfaces);
    g_interfaces = std::move(source);
    return old;
}
