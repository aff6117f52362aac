#pragma once
// Brinomel's start: one running copy per user, the appointment database, the main window.

#include <QString>
#include <memory>

class Database;
class ProgramLink;
class QApplication;
class QLockFile;

namespace reminder {

// The one running copy: the lock file is taken first, then the link's address is cleared of what a
// crashed run left, then the link listens. The lock is held for the object's life.
class SingleInstance
{
public:
    SingleInstance();
    ~SingleInstance();
    // False when another copy holds the lock.
    bool Claim(const QString& lockPath, ProgramLink& link, const QString& serverName);

private:
    std::unique_ptr<QLockFile> m_lock;
};

// Opens "Apprem.MDB" of the program folder (the user's data folder for an installed program), or else
// of its parent folder. On failure the message
// names the file of the program folder and the result is empty: the program ends.
std::unique_ptr<Database> OpenAppointments(const QString& programFolder);

int Main(QApplication& app);

} // namespace reminder
