/*
 * Gives Qt's own dialogs, menus and print boxes Greek words and a twenty-four-hour clock. A text
 * Qt asks for goes first to Qt's own Greek file, where one could be loaded, and then to the table
 * here, reached through a translator that holds no data of its own; what neither knows stays in
 * English. Separately, a filter on the application object rewrites the format of date and time
 * boxes as they are about to appear. One call of the installer sets all this up and leaves a mark
 * on the application object, which also owns the helpers, so later calls do nothing.
 */
#include "platform/desktop/QtGreekTexts.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace {

// Keyed by Qt's English text alone: the same words mean the same thing in every dialog of Qt's, and
// the texts move between Qt's classes from one version to the next.
const QHash<QString, QString>& greekTexts()
{
    // Built once, on the first lookup, and only read afterwards. A key must match Qt's text to the
    // letter, with its case, its "&", its line breaks and its blanks: "OK" and "&OK" are two
    // entries, so are "All Files (*)" and "All files (*)", and "Show " ends in a blank on both
    // sides. A value has to keep the marks %1 and %2 of its key, as Qt fills them in after the
    // lookup. The "&" may sit on another letter, as in "&No" and "Ό&χι", and several keys may
    // share one Greek text, as "Back" and "Go back" do.
    static const QHash<QString, QString> texts = {
        // Standard buttons
        {QStringLiteral("OK"), QStringLiteral("Εντάξει")},
        {QStringLiteral("&OK"), QStringLiteral("&Εντάξει")},
        {QStringLiteral("Save"), QStringLiteral("Αποθήκευση")},
        {QStringLiteral("Save All"), QStringLiteral("Αποθήκευση όλων")},
        {QStringLiteral("Open"), QStringLiteral("Άνοιγμα")},
        {QStringLiteral("&Yes"), QStringLiteral("&Ναι")},
        {QStringLiteral("Yes to &All"), QStringLiteral("Ναι σε ό&λα")},
        {QStringLiteral("&No"), QStringLiteral("Ό&χι")},
        {QStringLiteral("N&o to All"), QStringLiteral("Όχι σε όλ&α")},
        {QStringLiteral("Abort"), QStringLiteral("Διακοπή")},
        {QStringLiteral("Retry"), QStringLiteral("Επανάληψη")},
        {QStringLiteral("Ignore"), QStringLiteral("Παράβλεψη")},
        {QStringLiteral("Close"), QStringLiteral("Κλείσιμο")},
        {QStringLiteral("Cancel"), QStringLiteral("Άκυρο")},
        {QStringLiteral("Discard"), QStringLiteral("Απόρριψη")},
        {QStringLiteral("Help"), QStringLiteral("Βοήθεια")},
        {QStringLiteral("Apply"), QStringLiteral("Εφαρμογή")},
        {QStringLiteral("Reset"), QStringLiteral("Επαναφορά")},
        {QStringLiteral("Restore Defaults"), QStringLiteral("Επαναφορά προεπιλογών")},
        {QStringLiteral("Show Details..."), QStringLiteral("Εμφάνιση λεπτομερειών...")},
        {QStringLiteral("Hide Details..."), QStringLiteral("Απόκρυψη λεπτομερειών...")},
        // File dialog
        {QStringLiteral("Look in:"), QStringLiteral("Αναζήτηση σε:")},
        {QStringLiteral("File &name:"), QStringLiteral("Όνομα &αρχείου:")},
        {QStringLiteral("Files of type:"), QStringLiteral("Αρχεία τύπου:")},
        {QStringLiteral("Directory:"), QStringLiteral("Φάκελος:")},
        {QStringLiteral("&Open"), QStringLiteral("Ά&νοιγμα")},
        {QStringLiteral("&Save"), QStringLiteral("&Αποθήκευση")},
        {QStringLiteral("&Choose"), QStringLiteral("&Επιλογή")},
        {QStringLiteral("&Rename"), QStringLiteral("&Μετονομασία")},
        {QStringLiteral("&Delete"), QStringLiteral("&Διαγραφή")},
        {QStringLiteral("Show &hidden files"), QStringLiteral("Εμφάνιση &κρυφών αρχείων")},
        {QStringLiteral("&New Folder"), QStringLiteral("&Νέος φάκελος")},
        {QStringLiteral("New Folder"), QStringLiteral("Νέος φάκελος")},
        {QStringLiteral("Find Directory"), QStringLiteral("Επιλογή φακέλου")},
        {QStringLiteral("Save As"), QStringLiteral("Αποθήκευση ως")},
        {QStringLiteral("Back"), QStringLiteral("Πίσω")},
        {QStringLiteral("Go back"), QStringLiteral("Πίσω")},
        {QStringLiteral("Forward"), QStringLiteral("Εμπρός")},
        {QStringLiteral("Go forward"), QStringLiteral("Εμπρός")},
        {QStringLiteral("Parent Directory"), QStringLiteral("Γονικός φάκελος")},
        {QStringLiteral("Go to the parent directory"), QStringLiteral("Μετάβαση στον γονικό φάκελο")},
        {QStringLiteral("Create New Folder"), QStringLiteral("Δημιουργία νέου φακέλου")},
        {QStringLiteral("Create a New Folder"), QStringLiteral("Δημιουργία νέου φακέλου")},
        {QStringLiteral("List View"), QStringLiteral("Προβολή λίστας")},
        {QStringLiteral("Change to list view mode"), QStringLiteral("Προβολή λίστας")},
        {QStringLiteral("Detail View"), QStringLiteral("Προβολή λεπτομερειών")},
        {QStringLiteral("Change to detail view mode"), QStringLiteral("Προβολή λεπτομερειών")},
        {QStringLiteral("Recent Places"), QStringLiteral("Πρόσφατες θέσεις")},
        {QStringLiteral("My Computer"), QStringLiteral("Ο υπολογιστής μου")},
        {QStringLiteral("Computer"), QStringLiteral("Υπολογιστής")},
        {QStringLiteral("All Files (*)"), QStringLiteral("Όλα τα αρχεία (*)")},
        {QStringLiteral("Name"), QStringLiteral("Όνομα")},
        {QStringLiteral("Size"), QStringLiteral("Μέγεθος")},
        {QStringLiteral("Type"), QStringLiteral("Τύπος")},
        {QStringLiteral("Date Modified"), QStringLiteral("Τροποποίηση")},
        {QStringLiteral("File Folder"), QStringLiteral("Φάκελος αρχείων")},
        {QStringLiteral("Folder"), QStringLiteral("Φάκελος")},
        {QStringLiteral("Show "), QStringLiteral("Εμφάνιση ")},
        {QStringLiteral("Remove"), QStringLiteral("Αφαίρεση")},
        {QStringLiteral("All files (*)"), QStringLiteral("Όλα τα αρχεία (*)")},
        {QStringLiteral("Directories"), QStringLiteral("Φάκελοι")},
        {QStringLiteral("Drive"), QStringLiteral("Μονάδα δίσκου")},
        {QStringLiteral("Are you sure you want to delete '%1'?"), QStringLiteral("Θέλετε σίγουρα να διαγράψετε το '%1';")},
        {QStringLiteral("'%1' is write protected.\nDo you want to delete it anyway?"),
         QStringLiteral("Το '%1' προστατεύεται από εγγραφή.\nΘέλετε να διαγραφεί παρ' όλα αυτά;")},
        {QStringLiteral("Could not delete directory."), QStringLiteral("Δεν ήταν δυνατή η διαγραφή του φακέλου.")},
        {QStringLiteral("%1 already exists.\nDo you want to replace it?"),
         QStringLiteral("Το αρχείο %1 υπάρχει ήδη.\nΘέλετε να το αντικαταστήσετε;")},
        {QStringLiteral("%1\nFile not found.\nPlease verify the correct file name was given."),
         QStringLiteral("%1\nΤο αρχείο δεν βρέθηκε.\nΕλέγξτε ότι δόθηκε το σωστό όνομα αρχείου.")},
        {QStringLiteral("%1\nDirectory not found.\nPlease verify the correct directory name was given."),
         QStringLiteral("%1\nΟ φάκελος δεν βρέθηκε.\nΕλέγξτε ότι δόθηκε το σωστό όνομα φακέλου.")},
        // Context menus of the edit boxes
        {QStringLiteral("&Undo"), QStringLiteral("&Αναίρεση")},
        {QStringLiteral("&Redo"), QStringLiteral("Ακύρωση α&ναίρεσης")},
        {QStringLiteral("Cu&t"), QStringLiteral("Απο&κοπή")},
        {QStringLiteral("&Copy"), QStringLiteral("Α&ντιγραφή")},
        {QStringLiteral("&Paste"), QStringLiteral("&Επικόλληση")},
        {QStringLiteral("Delete"), QStringLiteral("Διαγραφή")},
        {QStringLiteral("Select All"), QStringLiteral("Επιλογή όλων")},
        // Print and print preview
        {QStringLiteral("Print"), QStringLiteral("Εκτύπωση")},
        {QStringLiteral("&Print"), QStringLiteral("&Εκτύπωση")},
        {QStringLiteral("&Options >>"), QStringLiteral("&Επιλογές >>")},
        {QStringLiteral("&Options <<"), QStringLiteral("&Επιλογές <<")},
        {QStringLiteral("Print Preview"), QStringLiteral("Προεπισκόπηση εκτύπωσης")},
        {QStringLiteral("Next page"), QStringLiteral("Επόμενη σελίδα")},
        {QStringLiteral("Previous page"), QStringLiteral("Προηγούμενη σελίδα")},
        {QStringLiteral("First page"), QStringLiteral("Πρώτη σελίδα")},
        {QStringLiteral("Last page"), QStringLiteral("Τελευταία σελίδα")},
        {QStringLiteral("Fit width"), QStringLiteral("Προσαρμογή στο πλάτος")},
        {QStringLiteral("Fit page"), QStringLiteral("Προσαρμογή στη σελίδα")},
        {QStringLiteral("Zoom in"), QStringLiteral("Μεγέθυνση")},
        {QStringLiteral("Zoom out"), QStringLiteral("Σμίκρυνση")},
        {QStringLiteral("Portrait"), QStringLiteral("Κατακόρυφος")},
        {QStringLiteral("Landscape"), QStringLiteral("Οριζόντιος")},
        {QStringLiteral("Show single page"), QStringLiteral("Μία σελίδα")},
        {QStringLiteral("Show facing pages"), QStringLiteral("Αντικριστές σελίδες")},
        {QStringLiteral("Show overview of all pages"), QStringLiteral("Όλες οι σελίδες")},
        {QStringLiteral("Page setup"), QStringLiteral("Διαμόρφωση σελίδας")},
        {QStringLiteral("Page Setup"), QStringLiteral("Διαμόρφωση σελίδας")},
        {QStringLiteral("Printer"), QStringLiteral("Εκτυπωτής")},
        {QStringLiteral("&Name:"), QStringLiteral("Ό&νομα:")},
        {QStringLiteral("P&roperties"), QStringLiteral("&Ιδιότητες")},
        {QStringLiteral("Location:"), QStringLiteral("Θέση:")},
        {QStringLiteral("Type:"), QStringLiteral("Τύπος:")},
        {QStringLiteral("Output &file:"), QStringLiteral("&Αρχείο εξόδου:")},
        {QStringLiteral("Print to File (PDF)"), QStringLiteral("Εκτύπωση σε αρχείο (PDF)")},
        {QStringLiteral("Local file"), QStringLiteral("Τοπικό αρχείο")},
        {QStringLiteral("Write PDF file"), QStringLiteral("Εγγραφή αρχείου PDF")},
        {QStringLiteral("Print To File ..."), QStringLiteral("Εκτύπωση σε αρχείο...")},
        {QStringLiteral("%1 already exists.\nDo you want to overwrite it?"),
         QStringLiteral("Το αρχείο %1 υπάρχει ήδη.\nΘέλετε να το αντικαταστήσετε;")},
        {QStringLiteral("%1 is a directory.\nPlease choose a different file name."),
         QStringLiteral("Το %1 είναι φάκελος.\nΕπιλέξτε άλλο όνομα αρχείου.")},
        {QStringLiteral("File %1 is not writable.\nPlease choose a different file name."),
         QStringLiteral("Δεν είναι δυνατή η εγγραφή στο αρχείο %1.\nΕπιλέξτε άλλο όνομα αρχείου.")},
        // The print dialog's options
        {QStringLiteral("Copies"), QStringLiteral("Αντίγραφα")},
        {QStringLiteral("Copies:"), QStringLiteral("Αντίγραφα:")},
        {QStringLiteral("Print range"), QStringLiteral("Περιοχή εκτύπωσης")},
        {QStringLiteral("Print all"), QStringLiteral("Όλες οι σελίδες")},
        {QStringLiteral("Pages from"), QStringLiteral("Σελίδες από")},
        {QStringLiteral("to"), QStringLiteral("έως")},
        {QStringLiteral("Pages"), QStringLiteral("Σελίδες")},
        {QStringLiteral("Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a "
                        "hyphen. E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9."),
         QStringLiteral("Γράψτε σελίδες ή περιοχές σελίδων χωρισμένες με κόμμα. Μια περιοχή γράφεται με δύο αριθμούς "
                        "και μια παύλα ανάμεσά τους. Π.χ. το 3,5-7,9 τυπώνει τις σελίδες 3, 5, 6, 7 και 9.")},
        {QStringLiteral("Current Page"), QStringLiteral("Τρέχουσα σελίδα")},
        {QStringLiteral("Selection"), QStringLiteral("Επιλογή")},
        {QStringLiteral("Page Set:"), QStringLiteral("Σελίδες προς εκτύπωση:")},
        {QStringLiteral("All Pages"), QStringLiteral("Όλες οι σελίδες")},
        {QStringLiteral("Odd Pages"), QStringLiteral("Μονές σελίδες")},
        {QStringLiteral("Even Pages"), QStringLiteral("Ζυγές σελίδες")},
        {QStringLiteral("Output Settings"), QStringLiteral("Ρυθμίσεις εξόδου")},
        {QStringLiteral("Collate"), QStringLiteral("Σελιδοποίηση")},
        {QStringLiteral("Reverse"), QStringLiteral("Αντίστροφη σειρά")},
        {QStringLiteral("Options"), QStringLiteral("Επιλογές")},
        {QStringLiteral("Color Mode"), QStringLiteral("Χρώμα")},
        {QStringLiteral("Color"), QStringLiteral("Έγχρωμη")},
        {QStringLiteral("Grayscale"), QStringLiteral("Κλίμακα του γκρι")},
        {QStringLiteral("Double Sided Printing"), QStringLiteral("Εκτύπωση διπλής όψης")},
        {QStringLiteral("Off"), QStringLiteral("Όχι")},
        {QStringLiteral("Long side binding"), QStringLiteral("Δέσιμο στη μεγάλη πλευρά")},
        {QStringLiteral("Short side binding"), QStringLiteral("Δέσιμο στη μικρή πλευρά")},
        {QStringLiteral("Invalid Pages Definition"), QStringLiteral("Μη έγκυρος ορισμός σελίδων")},
        {QStringLiteral("%1 does not follow the correct syntax. Please use ',' to separate ranges and pages, '-' to "
                        "define ranges and make sure ranges do not intersect with each other."),
         QStringLiteral("Το %1 δεν είναι γραμμένο σωστά. Χωρίστε τις σελίδες και τις περιοχές με ',', γράψτε κάθε "
                        "περιοχή με '-' και φροντίστε να μην επικαλύπτονται οι περιοχές.")},
        {QStringLiteral("Options 'Pages Per Sheet' and 'Page Set' cannot be used together.\nPlease turn one of those "
                        "options off."),
         QStringLiteral("Οι επιλογές «Σελίδες ανά φύλλο» και «Σελίδες προς εκτύπωση» δεν μπορούν να χρησιμοποιηθούν "
                        "μαζί.\nΑπενεργοποιήστε τη μία από τις δύο.")},
        // The printer's properties: page, job and the driver's own options
        {QStringLiteral("Printer Properties"), QStringLiteral("Ιδιότητες εκτυπωτή")},
        {QStringLiteral("Page"), QStringLiteral("Σελίδα")},
        {QStringLiteral("Job Options"), QStringLiteral("Επιλογές εργασίας")},
        {QStringLiteral("Advanced"), QStringLiteral("Για προχωρημένους")},
        {QStringLiteral("Paper"), QStringLiteral("Χαρτί")},
        {QStringLiteral("Page size:"), QStringLiteral("Μέγεθος σελίδας:")},
        {QStringLiteral("Width:"), QStringLiteral("Πλάτος:")},
        {QStringLiteral("Height:"), QStringLiteral("Ύψος:")},
        {QStringLiteral("Paper source:"), QStringLiteral("Προέλευση χαρτιού:")},
        {QStringLiteral("Automatic"), QStringLiteral("Αυτόματη")},
        {QStringLiteral("Custom"), QStringLiteral("Προσαρμοσμένο")},
        {QStringLiteral("Orientation"), QStringLiteral("Προσανατολισμός")},
        {QStringLiteral("Reverse landscape"), QStringLiteral("Αντίστροφος οριζόντιος")},
        {QStringLiteral("Reverse portrait"), QStringLiteral("Αντίστροφος κατακόρυφος")},
        {QStringLiteral("Margins"), QStringLiteral("Περιθώρια")},
        {QStringLiteral("top margin"), QStringLiteral("επάνω περιθώριο")},
        {QStringLiteral("left margin"), QStringLiteral("αριστερό περιθώριο")},
        {QStringLiteral("right margin"), QStringLiteral("δεξί περιθώριο")},
        {QStringLiteral("bottom margin"), QStringLiteral("κάτω περιθώριο")},
        {QStringLiteral("Millimeters (mm)"), QStringLiteral("Χιλιοστά (mm)")},
        {QStringLiteral("Points (pt)"), QStringLiteral("Στιγμές (pt)")},
        {QStringLiteral("Inches (in)"), QStringLiteral("Ίντσες (in)")},
        {QStringLiteral("Page Layout"), QStringLiteral("Διάταξη σελίδων")},
        {QStringLiteral("Pages per sheet:"), QStringLiteral("Σελίδες ανά φύλλο:")},
        {QStringLiteral("Page order:"), QStringLiteral("Σειρά σελίδων:")},
        {QStringLiteral("Left to Right, Top to Bottom"), QStringLiteral("Αριστερά προς δεξιά, πάνω προς κάτω")},
        {QStringLiteral("Left to Right, Bottom to Top"), QStringLiteral("Αριστερά προς δεξιά, κάτω προς πάνω")},
        {QStringLiteral("Right to Left, Bottom to Top"), QStringLiteral("Δεξιά προς αριστερά, κάτω προς πάνω")},
        {QStringLiteral("Right to Left, Top to Bottom"), QStringLiteral("Δεξιά προς αριστερά, πάνω προς κάτω")},
        {QStringLiteral("Bottom to Top, Left to Right"), QStringLiteral("Κάτω προς πάνω, αριστερά προς δεξιά")},
        {QStringLiteral("Bottom to Top, Right to Left"), QStringLiteral("Κάτω προς πάνω, δεξιά προς αριστερά")},
        {QStringLiteral("Top to Bottom, Left to Right"), QStringLiteral("Πάνω προς κάτω, αριστερά προς δεξιά")},
        {QStringLiteral("Top to Bottom, Right to Left"), QStringLiteral("Πάνω προς κάτω, δεξιά προς αριστερά")},
        {QStringLiteral("Job Control"), QStringLiteral("Έλεγχος εργασίας")},
        {QStringLiteral("Scheduled printing:"), QStringLiteral("Προγραμματισμένη εκτύπωση:")},
        {QStringLiteral("Print Immediately"), QStringLiteral("Άμεση εκτύπωση")},
        {QStringLiteral("Hold Indefinitely"), QStringLiteral("Αναμονή επ' αόριστον")},
        {QStringLiteral("Day (06:00 to 17:59)"), QStringLiteral("Ημέρα (06:00 έως 17:59)")},
        {QStringLiteral("Night (18:00 to 05:59)"), QStringLiteral("Νύχτα (18:00 έως 05:59)")},
        {QStringLiteral("Second Shift (16:00 to 23:59)"), QStringLiteral("Δεύτερη βάρδια (16:00 έως 23:59)")},
        {QStringLiteral("Third Shift (00:00 to 07:59)"), QStringLiteral("Τρίτη βάρδια (00:00 έως 07:59)")},
        {QStringLiteral("Weekend (Saturday to Sunday)"), QStringLiteral("Σαββατοκύριακο (Σάββατο έως Κυριακή)")},
        {QStringLiteral("Specific Time"), QStringLiteral("Συγκεκριμένη ώρα")},
        {QStringLiteral("Billing information:"), QStringLiteral("Στοιχεία χρέωσης:")},
        {QStringLiteral("Job priority:"), QStringLiteral("Προτεραιότητα εργασίας:")},
        {QStringLiteral("Banner Pages"), QStringLiteral("Σελίδες διαχωρισμού")},
        {QStringLiteral("Start:"), QStringLiteral("Αρχή:")},
        {QStringLiteral("End:"), QStringLiteral("Τέλος:")},
        {QStringLiteral("None"), QStringLiteral("Καμία")},
        {QStringLiteral("Standard"), QStringLiteral("Τυπική")},
        {QStringLiteral("Unclassified"), QStringLiteral("Αδιαβάθμητο")},
        {QStringLiteral("Confidential"), QStringLiteral("Εμπιστευτικό")},
        {QStringLiteral("Classified"), QStringLiteral("Διαβαθμισμένο")},
        {QStringLiteral("Secret"), QStringLiteral("Απόρρητο")},
        {QStringLiteral("Top Secret"), QStringLiteral("Άκρως απόρρητο")},
        {QStringLiteral("There are conflicts in some options. Please fix them."),
         QStringLiteral("Ορισμένες επιλογές συγκρούονται μεταξύ τους. Διορθώστε τις.")},
        {QStringLiteral("Advanced Option Conflicts"), QStringLiteral("Συγκρούσεις επιλογών για προχωρημένους")},
        {QStringLiteral("There are conflicts in some advanced options. Do you want to fix them?"),
         QStringLiteral("Ορισμένες επιλογές για προχωρημένους συγκρούονται μεταξύ τους. Θέλετε να τις διορθώσετε;")},
        {QStringLiteral("Page Setup Conflicts"), QStringLiteral("Συγκρούσεις διαμόρφωσης σελίδας")},
        {QStringLiteral("There are conflicts in page setup options. Do you want to fix them?"),
         QStringLiteral("Ορισμένες επιλογές διαμόρφωσης σελίδας συγκρούονται μεταξύ τους. Θέλετε να τις διορθώσετε;")},
        {QStringLiteral("Duplex Settings Conflicts"), QStringLiteral("Συγκρούσεις ρυθμίσεων διπλής όψης")},
        {QStringLiteral("There are conflicts in duplex settings. Do you want to fix them?"),
         QStringLiteral("Οι ρυθμίσεις διπλής όψης συγκρούονται μεταξύ τους. Θέλετε να τις διορθώσετε;")},
        // Paper sizes: the formats keep their standard names; the envelopes are named below.
        {QStringLiteral("Custom (%1mm x %2mm)"), QStringLiteral("Προσαρμοσμένο (%1mm x %2mm)")},
        {QStringLiteral("Custom (%1pt x %2pt)"), QStringLiteral("Προσαρμοσμένο (%1pt x %2pt)")},
        {QStringLiteral("Custom (%1in x %2in)"), QStringLiteral("Προσαρμοσμένο (%1 x %2 ίντσες)")},
        {QStringLiteral("Custom (%1pc x %2pc)"), QStringLiteral("Προσαρμοσμένο (%1pc x %2pc)")},
        {QStringLiteral("Custom (%1DD x %2DD)"), QStringLiteral("Προσαρμοσμένο (%1DD x %2DD)")},
        {QStringLiteral("Custom (%1CC x %2CC)"), QStringLiteral("Προσαρμοσμένο (%1CC x %2CC)")},
        {QStringLiteral("Executive (7.5 x 10 in)"), QStringLiteral("Executive (7,5 x 10 ίντσες)")},
        {QStringLiteral("Executive (7.25 x 10.5 in)"), QStringLiteral("Executive (7,25 x 10,5 ίντσες)")},
        {QStringLiteral("Folio (8.27 x 13 in)"), QStringLiteral("Folio (8,27 x 13 ίντσες)")},
        {QStringLiteral("Postcard"), QStringLiteral("Καρτ ποστάλ")},
        {QStringLiteral("Double Postcard"), QStringLiteral("Διπλή καρτ ποστάλ")},
        {QStringLiteral("PRC 32K Big"), QStringLiteral("PRC 32K μεγάλο")},
        {QStringLiteral("Fan-fold US (14.875 x 11 in)"), QStringLiteral("Συνεχές χαρτί US (14,875 x 11 ίντσες)")},
        {QStringLiteral("Fan-fold German (8.5 x 12 in)"), QStringLiteral("Συνεχές χαρτί γερμανικό (8,5 x 12 ίντσες)")},
        {QStringLiteral("Fan-fold German Legal (8.5 x 13 in)"),
         QStringLiteral("Συνεχές χαρτί γερμανικό Legal (8,5 x 13 ίντσες)")},
        {QStringLiteral("Envelope Invite"), QStringLiteral("Φάκελος πρόσκλησης")},
        {QStringLiteral("Envelope Italian"), QStringLiteral("Φάκελος ιταλικός")},
        {QStringLiteral("Envelope Personal"), QStringLiteral("Φάκελος προσωπικός")},
        {QStringLiteral("A3 Extra"), QStringLiteral("A3 επαυξημένο")},
        {QStringLiteral("A4 Extra"), QStringLiteral("A4 επαυξημένο")},
        {QStringLiteral("A4 Plus"), QStringLiteral("A4 επιμηκυμένο")},
        {QStringLiteral("A4 Small"), QStringLiteral("A4 μικρό")},
        {QStringLiteral("A5 Extra"), QStringLiteral("A5 επαυξημένο")},
        {QStringLiteral("B5 Extra"), QStringLiteral("B5 επαυξημένο")},
        {QStringLiteral("Legal Extra"), QStringLiteral("Legal επαυξημένο")},
        {QStringLiteral("Letter Extra"), QStringLiteral("Letter επαυξημένο")},
        {QStringLiteral("Letter Plus"), QStringLiteral("Letter επιμηκυμένο")},
        {QStringLiteral("Letter Small"), QStringLiteral("Letter μικρό")},
        {QStringLiteral("Tabloid Extra"), QStringLiteral("Tabloid επαυξημένο")},
        {QStringLiteral("Architect A"), QStringLiteral("Αρχιτεκτονικό A")},
        {QStringLiteral("Architect B"), QStringLiteral("Αρχιτεκτονικό B")},
        {QStringLiteral("Architect C"), QStringLiteral("Αρχιτεκτονικό C")},
        {QStringLiteral("Architect D"), QStringLiteral("Αρχιτεκτονικό D")},
        {QStringLiteral("Architect E"), QStringLiteral("Αρχιτεκτονικό E")},
        {QStringLiteral("7 x 9 in"), QStringLiteral("7 x 9 ίντσες")},
        {QStringLiteral("8 x 10 in"), QStringLiteral("8 x 10 ίντσες")},
        {QStringLiteral("9 x 11 in"), QStringLiteral("9 x 11 ίντσες")},
        {QStringLiteral("9 x 12 in"), QStringLiteral("9 x 12 ίντσες")},
        {QStringLiteral("10 x 11 in"), QStringLiteral("10 x 11 ίντσες")},
        {QStringLiteral("10 x 13 in"), QStringLiteral("10 x 13 ίντσες")},
        {QStringLiteral("10 x 14 in"), QStringLiteral("10 x 14 ίντσες")},
        {QStringLiteral("12 x 11 in"), QStringLiteral("12 x 11 ίντσες")},
        {QStringLiteral("15 x 11 in"), QStringLiteral("15 x 11 ίντσες")},
        {QStringLiteral("Note"), QStringLiteral("Σημείωμα (8,5 x 11 ίντσες)")},
        {QStringLiteral("Quarto"), QStringLiteral("Τέταρτο (215 x 275 mm)")},
        {QStringLiteral("Statement"), QStringLiteral("Δήλωση (5,5 x 8,5 ίντσες)")},
        {QStringLiteral("Super A"), QStringLiteral("Σούπερ A")},
        {QStringLiteral("Super B"), QStringLiteral("Σούπερ B")},
        // Units of the page setup
        {QStringLiteral("Pica (P̸)"), QStringLiteral("Πίκα (P̸)")},
        {QStringLiteral("Didot (DD)"), QStringLiteral("Ντιντό (DD)")},
        {QStringLiteral("Cicero (CC)"), QStringLiteral("Κικερό (CC)")},
    };
    // Handing out a reference costs no copy, and it stays good for the rest of the run because the
    // table is static. Callers get it const, so a lookup can not add an entry by accident.
    return texts;
}

