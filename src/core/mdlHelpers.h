#pragma once
// Text, file, window and system helpers every subsystem calls.

#include <QHostAddress>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

// Text helpers

// Upper case with the Greek tonos removed from the capitals, so that pick lists match regardless of
// case and accents. The capitals with diaeresis stay.
QString NormalizeGreek(const QString& text);
// Drops blanks (not tabs) and line breaks from both ends. A lone CR is not a line break.
QString TrimLines(const QString& text);
// The values that are not empty after trimming their blanks, joined by ", ". Null counts as "".
QString JoinNonEmpty(const QVariantList& values);
// yymmddHHmm of the local time as a number (nine digits in 2000-2009); 64-bit from 2022 on.
qint64 GetTimeStamp();

// File helpers. Paths use "/"; the name helpers accept "\" as well.

// Makes sure the program folder holds the work folder "Temp". Never reports.
void EnsureTempFolder();
// True when the path, read as a search pattern ("*" and "?" in its last part), finds a file that is
// neither a folder, nor hidden (a dot file), nor a device, pipe or socket. A path ending in "/"
// asks whether that folder holds such a file.
bool FileExists(const QString& path);
// The file name without folders and without the part from its last dot on.
QString FileBaseName(const QString& path);
// A dot and the part of the whole text after its last dot; "" for "".
QString FileExtension(const QString& path);
// The part after the last separator; the whole text when there is none.
QString LastPathPart(const QString& path);

// Window helpers, by form name (objectName, case-sensitive), over the windows in creation order.

bool IsFormLoaded(const QString& formName);
// Brings the first loaded window of that name to the front; false when none is loaded.
bool ActivateForm(const QString& formName);

// System helpers

constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_STARTUP = 7;
// The folder of a shell folder number, without a trailing "/"; "" when there is none.
// The Startup folder is the XDG autostart folder.
QString GetSpecialFolder(int csidl);
// Puts the reminder program into the user's autostart folder, or takes it out. On: false when it is
// there already or could not be written. Off: false when there was nothing to delete.
bool SetReminderAutorun(bool on);

// 32 upper-case hexadecimal digits of a new GUID, without braces or dashes.
QString NewUID();
// A copy of a rectangle (pixels) of what the widget draws.
QPixmap CapturePicture(QWidget* source, int left, int top, int width, int height);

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
