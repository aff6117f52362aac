#include "platform/files/OwnFiles.h"

namespace {

QList<OwnFile> declared()
{
    using P = OwnPlace;
    using K = OwnKind;
    using N = OwnName;
    const QList<OwnFile> files = {
        // The office's records, each with its journals, its writers' queue, the copies a swap and a
        // move make of it and the files a restore keeps aside.
        {N::MainDatabase, P::Office, K::File, QStringLiteral("Orvalis.MDB")},
        {N::UserDatabase, P::Office, K::File, QStringLiteral("User.MDB")},
        {N::SwapMark, P::Office, K::File, QStringLiteral("Orvalis.swap")},
        {N::MovedNote, P::Office, K::File, QStringLiteral("Orvalis.moved")},
        {N::MovingMark, P::Office, K::File, QStringLiteral("Orvalis.moving")},
        {N::ConfirmationLog, P::Office, K::File, QStringLiteral("WebPosted.log")},
        {N::RestoreLock, P::Office, K::File, QStringLiteral("Orvalis.restore-lock")},
        {N::Announcement, P::Office, K::Infix, QStringLiteral(".station.")},
        {N::OfficePhotos, P::Office, K::Folder, QStringLiteral("PHOTOS")},
        {N::OfficeBackups, P::Office, K::Folder, QStringLiteral("Backup")},
        {N::Appointments, P::Station, K::File, QStringLiteral("Apprem.MDB")},
        {N::CommandLog, P::Station, K::File, QStringLiteral("Orvalis.log")},
        {N::RestoredNote, P::Station, K::File, QStringLiteral("Orvalis.restored")},
        {N::KnownOffices, P::Station, K::File, QStringLiteral("Orvalis.offices")},
        // The received pictures refused and left on a partner's server, with the receives that refused them.
        {N::RefusedPictures, P::Station, K::File, QStringLiteral("Orvalis.refused-pictures")},
        {N::WorkFolder, P::Station, K::Folder, QStringLiteral("Temp")},
        {N::PostLogFolder, P::Station, K::Folder, QStringLiteral("PostLog")},
        {N::TemplatesFolder, P::Station, K::Folder, QStringLiteral("Templates")},
        {N::StationPhotos, P::Station, K::Folder, QStringLiteral("PHOTOS")},
        {N::StationBackups, P::Station, K::Folder, QStringLiteral("Backup")},
        {N::SettingsFile, P::Settings, K::File, QStringLiteral("Orvalis.SET")},
        {N::OptionsFile, P::Settings, K::File, QStringLiteral("Orvalis.INI")},
        {N::RegistryFile, P::UserConfig, K::File, QStringLiteral("registry.ini")},
        {N::ExportSettings, P::UserConfig, K::File, QStringLiteral("Exports.ini")},
        {N::ReminderAutostart, P::Autostart, K::File, QStringLiteral("Brinomel.desktop")},
        // Brinomel's link and its single-instance lock beside it.
        {N::ReminderLink, P::Runtime, K::File, QStringLiteral("Brinomel")},
        {N::OrvalisProgram, P::Program, K::Exact, QStringLiteral("Orvalis")},
        {N::ReminderProgram, P::Program, K::Exact, QStringLiteral("Brinomel")},
        {N::SetupProgram, P::Program, K::Exact, QStringLiteral("OrvalisSetup")},
        // The label template, as the build puts it beside the programs and the package in its data folder.
        {N::ShippedTemplates, P::Program, K::Folder, QStringLiteral("Templates")},
        {N::PackageTemplates, P::Package, K::Folder, QStringLiteral("Templates")},
    };
    return files;
}

} // namespace

const QList<OwnFile>& OwnFiles()
{
    static const QList<OwnFile> files = declared();
    Q_ASSERT(files.size() == int(OwnName::Count));
    return files;
}

QString OwnFileName(OwnName which)
{
    return OwnFiles().at(int(which)).name;
}

bool IsOwnFileName(const OwnFile& file, const QString& fileName)
{
    switch (file.kind) {
    case OwnKind::Infix:
        return fileName.indexOf(file.name, 1, Qt::CaseInsensitive) > 0;
    case OwnKind::Exact:
    case OwnKind::Folder:
        return fileName.compare(file.name, Qt::CaseInsensitive) == 0;
    case OwnKind::File:
        break;
    }
    if (!fileName.startsWith(file.name, Qt::CaseInsensitive))
        return false;
    return fileName.size() == file.name.size() || fileName.at(file.name.size()) == u'.' || fileName.at(file.name.size()) == u'-';
}