// Qt's own time boxes (the print job's scheduled time) take the locale's twelve-hour form, in which
// midnight reads "12:00 π.μ.": they show the day's hours as the program's own boxes do.
class DayHours : public QObject
{
public:
    using QObject::QObject;

protected:
    // Set on the application object, this sees the events of its widgets before they do, so boxes
    // that Qt creates deep inside its dialogs are reached without anyone having to find them. It
    // does not ask who made a box: one of the program's own that still carries a twelve-hour
    // format is changed too. QDateEdit and QTimeEdit derive from QDateTimeEdit, so the cast finds
    // them as well.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type is compared first because a great many events pass through here and few are of
        // these two kinds. Polish comes before a widget is first shown, so the box does not appear
        // with the old format. Show comes at each later showing too, and catches a box that was
        // given a twelve-hour format after it had been polished.
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
            if (auto* edit = qobject_cast<QDateTimeEdit*>(watched))
                UseDayHours(edit);
        // The event must go on to its widget even when the format was changed: true would swallow
        // it, and widgets would miss the Polish and Show events they set themselves up with.
        return false;
    }
};

// Joins the table to Qt's translation system. It loads no file and keeps no state: each question
// is passed to QtGreekText, so the answers are the same whether they are asked through Qt or by
// calling that function directly. Because no file stands behind it, it has to override both the
// lookup and isEmpty, which in the base class go by the loaded data.
class GreekTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // The two unnamed arguments are Qt's disambiguation remark and the count for plural forms.
    // Neither affects the answer, so one English text has one Greek text here, whatever the remark
    // or the count; a text that needs a separate Greek plural can not be told apart by this table.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // A null string from here means "not known", and Qt then asks the next translator or falls
        // back to the English text.
        return QtGreekText(context, sourceText);
    }
    // The base class calls a translator with no loaded file empty, and Qt sends no LanguageChange
    // event when an empty one is installed. Saying false lets windows that already exist hear of
    // the new texts.
    bool isEmpty() const override { return false; }
};

} // namespace

