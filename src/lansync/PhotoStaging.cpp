/*
 * Gets a replayed photo's file into the office folder around the storing of its row. Stage copies
 * the file over and remembers the outcome by row id, Find and AsideNote let the caller read it,
 * and Finish then keeps the files of stored rows and takes the others away. Notes in the journal's
 * lan_sync table record what is under way, so that SettleEarlierRun can clean up after a run that
 * broke off. PutAsideStored works through photos the office already held: it compares them with
 * the local ones and renames a local file that differs.
 */
#include "lansync/PhotoStaging.h"
#include "core/FileHelpers.h"
#include "core/PhotosFolder.h"
#include "core/SystemHelpers.h"
#include "lansync/LanReplayError.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

bool writeWhole(int fd, const char* data, qsizetype size, int& error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// As much as `size` bytes, fewer only at the end of the file; -1 with errno on an error.
ssize_t readFull(int fd, char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// The office's photo, read for a compare on a thread of its own, one step at a time. While a step
// runs, `wait` is called every tenth of a second; false leaves the step behind: it ends on its own
// whenever the share answers, and the descriptor goes with the last of the two to let it go.
class ShareRead
{
public:
    using Knob = std::function<int(const QString& file, ShareStep step)>;

    ShareRead(const QString& file, Knob knob) : m_state(std::make_shared<State>())
    {
        m_state->file = file;
        m_state->knob = std::move(knob);
    }

    bool Open(const std::function<bool()>& wait)
    {
        return run(wait, [](State& s) {
            // O_NONBLOCK keeps open from hanging on a pipe that has no writer; whatever is not a
            // regular file is then turned away as EISDIR.
            s.fd = ::open(QFile::encodeName(s.file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            struct stat st {};
            if (s.fd < 0 || ::fstat(s.fd, &st) != 0)
                s.error = errno;
            else if (!S_ISREG(st.st_mode))
                s.error = EISDIR;
            else
                s.size = st.st_size;
        });
    }

    // The next part of the file, empty at its end; nullopt when `wait` gave up on it.
    std::optional<QByteArray> Read(size_t size, const std::function<bool()>& wait)
    {
        if (!run(wait, [size](State& s) {
                if ((s.error = s.knob ? s.knob(s.file, ShareStep::Read) : 0) != 0)
                    return;
                s.part.resize(qsizetype(size));
                const ssize_t n = readFull(s.fd, s.part.data(), size);
                if (n < 0)
                    s.error = errno;
                // After an error the part is empty, just as at the end of the file, so the caller
                // has to ask Error before it uses the part.
                s.part.resize(std::max<qsizetype>(0, n));
            }))
            return std::nullopt;
        return m_state->part;
    }

    int Error() const { return m_state->error; }
    qint64 Size() const { return m_state->size; }

private:
    // Owned jointly by the ShareRead and the thread of the running step, so a step left behind
    // still has valid memory to write into when the ShareRead is gone. Steps run one at a time and
    // the future orders their writes before the caller's reads, so no lock is needed.
    struct State
    {
        QString file;
        Knob knob;
        int fd = -1;
        int error = 0;
        qint64 size = 0;
        QByteArray part;
        ~State()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };

    // Returns false when wait gave up. The thread may then still write into the state, so Error,
    // Size and Read must not be used afterwards; compare throws at that point. A step that ends
    // within the first 100 ms never calls wait.
    bool run(const std::function<bool()>& wait, std::function<void(State&)> step)
    {
        std::promise<void> finished;
        std::future<void> ready = finished.get_future();
        // Detached, since joining would make the window wait for a stalled share after all.
        std::thread([state = m_state, step = std::move(step), finished = std::move(finished)]() mutable {
            step(*state);
            finished.set_value();
        }).detach();
        while (ready.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (!wait())
                return false;
        return true;
    }

    std::shared_ptr<State> m_state;
};

} // namespace

PhotoStaging::PhotoStaging(Database& journal, Database& officeMain, QString localPhotos, QString officePhotos,
                           const PhotoShareKnobs& knobs, Progress progress)
    : m_journal(journal), m_officeMain(officeMain), m_localPhotos(std::move(localPhotos)), m_officePhotos(std::move(officePhotos)),
      m_knobs(knobs), m_progress(std::move(progress))
{
}

QString PhotoStaging::stageFile(const QString& name) const
{
    const QString file = FileInFolder(m_officePhotos, name);
    return file.isEmpty() ? file : file + PhotoCopySuffix();
}

bool PhotoStaging::officeNames(const QString& name)
{
    return m_officeMain.Scalar(u"SELECT COUNT(*) FROM est_images WHERE img_name=?"_s, {name}).toLongLong() > 0;
}

// Returns 0 to go on or an errno value to fail with; without a hook each step goes on.
int PhotoStaging::shareStep(const QString& file, ShareStep step)
{
    return m_knobs.OfficeShare ? m_knobs.OfficeShare(file, step) : 0;
}

void PhotoStaging::removeNote(qint64 rowid)
{
    m_journal.Execute(u"DELETE FROM %1 WHERE rowid=?"_s.arg(m_journal.Qualified(u"lan_sync"_s)), {rowid});
}

// Points into m_staged, so the result must not be held across a call of Stage or Finish.
const PhotoStaging::Staged* PhotoStaging::Find(qint64 rowid) const
{
    const auto it = m_staged.constFind(rowid);
    return it == m_staged.cend() ? nullptr : &*it;
}

// Leaves no entry when there is no usable photo here, a held entry when the office has the name
// already, an entry with a marker when the copy is in place, or one with a failure text. A failed
// copy is not thrown; its text waits in the entry.
void PhotoStaging::Stage(qint64 rowid, qint32 imageId)
{
    auto rs = m_journal.OpenRecordset(u"SELECT img_name FROM %1 WHERE img_id=?"_s.arg(m_journal.Qualified(u"est_images"_s)), {imageId});
    if (rs->isEOF())
        return;
    const QString name = NullToEmpty(rs->Fields(0)).toString();
    const QString local = FileInFolder(m_localPhotos, name);
    const QString office = FileInFolder(m_officePhotos, name);
    // A name that leads out of a photo folder, or a photo missing here, is the row's copy to tell of.
    if (name.isEmpty() || local.isEmpty() || office.isEmpty() || !QFileInfo(local).isFile())
        return;
    Staged photo;
    photo.name = name;
    // A photo never changes under its name: one the office holds already is its own, and only the
    // record changes. Other bytes here are not sent over it; they go aside once the row is stored.
    if (const QFileInfo held(office); held.exists() || held.isSymLink()) {
        photo.held = true;
        m_staged.insert(rowid, photo);
        return;
    }
    // The note goes into the journal before the first byte goes to the office, so a run that
    // breaks off leaves a name for SettleEarlierRun to clean up. Its obj_action of 1 is read back
    // there as ownName being true.
    m_journal.Execute(u"INSERT INTO %1 (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, obj_order) "
                      "VALUES (0, ?, ?, 0, 1, 0, 0)"_s.arg(m_journal.Qualified(u"lan_sync"_s)),
                      {name, StagedPhotoKind});
    photo.marker = m_journal.LastInsertId();
    const QString stage = stageFile(name);
    QString why = copyToOffice(local, stage);
    if (why.isEmpty()) {
        // The copy lies in the photo's own folder under another name, so rename puts the whole
        // file in place in one step and no half-written photo shows under the real name.
        int error = shareStep(office, ShareStep::Rename);
        if (error == 0 && ::rename(QFile::encodeName(stage).constData(), QFile::encodeName(office).constData()) != 0)
            error = errno;
        if (error != 0) {
            why = SystemErrorText(error);
            QFile::remove(stage);
        }
    }
    // Nothing of the copy is kept, so the note goes too. Marker 0 tells drop and Finish that there
    // is nothing to undo.
    if (!why.isEmpty()) {
        photo.failure = u"Η φωτογραφία \"%1\" δεν μπόρεσε να αντιγραφεί στον φάκελο \"%2\": %3."_s.arg(name, m_officePhotos, why);
        removeNote(photo.marker);
        photo.marker = 0;
    }
    m_staged.insert(rowid, photo);
}

// Gives the statement and its values without running them. SettleEarlierRun takes such a note as
// proof that the row was stored, so it must not be written for a row that was not.
std::optional<std::pair<QString, QVariantList>> PhotoStaging::AsideNote(qint64 rowid) const
{
    const Staged* photo = Find(rowid);
    if (!photo || !photo->held)
        return std::nullopt;
    return std::pair{u"INSERT INTO %1 (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, obj_order) "
                     "VALUES (0, ?, ?, 0, 1, 0, 0)"_s.arg(m_journal.Qualified(u"lan_sync"_s)),
                     QVariantList{photo->name, AsidePhotoKind}};
}

// With rowids 4 and 5 and only 4 stored, 4 loses its note and keeps its file, while 5 goes through
// drop. Rows without an entry are passed over, and each handled entry leaves m_staged.
void PhotoStaging::Finish(const QList<qint64>& rowids, const QList<qint64>& stored)
{
    for (const qint64 rowid : rowids) {
        const auto it = m_staged.constFind(rowid);
        if (it == m_staged.cend())
            continue;
        if (!stored.contains(rowid))
            drop(*it);
        else if (it->marker != 0)
            removeNote(it->marker);
        m_staged.erase(it);
    }
}

// Returns an empty text on success, else the reason for the user, with the partial target removed.
// `why` holds a finished reason, `error` an errno value that is turned into text at the end.
QString PhotoStaging::copyToOffice(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return u"δεν διαβάστηκε σε αυτόν τον υπολογιστή (%1)"_s.arg(SystemErrorText(errno));
    struct stat info {};
    const qint64 size = ::fstat(in, &info) == 0 ? qint64(info.st_size) : 0;
    const QByteArray path = QFile::encodeName(target);
    // What a stopped copy of this photo may have left; a link planted there is not followed.
    ::unlink(path.constData());
    int error = shareStep(target, ShareStep::Open);
    const int out = error ? -1 : ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (!error && out < 0)
        error = errno;
    QString why;
    if (out >= 0) {
        QElapsedTimer steady;
        steady.start();
        const auto now = [&] { return m_knobs.PhotoClock ? m_knobs.PhotoClock() : steady.elapsed(); };
        const qint64 started = now();
        // The time allowed grows with the file: 5,000,000 bytes at a slowest speed of 100,000
        // bytes per second add 50,000 ms to the fixed part. A size that could not be read counts
        // as 0, and a speed of 0 as 1, which avoids a division by zero.
        const qint64 patience = m_knobs.PhotoPatienceMs + size * 1000 / std::max<qint64>(1, m_knobs.SlowestShareBytesPerSecond);
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = u"δεν διαβάστηκε σε αυτόν τον υπολογιστή (%1)"_s.arg(SystemErrorText(errno));
                break;
            }
            if (n == 0)
                break;
            if ((error = shareStep(target, ShareStep::Write)) != 0 || !writeWhole(out, buffer.data(), n, error))
                break;
            // The window stays alive while a large photo crosses a slow share.
            if (m_progress)
                m_progress(QString(), -1, -1);
            if (now() - started > patience) {
                why = u"ο φάκελος δεχόταν το αρχείο τόσο αργά που η αντιγραφή σταμάτησε· ελέγξτε τη σύνδεση με τον φάκελο"_s;
                break;
            }
        }
        // The share's confirmation that the whole file is on its disk.
        if (why.isEmpty() && !error && (error = shareStep(target, ShareStep::Confirm)) == 0 && ::fsync(out) != 0)
            error = errno;
        // A network share may report a failed write only at close, so its result counts unless an
        // earlier error is already held.
        if (::close(out) != 0 && why.isEmpty() && !error)
            error = errno;
    }
    ::close(in);
    if (why.isEmpty() && error)
        why = SystemErrorText(error);
    if (!why.isEmpty())
        ::unlink(path.constData());
    return why;
}

// The note is deleted last: if the program stops between these steps, it is still there and the
// next SettleEarlierRun does them again. The file under the photo's own name goes only if ownName
// is set and no office record names it.
void PhotoStaging::drop(const Staged& photo)
{
    if (photo.marker == 0)
        return;   // nothing of it was left
    QFile::remove(stageFile(photo.name));
    if (photo.ownName && !officeNames(photo.name))
        QFile::remove(FileInFolder(m_officePhotos, photo.name));
    removeNote(photo.marker);
}

// Has to run before the first Stage of a run, because it takes every staged note in the journal
// for a leftover.
void PhotoStaging::SettleEarlierRun()
{
    auto rs = m_journal.OpenRecordset(u"SELECT rowid, obj_uid, obj_id, obj_action FROM %1 WHERE obj_type=?"_s.arg(
                                          m_journal.Qualified(u"lan_sync"_s)),
                                      {StagedPhotoKind});
    for (; !rs->isEOF(); rs->MoveNext()) {
        Staged photo;
        photo.marker = rs->Fields(0).toLongLong();
        photo.name = NullToEmpty(rs->Fields(1)).toString();
        // An action of 2 limits the clean-up to the unfinished copy; the file under the photo's
        // own name is then left alone.
        photo.ownName = rs->Fields(3).toLongLong() != 2;
        // A note that names no file of the office's folder touches nothing there.
        if (FileInFolder(m_officePhotos, photo.name).isEmpty()) {
            removeNote(photo.marker);
            continue;
        }
        // Whatever the run left that no record names goes; a photo a record names stays, and a
        // row still in the journal finds it there.
        drop(photo);
    }
    // The rows of these were stored before the run stopped.
    PutAsideStored();
}

void PhotoStaging::PutAsideStored(const std::function<void()>& back)
{
    std::vector<std::pair<qint64, QString>> notes;
    for (auto rs = m_journal.OpenRecordset(u"SELECT rowid, obj_uid FROM %1 WHERE obj_type=? ORDER BY rowid"_s.arg(
                                               m_journal.Qualified(u"lan_sync"_s)),
                                           {AsidePhotoKind});
         !rs->isEOF(); rs->MoveNext())
        notes.emplace_back(rs->Fields(0).toLongLong(), NullToEmpty(rs->Fields(1)).toString());
    for (const auto& [rowid, name] : notes) {
        putAside(name, back);
        // Reached also when a photo could not be read, so that comparison is not tried again. A
        // stop throws out of putAside before this line, and the note stays for the next run.
        removeNote(rowid);
    }
}

// Reads the local file directly and the office's through ShareRead, chunk by chunk. An unreadable
// side comes back as a result with `error` set; a stop asked for by the user is thrown as
// LanReplayError instead. Different sizes settle it before any content is read.
PhotoStaging::Compared PhotoStaging::compare(const QString& local, const QString& office, const QString& name, int& error)
{
    const int a = ::open(QFile::encodeName(local).constData(), O_RDONLY | O_CLOEXEC);
    if (a < 0) {
        error = errno;
        return Compared::LocalUnreadable;
    }
    const auto closeLocal = qScopeGuard([a] { ::close(a); });
    struct stat first {};
    if (::fstat(a, &first) != 0) {
        error = errno;
        return Compared::LocalUnreadable;
    }
    const qint64 size = first.st_size;
    const auto kib = [](qint64 bytes) { return int(std::min<qint64>(bytes / 1024, INT_MAX)); };
    qint64 done = 0;
    // The office's side is read on a thread of its own: a share that stalls inside one read holds
    // that thread, never the window, which goes on painting and hears its stop.
    const auto stopped = [&] {
        return u"Ο συγχρονισμός σταμάτησε κατά τη σύγκριση της φωτογραφίας \"%1\" με αυτήν του γραφείου· η "
               "φωτογραφία του υπολογιστή έμεινε όπως ήταν, στο \"%2\"."_s.arg(name, local);
    };
    const auto waited = [&] {
        if (m_knobs.StopAsked && m_knobs.StopAsked())
            return false;
        if (m_progress)
            m_progress(QString(), kib(done), -1);
        return true;
    };
    ShareRead share(office, m_knobs.OfficeShare);
    if (!share.Open(waited))
        throw LanReplayError(ObjectKind::Image, QString(), stopped());
    if (share.Error()) {
        error = share.Error();
        return Compared::OfficeUnreadable;
    }
    if (share.Size() != size)
        return Compared::Differ;
    constexpr size_t Chunk = 256 * 1024;
    std::vector<char> one(Chunk);
    if (m_progress)
        m_progress(u"Σύγκριση της φωτογραφίας \"%1\" με αυτήν του γραφείου..."_s.arg(name), 0, std::max(1, kib(size)));
    for (;;) {
        // Asked here as well, since `waited` runs only when a step on the share takes longer than
        // 100 ms.
        if (m_knobs.StopAsked && m_knobs.StopAsked())
            throw LanReplayError(ObjectKind::Image, QString(), stopped());
        const ssize_t n = readFull(a, one.data(), Chunk);
        if (n < 0) {
            error = errno;
            return Compared::LocalUnreadable;
        }
        const std::optional<QByteArray> other = share.Read(Chunk, waited);
        if (!other)
            throw LanReplayError(ObjectKind::Image, QString(), stopped());
        if (share.Error()) {
            error = share.Error();
            return Compared::OfficeUnreadable;
        }
        if (other->size() != n || std::memcmp(one.data(), other->constData(), size_t(n)) != 0)
            return Compared::Differ;
        // A short part is the end of both files: 300 KiB are read as 256 and 44, and the second
        // part ends the loop. Exactly 256 KiB take one more round, with n at 0.
        if (n == 0 || size_t(n) < Chunk)
            return Compared::Same;
        done += n;
        if (m_progress)
            m_progress(QString(), kib(done), -1);
    }
}

void PhotoStaging::putAside(const QString& name, const std::function<void()>& back)
{
    const QString local = FileInFolder(m_localPhotos, name);
    const QString office = FileInFolder(m_officePhotos, name);
    if (local.isEmpty() || office.isEmpty() || !QFileInfo(local).isFile())
        return;
    int error = 0;
    const Compared compared = compare(local, office, name, error);
    if (back)
        back();
    switch (compared) {
    case Compared::Same: return;
    case Compared::OfficeUnreadable:
        m_unreadable << u"Η φωτογραφία \"%1\" του γραφείου (\"%2\") δεν διαβάστηκε (%3), και δεν συγκρίθηκε με αυτήν του υπολογιστή: "
                        "η φωτογραφία του υπολογιστή έμεινε όπως ήταν, στο \"%4\"."_s.arg(name, office, SystemErrorText(error), local);
        return;
    case Compared::LocalUnreadable:
        m_unreadable << u"Η φωτογραφία \"%1\" του υπολογιστή (\"%2\") δεν διαβάστηκε (%3), και δεν συγκρίθηκε με αυτήν του γραφείου: "
                        "έμεινε όπως ήταν."_s.arg(name, local, SystemErrorText(error));
        return;
    case Compared::Differ: break;
    }
    // Beside the photo on this computer, under a name no record names: the copy back brings the
    // office's file under the photo's own name.
    const QString base = FileBaseName(name), extension = FileExtension(name);
    QString aside;
    for (int n = 1;; ++n) {
        // Takes the first free name: "-laptop", then "-laptop2" and so on. m_localPhotos is joined
        // to the name directly, so it has to end with a separator.
        aside = m_localPhotos + base + (n == 1 ? u"-laptop"_s : u"-laptop%1"_s.arg(n)) + extension;
        if (!QFileInfo(aside).exists() && !QFileInfo(aside).isSymLink())
            break;
    }
    // rename would silently replace an existing target, which is why the loop above also looks for
    // links that point nowhere.
    if (::rename(QFile::encodeName(local).constData(), QFile::encodeName(aside).constData()) != 0) {
        m_keptAside << u"Η φωτογραφία \"%1\" του γραφείου διαφέρει από αυτήν του υπολογιστή: έμεινε του γραφείου, και του "
                       "υπολογιστή έμεινε όπως ήταν στο \"%2\"."_s.arg(name, local);
        return;
    }
    m_keptAside << u"Η φωτογραφία \"%1\" του γραφείου διαφέρει από αυτήν του υπολογιστή: έμεινε του γραφείου, και του "
                   "υπολογιστή φυλάχτηκε στο \"%2\"."_s.arg(name, aside);
}
