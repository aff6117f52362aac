#pragma once
// Which programs have the databases of a folder open, whatever their host, user or process. Each
// running Orvalis and Brinomel holds a file of its own in the folder of the databases it opens
// ("<program>.station.<station>.<user>.<pid>", its station, user and program written inside) under
// a shared lock, which the system lets go of however the run ends. A restore holds the folder's
// restore lock while it checks and swaps the files; a program that starts meanwhile takes that lock
// shared for a moment before it announces itself, so it waits for the restore and never slips in
// between the check and the swap. A backup holds it shared while it reads the files (RestoreGate),
// so that no swap renames them under it. The files get the databases' group and modes, so that
// every account of the office's group sees every other's.

#include <QList>
#include <QString>
#include <functional>
#include <memory>

struct RunningProgram
{
    QString program, station, user;
    QString file;
    // "ΣΤΑΘΜΟΣ-1 (χρήστης maria, Orvalis)": how a message names it.
    QString describe() const;
};

class ProgramPresence
{
public:
    // While a restore holds the folder, `waiting` is called about every 100 ms with what the restore
    // wrote of itself; returning false gives up (held() is then false, and error() says why). Without
    // it, waits as long as the restore lasts. Station and user default to this host and account.
    ProgramPresence(const QString& folder, const QString& program, const std::function<bool(const QString& holder)>& waiting = {},
                    const QString& station = {}, const QString& user = {});
    ~ProgramPresence();
    ProgramPresence(const ProgramPresence&) = delete;
    ProgramPresence& operator=(const ProgramPresence&) = delete;
    bool held() const { return m_fd >= 0; }
    // Greek, naming the file: why the program could not announce itself.
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
};

// What holds an office's place closed to the programs that start: the folder's restore lock, or a
// server's gate (ServerPresence.h).
enum class GateWork { Restore, Move };
// What the holder leaves for the programs that wait: "ΣΤΑΘΜΟΣ-1 (χρήστης maria, μεταφορά του
// γραφείου)". Station and user default to this host and account.
QString GateHolderText(GateWork work, const QString& station = {}, const QString& user = {});
// Such a text as a waiting program tells it, in Greek: "μια μεταφορά του γραφείου, από τον σταθμό
// ΣΤΑΘΜΟΣ-1 (χρήστης maria)"; a text of another form (an older version's) is named as it stands.
QString DescribeGateHolder(const QString& holder);

// Why a program that could not announce itself opens nothing, for the user: `error` names the file.
QString NotAnnouncedText(const QString& folder, const QString& error);

// The programs announced in `folder` and running now, but for this process's own announcements;
// only those of the given programs when any are named.
QList<RunningProgram> RunningPrograms(const QString& folder, const QStringList& programs = {});
// The files of announcements whose program has ended (a program killed leaves its file); only who
// holds the restore lock exclusively calls it, for no program can announce itself meanwhile. A
// program that starts while nobody holds it clears them too.
void RemoveEndedPresences(const QString& folder);

// How long a program waits for another's hold on the office's files (a restore, a backup reading
// them) or on the backup folder before it gives up: longer than any of them lasts.
constexpr int LockWaitMs = 10 * 60 * 1000;

// The folder's restore lock, held exclusively by one restore (or a move, or a swap's renames); let
// go of when the object goes or the process ends. A process holds each folder's lock through one
// descriptor, whatever it holds it as (this lock, RestoreGate), and counts its holders: taken again
// on the thread that holds it, it is held already (a restore's own steps: its backup of what was
// there, its swap); taken on the thread that holds only the gate, the gate becomes this lock until
// it goes (a cut swap finished by whoever found it while reading the files). Another thread of the
// process is waited for as another process is.
class RestoreLock
{
public:
    // Refused at once while another restore holds the lock; waits up to `waitMs` while backups hold
    // it shared, calling `waiting` about every 50 ms once that takes longer than a second; false
    // from it gives up. `who` is what a waiting program reads of the restore.
    RestoreLock(const QString& folder, const QString& who, int waitMs = LockWaitMs, const std::function<bool()>& waiting = {});
    ~RestoreLock();
    RestoreLock(const RestoreLock&) = delete;
    RestoreLock& operator=(const RestoreLock&) = delete;
    bool held() const { return m_held; }
    QString holder() const { return m_holder; }   // when another restore holds it
    QString error() const { return m_error; }     // Greek, when the lock file is unusable

private:
    bool m_held = false;
    QString m_folder;
    QString m_holder;
    QString m_error;
};

// The folder's restore lock held shared for as long as the object lives, by a backup while it reads
// the files: a restore (or a swap) waits for it, and one running is waited for up to `waitMs`.
// Held at once on a thread of the process that holds it already, but for another thread's restore.
class RestoreGate
{
public:
    RestoreGate(const QString& folder, int waitMs);
    ~RestoreGate();
    RestoreGate(const RestoreGate&) = delete;
    RestoreGate& operator=(const RestoreGate&) = delete;
    bool held() const { return m_held; }
    bool failed() const { return !m_error.isEmpty(); }
    QString holder() const { return m_holder; }   // the running restore, when not held
    QString error() const { return m_error; }     // Greek, when the lock file is unusable

private:
    bool m_held = false;
    QString m_folder;
    Qt::HANDLE m_thread = nullptr;
    QString m_holder;
    QString m_error;
};

// Whether a file of that name (no folder) is one of the announcements or the restore lock, which no
// other writer may ever replace.
bool IsPresenceFileName(const QString& fileName);

// This host's name and this account's name, as the announcements give them.
QString ThisStation();
QString ThisUser();
