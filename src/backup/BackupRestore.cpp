#include "backup/BackupRestore.h"
#include "core/AppState.h"
#include "backup/BackupSchedule.h"
#include "core/DatabaseSwap.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "platform/Database.h"
#include "platform/MsgBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString StationPrefix = QStringLiteral("Orvalis.station.");

QString stationFile(const QString& databaseFolder, const QString& station)
{
    // A station's name as a file name: letters and digits only, so that no name leads elsewhere.
    QString safe = station;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return QDir(databaseFolder).filePath(StationPrefix + safe);
}

QString noteFile()
{
    return AppFolder() + QStringLiteral("Orvalis.restored");
}

bool copyFlushed(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QString when(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

StationPresence::StationPresence(const QString& databaseFolder, const QString& station)
{
    m_fd = ::open(QFile::encodeName(stationFile(databaseFolder, station)).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    const QByteArray name = station.toUtf8() + '\n';
    if (::ftruncate(m_fd, 0) == 0)
        (void)!::pwrite(m_fd, name.constData(), size_t(name.size()), 0);
}

StationPresence::~StationPresence()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void AnnounceStation()
{
    static StationPresence* presence = nullptr;
    delete presence;
    presence = new StationPresence(DatabaseFolder(), QSysInfo::machineHostName());
}

QStringList OtherStations(const QString& databaseFolder, const QString& station)
{
    QStringList others;
    const QString own = stationFile(databaseFolder, station);
    const QDir dir(databaseFolder);
    for (const QString& name : dir.entryList({StationPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString path = dir.filePath(name);
        if (path == own)
            continue;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char text[256] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            const QString who = QString::fromUtf8(text, n > 0 ? int(n) : 0).trimmed();
            others << (who.isEmpty() ? name.mid(StationPrefix.size()) : who);
        }
        ::close(fd);
    }
    return others;
}

RestoreResult RestoreBackup(const BackupEntry& entry, const BackupSources& sources, const QString& backupFolder,
                            const QDateTime& now)
{
    RestoreResult result;
    const QStringList others = OtherStations(sources.databaseFolder, sources.station);
    if (!others.isEmpty()) {
        result.text = QStringLiteral("Η επαναφορά δεν είναι δυνατή όσο το πρόγραμμα είναι ανοιχτό σε άλλους σταθμούς: %1.\n"
                                     "Κλείστε το πρόγραμμα σε αυτούς και δοκιμάστε ξανά.")
                          .arg(others.join(QStringLiteral(", ")));
        return result;
    }
    if (const QString fault = CheckBackup(entry); !fault.isEmpty()) {
        result.text = QStringLiteral("Το αντίγραφο ασφαλείας της %1 δεν πέρασε τον έλεγχο (%2) και δεν επαναφέρθηκε.")
                          .arg(when(entry.manifest.time), fault);
        return result;
    }
    BackupOptions options;
    options.now = now;
    options.kind = QStringLiteral("before-restore");
    const BackupResult before = TakeBackup(sources, backupFolder, options, true);
    if (!before.ok) {
        result.text = QStringLiteral("Τα τρέχοντα αρχεία δεν μπόρεσαν να φυλαχτούν πριν από την επαναφορά, "
                                     "και η επαναφορά δεν έγινε.\n")
                      + before.error;
        return result;
    }
    // No removal by the keeping rules while the backup is read.
    BackupLock lock(backupFolder, sources.station, 10 * 60 * 1000);
    if (!lock.held()) {
        result.text = QStringLiteral("Ένας άλλος σταθμός (%1) κρατά τον κατάλογο των αντιγράφων ασφαλείας, "
                                     "και η επαναφορά δεν έγινε.")
                          .arg(lock.holder());
        return result;
    }
    const QString folder = sources.databaseFolder;
    const QString token = NewSwapToken();
    const std::pair<QString, QString> pair[] = {{QStringLiteral("Orvalis.MDB"), QStringLiteral("main")},
                                                {QStringLiteral("User.MDB"), QStringLiteral("user")}};
    for (const auto& [name, role] : pair)
        if (!copyFlushed(QDir(entry.path).filePath(entry.manifest.file(role)->name), SwapCopyPath(folder, name, token))) {
            for (const auto& [n, r] : pair)
                QFile::remove(SwapCopyPath(folder, n, token));
            result.text = QStringLiteral("Τα αρχεία του αντιγράφου δεν μπόρεσαν να γραφτούν στον κατάλογο \"%1\", "
                                         "και η επαναφορά δεν έγινε.")
                              .arg(folder);
            return result;
        }
    try {
        BeginDatabaseSwap(folder, token);
        if (const QString refused = FinishDatabaseSwap(folder); !refused.isEmpty()) {
            result.text = refused;
            return result;
        }
    } catch (const DatabaseError& e) {
        // The marker stays when it was written: the next start finishes the swap.
        result.text = QStringLiteral("Η αντικατάσταση των αρχείων δεν ολοκληρώθηκε: %1").arg(e.message());
        return result;
    }
    // The appointments are a station's own: only this station's backup brings them back.
    QString appointments;
    const BackupFile* apprem = entry.manifest.file(QStringLiteral("appointments"));
    if (apprem && !sources.appointments.isEmpty() && entry.manifest.station == sources.station) {
        const QString temp = sources.appointments + QStringLiteral(".restoring");
        if (copyFlushed(QDir(entry.path).filePath(apprem->name), temp) && QFile::remove(sources.appointments)
            && QFile::rename(temp, sources.appointments))
            appointments = QStringLiteral(", %1 ραντεβού").arg(entry.manifest.appointments);
    }
    int photos = 0, missing = 0;
    if (!sources.photosFolder.isEmpty()) {
        QDir().mkpath(sources.photosFolder);
        auto db = Database::OpenReadOnly(QDir(folder).filePath(QStringLiteral("Orvalis.MDB")));
        auto rs = db->OpenRecordset(QStringLiteral("SELECT DISTINCT img_name FROM est_images WHERE img_name IS NOT NULL"));
        for (; !rs->isEOF(); rs->MoveNext())
            ++(RestoreBackupPhoto(entry, rs->Fields(0).toString(), sources.photosFolder) ? photos : missing);
    }
    result.ok = true;
    result.text = QStringLiteral("Επαναφέρθηκαν τα αρχεία του αντιγράφου ασφαλείας της %1 (σταθμός %2): %3 ακίνητα, "
                                 "%4 ζητήσεις, %5 πελάτες%6, %7 φωτογραφίες.")
                      .arg(when(entry.manifest.time), entry.manifest.station)
                      .arg(entry.manifest.estates)
                      .arg(entry.manifest.requests)
                      .arg(entry.manifest.clients)
                      .arg(appointments)
                      .arg(photos);
    if (missing > 0)
        result.text += QStringLiteral(" %1 φωτογραφίες που ονομάζουν τα αρχεία δεν υπήρχαν στο αντίγραφο.").arg(missing);
    result.text += QStringLiteral("\nΤα αρχεία που υπήρχαν πριν από την επαναφορά φυλάχτηκαν ως αντίγραφο ασφαλείας στον κατάλογο \"%1\".")
                       .arg(before.path);
    return result;
}

void NoteRestore(const QString& text)
{
    QSaveFile file(noteFile());
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0)
        file.commit();
}

void ReportRestore()
{
    QFile file(noteFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    file.close();
    QFile::remove(noteFile());
    if (!text.isEmpty())
        MsgBox(text, MsgIcon::Information);
}
