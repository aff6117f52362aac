/*
 * Drives OptionsDialog as a user would, by typing, ticking and clicking OK, and then checks the
 * settings in memory, the files on disk, the database tables and the catalogue caches. Each case
 * starts from init(), which builds a fresh test folder, puts known values into the global settings
 * and reloads the catalogues, and finishes in cleanup(). Answers to message boxes and nested
 * dialogs are queued before the click that needs them, because the click returns only when they
 * are answered. The end of the program arrives as an AppExitCalled exception, which the cases
 * catch and compare with what they expect.
 */
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "types/TypeCatalogue.h"
#include "core/AppState.h"
#include "support/Themes.h"
#include "support/FileBytes.h"
#include "support/DialogDriver.h"
#include "core/User.h"
#include "core/UserEditor.h"
#include "core/SwitchUserDialog.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/LangTaggedText.h"
#include "core/Settings.h"
#include "mainwindow/OptionsDialog.h"
#include "core/OfficeMove.h"
#include "widgets/GridLines.h"
#include "widgets/ChooseFolderDialog.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/Database.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"
#include "support/ReadLock.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "support/ServerCluster.h"
#include "support/ScreenWalk.h"
#include "core/OfficeSetup.h"
#include "platform/engines/ServerAddress.h"
#include <QGroupBox>
#include <QTabWidget>
#include <QUrl>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Compared whole with the last message shown, so it has to match the dialog's text letter by
// letter, line break included.
const QString kRestart = u"Για να ισχύσουν οι νέες ριθμύσεις θα πρέπει να γίνει επανεκκίνηση της εφαρμογής.\n"
                         "Πατήστε το κουμπί \"ΟΚ\" για να τερματιστεί η εφαρμογή."_s;

void resetSettings(const QString& dbFolder)
{
    settings().Reset();
    settings().StationCode = u"00000000-0000-0000-0000-000000000001"_s;
    settings().DBFolder = dbFolder;
    settings().WebServer = u"www.example.gr"_s;
    settings().WebPort = 80;
    settings().WebUserName = u"agent"_s;
    settings().WebPassword = u"secret"_s;
    // With the proxy switched off its two boxes are disabled and would ignore typed keys, so cases
    // that type into them need this at 1.
    settings().UseProxy = 1;
    settings().Proxy = u"proxy.local"_s;
    settings().ProxyPort = 8080;
    settings().CustomLanguage = u"Επιλογή Χρήστη"_s;
    // Cases untick the grid lines as a harmless second change: 0 afterwards means the OK was
    // stored, 1 means it was refused.
    settings().Gridlines = 1;
    // A whole new User drops what the previous case set, such as a cleared administrator flag.
    CurrentUser = User();
    CurrentUser.ID = 1;
    CurrentUser.IsAdmin = true;
}

// Finds a control by object name at any depth below the dialog. A missing name, or a control of
// another type than W, stops the whole run through qFatal, so callers use the result without a
// null check. The default W serves where only QWidget features such as isEnabled() are asked.
template <typename W = QWidget>
W* child(QWidget* dialog, const QString& name)
{
    W* w = dialog->findChild<W*>(name);
    if (!w)
        qFatal("no control %s", qPrintable(name));
    return w;
}

// Replaces a box's text by key events, so the text passes through whatever the box does with
// typing, which setText() would skip. A disabled box ignores the keys and stays empty after the
// clear().
void retype(QWidget* dialog, const QString& name, const QString& text)
{
    auto* box = child<QLineEdit>(dialog, name);
    box->clear();
    // keyClicks knows ASCII only: other characters are typed as key events that carry their text.
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(box, QString(c));
        } else {
            // The key code says nothing about the character; the line edit inserts the text
            // carried by the press. The release follows so that each character is a complete
            // keystroke.
            QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Clicks OK and tells whether the program was ended.
bool clickOKEnds(QWidget* dialog)
{
    // The button's slots run inside click(), so an exception they raise comes out here. False
    // covers both an accepted and a refused OK, which is why callers also look at dialog.result()
    // or at the stored values.
    try {
        child<QPushButton>(dialog, u"cmdOK"_s)->click();
    } catch (const AppExitCalled&) {
        return true;
    }
    return false;
}

// Reads the first value of the query as a number. Besides COUNT(*) it serves for single columns,
// as in SELECT lang_font, where the number is the value itself.
qint64 count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return NullToZero(db.Scalar(sql, params));
}

// A loaded window holding a named list view.
QWidget* listWindow(const QString& name, const QStringList& lists)
{
    // The window has no parent, so the caller owns it and wraps it in a unique_ptr; the lists are
    // its children and go with it. The object name is what the dialog's code can recognise the
    // window by, so it has to be spelled exactly.
    auto* w = new QWidget;
    w->setObjectName(name);
    WindowRegistry::Register(w);
    for (const QString& list : lists)
        (new QTreeWidget(w))->setObjectName(list);
    return w;
}

