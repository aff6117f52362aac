/*
 * Moves the office in stages that each end the command on failure: the settings are read, running
 * programs and the administrator are checked against the present place, and then the office is
 * moved. The station's settings are changed only after MoveOffice reports success, so a refusal
 * leaves them naming the old place.
 */
#include "backup/MoveCommand.h"
#include "backup/RestoreCommand.h"
#include "core/Databases.h"
#include "core/OfficeMove.h"
#include "core/Settings.h"
#include "platform/engines/Database.h"

#include <QTextStream>

int RunMoveOfficeCommand(const QString& to, QTextStream& out, QTextStream& err, RestoreInput& input)
{
    if (!ReadSettings()) {
        err << QStringLiteral("Το αρχείο ρυθμίσεων \"%1\" δεν βρέθηκε, ή η μορφή του δεν είναι έγκυρη: "
                              "το γραφείο δεν μεταφέρθηκε.")
                   .arg(SettingsFilePath())
            << Qt::endl;
        return 2;
    }
    ReadIniSettings();
    const QString from = DatabaseFolder();
    // Beside a running station nothing is asked: the move would refuse after the password anyway.
    if (const QString running = ProgramsKeepingTheOffice(from); !running.isEmpty()) {
        err << running << Qt::endl;
        return 1;
    }
    // The move sends every station of the office elsewhere: only the office's administrator decides it.
    const std::optional<QString> name = input.line(QStringLiteral("Όνομα διαχειριστή: "), false);
    // When the input ends at the name, the password is not asked; the empty optional then fails
    // the test below before either value is dereferenced.
    const std::optional<QString> password = name ? input.line(QStringLiteral("Κωδικός: "), true) : std::nullopt;
    if (!password || !IsOfficeAdministrator(from, *name, *password)) {
        err << QStringLiteral("Το όνομα ή ο κωδικός δεν είναι ενός διαχειριστή του γραφείου: το γραφείο δεν μεταφέρθηκε.") << Qt::endl;
        return 3;
    }
    const MoveResult result = MoveOffice(from, to, [&out](const QString& step) { out << step << Qt::endl; });
    if (!result.ok) {
        err << result.text << Qt::endl;
        return 1;
    }
    out << result.text << Qt::endl;
    // DBFolder goes first, because the photos folder is derived from its new value.
    settings().DBFolder = to;
    settings().PhotosFolder = PhotosFolderOf(settings().DBFolder);
    // A failed save still returns 0: the office has already moved by now.
    if (!SaveSettings()) {
        err << QStringLiteral("Οι ρυθμίσεις του σταθμού δεν μπόρεσαν να γραφτούν· στην επόμενη εκκίνηση το πρόγραμμα θα "
                              "οδηγηθεί στη νέα θέση από το σημείωμα της παλιάς.")
            << Qt::endl;
    }
    return 0;
}
