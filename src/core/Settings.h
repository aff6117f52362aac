#pragma once
// The run's settings object, and the two files it is read from and saved to: the settings file
// (scrambled records) and the options file (plain "Key = value" lines).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// What the settings file and the options file hold: read once when the run begins (ReadSettings,
// ReadIniSettings) and written back to the same files, in the same bytes, by SaveSettings and
// SaveIniSettings.
struct StoredSettings
{
    // The settings file.
    QString StationCode;
    QString DBFolder;      // never empty after ReadSettings
    QString WebServer;
    qint32 WebPort = 0;
    QString WebUserName;
    QString WebPassword;
    QString Proxy;
    qint32 ProxyPort = 0;
    quint8 UseProxy = 0;
    QString CustomLanguage;
    quint8 CustomLanguageFont = 0;
    quint8 LanSync = 0;
    QString LanDBFolder;
    // Not in either file: DBFolder without its trailing "/" + "/PHOTOS/", or the options' photo
    // folder for an office on a server (PhotosFolderOf), set whenever the files are read.
    QString PhotosFolder;

    // The options file.
    QString ServerPhotosFolder;
    quint8 Gridlines = 0;
    quint8 AutorunReminder = 0;
    quint8 HideCountries = 0;
    quint8 HideRegions = 0;
    quint8 ViewCelebrations = 0;
    quint8 CreateLog = 0;
    QString ClientListLayout;
    // Backups: the folder (empty: "Backup" in the database folder), the minutes between two (0: none
    // are taken by themselves), and how many daily, weekly and monthly backups are kept.
    QString BackupFolder;
    qint32 BackupPeriod = 60;
    qint32 BackupKeepDays = 14;
    qint32 BackupKeepWeeks = 8;
    qint32 BackupKeepMonths = 12;

    // What the files hold that nothing reads, written back as it was read: the settings file's
    // records that carry no setting of ours (by record number, from 1), and three options lines.
    std::array<QString, 27> keptRecords = [] {
        std::array<QString, 27> r;
        for (int n : {5, 6, 7, 9, 16})
            r[n] = QStringLiteral("0");
        return r;
    }();
    QString keptEstates;
    QString keptRequests;
    QString keptRExecute;
};

// The running session's state, which no file holds.
struct SessionState
{
    bool DBUnavailable = false;   // the last OpenDatabases failed
    bool ShowHidden = false;      // clients whose surname begins with "_" are shown
    bool HasWorkgroup = false;    // at least one partner workgroup is stored (CheckWorkgroups)
    bool LanOnline = false;       // working on the office databases over the LAN
    bool EnterPressed = false;    // dialogs turn Enter into the next control and swallow the key press
    QString LocalIP;              // this station's address, written with every change notice
    QString LastImageFolder;
    // Orvalis --office: the office of this run, and the office the settings file names.
    QString officeForRun;
    QString fileOffice;
    // A command run where the program never ran (ReadSettingsForCommand): no settings file, no
    // appointments of its own.
    bool noSettingsFile = false;
};

// The one object every subsystem reads its settings and run-wide flags from.
class Settings : public StoredSettings, public SessionState
{
public:
    // Back to the values a run starts with, before any file is read (for fixtures).
    void Reset() { *this = Settings(); }
};
Settings& settings();
// The office the settings file names when the run works on another (Orvalis --office): the one its
// record holds, or the data folder an empty record stands for; "" when the run works on that one.
QString SettingsOffice();
// Folder of the main and user database: DBFolder, or the program's data folder when it is empty.
QString DatabaseFolder();

// The photo folder of a database folder: without its trailing "/", + "/PHOTOS/"; a text of one
// character or none is taken as it is. An office on a server keeps its photos in a folder the
// stations share, as each station reaches it: ServerPhotosFolder (the options file's "Photos
// Folder"), else "PHOTOS" in the station's data folder (an office of one computer).
QString PhotosFolderOf(const QString& folder);

QString SettingsFilePath();   // ConfigFolder + exe name + ".SET"
QString OptionsFilePath();    // ConfigFolder + exe name + ".INI"

// False when the file is missing, foreign or damaged: the program can not start.
bool ReadSettings();
// The office of this run only (Orvalis --office): ReadSettings takes it for DBFolder, and
// SaveSettings keeps the file's own office unless DBFolder was changed since.
void SetOfficeForRun(const QString& office);
QString OfficeForRun();
// The settings a command of this station runs with (--backup, --restore, --export): the settings
// file, then the options file. A station with no settings file whose run names a server's office
// with --office (the server's own user for its scheduler) needs nothing of its own: it runs with
// what a first start would set, on that office, and noSettingsFile tells so. False, for a file
// missing otherwise or not valid.
bool ReadSettingsForCommand();
// Writes a new file and renames it over the old one (mode 0600). False when it could not be
// written or when a setting holds text that the Greek code page can not hold; the old file stays.
bool SaveSettings();
// Reads the options file. Returns the main window's state (0 normal, 1 minimised, 2 maximised);
// std::nullopt when a readable file holds no state, which leaves the window as it is.
std::optional<int> ReadIniSettings();
// False when the file could not be written.
bool SaveIniSettings(bool maximized);

// Sets settings().HasWorkgroup from the user database, then tells the main window (its record-exchange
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
