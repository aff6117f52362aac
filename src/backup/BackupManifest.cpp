/*
 * Writes a backup's manifest as JSON, reads it back with strict checks, and answers which backups
 * a folder holds and whose they are. ListBackups goes through the dated folders and has
 * readManifest fetch each manifest, either from a process-wide store of those read before or from
 * the disk through manifestOf, which refuses the whole manifest when one of its checked parts is
 * malformed. The store is shared between callers under its own lock, which is not held while a
 * file is read. ListBackups sorts the newest first; newestUpTo, InRestoreOrder and the OfOffice
 * that takes a list count on that order.
 */
#include "backup/BackupManifest.h"
#include "backup/BackupFiles.h"
#include "core/FileHelpers.h"
#include "core/OfficeIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <map>
#include <ctime>
#include <sys/stat.h>

namespace backup {

const QString Program = QStringLiteral("Orvalis");
const QString ManifestName = QStringLiteral("manifest.json");
const QString PhotosName = QStringLiteral("PHOTOS");
const QString SharedName = QStringLiteral("Orvalis.shared-photos");
// The first capture is the time that namedForItsTime reads; the optional suffix of one to three
// digits tells apart folders of the same second, as in "Orvalis_2024-03-05_141500_2".
const QRegularExpression FinalName(QStringLiteral("^Orvalis_(\\d{4}-\\d{2}-\\d{2}_\\d{6})(_\\d{1,3})?$"));
// The same names with an ending that FinalName does not accept, so ListBackups passes such folders
// over.
const QRegularExpression LeftoverName(QStringLiteral("^Orvalis_\\d{4}-\\d{2}-\\d{2}_\\d{6}(_\\d{1,3})?\\.(partial|removing)$"));
// Lowercase hex only. manifestOf holds the checksums of parts and photos to it as well, and since
// a shared copy's name becomes part of a path in photoPath, this also keeps slashes and dots out
// of it.
const QRegularExpression SharedCopyName(QStringLiteral("^[0-9a-f]{64}$"));

namespace {
constexpr int ManifestVersion = 1;
// 16 MiB; a larger file is refused by its size alone, before it is opened.
constexpr qint64 ManifestLimit = 16 << 20;

// Manifests read before, by path. A backup's manifest is written once and never changed, and one
// backup asks for the folder's list several times (the backup, the keeping rules, the schedule's
// newest, the re-check), each of which read every manifest again. One read before is given again
// only while its file is the very one read then: the same device, inode, size, time of change and
// time of status change (which every write, rename or setting of the times renews), and only
// when that last change was in an earlier tick of the system's clock than the read, so that a
// write in the same tick can not hide behind unchanged times.
struct ManifestSeen
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 changed = 0, statusChanged = 0;
    // Empty when the file was read and refused, so that a refusal is remembered too and the file
    // is not parsed again while unchanged.
    std::optional<BackupManifest> manifest;
};
// Enough for the backups the keeping rules keep of most offices; an office of many photos, whose
// manifests are large, reads the rest each time as before.
constexpr qint64 ManifestsKeptBytes = qint64(8) << 20;
// The map is ordered by path, so the manifests of one backup folder stand together and can be gone
// through as a range. The lock guards both the map and the sum.
struct ManifestsSeen
{
    QMutex lock;
    std::map<QString, ManifestSeen> byPath;
    // The sum of `size` over the entries in the map: file sizes, not the memory they take.
    // Whatever adds or erases an entry must change it too.
    qint64 bytes = 0;
};
ManifestsSeen& manifestsSeen()
{
    static ManifestsSeen seen;
    return seen;
}

// Tests for equality, not for newer: a file put back with older times counts as changed as well.
bool sameManifestFile(const ManifestSeen& seen, const struct stat& st)
{
    return seen.device == st.st_dev && seen.inode == st.st_ino && seen.size == st.st_size && seen.changed == nanoseconds(st.st_mtim)
           && seen.statusChanged == nanoseconds(st.st_ctim);
}

// Declared here because readManifest, which stands before its body, calls it.
std::optional<BackupManifest> manifestOf(const QByteArray& bytes);
void forgetManifestsBut(const QString& backupFolder, const QSet<QString>& there);
} // namespace

