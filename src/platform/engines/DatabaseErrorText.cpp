/*
 * Turns a failure of the engine layer into the Greek text its user reads, and puts it on the
 * screen. TellDatabaseError goes through DescribeForUser, which logs, to DatabaseFaultText, which
 * asks for the error's own type first and falls back to DatabaseErrorText on the bare code.
 * IsDamage then chooses between the damage teller and an ordinary message box. The teller and the
 * finder of other objects on a table are functions kept for the whole process; either may stay
 * unset, and a general form is used then. System error numbers have a separate, plain lookup.
 */
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/DatabaseCompanion.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerFault.h"

#include <QCoreApplication>
#include <sqlite3.h>
#include <cerrno>
#include <cstdio>

QString DatabaseErrorText(int code)
{
    // Compared whole, before the mask below: 1032 & 0xff is 8, plain SQLITE_READONLY, and the user
    // would be sent to check folder rights when only a restart of the program helps.
    if (code == SQLITE_READONLY_DBMOVED)
        return QStringLiteral("Τα αρχεία της βάσης δεδομένων αντικαταστάθηκαν όσο το πρόγραμμα ήταν ανοιχτό (επαναφορά από "
                              "αντίγραφο ασφαλείας), και η αλλαγή δεν αποθηκεύτηκε, για να μη γραφτεί σε αρχεία που δεν "
                              "είναι πια του γραφείου. Κλείστε το πρόγραμμα και ανοίξτε το ξανά.");
    // The low byte is the primary code, so extended codes need no case of their own: 266
    // (SQLITE_IOERR_READ) & 0xff is 10 and lands on SQLITE_IOERR.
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
    // Says "damaged or not ours", since the code alone can not tell the two apart. A
    // NotProgramDatabase that carries its own words never gets here through DatabaseFaultText.
    case SQLITE_NOTADB:
        return QStringLiteral("Το αρχείο είναι κατεστραμμένο ή δεν είναι βάση δεδομένων του προγράμματος. "
                              "Επαναφέρετε το αρχείο από ένα αντίγραφο ασφαλείας.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Το αρχείο της βάσης δεδομένων δεν βρέθηκε ή δεν είναι δυνατό να ανοιχτεί. Ελέγξτε ότι ο "
                              "κατάλογος της βάσης στις επιλογές του προγράμματος είναι σωστός και προσβάσιμος.");
    case SQLITE_IOERR:
        return QStringLiteral("Παρουσιάστηκε σφάλμα κατά την ανάγνωση ή την εγγραφή του αρχείου της βάσης δεδομένων. "
                              "Ελέγξτε το δίσκο ή τη σύνδεση με το δίκτυο και δοκιμάστε ξανά.");
    // SQLITE_ERROR (1) and SQLITE_CONSTRAINT (19) end here, too vague to act on. That is why the
    // errors raised with them, such as NewerOffice and NothingStored, are told by type before the
    // code is looked at.
    default:
        return QStringLiteral("Παρουσιάστηκε σφάλμα στη βάση δεδομένων. Αν το πρόβλημα επαναλαμβάνεται, "
                              "επικοινωνήστε με τον υπεύθυνο υποστήριξης του προγράμματος.");
    }
}

