#include "platform/DatabaseErrorText.h"
#include "platform/Database.h"
#include "platform/DatabaseCompanion.h"

#include <sqlite3.h>
#include <cerrno>
#include <cstdio>

QString DatabaseErrorText(int code)
{
    if (code == SQLITE_READONLY_DBMOVED)
        return QStringLiteral("Τα αρχεία της βάσης δεδομένων αντικαταστάθηκαν όσο το πρόγραμμα ήταν ανοιχτό (επαναφορά από "
                              "αντίγραφο ασφαλείας), και η αλλαγή δεν αποθηκεύτηκε, για να μη γραφτεί σε αρχεία που δεν "
                              "είναι πια του γραφείου. Κλείστε το πρόγραμμα και ανοίξτε το ξανά.");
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
    default:
        return QStringLiteral("Παρουσιάστηκε σφάλμα στη βάση δεδομένων. Αν το πρόβλημα επαναλαμβάνεται, "
                              "επικοινωνήστε με τον υπεύθυνο υποστήριξης του προγράμματος.");
    }
}

QString DescribeForUser(const DatabaseError& error)
{
    std::fprintf(stderr, "database error %d: %s\n", error.code(), qPrintable(error.message()));
    // Not the disk nor the network: one thing in the folder is in the way, and the user can take it away.
    if (const auto* companion = dynamic_cast<const CompanionNotAFile*>(&error))
        return QStringLiteral("Δίπλα στη βάση δεδομένων, στη θέση του ημερολογίου της, βρίσκεται το \"%1\", που δεν είναι "
                              "κανονικό αρχείο (είναι φάκελος ή σωλήνωση). Αφαιρέστε το και ξεκινήστε ξανά το πρόγραμμα.")
            .arg(companion->path());
    return DatabaseErrorText(error.code());
}

QString SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("δεν επιτρέπεται η πρόσβαση");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ο δίσκος είναι γεμάτος");
    case EROFS:
        return QStringLiteral("ο δίσκος δέχεται μόνο ανάγνωση");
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