// Sizes and counts go out as doubles, which hold whole numbers exactly up to 2^53. The order of
// the values inside the part and photo arrays is the format itself: manifestOf reads them by
// position.
QByteArray toJson(const BackupManifest& m)
{
    QJsonArray files;
    for (const BackupFile& f : m.files) {
        QJsonObject o{{QStringLiteral("role"), f.role}, {QStringLiteral("name"), f.name}, {QStringLiteral("size"), double(f.size)},
                      {QStringLiteral("sha256"), f.sha256}};
        // The two keys are left out for a plain file; manifestOf takes the presence of "chunkSize"
        // as the sign of a packed one.
        if (f.chunkSize > 0) {
            QJsonArray chunks;
            for (const BackupChunk& c : f.chunks)
                chunks.append(QJsonArray{c.sha256, double(c.packed)});
            o.insert(QStringLiteral("chunkSize"), double(f.chunkSize));
            o.insert(QStringLiteral("chunks"), chunks);
        }
        files.append(o);
    }
    // A photo in the backup's own folder has five values, the third empty and the checksum last; a
    // shared one has four, as its shared name is its checksum. The time of change is text because
    // nanoseconds since 1970, about 1.7e18, are past the 2^53 (about 9e15) that a JSON number
    // keeps exactly.
    QJsonArray photos;
    for (const BackupPhoto& p : m.photos)
        photos.append(p.shared.isEmpty() ? QJsonArray{p.name, double(p.size), QString(), QStringLiteral("0"), p.sha256}
                                         : QJsonArray{p.name, double(p.size), p.shared, QString::number(p.changed)});
    QJsonObject o{{QStringLiteral("program"), Program},
                       {QStringLiteral("format"), ManifestVersion},
                       {QStringLiteral("time"), m.time.toString(Qt::ISODate)},
                       {QStringLiteral("station"), m.station},
                       {QStringLiteral("stationCode"), m.stationCode},
                       {QStringLiteral("office"), m.office},
                       {QStringLiteral("officeIdentity"), m.identity},
                       {QStringLiteral("place"), m.place},
                       {QStringLiteral("user"), m.user},
                       {QStringLiteral("version"), m.version},
                       {QStringLiteral("schema"), m.schema},
                       {QStringLiteral("kind"), m.kind},
                       {QStringLiteral("counts"), QJsonObject{{QStringLiteral("estates"), double(m.estates)},
                                                              {QStringLiteral("requests"), double(m.requests)},
                                                              {QStringLiteral("clients"), double(m.clients)},
                                                              {QStringLiteral("appointments"), double(m.appointments)}}},
                       {QStringLiteral("files"), files},
                       {QStringLiteral("photos"), photos}};
    // Left out when nothing is missing; the reader then gets 0 and an empty folder name.
    if (m.photosMissing > 0) {
        o.insert(QStringLiteral("photosMissing"), double(m.photosMissing));
        o.insert(QStringLiteral("photosFolder"), m.photosFolder);
    }
    if (!m.lacks.isEmpty())
        o.insert(QStringLiteral("lacks"), QJsonArray::fromStringList(m.lacks));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// The manifest of a folder, when it is one of the program's; whatever else lies there is nothing.
std::optional<BackupManifest> readManifest(const QString& folder)
{
    const QString path = inFolder(folder, ManifestName);
    struct stat st;
    // `st` filled here is what the stored entry and, later, the opened file are compared with.
    if (kindAt(path, &st) != Kind::File || st.st_size > ManifestLimit)
        return std::nullopt;
    ManifestsSeen& seen = manifestsSeen();
    {
        // Held for the lookup alone; the caller gets a copy. Two threads may therefore read the
        // same file at once, and the later one replaces the entry of the earlier.
        const QMutexLocker locked(&seen.lock);
        if (const auto at = seen.byPath.find(path); at != seen.byPath.end() && sameManifestFile(at->second, st))
            return at->second.manifest;
    }
    // Taken before the file is opened, so a change made after the read gets a time no earlier than
    // this and differs from the stored one. The coarse clock is used because a precise one could
    // already be ahead of the stamp of a write in the same tick.
    struct timespec before {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &before);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    struct stat read;
    // Asked of the open file, so it must come before close. A length other than what was read
    // means the file was growing or being cut meanwhile.
    const bool whole = ::fstat(f.handle(), &read) == 0 && bytes.size() == read.st_size;
    f.close();
    // Parsed and returned whether or not it may be stored; the tests below decide only about the
    // store.
    std::optional<BackupManifest> m = manifestOf(bytes);
    // Kept only when what was read is the file that was looked at, last changed before the read began.
    ManifestSeen entry{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), std::nullopt};
    // The comparison with `read` catches another file put at this path between the first look and
    // the open.
    if (whole && sameManifestFile(entry, read) && entry.statusChanged < nanoseconds(before)) {
        const QMutexLocker locked(&seen.lock);
        // The old entry goes first, taking off its own size, which may differ from the new file's.
        if (const auto at = seen.byPath.find(path); at != seen.byPath.end()) {
            seen.bytes -= at->second.size;
            seen.byPath.erase(at);
        }
        // Past the limit the whole store is emptied rather than its oldest entries: with 7 MiB
        // held, a manifest of 2 MiB leaves only itself. One above 8 MiB empties it and is not
        // stored either.
        if (seen.bytes + st.st_size > ManifestsKeptBytes) {
            seen.byPath.clear();
            seen.bytes = 0;
        }
        if (st.st_size <= ManifestsKeptBytes) {
            // A copy, since `m` is still to be returned.
            entry.manifest = m;
            seen.byPath.emplace(path, std::move(entry));
            seen.bytes += st.st_size;
        }
    }
    return m;
}