namespace {

// The object a right is missing on, as a Greek sentence names it after "πρόσβασης" (`to`) or after
// "κάτοχος" (`of`): the kinds the server names in its refusals.
QString rightObject(const ServerFault::Detail& d, bool owner)
{
    // Two forms of each noun, because Greek changes article and ending with the sentence. "table"
    // and "relation" are two words of the server for what the user knows as a table.
    static const struct { const char* kind; const char* to; const char* of; } kinds[] = {
        {"table", "στον πίνακα", "του πίνακα"},           {"relation", "στον πίνακα", "του πίνακα"},
        {"schema", "στο σχήμα", "του σχήματος"},          {"database", "στη βάση δεδομένων", "της βάσης δεδομένων"},
        {"sequence", "στην ακολουθία", "της ακολουθίας"}, {"function", "στη συνάρτηση", "της συνάρτησης"},
        {"view", "στην προβολή", "της προβολής"},
    };
    // Both a known kind and a name are needed. Kind "table" with name "visits" gives στον πίνακα
    // "visits", or του πίνακα "visits" for an owner; a kind that is not listed, or an empty name,
    // takes the general words below.
    for (const auto& k : kinds)
        if (d.kind == QLatin1String(k.kind) && !d.name.isEmpty())
            return QStringLiteral("%1 \"%2\"").arg(QString::fromUtf8(owner ? k.of : k.to), d.name);
    return owner ? QStringLiteral("των πινάκων του γραφείου") : QStringLiteral("σε ό,τι ζήτησε το πρόγραμμα");
}

QString untrustedText(const ServerFault::Detail& d)
{
    // The answers are put together as lead, cause, refusal and advice; each piece brings its own
    // spaces and full stop, so a new cause has to end its sentence before `refused` follows.
    const QString lead = QStringLiteral("Ο διακομιστής δεν αποδείχτηκε ότι είναι ο διακομιστής του γραφείου: ");
    const QString refused = QStringLiteral(" Η σύνδεση δεν έγινε, για να μη σταλούν στοιχεία σε άλλον υπολογιστή.");
    // Here `name` is the name in the certificate and `other` the one the user connected with.
    // Swapped, the advice would send the user back to the name that has just failed.
    if (d.kind == QLatin1String("host"))
        return lead + QStringLiteral("το πιστοποιητικό του είναι για το όνομα \"%1\", όχι για το \"%2\" με το οποίο τον βρήκατε.")
                          .arg(d.name, d.other)
               + refused
               + QStringLiteral(" Ορίστε τον διακομιστή με το όνομα που γράφει το πιστοποιητικό του, ή ρωτήστε τον διαχειριστή.");
    // `name` is the authority's file for this kind. It may be empty, and then the sentence leaves
    // the file out instead of showing a pair of empty quotes.
    if (d.kind == QLatin1String("signature"))
        return lead
               + (d.name.isEmpty()
                      ? QStringLiteral("το πιστοποιητικό του δεν είναι υπογεγραμμένο από την αρχή πιστοποίησης του γραφείου ή έχει λήξει.")
                      : QStringLiteral("το πιστοποιητικό του δεν είναι υπογεγραμμένο από την αρχή πιστοποίησης του αρχείου \"%1\" "
                                       "ή έχει λήξει.")
                            .arg(d.name))
               + refused
               + QStringLiteral(" Ελέγξτε ότι το αρχείο είναι της αρχής πιστοποίησης του γραφείου, ή ρωτήστε τον διαχειριστή "
                                "αν άλλαξε το πιστοποιητικό του διακομιστή.");
    // No `lead` here: the check could not be made for want of the authority's file on this
    // computer, so nothing is said against the server itself.
    if (d.kind == QLatin1String("authority"))
        return QStringLiteral("Το αρχείο της αρχής πιστοποίησης του γραφείου \"%1\" δεν υπάρχει ή δεν διαβάζεται σε αυτόν τον "
                              "υπολογιστή, και ο διακομιστής δεν μπορεί να ελεγχθεί. Η σύνδεση δεν έγινε. Αντιγράψτε το αρχείο "
                              "από τον διαχειριστή στη θέση αυτή, ή ορίστε τη θέση όπου βρίσκεται.")
            .arg(d.name);
    if (d.kind == QLatin1String("plain"))
        return lead + QStringLiteral("δεν δέχεται κρυπτογραφημένες συνδέσεις (TLS), ενώ ο σταθμός ορίζει την αρχή πιστοποίησης "
                                     "του γραφείου.")
               + refused + QStringLiteral(" Ελέγξτε το όνομα του διακομιστή, ή ρωτήστε τον διαχειριστή.");
    // Reached by a kind not listed above and by an empty detail, as ServerFaultText passes. It
    // names both possible causes, signature and host name, because it can not tell which one it
    // was.
    return lead + QStringLiteral("το πιστοποιητικό του δεν είναι υπογεγραμμένο από την αρχή πιστοποίησης του γραφείου ή δεν "
                                 "είναι για το όνομα με το οποίο τον βρήκατε.")
           + refused + QStringLiteral(" Ελέγξτε το όνομα του διακομιστή και το αρχείο της αρχής πιστοποίησης, ή ρωτήστε τον διαχειριστή.");
}

QString serverFaultText(ServerFault::Reason reason, const ServerFault::Detail& detail)
{
    // Each case returns, and there is no default: a number cast to a Reason that matches no case
    // leaves the switch and gets the general text after it.
    switch (reason) {
    case ServerFault::Reason::Unreachable:
        return QStringLiteral("Ο διακομιστής του γραφείου δεν απαντά. Ελέγξτε ότι λειτουργεί, ότι το όνομα και η θύρα του "
                              "είναι σωστά και ότι ο υπολογιστής έχει σύνδεση με το δίκτυο του γραφείου.");
    case ServerFault::Reason::Login:
        // No password was given at all: the password file is what to put right, not the password.
        if (detail.kind == QLatin1String("open"))
            return QStringLiteral("Ο διακομιστής του γραφείου δεν δέχτηκε τον χρήστη χωρίς κωδικό πρόσβασης: το αρχείο των κωδικών "
                                  "\"%1\" μπορούν να το διαβάσουν και άλλοι χρήστες του υπολογιστή, και γι' αυτό δεν διαβάζεται. "
                                  "Περιορίστε το στον χρήστη σας (chmod 600 %1).")
                .arg(detail.name);
        // The two kinds share a text that differs in two places. A "missing" file does not exist,
        // so the user is also told to restrict the new one (chmod 600); an "unlisted" one exists
        // and lacks only the line, so %3 stays empty. The three values go in with one arg call,
        // which does not search them again for place marks, so a % in the file's path does no
        // harm.
        if (detail.kind == QLatin1String("missing") || detail.kind == QLatin1String("unlisted")) {
            const bool missing = detail.kind == QLatin1String("missing");
            return QStringLiteral("Ο διακομιστής του γραφείου δεν δέχτηκε τον χρήστη χωρίς κωδικό πρόσβασης, και το αρχείο των "
                                  "κωδικών \"%1\" %2. Δώστε ξανά τον κωδικό στην καρτέλα \"Βάση δεδομένων\" των επιλογών, ή "
                                  "γράψτε στο αρχείο τη γραμμή «διακομιστής:θύρα:βάση:χρήστης:κωδικός»%3.")
                .arg(detail.name,
                     missing ? QStringLiteral("δεν υπάρχει σε αυτόν τον υπολογιστή")
                             : QStringLiteral("δεν έχει κωδικό για αυτόν τον διακομιστή, τη βάση και τον χρήστη"),
                     missing ? QStringLiteral(" και περιορίστε το στον χρήστη σας (chmod 600 %1)").arg(detail.name) : QString());
        }
        // What is left is a refused user or password, and also a login fault that came without
        // detail, so the text asks for both to be checked.
        return QStringLiteral("Ο διακομιστής του γραφείου δεν δέχτηκε τον χρήστη ή τον κωδικό πρόσβασης. Ελέγξτε τα "
                              "στοιχεία σύνδεσης ή ρωτήστε τον διαχειριστή αν άλλαξε ο κωδικός.");
    case ServerFault::Reason::NoDatabase:
        return QStringLiteral("Η βάση δεδομένων που ορίσατε δεν υπάρχει στον διακομιστή του γραφείου. Ελέγξτε το όνομά της.");
    case ServerFault::Reason::NotOffice:
        return QStringLiteral("Η βάση δεδομένων του διακομιστή δεν είναι βάση του προγράμματος. Ελέγξτε το όνομά της, "
                              "ή ζητήστε από τον διαχειριστή να την ετοιμάσει με την εντολή «OrvalisSetup --office». "
                              "Αν μια μεταφορά του γραφείου σε αυτή τη βάση δεν ολοκληρώθηκε, ο διαχειριστής την εκτελεί "
                              "ξανά («Orvalis --move-office-to») από σταθμό του γραφείου.");
    // The instance is tested for null before it is asked anything. inherits goes up the class
    // names, so a QApplication counts as a QGuiApplication, while a plain QCoreApplication gets
    // the text that mentions no window.
    case ServerFault::Reason::Lost:
        // A command at a terminal has no window that keeps what was typed.
        if (!QCoreApplication::instance() || !QCoreApplication::instance()->inherits("QGuiApplication"))
            return QStringLiteral("Η σύνδεση με τον διακομιστή του γραφείου διακόπηκε και η τελευταία ενέργεια δεν "
                                  "ολοκληρώθηκε. Δοκιμάστε ξανά σε λίγο.");
        return QStringLiteral("Η σύνδεση με τον διακομιστή του γραφείου διακόπηκε και η τελευταία ενέργεια δεν "
                              "ολοκληρώθηκε. Ό,τι δεν αποθηκεύτηκε παραμένει στο παράθυρο: δοκιμάστε ξανά σε λίγο.");
    case ServerFault::Reason::Untrusted:
        return untrustedText(detail);
    case ServerFault::Reason::Stalled:
        return QStringLiteral("Ο διακομιστής του γραφείου δεν απάντησε εγκαίρως και η ενέργεια διακόπηκε χωρίς να "
                              "αποθηκευτεί. Ελέγξτε τη σύνδεση με το δίκτυο του γραφείου και δοκιμάστε ξανά.");
    // A refused right is the server's rule, not a fault of the office's records: nothing is to be
    // restored, only the right given.
    case ServerFault::Reason::NoRight: {
        // The space before the quoted name belongs to the name: "Ο χρήστης%1 του" reads rightly
        // with it and, when the server named no user, without it.
        const QString user = detail.user.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(detail.user);
        // `other` holds "owner" when the refusal was for not owning the object, not for lacking a
        // right on it. The choice sets both the verb and the form rightObject gives the noun, and
        // the two must change together.
        const bool owner = detail.other == QLatin1String("owner");
        const QString what = owner ? QStringLiteral("δεν είναι ο κάτοχος ") + rightObject(detail, true)
                                   : QStringLiteral("δεν έχει δικαίωμα πρόσβασης ") + rightObject(detail, false);
        // User "clerk", kind "table" and name "visits" give: Ο χρήστης "clerk" ... δεν έχει
        // δικαίωμα πρόσβασης στον πίνακα "visits". It ends by saying that no restore is needed, as
        // one would put older records in place and leave the right still missing.
        return QStringLiteral("Ο χρήστης%1 του διακομιστή του γραφείου %2, και η ενέργεια δεν έγινε. Ζητήστε από τον "
                              "διαχειριστή του διακομιστή να δώσει στον χρήστη τα δικαιώματα που χρειάζεται το πρόγραμμα. "
                              "Τα στοιχεία του γραφείου δεν έχουν κάποια βλάβη: δεν χρειάζεται επαναφορά.")
            .arg(user, what);
    }
    case ServerFault::Reason::NoConnections:
        return QStringLiteral("Ο διακομιστής του γραφείου δεν έχει ελεύθερες συνδέσεις: όσες επιτρέπει είναι ήδη σε χρήση "
                              "από άλλους σταθμούς ή προγράμματα. Δοκιμάστε ξανά σε λίγο· αν επαναλαμβάνεται, ζητήστε από "
                              "τον διαχειριστή να αυξήσει το όριο των συνδέσεων του διακομιστή.");
    case ServerFault::Reason::ReadOnly:
        return QStringLiteral("Ο διακομιστής του γραφείου δέχεται αυτή τη στιγμή μόνο ανάγνωση (είναι εφεδρικός ή ρυθμισμένος "
                              "έτσι), και η αλλαγή δεν αποθηκεύτηκε. Ζητήστε από τον διαχειριστή να ελέγξει ότι οι σταθμοί "
                              "συνδέονται με τον κύριο διακομιστή του γραφείου.");
    case ServerFault::Reason::Full:
        return QStringLiteral("Ο δίσκος του διακομιστή του γραφείου είναι γεμάτος, και η ενέργεια δεν ολοκληρώθηκε. Ζητήστε "
                              "από τον διαχειριστή να ελευθερώσει χώρο στον διακομιστή και δοκιμάστε ξανά.");
    case ServerFault::Reason::Resources:
        return QStringLiteral("Ο διακομιστής του γραφείου δεν είχε αρκετή μνήμη ή έφτασε σε ένα από τα όρια των ρυθμίσεών "
                              "του, και η ενέργεια δεν ολοκληρώθηκε. Δοκιμάστε ξανά σε λίγο· αν επαναλαμβάνεται, ζητήστε "
                              "από τον διαχειριστή να ελέγξει τον διακομιστή.");
    case ServerFault::Reason::ServerFiles:
        return QStringLiteral("Ο διακομιστής του γραφείου δεν μπόρεσε να διαβάσει ή να γράψει τα δικά του αρχεία, και η "
                              "ενέργεια δεν ολοκληρώθηκε. Ζητήστε από τον διαχειριστή να ελέγξει τον δίσκο του διακομιστή.");
    }
    // For a number that is no Reason, which ServerFaultText's cast lets in: the general database
    // text, never an empty string.
    return DatabaseErrorText(SQLITE_ERROR);
}

// One object a schema step would have to drop, as its line in the refusal names it.
QString inTheWayLine(const ObjectInTheWay& o)
{
    // Four of the phrases name the table the object sits on, by %1; a view or a function belongs
    // to no single table and has no mark.
    static const struct { const char* kind; const char* said; } kinds[] = {
        {"view", "προβολή"},
        {"materialized view", "υλοποιημένη προβολή"},
        {"rule", "κανόνας του πίνακα «%1»"},
        {"policy", "πολιτική γραμμών του πίνακα «%1»"},
        {"generated column", "υπολογιζόμενη στήλη του πίνακα «%1»"},
        {"function", "συνάρτηση"},
        {"trigger", "trigger του πίνακα «%1»"},
    };
    // Stands for "other" and for a kind the table above does not list. The loop below uses replace
    // and not arg, because arg warns at run time when a text has no place mark, as for "view".
    QString kind = QStringLiteral("αντικείμενο");
    for (const auto& k : kinds)
        if (o.kind == QLatin1String(k.kind))
            kind = QString::fromUtf8(k.said).replace(QStringLiteral("%1"), o.table);
    // The words for "reads", kept also for a reason not known here. The two others replace them:
    // "owner" names the role twice, and one arg fills both marks.
    QString why = QStringLiteral("διαβάζει στήλες του προγράμματος και δεν φτιάχνεται ξανά όπως είναι");
    if (o.reason == QLatin1String("owner"))
        why = QStringLiteral("ο χρήστης του προγράμματος δεν μπορεί να την ξαναδώσει στον κάτοχό της: κάντε τον μέλος του "
                             "ρόλου «%1» (GRANT %1 TO …)")
                  .arg(o.owner);
    else if (o.reason == QLatin1String("grantor"))
        why = QStringLiteral("δικαιώματα σε αυτήν έδωσε άλλος ρόλος από τον κάτοχό της, και δεν ξαναδίνονται όπως ήταν");
    // A view "public.totals" owned by "reports" begins: • «public.totals» (προβολή, κάτοχος
    // «reports»). One arg call fills all four marks, so a % in a server's name is left as it is.
    return QStringLiteral("• «%1» (%2, κάτοχος «%3»): %4").arg(o.name, kind, o.owner, why);
}

} // namespace

