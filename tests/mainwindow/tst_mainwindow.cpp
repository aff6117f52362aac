/*
 * Exercises the main window, splash screen and start-up routine through the program's own actions,
 * hooks and window registry. A test usually opens a TestFolder for its databases, builds a
 * MainWindow and calls Load() before it triggers menu items by name. The start-up tests instead
 * save settings, close the databases and call Main(), with either recorded or real steps in
 * StartupHooks. Answers for modal dialogs and messages must be queued on DialogDriver or
 * ScriptedMessages before the action that opens them, because the trigger returns only after they
 * close. Databases, settings, current user, catalogues and hooks are shared by the whole process,
 * so what one test leaves changed reaches the next unless cleanup() or the test itself puts it
 * back.
 */
#include "adverts/AdvertEditor.h"
#include "adverts/LabelsDialog.h"
#include "adverts/NoticeTemplatesDialog.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "catalogues/EstateScopesDialog.h"
#include "catalogues/LocationPicker.h"
#include "types/TypeCatalogue.h"
#include "types/EstateTypesDialog.h"
#include "types/ItemLanguagesDialog.h"
#include "core/AppState.h"
#include "core/Startup.h"
#include "core/StartupHooks.h"
#include "core/DbEvents.h"
#include "core/User.h"
#include "core/AboutDialog.h"
#include "core/ChangePoller.h"
#include "core/OfficeDetailsDialog.h"
#include "core/LoginDialog.h"
#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "mainwindow/InstallMainWindow.h"
#include "lansync/LanSyncWindow.h"
#include "webpublish/WebPublishWindow.h"
#include "parties/FindPhoneDialog.h"
#include "parties/ClientEditor.h"
#include "parties/CoworkerListWindow.h"
#include "parties/ClientListWindow.h"
#include "requests/RequestListWindow.h"
#include "estates/EstateListWindow.h"
#include "mainwindow/KeyChordWatcher.h"
#include "mainwindow/OptionsDialog.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SplashScreen.h"
#include "platform/desktop/AppServices.h"
#include "records/MainWindowHooks.h"
#include "platform/engines/Database.h"
#include "platform/desktop/WindowRegistry.h"
#include "support/ServerCluster.h"
#include "support/Themes.h"
#include "requests/Request.h"
#include "requests/RequestEditor.h"
#include "requests/FindEstatesWindow.h"
#include "requests/FindRequestsWindow.h"
#include "diary/EstateHistoryWindow.h"
#include "diary/CalendarNamesWindow.h"
#include "diary/CalendarDialog.h"
#include "diary/AppointmentListWindow.h"
#include "adverts/PrintPreviewWindow.h"
#include "exchange/SyncPostWindow.h"
#include "exchange/SyncGetWindow.h"
#include "records/RecordListWindow.h"
#include "support/DialogDriver.h"
#include "support/ExternalReader.h"
#include "support/FixturePasswords.h"
#include "parties/ContactImportDialog.h"
#include "records/ExportFile.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTextEdit>
#include <QAbstractItemView>
#include <string_view>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// A loaded window that notes when it is asked to close, and may refuse.
class RecordingWindow : public QWidget
{
public:
    // Callers create it with plain new and no owner: an accepted close deletes it, while one made
    // with refuse set lives on and has to be deleted by its test. The log is kept by reference and
    // must outlive the window.
    RecordingWindow(const QString& name, QStringList& log, bool refuse = false)
        : m_log(log), m_refuse(refuse)
    {
        // The name serves twice: closeEvent() writes it to the log, and WindowRegistry::Find()
        // looks the window up by it.
        setObjectName(name);
        setAttribute(Qt::WA_DeleteOnClose);
        WindowRegistry::Register(this);
    }

protected:
    // Notes at the moment of asking whether the main database is still open, so one log shows both
    // the order of the windows and their place in the unload. "last+db" means the window was asked
    // before dbMain was closed; "last-db" would mean it came too late to save anything.
    void closeEvent(QCloseEvent* event) override
    {
        m_log << objectName() + (dbMain ? u"+db"_s : u"-db"_s);
        // An ignored event makes close() return false and cancels the deletion that
        // WA_DeleteOnClose would bring.
        if (m_refuse)
            event->ignore();
    }

private:
    QStringList& m_log;
    bool m_refuse;
};

// The start-up steps above the core, each noting its call.
void recordStartup(QStringList& log, bool canReach = false)
{
    // Get() hands out the program-wide set by reference, so these recorders replace whatever was
    // installed until cleanup() puts an empty set back. The lambdas refer to the caller's log,
    // which must live as long as Main() can call them. closeSplash is left as it was.
    StartupHooks& parts = StartupHooks::Get();
    parts.showSplash = [&log] { log << u"splash"_s; };
    // The setting is read when the step runs, not when it is installed. The entry therefore tells
    // whether the start-up had already marked the databases unavailable by the time it showed the
    // main window.
    parts.showMainWindow = [&log] { log << (settings().DBUnavailable ? u"main-unavailable"_s : u"main"_s); };
    parts.canReachMainDatabase = [&log, canReach] { log << u"reach"_s; return canReach; };
    parts.showLanSync = [&log] { log << u"lansync"_s; };
    parts.initLanguages = [&log] { log << u"languages"_s; };
    parts.loadLocations = [&log] { log << u"locations"_s; };
    parts.loadTypes = [&log] { log << u"types"_s; };
    parts.loadScopes = [&log] { log << u"scopes"_s; };
}

// Fills a name and a password into the next login dialog and confirms; an empty name cancels it.
void answerLogin(DialogDriver& driver, const QString& name, const QString& pass = {})
{
    // Only queues the answer: the lambda runs when the dialog appears, after this function has
    // returned. It copies name and pass for that reason, since the references may point to
    // temporaries that are gone by then.
    driver.then<LoginDialog>([name, pass](LoginDialog* d) {
        if (name.isEmpty()) {
            QTest::mouseClick(d->findChild<QPushButton*>(u"cmdCancel"_s), Qt::LeftButton);
            return;
        }
        d->findChild<QLineEdit*>(u"txtName"_s)->setText(name);
        d->findChild<QLineEdit*>(u"txtPass"_s)->setText(pass);
        QTest::mouseClick(d->findChild<QPushButton*>(u"cmdOK"_s), Qt::LeftButton);
    });
}

// Adds a user who is neither administrator nor default, so LoginDefault() and the splash do not
// pick them. The id must be free; the fixture's default user has 1. The users made here share one
// password, because they share one hash.
void addUser(qint32 id, const QString& name, bool canPublish)
{
    // Hashing is slow on purpose (most of all under the sanitizers): one hash of few rounds serves
    // every user.
    static const QString hash = HashPassword(u"pass"_s, FixtureHashRounds);
    dbMain->Execute(u"INSERT INTO users (user_id, user_name, user_pass, user_isadmin, user_viewobjects, "
                    "user_alterobjects, user_canpublish, clients_view, history_view, user_default) "
                    "VALUES (?, ?, ?, 0, '1111', '1111', ?, 1, 1, 0)"_s,
                    {id, name, hash, canPublish ? 1 : 0});
}

// The item carries nothing but its name; passed to LocList().Update() it becomes a new entry of
// the catalogue.
LocItemPtr locationNamed(const QString& name)
{
    auto item = LocItemPtr::create();
    item->SetLocName(name);
    return item;
}

// The station has one interface, with this address.
NetworkInterfaceSource oneInterface(const QString& address)
{
    NetworkInterfaceInfo card;
    card.isUp = true;
    card.addresses = {QHostAddress(address)};
    // The lambda holds its own copy of card, because it is called long after this function has
    // returned. The result is the source that was in use before; the caller has to install it
    // again, as cleanup() does not.
    return SetNetworkInterfaceSource([card] { return QList<NetworkInterfaceInfo>{card}; });
}

// Main() works from the saved settings, so a change made in memory alone would not be a fair
// start; a test that alters another setting afterwards calls SaveSettings() again. A LanSync of 1
// with a folder name meets two of the three conditions for the office connection question. A
// failed save marks the test as failed but returns only from this helper.
void writeSettings(quint8 lanSync, const QString& lanFolder)
{
    settings().StationCode = u"00000000-0000-0000-0000-000000000001"_s;
    settings().LanSync = lanSync;
    settings().LanDBFolder = lanFolder;
    QVERIFY(SaveSettings());
}

// The splash window's three seconds run out now, by the program's clock: its timer fires at once.
void splashTimeRunsOut(QDateTime& now)
{
    // The variable passed in must be the one the installed clock reads, or the splash sees no time
    // pass. Ten seconds are well beyond its three: 9:00:00 becomes 9:00:10. Starting the timer
    // with 0 makes it fire on the next pass of the event loop, so the caller still has to let
    // events run. With the splash already gone, only the clock moves.
    now = now.addSecs(10);
    if (QWidget* splash = WindowRegistry::Find(u"frmSplash"_s))
        splash->findChild<QTimer*>(u"FormTimer"_s)->start(0);
}

// A window the main window opens, as the office opens it; holds: it keeps the logout back.
struct OpenedWindow
{
    // Becomes the name of the test row. It is a plain character pointer, so comparing it with a
    // literal needs a string_view; == on the pointers would compare addresses.
    const char* name;
    bool holds;
    // Gives back the window it made or found. The test takes a null result as a failure to open.
    std::function<QWidget*(MainWindow&)> open;
};

// A text distinctive enough to search for: it is printed into the preview, and after the logout no
// widget may still hold it.
const QString kSecret = u"Κρυφίδης Διαχειριστή"_s;

const std::vector<OpenedWindow>& windowsTheMainWindowOpens()
{
    // Built on the first call and kept, so the references handed out stay valid and an index means
    // the same window in the data function and in the test. The openers themselves run later and
    // use dbMain, so a TestFolder must be open by then.
    static const std::vector<OpenedWindow> windows{
        {"estate list", true, [](MainWindow&) -> QWidget* { return new EstateListWindow; }},
        {"request list", true, [](MainWindow&) -> QWidget* { return new RequestListWindow; }},
        {"client list", true, [](MainWindow&) -> QWidget* { return new ClientListWindow; }},
        {"partner list", true, [](MainWindow&) -> QWidget* { return new CoworkerListWindow; }},
        {"client editor", true, [](MainWindow&) -> QWidget* { return new ClientEditor; }},
        {"phone finder", true, [](MainWindow&) -> QWidget* { return new FindPhoneDialog; }},
        {"web publishing", true, [](MainWindow&) -> QWidget* { return WebPublishWindow::shared(); }},
        {"estates for a request", false, [](MainWindow&) -> QWidget* {
             // Shown as well as made, unlike the windows above that hold the logout: those hold it
             // from their construction on, without being shown.
             auto* w = new FindEstatesWindow;
             ShowListWindow(w);
             return w;
         }},
        {"requests for an estate", false, [](MainWindow&) -> QWidget* {
             auto* w = new FindRequestsWindow;
             ShowListWindow(w);
             return w;
         }},
        {"estate history", false, [](MainWindow&) -> QWidget* {
             // The history is asked for by estate number, so a row with exactly that number, 7,
             // has to exist first.
             dbMain->Execute(u"INSERT INTO estates (est_id, est_uid, user_id, est_code) VALUES (7, ?, 1, 'E7')"_s, {NewUID()});
             EstateHistoryWindow::ViewHistory(7);
             return EstateHistoryWindow::Instance();
         }},
        {"name days", false, [](MainWindow&) -> QWidget* {
             CalendarNamesWindow::GetCelebrations(17, 1);
             return CalendarNamesWindow::Instance();
         }},
        {"name-day calendar", false, [](MainWindow& w) -> QWidget* {
             CalendarDialog::ShowCalendar(&w);
             return CalendarDialog::Instance();
         }},
        {"appointments", false, [](MainWindow&) -> QWidget* {
             ShowAppointmentList();
             return AppointmentListWindow::Instance();
         }},
        {"print preview", false, [](MainWindow&) -> QWidget* {
             // The text is the document's only paragraph. The window is fetched from the registry
             // by its name afterwards.
             PreviewDocument(u"<p>"_s + kSecret + u"</p>"_s, u"Κατάλογος"_s, 8, false);
             return WindowRegistry::Find(u"frmPrint"_s);
         }},
        {"labels", false, [](MainWindow&) -> QWidget* {
             LabelsDialog::shared().show();
             return &LabelsDialog::shared();
         }},
        {"word processor", false, [](MainWindow& w) -> QWidget* {
             // Opened through the main window's own item, so the route from the item to the editor
             // is used as well.
             w.item(u"wordpad"_s)->trigger();
             return &AdvertEditor::shared();
         }},
        {"partner sending", false, [](MainWindow&) -> QWidget* { return SyncPostWindow::shared(); }},
        {"partner receiving", false, [](MainWindow& w) -> QWidget* {
             auto* get = new SyncGetWindow(&w);
             get->show();
             return get;
         }},
    };
    return windows;
}

