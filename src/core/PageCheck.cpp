/*
 * Looks for damaged pages in the office's two database files on a pool thread, so the caller does
 * not wait for the read. The result travels back to the application's thread as a queued call,
 * where the user is told and done runs. A shared flag, set when the application is about to quit,
 * links the two threads.
 */
#include "core/PageCheck.h"
#include "platform/files/OwnFiles.h"
#include "core/Databases.h"
#include "core/StartupHooks.h"
#include "platform/engines/DatabaseErrorText.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <memory>

void CheckOfficePages(const std::function<void()>& done)
{
    const QString folder = DatabaseFolder();
    const QStringList files{QDir(folder).filePath(OwnFileName(OwnName::MainDatabase)), QDir(folder).filePath(OwnFileName(OwnName::UserDatabase))};
    // The program may end while a large file is read: the read stops rather than hold the exit.
    const auto ending = std::make_shared<std::atomic_bool>(false);
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [ending] { *ending = true; });
    QThreadPool::globalInstance()->start([files, ending, done] {
        QString damaged, finding;
        for (const QString& file : files) {
            // The flag is asked during the read. The first damaged file ends the loop, so a later
            // one goes unread.
            finding = DamagedPages(file, [&ending] { return ending->load(); });
            if (!finding.isEmpty()) {
                damaged = file;
                break;
            }
        }
        if (!damaged.isEmpty())
            std::fprintf(stderr, "page check of %s: %s\n", qPrintable(damaged), qPrintable(finding));
        // Once the program is ending, neither the message nor done follows.
        if (ending->load())
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [damaged, done] {
            if (!damaged.isEmpty())
                TellWithRestoreOffer(QStringLiteral("Ο έλεγχος του αρχείου %1 βρήκε κατεστραμμένες σελίδες: ένα μέρος των "
                                                    "στοιχείων του δεν διαβάζεται.\n")
                                         .arg(QDir::toNativeSeparators(damaged))
                                     + DamagedPagesText());
            // Runs after a damage message as well as after a sound result.
            if (done)
                done();
        }, Qt::QueuedConnection);
    });
}
