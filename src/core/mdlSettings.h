#pragma once
// The settings file (scrambled records) and the options file (plain "Key = value" lines).

#include <QByteArray>
#include <QString>
#include <QStringList>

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
extern QString PhotosFolder;  // DBFolder + "/PHOTOS/"

// Options of the options file.
extern quint8 Gridlines;
extern quint8 AutorunReminder;
extern quint8 HideCountries;
extern quint8 HideRegions;
extern quint8 ViewCelebrations;
extern quint8 CreateLog;
extern QString ClientListLayout;

QString SettingsFilePath();   // AppFolder + exe name + ".SET"
QString OptionsFilePath();    // AppFolder + exe name + ".INI"

bool ReadSettings();
bool SaveSettings();
// Reads the options file; returns the window state it holds (0 normal, 2 maximised).
int ReadIniSettings();
void SaveIniSettings(bool maximized);

// The key every scramble uses: ORVALIS_SCRAMBLE_KEY when it holds 16 printable ASCII characters,
// else the built-in value. The program and the setup step call the same function.
QString ScrambleKey();
// Scrambles a text in the Greek code page; ok=false when the code page can not hold it.
QString ScrambleText(const QString& text, bool* ok = nullptr);   // result: ASCII ";".."z"
QString UnscrambleText(const QString& scrambled);
