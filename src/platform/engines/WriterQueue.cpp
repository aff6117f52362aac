#include "platform/engines/WriterQueue.h"
#include "platform/files/FileModes.h"
#include "platform/engines/ProgramPresence.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file: the holder's name, then the tickets, each its own region a waiter locks while it waits.
constexpr off_t HeaderSize = 256;
constexpr int Slots = 32;
constexpr off_t SlotSize = 64;
// A ticket: its mark, its number's check, its number, its station's tries, whether it waited long,
// whether it waits to read.
constexpr int SlotBytes = 22;
constexpr off_t FileSize = HeaderSize + Slots * SlotSize;
constexpr char HolderMark[4] = {'O', 'W', 'H', '1'};
constexpr char TicketMark[4] = {'O', 'W', 'T', '1'};
constexpr int NameBytes = int(HeaderSize) - 10;
// How often a waiter looks at the queue, and the first ticket at the lock.
constexpr int PollMs = 4;
constexpr int HeadPollUs = 1000;
// A first ticket whose station stopped trying (a computer put to sleep, a station stopped in a
// debugger) keeps its lock but makes no tries: after this long the others pass it.
constexpr int DefaultStallMs = 1500;
std::atomic<int> StallMs = DefaultStallMs;
constexpr int ObserveEveryMs = 50;
// Until some station has waited this long, whoever finds the lock free takes it: handing the lock
// to a sleeping station in turn would leave it idle until that one wakes, which on a busy machine
// costs more than the save. A station that has waited this long is served in turn.
constexpr int LongWaitMs = 200;

off_t slotOffset(int slot)
{
    return HeaderSize + slot * SlotSize;
}

quint32 fnv(const char* data, size_t size, quint32 seed = 2166136261u)
{
    quint32 h = seed;
    for (size_t i = 0; i < size; ++i) {
        h ^= quint8(data[i]);
        h *= 16777619u;
    }
    return h;
}

