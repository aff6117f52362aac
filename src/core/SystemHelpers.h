#pragma once
// What the helpers ask of the system: time stamps, uids, special folders, autostart, the per-user
// registry and the station's address.

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

// yymmddHHmm of the local time as a number (nine digits in 2000-2009); 64-bit from 2022 on.
qint64 GetTimeStamp();
// The same stamp (yyMMddHHmm as a number) of a given time.
qint64 TimeStampOf(const QDateTime& time);

constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_STARTUP = 7;
// The folder of a shell folder number, without a trailing "/"; "" when there is none.
// The Startup folder is the XDG autostart folder.
QString GetSpecialFolder(int csidl);
// Puts the reminder program into the user's autostart folder, or takes it out. On: false when it is
// there already or could not be written; a program folder whose name holds a line break or another
// control character, which the entry's one Exec line cannot carry, is refused with a message.
// Off: false when there was nothing to delete.
bool SetReminderAutorun(bool on);
// Whether the reminder program's entry is in the user's autostart folder.
bool ReminderAutorunOn();

// 32 upper-case hexadecimal digits of a new GUID, without braces or dashes.
QString NewUID();

// The per-user registry: an ini file of keys (paths with "\") holding named values.
// A missing key or value, or one that is neither text nor number, reads as "".
QString GetUserRegValue(const QString& keyPath, const QString& valueName);
constexpr int REG_SZ = 1;
constexpr int REG_DWORD = 4;
// Writes only under a key that exists; type REG_SZ or REG_DWORD, any other writes nothing.
void SetUserRegValue(const QString& keyPath, const QString& valueName, const QVariant& value, int type);

// This station's IPv4 address: the first one of an interface that is up and not the loopback.
// The host name lookup would give 127.0.1.1 on every Debian station alike.
QString GetLocalIPAddress();
struct NetworkInterfaceInfo
{
    bool isUp = false;
    bool isLoopback = false;
    QList<QHostAddress> addresses;
};
using NetworkInterfaceSource = std::function<QList<NetworkInterfaceInfo>()>;
// Tests list their own interfaces; an empty source restores the system's list. Returns the previous one.
NetworkInterfaceSource SetNetworkInterfaceSource(NetworkInterfaceSource source);
