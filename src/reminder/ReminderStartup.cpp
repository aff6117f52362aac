#include "reminder/ReminderStartup.h"
#include "platform/files/OwnFiles.h"
#include "reminder/MainWindow.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/SchemaVersion.h"
#include "platform/desktop/MsgBox.h"
#include "platform/files/ProgramFolders.h"
#include "platform/network/ProgramLink.h"
#include "platform/desktop/ProgramAnnouncement.h"
#include "platform/engines/ProgramPresence.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace reminder {

namespace {
const QString AppointmentsFile = OwnFileName(OwnName::Appointments);
}

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim(const QString& lockPath, ProgramLink& link, const QString& serverName)
{
    m_lock = std::make_unique<QLockFile>(lockPath);
    // Held for the whole run: only a lock whose program has ended counts as stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        // No lock can be taken at all (an unwritable runtime folder): run without the guarantee
        // rather than not at all.
        qWarning("Brinomel: the single-instance lock %s could not be taken", qPrintable(lockPath));
    }
    if (!link.Listen(serverName, ReminderLink::Topic, {ReminderLink::Item}))
        qWarning("Brinomel: Orvalis will not hear of switched-off reminders: %s can not be used",
                 qPrintable(serverName));
    return true;
}

namespace {

// Held for the run: a restore that brings the appointments back waits for this program to end, and
// this program, started while one runs, waits for it before it opens the file.
std::unique_ptr<ProgramPresence> presence;

} // namespace

std::unique_ptr<Database> OpenAppointments(const QString& programFolder)
{
    const QDir folder(programFolder);
    const QString local = folder.filePath(AppointmentsFile);
    try {
        const QString path = QFileInfo(local).isFile() ? local : QDir::cleanPath(folder.filePath(QStringLiteral("../") + AppointmentsFile));
        presence = AnnounceProgram(QFileInfo(path).absolutePath(), QStringLiteral("Brinomel"), [](const QString& holder) {
            return QStringLiteral("Στον κατάλογο των ραντεβού γίνεται αυτή τη στιγμή %1. Το πρόγραμμα υπενθυμίσεων θα ανοίξει "
                                  "τα ραντεβού μόλις ολοκληρωθεί.")
                .arg(holder);
        });
        if (!presence || !presence->held())
            return nullptr;   // the user gave up waiting, or was told why the program can not announce itself
        auto db = Database::Open(path);
        // Brought further by a newer Orvalis of this computer: Brinomel is to be upgraded with it.
        if (const int version = db->SchemaVersion(); version > SchemaVersion) {
            MsgBox(NewerOfficeText(version, SchemaVersion), MsgIcon::Critical);
            return nullptr;
        }
        return db;
    } catch (const DatabaseError&) {
        MsgBox(QStringLiteral("Το πρόγραμμα δεν μπόρεσε να ανοίξει το αρχείο ") + local
                   + QStringLiteral(".\nΗ εφαρμογή θα τερματιστεί."),
               MsgIcon::Critical);
        return nullptr;
    }
}

int Main(QApplication& app)
{
    SetAppTitle(QStringLiteral("Brinomel"));
    // The program lives in the notification area: hiding its last window must not end it.
    app.setQuitOnLastWindowClosed(false);
    // Clients find the link by the executable's base name, as they always addressed the program.
    const QString serverName = ProgramLink::ServerName(QCoreApplication::applicationName());
    ProgramLink link;
    SingleInstance instance;
    if (!instance.Claim(serverName + QStringLiteral(".lock"), link, serverName)) {
        MsgBox(QStringLiteral("Το πρόγραμμα υπενθυμίσεων είναι ήδη σε λειτουργία."), MsgIcon::Information);
        return 0;
    }
    const QString programFolder = QCoreApplication::applicationDirPath();
    // An installed program finds the file where Orvalis keeps it for this user.
    const auto db = OpenAppointments(IsInstalledProgramFolder(programFolder) ? UserDataFolder() : programFolder);
    if (!db)
        return 1;
    MainWindow window(*db, link);
    window.show();
    return app.exec();
}

} // namespace reminder