// Answers with the Greek for one text of Qt's, or with a null string where it has none. The
// context is the name of the class that asks, and its first letter decides whether the table is
// looked at: "QFileDialog" passes, while a class of the program whose name starts with another
// letter gets nothing, even for a word such as "Open" that the table holds. A null context, a null
// text and an empty context, whose first character is the closing zero, also get nothing. The
// order of the tests matters, as the null check must come before the first letter is read.
QString QtGreekText(const char* context, const char* sourceText)
{
    // Only Qt's own classes: the program's texts are Greek already.
    if (!context || context[0] != 'Q' || !sourceText)
        return {};
    // Qt's source texts are UTF-8, and not all of them are plain ASCII: the key "Pica (P̸)"
    // carries a combining stroke, which a Latin-1 reading would turn into other characters, so
    // that the lookup would miss it.
    const QString source = QString::fromUtf8(sourceText);
    // A missing key yields a default-made QString, which is null as well as empty. No entry has an
    // empty Greek text, so an empty result below can only mean that the table does not know the
    // text.
    const QString greek = greekTexts().value(source);
    // Some forty envelopes of the paper sizes differ only by the name of their format.
    static const QLatin1StringView envelope("Envelope ");
    // The table comes first, so envelopes whose name itself needs translating keep their own
    // entry: "Envelope Italian" gives "Φάκελος ιταλικός". The rest keep what follows the prefix:
    // for "Envelope C5" the nine characters of "Envelope " are cut off and "Φάκελος C5" is
    // returned. The blank at the end of the prefix stops a longer word that merely begins with
    // "Envelope" from matching, and the context keeps the rule to paper sizes, so other classes'
    // texts are never put together this way.
    if (greek.isEmpty() && qstrcmp(context, "QPageSize") == 0 && source.startsWith(envelope))
        return QStringLiteral("Φάκελος ") + source.mid(envelope.size());
    // Null when nothing was found, and it must stay null: Qt takes a string that is empty but not
    // null for a real translation, stops asking and shows a blank caption.
    return greek;
}