// Every text the program's widgets show now, of every window, shown or hidden.
QStringList shownTexts()
{
    QStringList texts;
    // allWidgets() also returns child widgets and hidden ones, so a text that merely went out of
    // sight still counts as left behind.
    for (QWidget* w : QApplication::allWidgets()) {
        texts << w->windowTitle();
        // After its title a widget adds the text of the first kind it matches. A text edit gives
        // plain text, so a name inside HTML tags is found without them. An item view is read from
        // its model, rows and columns at the root only; children of tree rows are not visited.
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            texts << edit->text();
        else if (auto* text = qobject_cast<QTextEdit*>(w))
            texts << text->toPlainText();
        else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
            for (int r = 0; r < view->model()->rowCount(); ++r)
                for (int c = 0; c < view->model()->columnCount(); ++c)
                    texts << view->model()->index(r, c).data().toString();
    }
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls cleanup() after each
// run. A slot with a companion ending in _data runs once for each row the companion adds, so a row
// is a test of its own with its own cleanup.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs after failed and skipped tests too, so it is the place for state that a test may leave
    // behind when a check returns early. It covers hooks, user, two catalogues and three settings;
    // the clock, the network source and the file choosers are put back by the tests that replace
    // them.
    void cleanup()
    {
        // The hooks of a finished test may refer to its local variables. Left in place, they would
        // write to a dead log as soon as a later test called Main().
        StartupHooks::Get() = StartupHooks();
        // A fresh User has an empty name, which is how the splash tests recognise that nobody has
        // logged in yet.
        CurrentUser = User();
        ScopeList().Clear();
        LocList().Clear();
        settings().DBUnavailable = false;
        settings().LanOnline = false;
        settings().ViewCelebrations = 0;
    }

    // A row's position counts from 0 among all actions of its parent, separators and hidden items
    // included. Putting an item in the middle of a menu therefore moves the rows below it by one,
    // while one added at the end moves none. A caption of "-" means a separator, and an empty
    // shortcut means that the item has none.
    void menuTreeHoldsEveryItem_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("visible");
        QTest::newRow("mnFile") << u"menuBar"_s << 0 << u"mnFile"_s << u"&Αρχείο"_s << u""_s << true;
        QTest::newRow("mnLogout") << u"mnFile"_s << 0 << u"mnLogout"_s << u"Α&ποσύνδεση"_s << u""_s << true;
        QTest::newRow("nmFileSep") << u"mnFile"_s << 1 << u"nmFileSep"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnScopes") << u"mnFile"_s << 2 << u"mnScopes"_s << u"Διαχείριση &διαθέσεων ακινήτων"_s << u"Ctrl+D"_s << true;
        QTest::newRow("mnTypes") << u"mnFile"_s << 3 << u"mnTypes"_s << u"Διαχείριση &ειδών ακινήτων"_s << u"Ctrl+T"_s << true;
        QTest::newRow("mnAreaList") << u"mnFile"_s << 4 << u"mnAreaList"_s << u"Διαχείριση τ&οποθεσιών"_s << u"Ctrl+O"_s << true;
        QTest::newRow("mnNoticeTemplates") << u"mnFile"_s << 5 << u"mnNoticeTemplates"_s << u"Πρότυπα αγγελιών"_s << u""_s << true;
        QTest::newRow("mnSeperator") << u"mnFile"_s << 6 << u"mnSeperator"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnExit") << u"mnFile"_s << 7 << u"mnExit"_s << u"Έξοδος"_s << u"Ctrl+Q"_s << true;
        QTest::newRow("mnClients") << u"menuBar"_s << 1 << u"mnClients"_s << u"&Πελάτες"_s << u""_s << true;
        QTest::newRow("mnClientsAdd") << u"mnClients"_s << 0 << u"mnClientsAdd"_s << u"Προσθήκη &νέου"_s << u"Ctrl+P"_s << true;
        QTest::newRow("mnClientsImport") << u"mnClients"_s << 1 << u"mnClientsImport"_s << u"Εισαγωγή επαφών (vCard)"_s << u""_s << true;
        QTest::newRow("mnClientsEdit") << u"mnClients"_s << 2 << u"mnClientsEdit"_s << u"&Επεξεργασία"_s << u""_s << true;
        QTest::newRow("mnClientsDel") << u"mnClients"_s << 3 << u"mnClientsDel"_s << u"Διαγραφή"_s << u""_s << true;
        // Hidden items keep their places. The thirteen from here to position 16 are out of sight,
        // yet the visible separator after them is number 17 and not number 4.
        QTest::newRow("mnClientsSep") << u"mnClients"_s << 4 << u"mnClientsSep"_s << u"-"_s << u""_s << false;
        QTest::newRow("mnClientsHistory") << u"mnClients"_s << 5 << u"mnClientsHistory"_s << u"&Ιστορικό πελάτη"_s << u""_s << false;
        QTest::newRow("mnClientsEstates") << u"mnClients"_s << 6 << u"mnClientsEstates"_s << u"Π&ροσφορές πελάτη"_s << u""_s << false;
        QTest::newRow("mnClientsRequests") << u"mnClients"_s << 7 << u"mnClientsRequests"_s << u"&Ζητήσεις πελάτη"_s << u""_s << false;
        QTest::newRow("mnClientsFinal") << u"mnClients"_s << 8 << u"mnClientsFinal"_s << u"Εμφάνιση ακινήτου τελικού πελάτη"_s << u""_s << false;
        QTest::newRow("mnClientsSep1") << u"mnClients"_s << 9 << u"mnClientsSep1"_s << u"-"_s << u""_s << false;
        QTest::newRow("mnClientsEmail") << u"mnClients"_s << 10 << u"mnClientsEmail"_s << u"Αποστολή email στον πελάτη"_s << u""_s << false;
        QTest::newRow("mnClientsPrint") << u"mnClients"_s << 11 << u"mnClientsPrint"_s << u"Εκτύπωση καταλόγου πελατών"_s << u""_s << false;
        QTest::newRow("mnClientsLabels") << u"mnClients"_s << 12 << u"mnClientsLabels"_s << u"Εκτύπωση ετικετών"_s << u""_s << false;
        QTest::newRow("mnClientsSheet") << u"mnClients"_s << 13 << u"mnClientsSheet"_s << u"Εξαγωγή σε λογιστικό φύλλο"_s << u""_s << false;
        QTest::newRow("mnClientsVCard") << u"mnClients"_s << 14 << u"mnClientsVCard"_s << u"Εξαγωγή επαφών (vCard)"_s << u""_s << false;
        QTest::newRow("mnClientsSyncSep") << u"mnClients"_s << 15 << u"mnClientsSyncSep"_s << u"-"_s << u""_s << false;
        QTest::newRow("mnClientSync") << u"mnClients"_s << 16 << u"mnClientSync"_s << u"Αποστόλη σε συνεργάτες"_s << u""_s << false;
        QTest::newRow("mnClientsListSep") << u"mnClients"_s << 17 << u"mnClientsListSep"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnClientsList") << u"mnClients"_s << 18 << u"mnClientsList"_s << u"&Κατάλογος πελατών"_s << u"F5"_s << true;
        QTest::newRow("mnEstates") << u"menuBar"_s << 2 << u"mnEstates"_s << u"Α&κίνητα"_s << u""_s << true;
        QTest::newRow("mnEstateAdd") << u"mnEstates"_s << 0 << u"mnEstateAdd"_s << u"Προσθήκη &νέου"_s << u"Ctrl+A"_s << true;
        QTest::newRow("mnEstateEdit") << u"mnEstates"_s << 1 << u"mnEstateEdit"_s << u"&Επεξεργασία"_s << u""_s << true;
        QTest::newRow("mnEstateDel") << u"mnEstates"_s << 2 << u"mnEstateDel"_s << u"Διαγραφή"_s << u""_s << true;
        QTest::newRow("mnEstateSep") << u"mnEstates"_s << 3 << u"mnEstateSep"_s << u"-"_s << u""_s << false;
        QTest::newRow("mnEstateClient") << u"mnEstates"_s << 4 << u"mnEstateClient"_s << u"Στοιχεία ιδιοκτήτη"_s << u""_s << false;
        QTest::newRow("mnEstateHist") << u"mnEstates"_s << 5 << u"mnEstateHist"_s << u"Ιστορικό"_s << u""_s << false;
        QTest::newRow("mnEstateExec") << u"mnEstates"_s << 6 << u"mnEstateExec"_s << u"Εύρεση ζητήσεων"_s << u""_s << false;
        QTest::newRow("mnEstateUser") << u"mnEstates"_s << 7 << u"mnEstateUser"_s << u"Μεταφορά σε διαφορετικό χρήστη"_s << u""_s << false;
        // The tool bar's publish button names the same keys in its tool tip, which
        // toolbarAndDropDowns() compares letter by letter; a new shortcut has to be changed there
        // as well.
        QTest::newRow("mnEstatePost") << u"mnEstates"_s << 8 << u"mnEstatePost"_s << u"&Δημοσίευση αγγελιών στο web"_s << u"Ctrl+F6"_s << false;
        QTest::newRow("mnEstateSync") << u"mnEstates"_s << 9 << u"mnEstateSync"_s << u"Αποστόλη σε συνεργάτες"_s << u""_s << false;
        QTest::newRow("mnEstateSheet") << u"mnEstates"_s << 10 << u"mnEstateSheet"_s << u"Εξαγωγή σε λογιστικό φύλλο"_s << u""_s << false;
        QTest::newRow("mnEstateListSep") << u"mnEstates"_s << 11 << u"mnEstateListSep"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnEstateList") << u"mnEstates"_s << 12 << u"mnEstateList"_s << u"&Κατάλογος ακινήτων"_s << u"F6"_s << true;
        QTest::newRow("mnRequests") << u"menuBar"_s << 3 << u"mnRequests"_s << u"&Ζητήσεις"_s << u""_s << true;
        QTest::newRow("mnReqAdd") << u"mnRequests"_s << 0 << u"mnReqAdd"_s << u"Προσθήκη &νέας"_s << u"Ctrl+Z"_s << true;
        QTest::newRow("mnReqEdit") << u"mnRequests"_s << 1 << u"mnReqEdit"_s << u"&Επεξεργασία"_s << u""_s << true;
        QTest::newRow("mnReqDel") << u"mnRequests"_s << 2 << u"mnReqDel"_s << u"Διαγραφή"_s << u""_s << true;
        QTest::newRow("mnReqSep") << u"mnRequests"_s << 3 << u"mnReqSep"_s << u"-"_s << u""_s << false;
        QTest::newRow("mnReqClient") << u"mnRequests"_s << 4 << u"mnReqClient"_s << u"Στοιχεία πελάτη"_s << u""_s << false;
        QTest::newRow("mnReqExec") << u"mnRequests"_s << 5 << u"mnReqExec"_s << u"Εύρεση ακινήτων"_s << u""_s << false;
        QTest::newRow("mnReqPost") << u"mnRequests"_s << 6 << u"mnReqPost"_s << u"&Δημοσίευση αγγελιών στο web"_s << u""_s << false;
        QTest::newRow("mnReqSync") << u"mnRequests"_s << 7 << u"mnReqSync"_s << u"Αποστόλη σε συνεργάτες"_s << u""_s << false;
        QTest::newRow("mnReqSheet") << u"mnRequests"_s << 8 << u"mnReqSheet"_s << u"Εξαγωγή σε λογιστικό φύλλο"_s << u""_s << false;
        QTest::newRow("mnRecListSep") << u"mnRequests"_s << 9 << u"mnRecListSep"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnReqList") << u"mnRequests"_s << 10 << u"mnReqList"_s << u"&Κατάλογος ζητήσεων"_s << u"F7"_s << true;
        QTest::newRow("mnCoworkers") << u"menuBar"_s << 4 << u"mnCoworkers"_s << u"&Συνεργάτες"_s << u""_s << true;
        QTest::newRow("mnCoworkAdd") << u"mnCoworkers"_s << 0 << u"mnCoworkAdd"_s << u"Προσθήκη &νέου"_s << u"Ctrl+S"_s << true;
        QTest::newRow("mnCoworkEdit") << u"mnCoworkers"_s << 1 << u"mnCoworkEdit"_s << u"&Επεξεργασία"_s << u""_s << true;
        QTest::newRow("mnCoworkDel") << u"mnCoworkers"_s << 2 << u"mnCoworkDel"_s << u"&Διαγραφή"_s << u""_s << true;
        QTest::newRow("mnCoworkSep") << u"mnCoworkers"_s << 3 << u"mnCoworkSep"_s << u"-"_s << u""_s << false;
        QTest::newRow("mnCoworkEmail") << u"mnCoworkers"_s << 4 << u"mnCoworkEmail"_s << u"Αποστολή email"_s << u""_s << false;
        QTest::newRow("mnCoworkLabels") << u"mnCoworkers"_s << 5 << u"mnCoworkLabels"_s << u"Εκτύπωση ετικετών"_s << u""_s << false;
        QTest::newRow("mnCoworkSheet") << u"mnCoworkers"_s << 6 << u"mnCoworkSheet"_s << u"Εξαγωγή σε λογιστικό φύλλο"_s << u""_s << false;
        QTest::newRow("mnCoworkVCard") << u"mnCoworkers"_s << 7 << u"mnCoworkVCard"_s << u"Εξαγωγή επαφών (vCard)"_s << u""_s << false;
        QTest::newRow("mnCoworkSyncSep") << u"mnCoworkers"_s << 8 << u"mnCoworkSyncSep"_s << u"-"_s << u""_s << false;
        QTest::newRow("mnCoworkSync") << u"mnCoworkers"_s << 9 << u"mnCoworkSync"_s << u"Αποστόλη σε συνεργάτες"_s << u""_s << false;
        QTest::newRow("mnCoworkListSep") << u"mnCoworkers"_s << 10 << u"mnCoworkListSep"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnCoworkList") << u"mnCoworkers"_s << 11 << u"mnCoworkList"_s << u"&Κατάλογος συνεργατών"_s << u""_s << true;
        QTest::newRow("mnSync") << u"menuBar"_s << 5 << u"mnSync"_s << u"Ανταλλαγή στοιχείων"_s << u""_s << true;
        QTest::newRow("mnGroupEdit") << u"mnSync"_s << 0 << u"mnGroupEdit"_s << u"Ομάδα εργασίας"_s << u""_s << true;
        QTest::newRow("mnGroupList") << u"mnSync"_s << 1 << u"mnGroupList"_s << u"Ομάδες εργασίας"_s << u""_s << false;
        QTest::newRow("mnSyncPost") << u"mnSync"_s << 2 << u"mnSyncPost"_s << u"Αποστολή αντικειμένων σε συνεργάτες"_s << u""_s << true;
        QTest::newRow("mnSyncGet") << u"mnSync"_s << 3 << u"mnSyncGet"_s << u"Παραλαβή αντικειμένων από συνεργάτες"_s << u""_s << true;
        QTest::newRow("mnSyncLog") << u"mnSync"_s << 4 << u"mnSyncLog"_s << u"Ιστορικό συγχρονισμού"_s << u""_s << true;
        QTest::newRow("mnHelp") << u"menuBar"_s << 6 << u"mnHelp"_s << u"&Βοηθήματα"_s << u""_s << true;
        QTest::newRow("mnAbout") << u"mnHelp"_s << 0 << u"mnAbout"_s << u"&Πληροφορίες"_s << u""_s << true;
        QTest::newRow("mnSep10") << u"mnHelp"_s << 1 << u"mnSep10"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnOffice") << u"mnHelp"_s << 2 << u"mnOffice"_s << u"&Στοιχεία γραφείου"_s << u""_s << true;
        QTest::newRow("mnLanguageNames") << u"mnHelp"_s << 3 << u"mnLanguageNames"_s << u"Μεταφράσεις &αντικειμένων"_s << u""_s << true;
        QTest::newRow("mnEstateAlarm") << u"mnHelp"_s << 4 << u"mnEstateAlarm"_s << u"&Υπενθυμίσεις ραντεβού"_s << u""_s << true;
        // The item mnEstateAlarm is entry 4 of the tools menu and at the same time a menu of its
        // own. Its entries count from 0 again, and the tools menu goes on with 5 after them.
        QTest::newRow("mnOpenEstateAlarm") << u"mnEstateAlarm"_s << 0 << u"mnOpenEstateAlarm"_s << u"Έναρξη προγράμματος υπενθυμίσεων"_s << u""_s << true;
        QTest::newRow("mnOpenOnWinStartup") << u"mnEstateAlarm"_s << 1 << u"mnOpenOnWinStartup"_s << u"Ενεργοποίηση σε κάθε εκκίνηση των Windows"_s << u""_s << true;
        QTest::newRow("mnSep11") << u"mnEstateAlarm"_s << 2 << u"mnSep11"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnAppList") << u"mnEstateAlarm"_s << 3 << u"mnAppList"_s << u"&Λίστα ραντεβού"_s << u"F8"_s << true;
        QTest::newRow("mnHelpSep1") << u"mnHelp"_s << 5 << u"mnHelpSep1"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnHelpFindPhone") << u"mnHelp"_s << 6 << u"mnHelpFindPhone"_s << u"Εύρεση αριθμού τηλεφώνου"_s << u""_s << true;
        QTest::newRow("mnHelpLabels") << u"mnHelp"_s << 7 << u"mnHelpLabels"_s << u"Εκτύπωση ετικετών"_s << u""_s << true;
        QTest::newRow("mnHelpCalendar") << u"mnHelp"_s << 8 << u"mnHelpCalendar"_s << u"Εορτολόγιο"_s << u""_s << true;
        QTest::newRow("mnHelpSep2") << u"mnHelp"_s << 9 << u"mnHelpSep2"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnWebSync") << u"mnHelp"_s << 10 << u"mnWebSync"_s << u"Συγχρονισμός με το web"_s << u""_s << true;
        QTest::newRow("mnHelpSep3") << u"mnHelp"_s << 11 << u"mnHelpSep3"_s << u"-"_s << u""_s << true;
        QTest::newRow("mnOptions") << u"mnHelp"_s << 12 << u"mnOptions"_s << u"&Επιλογές"_s << u""_s << true;
        QTest::newRow("mnWinList") << u"menuBar"_s << 7 << u"mnWinList"_s << u"Παράθυρ&ο"_s << u""_s << true;
    }

    void menuTreeHoldsEveryItem()
    {
        QFETCH(QString, parent);
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(bool, visible);
        // Neither a database folder nor Load() is needed: the whole tree, with captions, shortcuts
        // and first visibility, is there once the window is constructed.
        MainWindow w;
        // The menu bar is not among the menus found by name, so the rows with that parent take
        // their actions from it directly.
        const QList<QAction*> siblings = parent == u"menuBar"_s ? w.menuBar()->actions() : w.menu(parent)->actions();
        // at() has no answer for a position beyond the end, so a menu that is too short has to end
        // the row here.
        QVERIFY(position < siblings.size());
        QAction* action = siblings.at(position);
        QCOMPARE(action->objectName(), name);
        // Looks the same action up by name from the window. A second action with this name found
        // earlier in the search would make the two pointers differ.
        QCOMPARE(action, w.findChild<QAction*>(name));
        if (caption == u"-"_s)
            QVERIFY(action->isSeparator());
        else
            QCOMPARE(action->text(), caption);
        // A sequence made from an empty text is empty and equals the shortcut of an action that
        // has none, so those rows need no branch of their own.
        QCOMPARE(action->shortcut(), QKeySequence(shortcut));
        // This is the action's own flag, not whether it can be seen on the screen, so the window
        // need not be shown.
        QCOMPARE(action->isVisible(), visible);
    }

    // The backup's two items of the tools menu are reached by a letter of their own, as its others.
    void theBackupItemsHaveLettersOfTheirOwn()
    {
        MainWindow w;
        // mnemonic() turns the letter after the ampersand into its Alt sequence and gives an empty
        // one when there is no ampersand, so two captions clash exactly when these texts are
        // equal.
        const auto letter = [](const QString& text) { return QKeySequence::mnemonic(text).toString(); };
        QStringList letters;
        for (QAction* a : w.menu(u"mnHelp"_s)->actions()) {
            // Entries without a letter must be left out, or the second of them would count as a
            // repetition of the first one's empty text.
            if (a->isSeparator() || letter(a->text()).isEmpty())
                continue;
            QVERIFY2(!letters.contains(letter(a->text())), qPrintable(a->text()));
            letters << letter(a->text());
        }
        // The loop above skips items without a letter, so it would also pass if the backup items
        // had none. This check closes that gap.
        for (const QString& name : {u"mnBackupNow"_s, u"mnRestoreBackup"_s})
            QVERIFY2(!letter(w.item(name)->text()).isEmpty(), qPrintable(w.item(name)->text()));
    }

    // The status bar's backup warning keeps its red as far as the theme lets it read.
    void theBackupWarningReadsUnderTheTheme_data()
    {
        AddThemeRows();
    }
    void theBackupWarningReadsUnderTheTheme()
    {
        QFETCH(QPalette, theme);
        const auto restore = UseTheme(theme);
        MainWindow w;
        auto* warning = w.findChild<QLabel*>(u"sBarBackup"_s);
        QVERIFY(warning);
        QVERIFY(ReadsInItsOwnColour(warning));
        const QColor colour = warning->palette().color(QPalette::WindowText);
        // Red has to be more than twice the stronger of the other two: with red 200, green and
        // blue must both stay below 100. Grey and white fail, and so does black, as 0 is not
        // greater than 0.
        QVERIFY(colour.red() > 2 * std::max(colour.green(), colour.blue()));
    }

    // A start-up step that no layer fills is skipped without a word: the splash would stay open over
    // the LAN synchronisation, or the catalogues would not load.
    void everyStartupStepIsFilled()
    {
        StartupHooks& parts = StartupHooks::Get();
        const StartupHooks before = parts;
        // A failing check returns from the function at once; the guard puts the earlier hooks back
        // on that way out too.
        const auto restore = qScopeGuard([&parts, before] { parts = before; });
        // Emptied first, so that what is filled below can come only from the two installers and
        // not from an earlier test. An empty function tests as false.
        parts = StartupHooks();
        InstallMainWindow();
        InstallLanSync();
        QVERIFY(parts.showSplash);
        QVERIFY(parts.showMainWindow);
        QVERIFY(parts.closeSplash);
        QVERIFY(parts.canReachMainDatabase);
        QVERIFY(parts.showLanSync);
        QVERIFY(parts.initLanguages);
        QVERIFY(parts.loadLocations);
        QVERIFY(parts.loadTypes);
        QVERIFY(parts.loadScopes);
    }

    // The windows that show records by the logged-in user's rights hold the logout back while open.
    void recordWindowsHoldTheLogout()
    {
        TestFolder folder;
        ScopeList().LoadScopes();
        const std::vector<std::function<QWidget*()>> makers{
            [] { return new EstateListWindow; }, [] { return new RequestListWindow; },
            [] { return new ClientListWindow; }, [] { return new CoworkerListWindow; },
            [] { return new ClientEditor; },     [] { return new FindPhoneDialog; },
            [] { return WebPublishWindow::shared(); }};
        // A turn begins with the logout allowed, so a hold that a window left behind fails the
        // turn after it. The windows are never shown: construction alone must take the hold and
        // destruction must give it back.
        for (const auto& make : makers) {
            QVERIFY(CurrentUser.CanLogout());
            // Owns the window for one turn only, the shared web publishing window included, and
            // releases it before the next turn begins.
            std::unique_ptr<QWidget> window(make());
            QVERIFY2(!CurrentUser.CanLogout(), qPrintable(window->objectName()));
        }
        // The loop checks a release at the start of the following turn; the last window has no
        // such turn.
        QVERIFY(CurrentUser.CanLogout());
    }

    // Every installer routes its items by name: a misspelt one would leave its item doing nothing.
    void everyRouteFindsItsItem()
    {
        // The list belongs to the whole process and keeps its entries, so only what is added from
        // here on is compared.
        const qsizetype before = MissedRoutes().size();
        MainWindow w;
        QCOMPARE(MissedRoutes().mid(before), QStringList());
        // Two names that match nothing, one for an item and one for a menu, show that a missed
        // route is really noted. Without them the empty list above could also mean that nothing is
        // ever recorded.
        RouteMainItem(u"mnEstateLst"_s, [] {});
        RouteMainMenu(u"estate"_s, [](QAction*) {});
        QCOMPARE(MissedRoutes().mid(before), (QStringList{u"mnEstateLst"_s, u"estate"_s}));
    }

    void toolbarAndDropDowns()
    {
        TestFolder folder;
        // Loaded before the window so that the two drop-downs built from the catalogue have
        // entries to show.
        ScopeList().LoadScopes();
        MainWindow w;
        w.Load();
        auto* toolbar = w.findChild<QToolBar*>(u"Toolbar"_s);
        QStringList keys;
        for (QAction* a : toolbar->actions())
            keys << (a->isSeparator() ? u"-"_s : a->objectName());
        // Separators are part of the comparison, so the grouping of the buttons is fixed along
        // with their order, down to the separator at the end.
        QCOMPARE(keys, (QStringList{u"clients"_s, u"estates"_s, u"requests"_s, u"-"_s, u"cowork"_s, u"appoint"_s, u"-"_s,
                                    u"book"_s, u"publish"_s, u"-"_s, u"wordpad"_s, u"-"_s}));
        QCOMPARE(w.item(u"publish"_s)->toolTip(), u"Δημοσίευση αγγελιών στο Web (Ctrl+F6)"_s);

        QStringList clients;
        // Joins name and data of an entry, so "sellers=1" fails when either of them changes. The
        // data is what tells the entries apart for the code that handles them.
        for (QAction* a : w.menu(u"clients"_s)->actions())
            clients << (a->isSeparator() ? u"-"_s : a->objectName() + u"="_s + a->data().toString());
        QCOMPARE(clients, (QStringList{u"all=0"_s, u"-"_s, u"sellers=1"_s, u"buyers=2"_s, u"lessors=3"_s, u"lessees=4"_s,
                                       u"-"_s, u"final=5"_s}));

        // An entry stands for one scope: its name is "ID" followed by the scope's number, and its
        // data is the bare number. The second scope of the fixture has number 2, hence "ID2" and
        // 2.
        const QList<QAction*> estates = w.menu(u"estates"_s)->actions();
        QCOMPARE(estates.size(), 2);
        QCOMPARE(estates.at(1)->text(), u"Ακίνητα με δάθεση \"Ενοικίαση\""_s);
        QCOMPARE(estates.at(1)->objectName(), u"ID2"_s);
        QCOMPARE(estates.at(1)->data().toInt(), 2);
        QCOMPARE(w.menu(u"requests"_s)->actions().at(0)->text(), u"Ζητήσεις με δάθεση \"Πώληση\""_s);

        // A change of the list rebuilds both at once, in the list's order.
        auto added = ScopeItemPtr::create();
        added->SetScopeName(u"Αντιπαροχή"_s);
        // Update() on an item that the list does not know adds it after the two of the fixture, so
        // it is found at index 2. Its number is read after this call, both for the comparison and
        // for the removal.
        ScopeList().Update(added);
        QCOMPARE(w.menu(u"estates"_s)->actions().size(), 3);
        QCOMPARE(w.menu(u"requests"_s)->actions().at(2)->text(), u"Ζητήσεις με δάθεση \"Αντιπαροχή\""_s);
        QCOMPARE(w.menu(u"requests"_s)->actions().at(2)->data().toInt(), added->ID);
        ScopeList().Remove(added->ID);
        QCOMPARE(w.menu(u"estates"_s)->actions().size(), 2);
    }

    void lockDownWhileDatabasesUnavailable_data()
    {
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("unavailable") << true;
        QTest::newRow("available") << false;
    }

    void lockDownWhileDatabasesUnavailable()
    {
        QFETCH(bool, unavailable);
        TestFolder folder;
        ScriptedMessages msgs;
        // Must be set before the window is made and loaded, since the lock-down is worked out
        // there and not at a later change of the setting.
        settings().DBUnavailable = unavailable;
        MainWindow w;
        w.Load();
        // The two menus belong in the set along with their items: a disabled menu cannot be
        // opened, and with it the way to the exit or the options would be closed.
        const QSet<QString> allowed{u"mnFile"_s, u"mnExit"_s, u"mnHelp"_s, u"mnOptions"_s};
        for (QAction* a : w.findChildren<QAction*>()) {
            // The drop-down entries go with their disabled toolbar.
            if (a->objectName().isEmpty() || w.item(a->objectName()) != a)
                continue;
            // With the databases available nothing is asked of the single item, because some are
            // disabled for reasons of their own, such as the book button.
            if (unavailable)
                QVERIFY2(a->isEnabled() == allowed.contains(a->objectName()), qPrintable(a->objectName()));
        }
        QVERIFY(w.item(u"mnExit"_s)->isEnabled());
        QVERIFY(w.item(u"mnHelp"_s)->isEnabled());
        QCOMPARE(w.findChild<QToolBar*>(u"Toolbar"_s)->isEnabled(), !unavailable);
        QCOMPARE(w.statusBar()->isEnabled(), !unavailable);
        QVERIFY(w.item(u"mnEstateList"_s)->statusTip().isEmpty());
        QCOMPARE(msgs.count(), 0);
    }

    void openersEnableTheirCommands()
    {
        TestFolder folder;
        int calls = 0;
        DialogDriver driver;
        // A check that fails inside the lambda leaves only the lambda, before the counter goes up,
        // so the count at the end also notices a wrong request.
        driver.then<RequestEditor>([&calls](RequestEditor* editor) {
            // A request that has just been added has no number and no client yet; both are 0.
            QCOMPARE(editor->request()->ID, 0);
            QCOMPARE(editor->request()->ClientID, 0);
            ++calls;
            editor->reject();
        });
        MainWindow w;
        w.Load();
        QVERIFY(w.item(u"mnReqAdd"_s)->isEnabled());
        w.item(u"mnReqAdd"_s)->trigger();
        QCOMPARE(calls, 1);
    }

    void logoutCaptionFollowsTheUser()
    {
        const FixtureHashing fewRounds;   // the users' hash is taken for today's, not made anew at each login
        TestFolder folder;
        ScriptedMessages msgs;
        DialogDriver driver;
        addUser(2, u"Μαρία"_s, true);
        addUser(3, u"Νίκος"_s, false);
        MainWindow w;
        w.Load();
        // The caption is a fixed text followed by the user's name. With nobody logged in only the
        // space between them is left at the end, and the item's data, which holds the bare name,
        // is empty.
        QCOMPARE(w.item(u"mnLogout"_s)->text(), u"Α&ποσύνδεση "_s);
        QVERIFY(w.item(u"mnLogout"_s)->data().toString().isEmpty());
        QVERIFY(w.item(u"mnLogout"_s)->isEnabled());

        // A window that shows records by the user's rights holds the logout back, and the message
        // names each one open.
        QStringList closed;
        // Takes the name and title of the estate list without being one: the hold comes from
        // HoldLogoutWhileOpen() alone. The client list opened after it is the real window, so the
        // message must name one of each kind.
        auto* list = new RecordingWindow(u"frmEstate_List"_s, closed);
        list->setWindowTitle(u"Κατάλογος ακινήτων"_s);
        HoldLogoutWhileOpen(list);
        w.item(u"mnClientsList"_s)->trigger();
        msgs.expect(MsgResult::Ok);
        w.item(u"mnLogout"_s)->trigger();
        QCOMPARE(msgs.lastText(), u"Για να συνδεθείτε με διαφορετικό χρήστη θα πρέπει να κλείσετε όλες τις φόρμες που\n"
                                  "σχετίζονται με ακίνητα, ζητήσεις ή συνεργάτες.\n\n"
                                  "Ανοιχτές φόρμες:\nΚατάλογος ακινήτων\nΚατάλογος πελατών"_s);
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Information);
        QCOMPARE(driver.pending(), 0);
        // Both windows have to go before the next attempt, since a single remaining hold would
        // bring the message again and no login dialog.
        delete list;
        delete WindowRegistry::Find(u"frmCLient_List"_s);

        // The name is typed in small letters and still finds the user; caption and data below show
        // it as it is stored, not as it was typed.
        answerLogin(driver, u"μαρία"_s, u"pass"_s);
        w.item(u"mnLogout"_s)->trigger();
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(w.item(u"mnLogout"_s)->text(), u"Α&ποσύνδεση Μαρία"_s);
        QCOMPARE(w.item(u"mnLogout"_s)->data().toString(), u"Μαρία"_s);
        QVERIFY(CurrentUser.CanPublish);

        // A cancelled login keeps the user.
        answerLogin(driver, {});
        w.item(u"mnLogout"_s)->trigger();
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(CurrentUser.UserName, u"Μαρία"_s);
        QCOMPARE(w.item(u"mnLogout"_s)->text(), u"Α&ποσύνδεση Μαρία"_s);

        // From a user who may publish to one who may not: the right has to be taken away again,
        // not merely added at a login.
        answerLogin(driver, u"Νίκος"_s, u"pass"_s);
        w.item(u"mnLogout"_s)->trigger();
        QCOMPARE(w.item(u"mnLogout"_s)->text(), u"Α&ποσύνδεση Νίκος"_s);
        QVERIFY(!CurrentUser.CanPublish);
    }

    // Every window the main window opens either holds the logout or goes with it: the next user,
    // with fewer rights, finds nothing of what the last one was shown, nor a window to export it from.
    void logoutLeavesNothingOfTheLastUser_data()
    {
        // The row carries an index rather than the entry itself, because a column's type must be
        // known to Qt's meta-type system, and an int is.
        QTest::addColumn<int>("window");
        for (int i = 0; i < int(windowsTheMainWindowOpens().size()); ++i)
            QTest::newRow(windowsTheMainWindowOpens()[size_t(i)].name) << i;
    }

    void logoutLeavesNothingOfTheLastUser()
    {
        QFETCH(int, window);
        const OpenedWindow& kind = windowsTheMainWindowOpens()[size_t(window)];
        TestFolder folder;
        ScopeList().LoadScopes();
        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        DialogDriver driver;
        // The second user has no password, so the login below leaves the field empty, and far
        // fewer rights than the administrator logged in first. Anything left open would therefore
        // be more than this user may see.
        dbMain->Execute(u"INSERT INTO users (user_id, user_name, user_pass, user_isadmin, user_viewobjects, "
                        "user_alterobjects, user_canpublish, clients_view, history_view, user_default) "
                        "VALUES (2, 'Ελένη', NULL, 0, '0001', '0001', 0, 0, 0, 0)"_s);
        QVERIFY(CurrentUser.LoginDefault());
        QVERIFY(CurrentUser.IsAdmin);
        MainWindow w;
        w.Load();
        w.show();
        // Turns null by itself when the window is destroyed, whoever destroys it. The checks after
        // the logout depend on that.
        const QPointer<QWidget> opened = kind.open(w);
        QVERIFY(opened);
        // Shows that shownTexts() can find the text while the preview is open. Without this,
        // finding nothing after the logout would prove nothing.
        if (kind.name == std::string_view("print preview"))
            QVERIFY(shownTexts().join(u'\n').contains(kSecret));

        // For a window that holds the logout, the first attempt must fail without a login dialog:
        // no answer is queued, the user stays number 1, and the message names the window by its
        // title.
        if (kind.holds) {
            w.item(u"mnLogout"_s)->trigger();
            QCOMPARE(driver.pending(), 0);
            QCOMPARE(CurrentUser.ID, 1);
            QVERIFY(msgs.lastText().contains(opened->windowTitle()));
            QVERIFY(opened);
            // In the MDI area the window sits inside a sub-window, and closing that one takes the
            // frame along. A window outside the area has no such parent and is closed directly.
            auto* sub = qobject_cast<QMdiSubWindow*>(opened->parentWidget());
            (sub ? static_cast<QWidget*>(sub) : opened.data())->close();
            // The close may already have destroyed the window. The pointer is then null, and
            // deleting null does nothing.
            delete opened.data();
        }
        // Typed in capitals without the accent, the name still matches the stored one.
        answerLogin(driver, u"ΕΛΕΝΗ"_s);
        w.item(u"mnLogout"_s)->trigger();
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(CurrentUser.ID, 2);
        // Windows that delete themselves on closing do so by a posted event, which no event loop
        // handles here. Sent by hand, the deletions are done before the next line looks for the
        // window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!opened);
        // Besides the main window only frmDatabase may remain: it is the hidden change poller,
        // which shows no records and goes on working for the next user.
        for (QWidget* left : WindowRegistry::Windows())
            QVERIFY2(left == &w || left->objectName() == u"frmDatabase"_s, qPrintable(left->objectName()));
        QVERIFY(w.findChild<QMdiArea*>()->subWindowList().isEmpty());
        // Windows that the registry does not know are caught here. Hidden ones may still exist, so
        // the check after this one also reads the texts of hidden widgets.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(top == &w || !top->isVisible(), top->metaObject()->className());
        QVERIFY(!shownTexts().join(u'\n').contains(kSecret));
    }

    // A window that will not close (its unsaved text kept) holds the logout back, named.
    void aWindowThatStaysHoldsTheLogout()
    {
        TestFolder folder;
        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        DialogDriver driver;
        QVERIFY(CurrentUser.LoginDefault());
        MainWindow w;
        w.Load();
        QStringList closed;
        // Made first and set to refuse; the second window agrees to close. So the test sees both
        // outcomes in one attempt.
        auto* stays = new RecordingWindow(u"frmNotes"_s, closed, true);
        stays->setWindowTitle(u"Σημειώσεις"_s);
        stays->show();
        auto* goes = new RecordingWindow(u"frmOther"_s, closed);
        goes->show();
        w.item(u"mnLogout"_s)->trigger();
        QCOMPARE(driver.pending(), 0);
        // The window opened last is asked first. Both were asked while the database was open, and
        // one that goes does not keep the next from being asked.
        QCOMPARE(closed, (QStringList{u"frmOther+db"_s, u"frmNotes+db"_s}));
        QVERIFY(msgs.lastText().endsWith(u"Ανοιχτές φόρμες:\nΣημειώσεις"_s));
        QCOMPARE(CurrentUser.ID, 1);
        // It refused its close, so nothing else deletes it.
        delete stays;
    }

    void splashLogsTheDefaultUserIn()
    {
        TestFolder folder;
        auto* main = new MainWindow;
        main->Load();
        main->show();
        auto* splash = new SplashScreen;
        // From here the splash looks after itself: a key press closes it, and closing is what logs
        // the default user in.
        splash->show();
        QVERIFY(CurrentUser.UserName.isEmpty());
        QTest::keyClick(splash, Qt::Key_Space);
        QCOMPARE(CurrentUser.UserName, u"Διαχειριστής"_s);
        QVERIFY(CurrentUser.IsDefault);
        // The main window shows the user at its next activation.
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        // The caption changes in the handling of the activation, which may come a little later
        // than the window's being active, so the comparison is repeated until it holds.
        QTRY_COMPARE(main->item(u"mnLogout"_s)->text(), u"Α&ποσύνδεση Διαχειριστής"_s);
        delete main;
    }

    void splashLoginCancelledEndsTheRun()
    {
        TestFolder folder;
        // Without a default user the splash cannot log anyone in by itself and opens the login
        // dialog, which is then cancelled.
        dbMain->Execute(u"UPDATE users SET user_default = 0"_s);
        // While this object lives, the program's exit arrives as an AppExitCalled exception
        // instead of ending the test process, and calls() counts how often it came.
        ScopedAppExit exits;
        DialogDriver driver;
        answerLogin(driver, {});
        auto* splash = new SplashScreen;
        splash->show();
        QVERIFY_THROWS_EXCEPTION(AppExitCalled, splash->close());
        QCOMPARE(exits.calls(), 1);
        QVERIFY(CurrentUser.UserName.isEmpty());
        // The exception left close() halfway, so the splash did not get to delete itself.
        delete splash;
    }

    // A phone's contacts come in from the Clients menu with no list open.
    void contactsImportFromTheClientsMenu()
    {
        TestFolder folder;
        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        CurrentUser.LoginDefault();
        MainWindow w;
        w.Load();
        QTemporaryDir dir;
        const QString cards = dir.filePath(u"επαφές.vcf"_s);
        QFile f(cards);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The two cards differ on purpose in version, 4.0 and 3.0, and in the case of the phone
        // type, "cell" and "CELL". Both must come in, so the number of clients grows by two.
        f.write("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ελένη Κωνσταντίνου\r\nN:Κωνσταντίνου;Ελένη;;;\r\n"
                "TEL;TYPE=cell:6931112233\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Σπύρος Αλεξίου\r\nN:Αλεξίου;Σπύρος;;;\r\n"
                "TEL;TYPE=CELL:6988765432\r\nEND:VCARD\r\n");
        f.close();
        const int before = dbMain->Scalar(u"SELECT COUNT(*) FROM clients"_s).toInt();

        QAction* import = w.item(u"mnClientsImport"_s);
        QVERIFY(import->isVisible());
        QVERIFY(import->isEnabled());
        // The import must work without the client list, so the test first makes sure that none is
        // open.
        QVERIFY(!WindowRegistry::Find(u"frmCLient_List"_s));
        // Takes the place of the file dialog and answers with the path of the cards. The call
        // returns the former chooser, which is put back right after the trigger because the lambda
        // refers to local variables.
        const auto opener = ExportFile::SetOpenChooser([&](QWidget*, const QString&, const QString&, const QString&) { return cards; });
        DialogDriver driver;
        driver.then<ContactImportDialog>([](ContactImportDialog* d) { d->findChild<QPushButton*>(u"cmdImport"_s)->click(); });
        import->trigger();
        ExportFile::SetOpenChooser(opener);
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(dbMain->Scalar(u"SELECT COUNT(*) FROM clients"_s).toInt(), before + 2);
        // The N field of a card puts the family name before the first name; looking one up by the
        // other shows that the two were not exchanged.
        QCOMPARE(dbMain->Scalar(u"SELECT cl_firstname FROM clients WHERE cl_lastname=?"_s, {u"Αλεξίου"_s}).toString(),
                 u"Σπύρος"_s);
    }

    // While a list is open its menu, which is also its pop-up menu, writes what it shows to a
    // spreadsheet, and the lists of contacts to vCard; closed, the items go.
    void listsExportFromTheirMenus_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("cards");
        // An empty last column means that the list has no vCard export; the test then leaves out
        // that item and the whole check of the cards.
        QTest::newRow("clients") << u"mnClientsList"_s << u"frmCLient_List"_s << u"mnClientsSheet"_s << u"mnClientsVCard"_s;
        QTest::newRow("estates") << u"mnEstateList"_s << u"frmEstate_List"_s << u"mnEstateSheet"_s << QString();
        QTest::newRow("requests") << u"mnReqList"_s << u"frmRequest_List"_s << u"mnReqSheet"_s << QString();
        QTest::newRow("partner agents") << u"mnCoworkList"_s << u"frmCoWork_List"_s << u"mnCoworkSheet"_s << u"mnCoworkVCard"_s;
    }
    void listsExportFromTheirMenus()
    {
        QFETCH(QString, list);
        QFETCH(QString, window);
        QFETCH(QString, sheet);
        QFETCH(QString, cards);
        TestFolder folder;
        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        CurrentUser.LoginDefault();
        // Gives the client list a row, as the partner inserted next does for its list. The vCard
        // check asks for at least one row, since an empty export would pass without showing
        // anything. Clients live in the main database, partners in the user database.
        dbMain->Execute(u"INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_firstname, cl_mobile) VALUES (?, 1, ?, ?, ?)"_s,
                        {NewUID(), u"Παπαδάκη"_s, u"Μαρία"_s, u"6944000111"_s});
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES (?, ?)"_s, {NewUID(), u"Συνεργάτης"_s});
        MainWindow w;
        w.Load();
        QStringList items{sheet};
        if (!cards.isEmpty())
            items << cards;
        // Before the list is opened its export items must be hidden; their appearance below is
        // then the work of the opening.
        for (const QString& item : items)
            QVERIFY2(!w.item(item)->isVisible(), qPrintable(item));
        w.item(list)->trigger();
        QWidget* open = WindowRegistry::Find(window);
        QVERIFY(open);
        for (const QString& item : items) {
            QVERIFY2(w.item(item)->isVisible(), qPrintable(item));
            QVERIFY2(w.item(item)->isEnabled(), qPrintable(item));
        }

        QTemporaryDir dir;
        // Answers the save dialog with a fixed file and format for a single export and puts the
        // former chooser back at once, so the two exports of a row do not see each other's answer.
        const auto exportTo = [&](const QString& item, const QString& file, int type) {
            const auto before = ExportFile::SetChooser([&](QWidget*, const QString&, const QString&, const QStringList&, int) {
                return std::optional<ExportFile::Choice>(ExportFile::Choice{file, type});
            });
            w.item(item)->trigger();
            ExportFile::SetChooser(before);
        };
        const auto* view = open->findChild<QTreeView*>(u"List"_s);
        const QString csv = dir.filePath(u"λίστα.csv"_s);
        exportTo(sheet, csv, 1);
        const QList<QStringList> rows = ReadCsv(csv, u";"_s);
        // One line for the headings and one for each row of the list: three rows on the screen
        // make four lines in the file.
        QCOMPARE(rows.size(), view->model()->rowCount() + 1);
        QStringList headings;
        // Columns hidden in the view must be missing from the file too, so the expected headings
        // are taken from what the view shows, in the model's order.
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (!view->isColumnHidden(c))
                headings << view->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(rows.at(0), headings);
        if (!cards.isEmpty()) {
            QVERIFY(view->model()->rowCount() > 0);
            const QString vcf = dir.filePath(u"επαφές.vcf"_s);
            exportTo(cards, vcf, 0);
            QString error;
            // The cards are read back by the vobject library and not by the program's own import,
            // so a mistake made alike in writing and reading would still be seen. The script
            // prints the full names as a JSON array, and newline='' keeps the line ends as they
            // were written.
            const QJsonArray names = RunPythonReader(uR"(
import json, sys, vobject
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    print(json.dumps([c.contents['fn'][0].value for c in vobject.readComponents(f.read())]))
)"_s, {vcf}, &error).array();
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // One readable card for each row of the list.
            QCOMPARE(names.size(), view->model()->rowCount());
        }
        // Destroying the list, not just hiding it, has to withdraw the items it lent to the menu.
        delete open;
        for (const QString& item : items)
            QVERIFY2(!w.item(item)->isVisible(), qPrintable(item));
        // Opened again, the list lends them enabled as the first time.
        w.item(list)->trigger();
        for (const QString& item : items)
            QVERIFY2(w.item(item)->isVisible() && w.item(item)->isEnabled(), qPrintable(item));
        delete WindowRegistry::Find(window);
    }


    void openClientListIsBroughtForwardNotReloaded()
    {
        TestFolder folder;
        MainWindow w;
        w.Load();
        w.item(u"mnClientsList"_s)->trigger();
        auto* list = WindowRegistry::Find(u"frmCLient_List"_s);
        QVERIFY(list);
        auto* view = list->findChild<QComboBox*>(u"cmbView"_s);
        // Leaves a mark on the open window: a list made anew or reloaded from its opener would not
        // keep this choice, even if it happened to get the same address.
        view->setCurrentIndex(2);
        // The menu item and the tool bar button are two ways to the same window, and both have to
        // find the one already open.
        for (QAction* command : {w.item(u"mnClientsList"_s), w.item(u"clients"_s)}) {
            command->trigger();
            QCOMPARE(WindowRegistry::Find(u"frmCLient_List"_s), list);
            QCOMPARE(view->currentIndex(), 2);
        }
        delete list;
    }

    // Each list opens below and right of the one before: at 1366 x 768 the third still shows whole.
    void listWindowsOpenWithinTheArea()
    {
        TestFolder folder;
        ScriptedMessages msgs;
        msgs.answerAllWith(MsgResult::Ok);
        MainWindow w;
        w.Load();
        // The size is set before the lists open, as they are placed within the area as it is then.
        w.resize(1366, 768);
        w.show();
        for (const QString& item : {u"mnEstateList"_s, u"mnReqList"_s, u"mnClientsList"_s})
            w.item(item)->trigger();
        auto* area = w.findChild<QMdiArea*>();
        QVERIFY(area);
        QCOMPARE(area->subWindowList().size(), 3);
        // The viewport's rectangle starts at 0,0 as the sub-windows' coordinates do, so contains()
        // asks for all four edges to be inside. A list one pixel too far right or down fails.
        for (QMdiSubWindow* sub : area->subWindowList())
            QVERIFY2(QRect(QPoint(), area->viewport()->size()).contains(sub->geometry()),
                     qPrintable(sub->widget()->objectName()));
        // subWindowList() returns a list of its own, so deleting the windows does not disturb the
        // loop.
        for (QMdiSubWindow* sub : area->subWindowList())
            delete sub;
    }

    void coreAndCatalogueWindowsOpenFromTheirItems()
    {
        TestFolder folder;
        DialogDriver driver;
        QStringList opened;
        // The handlers are queued in the order in which the items below are triggered, and the
        // list of opened names is compared in that order. An item moved in one of the loops needs
        // its handler and its expected name moved too.
        driver.then<AboutDialog>([&opened](AboutDialog* d) {
            opened << d->objectName() + u" "_s + d->windowTitle();
            d->accept();
        });
        driver.then<OfficeDetailsDialog>([&opened](OfficeDetailsDialog* d) {
            opened << d->objectName() + u" "_s + d->windowTitle();
            d->reject();
        });
        driver.then<EstateScopesDialog>([&opened](EstateScopesDialog* d) {
            opened << d->objectName();
            d->reject();
        });
        driver.then<LocationPicker>([&opened](LocationPicker* d) {
            opened << d->objectName();
            d->reject();
        });
        driver.then<EstateTypesDialog>([&opened](EstateTypesDialog* d) {
            opened << d->objectName();
            // reject() is virtual, so the call through QDialog still runs the dialog's own
            // version.
            static_cast<QDialog*>(d)->reject();
        });
        driver.then<ItemLanguagesDialog>([&opened](ItemLanguagesDialog* d) {
            opened << d->objectName();
            d->reject();
        });
        driver.then<NoticeTemplatesDialog>([&opened](NoticeTemplatesDialog* d) {
            opened << d->objectName();
            d->reject();
        });
        driver.then<LabelsDialog>([&opened](LabelsDialog* d) {
            opened << d->objectName();
            d->reject();
        });
        // Main() is not called here, so the test loads the catalogues that the dialogs show.
        LangList().InitLanguages();
        LocList().LoadLocations();
        ScopeList().LoadScopes();
        TypeList().LoadTypes();
        MainWindow w;
        w.Load();
        ScriptedMessages msgs;
        // With Greek alone there is nothing to translate: the window says so instead of opening.
        msgs.expect(MsgResult::Ok);
        for (const QString& name : {u"mnAbout"_s, u"mnOffice"_s, u"mnScopes"_s, u"mnAreaList"_s, u"mnTypes"_s,
                                    u"mnLanguageNames"_s}) {
            QVERIFY2(w.item(name)->isEnabled(), qPrintable(name));
            w.item(name)->trigger();
        }
        QCOMPARE(msgs.lastText(), u"Αυτή η επιλογή λειτουργεί μόνο στην περίπτωση που έχετε ορίσει παραπάνω από μια\n"
                                  "γλώσσες στο web site σας."_s);
        dbMain->Execute(u"INSERT INTO languages (lang_id, lang_name, lang_font) VALUES ('UK', 'Αγγλικά', 0)"_s);
        // The language was inserted with plain SQL, which the list in memory does not notice; only
        // reading it again brings the count to two and lets the window open.
        LangList().InitLanguages();
        w.item(u"mnLanguageNames"_s)->trigger();
        for (const QString& name : {u"mnNoticeTemplates"_s, u"mnHelpLabels"_s, u"wordpad"_s}) {
            QVERIFY2(w.item(name)->isEnabled(), qPrintable(name));
            w.item(name)->trigger();
        }
        QCOMPARE(opened, (QStringList{u"frmAbout Πληροφορίες για το Orvalis"_s, u"frmInfo_edit Στοιχεία Γραφείου"_s,
                                      u"frmEstate_Scopes"_s, u"frmLocation_Select"_s, u"frmEstate_Types"_s,
                                      u"frmItem_Languages"_s, u"frmNotice_Templates"_s, u"frmLabels"_s}));
        // The editor is an ordinary window, not a modal dialog, so the driver has no part in it.
        // It is looked up through Instance() and deleted by the test.
        QVERIFY(AdvertEditor::Instance() && AdvertEditor::Instance()->isVisible());
        QCOMPARE(AdvertEditor::Instance()->windowTitle(), u"Κειμενογράφος"_s);
        delete AdvertEditor::Instance();
        QCOMPARE(driver.pending(), 0);
    }

    void loadStartsTheChangePoller()
    {
        TestFolder folder;
        settings().LocalIP = u"10.0.0.9"_s;
        auto* w = new MainWindow;
        w->Load();
        // Kept as a QPointer because the last check is that the unload destroyed the poller, not
        // just that it stopped.
        QPointer<ChangePoller> poller = qobject_cast<ChangePoller*>(WindowRegistry::Find(u"frmDatabase"_s));
        QVERIFY(poller);
        QVERIFY(poller->IsPolling());
        QVERIFY(!poller->isVisible());
        w->show();
        // Showing the main window must not bring up the poller, which is a window as well but
        // works unseen.
        QVERIFY(!poller->isVisible());

        // Another station's notice reaches this one's hub.
        QSignalSpy clients(&DBEvents, &DbEvents::ClientChanged);
        // The notice names a sender other than this station. That matters, because the poller
        // passes over notices that the station wrote itself.
        WriteChangeNotice(*dbMain, ObjectKind::Client, 42, ChangeAction::Added, u"another run"_s);
        // The poller reads the notices by its own timer, so the signal comes some time after the
        // write.
        QTRY_COMPARE(clients.size(), 1);

        // The unload stops it with the other windows, before the databases close.
        QVERIFY(w->close());
        QTRY_VERIFY(!poller);
    }

    void nameDaysInTheStatusBar_data()
    {
        QTest::addColumn<int>("celebrations");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        const QString notice = QString::number(QDate::currentDate().year());
        QTest::newRow("option off") << 0 << QStringList{u"Γιώργος"_s} << notice;
        QTest::newRow("nobody") << 1 << QStringList{} << u"Δεν βρέθηκαν εορτές για σήμερα."_s;
        // The names go in against the alphabet and must come out sorted, so the order of insertion
        // cannot pass for the right one.
        QTest::newRow("names in order") << 1 << QStringList{u"Νίκος"_s, u"Γιώργος"_s}
                                        << u"Σήμερα γορτάζουν: Γιώργος, Νίκος"_s;
    }

    void nameDaysInTheStatusBar()
    {
        QFETCH(int, celebrations);
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        TestFolder folder;
        // The calendar of the fixture would add names of its own on some days of the year, and the
        // result would depend on the date of the run.
        dbUser->Execute(u"DELETE FROM calendar"_s);
        const QDate today = Today();
        for (const QString& name : names)
            dbUser->Execute(u"INSERT INTO calendar (cal_day, cal_month, cal_name, cal_type) VALUES (?, ?, ?, 0)"_s,
                            {today.day(), today.month(), name});
        // An entry for tomorrow must not appear. In the row without names it is the calendar's
        // only entry, so a query that ignored the date would fail there at once.
        dbUser->Execute(u"INSERT INTO calendar (cal_day, cal_month, cal_name, cal_type) VALUES (?, ?, ?, 0)"_s,
                        {today.addDays(1).day(), today.addDays(1).month(), u"Αύριο"_s});
        MainWindow w;
        settings().ViewCelebrations = quint8(celebrations);
        w.ShowNameDays();
        if (celebrations)
            QCOMPARE(w.panel(1)->text(), expected);
        else
            QVERIFY(w.panel(1)->text().contains(u"2000-"_s + expected));

        // An unreadable user database leaves the notice.
        settings().ViewCelebrations = 1;
        // With the option on and no database to ask, the panel has to fall back to the notice
        // rather than keep the names or report an error.
        folder.closeDatabases();
        w.ShowNameDays();
        QVERIFY(w.panel(1)->text().contains(u"2000-"_s));
    }

    void optionsAppliedFromTheMenuRefreshTheNameDays()
    {
        TestFolder folder;
        ScriptedMessages msgs;
        dbUser->Execute(u"DELETE FROM calendar"_s);
        const QDate today = Today();
        dbUser->Execute(u"INSERT INTO calendar (cal_day, cal_month, cal_name, cal_type) VALUES (?, ?, ?, 0)"_s,
                        {today.day(), today.month(), u"Γιώργος"_s});
        settings().ViewCelebrations = 0;
        MainWindow w;
        w.Load();
        // Makes sure that the name is absent after loading, so its appearance at the end can come
        // only from the options dialog.
        QVERIFY(!w.panel(1)->text().contains(u"Γιώργος"_s));
        DialogDriver driver;
        driver.then<OptionsDialog>([](OptionsDialog* dialog) {
            dialog->findChild<QCheckBox*>(u"chkCalendar"_s)->setChecked(true);
            dialog->findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        w.item(u"mnOptions"_s)->trigger();
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(msgs.count(), 0);
        // The panel changes as soon as the dialog is confirmed; the window is not loaded again in
        // between.
        QCOMPARE(w.panel(1)->text(), u"Σήμερα γορτάζουν: Γιώργος"_s);
    }

    void showHiddenToggle()
    {
        QSignalSpy raised(&DBEvents, &DbEvents::VisChanged);
        MainWindow w;
        w.show();
        auto* kbrd = w.findChild<KeyChordWatcher*>(u"Kbrd"_s);
        QVERIFY(kbrd);
        QVERIFY(!kbrd->isVisible());
        QVERIFY(!w.panel(2)->isVisible());
        // Sends the watcher's signal directly, without keys or timers: what is tested is how the
        // main window answers it. The detection of the chord has its own tests in
        // tst_KeyChordWatcher.
        emit kbrd->ShowHiddenChanged(true);
        QVERIFY(settings().ShowHidden);
        QVERIFY(w.panel(2)->isVisible());
        emit kbrd->ShowHiddenChanged(false);
        QVERIFY(!settings().ShowHidden);
        QVERIFY(!w.panel(2)->isVisible());
        // One notice to the other windows for each change, on and off; a missing or doubled one
        // would show in the count.
        QCOMPARE(raised.size(), 2);
    }

    void reminderProgram()
    {
        TestFolder folder;
        ScriptedMessages msgs;
        QString started;
        bool found = false;
        // No process is started: the lambda notes the program's path and answers with found. It
        // reads found by reference, so setting it to true later makes the same starter report
        // success.
        const ProcessStarter previous = SetProcessStarter([&](const QString& program, const QStringList&) {
            started = program;
            return found;
        });
        MainWindow w;
        msgs.expect(MsgResult::Ok);
        w.item(u"mnOpenEstateAlarm"_s)->trigger();
        // The folder's path already ends with a separator, so the program's name follows it
        // directly.
        QCOMPARE(started, folder.path() + u"Brinomel"_s);
        QCOMPARE(msgs.lastText(), u"Το πρόγραμμα \"Brinomel\" δεν βρέθηκε."_s);
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
        found = true;
        w.StartReminder();
        // The count still stands at the one message of the failed start: a successful start says
        // nothing.
        QCOMPARE(msgs.count(), 1);
        SetProcessStarter(previous);
    }

    void autorunToggle()
    {
        TestFolder folder;
        // On Linux, programs started at login are listed below this folder. Pointing it into the
        // test folder, before anything is toggled, keeps the entry out of the settings of whoever
        // runs the test.
        qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
        settings().AutorunReminder = 0;
        MainWindow w;
        w.Load();
        QAction* toggle = w.item(u"mnOpenOnWinStartup"_s);
        QCOMPARE(toggle->text(), u"Ενεργοποίηση σε κάθε εκκίνηση των Windows"_s);
        // One item switches both ways: the setting goes from 0 to 1 and back to 0, and the caption
        // names what the next click will do, not the present state.
        toggle->trigger();
        QCOMPARE(settings().AutorunReminder, quint8(1));
        QCOMPARE(toggle->text(), u"Απενεργοποίηση από την Εκκίνηση των Windows"_s);
        toggle->trigger();
        QCOMPARE(settings().AutorunReminder, quint8(0));
        QCOMPARE(toggle->text(), u"Ενεργοποίηση σε κάθε Εκκίνηση των Windows"_s);

        // A refused entry does not show as made.
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        const QString appFolder = AppFolder();
        // The line breaks in this folder name would put a line of their own into the entry. The
        // entry must be refused as a whole: one message, the setting still 0 and the caption still
        // offering to switch on.
        SetAppFolder(folder.path() + u"x\nExec=/bin/echo INJECTED\n/"_s);
        toggle->trigger();
        SetAppFolder(appFolder);
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(settings().AutorunReminder, quint8(0));
        QCOMPARE(toggle->text(), u"Ενεργοποίηση σε κάθε Εκκίνηση των Windows"_s);
    }

    void webSettingsChecked_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("start");
        // In each row one of the three settings is empty. A missing user name and a missing
        // password lead to the same message, the missing server to one of its own.
        QTest::newRow("no server") << QString() << u"u"_s << u"p"_s << u"Δεν έχετε ορίσει την διεύθυνση"_s;
        QTest::newRow("no user") << u"example.org"_s << QString() << u"p"_s << u"Δεν έχετε ορίσει όνομα χρήστη"_s;
        QTest::newRow("no password") << u"example.org"_s << u"u"_s << QString() << u"Δεν έχετε ορίσει όνομα χρήστη"_s;
    }

    void webSettingsChecked()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, start);
        ScriptedMessages msgs;
        settings().WebServer = server;
        settings().WebUserName = user;
        settings().WebPassword = password;
        MainWindow w;
        // The check has to stop with this one message instead of opening the publishing window.
        msgs.expect(MsgResult::Ok);
        w.OpenWebPublish();
        QVERIFY(msgs.lastText().startsWith(start));
        QVERIFY(msgs.lastText().endsWith(u"\"Βοηθήματα -> Επιλογές\"."_s));
        QCOMPARE(msgs.shown().last().title, u"Δημοσίευση Αγγελιών"_s);
        // The message about the server is the longer one, with three line breaks; the one about
        // name and password has a single break.
        QCOMPARE(msgs.lastText().count(u'\n'), server.isEmpty() ? 3 : 1);
    }

    void unloadRunsItsStepsInOrder()
    {
        TestFolder folder;
        QStringList log;
        auto* w = new MainWindow;
        w->Load();
        ScopeList().LoadScopes();
        QVERIFY(ScopeList().ListCount() > 0);
        // Opened after Load(), in this order, with the refusing window in the middle so that the
        // test sees whether the unload goes on past it.
        new RecordingWindow(u"first"_s, log);
        new RecordingWindow(u"stubborn"_s, log, true);
        new RecordingWindow(u"last"_s, log);
        // Unlike a logout, the unload is not held back by a window that refuses: the close of the
        // main window succeeds all the same.
        QVERIFY(w->close());
        // Asked from the newest to the oldest, all three while the main database was still open. A
        // window that saves something as it closes depends on that order.
        QCOMPARE(log, (QStringList{u"last+db"_s, u"stubborn+db"_s, u"first+db"_s}));
        QCOMPARE(ScopeList().ListCount(), 0);
        // The options file is written during the unload, not left to a later step.
        QVERIFY(QFile::exists(OptionsFilePath()));
        QVERIFY(!dbMain);
        QVERIFY(!dbUser);
        // The unload closes the main and the user database but leaves the appointments open.
        QVERIFY(dbAppointments);
        // Lets pending events run, deferred deletions among them, before the window that refused
        // is removed by hand.
        QTest::qWait(0);
        delete WindowRegistry::Find(u"stubborn"_s);
    }

    void startupStopsWithoutSettingsFile()
    {
        TestFolder folder(false);
        ScriptedMessages msgs;
        ScopedAppExit exits;
        QStringList log;
        recordStartup(log);
        msgs.expect(MsgResult::Ok);
        // The exit arrives as an exception out of Main(), so the checks after it can still run.
        QVERIFY_THROWS_EXCEPTION(AppExitCalled, Main());
        QCOMPARE(msgs.lastText(), u"Ένα από τα αρχεία του προγράμματος δεν βρέθηκε, ή η μορφή του αρχείου\n"
                                  "δεν είναι έγκυρη.\nΗ εκκίνηση του προγράμματος είναι αδύνατη."_s);
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Critical);
        QCOMPARE(msgs.shown().last().title, u"Orvalis"_s);
        // Without settings the start-up ends before its first step; not even the splash has been
        // shown.
        QVERIFY(log.isEmpty());
    }

    void startupStopsWithoutAppointmentDatabase()
    {
        TestFolder folder;
        writeSettings(0, {});
        // The file has to be closed before it can be removed on every platform, so the databases
        // are closed and the appointments' object is released first.
        folder.closeDatabases();
        dbAppointments.reset();
        QVERIFY(QFile::remove(folder.file(u"Apprem.MDB"_s)));
        ScriptedMessages msgs;
        ScopedAppExit exits;
        QStringList log;
        recordStartup(log);
        msgs.expect(MsgResult::Ok);
        QVERIFY_THROWS_EXCEPTION(AppExitCalled, Main());
        // The appointments are looked for after the splash and before everything else: a single
        // entry means that no catalogue was loaded and no main window shown.
        QCOMPARE(log, QStringList{u"splash"_s});
        // The image folder has already been given the program's folder as its value when the
        // start-up stops.
        QCOMPARE(settings().LastImageFolder, folder.path());
    }

    void startupGoesOnWithoutDatabases()
    {
        TestFolder folder;
        writeSettings(0, {});
        // Points to a folder that does not exist. It is saved again because writeSettings() has
        // already written the file with the former value.
        settings().DBFolder = folder.path() + u"missing"_s;
        QVERIFY(SaveSettings());
        folder.closeDatabases();
        ScriptedMessages msgs;
        QStringList log;
        recordStartup(log);
        msgs.expect(MsgResult::Cancel);
        Main();
        QVERIFY(settings().DBUnavailable);
        QCOMPARE(msgs.count(), 1);
        // The steps for the catalogues run in their usual order even now, and the main window
        // comes last with the databases already marked as unavailable. "reach" is missing because
        // the LAN synchronisation is off.
        QCOMPARE(log, (QStringList{u"splash"_s, u"languages"_s, u"locations"_s, u"types"_s, u"scopes"_s, u"main-unavailable"_s}));
    }

    void stationAddressKnownBeforeTheOfficeQuestion()
    {
        TestFolder folder;
        writeSettings(1, u"/office"_s);
        folder.closeDatabases();
        ScriptedMessages msgs;
        const NetworkInterfaceSource previous = oneInterface(u"192.168.5.7"_s);
        // Emptied so that the address seen later can come only from the start-up itself.
        settings().LocalIP.clear();
        QString atQuestion;
        QStringList log;
        recordStartup(log);
        // Replaces the recorder for this one step after recordStartup() has set it. It notes the
        // station's address at the moment of the call and answers false, so no question follows
        // that would need an answer.
        StartupHooks::Get().canReachMainDatabase = [&atQuestion] { atQuestion = settings().LocalIP; return false; };
        Main();
        SetNetworkInterfaceSource(previous);
        QCOMPARE(atQuestion, u"192.168.5.7"_s);
    }

    // A question or warning of the start-up outlives the splash window: the box belongs to no window
    // (it was the splash's child, and the splash deleted itself at the end of its time: a double free),
    // the splash waits for the answer, and the user logs in once the start-up is over.
    void startupBoxesOutliveTheSplash_data()
    {
        QTest::addColumn<bool>("damagedUserFile");
        QTest::addColumn<QString>("user");
        // The rows differ in who is logged in at the end: with a readable user file the default
        // user, with a damaged one the built-in administrator.
        QTest::newRow("office connection question") << false << u"Διαχειριστής"_s;
        QTest::newRow("damaged user file") << true << u"Άγνωστος"_s;
    }
    void startupBoxesOutliveTheSplash()
    {
        QFETCH(bool, damagedUserFile);
        QFETCH(QString, user);
        if (damagedUserFile && ServerCluster::Selected())
            QSKIP("a damaged user file is the folder's own");
        TestFolder folder;
        // Keeps it to one box in a row. With the damaged file the LAN synchronisation is off, so
        // the office question cannot come on top of the message about the file.
        writeSettings(damagedUserFile ? 0 : 1, folder.path());
        folder.closeDatabases();
        if (damagedUserFile) {
            QFile file(folder.file(u"User.MDB"_s));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file keeps its name but holds no database any more, so opening it has to fail
            // although it exists.
            file.write(QByteArray(8192, '\x7f'));
        }
        QDateTime now(QDate(2024, 5, 3), QTime(9, 0));
        const ClockSource clock = SetClock([&now] { return now; });
        const auto restore = qScopeGuard([&clock] { SetClock(clock); });
        InstallMainWindow();
        // Set after InstallMainWindow(), which would otherwise fill the step again. The office
        // counts as reachable without a network, and the step that would connect only notes that
        // it was called.
        StartupHooks::Get().canReachMainDatabase = [] { return true; };
        bool connected = false;
        StartupHooks::Get().showLanSync = [&connected] { connected = true; };

        DialogDriver driver;
        bool ownerless = false, splashWaited = false;
        driver.then<QMessageBox>([&](QMessageBox* box) {
            ownerless = box->parentWidget() == nullptr;
            // The time of the splash ends while the box is still open, which is the very case to
            // be tested. The short wait after it lets the timer fire inside the box's own event
            // loop; only then does it mean something that the splash is still visible.
            splashTimeRunsOut(now);
            QTest::qWait(100);
            const QWidget* splash = WindowRegistry::Find(u"frmSplash"_s);
            splashWaited = splash && splash->isVisible();
            // The damaged file's message offers the restore, the office connection asks its question: both are declined.
            box->button(QMessageBox::No)->click();
        });
        Main();
        SetClock(clock);
        // The findings were stored in variables because a failed check inside the handler would
        // leave only the handler, with the box still open.
        QVERIFY(ownerless);
        QVERIFY(splashWaited);
        QVERIFY(!connected);
        // Its time is up and the start-up is over: it closes and logs the user in.
        QTRY_VERIFY(!WindowRegistry::Find(u"frmSplash"_s));
        QCOMPARE(CurrentUser.UserName, user);
        auto* main = qobject_cast<MainWindow*>(WindowRegistry::Find(u"frmMain"_s));
        QVERIFY(main);
        QCOMPARE(main->item(u"mnLogout"_s)->text(), u"Α&ποσύνδεση "_s + user);
        QVERIFY(main->close());
    }

    // The main window may be the active window when the splash closes: it shows the user at once,
    // not at an activation that never comes (the publish button stayed off on a first start).
    void theFirstStartShowsTheDefaultUser()
    {
        TestFolder folder;
        writeSettings(0, {});
        folder.closeDatabases();
        QDateTime now(QDate(2024, 5, 3), QTime(9, 0));
        const ClockSource clock = SetClock([&now] { return now; });
        const auto restore = qScopeGuard([&clock] { SetClock(clock); });
        InstallMainWindow();
        Main();
        auto* main = qobject_cast<MainWindow*>(WindowRegistry::Find(u"frmMain"_s));
        QVERIFY(main);
        // The main window is made active while the splash is still up, so no further activation
        // will come that could refresh its caption.
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        // Nobody is logged in yet, so publishing must be off; its being on at the end is then the
        // effect of the login.
        QVERIFY(!main->item(u"publish"_s)->isEnabled());
        splashTimeRunsOut(now);
        QTRY_VERIFY(!WindowRegistry::Find(u"frmSplash"_s));
        SetClock(clock);
        QCOMPARE(CurrentUser.UserName, u"Διαχειριστής"_s);
        QCOMPARE(main->item(u"mnLogout"_s)->text(), u"Α&ποσύνδεση Διαχειριστής"_s);
        QVERIFY(main->item(u"publish"_s)->isEnabled());
        QVERIFY(main->close());
    }

    // Three seconds in sight, counted from its first paint: the work before the event loop first
    // runs does not shorten them.
    void theSplashStaysThreeSecondsInSight()
    {
        TestFolder folder;
        QDateTime now(QDate(2024, 5, 3), QTime(9, 0));
        const ClockSource clock = SetClock([&now] { return now; });
        // Also when a check fails: the next test must not read this function's clock.
        const auto restore = qScopeGuard([&clock] { SetClock(clock); });
        QPointer<SplashScreen> splash = new SplashScreen;
        splash->show();
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        // Rendered here and now, not when a busy machine gets round to the paint event.
        splash->grab();
        // Without this call the splash would wait for the start-up to end and not close when its
        // time is up.
        splash->StartUpFinished();
        auto* timer = splash->findChild<QTimer*>(u"FormTimer"_s);
        now = now.addMSecs(1000);
        timer->start(0);
        // The timer fires after one of the three seconds and has to start itself again for the
        // rest. Started with 0 it has nothing remaining, so a value above 1000 shows that it was
        // set anew; about 2000 is expected.
        QTRY_VERIFY(timer->remainingTime() > 1000);
        QVERIFY(splash && splash->isVisible());
        // About two seconds left, not three; a coarse timer may round its interval up by a few per cent.
        QVERIFY2(timer->remainingTime() < 2500, qPrintable(QString::number(timer->remainingTime())));
        QVERIFY(CurrentUser.UserName.isEmpty());
        // Together with the first second this makes exactly three, and the splash must now go and
        // log the user in.
        now = now.addMSecs(2000);
        timer->start(0);
        QTRY_VERIFY(!splash);
        QCOMPARE(CurrentUser.UserName, u"Διαχειριστής"_s);
    }

    // The main window closes the databases and the catalogues when it unloads: asked to close while a
    // list loads (its progress window lets events in), it waits for the load.
    void closingTheMainWindowWaitsForARunningLoad()
    {
        TestFolder folder;
        // Enough rows for the load to let events in while it runs; with a handful it could be over
        // before the close is tried.
        for (int i = 0; i < 60; ++i)
            dbMain->Execute(u"INSERT INTO clients (cl_uid, user_id, cl_lastname) VALUES (?, 1, ?)"_s,
                            {NewUID(), u"Πελάτης %1"_s.arg(i)});
        QPointer<MainWindow> main = new MainWindow;
        main->Load();
        main->show();
        // Posted before the list is opened, so the close arrives while the trigger below is still
        // loading and not before or after it.
        QTimer::singleShot(0, main, [main] { main->close(); });
        main->item(u"mnClientsList"_s)->trigger();
        // The load has finished and the window it belongs to is still there, with the database
        // open. The close that was asked for takes effect only afterwards, in the event loop.
        QVERIFY(main);
        QVERIFY(dbMain);
        QTRY_VERIFY(!main);
        QVERIFY(!dbMain);
    }

    void startupShowsTheMainWindowAndLogsIn()
    {
        TestFolder folder;
        writeSettings(0, {});
        folder.closeDatabases();
        const NetworkInterfaceSource previous = oneInterface(u"192.168.5.8"_s);
        InstallMainWindow();
        Main();
        SetNetworkInterfaceSource(previous);
        auto* main = qobject_cast<MainWindow*>(WindowRegistry::Find(u"frmMain"_s));
        QVERIFY(main);
        QVERIFY(main->isVisible());
        QWidget* splash = WindowRegistry::Find(u"frmSplash"_s);
        QVERIFY(splash);
        QVERIFY(WindowRegistry::Find(u"frmDatabase"_s));
        // The main window is up and the catalogues are loaded, yet the user is still missing: the
        // login belongs to the closing of the splash.
        QVERIFY(CurrentUser.UserName.isEmpty());
        QCOMPARE(ScopeList().ListCount(), 2);
        QCOMPARE(main->menu(u"estates"_s)->actions().size(), 2);
        QCOMPARE(LangList().ListCount(), 1);

        // Writes of this station carry its address; its own poller leaves them alone.
        QSignalSpy clients(&DBEvents, &DbEvents::ClientChanged);
        {
            // The notice is written within a transaction and becomes readable for other stations
            // with the commit.
            Transaction tr(*dbMain);
            NotifyChange(ObjectKind::Client, 5, ChangeAction::Changed);
            tr.Commit();
        }
        QCOMPARE(dbMain->Scalar(u"SELECT src_host FROM dbupdates WHERE obj_id = 5"_s).toString(), u"192.168.5.8"_s);
        // The station's own windows hear of the change at once, without the poller.
        QCOMPARE(clients.size(), 1);

        QTest::keyClick(splash, Qt::Key_Escape);
        QCOMPARE(CurrentUser.UserName, u"Διαχειριστής"_s);
        // Gives the poller time to come across the notice in the table. The count must stay at 1:
        // taken for another station's, the same change would be announced twice.
        QTest::qWait(1200);
        QCOMPARE(clients.size(), 1);

        main->activateWindow();
        QTRY_COMPARE(main->item(u"mnLogout"_s)->text(), u"Α&ποσύνδεση Διαχειριστής"_s);
        // The fixture has no locations, so one is added; otherwise the empty list after the close
        // would show nothing about the clearing.
        LocList().Update(locationNamed(u"Ελλάδα"_s));
        QCOMPARE(LocList().ListCount(), 1);
        QVERIFY(main->close());
        QVERIFY(!dbMain);
        QTRY_VERIFY(!WindowRegistry::Find(u"frmDatabase"_s));
        QCOMPARE(ScopeList().ListCount(), 0);
        QCOMPARE(LocList().ListCount(), 0);
        // The unload empties the scopes and the locations but leaves the language list with its
        // one entry.
        QCOMPARE(LangList().ListCount(), 1);
    }

    // The splash logs the user in as it closes: until then F6 and the tool bar list for nobody, so
    // they wait, and afterwards they act for the user logged in.
    void commandsWaitForTheLoginOfTheSplash()
    {
        TestFolder folder;
        writeSettings(0, {});
        dbMain->Execute(u"INSERT INTO clients (cl_uid, user_id, cl_lastname) VALUES (?, 1, 'Παππάς')"_s, {NewUID()});
        // The estate belongs to the client inserted just before, whose number is still the last
        // one given by the database.
        dbMain->Execute(u"INSERT INTO estates (est_uid, user_id, est_code, est_ownerid) VALUES (?, 1, 'Α-1', ?)"_s,
                        {NewUID(), dbMain->LastInsertId()});
        folder.closeDatabases();
        ScriptedMessages msgs;
        InstallMainWindow();
        Main();
        auto* main = qobject_cast<MainWindow*>(WindowRegistry::Find(u"frmMain"_s));
        QVERIFY(main);
        QPointer<QWidget> splash = WindowRegistry::Find(u"frmSplash"_s);
        QVERIFY(splash);
        QVERIFY(CurrentUser.UserName.isEmpty());
        QVERIFY(!main->item(u"mnEstateList"_s)->isEnabled());
        QVERIFY(!main->item(u"mnClientsAdd"_s)->isEnabled());
        QVERIFY(main->item(u"mnExit"_s)->isEnabled());
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        // A disabled action does not answer to its shortcut, so F6 must do nothing, and neither
        // may the click on the button. The window is active first, or the key would not reach the
        // shortcut at all.
        QTest::keyClick(main, Qt::Key_F6);
        auto* toolbar = main->findChild<QToolBar*>(u"Toolbar"_s);
        QWidget* estatesButton = toolbar->widgetForAction(main->item(u"estates"_s));
        QVERIFY(!estatesButton->isEnabled());
        QTest::mouseClick(estatesButton, Qt::LeftButton);
        QVERIFY(!WindowRegistry::Find(u"frmEstate_List"_s));

        // From here on the same key has to work: closing the splash logs the user in and gives the
        // commands back.
        splash->close();
        QCOMPARE(CurrentUser.UserName, u"Διαχειριστής"_s);
        QVERIFY(estatesButton->isEnabled());
        // What was disabled for its own reason stays so.
        QVERIFY(!main->item(u"book"_s)->isEnabled());
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, Qt::Key_F6);
        QWidget* list = WindowRegistry::Find(u"frmEstate_List"_s);
        QVERIFY(list);
        // One row, the estate inserted above: the list was read for the user who is now logged in.
        QTRY_COMPARE(list->findChild<QTreeView*>()->model()->rowCount(), 1);
        QVERIFY2(msgs.texts().isEmpty(), qPrintable(msgs.texts().join(u'|')));
        QVERIFY(main->close());
    }

    void startupWithoutDatabasesLeavesTheCataloguesEmpty()
    {
        TestFolder folder;
        writeSettings(0, {});
        settings().DBFolder = folder.path() + u"missing"_s;
        QVERIFY(SaveSettings());
        folder.closeDatabases();
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Cancel);
        InstallMainWindow();
        Main();
        QVERIFY(settings().DBUnavailable);
        auto* main = qobject_cast<MainWindow*>(WindowRegistry::Find(u"frmMain"_s));
        QVERIFY(main);
        QCOMPARE(ScopeList().ListCount(), 0);
        QCOMPARE(LocList().ListCount(), 0);
        // The language list is never without an entry: even with no database to read it holds one.
        QCOMPARE(LangList().ListCount(), 1);
        QVERIFY(main->menu(u"estates"_s)->actions().isEmpty());
        // The built-in administrator reaches the options.
        QTest::keyClick(WindowRegistry::Find(u"frmSplash"_s), Qt::Key_Escape);
        QCOMPARE(CurrentUser.UserName, u"Άγνωστος"_s);
        QVERIFY(main->item(u"mnOptions"_s)->isEnabled());
        // The options are where a wrong database folder can be corrected, so they have to open in
        // just this state, with nothing else available.
        DialogDriver driver;
        bool optionsShown = false;
        driver.then<OptionsDialog>([&optionsShown](OptionsDialog* d) {
            optionsShown = true;
            d->reject();
        });
        main->item(u"mnOptions"_s)->trigger();
        QVERIFY(optionsShown);
        QVERIFY(main->close());
    }

    void officeConnectionAskedOnlyWhenAllHold_data()
    {
        QTest::addColumn<int>("lanSync");
        QTest::addColumn<QString>("lanFolder");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("asked");
        // The question needs three things at once: synchronisation on, a folder set and the office
        // in reach. The other three rows take away one of them each, so none can be dropped from
        // the condition unnoticed.
        QTest::newRow("all three") << 1 << u"/office"_s << true << true;
        QTest::newRow("sync off") << 0 << u"/office"_s << true << false;
        QTest::newRow("no folder") << 1 << QString() << true << false;
        QTest::newRow("not reachable") << 1 << u"/office"_s << false << false;
    }

    void officeConnectionAskedOnlyWhenAllHold()
    {
        QFETCH(int, lanSync);
        QFETCH(QString, lanFolder);
        QFETCH(bool, reachable);
        QFETCH(bool, asked);
        TestFolder folder;
        writeSettings(quint8(lanSync), lanFolder);
        folder.closeDatabases();
        ScriptedMessages msgs;
        QStringList log;
        recordStartup(log, reachable);
        // An answer is queued only where the question is expected; the count of messages
        // afterwards is therefore 1 or 0 and shows a question too many as well.
        if (asked)
            msgs.expect(MsgResult::Yes);
        Main();
        QCOMPARE(msgs.count(), asked ? 1 : 0);
        QCOMPARE(log.contains(u"lansync"_s), asked);
        if (asked) {
            QCOMPARE(msgs.shown().last().buttons, MsgButtons::YesNo);
            QVERIFY(msgs.lastText().contains(u"Αν επιλέξετε \"Ναί\" το πρόγραμμα"_s));
            // The synchronisation runs immediately before the first catalogue is read, so the
            // catalogues load what it brought in.
            QCOMPARE(log.indexOf(u"lansync"_s) + 1, log.indexOf(u"languages"_s));
        }
        // Asked or not, the start-up goes on to the end, with the main window as its last step and
        // the databases available.
        QCOMPARE(log.last(), u"main"_s);
    }
};

// Supplies main() with a full QApplication, which widgets need. The generated file is included
// after it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
