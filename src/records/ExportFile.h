#pragma once
// What every export shares: the file the user chooses (in the folder of the last export, an
// existing file asked about first) and the writing of it, made whole before the file is touched and
// its room on the disk taken first, so a full disk, a folder that can not be written or a cancel
// leave nothing half written under that name.

#include "core/OfficeFiles.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QIODevice;
class QWidget;

namespace ExportFile {

struct Choice
{
    QString path;
    int filter = 0;   // the index of the file type chosen among those offered
};

// The save dialog: title, the folder to open in with a suggested name, the file types ("text (*.ext)").
using Chooser = std::function<std::optional<Choice>(QWidget* owner, const QString& title, const QString& path,
                                                     const QStringList& filters, int filter)>;
// Puts another dialog in place of the real one (the tests'); returns the one before.
Chooser SetChooser(Chooser chooser);

// Asks for the file to write; nothing when the user cancels or will not replace an existing file.
// The typed name's suffix decides the type (the first offered with it, unless the chosen one has it);
// a name with no suffix of the types offered gets the chosen type's.
std::optional<Choice> ChooseFile(QWidget* owner, const QString& title, const QString& suggestedName,
                                 const QStringList& filters, int filter = 0);

// What a name chosen in any save dialog comes to: one that leads onto the office's own files is
// refused in a box (Cancel) before anything is asked; an existing file is asked about, No asking for
// another name (Again); Take writes it. The folder is remembered for the next dialog.
enum class Chosen { Take, Again, Cancel };
Chosen ConfirmChosen(const QString& path, const QString& title);

// The open dialog of a file to read (filter: "text (*.ext)"); "" when the user cancels.
using OpenChooser = std::function<QString(QWidget* owner, const QString& title, const QString& folder,
                                          const QString& filter)>;
OpenChooser SetOpenChooser(OpenChooser chooser);
// Asks for a file to read, in the folder of the last export or import, which it then remembers.
QString ChooseFileToRead(QWidget* owner, const QString& title, const QString& filter);

// The folder the next export dialog opens in.
QString LastFolder();
// Makes the folder of that file the one the next dialog opens in.
void RememberFolder(const QString& file);

enum class Outcome { Written, Cancelled, Failed };
// Why Save would refuse that name before writing anything (the Greek message naming the file), or "".
QString Refusal(const QString& path);
// What kept a write from its file: the name's fault, or the system's error number as the bytes went.
struct Failure
{
    NamedFile::Fault fault = NamedFile::Fault::None;
    int error = 0;
};
// Writes the file through write(), which returns false to cancel. On a failure *error is the Greek
// message naming the file. The name is checked once, as it is opened, before write() runs (a file
// made for it goes again on a cancel); the bytes are made then and go to the file only when whole,
// through that one descriptor (core/OfficeFiles.h NamedFile): a name that is, or reaches by a link,
// a second mount or a hard link, a file of the office's own, a folder or anything but an ordinary file
// is refused with nothing touched; a link to an ordinary file is written through, the link kept.
Outcome Save(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error,
             Failure* failure = nullptr);
// A small dialog made as wide as its title needs: the window manager would cut it to a few letters.
void FitTitle(QWidget* dialog);

// Save, with a failure told in a message box.
Outcome SaveShowingError(const QString& path, const std::function<bool(QIODevice&)>& write);
// The same under a progress bar of that many steps that the user can cancel: write reports each step
// done to progress, which answers false once the user cancelled.
using Progress = std::function<bool(int done)>;
Outcome SaveWithProgress(QWidget* owner, const QString& path, const QString& title, const QString& text, int steps,
                         const std::function<bool(QIODevice&, const Progress&)>& write);

}