// Looks in the first column for the whole name. Null means the user is not listed, which the
// removal case uses as its proof; elsewhere the name must be present, since the result is used
// directly.
QTreeWidgetItem* userItem(QWidget* dialog, const QString& name)
{
    const auto found = child<QTreeWidget>(dialog, u"usrList"_s)->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Each private slot is a case, and a slot ending in _data supplies the rows for the case of the
// same name. Qt Test calls init() and cleanup() around every row, so rows don't see each other's
// users, languages or settings.
class tst_Options : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, unlike m_folder, so what is written below it passes from
    // case to case unless init() removes it.
    QTemporaryDir m_config;
    // Made anew by init() and dropped by cleanup(), so files and tables changed by one case are
    // gone in the next.
    std::unique_ptr<TestFolder> m_folder;
    // Where the settings name the office: a folder of its own, or the fixture's office server.
    QString office() const
    {
        // No separator is added before "data": path() is taken to end with one, as the chopped(1)
        // in the office move case also relies on.
        return m_folder->serverAddress().isEmpty() ? m_folder->path() + u"data"_s : m_folder->serverAddress();
    }
    // For the cases about the folder's own boxes, which an office on a server keeps closed.
    void officeInAFolder() { settings().DBFolder = m_folder->path() + u"data"_s; }

    // Adds a user who is neither administrator nor default and returns his id. The id is that of
    // the last insert on dbMain, so no other insert may come between the two statements.
    qint32 addUser(const QString& name)
    {
        dbMain->Execute(u"INSERT INTO users (user_name, user_isadmin, user_default) VALUES (?, 0, 0)"_s, {name});
        return qint32(dbMain->LastInsertId());
    }

    // Italian installed, as the dialog would have done it.
    static void installItalian()
    {
        // Goes through LangList, so that both the cache and the table know the language. The
        // closing count of 2 holds only when called on a fresh office, which starts with one
        // language. A failed QCOMPARE here marks the case as failed but returns from this helper
        // alone, not from the caller.
        auto item = LangItemPtr::create();
        item->Key = u"IT"_s;
        item->LangName = u"Ιταλικά"_s;
        item->LangFont = 1;
        LangList().AddItem(item);
        QCOMPARE(LangList().ListCount(), 2);
    }

private slots:
    void initTestCase()
    {
        // The per-user registry lives under the config folder: keep it out of the real home.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    // The order matters: the folder must exist before office() can name it, and the settings must
    // be filled before they are saved.
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        resetSettings(office());
        // The file has to exist from the start, because several cases keep its bytes and compare
        // them after a refused OK.
        QVERIFY(SaveSettings());
        // The catalogues are global and still hold the last case's items, so each is loaded again
        // from the new database.
        LangList().InitLanguages();
        LocList().LoadLocations();
        ScopeList().LoadScopes();
        TypeList().LoadTypes();
        // The registry file lies under m_config and outlives the case. Left in place, a smooth
        // scrolling value stored by one case would show up ticked in another's dialog.
        QFile::remove(m_config.path() + u"/Orvalis/registry.ini"_s);
    }

    // Qt Test also runs this after a failed case, so windows that a case left registered don't
    // reach the next one. They are deleted before the folder is dropped.
    void cleanup()
    {
        for (QWidget* w : WindowRegistry::Windows())
            delete w;
        m_folder.reset();
    }

    // Takes the values through the full circle: typed, accepted, written, wiped from memory, read
    // back and shown again in a second dialog. A value lost at any of these steps fails its
    // comparison.
    void everySettingRoundTripsThroughTheFiles()
    {
        ScriptedMessages msgs;
        {
            OptionsDialog dialog;
            QCOMPARE(child<QLineEdit>(&dialog, u"txtWebServer"_s)->text(), u"www.example.gr"_s);
            QCOMPARE(child<QLineEdit>(&dialog, u"nmProxyPort"_s)->text(), u"8080"_s);
            QVERIFY(child<QCheckBox>(&dialog, u"chkShowGrids"_s)->isChecked());

            // The spaces at both ends are typed on purpose: the stored name is expected without
            // them.
            retype(&dialog, u"txtWebServer"_s, u"  web.agency.gr "_s);
            retype(&dialog, u"nmWebPort"_s, u"8081"_s);
            retype(&dialog, u"txtWebUserName"_s, u"Γιώργος"_s);
            // Only the space at the end goes. The one between the two words must survive, as the
            // comparison below shows.
            retype(&dialog, u"txtWebPassword"_s, u"νέο συνθηματικό "_s);
            retype(&dialog, u"txtProxy"_s, u"gate"_s);
            retype(&dialog, u"nmProxyPort"_s, u"3128"_s);
            child<QCheckBox>(&dialog, u"chkShowGrids"_s)->setChecked(false);
            child<QCheckBox>(&dialog, u"chkHideCountry"_s)->setChecked(true);
            child<QCheckBox>(&dialog, u"chkHideRegion"_s)->setChecked(true);
            child<QCheckBox>(&dialog, u"chkCalendar"_s)->setChecked(true);
            child<QCheckBox>(&dialog, u"chkCreateLog"_s)->setChecked(true);
            child<QCheckBox>(&dialog, u"chkSmoothScroll"_s)->setChecked(true);
            retype(&dialog, u"txtCustomLanguage"_s, u"Σουηδικά"_s);
            // The font of the custom language is a plain setting here: it is stored as 2 although
            // that language was not ticked.
            child<QComboBox>(&dialog, u"cmbLangFont"_s)->setCurrentIndex(2);
            // Nothing typed above concerns the database folder, so the program goes on and no
            // message is queued.
            QVERIFY(!clickOKEnds(&dialog));
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(msgs.count(), 0);
        // OK writes the settings file but leaves the options file alone, so the case writes that
        // one itself before reading both back.
        QVERIFY(SaveIniSettings(false));

        // Overwrites what the dialog left in memory, so that the typed values found below can only
        // come from the files.
        resetSettings(QString());
        settings().Gridlines = 1;
        QVERIFY(ReadSettings());
        QVERIFY(ReadIniSettings());
        QCOMPARE(settings().WebServer, u"web.agency.gr"_s);
        QCOMPARE(settings().WebPort, 8081);
        QCOMPARE(settings().WebUserName, u"Γιώργος"_s);
        QCOMPARE(settings().WebPassword, u"νέο συνθηματικό"_s);
        QCOMPARE(settings().Proxy, u"gate"_s);
        QCOMPARE(settings().ProxyPort, 3128);
        // QCOMPARE wants the same type on both sides, hence the quint8 around the small flags and
        // indexes.
        QCOMPARE(settings().UseProxy, quint8(1));
        QCOMPARE(settings().DBFolder, office());
        QCOMPARE(settings().CustomLanguage, u"Σουηδικά"_s);
        QCOMPARE(settings().CustomLanguageFont, quint8(2));
        QCOMPARE(settings().Gridlines, quint8(0));
        QCOMPARE(settings().HideCountries, quint8(1));
        QCOMPARE(settings().HideRegions, quint8(1));
        QCOMPARE(settings().ViewCelebrations, quint8(1));
        QCOMPARE(settings().CreateLog, quint8(1));
        // Smooth scrolling is no member of the settings but a value of the per-user registry, kept
        // there as the text "1".
        QCOMPARE(GetUserRegValue(u"Control Panel\\Desktop"_s, u"SmoothScroll"_s), u"1"_s);

        // The values come back into the dialog when it opens again, the registry's included.
        OptionsDialog again;
        QCOMPARE(child<QLineEdit>(&again, u"txtWebUserName"_s)->text(), u"Γιώργος"_s);
        QVERIFY(child<QCheckBox>(&again, u"chkSmoothScroll"_s)->isChecked());
        QVERIFY(!child<QCheckBox>(&again, u"chkShowGrids"_s)->isChecked());
        QCOMPARE(child<QComboBox>(&again, u"cmbLangFont"_s)->currentIndex(), 2);
    }

    // Each row gives what is stored, what is typed, what should be stored after OK, and whether OK
    // ends the program. <app> and <app-trimmed> stand for the program folder with and without its
    // last separator, since that path is known only at run time.
    void folderChangesEndTheRun_data()
    {
        QTest::addColumn<QString>("storedDB");
        QTest::addColumn<QString>("typedDB");
        QTest::addColumn<QString>("storedLan");
        QTest::addColumn<bool>("untickLan");
        QTest::addColumn<QString>("expectedDB");
        QTest::addColumn<QString>("expectedLan");
        QTest::addColumn<bool>("ends");

        QTest::newRow("unchanged") << u"/srv/data"_s << u"/srv/data"_s << u""_s << false << u"/srv/data"_s << u""_s << false;
        // The blanks and the last separator are dropped before the comparison: " /srv/other/ "
        // becomes "/srv/other", which differs from "/srv/data", so the program ends.
        QTest::newRow("trailing separator typed") << u"/srv/data"_s << u" /srv/other/ "_s << u""_s << false
                                                  << u"/srv/other"_s << u""_s << true;
        // Here the separator is the whole path. Trimming it would leave an empty text, which
        // stands for the program folder instead of the root.
        QTest::newRow("root stays root") << u"/srv/data"_s << u"/"_s << u""_s << false << u"/"_s << u""_s << true;
        // A trailing separator, or the program folder that an empty setting stands for, names the same folder.
        QTest::newRow("stored separator goes") << u"/srv/data/"_s << u"/srv/data/"_s << u""_s << false << u"/srv/data"_s
                                               << u""_s << false;
        // The stored text changes from the form with a separator to the one without, yet the
        // folder is the same, so the program goes on.
        QTest::newRow("program folder, as after the setup step") << u"<app>"_s << u"<app>"_s << u""_s << false
                                                                 << u"<app-trimmed>"_s << u""_s << false;
        QTest::newRow("empty folder typed as the program folder") << u""_s << u"<app>"_s << u""_s << false
                                                                  << u"<app-trimmed>"_s << u""_s << false;
        // The expected value keeps its separator, unlike in the rows above: an empty folder is
        // written, and reading it back yields AppFolder() as it is.
        QTest::newRow("program folder emptied") << u"<app>"_s << u""_s << u""_s << false << u"<app>"_s << u""_s << false;
        // Folders are compared with regard to case, so /srv/Data is another folder than /srv/data.
        QTest::newRow("letter case only") << u"/srv/data"_s << u"/srv/Data"_s << u""_s << false << u"/srv/Data"_s << u""_s
                                          << true;
        // The database folder stays, but giving up the LAN folder changes where the program works,
        // and that alone ends it.
        QTest::newRow("LAN unticked empties its folder") << u"/srv/data"_s << u"/srv/data"_s << u"/mnt/office"_s << true
                                                         << u"/srv/data"_s << u""_s << true;
    }

    void folderChangesEndTheRun()
    {
        QFETCH(QString, storedDB);
        QFETCH(QString, typedDB);
        QFETCH(QString, storedLan);
        QFETCH(bool, untickLan);
        QFETCH(QString, expectedDB);
        QFETCH(QString, expectedLan);
        QFETCH(bool, ends);
        // AppFolder() ends with a separator, which chopped(1) takes off. The two marks can't be
        // confused, since "<app>" with its closing bracket does not occur inside "<app-trimmed>".
        for (QString* text : {&storedDB, &typedDB, &expectedDB})
            text->replace(u"<app-trimmed>"_s, AppFolder().chopped(1)).replace(u"<app>"_s, AppFolder());

        // Set before the dialog is built, because the dialog fills its boxes from the settings
        // when it is constructed.
        settings().DBFolder = storedDB;
        settings().LanSync = storedLan.isEmpty() ? 0 : 1;
        settings().LanDBFolder = storedLan;
        settings().LanOnline = true;   // the office databases are open: not a LAN client
        QVERIFY(SaveIniSettings(false));
        // Taken after the save above, so that a later difference can come only from the dialog's
        // OK.
        const QByteArray iniBefore = FileBytes(OptionsFilePath());

        ScriptedMessages msgs;
        // Counts the requests to end the program. The count is checked beside the result of
        // clickOKEnds, so a second request would be noticed too.
        ScopedAppExit exits;
        OptionsDialog dialog;
        retype(&dialog, u"txtDBFolder"_s, typedDB);
        // An ordinary change goes along with the folder, in rows that end the program and in rows
        // that don't.
        child<QCheckBox>(&dialog, u"chkShowGrids"_s)->setChecked(false);
        if (untickLan)
            child<QCheckBox>(&dialog, u"chkLanSync"_s)->setChecked(false);
        // Queued before the click, because the restart message is answered while click() is still
        // running.
        if (ends)
            msgs.expect(MsgResult::Ok);
        QCOMPARE(clickOKEnds(&dialog), ends);
        QCOMPARE(exits.calls(), ends ? 1 : 0);
        if (ends) {
            QCOMPARE(msgs.lastText(), kRestart);
            QCOMPARE(msgs.shown().last().icon, MsgIcon::Information);
            QCOMPARE(msgs.shown().last().title, AppTitle());
        }
        // The row with an emptied box is left out: its expected value is what reading the file
        // gives, not what the box shows.
        if (!typedDB.isEmpty())
            QCOMPARE(child<QLineEdit>(&dialog, u"txtDBFolder"_s)->text(), expectedDB);

        // The settings file was written before the end; the options file was not touched.
        settings().DBFolder.clear();
        // A value that no row expects. If the file were not read, this "x" would remain and fail
        // the comparison with the empty folder.
        settings().LanDBFolder = u"x"_s;
        QVERIFY(ReadSettings());
        QCOMPARE(settings().DBFolder, expectedDB);
        QCOMPARE(settings().LanDBFolder, expectedLan);
        QCOMPARE(FileBytes(OptionsFilePath()), iniBefore);
    }

    // The office on a server: shown to everyone, changed by an administrator only, and a new server
    // is checked before the settings name it.
    void theOfficeServerIsAnAdministratorsToChange()
    {
        // The cluster is shared by the cases, but each officeDatabase() call is used as an office
        // of its own: the one named here and the one the program moves to at the end.
        ServerCluster& cluster = ServerCluster::Shared();
        const QString office = cluster.officeDatabase();
        settings().DBFolder = office;
        QVERIFY(SaveSettings());
        {
            // The rights are read when the dialog is built, so the flag is set first, and put back
            // before the second dialog. A plain user sees the server and its address, but both the
            // group and the folder box are closed.
            CurrentUser.IsAdmin = false;
            OptionsDialog dialog;
            auto* server = child<QGroupBox>(&dialog, u"fraOfficeServer"_s);
            QVERIFY(server->isChecked());
            QVERIFY(!server->isEnabled());
            QVERIFY(!child<QLineEdit>(&dialog, u"txtDBFolder"_s)->isEnabled());
            QCOMPARE(child<QLineEdit>(&dialog, u"txtServerHost"_s)->text(), cluster.socketFolder());
            CurrentUser.IsAdmin = true;
        }
        ScriptedMessages msgs;
        ScopedAppExit exits;
        OptionsDialog dialog;
        dialog.show();
        // The database server's controls are on the page with index 4, which must be in front for
        // the picture of the window.
        child<QTabWidget>(&dialog, u"TabStrip"_s)->setCurrentIndex(4);
        SCREEN_LOOK(&dialog, u"frmOptions-database-server"_s);
        QVERIFY(child<QGroupBox>(&dialog, u"fraOfficeServer"_s)->isEnabled());

        // Not the program's database: told, and the settings keep the office they named.
        msgs.expect(MsgResult::Ok);
        // The path of a server address begins with a slash, which mid(1) removes: "/name" becomes
        // the plain database name the box takes.
        retype(&dialog, u"txtServerDatabase"_s, QUrl(cluster.emptyDatabase()).path().mid(1));
        QVERIFY(!clickOKEnds(&dialog));
        QVERIFY2(msgs.lastText().contains(u"δεν είναι βάση του προγράμματος"_s), qPrintable(msgs.lastText()));
        // Reading the file again shows that the refused server was not written, not merely that
        // memory still holds the old one.
        QVERIFY(ReadSettings());
        QCOMPARE(settings().DBFolder, office);

        // Another office of the program: taken, and the program ends to open it.
        const QString other = cluster.officeDatabase();
        retype(&dialog, u"txtServerDatabase"_s, QUrl(other).path().mid(1));
        // This time the one message is the restart notice, and clickOKEnds must report the end.
        msgs.expect(MsgResult::Ok);
        QVERIFY(clickOKEnds(&dialog));
        QCOMPARE(msgs.lastText(), kRestart);
        QVERIFY(ReadSettings());
        // Only the database part is compared, so the case does not depend on how the dialog spells
        // the rest of the address. The dereference needs an address that PlaceOf can take apart.
        QCOMPARE(PlaceOf(settings().DBFolder)->database, QUrl(other).path().mid(1));
        // An empty text is how OfficeServerFault says that the stored address is usable.
        QCOMPARE(OfficeServerFault(settings().DBFolder), QString());
    }

    // Presses both folder buttons, one picker answered with OK and the other with Cancel, and
    // notes the folder each picker opened with.
    void folderButtonsUseThePicker()
    {
        officeInAFolder();
        const QString picked = m_folder->path() + u"picked"_s;
        QStringList started;
        // The steps are used in the order they are queued, one for each picker that opens: the
        // first belongs to cmdDBFolder, the second to cmdLanDBFolder. They write into started by
        // reference, so it is declared before the driver.
        DialogDriver driver;
        driver.then<ChooseFolderDialog>([&started, picked](ChooseFolderDialog* d) {
            started << child<QLineEdit>(d, u"txtFolder"_s)->text();
            child<QLineEdit>(d, u"txtFolder"_s)->setText(picked);
            child<QPushButton>(d, u"cmdOK"_s)->click();
        });
        driver.then<ChooseFolderDialog>([&started](ChooseFolderDialog* d) {
            started << child<QLineEdit>(d, u"txtFolder"_s)->text();
            child<QPushButton>(d, u"cmdCancel"_s)->click();
        });
        // Switches the LAN folder on for its button, while LanOnline keeps this from being a LAN
        // client.
        settings().LanSync = 1;
        settings().LanOnline = true;
        OptionsDialog dialog;
        // Two blanks rather than nothing, so that the picker's starting folder shows that blanks
        // count as an empty box.
        retype(&dialog, u"txtDBFolder"_s, u"  "_s);
        child<QPushButton>(&dialog, u"cmdDBFolder"_s)->click();
        QCOMPARE(child<QLineEdit>(&dialog, u"txtDBFolder"_s)->text(), picked);
        child<QPushButton>(&dialog, u"cmdLanDBFolder"_s)->click();
        // Cancel leaves the box as it was, which is empty here.
        QCOMPARE(child<QLineEdit>(&dialog, u"txtLanDBFolder"_s)->text(), QString());
        // A blank box starts at the program folder.
        QCOMPARE(started, (QStringList{AppFolder(), AppFolder()}));
    }

    // tickCustom is set where the name of the custom language matters: it is required and checked
    // only when that language is ticked. The other rows put the offending text into ordinary
    // boxes.
    void refusalsKeepTheDialogAndTheFile_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tickCustom");
        QTest::addColumn<QString>("message");

        QTest::newRow("blank language name") << u"txtCustomLanguage"_s << u"   "_s << true
                                             << u"Πρέπει να πληκτρολογήσετε ένα όνομα για την γλώσσα που επιλέψατε."_s;
        // Names are stored between tags such as <GR> and </GR>, so a name that holds something
        // like a tag itself could not be told apart when read back.
        QTest::newRow("language name with a tag") << u"txtCustomLanguage"_s << u"Γλώσσα <X>"_s << true
                                                  << UntaggableTextMessage();
        // Cyrillic text has no place in the settings' code page, whereas the Greek text of the
        // round trip case has. The message quotes the offending text, so the row spells it twice.
        QTest::newRow("folder outside the code page") << u"txtDBFolder"_s << u"/srv/данные"_s << false
                                                       << u"Το κείμενο \"/srv/данные\" περιέχει χαρακτήρες που δεν μπορούν να αποθηκευτούν στις ρυθμίσεις του προγράμματος."_s;
        QTest::newRow("server outside the code page") << u"txtWebServer"_s << u"日本.jp"_s << false
                                                      << u"Το κείμενο \"日本.jp\" περιέχει χαρακτήρες που δεν μπορούν να αποθηκευτούν στις ρυθμίσεις του προγράμματος."_s;
    }

    // The setup step writes an empty database folder, which reads back as the program folder: the
    // first OK of a new installation must not end the program.
    void afterTheSetupStepOKNeedsNoRestart()
    {
        settings().DBFolder.clear();
        QVERIFY(SaveSettings());
        // Reading turns the empty folder into the program folder before the dialog loads it, which
        // is the state a new installation really starts from.
        QVERIFY(ReadSettings());
        ScriptedMessages msgs;
        ScopedAppExit exits;
        OptionsDialog dialog;
        QVERIFY(!clickOKEnds(&dialog));
        QCOMPARE(exits.calls(), 0);
        QCOMPARE(msgs.count(), 0);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Text reaches a numeric box unfiltered when pasted: the port is checked as typed, never converted leniently.
    void portsTakeWholeNumbersUpTo65535_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");   // -1: refused

        QTest::newRow("web port") << u"nmWebPort"_s << u"8080"_s << 8080;
        QTest::newRow("highest") << u"nmWebPort"_s << u"65535"_s << 65535;
        // An empty port is a valid answer and means 0, so it is not among the refused rows.
        QTest::newRow("empty is 0") << u"nmWebPort"_s << u""_s << 0;
        QTest::newRow("proxy port") << u"nmProxyPort"_s << u"3128"_s << 3128;
        QTest::newRow("decimal") << u"nmWebPort"_s << u"8080.7"_s << -1;
        QTest::newRow("decimal comma") << u"nmWebPort"_s << u"8080,7"_s << -1;
        // A conversion that stops at the first strange character would read -12 from this text,
        // and one that also ignored the sign would store 12; both have to be ruled out.
        QTest::newRow("sign and letters") << u"nmWebPort"_s << u"-12abc99999999999999"_s << -1;
        // One above the highest accepted value, 65535, so the pair of rows fixes the limit
        // exactly.
        QTest::newRow("above the range") << u"nmWebPort"_s << u"65536"_s << -1;
        QTest::newRow("proxy above the range") << u"nmProxyPort"_s << u"100000"_s << -1;
    }

    // Runs accepted and refused ports through the same steps. A refusal must leave the file, the
    // settings in memory and the dialog's result untouched, while an accepted port is stored
    // without a message.
    void portsTakeWholeNumbersUpTo65535()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(int, stored);

        const QByteArray before = FileBytes(SettingsFilePath());
        ScriptedMessages msgs;
        ScopedAppExit exits;
        OptionsDialog dialog;
        // setText() puts the text in without key events, so no filter on typing can hide a bad
        // value from the check made by OK.
        child<QLineEdit>(&dialog, control)->setText(text);
        // A valid change beside the port. After a refusal it must not be stored either, which
        // shows that the check comes before any value is taken over.
        child<QLineEdit>(&dialog, u"txtWebServer"_s)->setText(u"www.other.gr"_s);
        if (stored < 0)
            msgs.expect(MsgResult::Ok);
        QVERIFY(!clickOKEnds(&dialog));
        if (stored < 0) {
            QCOMPARE(msgs.lastText(), u"Η θύρα επικοινωνίας πρέπει να είναι ακέραιος αριθμός από 0 έως 65535."_s);
            QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
            // Rejected is also the value a dialog starts with, so this says that the dialog was
            // not accepted, not that it was closed.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(FileBytes(SettingsFilePath()), before);
            QCOMPARE(settings().WebServer, u"www.example.gr"_s);
            QCOMPARE(settings().WebPort, 80);
            QCOMPARE(settings().ProxyPort, 8080);
        } else {
            QCOMPARE(msgs.count(), 0);
            // The row names the box, and the matching setting is chosen from it.
            QCOMPARE(control == u"nmWebPort"_s ? settings().WebPort : settings().ProxyPort, stored);
        }
    }

    // Makes one bad entry together with a good one and expects a single warning. The file must
    // keep its bytes, memory its values, and the ticked language must not be installed.
    void refusalsKeepTheDialogAndTheFile()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(bool, tickCustom);
        QFETCH(QString, message);
        // An office on a server keeps the folder box closed, and the row's text could not be typed
        // into it.
        if (control == u"txtDBFolder"_s)
            officeInAFolder();

        const QByteArray before = FileBytes(SettingsFilePath());
        const QString folderBefore = settings().DBFolder;
        ScriptedMessages msgs;
        ScopedAppExit exits;
        OptionsDialog dialog;
        // Ticking asks its question at once, so the Yes is queued first. The name can be typed
        // only afterwards, since the tick is what opens the name box.
        if (tickCustom) {
            msgs.expect(MsgResult::Yes);
            child<QCheckBox>(&dialog, u"chkLanguage(8)"_s)->setChecked(true);
        }
        retype(&dialog, control, text);
        child<QCheckBox>(&dialog, u"chkShowGrids"_s)->setChecked(false);
        msgs.expect(MsgResult::Ok);
        QVERIFY(!clickOKEnds(&dialog));
        QCOMPARE(msgs.lastText(), message);
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
        QCOMPARE(msgs.shown().last().title, u"Επιλογές Προγράμματος"_s);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(FileBytes(SettingsFilePath()), before);
        // The grid lines were unticked before OK, so 1 means that the good change was held back
        // together with the bad one.
        QCOMPARE(settings().Gridlines, quint8(1));
        QCOMPARE(settings().DBFolder, folderBefore);
        // The count is still that of a fresh office: ticking and confirming the custom language
        // does not install it without an accepted OK.
        QCOMPARE(LangList().ListCount(), 1);
    }

    void loadFollowsLanClientAndDatabase_data()
    {
        QTest::addColumn<bool>("lanClient");
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("office") << false << false;
        QTest::newRow("LAN client") << true << false;
        QTest::newRow("databases unavailable") << false << true;
    }

    // Checks which controls a newly built dialog opens. The web settings depend on the LAN client
    // alone, whereas languages, users and the web reset also need open databases.
    void loadFollowsLanClientAndDatabase()
    {
        QFETCH(bool, lanClient);
        QFETCH(bool, unavailable);
        // A LAN folder without LanOnline is what makes this a LAN client; the folder cases set
        // LanOnline to avoid just that.
        if (lanClient) {
            settings().LanSync = 1;
            settings().LanDBFolder = u"/mnt/office"_s;
        }
        settings().DBUnavailable = unavailable;
        OptionsDialog dialog;
        // Edit boxes and a check box share one loop because child() looks for a plain QWidget
        // here. The name is passed on to QVERIFY2, so that a failure tells which control it was.
        for (const char* name : {"txtWebServer", "nmWebPort", "txtWebUserName", "txtWebPassword", "chkProxy", "txtProxy",
                                 "nmProxyPort"})
            QVERIFY2(child(&dialog, QString::fromLatin1(name))->isEnabled() == !lanClient, name);
        for (const char* name : {"chkLanguage(1)", "chkLanguage(8)", "txtCustomLanguage", "cmbLangFont", "cmdUserAdd",
                                 "chkUserDefault"})
            QVERIFY2(child(&dialog, QString::fromLatin1(name))->isEnabled() == (!lanClient && !unavailable), name);
        QCOMPARE(child(&dialog, u"cmdResetWeb"_s)->isEnabled(), !lanClient && !unavailable);
        // The page as a whole closes only without databases. On a LAN client it stays open while
        // the controls listed above are closed one by one.
        QCOMPARE(child(&dialog, u"picTab(3)"_s)->isEnabled(), !unavailable);
        // A fresh office has one user. Without databases there is nothing to list.
        QCOMPARE(child<QTreeWidget>(&dialog, u"usrList"_s)->topLevelItemCount(), unavailable ? 0 : 1);
        // In the office the button may be open or closed, depending on the selection; what is
        // checked is that a LAN client does not get it.
        QVERIFY(!child(&dialog, u"cmdUserEdit"_s)->isEnabled() || !lanClient);
        // The view options and both folders (or the office's server) stay editable.
        QStringList editable{u"chkShowGrids"_s, u"chkHideCountry"_s, u"chkLanSync"_s};
        // Which controls name the office depends on where the fixture keeps it, so the list is
        // completed at run time.
        editable << (m_folder->serverAddress().isEmpty() ? QStringList{u"txtDBFolder"_s, u"cmdDBFolder"_s}
                                                         : QStringList{u"fraOfficeServer"_s});
        for (const QString& name : editable)
            QVERIFY2(child(&dialog, name)->isEnabled(), qPrintable(name));
        // The box follows the LAN check box, and among the three rows only the LAN client has that
        // set.
        QCOMPARE(child(&dialog, u"txtLanDBFolder"_s)->isEnabled(), lanClient);
        // The first language is ticked and can't be unticked in any of the rows.
        QVERIFY(!child(&dialog, u"chkLanguage(0)"_s)->isEnabled());
        QVERIFY(child<QCheckBox>(&dialog, u"chkLanguage(0)"_s)->isChecked());
    }

    // Enabled with their check box, the two boxes take both their background and their text from the
    // theme: typed text reads under a dark theme as under a light one.
    void proxyBoxesFollowTheirCheckBox_data()
    {
        // The rows fill the "theme" column that the case fetches as a QPalette.
        AddThemeRows();
    }
    void proxyBoxesFollowTheirCheckBox()
    {
        QFETCH(QPalette, theme);
        // The theme is in force before the dialog is built, and the returned object is held for
        // the rest of the case.
        const auto restore = UseTheme(theme);
        // Starting without a proxy makes the boxes go from closed to open under the theme, which
        // is the change that could leave them with wrong colours.
        settings().UseProxy = 0;
        OptionsDialog dialog;
        auto* proxy = child<QLineEdit>(&dialog, u"txtProxy"_s);
        auto* port = child<QLineEdit>(&dialog, u"nmProxyPort"_s);
        QVERIFY(!proxy->isEnabled());
        QVERIFY(!port->isEnabled());
        child<QCheckBox>(&dialog, u"chkProxy"_s)->setChecked(true);
        for (QLineEdit* box : {proxy, port}) {
            QVERIFY(box->isEnabled());
            const QPalette p = box->palette();
            QCOMPARE(p.color(QPalette::Base), theme.color(QPalette::Base));
            QCOMPARE(p.color(QPalette::Text), theme.color(QPalette::Text));
            // Matching the theme is not enough by itself: the pair of colours must also reach the
            // contrast needed for reading.
            QVERIFY(ContrastRatio(p.color(QPalette::Text), p.color(QPalette::Base)) >= kReadableContrast);
        }
    }

    void statusBarShowsTheTipOfTheFocusedControl()
    {
        OptionsDialog dialog;
        dialog.show();
        // Focus goes only to an active window. Without the wait setFocus() might have no effect
        // yet, and the status bar would show no tip.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* bar = child<QStatusBar>(&dialog, u"sBar"_s);
        child(&dialog, u"txtWebServer"_s)->setFocus();
        QTRY_COMPARE(bar->currentMessage(), u"Διεύθυνση διακομιστή αγγελιών"_s);
        // A control on a hidden page can't take the focus, so its page is brought to the front
        // first.
        child<QTabWidget>(&dialog, u"TabStrip"_s)->setCurrentIndex(1);
        child(&dialog, u"chkUserDefault"_s)->setFocus();
        QTRY_COMPARE(bar->currentMessage(), u"Eπιλογή του χρήστη με τον οποίο θα ανοίγει η εφαρμογή"_s);
        child<QTabWidget>(&dialog, u"TabStrip"_s)->setCurrentIndex(3);
        child(&dialog, u"chkLanguage(2)"_s)->setFocus();
        // This check box has no tip. The bar has to become empty rather than keep the tip of the
        // control before it.
        QTRY_COMPARE(bar->currentMessage(), QString());
    }

    // The move of the office from the database page: an administrator's, with the new place typed,
    // asked once, and the program ended to open there.
    void theOfficeIsMovedFromTheDatabasePageByAnAdministrator()
    {
        // Here the office is the test folder itself, not its "data" subfolder as in office(),
        // because the move needs a place that holds the databases. chopped(1) takes off the last
        // separator.
        if (m_folder->serverAddress().isEmpty())
            settings().DBFolder = m_folder->path().chopped(1);
        // Kept before the move, since afterwards the settings name the new place and the old one
        // could not be asked about.
        const QString old = DatabaseFolder();
        QTemporaryDir elsewhere;
        // A name inside the temporary folder that does not exist yet; the move has to create it.
        const QString to = elsewhere.filePath(u"office"_s);
        ScriptedMessages msgs;
        ScopedAppExit exits;
        CurrentUser.IsAdmin = false;
        // The temporary unique_ptr lives until the end of the whole expression, so the dialog
        // still exists when its button is asked.
        QVERIFY(!child<QPushButton>(std::make_unique<OptionsDialog>().get(), u"cmdMoveOffice"_s)->isEnabled());
        CurrentUser.IsAdmin = true;
        OptionsDialog dialog;
        auto* move = child<QPushButton>(&dialog, u"cmdMoveOffice"_s);
        QVERIFY(move->isEnabled());
        auto* tabs = dialog.findChild<QTabWidget*>(u"TabStrip"_s);
        // The page is found by its title, so this keeps working when the order of the pages
        // changes.
        for (int page = 0; page < tabs->count(); ++page)
            if (tabs->tabText(page) == u"Βάση δεδομένων"_s)
                tabs->setCurrentIndex(page);
        dialog.show();
        SCREEN_LOOK(&dialog, u"options-database"_s);
        // The three answers are used in this order: the new place typed, Yes to the question, OK
        // to the report that the office was moved.
        msgs.expectInput(to);
        msgs.expect(MsgResult::Yes);
        msgs.expect(MsgResult::Ok);
        bool ended = false;
        // The same catch as in clickOKEnds, which presses cmdOK and so can't be used for this
        // button.
        try {
            move->click();
        } catch (const AppExitCalled&) {
            ended = true;
        }
        QVERIFY(ended);
        QVERIFY2(msgs.lastText().contains(u"μεταφέρθηκε"_s), qPrintable(msgs.lastText()));
        QCOMPARE(exits.calls(), 1);
        QCOMPARE(settings().DBFolder, to);
        QVERIFY(QFile::exists(QDir(to).filePath(u"Orvalis.MDB"_s)));
        // The old place has to point to the new one, so that a program still set to the old place
        // can find the office.
        QCOMPARE(OfficeMovedTo(old), to);
    }

    // Goes through every way the reset can end: declined at the question, refused because of an
    // open window, and carried out. The first two must leave the rows, and the last must clear
    // them in both databases.
    void webResetRefusedWhileEstatesAreOpen()
    {
        // These statements give the reset something to change: states other than 1, dates of the
        // last posting, a promotion and a removed item. Without such rows the final counts of 0
        // would say little.
        dbMain->Execute(u"UPDATE scopes SET scope_postaction=4"_s);
        dbMain->Execute(u"INSERT INTO est_advertise (est_id, adv_postaction, adv_lastpost) VALUES (1, 4, '2024-01-01')"_s);
        dbMain->Execute(u"INSERT INTO req_advertise (req_id, adv_postaction, adv_lastpost) VALUES (1, 4, '2024-01-01')"_s);
        dbMain->Execute(u"INSERT INTO est_promotions (est_id, on_first_page) VALUES (1, 1)"_s);
        dbMain->Execute(u"INSERT INTO type_fields (type_id, field_postaction) VALUES (1, 4)"_s);
        dbMain->Execute(u"INSERT INTO est_images (est_id, img_postaction) VALUES (1, 4)"_s);
        dbMain->Execute(u"INSERT INTO locations (loc_name, loc_postaction) VALUES ('<GR>Αθήνα</GR>', 4)"_s);
        // The removed items are kept in the user database, so the reset has to reach beyond
        // dbMain.
        dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) VALUES (3, 1)"_s);
        const QString title = u"Αρχικοποίηση βάσης"_s;

        ScriptedMessages msgs;
        OptionsDialog dialog;
        auto* reset = child<QPushButton>(&dialog, u"cmdResetWeb"_s);
        // After a No there is no further message, so a single answer is enough.
        msgs.expect(MsgResult::No);
        reset->click();
        QCOMPARE(msgs.shown().last().title, title);
        QCOMPARE(msgs.shown().last().buttons, MsgButtons::YesNo);
        QVERIFY(msgs.lastText().endsWith(u"Θέλετε να αρχιποποιήσετε την βάση σας τώρα;"_s));

        // Either window is enough to refuse the reset. The unique_ptr closes it at the end of each
        // turn, so the second is tried without the first.
        for (const QString& name : {u"frmEstate_List"_s, u"frmWEB_Publish"_s}) {
            std::unique_ptr<QWidget> open(listWindow(name, {}));
            // The open window is reported only after the question was answered with Yes, hence two
            // answers for each turn.
            msgs.expect(MsgResult::Yes);
            msgs.expect(MsgResult::Ok);
            reset->click();
            QVERIFY(msgs.lastText().endsWith(u"Η ενέργεια δεν θα ολοκληρωθεί."_s));
            QCOMPARE(msgs.shown().last().title, title);
        }
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM est_promotions"_s), 1);
        QCOMPARE(count(*dbUser, u"SELECT COUNT(*) FROM removed_items"_s), 1);

        // Both windows are closed by now, so the same two answers lead to the reset itself.
        msgs.expect(MsgResult::Yes);
        msgs.expect(MsgResult::Ok);
        reset->click();
        QCOMPARE(msgs.lastText(), u"Η αρχικοποίηση της βάσης έγινε επιτυχώς."_s);
        // Each query counts rows that were not reset, so 0 is the passing result. For the
        // advertisements a row also fails when its last posting date is still there.
        for (const QString& sql :
             {u"SELECT COUNT(*) FROM locations WHERE loc_postaction<>1"_s, u"SELECT COUNT(*) FROM scopes WHERE scope_postaction<>1"_s,
              u"SELECT COUNT(*) FROM types WHERE type_postaction<>1"_s, u"SELECT COUNT(*) FROM type_fields WHERE field_postaction<>1"_s,
              u"SELECT COUNT(*) FROM est_advertise WHERE adv_postaction<>1 OR adv_lastpost IS NOT NULL"_s,
              u"SELECT COUNT(*) FROM req_advertise WHERE adv_postaction<>1 OR adv_lastpost IS NOT NULL"_s,
              u"SELECT COUNT(*) FROM est_images WHERE img_postaction<>1"_s, u"SELECT COUNT(*) FROM est_promotions"_s})
            QVERIFY2(count(*dbMain, sql) == 0, qPrintable(sql));
        QCOMPARE(count(*dbUser, u"SELECT COUNT(*) FROM removed_items"_s), 0);
    }

    // Switches the lines off and then on, so both directions are seen on windows that are already
    // open. Two windows share the name frmClient_Edit, since stopping at the first match would
    // leave the second unchanged.
    void gridLinesReachTheOpenLists()
    {
        std::unique_ptr<QWidget> clients(listWindow(u"frmCLient_List"_s, {u"List"_s}));
        std::unique_ptr<QWidget> client1(listWindow(u"frmClient_Edit"_s, {u"estList"_s, u"reqList"_s}));
        std::unique_ptr<QWidget> client2(listWindow(u"frmClient_Edit"_s, {u"estList"_s, u"reqList"_s}));
        std::unique_ptr<QWidget> estates(listWindow(u"frmEstate_List"_s, {u"List"_s}));
        // A list in a window that does not take part. It must stay without lines even when they
        // are switched on.
        std::unique_ptr<QWidget> other(listWindow(u"frmLocations"_s, {u"List"_s}));
        settings().Gridlines = 0;
        ApplyGridLines();
        for (QWidget* w : {clients.get(), client1.get(), client2.get(), estates.get()})
            for (QTreeWidget* list : w->findChildren<QTreeWidget*>())
                QVERIFY(!GridLinesShown(list));
        settings().Gridlines = 1;
        ApplyGridLines();
        for (QWidget* w : {clients.get(), client1.get(), client2.get(), estates.get()})
            for (QTreeWidget* list : w->findChildren<QTreeWidget*>())
                QVERIFY(GridLinesShown(list));
        QVERIFY(!GridLinesShown(other->findChild<QTreeWidget*>(u"List"_s)));
    }

    // The expected names are in alphabetical order, not in the order they are added, and a plain
    // user finds only himself.
    void usersListedByRole_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("lanClient");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("buttons");
        QTest::newRow("administrator") << true << false << QStringList{u"Άννα"_s, u"Βασίλης"_s, u"Διαχειριστής"_s} << true;
        QTest::newRow("administrator on a LAN client") << true << true
                                                       << QStringList{u"Άννα"_s, u"Βασίλης"_s, u"Διαχειριστής"_s} << false;
        QTest::newRow("plain user") << false << false << QStringList{u"Βασίλης"_s} << false;
    }

    void usersListedByRole()
    {
        QFETCH(bool, admin);
        QFETCH(bool, lanClient);
        QFETCH(QStringList, listed);
        QFETCH(bool, buttons);
        addUser(u"Βασίλης"_s);
        addUser(u"Άννα"_s);
        // The logged-in user is Βασίλης in every row; the rows differ in his rights and in the
        // kind of station.
        CurrentUser.ID = qint32(NullToZero(dbMain->Scalar(u"SELECT user_id FROM users WHERE user_name=?"_s, {u"Βασίλης"_s})));
        CurrentUser.IsAdmin = admin;
        if (lanClient) {
            settings().LanSync = 1;
            settings().LanDBFolder = u"/mnt/office"_s;
        }
        OptionsDialog dialog;
        auto* list = child<QTreeWidget>(&dialog, u"usrList"_s);
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names << list->topLevelItem(i)->text(0);
        QCOMPARE(names, listed);
        // Editing and removing need a chosen user. With none selected the buttons could be closed
        // for that reason and not because of the role.
        list->setCurrentItem(list->topLevelItem(0));
        for (const char* name : {"cmdUserAdd", "cmdUserEdit", "cmdUserRemove", "chkUserDefault"})
            QVERIFY2(child(&dialog, QString::fromLatin1(name))->isEnabled() == buttons, name);
    }

    // The default user is shown in bold and there is at most one. Ticking the box moves the mark
    // from one user to the other, and unticking leaves the office without a default.
    void defaultUserMark()
    {
        const qint32 anna = addUser(u"Άννα"_s);
        OptionsDialog dialog;
        auto* list = child<QTreeWidget>(&dialog, u"usrList"_s);
        auto* box = child<QCheckBox>(&dialog, u"chkUserDefault"_s);
        QVERIFY(userItem(&dialog, u"Διαχειριστής"_s)->font(0).bold());

        // Clicking a user only shows his mark.
        list->setCurrentItem(userItem(&dialog, u"Άννα"_s));
        QVERIFY(!box->isChecked());
        list->setCurrentItem(userItem(&dialog, u"Διαχειριστής"_s));
        QVERIFY(box->isChecked());
        // Selecting a user changes the check box by program. The count shows that this did not
        // write to the table as a tick by hand would.
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM users WHERE user_default<>0"_s), 1);

        list->setCurrentItem(userItem(&dialog, u"Άννα"_s));
        box->setChecked(true);
        QVERIFY(userItem(&dialog, u"Άννα"_s)->font(0).bold());
        QVERIFY(!userItem(&dialog, u"Διαχειριστής"_s)->font(0).bold());
        // Still one row: setting the new default has to clear the old one in the table as well as
        // in the list.
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM users WHERE user_default<>0"_s), 1);
        QCOMPARE(count(*dbMain, u"SELECT user_default FROM users WHERE user_id=?"_s, {anna}), 1);

        box->setChecked(false);
        QVERIFY(!userItem(&dialog, u"Άννα"_s)->font(0).bold());
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM users WHERE user_default<>0"_s), 0);
    }

    // Adds one user and edits another through the nested editor, then checks that the list shows
    // both changes and keeps the edited user selected.
    void addAndEditReloadTheList()
    {
        addUser(u"Anna"_s);
        DialogDriver driver;
        // The steps follow the two clicks below: the first editor is the one for the new user, the
        // second opens with the name of the selected one.
        driver.then<UserEditor>([](UserEditor* d) {
            retype(d, u"txtName"_s, u"Zoe"_s);
            child<QPushButton>(d, u"cmdOK"_s)->click();
        });
        driver.then<UserEditor>([](UserEditor* d) {
            QCOMPARE(child<QLineEdit>(d, u"txtName"_s)->text(), u"Anna"_s);
            retype(d, u"txtName"_s, u"Annoula"_s);
            child<QPushButton>(d, u"cmdOK"_s)->click();
        });
        OptionsDialog dialog;
        auto* list = child<QTreeWidget>(&dialog, u"usrList"_s);
        child<QPushButton>(&dialog, u"cmdUserAdd"_s)->click();
        QVERIFY(userItem(&dialog, u"Zoe"_s));
        list->setCurrentItem(userItem(&dialog, u"Anna"_s));
        child<QPushButton>(&dialog, u"cmdUserEdit"_s)->click();
        QCOMPARE(driver.pending(), 0);
        // The item is asked for again after the edit rather than kept from before, because the
        // list is filled anew. The selection must follow the user to his new name.
        QCOMPARE(list->currentItem()->text(0), u"Annoula"_s);
        QVERIFY(list->currentItem()->isSelected());
        QVERIFY(!list->currentItem()->font(0).bold());
    }

    void removeUserRefusals_data()
    {
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<QString>("message");
        QTest::newRow("built-in administrator") << true << u"Δεν επιτρέπεται η διαγραφή αυτού του χρήστη."_s;
        QTest::newRow("logged-in user") << false << u"Δεν μπορείτε να διαγράψετε τον συνδεμένο χρήστη."_s;
    }

    void removeUserRefusals()
    {
        QFETCH(bool, builtIn);
        QFETCH(QString, message);
        const qint32 anna = addUser(u"Άννα"_s);
        dbMain->Execute(u"UPDATE users SET user_isadmin=1 WHERE user_id=?"_s, {anna});
        // Άννα is logged in, so the built-in administrator is not the current user and each row
        // meets a refusal of its own.
        CurrentUser.ID = anna;
        ScriptedMessages msgs;
        OptionsDialog dialog;
        child<QTreeWidget>(&dialog, u"usrList"_s)->setCurrentItem(userItem(&dialog, builtIn ? u"Διαχειριστής"_s : u"Άννα"_s));
        // One answer is enough: both refusals come in place of the question whether to delete, not
        // after it.
        msgs.expect(MsgResult::Ok);
        child<QPushButton>(&dialog, u"cmdUserRemove"_s)->click();
        QCOMPARE(msgs.texts(), QStringList{message});
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM users"_s), 2);
    }

    // The two owning rows have 2 estates and 1 coworker, which makes the 3 items that the message
    // names.
    void removeUserHandsOverHisRecords_data()
    {
        QTest::addColumn<int>("estates");
        QTest::addColumn<int>("coworkers");
        QTest::addColumn<bool>("pick");
        QTest::newRow("owns nothing") << 0 << 0 << false;
        QTest::newRow("owns three, heir picked") << 2 << 1 << true;
        QTest::newRow("owns three, pick cancelled") << 2 << 1 << false;
    }

    // Deletes a user who may own records. With none he goes at once; otherwise another user must
    // be picked to take them over, and cancelling that keeps both the user and his records.
    void removeUserHandsOverHisRecords()
    {
        QFETCH(int, estates);
        QFETCH(int, coworkers);
        QFETCH(bool, pick);
        const qint32 anna = addUser(u"Άννα"_s);
        const qint32 heir = addUser(u"Βασίλης"_s);
        for (int i = 0; i < estates; ++i)
            dbMain->Execute(u"INSERT INTO estates (user_id) VALUES (?)"_s, {anna});
        // A request that already belongs to the heir: it is not part of the 3 and must still be
        // his alone afterwards.
        dbMain->Execute(u"INSERT INTO requests (user_id) VALUES (?)"_s, {heir});
        // Clients don't count as items to hand over, so in the row "owns nothing" this one does
        // not lead to the picker.
        dbMain->Execute(u"INSERT INTO clients (user_id) VALUES (?)"_s, {anna});
        for (int i = 0; i < coworkers; ++i)
            dbUser->Execute(u"INSERT INTO coworkers (user_id) VALUES (?)"_s, {anna});
        QStringList offered;
        DialogDriver driver;
        driver.then<SwitchUserDialog>([&offered, pick](SwitchUserDialog* d) {
            auto* list = child<QListWidget>(d, u"List"_s);
            for (int i = 0; i < list->count(); ++i)
                offered << list->item(i)->text();
            // The first name offered is Βασίλης, whose id is kept in heir; the counts at the end
            // rely on this.
            list->setCurrentRow(0);
            QTest::keyClick(list, pick ? Qt::Key_Return : Qt::Key_Escape);
        });
        ScriptedMessages msgs;
        OptionsDialog dialog;
        child<QTreeWidget>(&dialog, u"usrList"_s)->setCurrentItem(userItem(&dialog, u"Άννα"_s));
        msgs.expect(MsgResult::Yes);
        const int total = estates + coworkers;
        // Owning something adds one message between the question and the result: the notice of the
        // 3 items, which comes before the picker.
        if (total > 0)
            msgs.expect(MsgResult::Ok);
        msgs.expect(MsgResult::Ok);
        child<QPushButton>(&dialog, u"cmdUserRemove"_s)->click();

        QCOMPARE(msgs.shown().first().text, u"Πρόκειται να διαγράψετε τον χρήστη Άννα.\nΘέλετε να συνεχίσετε;"_s);
        const bool removed = total == 0 || pick;
        if (total > 0) {
            QVERIFY(msgs.shown().at(1).text.startsWith(u"Βρέθηκαν συνολικά 3 αντικείμενα (ακίνητα, ζητήσεις ή συνεργάτες) που ανήκουν\n"_s));
            // The user being deleted must not be offered as his own heir.
            QCOMPARE(offered, (QStringList{u"Βασίλης"_s, u"Διαχειριστής"_s}));
        }
        QCOMPARE(msgs.lastText(), removed ? u"Η διαγραφή του χρήστη ολοκληρώθηκε."_s : u"Η διαγραφή του χρήστη ακυρώθηκε."_s);
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM users WHERE user_id=?"_s, {anna}), removed ? 0 : 1);
        // When the picking is cancelled the heir gets 0 of them, so a partial hand-over would
        // show.
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM estates WHERE user_id=?"_s, {heir}), removed ? estates : 0);
        QCOMPARE(count(*dbUser, u"SELECT COUNT(*) FROM coworkers WHERE user_id=?"_s, {heir}), removed ? coworkers : 0);
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM requests WHERE user_id=?"_s, {heir}), 1);
        // Clients keep their owner.
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM clients WHERE user_id=?"_s, {anna}), 1);
        QCOMPARE(userItem(&dialog, u"Άννα"_s) == nullptr, removed);
    }
    // Installs two languages, gives the tables texts in them, and uninstalls one. Its texts must
    // go from names, captions and advertisement texts while those of the other languages stay.
    void installAndRemoveALanguage()
    {
        dbMain->Execute(u"INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction) VALUES (?, ?, 0, 0, 4)"_s,
                        {NewUID(), u"<GR>Αθήνα</GR>"_s});
        dbMain->Execute(u"INSERT INTO type_fields (type_id, field_uid, field_caption) VALUES (1, ?, ?)"_s, {u"0123456789ABCDEF0123456789ABCDEF"_s, u"<GR>Εμβαδόν</GR>"_s});
        ScriptedMessages msgs;
        {
            OptionsDialog dialog;
            // The question comes as soon as the box is ticked, so its answer is queued first. The
            // language itself is installed only by OK.
            msgs.expect(MsgResult::Yes);
            child<QCheckBox>(&dialog, u"chkLanguage(2)"_s)->setChecked(true);
            QCOMPARE(msgs.lastText(), u"Πρόκειται να ενεργοποιήσετε την γλώσσα \"Ιταλικά\". Πριν εκτελέσετε αυτή την\n"
                                      "ενέργεια θα πρέπει να επικοινωνήσετε με τον διαχειριστή του web site σας και\n"
                                      "να τον ενημερώσετε για την προσθήκη της γλώσσας.\n"
                                      "Θέλετε να συνεχίσετε;"_s);
            QCOMPARE(msgs.shown().last().title, u"Εγκατάσταση γλώσσας"_s);
            msgs.expect(MsgResult::Yes);
            child<QCheckBox>(&dialog, u"chkLanguage(7)"_s)->setChecked(true);
            msgs.expect(MsgResult::Ok);
            QVERIFY(!clickOKEnds(&dialog));
            // Two questions, one for each language, and a single notice at OK for both together.
            QCOMPARE(msgs.count(), 3);
            QCOMPARE(msgs.shown().last().title, u"Εγκατάσταση Νέων Γλωσσών"_s);
            QVERIFY(msgs.lastText().endsWith(u"Αντικειμένων\" από το κεντρικό μενού του προγράμματος."_s));
        }
        // The language a fresh office starts with and the two new ones.
        QCOMPARE(LangList().ListCount(), 3);
        QCOMPARE(dbMain->Scalar(u"SELECT lang_name FROM languages WHERE lang_id='IT'"_s).toString(), u"Ιταλικά"_s);
        QCOMPARE(count(*dbMain, u"SELECT lang_font FROM languages WHERE lang_id='IT'"_s), 1);
        QCOMPARE(count(*dbMain, u"SELECT lang_font FROM languages WHERE lang_id='RU'"_s), 3);

        // Texts in Italian everywhere, and one advertisement written in Italian alone.
        dbMain->Execute(u"UPDATE locations SET loc_name=loc_name || '<IT>Atene</IT>'"_s);
        dbMain->Execute(u"UPDATE scopes SET scope_name=scope_name || '<IT>Vendita</IT>' WHERE scope_id=1"_s);
        dbMain->Execute(u"UPDATE types SET type_name=type_name || '<IT>Casa</IT>' WHERE type_id=1"_s);
        // The caption gets two more languages, so that removing Italian can be seen to leave the
        // Russian text beside it.
        dbMain->Execute(u"UPDATE type_fields SET field_caption=field_caption || '<IT>Area</IT><RU>Площадь</RU>'"_s);
        dbMain->Execute(u"INSERT INTO est_advertise (est_id, adv_title, adv_text) VALUES (1, ?, ?)"_s,
                        {u"<IT>Titolo</IT>"_s, u"<GR>κείμενο</GR><IT>testo</IT>"_s});
        dbMain->Execute(u"INSERT INTO est_advertise (est_id, adv_text) VALUES (2, ?)"_s, {u"<IT>solo</IT>"_s});
        // The texts were written straight into the tables, so the caches don't know them until
        // they are loaded again.
        LocList().LoadLocations();
        ScopeList().LoadScopes();
        TypeList().LoadTypes();
        // Restarts the count, so the check for 0 below shows that ticking the installed languages
        // while the dialog loads asks nothing.
        msgs.clear();
        {
            OptionsDialog dialog;
            QCOMPARE(msgs.count(), 0);
            auto* italian = child<QCheckBox>(&dialog, u"chkLanguage(2)"_s);
            QVERIFY(italian->isChecked());
            msgs.expect(MsgResult::Yes);
            italian->setChecked(false);
            QVERIFY(msgs.lastText().startsWith(u"Πρόκειται να απενεργοποιήσετε την γλώσσα \"Ιταλικά\".\n"_s));
            QCOMPARE(msgs.shown().last().title, u"Απεγκατάσταση Γλώσσας"_s);
            QVERIFY(!clickOKEnds(&dialog));
            // Only the question: unlike an installation, a removal ends without a notice.
            QCOMPARE(msgs.count(), 1);
        }
        QCOMPARE(LangList().ListCount(), 2);
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM languages WHERE lang_id='IT'"_s), 0);
        QCOMPARE(dbMain->Scalar(u"SELECT loc_name FROM locations"_s).toString(), u"<GR>Αθήνα</GR>"_s);
        // The place was inserted with 4 and now has 2, so the changed name is marked to be posted
        // again.
        QCOMPARE(count(*dbMain, u"SELECT loc_postaction FROM locations"_s), 2);
        // The catalogue items went through their lists, which announce each change.
        QVERIFY(count(*dbMain, u"SELECT COUNT(*) FROM dbupdates"_s) >= 3);
        QCOMPARE(dbMain->Scalar(u"SELECT scope_name FROM scopes WHERE scope_id=1"_s).toString(), u"<GR>Πώληση</GR>"_s);
        QVERIFY(!dbMain->Scalar(u"SELECT type_name FROM types WHERE type_id=1"_s).toString().contains(u"IT"_s));
        QCOMPARE(dbMain->Scalar(u"SELECT field_caption FROM type_fields"_s).toString(), u"<GR>Εμβαδόν</GR><RU>Площадь</RU>"_s);
        QCOMPARE(dbMain->Scalar(u"SELECT adv_text FROM est_advertise WHERE est_id=1"_s).toString(), u"<GR>κείμενο</GR>"_s);
        // Italian was the only text of this advertisement, and what is left is a null, not an
        // empty text.
        QVERIFY(IsNull(dbMain->Scalar(u"SELECT adv_text FROM est_advertise WHERE est_id=2"_s)));
        QCOMPARE(dbMain->Scalar(u"SELECT adv_title FROM est_advertise WHERE est_id=1"_s).toString(), u"<IT>Titolo</IT>"_s);
    }

    void languageRemovalIsSetWiseAndAllOrNothing_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("committed") << false;
        QTest::newRow("commit refused by a reader") << true;
    }

    // Hundreds of places, each named in three languages: uninstalling one takes a few statements
    // for the whole office, and a refused commit leaves the tables and the caches as they were.
    void languageRemovalIsSetWiseAndAllOrNothing()
    {
        QFETCH(bool, refused);
        // Has to come before the dialog is built, so that the box of the language is found ticked
        // and unticking it means a removal.
        installItalian();
        const int places = 300;
        {
            // One transaction for all the inserts spares a commit for each of the 300 places.
            Transaction t(*dbMain);
            // arg() replaces every %1, so the three names of a place share its number. Odd places
            // get state 4 and even ones 1, and all start with last_update 5, a mark that shows
            // later which rows were written.
            for (int i = 0; i < places; ++i)
                dbMain->Execute(u"INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction, last_update) "
                                "VALUES (?, ?, 0, 0, ?, 5)"_s,
                                {NewUID(), u"<GR>Τόπος %1</GR><IT>Luogo %1</IT><RU>Место %1</RU>"_s.arg(i), i % 2 ? 4 : 1});
            t.Commit();
        }
        dbMain->Execute(u"UPDATE scopes SET scope_name=scope_name || '<IT>Vendita</IT>'"_s);
        dbMain->Execute(u"UPDATE types SET type_name=type_name || '<IT>Casa</IT>'"_s);
        dbMain->Execute(u"INSERT INTO type_fields (type_id, field_uid, field_caption) VALUES (1, ?, ?)"_s,
                        {u"0123456789ABCDEF0123456789ABCDEF"_s, u"<GR>Εμβαδόν</GR><IT>Area</IT>"_s});
        // The caches must hold the Italian texts too, since the case checks that they lose them,
        // or keep them, together with the tables.
        LocList().LoadLocations();
        ScopeList().LoadScopes();
        TypeList().LoadTypes();
        // Puts names, states and update marks of all places into one text, so a single comparison
        // shows whether the refused removal changed any of them.
        const QString namesBefore = dbMain->Scalar(u"SELECT group_concat(loc_name || loc_postaction || last_update) FROM locations"_s).toString();
        const int noticesBefore = count(*dbMain, u"SELECT COUNT(*) FROM dbupdates"_s);
        // A published place: its removed name must be published again.
        LocItemPtr place;
        // Positions in the list start at 1 and include the last one. The item itself is kept, so
        // the later checks read the same object the cache held before the removal.
        for (int pos = 1; pos <= LocList().ListCount(-1); ++pos)
            if (LocList().List(pos)->LocName(u"GR"_s) == u"Τόπος 1"_s)
                place = LocList().List(pos);
        QVERIFY(place);
        const TypeItemPtr type = TypeList().List(1);

        ScriptedMessages msgs;
        OptionsDialog dialog;
        msgs.expect(MsgResult::Yes);
        child<QCheckBox>(&dialog, u"chkLanguage(2)"_s)->setChecked(false);
        std::unique_ptr<ReadLock> reader;
        if (refused) {
            // The commit is bound to fail while the reader is there, so the short timeout saves a
            // long wait.
            dbMain->SetBusyTimeout(50);
            // Holds a read lock on the same database, which keeps the dialog's commit from going
            // through.
            reader = std::make_unique<ReadLock>(dbMain->Path());
            QVERIFY(reader->held());
            msgs.expect(MsgResult::Ok);
        }
        // Counted right around OK, so that the statements of the preparation and of the checks are
        // left out.
        const qint64 statements = dbMain->StatementCount();
        QVERIFY(!clickOKEnds(&dialog));
        const qint64 used = dbMain->StatementCount() - statements;
        // Released before the checks, whether or not the commit was refused, and the usual waiting
        // time is restored.
        reader.reset();
        dbMain->SetBusyTimeout(10000);

        if (refused) {
            // The question about the language and the report of the failure.
            QCOMPARE(msgs.count(), 2);
            QCOMPARE(LangList().ListCount(), 2);
            QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM languages WHERE lang_id='IT'"_s), 1);
            QCOMPARE(dbMain->Scalar(u"SELECT group_concat(loc_name || loc_postaction || last_update) FROM locations"_s).toString(), namesBefore);
            QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM dbupdates"_s), noticesBefore);
            QVERIFY(dbMain->Scalar(u"SELECT field_caption FROM type_fields"_s).toString().contains(u"<IT>"_s));
            // The items in memory must not run ahead of the tables: after the refused commit they
            // still know the Italian names.
            QCOMPARE(place->LocName(u"IT"_s), u"Luogo 1"_s);
            QCOMPARE(type->TypeName(u"IT"_s), u"Casa"_s);
            return;
        }
        // One statement for each of the 300 places would already go past this limit, so it holds
        // only while the removal works on whole tables.
        QVERIFY2(used < 100, qPrintable(QString::number(used)));
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM languages WHERE lang_id='IT'"_s), 0);
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM locations WHERE loc_name LIKE '%<IT>%'"_s), 0);
        // The other languages' texts stay whole.
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM locations WHERE loc_name LIKE '<GR>Τόπος %</GR><RU>Место %</RU>'"_s), places);
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM locations WHERE loc_postaction=4"_s), 0);
        // Every place had an Italian name, so none may keep the mark 5 it was inserted with.
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM locations WHERE last_update=5"_s), 0);
        // One notice for each of the 300 places, and below one for each scope and type, since all
        // of them had been given an Italian text.
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM dbupdates WHERE obj_name=13 AND obj_action=2"_s), places);
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM dbupdates WHERE obj_name=10 AND obj_action=2"_s), ScopeList().ListCount());
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM dbupdates WHERE obj_name=11 AND obj_action=2"_s), TypeList().ListCount());
        QCOMPARE(dbMain->Scalar(u"SELECT field_caption FROM type_fields"_s).toString(), u"<GR>Εμβαδόν</GR>"_s);
        // The caches read what the tables hold.
        QCOMPARE(place->LocName(u"IT"_s), QString());
        QCOMPARE(place->LocName(u"RU"_s), u"Место 1"_s);
        // The place has number 1, which is odd, so it was inserted with state 4.
        QCOMPARE(place->PostAction, PostState::Update);
        QCOMPARE(type->TypeName(u"IT"_s), QString());
        QCOMPARE(type->TypeName(u"GR"_s).isEmpty(), false);
        // Fields are counted from 1 as well, so FieldCount() gives the last one, the field
        // inserted above.
        const TypeFieldPtr field = type->Fields(type->FieldCount());
        QCOMPARE(field->Caption(u"IT"_s), QString());
        QCOMPARE(field->Caption(u"GR"_s), u"Εμβαδόν"_s);
    }

    // The settings are written before any language is removed. When the write fails, OK stops
    // there, and neither the settings in memory nor the catalogue and its texts may have changed.
    void aFailedSettingsWriteChangesNothing()
    {
        installItalian();
        dbMain->Execute(u"UPDATE scopes SET scope_name=scope_name || '<IT>Vendita</IT>' WHERE scope_id=1"_s);
        ScopeList().LoadScopes();
        // A folder where the settings file should be: the file can not be written.
        QVERIFY(QFile::remove(SettingsFilePath()));
        // The file was removed first because a folder can't be made under a name that is taken.
        QVERIFY(QDir().mkdir(SettingsFilePath()));
        ScriptedMessages msgs;
        OptionsDialog dialog;
        retype(&dialog, u"txtWebServer"_s, u"www.other.gr"_s);
        child<QCheckBox>(&dialog, u"chkShowGrids"_s)->setChecked(false);
        msgs.expect(MsgResult::Yes);
        child<QCheckBox>(&dialog, u"chkLanguage(2)"_s)->setChecked(false);
        msgs.expect(MsgResult::Ok);
        QVERIFY(!clickOKEnds(&dialog));
        QVERIFY(msgs.lastText().startsWith(u"Δεν ήταν δυνατή η αποθήκευση των ρυθμίσεων"_s));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(settings().WebServer, u"www.example.gr"_s);
        QCOMPARE(settings().Gridlines, quint8(1));
        // The language and its texts stay: they go only with settings that were stored.
        QCOMPARE(LangList().ListCount(), 2);
        QVERIFY(dbMain->Scalar(u"SELECT scope_name FROM scopes WHERE scope_id=1"_s).toString().contains(u"<IT>"_s));
    }

    // Covers both answers to the questions, leaving the dialog without OK, and the language whose
    // name the user types himself: installed, renamed, and kept after a No.
    void languageQuestionsAndTheUserDefinedLanguage()
    {
        ScriptedMessages msgs;
        {
            OptionsDialog dialog;
            auto* italian = child<QCheckBox>(&dialog, u"chkLanguage(2)"_s);
            msgs.expect(MsgResult::No);
            italian->setChecked(true);
            // After a No the box goes back by itself, and the count of 1 shows that this does not
            // ask a second question.
            QVERIFY(!italian->isChecked());
            QCOMPARE(msgs.count(), 1);
            msgs.expect(MsgResult::Yes);
            italian->setChecked(true);
            // The tick was confirmed, but the dialog is left without OK, so nothing may be
            // installed.
            dialog.reject();
        }
        QCOMPARE(count(*dbMain, u"SELECT COUNT(*) FROM languages"_s), 0);

        {
            OptionsDialog dialog;
            auto* custom = child<QCheckBox>(&dialog, u"chkLanguage(8)"_s);
            msgs.expect(MsgResult::Yes);
            custom->setChecked(true);
            // The question comes before a name can be typed, so it uses a general name rather than
            // the one in the settings.
            QVERIFY(msgs.lastText().startsWith(u"Πρόκειται να ενεργοποιήσετε την γλώσσα \"Νέα Γλώσσα\"."_s));
            QVERIFY(child(&dialog, u"txtCustomLanguage"_s)->isEnabled());
            retype(&dialog, u"txtCustomLanguage"_s, u"Σουηδικά"_s);
            child<QComboBox>(&dialog, u"cmbLangFont"_s)->setCurrentIndex(1);
            // The notice about new languages, as after any installation.
            msgs.expect(MsgResult::Ok);
            QVERIFY(!clickOKEnds(&dialog));
        }
        QCOMPARE(dbMain->Scalar(u"SELECT lang_name FROM languages WHERE lang_id='UD'"_s).toString(), u"Σουηδικά"_s);
        QCOMPARE(count(*dbMain, u"SELECT lang_font FROM languages WHERE lang_id='UD'"_s), 1);

        msgs.clear();
        {
            OptionsDialog dialog;
            // The language is already installed, so changing its name and font needs no question
            // and no notice. The new name has to reach the table, the cache and the settings
            // alike.
            retype(&dialog, u"txtCustomLanguage"_s, u"Νορβηγικά"_s);
            child<QComboBox>(&dialog, u"cmbLangFont"_s)->setCurrentIndex(2);
            QVERIFY(!clickOKEnds(&dialog));
            QCOMPARE(msgs.count(), 0);
        }
        QCOMPARE(dbMain->Scalar(u"SELECT lang_name FROM languages WHERE lang_id='UD'"_s).toString(), u"Νορβηγικά"_s);
        QCOMPARE(count(*dbMain, u"SELECT lang_font FROM languages WHERE lang_id='UD'"_s), 2);
        QCOMPARE(LangList().List(u"UD"_s)->LangName, u"Νορβηγικά"_s);
        QCOMPARE(settings().CustomLanguage, u"Νορβηγικά"_s);

        OptionsDialog dialog;
        msgs.expect(MsgResult::No);
        child<QCheckBox>(&dialog, u"chkLanguage(8)"_s)->setChecked(false);
        // Now the question uses the stored name, and after the No the box is ticked again without
        // asking once more.
        QVERIFY(msgs.lastText().startsWith(u"Πρόκειται να απενεργοποιήσετε την γλώσσα \"Νορβηγικά\"."_s));
        QVERIFY(child<QCheckBox>(&dialog, u"chkLanguage(8)"_s)->isChecked());
        QCOMPARE(msgs.count(), 1);
    }
};

// Supplies main() with the application object that widgets need and runs the private slots of the
// class.
QTEST_MAIN(tst_Options)
#include "tst_options.moc"
