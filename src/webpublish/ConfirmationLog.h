#pragma once
// The site's confirmations on the disk, a line each, written as each reply comes in and synced
// before the next post goes (with that post's own line when it has one: one sync a post). A run
// that ends without storing them in the database (a crash, a power cut, a killed program) leaves
// them here, and the next run stores them first: nothing the site took is sent to it again but the
// one post whose reply had not been written yet.
//
// One file beside the databases, held by one run at a time through a lock that the system drops
// with the process. Its first line names the log; the database notes how far each log is stored,
// in the same transaction as what it stores, so a line is never stored twice, even when the file
// could not be cut back afterwards. What the file holds is trusted no further than it checks out:
// a file that is not a log of this database, or too big to be one, is not read and is kept aside;
// a line that does not check out is not used, and the file is kept aside after the others are
// stored; a last line cut short is the one whose writing the crash interrupted.
//
// A post that the site would refuse to take twice (an add) is noted before it goes. When no line
// confirms it, the run was killed between the site's reply and its line, or the reply never came:
// the post is in doubt, and what the site holds settles it. A doubt is carried to the new file
// each time the file is cut back, until it is settled.
//
// Each line names the state of the thing as the post carried it and the web epoch of then: a
// confirmation marks published only a thing still in that state, and nothing from before a web
// reset. A log of the older form names neither: its lines are taken as doubts.

#include "webpublish/WebPublishStore.h"

#include <QList>
#include <QString>
#include <optional>

class ConfirmationLog
{
public:
    // The largest log a run can leave: a few thousand confirmations.
    static constexpr qint64 MaxBytes = 1 << 20;

    ConfirmationLog() = default;
    ~ConfirmationLog();
    ConfirmationLog(const ConfirmationLog&) = delete;
    ConfirmationLog& operator=(const ConfirmationLog&) = delete;

    // What taking the log found.
    struct Found
    {
        QList<Confirmed> unstored;   // written by a run that did not store them
        QList<Confirmed> inDoubt;    // posts no line confirms, and lines of the older form
        qint64 through = 0;          // the number of the last line among them
        bool damaged = false;        // lines that do not check out (a cut last line aside)
        bool foreign = false;        // not a log of this database, or too big to be one
        bool notAFile = false;       // a link or some other special file: not followed
        QString keptAside;           // where the file was kept aside ("" when it was not)
    };
    // Takes the log at path for this run and reads what it holds; a file that is not a log of this
    // database is kept aside and a new log begun. False when another run holds the log or it can
    // not be written: the run then stores each confirmation at once.
    bool Take(const QString& path, Found& found);
    QString Path() const { return m_path; }
    QString Uid() const { return m_uid; }
    // The number of the last line written.
    qint64 Last() const { return m_last; }
    // Writes the lines; they reach the disk with the next Sync or Posting. False when the writing
    // failed: the log is let go, and what it holds stays for the next run. A confirmation settles the
    // doubt on its thing.
    bool Append(const QList<Confirmed>& confirmed);
    // Syncs what was written since the last sync; called before each post goes. False when that
    // failed (the log is let go) or the log is not held.
    bool Sync();
    // A post in doubt until its reply is in (Answered) or, when none comes (Unanswered), until a
    // later confirmation or Settled. Its line is synced with the lines written before it.
    bool Posting(const Confirmed& post);
    void Answered() { m_inFlight.reset(); }
    void Unanswered();
    // Doubts to carry from file to file until they are settled.
    void Carry(const QList<Confirmed>& doubts);
    void Settled(const Confirmed& doubt);
    const QList<Confirmed>& Doubts() const { return m_doubts; }
    // The lines through Last() are stored: the file is cut back to its first line; one found
    // damaged is kept aside as it is instead, and a new log begun.
    void Stored(Found* found = nullptr);
    // Lets the file go, as it stands, with what was written synced.
    void Release();

    // Line numbers from here on begin a new log: the counter never runs out.
    static constexpr qint64 RenumberAt = qint64(1) << 62;

private:
    bool begin();
    bool setAside(Found& found);
    // Writes the lines, synced at once or left for the next sync.
    bool write(const QByteArray& lines, bool sync = true);
    // The lines of the carried doubts and of the post in flight, numbered on.
    bool writeCarried();
    QByteArray numbered(char kind, const Confirmed& c);
    qint64 m_headerBytes = 0;
    qint64 m_last = 0;
    bool m_olderForm = false;
    bool m_unsynced = false;
    int m_fd = -1;
    QString m_path;
    QString m_uid;
    QList<Confirmed> m_doubts;
    std::optional<Confirmed> m_inFlight;
};
