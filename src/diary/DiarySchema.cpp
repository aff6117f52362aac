/*
 * Declares the diary's tables in three database files and supplies the first rows of the name day
 * table. DeclareDiarySchema hands the table layouts and two upgrade steps to the schema builder.
 * The step for the user file calls WriteNameDays, which copies the built-in list from
 * FixedNameDays into calendar. From then on the program reads and edits the table through
 * CalendarStore, and the built-in list is not consulted there.
 */
#include "DiarySchema.h"
#include "core/Schema.h"
#include "platform/engines/Database.h"

using namespace Qt::Literals::StringLiterals;

// Viewing history (main database), name days (user database) and appointments (their own file,
// shared with the reminder).
void DeclareDiarySchema(SchemaBuilder& s)
{
    // hist_date and hist_time keep the text forms they were written in; they are never dates.
    s.table(DbFile::Main, u"est_history"_s,
            {{u"hist_id"_s, SqlCounter},
             {u"hist_uid"_s, SqlText},
             {u"est_id"_s, SqlInteger},
             {u"cl_id"_s, SqlInteger},
             {u"cl_name"_s, SqlTextCI},
             {u"cl_phones"_s, SqlText},
             {u"hist_date"_s, SqlText},
             {u"hist_time"_s, SqlText},
             {u"hist_notes"_s, SqlText},
             {u"last_update"_s, SqlInteger},
             {u"update_mode"_s, SqlInteger}},
            {u"hist_uid"_s, u"est_id"_s, u"cl_id"_s});
    // History::Load keeps the row version this provides, and History::Save passes it on when it
    // opens the row, so that a viewing changed elsewhere in the meantime can be noticed.
    s.versioned(DbFile::Main, u"est_history"_s);

    // No id column is declared: CalendarStore finds an entry by month, day and name, and updates
    // it by rowid. The built-in rows and those written by CalendarStore::Save both carry cal_type
    // 1.
    s.table(DbFile::User, u"calendar"_s,
            {{u"cal_day"_s, SqlInteger},
             {u"cal_month"_s, SqlInteger},
             {u"cal_name"_s, SqlTextCI},
             {u"cal_type"_s, SqlInteger}});
    // The name days come with the version that brought them, once: after that the list is the user's.
    s.step(DbFile::User, 3, WriteNameDays);

    // Date and time are text here as well, so a comparison or ORDER BY in SQL follows the
    // characters and matches the calendar just when the stored form sorts that way.
    s.table(DbFile::Appointments, u"appointments"_s,
            {{u"app_id"_s, SqlCounter},
             {u"app_subject"_s, SqlTextCI},
             {u"app_type"_s, SqlInteger},
             {u"app_date"_s, SqlText},
             {u"app_time"_s, SqlText},
             {u"app_notes"_s, SqlText},
             {u"app_notify"_s, SqlInteger}});
    // Every station's day book and every Brinomel write this file: a save tells their writes apart.
    s.versioned(DbFile::Appointments, u"appointments"_s);
    // This step belongs to the main file, while step 3 above belongs to the user file. It passes
    // hist_date alone; hist_time is left as it was written.
    s.step(DbFile::Main, 4, [](Database& db) { RewriteMonthNameDates(db, u"est_history"_s, {u"hist_date"_s}); });
}