namespace {
// Forgets what was read of the folder's backups that are no longer there.
void forgetManifestsBut(const QString& backupFolder, const QSet<QString>& there)
{
    ManifestsSeen& seen = manifestsSeen();
    // The closing slash keeps a folder "/b/one" from also matching the manifests under
    // "/b/one-old".
    const QString prefix = backupFolder.endsWith(QLatin1Char('/')) ? backupFolder : backupFolder + QLatin1Char('/');
    const QMutexLocker locked(&seen.lock);
    // Starts at the first path not before the prefix and ends at the first without it. The step is
    // made in the body, because erase already gives the next entry.
    for (auto at = seen.byPath.lower_bound(prefix); at != seen.byPath.end() && at->first.startsWith(prefix);) {
        if (!there.contains(at->first)) {
            seen.bytes -= at->second.size;
            at = seen.byPath.erase(at);
        } else {
            ++at;
        }
    }
}

// Text fields that are missing are left empty and missing counts become 0, but a bad time, name,
// checksum or part list refuses the manifest as a whole, so callers never get a half-read one.
std::optional<BackupManifest> manifestOf(const QByteArray& bytes)
{
    // Broken JSON gives an empty object, which the test of the program's name then refuses.
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (o.value(QStringLiteral("program")).toString() != Program || o.value(QStringLiteral("format")).toInt() != ManifestVersion)
        return std::nullopt;
    BackupManifest m;
    m.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODate);
    // The order of the list rests on this time, so a manifest without a valid one can not be
    // placed.
    if (!m.time.isValid())
        return std::nullopt;
    m.station = o.value(QStringLiteral("station")).toString();
    m.stationCode = o.value(QStringLiteral("stationCode")).toString();
    m.office = o.value(QStringLiteral("office")).toString();
    m.identity = o.value(QStringLiteral("officeIdentity")).toString();
    m.place = o.value(QStringLiteral("place")).toString();
    m.user = o.value(QStringLiteral("user")).toString();
    m.version = o.value(QStringLiteral("version")).toString();
    m.schema = o.value(QStringLiteral("schema")).toInt();
    m.kind = o.value(QStringLiteral("kind")).toString();
    const QJsonObject counts = o.value(QStringLiteral("counts")).toObject();
    m.estates = qint64(counts.value(QStringLiteral("estates")).toDouble());
    m.requests = qint64(counts.value(QStringLiteral("requests")).toDouble());
    m.clients = qint64(counts.value(QStringLiteral("clients")).toDouble());
    m.appointments = qint64(counts.value(QStringLiteral("appointments")).toDouble());
    // The real folder is not known here; any folder will do to test whether a name stays inside
    // it.
    const QString dummyFolder = QStringLiteral("/");
    for (const QJsonValue& v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        BackupFile file{f.value(QStringLiteral("role")).toString(), f.value(QStringLiteral("name")).toString(),
                        qint64(f.value(QStringLiteral("size")).toDouble()), f.value(QStringLiteral("sha256")).toString(), 0, {}};
        // A name that leads out of the backup's folder is no name of ours.
        if (FileInFolder(dummyFolder, file.name).isEmpty() || file.size < 0)
            return std::nullopt;
        if (f.contains(QStringLiteral("chunkSize"))) {
            // Parts of a size no version wrote, or not as many as the file's size needs, are no manifest of ours.
            file.chunkSize = qint64(f.value(QStringLiteral("chunkSize")).toDouble());
            // 4 KiB to 64 MiB. The lower bound also keeps the division below from being by zero.
            if (file.chunkSize < 4096 || file.chunkSize > (qint64(64) << 20))
                return std::nullopt;
            for (const QJsonValue& c : f.value(QStringLiteral("chunks")).toArray()) {
                const QJsonArray pair = c.toArray();
                // Values missing from the array read as an empty text and 0, and the next test
                // refuses both.
                BackupChunk chunk{pair.at(0).toString(), qint64(pair.at(1).toDouble())};
                if (!SharedCopyName.match(chunk.sha256).hasMatch() || chunk.packed <= 0)
                    return std::nullopt;
                file.chunks.push_back(chunk);
            }
            // The size divided by the part's size, rounded up: 10000 bytes in parts of 4096 need
            // (10000 + 4095) / 4096 = 3, and an empty file needs none.
            if (qint64(file.chunks.size()) != (file.size + file.chunkSize - 1) / file.chunkSize)
                return std::nullopt;
        }
        m.files.push_back(file);
    }
    for (const QJsonValue& v : o.value(QStringLiteral("photos")).toArray()) {
        const QJsonArray p = v.toArray();
        BackupPhoto photo{p.at(0).toString(), qint64(p.at(1).toDouble()), p.at(2).toString(), p.at(3).toString().toLongLong(),
                          p.at(4).toString()};
        // Gives a shared photo the checksum its four values do not repeat, so later code can read
        // `sha256` for both kinds.
        if (!photo.shared.isEmpty())
            photo.sha256 = photo.shared;
        // An empty checksum passes here, as photos in earlier backups have none; one that is given
        // must have the right form.
        if (FileInFolder(dummyFolder, photo.name).isEmpty()
            || (!photo.shared.isEmpty() && !SharedCopyName.match(photo.shared).hasMatch())
            || (!photo.sha256.isEmpty() && !SharedCopyName.match(photo.sha256).hasMatch()))
            return std::nullopt;
        m.photos.push_back(photo);
    }
    // The "appointments" file may be absent; these two may not.
    if (!m.file(QStringLiteral("main")) || !m.file(QStringLiteral("user")))
        return std::nullopt;
    m.photosMissing = qMax(qint64(0), qint64(o.value(QStringLiteral("photosMissing")).toDouble()));
    m.photosFolder = o.value(QStringLiteral("photosFolder")).toString();
    // A part named in no form this program writes still says the office was not whole.
    for (const QJsonValue& v : o.value(QStringLiteral("lacks")).toArray())
        m.lacks << (v.isString() && !v.toString().isEmpty() ? v.toString() : QStringLiteral("?"));
    return m;
}
} // namespace