QString ServerFaultText(int reason)
{
    // Without detail each reason gets its most general wording: Login speaks of a wrong user or
    // password, and NoRight names neither user nor object.
    return serverFaultText(ServerFault::Reason(reason), {});
}

QString NewerOfficeText(int version, int known)
{
    // Chained arg calls fill the lowest mark left: version 12 and known 10 put 12 in %1, then 10
    // in %2. The order of the two calls is therefore the meaning, and as numbers they can bring in
    // no mark of their own.
    return QStringLiteral("Η βάση του γραφείου είναι από νεότερη έκδοση του προγράμματος: ένας σταθμός με νεότερη έκδοση "
                          "την ενημέρωσε (έκδοση βάσης %1, ενώ το πρόγραμμα αυτού του υπολογιστή γνωρίζει έως την %2). "
                          "Εγκαταστήστε τη νεότερη έκδοση σε αυτόν τον υπολογιστή, όπως και σε κάθε σταθμό του γραφείου. "
                          "Τα στοιχεία του γραφείου δεν έχουν κάποια βλάβη: μην κάνετε επαναφορά από αντίγραφο ασφαλείας.")
        .arg(version)
        .arg(known);
}

namespace {
// The function lives in a local static, made at the first call, so a setter that runs during
// start-up never meets one not yet constructed. The reference returned lets the setter and the
// reader share it.
std::function<QStringList(const QString&, const QString&)>& othersOnTableFinder()
{
    static std::function<QStringList(const QString&, const QString&)> finder;
    return finder;
}

// The finder gets the schema and table as NothingStored took them apart: public."Visits" comes as
// "public" and "visits", and a statement without a schema gives an empty one. The user sees the
// lower-case name without its schema.
QString nothingStoredText(const NothingStored& e)
{
    QStringList others;
    if (othersOnTableFinder())
        others = othersOnTableFinder()(e.schema(), e.table());
    const QString told = QStringLiteral("Η αλλαγή δεν αποθηκεύτηκε: η βάση του γραφείου δέχτηκε την εγγραφή στον πίνακα \"%1\", "
                                        "αλλά δεν κράτησε τίποτα.")
                             .arg(e.table());
    // Empty both when no finder is set and when it found nothing, so the text can only say what
    // sort of thing to look for.
    if (others.isEmpty())
        return told + QStringLiteral("\nΚάτι στον πίνακα που δεν είναι του προγράμματος (ένα έναυσμα ή ένας κανόνας) την παρέλειψε. "
                                     "Ζητήστε από τον διαχειριστή της βάσης να το αφαιρέσει ή να το διορθώσει, και έπειτα "
                                     "αποθηκεύστε ξανά.");
    // The first "- " ends the heading and join puts the others between the items, so two names
    // give two lines, each with its dash and none left over at the end.
    return told + QStringLiteral("\nΣτον πίνακα υπάρχουν, χωρίς να είναι του προγράμματος:\n- ") + others.join(QStringLiteral("\n- "))
           + QStringLiteral("\nΟ διαχειριστής της βάσης μπορεί να τα αφαιρέσει ή να τα διορθώσει· έπειτα αποθηκεύστε ξανά.");
}
} // namespace

