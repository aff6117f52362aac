#include "backup/BackupKeeping.h"
#include "backup/BackupCheck.h"
#include "backup/BackupFiles.h"
#include "backup/BackupLock.h"
#include "backup/BackupMend.h"
#include "backup/BackupStore.h"
#include "platform/files/WholeSave.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <unistd.h>

namespace backup {

const QString PartialMark = QStringLiteral("Orvalis.partial-mark");

namespace {
const QRegularExpression SharedLeftoverName(QStringLiteral("^incoming-[0-9a-f]{16}\\.part$"));
const QRegularExpression AnySharedCopy(QStringLiteral("[0-9a-f]{64}"));

bool emptyFolder(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// The shared photo copies that this program listed as made and that no manifest in the folder
// names. A manifest is read as text, not understood: one that this program can not read (damaged,
// of a later version) still keeps every copy it names.
void removeUnnamedSharedCopies(const QString& backupFolder)
{
    const QString shared = inFolder(backupFolder, SharedName);
    const QString listPath = inFolder(backupFolder, SharedListName);
    QFile list(listPath);
    if (kindAt(shared) != Kind::Folder || kindAt(listPath) != Kind::File || !list.open(QIODevice::ReadOnly))
        return;
    QSet<QString> made;
    const QByteArray listed = list.readAll();
    for (const QByteArray& line : listed.split('\n'))
        if (SharedCopyName.match(QString::fromLatin1(line)).hasMatch())
            made.insert(QString::fromLatin1(line));
    list.close();
    QSet<QString> named;
    const QDir dir(backupFolder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!FinalName.match(name).hasMatch() || kindAt(dir.filePath(name)) != Kind::Folder)
            continue;
        const QString manifest = inFolder(dir.filePath(name), ManifestName);
        struct stat st;
        if (kindAt(manifest, &st) != Kind::File)
            continue;
        QFile f(manifest);
        if (st.st_size > (16 << 20) || !f.open(QIODevice::ReadOnly))
            return;   // a manifest that can not be read may name any copy
        const QString text = QString::fromLatin1(f.readAll());
        for (QRegularExpressionMatchIterator i = AnySharedCopy.globalMatch(text); i.hasNext();)
            named.insert(i.next().captured());
    }
    QByteArray kept;
    // In order, so that a list nothing was taken from reads as it did.
    QStringList inOrder(made.begin(), made.end());
    inOrder.sort();
    for (const QString& name : std::as_const(inOrder)) {
        const QString path = inFolder(shared, name);
        if (!named.contains(name) && kindAt(path) == Kind::File && ::unlink(native(path).constData()) == 0)
            continue;
        kept += name.toLatin1() + '\n';
    }
    // The same list in the same order is not written again: every pruning would flush it to the disk.
    if (kept == listed)
        return;
    QSaveFile rewritten(listPath);
    if (rewritten.open(QIODevice::WriteOnly) && rewritten.write(kept) == kept.size())
        CommitWhole(rewritten);
}

// The shared copies a run cut short was writing: only the names it listed before it made them.
void removeListedIncoming(const QString& backupFolder)
{
    const QString shared = inFolder(backupFolder, SharedName);
    const QString listPath = inFolder(backupFolder, SharedListName);
    QFile list(listPath);
    if (kindAt(listPath) != Kind::File || !list.open(QIODevice::ReadOnly))
        return;
    QByteArray kept;
    bool any = false;
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (!SharedLeftoverName.match(QString::fromLatin1(line)).hasMatch()) {
            if (!line.isEmpty())
                kept += line + '\n';
            continue;
        }
        any = true;
        const QString path = inFolder(shared, QString::fromLatin1(line));
        if (kindAt(shared) == Kind::Folder && kindAt(path) == Kind::File)
            ::unlink(native(path).constData());
    }
    list.close();
    QSaveFile rewritten(listPath);
    if (any && rewritten.open(QIODevice::WriteOnly) && rewritten.write(kept) == kept.size())
        CommitWhole(rewritten);
}
} // namespace