// Returns a reference to one shared list, built at the first call and kept until the program ends.
// The name pointers refer to string literals, so callers may hold them without copying.
const std::vector<NameDay>& FixedNameDays()
{
    // The day comes before the month: {6, 1} is 6 January, not 1 June. One date may have several
    // rows, and one name may stand on several dates, as Κοσμάς does on 1 July and 1 November.
    // Swapping the two numbers would still compile, and for days up to 12 it would give another
    // valid date.
    static const std::vector<NameDay> days = {
        {1, 1, u"Βασίλειος"}, {1, 1, u"Βασιλική"},
        {2, 1, u"Σίλβεστρος"}, {2, 1, u"Σεραφείμ"},
        {6, 1, u"Φώτιος"}, {6, 1, u"Φωτεινή"}, {6, 1, u"Θεοφάνης"}, {6, 1, u"Θεοφανώ"}, {6, 1, u"Ιορδάνης"},
        {7, 1, u"Ιωάννης"}, {7, 1, u"Ιωάννα"},
        {11, 1, u"Θεοδόσιος"}, {11, 1, u"Θεοδοσία"},
        {12, 1, u"Τατιανή"},
        {17, 1, u"Αντώνιος"}, {17, 1, u"Αντωνία"},
        {18, 1, u"Αθανάσιος"}, {18, 1, u"Αθανασία"}, {18, 1, u"Κύριλλος"},
        {20, 1, u"Ευθύμιος"}, {20, 1, u"Ευθυμία"},
        {21, 1, u"Μάξιμος"}, {21, 1, u"Νεόφυτος"},
        {22, 1, u"Τιμόθεος"}, {22, 1, u"Αναστάσιος"},
        {24, 1, u"Ξένη"},
        {25, 1, u"Γρηγόριος"},

        {1, 2, u"Τρύφων"},
        {2, 2, u"Υπαπαντή"},
        {3, 2, u"Συμεών"},
        {8, 2, u"Θεόδωρος"}, {8, 2, u"Ζαχαρίας"},
        {10, 2, u"Χαράλαμπος"}, {10, 2, u"Χαραλαμπία"},
        {11, 2, u"Βλάσιος"}, {11, 2, u"Θεοδώρα"},
        {12, 2, u"Μελέτιος"},
        {23, 2, u"Πολύκαρπος"},
        {28, 2, u"Κασσιανός"},

        {1, 3, u"Ευδοκία"},
        {17, 3, u"Αλέξιος"},
        {19, 3, u"Χρύσανθος"}, {19, 3, u"Χρυσάνθη"},
        {25, 3, u"Ευάγγελος"}, {25, 3, u"Ευαγγελία"},
        {26, 3, u"Γαβριήλ"},

        {23, 4, u"Γεώργιος"}, {23, 4, u"Γεωργία"},
        {25, 4, u"Μάρκος"},
        {30, 4, u"Ιάκωβος"},

        {5, 5, u"Ειρήνη"},
        {11, 5, u"Κύριλλος"}, {11, 5, u"Μεθόδιος"},
        {21, 5, u"Κωνσταντίνος"}, {21, 5, u"Κωνσταντίνα"}, {21, 5, u"Ελένη"},

        {1, 6, u"Ιουστίνος"},
        {11, 6, u"Βαρθολομαίος"}, {11, 6, u"Βαρνάβας"},
        {29, 6, u"Πέτρος"}, {29, 6, u"Παύλος"},

        {1, 7, u"Κοσμάς"}, {1, 7, u"Δαμιανός"},
        {7, 7, u"Κυριακή"},
        {8, 7, u"Προκόπιος"},
        {11, 7, u"Ευφημία"},
        {17, 7, u"Μαρίνα"}, {17, 7, u"Μαργαρίτα"},
        {20, 7, u"Ηλίας"},
        {22, 7, u"Μαγδαληνή"},
        {24, 7, u"Χριστίνα"},
        {25, 7, u"Άννα"},
        {26, 7, u"Παρασκευή"},
        {27, 7, u"Παντελεήμων"},

        {6, 8, u"Σωτήριος"}, {6, 8, u"Σωτηρία"},
        {15, 8, u"Μαρία"}, {15, 8, u"Παναγιώτης"}, {15, 8, u"Παναγιώτα"}, {15, 8, u"Δέσποινα"},
        {26, 8, u"Αδριανός"}, {26, 8, u"Ναταλία"},
        {27, 8, u"Φανούριος"},
        {30, 8, u"Αλέξανδρος"}, {30, 8, u"Αλεξάνδρα"},

        {5, 9, u"Ζαχαρίας"}, {5, 9, u"Ελισάβετ"},
        {7, 9, u"Κασσιανή"},
        {14, 9, u"Σταύρος"}, {14, 9, u"Σταυρούλα"},
        {16, 9, u"Ευφημία"},
        {17, 9, u"Σοφία"}, {17, 9, u"Πίστη"}, {17, 9, u"Ελπίδα"}, {17, 9, u"Αγάπη"},
        {20, 9, u"Ευστάθιος"},
        {24, 9, u"Θέκλα"},
        {25, 9, u"Ευφροσύνη"},

        {3, 10, u"Διονύσιος"},
        {6, 10, u"Θωμάς"},
        {8, 10, u"Πελαγία"},
        {18, 10, u"Λουκάς"},
        {19, 10, u"Κλεοπάτρα"},
        {20, 10, u"Γεράσιμος"}, {20, 10, u"Αρτέμιος"},
        {26, 10, u"Δημήτριος"}, {26, 10, u"Δήμητρα"},

        {1, 11, u"Κοσμάς"}, {1, 11, u"Δαμιανός"},
        {8, 11, u"Μιχαήλ"}, {8, 11, u"Γαβριήλ"}, {8, 11, u"Άγγελος"}, {8, 11, u"Αγγελική"},
        {9, 11, u"Νεκτάριος"},
        {11, 11, u"Μηνάς"}, {11, 11, u"Βίκτωρ"},
        {14, 11, u"Φίλιππος"},
        {16, 11, u"Ματθαίος"},
        {25, 11, u"Αικατερίνη"},
        {26, 11, u"Στυλιανός"}, {26, 11, u"Στυλιανή"},
        {30, 11, u"Ανδρέας"},

        {4, 12, u"Βαρβάρα"},
        {5, 12, u"Σάββας"},
        {6, 12, u"Νικόλαος"}, {6, 12, u"Νικολέτα"},
        {12, 12, u"Σπυρίδων"},
        {13, 12, u"Ευστράτιος"}, {13, 12, u"Λουκία"},
        {15, 12, u"Ελευθέριος"}, {15, 12, u"Ελευθερία"},
        {17, 12, u"Δανιήλ"},
        {20, 12, u"Ιγνάτιος"},
        {22, 12, u"Αναστασία"},
        {24, 12, u"Ευγενία"},
        {25, 12, u"Χρήστος"}, {25, 12, u"Εμμανουήλ"},
        {27, 12, u"Στέφανος"}, {27, 12, u"Στεφανία"},
    };
    return days;
}

// Inserts without looking for rows that are already there, so a second run on the same file would
// store each name day twice. It must stay behind a step that runs once. The parameters follow the
// column order of the statement, day before month, whereas the INSERT in CalendarStore::Save puts
// the month first.
void WriteNameDays(Database& db)
{
    for (const NameDay& d : FixedNameDays())
        db.Execute(QStringLiteral("INSERT INTO calendar (cal_day, cal_month, cal_name, cal_type) VALUES (?, ?, ?, 1)"),
                   {d.day, d.month, QString::fromUtf16(d.name)});
}