// Replaces the finder set before. An empty function takes it away, and the text goes back to its
// general form.
void SetOthersOnTableFinder(std::function<QStringList(const QString& schema, const QString& table)> finder)
{
    othersOnTableFinder() = std::move(finder);
}

// Works on the object as it was thrown: catch by reference and pass that on. A copy made as a
// plain DatabaseError loses its type, and with it the path, versions or objects it carried, and
// only the text of its code is left. A pointer dynamic_cast gives null on another type, so each
// test simply falls through to the next.
QString DatabaseFaultText(const DatabaseError& error)
{
    if (const auto* nothing = dynamic_cast<const NothingStored*>(&error))
        return nothingStoredText(*nothing);
    // Nothing to mend nor restore: the other stations work on it with their newer program.
    if (const auto* newer = dynamic_cast<const NewerOffice*>(&error))
        return NewerOfficeText(newer->version(), newer->known());
    // Not the disk nor the network: one thing in the folder is in the way, and the user can take it away.
    if (const auto* companion = dynamic_cast<const CompanionNotAFile*>(&error))
        return QStringLiteral("Δίπλα στη βάση δεδομένων, στη θέση του ημερολογίου της, βρίσκεται το \"%1\", που δεν είναι "
                              "κανονικό αρχείο (είναι φάκελος ή σωλήνωση). Αφαιρέστε το και ξεκινήστε ξανά το πρόγραμμα.")
            .arg(companion->path());
    // The way on is to start again, not to retry: a second save would still go to the place the
    // office has left.
    if (const auto* away = dynamic_cast<const OfficeMovedAway*>(&error))
        return QStringLiteral("Το γραφείο μεταφέρθηκε στο \"%1\" όσο το πρόγραμμα ήταν ανοιχτό, και η αλλαγή δεν αποθηκεύτηκε "
                              "στην παλιά του θέση, όπου κανένας σταθμός δεν θα την έβλεπε. Κλείστε το πρόγραμμα και ανοίξτε "
                              "το ξανά: θα ανοίξει το γραφείο από τη νέα του θέση.")
            .arg(away->movedTo());
    // One line for each object, in the order the step gave them. The introduction ends with a line
    // break and the closing advice begins with one, so the joined lines need none at their ends.
    if (const auto* inTheWay = dynamic_cast<const ObjectsInTheWay*>(&error)) {
        QStringList lines;
        for (const ObjectInTheWay& o : inTheWay->objects())
            lines << inTheWayLine(o);
        return QStringLiteral("Η βάση του γραφείου στον διακομιστή δεν αναβαθμίστηκε, και δεν άλλαξε τίποτα σε αυτήν. Η αναβάθμιση "
                              "αλλάζει τη σειρά ταξινόμησης των στηλών κειμένου του προγράμματος και φτιάχνει ξανά ό,τι τις "
                              "διαβάζει, αλλά αυτά, που δεν είναι του προγράμματος, δεν μπορούν να φτιαχτούν ξανά όπως είναι:\n")
               + lines.join(QLatin1Char('\n'))
               + QStringLiteral("\nΟ διαχειριστής του διακομιστή μπορεί να κρατήσει τον ορισμό τους, να τα αφαιρέσει και να τα "
                                "φτιάξει ξανά μετά την αναβάθμιση. Έπειτα ανοίξτε ξανά το πρόγραμμα ή εκτελέστε την εντολή "
                                "«OrvalisSetup --office»: η αναβάθμιση γίνεται τότε.");
    }
    // The reason and detail choose the text here, not the code: the texts by code speak of a file,
    // its folder and its disk, which would send the user to look at the wrong computer.
    if (const auto* fault = dynamic_cast<const ServerFault*>(&error))
        return serverFaultText(fault->reason(), fault->detail());
    // With `told` empty the test fails and the code's text is used; for SQLITE_NOTADB that is the
    // one about a damaged or foreign file.
    if (const auto* notOurs = dynamic_cast<const NotProgramDatabase*>(&error); notOurs && !notOurs->told().isEmpty())
        return notOurs->told();
    return DatabaseErrorText(error.code());
}