void removeLeftovers(const QString& backupFolder)
{
    const QDir dir(backupFolder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString path = dir.filePath(name);
        if (!LeftoverName.match(name).hasMatch() || kindAt(path) != Kind::Folder)
            continue;
        // A run cut short marks its folder first thing (or had not yet written anything into it)
        // and lets go of the mark only once the manifest is written; a removal cut short renamed a
        // backup whose manifest is still there.
        const bool ours = kindAt(inFolder(path, PartialMark)) == Kind::File || readManifest(path).has_value() || emptyFolder(path);
        if (ours)
            QDir(path).removeRecursively();
    }
    removeListedIncoming(backupFolder);
}

} // namespace backup

using namespace backup;

namespace {

// A backup the rules let go, and the backups that take its place: the newest that count of its day,
// week and month, where the rules keep one of those.
struct Displaced
{
    const BackupEntry* gone;
    QStringList by;
};

std::vector<Displaced> displaced(const std::vector<BackupEntry>& entries, const QDateTime& now, const KeepRules& rules,
                                 const std::function<bool(const BackupEntry&)>& counts, const QString& keepPath)
{
    std::vector<Displaced> removed;
    QHash<qint64, QString> days, weeks, months;
    bool newestSeen = false;
    const QDate today = now.date();
    const QDateTime monthsBack = now.addMonths(-rules.months);
    for (const BackupEntry& e : entries) {
        const QDateTime t = e.manifest.time;
        if (t > now || !namedForItsTime(e) || !counts(e))
            continue;
        // Newest first: the first backup that counts is the newest, and it always stays.
        if (!std::exchange(newestSeen, true) || e.path == keepPath || t.secsTo(now) <= 24 * 3600)
            continue;
        const QDate d = t.date();
        int weekYear = 0;
        const int week = d.weekNumber(&weekYear);
        // The first backup met in a day, week or month is the newest of it.
        const qint64 day = d.toJulianDay();
        const qint64 weekKey = qint64(weekYear) * 100 + week;
        const qint64 month = qint64(d.year()) * 12 + d.month();
        bool keep = false;
        QStringList by;
        const auto claim = [&](bool inRange, QHash<qint64, QString>& held, qint64 key) {
            if (!inRange)
                return;
            if (const auto at = held.constFind(key); at != held.constEnd()) {
                by << *at;
                return;
            }
            held.insert(key, e.path);
            keep = true;
        };
        claim(d.daysTo(today) < rules.days, days, day);
        claim(d.daysTo(today) < qint64(rules.weeks) * 7, weeks, weekKey);
        claim(t > monthsBack, months, month);
        if (!keep) {
            by.removeDuplicates();
            removed.push_back({&e, by});
        }
    }
    return removed;
}

// Why the backup's stored databases no longer hold the bytes it wrote, read again (each stored file
// once among `seen`); empty when they do. Its photos count for no rule.
// Each of its decayed pieces goes into `decayed`.
QString databasesFault(const BackupEntry& e, StoredSeen& seen, std::vector<StoredPiece>& decayed)
{
    if (const QString fault = linkedFolderFault(e); !fault.isEmpty())
        return fault;
    QString first;
    for (const BackupFile& f : e.manifest.files) {
        bool stopped = false;
        if (const QString fault = recheckFile(e.path, f, seen, {}, stopped, &decayed); first.isEmpty())
            first = fault;
    }
    return first;
}

const QString OthersToldName = QStringLiteral("Orvalis.other-offices");

} // namespace

std::vector<BackupEntry> BackupsToRemove(const std::vector<BackupEntry>& entries, const QDateTime& now, const KeepRules& rules,
                                         const std::function<bool(const BackupEntry&)>& counts, const QString& keepPath)
{
    std::vector<BackupEntry> removed;
    for (const Displaced& d : displaced(entries, now, rules, counts, keepPath))
        removed.push_back(*d.gone);
    return removed;
}

