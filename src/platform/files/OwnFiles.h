#pragma once
// Every file and folder the programs write, keep or ship beside the office's records, named once:
// the code that makes, opens, copies or checks one takes its name from here, and the export guard
// (core/OfficeFiles) refuses every name here in its place, so a file is guarded as soon as it has a
// name. What lies inside a backup (its manifest, its marks, its copies) is named by backup/, and the
// backups and the photos in the folders the options name are guarded whole by the guard itself.

#include <QList>
#include <QString>

// Where a file lies; the guard knows each place's folders.
enum class OwnPlace {
    Office,       // the office's folder: the databases and what lies beside them
    Station,      // this station's data folder: the appointments, the logs, the work folders
    Settings,     // the folder of the settings and the options
    UserConfig,   // the user's configuration folder of the programs ("~/.config/Orvalis")
    Autostart,    // the user's autostart folder
    Runtime,      // the user's runtime folder: the programs' link
    Program,      // the programs' own folder
    Package,      // an installed package's data folder
};

enum class OwnKind {
    Exact,    // the name alone
    File,     // the name, and every name that goes on from it after "." or "-" (journals, copies, asides)
    Infix,    // any name that holds it after its first character (the programs' announcements)
    Folder,   // a folder, and everything in it at any depth
};

enum class OwnName {
    MainDatabase,
    UserDatabase,
    SwapMark,
    MovedNote,
    MovingMark,
    ConfirmationLog,
    RestoreLock,
    Announcement,
    OfficePhotos,
    OfficeBackups,
    Appointments,
    CommandLog,
    RestoredNote,
    KnownOffices,
    RefusedPictures,
    WorkFolder,
    PostLogFolder,
    TemplatesFolder,
    StationPhotos,
    StationBackups,
    SettingsFile,
    OptionsFile,
    RegistryFile,
    ExportSettings,
    ReminderAutostart,
    ReminderLink,
    OrvalisProgram,
    ReminderProgram,
    SetupProgram,
    ShippedTemplates,
    PackageTemplates,
    Count
};

struct OwnFile
{
    OwnName which;
    OwnPlace place;
    OwnKind kind;
    QString name;
};

// Every one, in the order of OwnName.
const QList<OwnFile>& OwnFiles();
// The name of one ("Orvalis.moving"), as the code that makes it uses it.
QString OwnFileName(OwnName which);
// Whether `fileName` (no folder) is `file`'s name, or one of its kin (OwnKind::File), or holds it
// (OwnKind::Infix). Letters' case aside: an office on a
// share may show the names in another case.
bool IsOwnFileName(const OwnFile& file, const QString& fileName);
