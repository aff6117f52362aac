/*
 * Gathers small facts from the clock, the desktop and the network, and keeps two per-user files
 * under the configuration folder: the reminder's autostart entry and an ini file that serves as a
 * registry. Their paths are worked out anew at each call; an empty path means there is no such
 * folder, and then reads answer with nothing and writes do nothing. The one state that changes
 * between calls is g_interfaces, which replaces the system's interfaces in the address search.
 */
#include "core/SystemHelpers.h"
#include "platform/files/OwnFiles.h"
#include "core/AppState.h"
#include "core/FileHelpers.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/files/WholeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

namespace {

const QString ReminderDesktopFile = OwnFileName(OwnName::ReminderAutostart);
const QString ReminderProgram = QStringLiteral("Brinomel");

// A path for the Exec key: quoted, with the characters the desktop entry format reserves escaped.
QString desktopExecArgument(const QString& path)
{
    // Two layers of escaping, in this order: the loop escapes for the quoted argument, then the
    // replace doubles every backslash for the string value, the loop's own included. A "$" in the
    // path ends as two backslashes and "$", a single backslash as four, and "%" as "%%".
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

// A desktop entry is read line by line, and its string values can hold no control character: such a
// path would end the Exec line early and start lines of its own.
bool fitsOneEntryLine(const QString& path)
{
    // Whole code points are judged, so a character outside the basic plane is not seen as two
    // surrogate halves. A tab is a control character too and is refused.
    for (const char32_t c : path.toUcs4()) {
        const QChar::Category kind = QChar::category(c);
        if (kind == QChar::Other_Control || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

QString registryFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/Orvalis/") + OwnFileName(OwnName::RegistryFile);
}

QString registryGroup(const QString& keyPath)
{
    // QSettings parts its groups with "/", so "Control Panel\Desktop" becomes "Control
    // Panel/Desktop".
    QString group = keyPath;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return group;
}

// Keys that a desktop always has; the options dialog writes under this one.
bool isStandardKey(const QString& group)
{
    // Expects the form registryGroup returns; the same key written with a backslash would not
    // match.
    return group == QLatin1String("Control Panel/Desktop");
}

QList<NetworkInterfaceInfo> systemInterfaces()
{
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

qint64 timeStampOf(const QDate& d, const QTime& t)
{
    // 7 March 2024, 09:05 gives 2400000000 + 3000000 + 70000 + 900 + 5 = 2403070905, which no
    // longer fits 32 bits: the cast on the first factor makes the whole sum 64-bit. Stamps sort by
    // time within one century only, and seconds are dropped.
    return qint64(d.year() % 100) * 100000000 + d.month() * 1000000 + d.day() * 10000 + t.hour() * 100 + t.minute();
}

} // namespace

qint64 GetTimeStamp()
{
    // Stamped on every record a receive stores: the zone is not asked each time.
    const auto [d, t] = LocalNow();
    return timeStampOf(d, t);
}

qint64 TimeStampOf(const QDateTime& time)
{
    // Date and time are taken as the value holds them: one kept in UTC is stamped in UTC, not
    // turned into local time.
    return timeStampOf(time.date(), time.time());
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
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // An empty base must stay empty, or the result would be "/autostart" at the root of the
        // disk.
        if (!folder.isEmpty())
            folder += QStringLiteral("/autostart");
        break;
    default:
        break;
    }
    return folder;
}

namespace {
QString reminderEntry()
{
    const QString folder = GetSpecialFolder(CSIDL_STARTUP);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + ReminderDesktopFile;
}
} // namespace

bool ReminderAutorunOn()
{
    const QString file = reminderEntry();
    return !file.isEmpty() && FileExists(file);
}

bool SetReminderAutorun(bool on)
{
    const QString file = reminderEntry();
    if (file.isEmpty())
        return false;
    const QString folder = QFileInfo(file).path();
    if (!on)
        return QFile::remove(file);
    // An entry already there is left as it is, even if it names another program folder; switching
    // off and on again writes a new one.
    if (FileExists(file))
        return false;
    const QString program = AppFolder() + ReminderProgram;
    // Checked before mkpath, so a refusal leaves nothing behind.
    if (!fitsOneEntryLine(program)) {
        MsgBox(QStringLiteral("Ο φάκελος του προγράμματος «") + AppFolder()
                   + QStringLiteral("» περιέχει αλλαγή γραμμής ή άλλο χαρακτήρα ελέγχου στο όνομά του, γι' αυτό το "
                                    "πρόγραμμα υπενθυμίσεων δεν μπήκε στην αυτόματη εκκίνηση."),
               MsgIcon::Warning);
        return false;
    }
    if (!QDir().mkpath(folder))
        return false;
    // QSaveFile writes beside the target and replaces it only on commit, so a failure on the way
    // leaves no half-written entry.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                              .arg(ReminderProgram, desktopExecArgument(program));
    out.write(entry.toUtf8());
    return CommitWhole(out);
}

QString NewUID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString GetUserRegValue(const QString& keyPath, const QString& valueName)
{
    const QString file = registryFile();
    if (file.isEmpty())
        return QString();
    const QSettings reg(file, QSettings::IniFormat);
    const QVariant v = reg.value(registryGroup(keyPath) + QLatin1Char('/') + valueName);
    // An ini file gives numbers back as text, while one set in this run may still be held as an
    // integer, so both forms pass. A value with unquoted commas is read as a list and gives "".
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
    // A key exists when it holds at least one value, its own or a subkey's, since allKeys goes
    // down into subgroups. The standard key counts as existing even while empty, so its first
    // value can be written.
    const bool keyExists = isStandardKey(group) || !reg.allKeys().isEmpty();
    if (!keyExists)
        return;
    if (type == REG_SZ) {
        reg.setValue(valueName, value.toString());
        return;
    }
    bool ok = false;
    // Halves go to the even neighbour in the default rounding mode: 2.5 is stored as 2, 3.5 as 4.
    // Text that is no number clears ok, and the range is tested before the cast because casting a
    // double that does not fit is undefined; in both cases the old value stays.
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
    // Reached when no interface that is up, other than the loopback, has an IPv4 address, so
    // callers get an address text even on a station without a network.
    return QStringLiteral("192.168.0.1");
}

NetworkInterfaceSource SetNetworkInterfaceSource(NetworkInterfaceSource source)
{
    // The previous source is handed back so that a caller can put it in place again afterwards.
    auto old = std::move(g_interfaces);
    g_interfaces = std::move(source);
    return old;
}