// Changes a box's format from twelve hours with a half-day mark to two-digit hours from 00 to 23:
// "d/M/yy h:mm AP" becomes "d/M/yy HH:mm", so midnight reads 00:00 and nine in the evening 21:00.
// Only the display changes; the date and time held by the box stay as they are. The box must not
// be null. Calling this again is harmless, because the first call takes away the mark that it
// looks for, and the filter relies on that when a box is shown many times.
void UseDayHours(QDateTimeEdit* edit)
{
    // Compiled once and kept for later calls. The first pattern takes the half-day mark in its
    // forms, "AP", "ap", "Ap" or a lone "a", together with the blanks on both sides, so "h:mm AP"
    // leaves "h:mm" with no blank at its end. The second takes a whole run of small h, so "h" and
    // "hh" are each replaced once; a pattern of a single "h" would turn "hh" into "HHHH". Capital
    // H is not matched.
    static const QRegularExpression halfDay(QStringLiteral("\\s*[aA][pP]?\\s*")), hours(QStringLiteral("h+"));
    // A copy of the box's format: the edits below touch the box only when the finished format is
    // set. A format without a half-day mark, such as "HH:mm" or a plain date like "dd/MM/yyyy",
    // leaves at the next test and keeps the form its maker chose, including one-digit hours.
    QString format = edit->displayFormat();
    if (!format.contains(halfDay))
        return;
    // Both steps are needed. In Qt's formats a small h counts from 1 to 12 only while a half-day
    // mark is present, so removing the mark is what brings back the full day; the capitals then
    // add the leading zero. For example "h:mm:ss AP" becomes "h:mm:ss" and then "HH:mm:ss", and
    // five past nine in the morning shows as 09:05:00. The minutes and seconds contain no h and
    // pass through unchanged. Each call edits the string in place, so the chain needs no
    // assignment.
    format.remove(halfDay).replace(hours, QStringLiteral("HH"));
    // Reached only when a mark was found, so boxes that already show the day's hours are not laid
    // out anew each time they appear.
    edit->setDisplayFormat(format);
}