// Where a backup's photo lies: its shared copy, or the backup's own folder.
QString photoPath(const BackupEntry& entry, const BackupPhoto& photo)
{
    // The shared folder lies beside the dated folders: for "/b/Orvalis_2024-03-05_141500" it is
    // "/b/Orvalis.shared-photos". The parent is found from `entry.path`, which must therefore not
    // end in a slash.
    return photo.shared.isEmpty() ? FileInFolder(inFolder(entry.path, PhotosName) + QLatin1Char('/'), photo.name)
                                  : inFolder(inFolder(QFileInfo(entry.path).absolutePath(), SharedName), photo.shared);
}

// Needs the entries newest first, as it stops at the first that fits. The pointer leads into
// `entries` and holds only while that vector is neither changed nor destroyed; null when none
// fits.
const BackupEntry* newestUpTo(const std::vector<BackupEntry>& entries, const QDateTime& now)
{
    for (const BackupEntry& e : entries)
        if (e.manifest.time <= now && namedForItsTime(e))
            return &e;
    return nullptr;
}

bool namedForItsTime(const BackupEntry& entry)
{
    const QRegularExpressionMatch m = FinalName.match(entry.name);
    if (!m.hasMatch())
        return false;
    // "yyyy-MM-dd_HHmmss", read by position: the keeping rules ask this of every backup.
    const QStringView n = m.capturedView(1);
    // In "2024-03-05_141500" the year starts at 0, the month at 5, the day at 8, the hour at 11,
    // the minute at 13 and the second at 15.
    const auto at = [&](int from, int length) { return n.mid(from, length).toInt(); };
    const QDate date(at(0, 4), at(5, 2), at(8, 2));
    const QTime time(at(11, 2), at(13, 2), at(15, 2));
    const QDateTime t = entry.manifest.time;
    // Compares calendar and clock fields, not moments, and drops milliseconds, which the name does
    // not carry. An impossible date such as 2024-02-31 makes an invalid QDate and matches no
    // manifest.
    return date == t.date() && time == QTime(t.time().hour(), t.time().minute(), t.time().second());
}

} // namespace backup