// Writes the whole code, extended part included, and the engine's own message to stderr, as the
// user's text mostly leaves both out. Each call logs once more, so use DatabaseFaultText where
// only the text is wanted.
QString DescribeForUser(const DatabaseError& error)
{
    std::fprintf(stderr, "database error %d: %s\n", error.code(), qPrintable(error.message()));
    return DatabaseFaultText(error);
}

bool IsDamage(const DatabaseError& error)
{
    // A server's refusals (no office there, among them) are none: its pages' damage is raised as the files' is.
    if (dynamic_cast<const ServerFault*>(&error))
        return false;
    // Extended codes count by their primary one: 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11,
    // SQLITE_CORRUPT. A NotProgramDatabase raised with SQLITE_NOTADB is damage by this test; a
    // NewerOffice, with code 1, is not, so no restore is offered over it.
    const int code = error.code() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

namespace {
// Kept in the same way as the finder above, and empty until SetDamageTeller is called.
std::function<void(const QString&)>& damageTeller()
{
    static std::function<void(const QString&)> teller;
    return teller;
}
} // namespace

// The teller takes over the whole telling of damage, as no message box follows it. An empty
// function brings the box back.
void SetDamageTeller(std::function<void(const QString& text)> teller)
{
    damageTeller() = std::move(teller);
}

void TellDatabaseError(const QString& text, const DatabaseError& error, MsgIcon icon)
{
    // Described once, ahead of the choice, so that the log gets its line whichever way the user is
    // told. `text` goes in front as it is and has to bring its own space or line break.
    const QString told = text + DescribeForUser(error);
    // Without a teller damage is still told, by the box. The teller gets the text alone; `icon`
    // counts for the box only.
    if (IsDamage(error) && damageTeller())
        damageTeller()(told);
    else
        MsgBox(told, icon);
}

void ShowUnexpectedError(const std::exception& error)
{
    // An editor, a finder or a save that met a damaged file offers the restore, as the start does.
    if (const auto* db = dynamic_cast<const DatabaseError*>(&error)) {
        // Code 11 is shown as "Σφάλμα: 11", then the text on the next line. The number is the full
        // code, not the masked one, so an extended code can be read off the screen.
        TellDatabaseError(QStringLiteral("Σφάλμα: ") + QString::number(db->code()) + QLatin1Char('\n'), *db);
        return;
    }
    // An exception from outside the engine layer has no code, hence the 0. Its what() is plain
    // bytes, read in the system's own encoding, and is shown untranslated.
    MsgBox(QStringLiteral("Σφάλμα: 0\n") + QString::fromLocal8Bit(error.what()), MsgIcon::Warning);
}

// Gives a phrase without capital or full stop, to be set inside a caller's sentence. It takes the
// number and does not read errno itself, so the caller can save errno right after the failed call,
// before another call changes it.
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
    // The number open gives on Linux for a symbolic link when told not to follow one (O_NOFOLLOW);
    // the words fit that use.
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
    // EINVAL means an invalid argument in general, so this wording suits only calls where it tells
    // that the path is no regular file.
    case EINVAL:
        return QStringLiteral("δεν είναι κανονικό αρχείο");
    default:
        // The number stays in the text so that an unlisted error can still be looked up: 110 gives
        // "σφάλμα συστήματος 110".
        return QStringLiteral("σφάλμα συστήματος %1").arg(error);
    }
}