QString PruneReport::Text() const
{
    QStringList parts;
    if (!damaged.isEmpty())
        parts << QStringLiteral("Αντίγραφα ασφαλείας που δεν είναι πια ακέραια κρατήθηκαν χωρίς να μετρούν: %1.")
                     .arg(damaged.join(QStringLiteral("; ")));
    if (!mended.isEmpty())
        parts << QStringLiteral("Αντίγραφα ασφαλείας που βρέθηκαν αλλοιωμένα γράφτηκαν ξανά από ακέραιο αντίγραφό τους και είναι "
                                "πάλι ακέραια: %1.")
                     .arg(mended.join(QStringLiteral(", ")));
    if (!future.isEmpty())
        parts << QStringLiteral("Αντίγραφα ασφαλείας με ημερομηνία μεταγενέστερη από την τρέχουσα κρατήθηκαν χωρίς να μετρούν "
                                "(ελέγξτε το ρολόι του υπολογιστή): %1.")
                     .arg(future.join(QStringLiteral(", ")));
    if (!foreign.isEmpty())
        parts << QStringLiteral("Αντίγραφα ασφαλείας με όνομα που δεν συμφωνεί με την ημερομηνία τους κρατήθηκαν χωρίς να "
                                "μετρούν: %1.")
                     .arg(foreign.join(QStringLiteral(", ")));
    if (!newOffices.isEmpty())
        parts << QStringLiteral("Στον ίδιο κατάλογο βρίσκονται και αντίγραφα ασφαλείας άλλου γραφείου (%1): οι κανόνες διατήρησης "
                                "αυτού του γραφείου δεν τα αγγίζουν, και η επαναφορά τα δείχνει χωριστά.")
                     .arg(newOffices.join(QStringLiteral("; ")));
    return parts.join(QLatin1Char('\n'));
}

std::vector<KeptAside> FilesKeptAside(const QStringList& folders)
{
    static const QRegularExpression asideName(
        QStringLiteral("^.+\\.MDB\\.(kept|damaged)-before-restore-(\\d{4}-\\d{2}-\\d{2}_\\d{6})(-\\d{1,3})?(-journal)?$"));
    QMap<QString, KeptAside> restores;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*-before-restore-*")}, QDir::Files | QDir::Hidden | QDir::System)) {
            const QRegularExpressionMatch m = asideName.match(name);
            struct stat st;
            const QString path = dir.filePath(name);
            if (!m.hasMatch() || kindAt(path, &st) != Kind::File)
                continue;
            // The files of one restore share the restored backup's time and the number that tells
            // a second restore of it apart.
            KeptAside& r = restores[m.captured(2) + m.captured(3)];
            const QDateTime named = QDateTime::fromString(m.captured(2), QStringLiteral("yyyy-MM-dd_HHmmss"));
            const QDateTime linked = QDateTime::fromSecsSinceEpoch(st.st_ctim.tv_sec);
            const QDateTime time = std::max(named, linked);
            if (!r.time.isValid() || time > r.time)
                r.time = time;
            r.files << path;
            r.damaged = r.damaged || m.captured(1) == QLatin1String("damaged");
            r.size += st.st_size;
        }
    }
    std::vector<KeptAside> listed;
    for (KeptAside& r : restores)
        listed.push_back(std::move(r));
    std::sort(listed.begin(), listed.end(), [](const KeptAside& a, const KeptAside& b) { return a.time > b.time; });
    return listed;
}

namespace {
// Each restore's files go as a backup of their time would among the others: never the newest.
int removeKeptAside(const QStringList& folders, const QDateTime& now, const KeepRules& rules)
{
    const std::vector<KeptAside> kept = FilesKeptAside(folders);
    std::vector<BackupEntry> asBackups;
    for (size_t i = 0; i < kept.size(); ++i) {
        BackupEntry e;
        e.manifest.time = kept[i].time;
        e.name = Program + QLatin1Char('_') + kept[i].time.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
        e.path = QString::number(i);
        asBackups.push_back(std::move(e));
    }
    int removed = 0;
    for (const BackupEntry& e : BackupsToRemove(asBackups, now, rules, [](const BackupEntry&) { return true; })) {
        for (const QString& file : kept[e.path.toULongLong()].files)
            QFile::remove(file);
        ++removed;
    }
    return removed;
}
} // namespace

