#pragma once
// A run's announcement in the office's folder (ProgramPresence) as the user sees it: the box while a
// restore or a move holds the folder, and the box that says why the program opens nothing when it
// could not announce itself.

#include "platform/engines/ProgramPresence.h"

#include <QString>
#include <functional>
#include <memory>

class QMessageBox;

// What a program shows while it waits for a restore or a move: the text `notice` makes of what
// holds the place (as DescribeGateHolder tells it), in a box whose Cancel gives up, or on the
// terminal where there is no display; the text follows the holder as it changes.
class GateWaitNotice
{
public:
    explicit GateWaitNotice(std::function<QString(const QString& described)> notice);
    ~GateWaitNotice();
    GateWaitNotice(const GateWaitNotice&) = delete;
    GateWaitNotice& operator=(const GateWaitNotice&) = delete;
    // Called about every 100 ms while the wait lasts, with what the holder wrote of itself; false
    // once the user gave up.
    bool operator()(const QString& holder);
    bool cancelled() const { return m_cancelled; }

private:
    std::function<QString(const QString&)> m_notice;
    std::unique_ptr<QMessageBox> m_box;
    QString m_told;
    bool m_cancelled = false;
};

// Announces `program` as a run of the program does: while a restore or a move holds the folder,
// what `notice` makes of it is shown as GateWaitNotice shows it. Null when the user gave up. Not
// held when the program could not announce itself: it has then told the user why and what to ask
// the administrator, and must not open the databases, as a restore would not see it.
std::unique_ptr<ProgramPresence> AnnounceProgram(const QString& folder, const QString& program,
                                                 const std::function<QString(const QString& described)>& notice);

// What holds the office at `folder` (a folder or a server) closed to the programs now, as
// DescribeGateHolder tells it: a restore or a move, with its station and user. Empty when none does
// or it can not be asked; `shared` then says whether backups hold the folder, reading its files.
QString OfficeHolder(const QString& folder, bool* shared = nullptr);

// Runs `work` on a thread of its own (rethrowing what it threw). Once it has lasted `afterMs`, what
// `notice` says it waits for, asked again each second (empty: it waits for nothing), is shown in a
// box, or on the terminal where there is no display, until it ends. `work` shows nothing itself:
// boxes belong to this thread.
void WhileTellingTheWait(const std::function<void()>& work, const std::function<QString()>& notice, int afterMs = 2000);