using namespace backup;

// Appointments alone do not count as records.
bool HoldsRecords(const BackupManifest& m)
{
    return m.estates > 0 || m.requests > 0 || m.clients > 0;
}

QString LacksText(const BackupManifest& m)
{
    QStringList parts;
    for (const QString& part : m.lacks) {
        // All that follows the first colon, cut to 200 characters so that a damaged manifest can
        // not flood a message: "table:estates" gives "estates".
        const QString name = part.section(u':', 1).left(200);
        if (part.startsWith(u"table:"))
            parts << QStringLiteral("τον πίνακα \"%1\"").arg(name);
        else if (part.startsWith(u"column:"))
            parts << QStringLiteral("τη στήλη \"%1\"").arg(name);
        else if (part == u"schema:user")
            parts << QStringLiteral("το σχήμα \"user\" του προγράμματος");
        else
            parts << QStringLiteral("μέρος του προγράμματος που δεν κατονομάζεται");
    }
    // Several parts of unknown form give the same phrase, which is then told once.
    parts.removeDuplicates();
    if (parts.isEmpty())
        return QString();
    // A whole schema lost names dozens of tables: the first few tell what it is.
    constexpr int Named = 5;
    // With seven parts, five are named and the text ends in "και άλλα 2".
    const QString more = parts.size() > Named ? QStringLiteral(" και άλλα %1").arg(parts.size() - Named) : QString();
    return QStringLiteral("χωρίς ") + parts.mid(0, Named).join(QStringLiteral(", ")) + more;
}

QString TakenByAndKind(const BackupManifest& m)
{
    const QString lacks = LacksText(m);
    const bool before = m.kind == QStringLiteral("before-restore");
    if (lacks.isEmpty())
        return before ? TakenBy(m) + QStringLiteral(" (πριν από επαναφορά)") : TakenBy(m);
    // The three texts are put in by one call of arg, so a "%2" inside a station's or a user's name
    // stays as it is.
    return QStringLiteral("%1 (%2%3)").arg(TakenBy(m), before ? QStringLiteral("πριν από την επαναφορά — ") : QString(), lacks);
}

// Both tests are needed: a backup without an identity but of a newer schema is nobody's, not an
// early one.
bool OfEarlierVersion(const BackupManifest& m)
{
    return m.identity.isEmpty() && m.schema < IdentitySchemaVersion;
}

// The first thing that both sides have decides, even when it says no: differing identities are not
// outweighed by the same place, nor differing places by the same name.
bool OfOffice(const BackupManifest& m, const BackupOffice& office)
{
    if (!m.identity.isEmpty() && !office.identity.isEmpty())
        return m.identity == office.identity || (!office.former.isEmpty() && m.identity == office.former);
    // Reached when at least one side has no identity. A backup that has one goes on, to be matched
    // with an office that has none by place, code or name.
    if (m.identity.isEmpty() && !OfEarlierVersion(m))
        return false;
    if (!m.place.isEmpty() && !office.place.isEmpty())
        return m.place == office.place;
    const auto same = [](const QString& a, const QString& b) { return !a.isEmpty() && a == b; };
    return same(m.stationCode, office.stationCode) || same(m.office, office.name);
}

// Expects `all` newest first. Where there is nothing to look up, or the office has no identity to
// compare with, the manifest is judged by itself.
bool OfOffice(const BackupEntry& e, const std::vector<BackupEntry>& all, const BackupOffice& office)
{
    if (!OfEarlierVersion(e.manifest) || e.manifest.stationCode.isEmpty() || office.identity.isEmpty())
        return OfOffice(e.manifest, office);
    // Newest first: the nearest later backup of the station is the last one met before it.
    const BackupManifest* later = nullptr;
    // For a backup of Monday, with later ones of its station on Wednesday (identity X) and
    // Thursday (identity Y), the walk meets Thursday, then Wednesday, and stops at Monday: X is
    // taken, the nearest in time.
    for (const BackupEntry& o : all) {
        if (o.manifest.time <= e.manifest.time)
            break;
        if (o.manifest.stationCode == e.manifest.stationCode && !o.manifest.identity.isEmpty())
            later = &o.manifest;
    }
    // The later manifest is judged whole in place of this one, with its own place and names, not
    // only its identity.
    return OfOffice(later ? *later : e.manifest, office);
}

