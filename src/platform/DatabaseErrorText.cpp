/*
 * Turns database and system failures into Greek text and chooses how a database failure reaches
 * the user. TellDatabaseError runs the whole path: DescribeForUser picks a sentence by the error's
 * derived type first and by its result code last, the caller's text goes in front, and the outcome
 * is shown in a message box. Damage to the database file goes instead to a callback, if
 * SetDamageTeller has installed one beforehand; that callback is the only state kept between
 * calls. SystemErrorText stands apart from this path and works on errno values.
 */
#include "platform/DatabaseErrorText.h"
#include "platform/Database.h"
#include "platform/DatabaseCompanion.h"
#include "platform/OfficePlace.h"
#include "platform/ServerFault.h"

#include <sqlite3.h>
#include <cerrno>
#include <cstdio>

QString DatabaseErrorText(int code)
{
    // Must be tested before the mask below: this extended code is 1032, its low byte is 8, and
    // that is SQLITE_READONLY, so the user would be sent to check folder permissions instead of
    // restarting the program.
    if (code == SQLITE_READONLY_DBMOVED)
        return QStringLiteral("Τα αρχεία της βάσης δεδομένων αντικαταστάθηκαν όσο το πρόγραμμα ήταν ανοιχτό (επαναφορά από "
                              "αντίγραφο ασφαλείας), και η αλλαγή δεν αποθηκεύτηκε, για να μη γραφτεί σε αρχεία που δεν "
                              "είναι πια του γραφείου. Κλείστε το πρόγραμμα και ανοίξτε το ξανά.");
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5
    // and gets the sentence for SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Η βάση δεδομένων χρησιμοποιείται αυτή τη στιγμή από άλλο σταθμό εργασίας που καταχωρεί στοιχεία. "
                              "Παρακαλώ δοκιμάστε ξανά σε λίγο.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("Ο κατάλογος της βάσης δεδομένων δεν επιτρέπει την εγγραφή. Ελέγξτε τα δικαιώματα πρόσβασης "
                              "του καταλόγου και των αρχείων της βάσης ή του κοινόχρηστου φακέλου του δικτύου.");
    case SQLITE_FULL:
        return QStringLiteral("Ο δίσκος στον οποίο βρίσκεται η βάση δεδομένων είναι γεμάτος. "
                              "Ελευθερώστε χώρο στο δίσκο και δοκιμάστε ξανά.");
    case SQLITE_CORRUPT:
        return QStringLiteral("Το αρχείο της βάσης δεδομένων είναι κατεστραμμένο. "
                              "Επαναφέρετε το αρχείο από ένα αντίγραφο ασφαλείας.");
    case SQLITE_NOTADB:
        return QStringLiteral("Το αρχείο είναι κατεστραμμένο ή δεν είναι βάση δεδομένων του προγράμματος. "
                              "Επαναφέρετε το αρχείο από ένα αντίγραφο ασφαλείας.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Το αρχείο της βάσης δεδομένων δεν βρέθηκε ή δεν είναι δυνατό να ανοιχτεί. Ελέγξτε ότι ο "
                              "κατάλογος της βάσης στις επιλογές του προγράμματος είναι σωστός και προσβάσιμος.");
    case SQLITE_IOERR:
        return QStringLiteral("Παρουσιάστηκε σφάλμα κατά την ανάγνωση ή την εγγραφή του αρχείου της βάσης δεδομένων. "
                              "Ελέγξτε το δίσκο ή τη σύνδεση με το δίκτυο και δοκιμάστε ξανά.");
    // Takes every other primary code, among them SQLITE_ERROR, which ServerFaultText passes in for
    // its own fallback.
    default:
        return QStringLiteral("Παρουσιάστηκε σφάλμα στη βάση δεδομένων. Αν το πρόβλημα επαναλαμβάνεται, "
                              "επικοινωνήστε με τον υπεύθυνο υποστήριξης του προγράμματος.");
    }
}

QString ServerFaultText(int reason)
{
    switch (ServerFault::Reason(reason)) {
    case ServerFault::Reason::Unreachable:
        return QStringLiteral("Ο διακομιστής του γραφείου δεν απαντά. Ελέγξτε ότι λειτουργεί, ότι το όνομα και η θύρα του "
                              "είναι σωστά και ότι ο υπολογιστής έχει σύνδεση με το δίκτυο του γραφείου.");
    case ServerFault::Reason::Login:
        return QStringLiteral("Ο διακομιστής του γραφείου δεν δέχτηκε τον χρήστη ή τον κωδικό πρόσβασης. Ελέγξτε τα "
                              "στοιχεία σύνδεσης ή ρωτήστε τον διαχειριστή αν άλλαξε ο κωδικός.");
    case ServerFault::Reason::NoDatabase:
        return QStringLiteral("Η βάση δεδομένων που ορίσατε δεν υπάρχει στον διακομιστή του γραφείου. Ελέγξτε το όνομά της.");
    case ServerFault::Reason::NotOffice:
        return QStringLiteral("Η βάση δεδομένων του διακομιστή δεν είναι βάση του προγράμματος. Ελέγξτε το όνομά της, "
                              "ή ζητήστε από τον διαχειριστή να την ετοιμάσει με την εντολή «OrvalisSetup --office».");
    case ServerFault::Reason::Lost:
        return QStringLiteral("Η σύνδεση με τον διακομιστή του γραφείου διακόπηκε και η τελευταία ενέργεια δεν "
                              "ολοκληρώθηκε. Ό,τι δεν αποθηκεύτηκε παραμένει στο παράθυρο: δοκιμάστε ξανά σε λίγο.");
    case ServerFault::Reason::Untrusted:
        return QStringLiteral("Ο διακομιστής δεν αποδείχτηκε ότι είναι ο διακομιστής του γραφείου: το πιστοποιητικό του δεν "
                              "είναι υπογεγραμμένο από την αρχή πιστοποίησης του γραφείου ή δεν είναι για το όνομα με το οποίο "
                              "τον βρήκατε. Η σύνδεση δεν έγινε, για να μη σταλούν στοιχεία σε άλλον υπολογιστή. Ελέγξτε το "
                              "όνομα του διακομιστή και το αρχείο της αρχής πιστοποίησης, ή ρωτήστε τον διαχειριστή.");
    case ServerFault::Reason::Stalled:
        return QStringLiteral("Ο διακομιστής του γραφείου δεν απάντησε εγκαίρως και η ενέργεια διακόπηκε χωρίς να "
                              "αποθηκευτεί. Ελέγξτε τη σύνδεση με το δίκτυο του γραφείου και δοκιμάστε ξανά.");
    }
    // Reached when the number matches none of the reasons above, since the switch has no default;
    // the caller still gets the general sentence, not an empty one.
    return DatabaseErrorText(SQLITE_ERROR);
}

