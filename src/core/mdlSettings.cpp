/*
 * Defines the globals of the settings and options with the values they hold at start, and builds
 * both file paths from the program's folder, its name and an extension.
 */
#include "core/mdlSettings.h"
#include "core/AppState.h"

QString StationCode;
QString DBFolder;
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
QString PhotosFolder;

// The only number here that starts at 1; the others start at 0.
quint8 Gridlines = 1;
quint8 AutorunReminder = 0;
quint8 HideCountries = 0;
quint8 HideRegions = 0;
quint8 ViewCelebrations = 0;
quint8 CreateLog = 0;
QString ClientListLayout;

// The parts are joined directly, so AppFolder has to end with a separator.
QString SettingsFilePath() { return AppFolder() + AppExeName() + QStringLiteral(".SET"); }
QString OptionsFilePath() { return AppFolder() + AppExeName() + QStringLiteral(".INI"); }

bool ReadSettings() { return false; }
bool SaveSettings() { return false; }
int ReadIniSettings() { return 0; }
void SaveIniSettings(bool) {}
QString ScrambleKey() { return {}; }
QString ScrambleText(const QString& text, bool* ok) { if (ok) *ok = true; return text; }
QString UnscrambleText(const QString& scrambled) { return scrambled; }