QString OfficeOf(const BackupManifest& m)
{
    if (!m.office.isEmpty())
        return QStringLiteral("«%1»").arg(m.office);
    return m.identity.isEmpty() ? QStringLiteral("χωρίς όνομα") : QStringLiteral("χωρίς όνομα, ταυτότητα %1").arg(m.identity);
}

// The prefixes keep a station code from being taken for an office's name spelled alike. Backups
// with none of the three all share the key "name:".
QString OfficeKey(const BackupManifest& m)
{
    return !m.identity.isEmpty() ? m.identity
           : !m.stationCode.isEmpty() ? QStringLiteral("station:") + m.stationCode
                                       : QStringLiteral("name:") + m.office;
}

// Says only that a comparison is possible, not how it ends: with it a caller can tell another
// office's backup from one about which nothing is known.
bool TellsOffice(const BackupManifest& m, const BackupOffice& office)
{
    const auto both = [](const QString& a, const QString& b) { return !a.isEmpty() && !b.isEmpty(); };
    return both(m.identity, office.identity) || both(m.place, office.place) || both(m.stationCode, office.stationCode)
           || both(m.office, office.name);
}

QString TakenBy(const BackupManifest& m)
{
    return m.user.isEmpty() ? m.station : QStringLiteral("%1, χρήστης %2").arg(m.station, m.user);
}

QString BackupTimeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Gives the first file of the role, or null. The pointer leads into `files`, so it does not
// outlive the manifest or a change of that vector.
const BackupFile* BackupManifest::file(const QString& role) const
{
    for (const BackupFile& f : files)
        if (f.role == role)
            return &f;
    return nullptr;
}

// Adds the sizes of the databases as they are unpacked; photos are not in it.
qint64 BackupManifest::totalSize() const
{
    qint64 total = 0;
    for (const BackupFile& f : files)
        total += f.size;
    return total;
}

std::vector<BackupEntry> ListBackups(const QString& backupFolder)
{
    std::vector<BackupEntry> entries;
    const QDir dir(backupFolder);
    QSet<QString> manifests;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString path = dir.filePath(name);
        if (!FinalName.match(name).hasMatch() || kindAt(path) != Kind::Folder)
            continue;
        // Noted before the reading, so that a folder whose manifest is refused is still known as
        // present and its stored refusal is not forgotten.
        manifests.insert(inFolder(path, ManifestName));
        if (std::optional<BackupManifest> m = readManifest(path))
            entries.push_back({path, name, std::move(*m)});
    }
    // Uses the path as QDir spells it, because the stored paths were built from it; the caller's
    // spelling could differ, by a closing slash for one.
    forgetManifestsBut(dir.path(), manifests);
    // Backups of the same second are ordered by name as text, the later first, so "…_3" comes
    // before "…_2" and the order does not depend on how the folder was read.
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.manifest.time != b.manifest.time ? a.manifest.time > b.manifest.time : a.name > b.name;
    });
    return entries;
}

// Empty also when every backup is dated after `now` or is not named for its time.
std::optional<QDateTime> NewestBackupTime(const QString& backupFolder, const QDateTime& now)
{
    const std::vector<BackupEntry> entries = ListBackups(backupFolder);
    if (const BackupEntry* newest = newestUpTo(entries, now))
        return newest->manifest.time;
    return std::nullopt;
}

std::vector<BackupEntry> InRestoreOrder(const std::vector<BackupEntry>& entries, const QDateTime& now)
{
    std::vector<BackupEntry> ordered = entries;
    // Stable, so each part keeps its newest-first order: at 12:00, backups of 15:00, 11:00 and
    // 10:00 become 11:00, 10:00, 15:00.
    std::stable_partition(ordered.begin(), ordered.end(), [&](const BackupEntry& e) { return e.manifest.time <= now; });
    return ordered;
}

QString FutureBackupText()
{
    return QStringLiteral("με ημερομηνία μεταγενέστερη από την τρέχουσα (ελέγξτε το ρολόι του υπολογιστή)");
}