PruneReport PruneBackups(const QString& backupFolder, const QDateTime& now, const KeepRules& rules, const BackupOffice& office)
{
    PruneReport report;
    BackupLock lock(backupFolder, QString());
    if (!lock.held())
        return report;
    report.done = true;
    const std::vector<BackupEntry> entries = ListBackups(backupFolder);
    QSet<QString> sound;
    QMap<QString, QString> offices;   // another office's key, and how the note names it
    for (const BackupEntry& e : entries) {
        if (e.manifest.time > now) {
            report.future << e.name;
            continue;
        }
        if (!namedForItsTime(e)) {
            report.foreign << e.name;
            continue;
        }
        if (!OfOffice(e, entries, office)) {
            report.others << e.name;
            if (!offices.contains(OfficeKey(e.manifest)))
                offices.insert(OfficeKey(e.manifest), QStringLiteral("%1: %2").arg(OfficeOf(e.manifest), TakenBy(e.manifest)));
            continue;
        }
        if (const QString fault = QuickBackupFault(e); !fault.isEmpty()) {
            // Marked at once, as the next backup would mark it: the lists, "latest" and the command's
            // exit code know it from now, not from the next day's re-check.
            markCutShort(e, fault);
            report.damaged << e.name + QStringLiteral(" (") + fault + QLatin1Char(')');
            continue;
        }
        // A copy of the office taken while it lacked a part of the program never takes the place of
        // a whole one of its day, week or month: it is kept, counting for no rule.
        if (!e.manifest.lacks.isEmpty())
            continue;
        sound.insert(e.path);
    }
    // A backup takes the place of older ones only once its stored databases are read again now:
    // one decayed since it was taken, and not yet re-checked, would otherwise leave the office a
    // decayed backup for a day, a week or a month it had a good one for. Only those that would
    // make a backup go are read, each stored file once.
    const auto counts = [&](const BackupEntry& e) { return sound.contains(e.path); };
    QSet<QString> proven;
    StoredSeen seen;
    std::vector<Displaced> plan;
    for (;;) {
        plan = displaced(entries, now, rules, counts, QString());
        QStringList unproven;
        for (const Displaced& d : plan)
            for (const QString& by : d.by)
                if (!proven.contains(by) && !unproven.contains(by))
                    unproven << by;
        if (unproven.isEmpty())
            break;
        for (const QString& path : std::as_const(unproven)) {
            const auto e = std::find_if(entries.begin(), entries.end(), [&](const BackupEntry& b) { return b.path == path; });
            std::vector<StoredPiece> decayed;
            const QString fault = databasesFault(*e, seen, decayed);
            if (fault.isEmpty()) {
                proven.insert(path);
                noteProvenWhole(path, now);
                continue;
            }
            markDecayed(path, fault);
            // Mended at once where a backup that still counts holds a sound copy of the decayed pieces
            // (one of another week keeps its own): whole again, it counts as it did. The next re-check
            // asks every backup.
            std::vector<BackupEntry> counted;
            for (const BackupEntry& b : entries)
                if (b.path != path && sound.contains(b.path))
                    counted.push_back(b);
            if (unmarkIfWhole(*e, decayed, mendPieces(decayed, {}, counted, &seen))) {
                proven.insert(path);
                noteProvenWhole(path, now);
                report.mended << e->name;
                continue;
            }
            sound.remove(path);
            report.damaged << e->name + QStringLiteral(" (βρέθηκε αλλοιωμένο: ") + fault + QLatin1Char(')');
        }
    }
    for (const Displaced& d : plan) {
        // Renamed first, so that a removal cut short leaves no backup that looks whole.
        const QString aside = d.gone->path + QStringLiteral(".removing");
        if (::rename(native(d.gone->path).constData(), native(aside).constData()) == 0 && QDir(aside).removeRecursively())
            ++report.removed;
    }
    removeUnnamedSharedCopies(backupFolder);
    report.removed += removeKeptAside(office.keptAsideIn, now, rules);

    // Another office's backups are told once per folder, not at every backup: the offices told are
    // noted beside them.
    const QString toldPath = inFolder(backupFolder, OthersToldName);
    QFile told(toldPath);
    QStringList known;
    struct stat st;
    if (kindAt(toldPath, &st) == Kind::File && st.st_size < (1 << 20) && told.open(QIODevice::ReadOnly)) {
        known = QString::fromUtf8(told.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        told.close();
    }
    QStringList added;
    for (auto o = offices.cbegin(); o != offices.cend(); ++o)
        if (!known.contains(o.key())) {
            report.newOffices << o.value();
            added << o.key();
        }
    if (!added.isEmpty()) {
        QSaveFile note(toldPath);
        const QByteArray text = (known + added).join(QLatin1Char('\n')).toUtf8() + '\n';
        if (note.open(QIODevice::WriteOnly) && note.write(text) == text.size() && CommitWhole(note))
            Modes::Of(backupFolder).applyTo(toldPath, false);
    }
    return report;
}