// Sets up the translators and the time-box filter for the running application object, once for
// each such object. The default locale should be set before the call, as UseProgramLocale does,
// because the search for Qt's own file goes by it. What is created here is a child of the
// application object and goes away with it, so no caller has anything to free.
void InstallQtGreekTexts()
{
    // The installed parts hang on this object, so it has to exist before the call. Nothing is
    // remembered when it does not, and a later call, made once the object is there, does the whole
    // work.
    QCoreApplication* app = QCoreApplication::instance();
    // The null test must come first, as the property is read through the pointer. A property that
    // was never set reads as an invalid value, which toBool turns into false, so the first call
    // goes on. Without this check a second call would add another filter and more translators, and
    // each event and each unknown text would pass through all of them.
    if (!app || app->property("orvalisGreekTexts").toBool())
        return;
    // The mark is kept on the object and not in a static variable, so a second application object
    // in the same process, made after the first is gone, gets its own texts. It is set before the
    // installing starts because installing a translator sends a LanguageChange event at once, and
    // code that answers it by coming back here must find the work already taken.
    app->setProperty("orvalisGreekTexts", true);
    // Qt asks the translator installed last before the others. This one goes in first so that it
    // comes after Qt's own file and fills in only what that file leaves out; the other way round,
    // the table would win over the file wherever both know a text.
    QCoreApplication::installTranslator(new GreekTranslator(app));
    // The time boxes need this beside the translators, since their hours come from a display
    // format built from the locale, which no translated text changes. It is installed whether or
    // not Qt's own file is found below.
    app->installEventFilter(new DayHours(app));
    // Made on the heap with the application object as its parent, because Qt keeps only a pointer
    // to an installed translator: a local object would be destroyed at the end of this function,
    // and its texts would go with it.
    auto* qtFile = new QTranslator(app);
    // QLocale() is the default locale, not the session's, so under an English session the Greek
    // file is still the one looked for. With Greek of Greece the names tried in Qt's translations
    // folder include qtbase_el_GR and then the shorter qtbase_el. A system may have no such file;
    // that is no error, the unused translator is deleted at once instead of staying until the
    // program ends, and the table answers alone.
    if (qtFile->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtFile);
    else
        delete qtFile;
}
