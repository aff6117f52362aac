#pragma once
// Stations take turns at a folder office's write lock. The engine's own waiting is not fair: a
// station that has just saved takes the lock again at once while the others sleep, and on a busy
// machine a save could wait its whole busy timeout behind the same few stations. Beside each
// database file a queue file ("<file>-queue", made by the first station that has to wait) holds a
// ticket for every station waiting for it. Until a station has waited long (a fifth of a second),
// any station that finds the lock free may take it, which keeps the lock busy; from then on the
// stations that waited that long are served in the order they came, before anyone else. A ticket
// lives while its station holds a byte-range lock on it, which the system lets go of however the
// station ends; nothing else read from the file is trusted, so a cut, foreign or garbled queue file
// delays nobody, and an unusable one leaves the engine's own waiting in place. The station that
// takes the lock leaves its name in the file, which a waiting station tells its user. A station
// that waits long only to read (its start, a list) takes a ticket too: the saving ones served in
// turn would otherwise leave it no moment of the file.

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct QueueFile;

// Called on the waiting thread, about every 50 ms, once a wait for a write lock has lasted
// `afterMs`: the station that holds the lock ("" when unknown) and how long the wait has lasted.
// Returning false ends the wait as if the busy timeout had passed. Once the wait it was told of
// ends, however, it is called once more with -1 (a window it showed goes). Set once by the program;
// a test may set a shorter threshold. An empty function calls nothing.
void SetWriterWaitObserver(std::function<bool(const QString& station, int waitedMs)> observer, int afterMs = 2000);
// The observer set, and from how long into a wait it is called: the office server's wait tells it too.
std::function<bool(const QString& station, int waitedMs)> WriterWaitObserver(int* afterMs = nullptr);
// How long a first ticket whose station makes no tries holds the others up before they pass it;
// 0 for the program's own. A test makes it longer than any wait, to show a ticket was not waited for.
void SetWriterStallMs(int ms);
// How this station names itself to the others: its host and account unless set.
void SetWriterStationName(const QString& name);
QString WriterStationName();
// A station as a waiting one names it to its user.
QString WriterStationName(const QString& station, const QString& user);

// The waiting of one connection of the engine: its busy handler and the queues of its files.
class WriterWait
{
public:
    WriterWait() = default;
    ~WriterWait();
    WriterWait(const WriterWait&) = delete;
    WriterWait& operator=(const WriterWait&) = delete;

    // Becomes the busy handler of `db`, every wait lasting at most `timeoutMs`.
    void Install(sqlite3* db, int timeoutMs);
    // A read of a connection that holds no lock, once it has waited long, queues with the writers
    // of this file (the connection's own): the stations that save in turn would otherwise keep the
    // file's lock from it to the end of its wait.
    void QueueReadsAt(const QString& databasePath) { m_readPath = databasePath; }
    // The statement that waited to read has had its answer: its place in the queue goes.
    void ReadEnded()
    {
        if (m_reading)
            m_reading.reset();
    }

    // One claim of a file's write lock: queues behind the stations that wait for it, and while the
    // engine finds it busy waits for its turn. Taken() once the lock is held.
    class Turn
    {
    public:
        Turn(WriterWait& wait, const QString& databasePath);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        void Taken();

    private:
        friend class WriterWait;
        struct Read {};
        // A read that has waited `waitedMs` already, queued at once.
        Turn(WriterWait& wait, const QString& databasePath, Read, qint64 waitedMs);
        qint64 waited() const { return m_before + m_since.elapsed(); }
        WriterWait& m_wait;
        QString m_path;
        std::shared_ptr<QueueFile> m_file;
        bool m_made = false;
        QElapsedTimer m_since;
        QElapsedTimer m_observed;
        int m_slot = -1;
        quint64 m_ticket = 0;
        quint32 m_tries = 0;
        bool m_long = false;   // served in turn: it waited long
        bool m_reads = false;  // waits to read
        // Its connection holds a lock of another file already: a read waits for that one, so it
        // is not waited for in turn.
        bool m_holding = false;
        qint64 m_before = 0;   // waited before it was queued
        bool m_over = false;   // the timeout passed or the user gave up
        // The first ticket as last seen, to pass one whose station stopped trying.
        int m_headSlot = -1;
        quint64 m_headTicket = 0;
        quint32 m_headTries = 0;
        QElapsedTimer m_headSince;
        std::vector<std::pair<int, quint64>> m_passed;
    };

private:
    static int busy(void* self, int count);
    int busyTurn(Turn& turn, int count);
    // Waits until no station that waited long comes before this one; false when the wait is over.
    bool awaitHead(Turn& turn);
    bool stillWaiting(Turn& turn);

    int m_timeoutMs = 10000;
    sqlite3* m_db = nullptr;
    Turn* m_turn = nullptr;
    QElapsedTimer m_plainSince;
    QString m_readPath;
    QHash<QString, std::shared_ptr<QueueFile>> m_files;
    std::unique_ptr<Turn> m_reading;   // the read that waits in turn
};
