#pragma once
// The main and the user database of a folder replaced by new copies as one step that a crash can
// not cut in two. Both copies are made and flushed beside the files; a marker naming them is written;
// the copies are renamed over the files; the marker goes. A start that finds the marker finishes
// the renames before any database is opened, so the folder never holds one file of each pair.

#include "platform/engines/Database.h"

#include <QString>
#include <functional>
#include <sqlite3.h>

// "<folder>/<file>.<token>.new", where the copy of `file` for the swap `token` is made.
QString SwapCopyPath(const QString& folder, const QString& file, const QString& token);
QString NewSwapToken();

// The two copies of the swap are whole: they are flushed to the disk and the marker naming them is
// written. From here on the swap is as good as done. Raises DatabaseError.
void BeginDatabaseSwap(const QString& folder, const QString& token);
// Renames the copies a marker names over Orvalis.MDB and User.MDB (a copy already renamed is
// passed over) and removes the marker; then removes the copies of runs that were cut off before
// their marker. Nothing to do without a marker but that. A copy takes its file's place only when it
// is a plain file and a whole database of the program, and only when both copies are; otherwise
// (or when the marker is no plain file) the live files stay as they are, the copies and the marker
// are kept under new names, and the text returned tells the user so, naming them; it is empty when
// nothing was refused. Raises DatabaseError when a rename fails; the marker then stays for the
// next try, and the live files keep their journals.
// A marker that is not exactly what BeginDatabaseSwap writes is kept aside the same way, with every
// copy in the folder. When the main copy was renamed already and the user copy is refused, the
// folder holds the office's main file beside the old user file: nothing is moved, and HalfDoneSwap
// is raised, for the two files must not be opened as a pair.
// The renames are made under the folder's restore lock (ProgramPresence.h), which backups respect;
// taken here unless this thread holds it (a restore); DatabaseError (busy) when another holds it.
using SwapRename = std::function<bool(const QString& from, const QString& to)>;   // tests make it fail
// `waitingForBackup`: called about every 50 ms while backups reading the files are waited for, once
// that takes longer than a second; false gives up (raising busy).
QString FinishDatabaseSwap(const QString& folder, const SwapRename& rename = {}, const std::function<bool()>& waitingForBackup = {});

// Each step of a swap from its marker on (the marker written, each copy renamed); a test that ends
// the process at one, as a crash would, names what runs there. Nothing outside a test sets it.
enum class SwapStep { Marked, Renamed };
void SetSwapStepHook(void (*hook)(SwapStep step, const QString& file));

class HalfDoneSwap : public DatabaseError
{
public:
    HalfDoneSwap(QString text, const QString& detail) : DatabaseError(SQLITE_CANTOPEN, detail), m_text(std::move(text)) {}
    // What is true of the two files, for the user.
    QString text() const { return m_text; }

private:
    QString m_text;
};
