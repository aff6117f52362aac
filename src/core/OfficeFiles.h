#pragma once
// The files no export may ever write over: everything the program owns or opens. Every name the
// programs give their files, in each place they keep them (platform/OwnFiles.h: the databases with
// their journals, the copies a swap or a move leaves beside them and the files a restore keeps
// aside, the notes and marks of a move, a swap and a restore, the confirmation log, the restore lock
// and the programs' announcements, the logs, the settings and options, the work and template
// folders, the programs and what the package ships); the backups and the photos, in the folders the
// options name; the export settings and the user's password file; the programs' libraries; and
// every file this process holds open or has mapped. Of both offices the station knows: the run's, and
// the one its settings name when the run works on another (Orvalis --office). A name that reaches one of them through a
// symbolic link, a second mount, or a hard link that is another name of the same file, counts as that file.

#include <QByteArray>
#include <QString>

// A file the user names for a write, reached as the system reaches it and known by what it is: the
// folder it lies in is held open, every link of its last part followed by hand (as many as the system
// follows), and what is checked, the held folder and the held file by device and inode, is what gets
// written, so no link swapped meanwhile, second mount or hard link leads the write onto a file of the
// program's. A name of the program's is never made in a folder of its own, nor anything in a folder it
// keeps whole.
class NamedFile
{
public:
    enum class Fault {
        None,
        Owned,         // the program's file or folder, named in `owned`
        Folder,        // a folder
        NotOrdinary,   // a pipe, a device, a socket
        NoFolder,      // the folder it would lie in is not there
        Links,         // more links than the system follows, or a loop of them
        Denied,        // the folder or the file may not be written
        Changed,       // the name kept changing while it was checked
    };
    enum class Mode {
        Check,   // whether a write would be refused; nothing is made or opened for writing
        Write,   // opened for writing, made when absent; never truncated: the holder does that
    };
    static NamedFile Open(const QString& path, Mode mode);

    NamedFile(NamedFile&& other) noexcept;
    NamedFile& operator=(NamedFile&&) = delete;
    ~NamedFile();

    // The descriptor written through (Mode::Write, no fault), else -1.
    int Descriptor() const { return m_fd; }
    // Takes away the file this made, when its name still holds it.
    void Discard();
    Fault fault = Fault::None;
    QString owned;        // the program's file or folder the name reaches, as a path to name to the user
    bool made = false;    // the file was not there and was made

private:
    NamedFile() = default;
    int m_fd = -1;
    int m_folder = -1;     // the folder it was made in, held while it may be discarded
    QByteArray m_name;
};

// Where the exports keep the folder they last wrote to (~/.config/Orvalis/Exports.ini).
QString ExportSettingsPath();

// The publishing confirmation log: beside the database files, or for an office on a server beside
// the photos folder the stations share.
QString ConfirmationLogPath();
