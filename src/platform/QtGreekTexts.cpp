/*
 * Puts Qt's own dialogs, buttons and menus into Greek from a table built into the program, with
 * Qt's translation file, where one is found, asked before it. A text Qt wants translated goes to
 * the file's translator first, then to the table's, which passes it to the lookup function; a null
 * string at either step means "not known here", and Qt ends up showing the English. The installer
 * runs once per application object and needs that object to exist; the lookup itself needs neither
 * the application nor the installation.
 */
#include "platform/QtGreekTexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Keyed by Qt's English text alone: the same words mean the same thing in every dialog of Qt's, and
// the texts move between Qt's classes from one version to the next.
const QHash<QString, QString>& greekTexts()
{
    // Built at the first call and kept until the program ends, so the reference handed out stays
    // good. A key has to match Qt's source text to the letter, with its capitals, dots and
    // ampersand: "Save" and "&Save" are two entries, and so are "Page setup" and "Page Setup". In
    // the Greek text the ampersand marks the shortcut letter, which may sit elsewhere than in the
    // English, as in "Ναι σε ό&λα" for "Yes to &All". Of two entries with the same key the later
    // one would win.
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
        {QStringLiteral("Date Modified"), QStringLiteral("Ημερομηνία τροποποίησης")},
        {QStringLiteral("File Folder"), QStringLiteral("Φάκελος αρχείων")},
        {QStringLiteral("Folder"), QStringLiteral("Φάκελος")},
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
        {QStringLiteral("Copies"), QStringLiteral("Αντίγραφα")},
        {QStringLiteral("Print range"), QStringLiteral("Περιοχή εκτύπωσης")},
        {QStringLiteral("Print all"), QStringLiteral("Όλες οι σελίδες")},
        {QStringLiteral("Pages from"), QStringLiteral("Σελίδες από")},
        {QStringLiteral("Current Page"), QStringLiteral("Τρέχουσα σελίδα")},
        {QStringLiteral("Collate"), QStringLiteral("Συρραφή")},
        {QStringLiteral("Reverse"), QStringLiteral("Αντίστροφη σειρά")},
        {QStringLiteral("Color Mode"), QStringLiteral("Χρώμα")},
        {QStringLiteral("Color"), QStringLiteral("Έγχρωμη")},
        {QStringLiteral("Grayscale"), QStringLiteral("Κλίμακα του γκρι")},
        {QStringLiteral("Paper"), QStringLiteral("Χαρτί")},
        {QStringLiteral("Page size:"), QStringLiteral("Μέγεθος σελίδας:")},
        {QStringLiteral("Orientation"), QStringLiteral("Προσανατολισμός")},
        {QStringLiteral("Margins"), QStringLiteral("Περιθώρια")},
    };
    return texts;
}

// Lets Qt's translation chain read the table. It loads no file and keeps no state of its own, so
// it gives exactly what QtGreekText gives for the same context and text.
class GreekTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // The two unnamed arguments, the disambiguation and the plural count, are ignored: a text that
    // Qt tells apart by them gets the same Greek each time.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        return QtGreekText(context, sourceText);
    }
    // The base class judges emptiness by what was loaded from a file, and nothing is loaded here.
    // Were it to say true, installTranslator would send no LanguageChange event, and widgets
    // already open would not be told to fetch their texts again.
    bool isEmpty() const override { return false; }
};

} // namespace

// A null result is the signal for "no translation": Qt then asks the next translator and at last
// falls back to the source text. For example "QPlatformTheme" with "Cancel" gives "Άκυρο", while
// "MainWindow" with "Cancel" gives null. The test reads one letter only, so an empty context is
// turned away too, and a class of the program's own named with a leading Q would be looked up like
// Qt's.
QString QtGreekText(const char* context, const char* sourceText)
{
    // Only Qt's own classes: the program's texts are Greek already.
    if (!context || context[0] != 'Q' || !sourceText)
        return {};
    // For a text missing from the table value() returns a default-made QString, which is null and
    // not merely empty, as the chain needs. The lookup must not insert or invent anything for
    // unknown texts.
    return greekTexts().value(QString::fromUtf8(sourceText));
}

// May be called repeatedly: the first call with an application object does the work and later ones
// return at once.
void InstallQtGreekTexts()
{
    QCoreApplication* app = QCoreApplication::instance();
    // The mark is kept on the application object and not in a static variable, so an application
    // made anew in the same process gets its texts as well. A call made before there is an
    // application leaves no mark, and a later one still installs.
    if (!app || app->property("orvalisGreekTexts").toBool())
        return;
    // Set before anything is installed, because installTranslator sends its LanguageChange event
    // at once: a handler that came back here would otherwise install a second pair.
    app->setProperty("orvalisGreekTexts", true);
    // The order of the two installations matters, since Qt asks the translator installed last
    // first. The table goes in first and so only fills what the file leaves untranslated. The
    // application is the parent and deletes the translator with itself.
    QCoreApplication::installTranslator(new GreekTranslator(app));
    auto* qtFile = new QTranslator(app);
    // Looks in Qt's translations folder for the default locale's file, from the fuller name to the
    // shorter: for Greek in Greece qtbase_el_GR.qm, then qtbase_el.qm. When none loads, the
    // translator is deleted at once and the table answers alone.
    if (qtFile->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtFile);
    else
        delete qtFile;
}
