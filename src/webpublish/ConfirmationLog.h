#pragma once
// The site's confirmations on the disk, a line each, written as each reply comes in. A run that
// ends without storing them in the database (a crash, a power cut, a killed program) leaves them
// here, and the next run stores them first.
//
// One file beside the databases, held by one run at a time through a lock that the system drops
// with the process. Its first line names the log; the database notes how far each log is stored,
// in the same transaction as what it stores, so a line is never stored twice, even when the file
// could not be cut back afterwards. What the file holds is trusted no further than it checks out:
// a file that is not a log of this database, or too big to be one, is not read and is kept aside;
// a line that does not check out is not used, and the file is kept aside after the others are
// stored; a last line cut short is the one whose writing the crash interrupted.
//
// A post that the site would refuse to take twice (an add) is noted before it goes, and its line
// is on the disk before the post leaves. When no line confirms it, the run was killed between the
// site's reply and its line, or the reply never came: the post is in doubt, and what the site
// holds settles it. A doubt is carried to the new file each time the file is cut back, until it is
// settled. The adds of one estate are noted together, before the estate's own post, so that their
// lines reach the disk while that post waits for its reply; one noted and never sent is a doubt
// like any other, settled the same way.
//
// The disk is synced in the background, while the posts wait for the site: a program killed at any
// point has every line written, and the system writes them out. A power cut costs at most the line
// of the reply just taken besides the post in flight, since a confirmation is on the disk before the
// post after the next one goes: an add's own line settles that add, and an update is sent again.
//
// Each line names the state of the thing as the post carried it and the web epoch of then: a
// confirmation marks published only a thing still in that state, and nothing from before a web
// reset. A log of the older form names neither: its lines are taken as doubts.

#include "webpublish/WebPublishStore.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class ConfirmationLog
{
public:
    // The largest log a run can leave: a few thousand confirmations.
    static constexpr qint64 MaxBytes = 1 << 20;

    ConfirmationLog();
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
    // Writes the lines; they reach the disk in the background. False when the writing failed: the
    // log is let go, and what it holds stays for the next run. A confirmation settles the doubt on
    // its thing.
    bool Append(const QList<Confirmed>& confirmed);
    // Syncs what was written so far and waits for it. False when that failed (the log is let go)
    // or the log is not held.
    bool Sync();
    // A post is about to go: what was written before the last post went is on the disk, and what
    // was written since is synced while this one waits. False as Sync.
    bool BeforePost();
    // Adds about to go, each noted in doubt from now on; their lines are synced in the background.
    bool Announce(const QList<Confirmed>& posts);
    // Those noted and not sent after all: once the file is cut back, their lines are gone. False
    // when there were none.
    bool Withdraw();
    // A post in doubt until its reply is in (Answered) or, when none comes (Unanswered), until a
    // later confirmation or Settled. Its line (written now unless it was announced) is on the disk
    // before this returns.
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
    class Syncer;
    bool begin();
    bool setAside(Found& found);
    // Writes the lines, synced at once or left for the next sync.
    bool write(const QByteArray& lines, bool sync = true);
    // The lines of the carried doubts and of the post in flight, numbered on.
    bool writeCarried();
    QByteArray numbered(char kind, const Confirmed& c);
    // Waits until what the writing numbered `written` left is on the disk; false (the log let go)
    // when a sync failed.
    bool syncedThrough(qint64 written);
    // Starts a sync of everything written, unless one is under way for it.
    void syncLater();
    qint64 m_headerBytes = 0;
    qint64 m_last = 0;
    bool m_olderForm = false;
    // The writings so far, and how many of them were done when the last post went.
    qint64 m_written = 0;
    qint64 m_writtenBeforePost = 0;
    qint64 m_announcedThrough = 0;   // the writing of the last announced lines
    std::unique_ptr<Syncer> m_syncer;
    int m_fd = -1;
    QString m_path;
    QString m_uid;
    QList<Confirmed> m_doubts;
    std::optional<Confirmed> m_inFlight;
    QList<Confirmed> m_announced;   // noted, not gone yet
};