template <typename T>
T readAt(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void writeAt(char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

bool setLock(int fd, short type, off_t start, off_t length)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    int rc;
    do {
        rc = ::fcntl(fd, F_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Held by another process: a lock of this process never shows here, its own threads are told apart
// by QueueFile::own.
bool lockedElsewhere(int fd, off_t start, off_t length)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (::fcntl(fd, F_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

struct Observer
{
    std::mutex lock;
    std::function<bool(const QString&, int)> fn;
    int afterMs = 2000;
    QString name;
};

Observer& observer()
{
    static auto* o = new Observer;   // waits may end after the statics are gone
    return *o;
}

// A copy, called without the lock: the program's window lets its clicks in while it is called.
std::function<bool(const QString&, int)> currentObserver(int* afterMs = nullptr)
{
    Observer& o = observer();
    std::lock_guard<std::mutex> guard(o.lock);
    if (afterMs)
        *afterMs = o.afterMs;
    return o.fn;
}

void sleepUs(int us)
{
    ::usleep(useconds_t(us));
}

} // namespace

// One queue file as this process holds it. fcntl locks belong to the process and go with any close
// of the file, so every connection of the process shares one descriptor, kept while any uses it.
struct QueueFile
{
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::mutex threads;           // the process's own waiters, which the file's locks do not tell apart
    quint32 own = 0;              // the slots this process holds
    quint64 ownTicket[Slots] = {};
    bool ownLong[Slots] = {};
    bool ownReads[Slots] = {};
    ~QueueFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

struct Live
{
    int slot;
    quint64 ticket;
    quint32 tries;
    bool waitedLong;
    bool reads;   // a station that waits to read, not to write
};

// The queue held for a look or a change: the process's threads, then the other stations, each for
// a moment only. ok() false when the file's lock could not be had in time: the queue is then passed by.
class Held
{
public:
    explicit Held(QueueFile& f) : m_file(f), m_threads(f.threads)
    {
        for (int i = 0; i < 2000; ++i) {
            if (setLock(f.fd, F_WRLCK, 0, 1)) {
                m_ok = true;
                return;
            }
            if (errno != EAGAIN && errno != EACCES)
                return;
            sleepUs(200);
        }
    }
    ~Held()
    {
        if (m_ok)
            setLock(m_file.fd, F_UNLCK, 0, 1);
    }
    bool ok() const { return m_ok; }

private:
    QueueFile& m_file;
    std::lock_guard<std::mutex> m_threads;
    bool m_ok = false;
};

// The live tickets. A ticket counts only while a station holds its region; what the file says of a
// region nobody holds, or says unreadably, is ignored.
std::vector<Live> scan(QueueFile& f)
{
    std::vector<Live> live;
    char buffer[FileSize] = {};
    const ssize_t n = ::pread(f.fd, buffer, sizeof buffer, 0);
    for (int s = 0; s < Slots; ++s) {
        if (f.own & (1u << s)) {
            live.push_back({s, f.ownTicket[s], 0, f.ownLong[s], f.ownReads[s]});
            continue;
        }
        const off_t at = slotOffset(s);
        if (n < at + SlotBytes)
            continue;
        const char* p = buffer + at;
        if (std::memcmp(p, TicketMark, 4) != 0)
            continue;
        const quint64 ticket = readAt<quint64>(p + 8);
        if (readAt<quint32>(p + 4) != fnv(p + 8, 8) || ticket == 0)
            continue;
        if (!lockedElsewhere(f.fd, at, SlotSize))
            continue;
        live.push_back({s, ticket, readAt<quint32>(p + 16), p[20] != 0, p[21] != 0});
    }
    return live;
}

bool before(const Live& a, const Live& b)
{
    return a.ticket != b.ticket ? a.ticket < b.ticket : a.slot < b.slot;
}

std::mutex registryLock;
QHash<QString, std::weak_ptr<QueueFile>>& registry()
{
    static auto* r = new QHash<QString, std::weak_ptr<QueueFile>>;
    return *r;
}

// The queue of the database file, opened without following a link or hanging on a pipe; null when
// there is none to be had (a read-only folder, something else in its place). Made only by a station
// that has to wait: an office whose stations never met has none.
std::shared_ptr<QueueFile> openQueue(const QString& databasePath, bool make)
{
    const QString path = QFileInfo(databasePath).absoluteFilePath() + QStringLiteral("-queue");
    const QByteArray native = QFile::encodeName(path);
    struct stat now;
    const bool exists = ::stat(native.constData(), &now) == 0;
    std::lock_guard<std::mutex> guard(registryLock);
    if (auto known = registry().value(path).lock(); known && exists && known->dev == now.st_dev && known->ino == now.st_ino)
        return known;
    if (!exists && !make)
        return nullptr;
    const int fd = ::open(native.constData(), O_RDWR | (make ? O_CREAT : 0) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return nullptr;
    auto f = std::make_shared<QueueFile>();
    f->fd = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    // Every account of the office's group waits in it, as in the databases.
    if (st.st_uid == ::geteuid())
        FileModes::Of(databasePath).apply(fd, false);
    registry().insert(path, f);
    return f;
}

// A ticket behind every live one; with `onlyBehindLongWaits`, none unless a station waited long.
bool take(QueueFile& f, bool onlyBehindLongWaits, bool reads, int& slot, quint64& ticket)
{
    Held held(f);
    if (!held.ok())
        return false;
    const std::vector<Live> live = scan(f);
    if (onlyBehindLongWaits && std::none_of(live.begin(), live.end(), [](const Live& l) { return l.waitedLong; }))
        return false;
    quint64 last = 0;
    for (const Live& l : live)
        last = std::max(last, l.ticket);
    // A foreign number at the end of the range: tickets start again, and the slot decides among equals.
    const quint64 mine = last >= (quint64(1) << 62) ? last : last + 1;
    for (int s = 0; s < Slots; ++s) {
        if (f.own & (1u << s))
            continue;
        if (!setLock(f.fd, F_WRLCK, slotOffset(s), SlotSize))
            continue;
        char p[SlotBytes] = {};
        std::memcpy(p, TicketMark, 4);
        writeAt<quint64>(p + 8, mine);
        writeAt<quint32>(p + 4, fnv(p + 8, 8));
        p[21] = reads ? 1 : 0;
        if (::pwrite(f.fd, p, sizeof p, slotOffset(s)) != ssize_t(sizeof p)) {
            setLock(f.fd, F_UNLCK, slotOffset(s), SlotSize);
            return false;
        }
        f.own |= 1u << s;
        f.ownTicket[s] = mine;
        f.ownLong[s] = false;
        f.ownReads[s] = reads;
        slot = s;
        ticket = mine;
        return true;
    }
    return false;   // every slot taken: this one waits as the engine does
}

void release(QueueFile& f, int slot)
{
    std::lock_guard<std::mutex> threads(f.threads);
    const char zero[SlotBytes] = {};
    (void)!::pwrite(f.fd, zero, sizeof zero, slotOffset(slot));
    setLock(f.fd, F_UNLCK, slotOffset(slot), SlotSize);
    f.own &= ~(1u << slot);
    f.ownTicket[slot] = 0;
    f.ownLong[slot] = false;
    f.ownReads[slot] = false;
}

QString readHolder(QueueFile& f)
{
    char p[HeaderSize] = {};
    if (::pread(f.fd, p, sizeof p, 0) < 10 || std::memcmp(p, HolderMark, 4) != 0)
        return {};
    const quint16 length = readAt<quint16>(p + 8);
    if (length > NameBytes || readAt<quint32>(p + 4) != fnv(p + 10, length, length))
        return {};
    return QString::fromUtf8(p + 10, length);
}

void writeHolder(QueueFile& f, const QString& name)
{
    QByteArray bytes = name.toUtf8();
    for (QString cut = name; bytes.size() > NameBytes; bytes = cut.toUtf8())
        cut.chop(1);
    char p[HeaderSize] = {};
    std::memcpy(p, HolderMark, 4);
    writeAt<quint16>(p + 8, quint16(bytes.size()));
    std::memcpy(p + 10, bytes.constData(), size_t(bytes.size()));
    writeAt<quint32>(p + 4, fnv(p + 10, size_t(bytes.size()), quint32(bytes.size())));
    // One write the readers check: a torn one reads as no name, never as another's.
    (void)!::pwrite(f.fd, p, size_t(10 + bytes.size()), 0);
}

} // namespace

void SetWriterStallMs(int ms)
{
    StallMs = ms > 0 ? ms : DefaultStallMs;
}

void SetWriterWaitObserver(std::function<bool(const QString& station, int waitedMs)> fn, int afterMs)
{
    Observer& o = observer();
    std::lock_guard<std::mutex> guard(o.lock);
    o.fn = std::move(fn);
    o.afterMs = afterMs;
}

std::function<bool(const QString&, int)> WriterWaitObserver(int* afterMs)
{
    return currentObserver(afterMs);
}

void SetWriterStationName(const QString& name)
{
    Observer& o = observer();
    std::lock_guard<std::mutex> guard(o.lock);
    o.name = name;
}

QString WriterStationName()
{
    {
        Observer& o = observer();
        std::lock_guard<std::mutex> guard(o.lock);
        if (!o.name.isEmpty())
            return o.name;
    }
    return WriterStationName(ThisStation(), ThisUser());
}

QString WriterStationName(const QString& station, const QString& user)
{
    return QStringLiteral("%1 (χρήστης %2)").arg(station, user);
}

// ---------------------------------------------------------------- WriterWait

WriterWait::~WriterWait() = default;

void WriterWait::Install(sqlite3* db, int timeoutMs)
{
    m_db = db;
    m_timeoutMs = std::max(timeoutMs, 0);
    sqlite3_busy_handler(db, timeoutMs > 0 ? &WriterWait::busy : nullptr, this);
}

int WriterWait::busy(void* self, int count)
{
    auto* w = static_cast<WriterWait*>(self);
    // A new wait: a read that waited in turn before has had its answer.
    if (count == 0)
        w->ReadEnded();
    if (w->m_turn)
        return w->busyTurn(*w->m_turn, count);
    // Any other wait (a commit waiting for readers, a read during another's commit): as the
    // engine's own timeout waits.
    static constexpr int Delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    if (count == 0)
        w->m_plainSince.start();
    const qint64 waited = w->m_plainSince.elapsed();
    const qint64 left = w->m_timeoutMs - waited;
    if (left <= 0)
        return 0;
    // A read that has waited long, by a connection holding no lock that anyone could wait for:
    // in turn from now on.
    if (waited >= LongWaitMs && !w->m_readPath.isEmpty() && sqlite3_txn_state(w->m_db, nullptr) == SQLITE_TXN_NONE) {
        w->m_reading.reset(new Turn(*w, w->m_readPath, Turn::Read{}, waited));
        return w->busyTurn(*w->m_reading, count);
    }
    const int delay = Delays[std::min<size_t>(size_t(count), std::size(Delays) - 1)];
    sleepUs(int(std::min<qint64>(delay, left)) * 1000);
    return 1;
}

bool WriterWait::stillWaiting(Turn& turn)
{
    if (turn.m_over)
        return false;
    const qint64 waited = turn.waited();
    if (waited >= m_timeoutMs) {
        turn.m_over = true;
        return false;
    }
    int afterMs = 0;
    const auto fn = currentObserver(&afterMs);
    // What the observer shows and cancels is a save: a read waits as it always did, to its timeout.
    if (!fn || turn.m_reads || waited < afterMs
        || (turn.m_observed.isValid() && !turn.m_observed.hasExpired(ObserveEveryMs)))
        return true;
    turn.m_observed.start();
    if (!fn(turn.m_file ? readHolder(*turn.m_file) : QString(), int(waited))) {
        turn.m_over = true;
        return false;
    }
    return true;
}

bool WriterWait::awaitHead(Turn& turn)
{
    for (;;) {
        if (!turn.m_long && turn.waited() >= LongWaitMs) {
            // Served in turn from now on: the others see it and let it pass.
            std::lock_guard<std::mutex> threads(turn.m_file->threads);
            const char flag = 1;
            if (::pwrite(turn.m_file->fd, &flag, 1, slotOffset(turn.m_slot) + 20) == 1) {
                turn.m_long = true;
                turn.m_file->ownLong[turn.m_slot] = true;
            }
        }
        std::vector<Live> live;
        {
            Held held(*turn.m_file);
            if (!held.ok())
                return stillWaiting(turn);
            live = scan(*turn.m_file);
        }
        // Only those that waited long are served in turn; the station passed for having stopped trying is not.
        // Reads do not wait for each other, and one that holds a lock waits for none.
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [&](const Live& l) {
                                      return !l.waitedLong
                                          || (l.reads && (turn.m_reads || turn.m_holding)
                                              && !(l.slot == turn.m_slot && l.ticket == turn.m_ticket))
                                          || std::find(turn.m_passed.begin(), turn.m_passed.end(), std::make_pair(l.slot, l.ticket))
                                          != turn.m_passed.end();
                                  }),
                   live.end());
        const auto head = std::min_element(live.begin(), live.end(), before);
        if (head == live.end() || (head->slot == turn.m_slot && head->ticket == turn.m_ticket))
            return true;
        if (!stillWaiting(turn))
            return false;
        const Live seen = *head;
        if (seen.slot != turn.m_headSlot || seen.ticket != turn.m_headTicket || seen.tries != turn.m_headTries) {
            turn.m_headSlot = seen.slot;
            turn.m_headTicket = seen.ticket;
            turn.m_headTries = seen.tries;
            turn.m_headSince.start();
        } else if (turn.m_headSince.hasExpired(StallMs)
                   && !(turn.m_file->own & (1u << seen.slot))) {
            turn.m_passed.emplace_back(seen.slot, seen.ticket);
            continue;
        }
        // Those further back look less often: on a share every look is a round trip to the server.
        const Live mine{turn.m_slot, turn.m_ticket, 0, true, turn.m_reads};
        const auto ahead = std::count_if(live.begin(), live.end(), [&](const Live& l) { return before(l, mine); });
        sleepUs(int(std::clamp<qint64>(ahead, 1, 10)) * PollMs * 1000);
    }
}

int WriterWait::busyTurn(Turn& turn, int count)
{
    if (!stillWaiting(turn))
        return 0;
    if (!turn.m_file && !turn.m_made) {
        turn.m_made = true;
        turn.m_file = openQueue(turn.m_path, true);
        if (turn.m_file)
            m_files.insert(turn.m_path, turn.m_file);
    }
    if (turn.m_file && turn.m_slot < 0 && !take(*turn.m_file, false, turn.m_reads, turn.m_slot, turn.m_ticket))
        turn.m_slot = -1;
    if (!turn.m_file || turn.m_slot < 0) {
        sleepUs(2000);
        return 1;
    }
    QElapsedTimer behind;
    behind.start();
    if (!awaitHead(turn))
        return 0;
    if (!turn.m_long) {
        // Nobody waited long: tried again soon, as any station may.
        sleepUs(std::min(1 << std::min(count, 3), 4) * 1000);
        return 1;
    }
    // The first in the queue: its tries show the others it is still there.
    ++turn.m_tries;
    (void)!::pwrite(turn.m_file->fd, &turn.m_tries, sizeof turn.m_tries, slotOffset(turn.m_slot) + 16);
    if (behind.elapsed() < 1)
        sleepUs(HeadPollUs);
    return 1;
}

WriterWait::Turn::Turn(WriterWait& wait, const QString& databasePath) : m_wait(wait), m_path(databasePath)
{
    m_since.start();
    m_wait.ReadEnded();
    m_holding = m_wait.m_db && sqlite3_txn_state(m_wait.m_db, nullptr) != SQLITE_TXN_NONE;
    m_wait.m_turn = this;
    // Kept by the connection between its claims, so the file stays open.
    m_file = openQueue(databasePath, false);
    if (m_file)
        m_wait.m_files.insert(databasePath, m_file);
    // A station waited long already: behind it, rather than in before it.
    if (m_file && take(*m_file, true, false, m_slot, m_ticket) && !m_wait.awaitHead(*this))
        m_over = true;
}

WriterWait::Turn::Turn(WriterWait& wait, const QString& databasePath, Read, qint64 waitedMs)
    : m_wait(wait), m_path(databasePath), m_reads(true), m_before(waitedMs)
{
    m_since.start();
    m_wait.m_turn = this;
    // The first read that waits long makes the queue, as the first save that waits does.
    m_made = true;
    m_file = openQueue(databasePath, true);
    if (m_file)
        m_wait.m_files.insert(databasePath, m_file);
}

WriterWait::Turn::~Turn()
{
    if (m_file && m_slot >= 0)
        release(*m_file, m_slot);
    m_wait.m_turn = nullptr;
    if (!m_observed.isValid())
        return;
    if (const auto fn = currentObserver())
        fn(QString(), -1);
}

void WriterWait::Turn::Taken()
{
    if (!m_file)
        return;
    writeHolder(*m_file, WriterStationName());
    if (m_slot >= 0) {
        release(*m_file, m_slot);
        m_slot = -1;
    }
}