// The derived types are tried before the code because they carry what a code cannot: the path in
// the way, the office's new place, or the server's reason. A new error type with its own sentence
// needs its test above the last return.
QString DescribeForUser(const DatabaseError& error)
{
    // Comes before the first return, so the specific sentences leave their trace for diagnosis
    // too.
    std::fprintf(stderr, "database error %d: %s\n", error.code(), qPrintable(error.message()));
    // Not the disk nor the network: one thing in the folder is in the way, and the user can take it away.
    if (const auto* companion = dynamic_cast<const CompanionNotAFile*>(&error))
        return QStringLiteral("Δίπλα στη βάση δεδομένων, στη θέση του ημερολογίου της, βρίσκεται το \"%1\", που δεν είναι "
                              "κανονικό αρχείο (είναι φάκελος ή σωλήνωση). Αφαιρέστε το και ξεκινήστε ξανά το πρόγραμμα.")
            .arg(companion->path());
    if (const auto* away = dynamic_cast<const OfficeMovedAway*>(&error))
        return QStringLiteral("Το γραφείο μεταφέρθηκε στο \"%1\" όσο το πρόγραμμα ήταν ανοιχτό, και η αλλαγή δεν αποθηκεύτηκε "
                              "στην παλιά του θέση, όπου κανένας σταθμός δεν θα την έβλεπε. Κλείστε το πρόγραμμα και ανοίξτε "
                              "το ξανά: θα ανοίξει το γραφείο από τη νέα του θέση.")
            .arg(away->movedTo());
    // The reason alone chooses the sentence here; the error's code appears only in the line
    // written above.
    if (const auto* fault = dynamic_cast<const ServerFault*>(&error))
        return ServerFaultText(int(fault->reason()));
    return DatabaseErrorText(error.code());
}

bool IsDamage(const DatabaseError& error)
{
    // Masked so that extended codes count as well: SQLITE_CORRUPT_INDEX, 779, has the low byte 11,
    // which is SQLITE_CORRUPT.
    const int code = error.code() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

namespace {
// Returns a reference, so SetDamageTeller assigns to the same object that TellDatabaseError calls.
std::function<void(const QString&)>& damageTeller()
{
    // Created on the first call, whichever function makes it, and empty until a teller is set.
    static std::function<void(const QString&)> teller;
    return teller;
}
} // namespace

// Replaces the teller set before. An empty function takes it away, and damage is then shown in the
// message box again.
void SetDamageTeller(std::function<void(const QString& text)> teller)
{
    damageTeller() = std::move(teller);
}

void TellDatabaseError(const QString& text, const DatabaseError& error, MsgIcon icon)
{
    // Built once for both ways out, because each call of DescribeForUser writes a line to the
    // standard error output. The texts are joined with nothing between them, so the caller's must
    // bring its own space or line break.
    const QString told = text + DescribeForUser(error);
    // The second test keeps an empty std::function from being called, which would throw
    // std::bad_function_call. The teller receives only the text; the icon matters just for the
    // message box.
    if (IsDamage(error) && damageTeller())
        damageTeller()(told);
    else
        MsgBox(told, icon);
}

// Gives a fragment without a capital or a full stop, to be set inside a caller's sentence. Take
// errno right after the failed call, as later calls may change it.
QString SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("δεν επιτρέπεται η πρόσβαση");
    // An exhausted quota reads as a full disk: either way no more can be written.
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ο δίσκος είναι γεμάτος");
    case EROFS:
        return QStringLiteral("ο δίσκος δέχεται μόνο ανάγνωση");
    // Opening a symbolic link with O_NOFOLLOW fails with ELOOP, which is the case this wording
    // fits.
    case ELOOP:
        return QStringLiteral("είναι σύνδεσμος προς άλλο αρχείο");
    case EISDIR:
        return QStringLiteral("είναι κατάλογος");
    case ENOTDIR:
        return QStringLiteral("δεν είναι κατάλογος");
    case ENOENT:
        return QStringLiteral("δεν υπάρχει");
    case ENOLCK:
    case EOPNOTSUPP:
        return QStringLiteral("ο δίσκος δεν δέχεται κλειδώματα");
    case EIO:
        return QStringLiteral("σφάλμα ανάγνωσης ή εγγραφής του δίσκου");
    case EINVAL:
        return QStringLiteral("δεν είναι κανονικό αρχείο");
    default:
        return QStringLiteral("σφάλμα συστήματος %1").arg(error);
    }
}
