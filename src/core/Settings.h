#pragma once
// The settings file (scrambled records) and the options file (plain "Key = value" lines).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Settings of the settings file, for the whole run.
extern QString StationCode;
extern QString DBFolder;      // never empty after ReadSettings
extern QString WebServer;
extern qint32 WebPort;
extern QString WebUserName;
extern QString WebPassword;
extern QString Proxy;
extern qint32 ProxyPort;
extern quint8 UseProxy;
extern QString CustomLanguage;
extern quint8 CustomLanguageFont;
extern quint8 LanSync;
extern QString LanDBFolder;
extern QString PhotosFolder;  // DBFolder without its trailing "/" + "/PHOTOS/"
// The photo folder of a database folder: without its trailing "/", + "/PHOTOS/"; a text of one
// character or none is taken as it is. An office on a server keeps its photos in a folder the
// stations share, as each station reaches it: ServerPhotosFolder (the options file's "Photos
// Folder"), else "PHOTOS" in the station's data folder (an office of one computer).
QString PhotosFolderOf(const QString& folder);
extern QString ServerPhotosFolder;

// Options of the options file.
extern quint8 Gridlines;
extern quint8 AutorunReminder;
extern quint8 HideCountries;
extern quint8 HideRegions;
extern quint8 ViewCelebrations;
extern quint8 CreateLog;
extern QString ClientListLayout;
// Backups: the folder (empty: "Backup" in the database folder), the minutes between two (0: none
// are taken by themselves), and how many daily, weekly and monthly backups are kept.
extern QString BackupFolder;
extern qint32 BackupPeriod;
extern qint32 BackupKeepDays;
extern qint32 BackupKeepWeeks;
extern qint32 BackupKeepMonths;

QString SettingsFilePath();   // ConfigFolder + exe name + ".SET"
QString OptionsFilePath();    // ConfigFolder + exe name + ".INI"

// False when the file is missing, foreign or damaged: the program can not start.
bool ReadSettings();
// The office of this run only (Orvalis --office): ReadSettings takes it for DBFolder, and
// SaveSettings keeps the file's own office unless DBFolder was changed since.
void SetOfficeForRun(const QString& office);
QString OfficeForRun();
// Writes a new file and renames it over the old one (mode 0600). False when it could not be
// written or when a setting holds text that the Greek code page can not hold; the old file stays.
bool SaveSettings();
// Reads the options file. Returns the main window's state (0 normal, 1 minimised, 2 maximised);
// std::nullopt when a readable file holds no state, which leaves the window as it is.
std::optional<int> ReadIniSettings();
// False when the file could not be written.
bool SaveIniSettings(bool maximized);

// Sets HasWorkgroup from the user database, then tells the main window (its record-exchange
// menus follow it). Raises DatabaseError when the user database can not be read.
void CheckWorkgroups();
using WorkgroupMenuHandler = std::function<void(bool hasWorkgroup)>;
WorkgroupMenuHandler SetWorkgroupMenuHandler(WorkgroupMenuHandler handler);   // returns the previous one

// The key every scramble uses: ORVALIS_SCRAMBLE_KEY when it holds 16 printable ASCII characters,
// else the built-in value. The program and the setup step call the same function.
QString ScrambleKey();
// Scrambles a text in the Greek code page; ok=false when the code page can not hold it.
// Each call draws fresh random bytes: the same text never scrambles the same way twice.
QString ScrambleText(const QString& text, bool* ok = nullptr);   // result: "!", then ASCII ";".."z"
QString UnscrambleText(const QString& scrambled);
