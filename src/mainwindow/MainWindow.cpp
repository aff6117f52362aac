#include "mainwindow/MainWindow.h"

#include "adverts/AdvertEditor.h"
#include "adverts/LabelsDialog.h"
#include "adverts/NoticeTemplatesDialog.h"
#include "catalogues/EstateScopesDialog.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/LocationPicker.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AboutDialog.h"
#include "core/AppState.h"
#include "core/ChangePoller.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/Icons.h"
#include "core/OfficeDetailsDialog.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "diary/AppointmentListWindow.h"
#include "diary/CalendarDialog.h"
#include "diary/CalendarNamesWindow.h"
#include "diary/CalendarStore.h"
#include "estates/EstateEditor.h"
#include "estates/InstallEstates.h"
#include "exchange/SyncEditor.h"
#include "exchange/SyncGetWindow.h"
#include "exchange/SyncListDialog.h"
#include "exchange/SyncPostWindow.h"
#include "exchange/SyncSelectDateDialog.h"
#include "mainwindow/KeyChordWatcher.h"
#include "lansync/LanSyncWindow.h"
#include "mainwindow/OptionsDialog.h"
#include "mainwindow/RestoreDialog.h"
#include "mainwindow/BackupNow.h"
#include "backup/BackupSchedule.h"
#include "parties/PartyEditors.h"
#include "parties/PartyWindows.h"
#include "records/RecordListWindow.h"
#include "records/MainWindowHooks.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/RunningJob.h"
#include "platform/desktop/WindowRegistry.h"
#include "requests/InstallRequests.h"
#include "requests/RequestEditor.h"
#include "types/EstateTypesDialog.h"
#include "types/ItemLanguagesDialog.h"
#include "types/TypeCatalogue.h"
#include "webpublish/WebPublishWindow.h"
#include "webpublish/WebSyncWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

enum class Level { Menu, Item, SubMenu, SubItem };

struct MenuRow
{
    Level level;
    const char* name;
    QString caption;
    const char* shortcut;
    bool hidden;
    bool disabled;
    bool borrowed;
};

const MenuRow kMenuTree[] = {
    {Level::Menu, "mnFile", u"&Αρχείο"_s, "", false, false, false},
    {Level::Item, "mnLogout", u"Α&ποσύνδεση"_s, "", false, false, false},
    {Level::Item, "nmFileSep", u"-"_s, "", false, false, false},
    {Level::Item, "mnScopes", u"Διαχείριση &διαθέσεων ακινήτων"_s, "Ctrl+D", false, false, false},
    {Level::Item, "mnTypes", u"Διαχείριση &ειδών ακινήτων"_s, "Ctrl+T", false, false, false},
    {Level::Item, "mnAreaList", u"Διαχείριση τ&οποθεσιών"_s, "Ctrl+O", false, false, false},
    {Level::Item, "mnNoticeTemplates", u"Πρότυπα αγγελιών"_s, "", false, false, false},
    {Level::Item, "mnSeperator", u"-"_s, "", false, false, false},
    {Level::Item, "mnExit", u"Έξοδος"_s, "Ctrl+Q", false, false, false},
    {Level::Menu, "mnClients", u"&Πελάτες"_s, "", false, false, false},
    {Level::Item, "mnClientsAdd", u"Προσθήκη &νέου"_s, "Ctrl+P", false, false, false},
    {Level::Item, "mnClientsImport", u"Εισαγωγή επαφών (vCard)"_s, "", false, false, false},
    {Level::Item, "mnClientsEdit", u"&Επεξεργασία"_s, "", false, true, true},
    {Level::Item, "mnClientsDel", u"Διαγραφή"_s, "", false, true, true},
    {Level::Item, "mnClientsSep", u"-"_s, "", true, false, true},
    {Level::Item, "mnClientsHistory", u"&Ιστορικό πελάτη"_s, "", true, true, true},
    {Level::Item, "mnClientsEstates", u"Π&ροσφορές πελάτη"_s, "", true, true, true},
    {Level::Item, "mnClientsRequests", u"&Ζητήσεις πελάτη"_s, "", true, true, true},
    {Level::Item, "mnClientsFinal", u"Εμφάνιση ακινήτου τελικού πελάτη"_s, "", true, false, true},
    {Level::Item, "mnClientsSep1", u"-"_s, "", true, false, true},
    {Level::Item, "mnClientsEmail", u"Αποστολή email στον πελάτη"_s, "", true, true, true},
    {Level::Item, "mnClientsPrint", u"Εκτύπωση καταλόγου πελατών"_s, "", true, true, true},
    {Level::Item, "mnClientsLabels", u"Εκτύπωση ετικετών"_s, "", true, false, true},
    {Level::Item, "mnClientsSheet", u"Εξαγωγή σε λογιστικό φύλλο"_s, "", true, false, true},
    {Level::Item, "mnClientsVCard", u"Εξαγωγή επαφών (vCard)"_s, "", true, false, true},
    {Level::Item, "mnClientsSyncSep", u"-"_s, "", true, false, true},
    {Level::Item, "mnClientSync", u"Αποστόλη σε συνεργάτες"_s, "", true, false, true},
    {Level::Item, "mnClientsListSep", u"-"_s, "", false, false, true},
    {Level::Item, "mnClientsList", u"&Κατάλογος πελατών"_s, "F5", false, false, true},
    {Level::Menu, "mnEstates", u"Α&κίνητα"_s, "", false, false, false},
    {Level::Item, "mnEstateAdd", u"Προσθήκη &νέου"_s, "Ctrl+A", false, false, false},
    {Level::Item, "mnEstateEdit", u"&Επεξεργασία"_s, "", false, true, true},
    {Level::Item, "mnEstateDel", u"Διαγραφή"_s, "", false, true, true},
    {Level::Item, "mnEstateSep", u"-"_s, "", true, false, true},
    {Level::Item, "mnEstateClient", u"Στοιχεία ιδιοκτήτη"_s, "", true, false, true},
    {Level::Item, "mnEstateHist", u"Ιστορικό"_s, "", true, false, true},
    {Level::Item, "mnEstateExec", u"Εύρεση ζητήσεων"_s, "", true, false, true},
    {Level::Item, "mnEstateUser", u"Μεταφορά σε διαφορετικό χρήστη"_s, "", true, false, true},
    {Level::Item, "mnEstatePost", u"&Δημοσίευση αγγελιών στο web"_s, "Ctrl+F6", true, false, true},
    {Level::Item, "mnEstateSync", u"Αποστόλη σε συνεργάτες"_s, "", true, false, true},
    {Level::Item, "mnEstateSheet", u"Εξαγωγή σε λογιστικό φύλλο"_s, "", true, false, true},
    {Level::Item, "mnEstateListSep", u"-"_s, "", false, false, true},
    {Level::Item, "mnEstateList", u"&Κατάλογος ακινήτων"_s, "F6", false, false, true},
    {Level::Menu, "mnRequests", u"&Ζητήσεις"_s, "", false, false, false},
    {Level::Item, "mnReqAdd", u"Προσθήκη &νέας"_s, "Ctrl+Z", false, false, false},
    {Level::Item, "mnReqEdit", u"&Επεξεργασία"_s, "", false, true, true},
    {Level::Item, "mnReqDel", u"Διαγραφή"_s, "", false, true, true},
    {Level::Item, "mnReqSep", u"-"_s, "", true, false, true},
    {Level::Item, "mnReqClient", u"Στοιχεία πελάτη"_s, "", true, false, true},
    {Level::Item, "mnReqExec", u"Εύρεση ακινήτων"_s, "", true, false, true},
    {Level::Item, "mnReqPost", u"&Δημοσίευση αγγελιών στο web"_s, "", true, false, true},
    {Level::Item, "mnReqSync", u"Αποστόλη σε συνεργάτες"_s, "", true, false, true},
    {Level::Item, "mnReqSheet", u"Εξαγωγή σε λογιστικό φύλλο"_s, "", true, false, true},
    {Level::Item, "mnRecListSep", u"-"_s, "", false, false, true},
    {Level::Item, "mnReqList", u"&Κατάλογος ζητήσεων"_s, "F7", false, false, true},
    {Level::Menu, "mnCoworkers", u"&Συνεργάτες"_s, "", false, false, false},
    {Level::Item, "mnCoworkAdd", u"Προσθήκη &νέου"_s, "Ctrl+S", false, false, false},
    {Level::Item, "mnCoworkEdit", u"&Επεξεργασία"_s, "", false, true, true},
    {Level::Item, "mnCoworkDel", u"&Διαγραφή"_s, "", false, true, true},
    {Level::Item, "mnCoworkSep", u"-"_s, "", true, false, true},
    {Level::Item, "mnCoworkEmail", u"Αποστολή email"_s, "", true, false, true},
    {Level::Item, "mnCoworkLabels", u"Εκτύπωση ετικετών"_s, "", true, false, true},
    {Level::Item, "mnCoworkSheet", u"Εξαγωγή σε λογιστικό φύλλο"_s, "", true, false, true},
    {Level::Item, "mnCoworkVCard", u"Εξαγωγή επαφών (vCard)"_s, "", true, false, true},
    {Level::Item, "mnCoworkSyncSep", u"-"_s, "", true, false, true},
    {Level::Item, "mnCoworkSync", u"Αποστόλη σε συνεργάτες"_s, "", true, false, true},
    {Level::Item, "mnCoworkListSep", u"-"_s, "", false, false, true},
    {Level::Item, "mnCoworkList", u"&Κατάλογος συνεργατών"_s, "", false, false, true},
    {Level::Menu, "mnSync", u"Ανταλλαγή στοιχείων"_s, "", false, false, false},
    {Level::Item, "mnGroupEdit", u"Ομάδα εργασίας"_s, "", false, false, false},
    {Level::Item, "mnGroupList", u"Ομάδες εργασίας"_s, "", true, false, false},
    {Level::Item, "mnSyncPost", u"Αποστολή αντικειμένων σε συνεργάτες"_s, "", false, true, false},
    {Level::Item, "mnSyncGet", u"Παραλαβή αντικειμένων από συνεργάτες"_s, "", false, true, false},
    {Level::Item, "mnSyncLog", u"Ιστορικό συγχρονισμού"_s, "", false, true, false},
    {Level::Menu, "mnHelp", u"&Βοηθήματα"_s, "", false, false, false},
    {Level::Item, "mnAbout", u"&Πληροφορίες"_s, "", false, false, false},
    {Level::Item, "mnSep10", u"-"_s, "", false, false, false},
    {Level::Item, "mnOffice", u"&Στοιχεία γραφείου"_s, "", false, false, false},
    {Level::Item, "mnLanguageNames", u"Μεταφράσεις &αντικειμένων"_s, "", false, false, false},
    {Level::SubMenu, "mnEstateAlarm", u"&Υπενθυμίσεις ραντεβού"_s, "", false, false, false},
    {Level::SubItem, "mnOpenEstateAlarm", u"Έναρξη προγράμματος υπενθυμίσεων"_s, "", false, false, false},
    {Level::SubItem, "mnOpenOnWinStartup", u"Ενεργοποίηση σε κάθε εκκίνηση των Windows"_s, "", false, false, false},
    {Level::SubItem, "mnSep11", u"-"_s, "", false, false, false},
    {Level::SubItem, "mnAppList", u"&Λίστα ραντεβού"_s, "F8", false, false, false},
    {Level::Item, "mnHelpSep1", u"-"_s, "", false, false, false},
    {Level::Item, "mnHelpFindPhone", u"Εύρεση αριθμού τηλεφώνου"_s, "", false, false, false},
    {Level::Item, "mnHelpLabels", u"Εκτύπωση ετικετών"_s, "", false, false, false},
    {Level::Item, "mnHelpCalendar", u"Εορτολόγιο"_s, "", false, false, false},
    {Level::Item, "mnHelpSep2", u"-"_s, "", false, false, false},
    {Level::Item, "mnWebSync", u"Συγχρονισμός με το web"_s, "", false, false, false},
    {Level::Item, "mnHelpSep3", u"-"_s, "", false, false, false},
    {Level::Item, "mnOptions", u"&Επιλογές"_s, "", false, false, false},
    {Level::Item, "mnBackupNow", u"&Λήψη αντιγράφου ασφαλείας τώρα"_s, "", false, false, false},
    {Level::Item, "mnRestoreBackup", u"Επανα&φορά από αντίγραφο ασφαλείας"_s, "", false, false, false},
    {Level::Menu, "mnWinList", u"Παράθυρ&ο"_s, "", false, false, false},
};

struct ToolRow
{
    const char* key;
    QString caption;
    QString tip;
    bool views = false;   // a drop-down of the list's views beside the button
};

const ToolRow kToolbar[] = {
    {"clients", u"Πελάτες"_s, u"Κατάλογος πελατών (F5)"_s, true},
    {"estates", u"Ακίνητα"_s, u"Κατάλογος ακινήτων (F6)"_s, true},
    {"requests", u"Ζητήσεις"_s, u"Κατάλογος ζητήσεων (F7)"_s, true},
    {nullptr, {}, {}},
    {"cowork", u"Συνεργάτες"_s, u"Κατάλογος εξωτερικών συνεργατών"_s},
    {"appoint", u"Υπενθυμίσεις"_s, u"Λίστα υπενθυμίσεων - ραντεβού (F8)"_s},
    {nullptr, {}, {}},
    {"book", u"Βιβλίο"_s, u"Βιβλίο εντολών"_s},
    {"publish", u"Δημοσίευση"_s, u"Δημοσίευση αγγελιών στο Web (Ctrl+F6)"_s},
    {nullptr, {}, {}},
    {"wordpad", u"Κειμενογράφος"_s, u"Ενσωματωμένος κειμενογράφος"_s},
    {nullptr, {}, {}},
};

struct ClientView
{
    const char* key;
    QString text;
    int tag;
};

const ClientView kClientViews[] = {
    {"all", u"Όλοι"_s, 0},
    {nullptr, {}, 0},
    {"sellers", u"Πωλητές"_s, 1},
    {"buyers", u"Αγοραστές"_s, 2},
    {"lessors", u"Εκμισθωτές"_s, 3},
    {"lessees", u"Μισθωτές"_s, 4},
    {nullptr, {}, 0},
    {"final", u"Τελικοί πελάτες"_s, 5},
};

const QString kNoticeCaption = u"Δημοσίευση Αγγελιών"_s;

// A click anywhere on the status bar shows who celebrates today, while the option asks for name days.
class CelebrationsClick : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && settings().ViewCelebrations != 0)
            CalendarNamesWindow::GetCelebrations(0, 0);
        return false;
    }
};

QString noticeText()
{
    return u"Orvalis - Διαχείριση Κτηματομεσιτικού Γραφείου. © 2000-%1 Tarnek."_s.arg(Today().year());
}

void closeWindow(QWidget* window)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    (sub ? static_cast<QWidget*>(sub) : window)->close();
}

template <typename F>
void ignoringFailures(F&& step)
{
    try {
        step();
    } catch (...) {
        // The shut-down goes on whatever one step does.
    }
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(u"frmMain"_s);
    WindowRegistry::Register(this);
    OutliveLogout(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Its unload closes the databases and the catalogues that a running job reads.
    CloseAfterJobs(this);
    setWindowTitle(u"Orvalis - Tarnek"_s);
    setWindowIcon(AppIcon(u"app"_s));
    // The design's size fits a screen of 800 by 600; on a larger one the window takes most of it,
    // so the list windows have room.
    QSize size(twips(11370), twips(7275));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.expandedTo(screen->availableGeometry().size() * 0.85);
    resize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(u"mdiArea"_s);
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_mdi);

    buildMenus();
    buildToolbar();
    buildStatusBar();
    routeCommands();
    // The watcher has nothing to show.
    Kbrd = new KeyChordWatcher(this);
    Kbrd->hide();
    connect(Kbrd, &KeyChordWatcher::ShowHiddenChanged, this, &MainWindow::ShowHiddenChanged);
    // The exchange menus follow the workgroups whenever they are checked.
    m_previousWorkgroupHandler = SetWorkgroupMenuHandler([this](bool hasWorkgroup) {
        for (const QString& name : {u"mnSyncGet"_s, u"mnSyncPost"_s, u"mnSyncLog"_s})
            Enable(name, hasWorkgroup);
    });
}

MainWindow::~MainWindow()
{
    SetWorkgroupMenuHandler(std::move(m_previousWorkgroupHandler));
    // A list window opened after this one is gone must not reach into it.
    if (MainWindowHooks::Get().area == m_mdi)
        MainWindowHooks::Get() = {};
}

QAction* MainWindow::item(const QString& name) const
{
    return m_items.value(name);
}

QMenu* MainWindow::menu(const QString& name) const
{
    return m_menus.value(name);
}

QLabel* MainWindow::panel(int index) const
{
    return index == 1 ? m_panel1 : index == 2 ? m_panel2 : nullptr;
}

void MainWindow::buildMenus()
{
    QMenu* top = nullptr;
    QMenu* sub = nullptr;
    for (const MenuRow& row : kMenuTree) {
        const QString name = QLatin1String(row.name);
        QAction* action = nullptr;
        switch (row.level) {
        case Level::Menu:
            top = menuBar()->addMenu(row.caption);
            top->setObjectName(name);
            m_menus.insert(name, top);
            action = top->menuAction();
            break;
        case Level::SubMenu:
            sub = top->addMenu(row.caption);
            sub->setObjectName(name);
            m_menus.insert(name, sub);
            action = sub->menuAction();
            break;
        case Level::Item:
        case Level::SubItem: {
            QMenu* owner = row.level == Level::Item ? top : sub;
            action = row.caption == u"-"_s ? owner->addSeparator() : owner->addAction(row.caption);
            break;
        }
        }
        action->setObjectName(name);
        if (*row.shortcut)
            action->setShortcut(QKeySequence(QLatin1String(row.shortcut)));
        action->setVisible(!row.hidden);
        action->setEnabled(!row.disabled);
        m_items.insert(name, action);
    }

    const struct { const char* item; const char* icon; } icons[] = {
        {"mnLogout", "logout"}, {"mnExit", "exit"}, {"mnClientsAdd", "clients"}, {"mnClientsList", "clients"},
        {"mnEstateAdd", "estates"}, {"mnEstateList", "estates"}, {"mnReqAdd", "requests"}, {"mnReqList", "requests"},
        {"mnCoworkAdd", "cowork"}, {"mnCoworkList", "cowork"}, {"mnAbout", "about"}, {"mnOffice", "office"},
        {"mnAppList", "appoint"}, {"mnEstateAlarm", "appoint"}, {"mnHelpFindPhone", "phone"},
        {"mnHelpLabels", "labels"}, {"mnHelpCalendar", "calendar"}, {"mnWebSync", "web"}, {"mnOptions", "options"},
        {"mnEstatePost", "publish"}, {"mnReqPost", "publish"}};
    for (const auto& i : icons)
        m_items.value(QLatin1String(i.item))->setIcon(AppIcon(QLatin1String(i.icon)));

    connect(m_menus.value(u"mnWinList"_s), &QMenu::aboutToShow, this, &MainWindow::rebuildWindowList);
}

void MainWindow::buildToolbar()
{
    m_toolbar = addToolBar(u"Γραμμή εργαλείων"_s);
    m_toolbar->setObjectName(u"Toolbar"_s);
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMinimumHeight(twips(675));
    for (const ToolRow& row : kToolbar) {
        if (!row.key) {
            m_toolbar->addSeparator();
            continue;
        }
        const QString key = QLatin1String(row.key);
        QAction* action = m_toolbar->addAction(AppIcon(key), row.caption);
        action->setObjectName(key);
        action->setToolTip(row.tip);
        m_items.insert(key, action);
        if (row.views) {
            auto* dropDown = new QMenu(this);
            dropDown->setObjectName(key + u"Menu"_s);
            m_menus.insert(key, dropDown);
            action->setMenu(dropDown);
            if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(action)))
                button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    QMenu* clients = m_menus.value(u"clients"_s);
    for (const ClientView& view : kClientViews) {
        if (!view.key) {
            clients->addSeparator();
            continue;
        }
        QAction* entry = clients->addAction(view.text);
        entry->setObjectName(QLatin1String(view.key));
        entry->setData(view.tag);
    }
    // The order book has no action.
    m_items.value(u"book"_s)->setEnabled(false);
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(u"sBar"_s);
    m_panel1 = new QLabel(noticeText(), bar);
    m_panel1->setObjectName(u"sBarPanel1"_s);
    m_panel1->setTextFormat(Qt::PlainText);
    m_panel1->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(m_panel1, 1);
    m_panel2 = new QLabel(bar);
    m_panel2->setObjectName(u"sBarPanel2"_s);
    m_panel2->setPixmap(AppIcon(u"hidden"_s).pixmap(16, 16));
    bar->addPermanentWidget(m_panel2);
    m_panel2->setVisible(false);
    m_panel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_panel2->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->installEventFilter(new CelebrationsClick(bar));
    // Backups that are off, or that failed, stay in sight.
    auto* backup = new QLabel(bar);
    backup->setObjectName(u"sBarBackup"_s);
    MarkCaption(backup, QColor(0xa0, 0, 0));
    bar->addPermanentWidget(backup);
    const auto showBackup = [backup] {
        backup->setText(BackupSchedule::shared().StatusText());
        backup->setVisible(!backup->text().isEmpty());
    };
    connect(&BackupSchedule::shared(), &BackupSchedule::stateChanged, backup, showBackup);
    showBackup();
}

void MainWindow::Enable(const QString& name, bool enabled)
{
    QAction* action = item(name);
    if (!action)
        return;
    if (auto held = m_heldForLogin.find(action); held != m_heldForLogin.end())
        *held = enabled;
    else
        action->setEnabled(enabled);
}

void MainWindow::AwaitLogin()
{
    if (!CurrentUser.UserName.isEmpty() || AwaitingLogin())
        return;
    // Leaving the program and reading who made it need nobody.
    static const QStringList free = {u"mnFile"_s, u"mnExit"_s, u"mnHelp"_s, u"mnAbout"_s};
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (free.contains(it.key()) || it.value()->isSeparator())
            continue;
        m_heldForLogin.insert(it.value(), it.value()->isEnabled());
        it.value()->setEnabled(false);
    }
}

void MainWindow::route(const QString& name, std::function<void()> command)
{
    RouteMainItem(name, std::move(command));
}

void MainWindow::routeCommands()
{
    MainWindowHooks::Get() = {m_mdi, [this](const QString& name) { return item(name); },
                              [this](const QString& name) { return menu(name); }};
    route(u"mnLogout"_s, [this] { logout(); });
    route(u"mnScopes"_s, [this] { EstateScopesDialog(this).exec(); });
    route(u"mnAreaList"_s, [this] { LocationPicker(this).exec(); });
    route(u"mnTypes"_s, [this] { EstateTypesDialog::ShowTypes(this); });
    route(u"mnNoticeTemplates"_s, [this] { NoticeTemplatesDialog(this).exec(); });
    route(u"wordpad"_s, [] {
        AdvertEditor& editor = AdvertEditor::shared();
        editor.show();
        editor.raise();
        editor.activateWindow();
        editor.setWindowTitle(u"Κειμενογράφος"_s);
    });
    route(u"mnHelpLabels"_s, [] {
        LabelsDialog& labels = LabelsDialog::shared();
        // Labels gathered from the lists stay in the open window; a fresh one is shown modal.
        if (labels.isVisible())
            labels.raise();
        else
            labels.exec();
    });
    route(u"mnLanguageNames"_s, [this] { showTranslations(); });
    route(u"mnExit"_s, [this] { close(); });
    route(u"mnClientsAdd"_s, [] { EditClient(0, QString(), true); });
    route(u"mnEstateAdd"_s, [] {
        qint32 id = 0, owner = 0;
        EditEstate(id, owner);
    });
    route(u"mnReqAdd"_s, [] {
        qint32 id = 0, client = 0;
        EditRequest(id, client);
    });
    route(u"mnCoworkAdd"_s, [] { EditCoworker(0); });
    route(u"mnAbout"_s, [this] { AboutDialog(this).exec(); });
    route(u"mnOptions"_s, [this] { OptionsDialog::ShowOptions(this, [this] { ShowNameDays(); }); });
    route(u"mnRestoreBackup"_s, [this] { RestoreDialog::ShowRestore(this); });
    route(u"mnBackupNow"_s, [] { TakeBackupNow(); });
    route(u"mnOffice"_s, [this] { OfficeDetailsDialog(this).exec(); });
    route(u"mnOpenEstateAlarm"_s, [this] { StartReminder(); });
    route(u"mnOpenOnWinStartup"_s, [this] { toggleAutorun(); });
    route(u"mnAppList"_s, [] { ShowAppointmentList(); });
    route(u"appoint"_s, [] { ShowAppointmentList(); });
    route(u"publish"_s, [this] { OpenWebPublish(); });
    route(u"mnWebSync"_s, [this] { OpenWebSync(); });
    // The exchange works with the workgroup of entry 1; the list of every workgroup is hidden.
    route(u"mnGroupEdit"_s, [this] { SyncEditor(this).Edit(1); });
    route(u"mnGroupList"_s, [this] { SyncListDialog(this).exec(); });
    route(u"mnSyncGet"_s, [this] { (new SyncGetWindow(this))->show(); });
    route(u"mnSyncPost"_s, [] { SyncPostWindow::shared()->show(); });
    route(u"mnSyncLog"_s, [this] { SyncLogDialog(this).exec(); });
    route(u"mnHelpCalendar"_s, [this] { CalendarDialog::ShowCalendar(this); });
    InstallPartyWindows();
    InstallEstateWindows();
    InstallRequestWindows();
}

void MainWindow::Load()
{
    std::optional<int> state;
    ignoringFailures([&] { state = ReadIniSettings(); });
    if (state)
        setWindowState(*state == 2 ? Qt::WindowMaximized : *state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);

    connect(&ScopeList(), &ScopeCatalogue::Changed, this, &MainWindow::scpList_Changed);
    BuildScopeMenus();

    item(u"mnOpenOnWinStartup"_s)
        ->setText(settings().AutorunReminder == 1 ? u"Απενεργοποίηση από την εκκίνηση των Windows"_s
                                       : u"Ενεργοποίηση σε κάθε εκκίνηση των Windows"_s);

    if (settings().DBUnavailable) {
        // From here on a failing step is skipped: the user must still reach the options to
        // point the program at its databases.
        lockDown();
        ignoringFailures([this] { ShowNameDays(); });
        ignoringFailures([] { CheckWorkgroups(); });
        ignoringFailures([this] { UpdateUserInfo(); });
        ignoringFailures([this] { new ChangePoller(this); });
    } else {
        ShowNameDays();
        CheckWorkgroups();
        UpdateUserInfo();
        new ChangePoller(this);
    }
    settings().ShowHidden = false;
    Kbrd->Initialize();
}

void MainWindow::lockDown()
{
    for (QAction* action : std::as_const(m_items))
        action->setEnabled(false);
    m_toolbar->setEnabled(false);
    statusBar()->setEnabled(false);
    // Damaged databases are what a restore is for.
    for (const QString& name : {u"mnFile"_s, u"mnExit"_s, u"mnHelp"_s, u"mnOptions"_s, u"mnRestoreBackup"_s})
        Enable(name, true);
}

void MainWindow::BuildScopeMenus()
{
    buildScopeMenus(0);
}

void MainWindow::scpList_Changed(qint32 ID, ChangeAction Action)
{
    // A deleted disposition is still in the list while its event runs.
    buildScopeMenus(Action == ChangeAction::Deleted ? ID : 0);
}

void MainWindow::buildScopeMenus(qint32 leaving)
{
    QMenu* estates = m_menus.value(u"estates"_s);
    QMenu* requests = m_menus.value(u"requests"_s);
    estates->clear();
    requests->clear();
    const ScopeCatalogue& scopes = ScopeList();
    for (int i = 1; i <= scopes.ListCount(); ++i) {
        const ScopeItemPtr scope = scopes.List(i);
        if (scope->ID == leaving)
            continue;
        const QString quoted = u"\""_s + scope->ScopeName(u"GR"_s) + u"\""_s;
        QAction* e = estates->addAction(u"Ακίνητα με δάθεση "_s + quoted);
        e->setObjectName(scope->Key());
        e->setData(scope->ID);
        QAction* r = requests->addAction(u"Ζητήσεις με δάθεση "_s + quoted);
        r->setObjectName(scope->Key());
        r->setData(scope->ID);
    }
}

void MainWindow::UpdateUserInfo()
{
    if (AwaitingLogin() && !CurrentUser.UserName.isEmpty()) {
        const QHash<QAction*, bool> held = std::exchange(m_heldForLogin, {});
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            it.key()->setEnabled(it.value());
    }
    QAction* logoutItem = item(u"mnLogout"_s);
    logoutItem->setText(u"Α&ποσύνδεση "_s + CurrentUser.UserName);
    logoutItem->setData(CurrentUser.UserName);
    Enable(u"publish"_s, CurrentUser.CanPublish);
    Enable(u"mnWebSync"_s, CurrentUser.CanPublish);
    Enable(u"mnRestoreBackup"_s, CurrentUser.IsAdmin);
}

void MainWindow::ShowNameDays()
{
    if (settings().ViewCelebrations != 1) {
        m_panel1->setText(noticeText());
        return;
    }
    try {
        const QDate today = Today();
        const QStringList names = CalendarStore::SortedNamesOn(today.day(), today.month());
        m_panel1->setText(names.isEmpty() ? u"Δεν βρέθηκαν εορτές για σήμερα."_s
                                          : u"Σήμερα γορτάζουν: "_s + names.join(u", "_s).trimmed());
        QCoreApplication::processEvents();
    } catch (...) {
        m_panel1->setText(noticeText());
    }
}

void MainWindow::ShowHiddenChanged(bool State)
{
    m_panel2->setVisible(State);
    settings().ShowHidden = State;
    DBEvents.RaiseVisEvent();
}

void MainWindow::logout()
{
    QStringList open = CurrentUser.LogoutBlockers();
    if (open.isEmpty())
        open = CloseForLogout();
    if (!open.isEmpty()) {
        // Client windows hold the logout back too: the message names what to close.
        MsgBox(u"Για να συνδεθείτε με διαφορετικό χρήστη θα πρέπει να κλείσετε όλες τις φόρμες που\n"
               "σχετίζονται με ακίνητα, ζητήσεις ή συνεργάτες."_s
                   + u"\n\nΑνοιχτές φόρμες:\n"_s + open.join(u'\n'),
               MsgIcon::Information);
        return;
    }
    if (CurrentUser.Login())
        UpdateUserInfo();
}

bool MainWindow::webSettingsComplete()
{
    const QString where = u"\"Βοηθήματα -> Επιλογές\"."_s;
    if (settings().WebServer.isEmpty()) {
        MsgBox(u"Δεν έχετε ορίσει την διεύθυνση του διακομιστή (server) που θα δημοσιεύονται\n"
               "οι αγγελίες των ακινήτων σας.\n"
               "Για να ορίσετε την διεύθυνση, από το κεντρικό μενού επιλέξτε\n"_s
                   + where,
               MsgIcon::Information, MsgButtons::Ok, kNoticeCaption);
        return false;
    }
    if (settings().WebPassword.isEmpty() || settings().WebUserName.isEmpty()) {
        MsgBox(u"Δεν έχετε ορίσει όνομα χρήστη ή συνθηματικό για την ασφαλή σύνδεση με τον διακομισή (server).\n"
               "Για να ορίσετε αυτά τα στοιχεία, από το κεντρικό μενού επιλέξτε "_s
                   + where,
               MsgIcon::Information, MsgButtons::Ok, kNoticeCaption);
        return false;
    }
    return true;
}

void MainWindow::OpenWebPublish()
{
    if (webSettingsComplete() && CurrentUser.CanPublish)
        WebPublishWindow::shared()->PublishItem({}, WebTable::Objects);
}

void MainWindow::OpenWebSync()
{
    if (webSettingsComplete() && CurrentUser.CanPublish)
        WebSyncWindow(this).exec();
}

void MainWindow::StartReminder()
{
    const QString program = u"Brinomel"_s;
    if (!StartProcess(AppFolder() + program))
        MsgBox(u"Το πρόγραμμα \""_s + program + u"\" δεν βρέθηκε."_s, MsgIcon::Warning);
}

void MainWindow::showTranslations()
{
    if (LangList().ListCount() == 1) {
        MsgBox(u"Αυτή η επιλογή λειτουργεί μόνο στην περίπτωση που έχετε ορίσει παραπάνω από μια\n"
               "γλώσσες στο web site σας."_s,
               MsgIcon::Information);
        return;
    }
    ItemLanguagesDialog(this).exec();
}

void MainWindow::toggleAutorun()
{
    QAction* toggle = item(u"mnOpenOnWinStartup"_s);
    if (settings().AutorunReminder == 0) {
        // The entry may be there from an earlier run; one that could not be made (a program folder
        // the entry cannot hold was refused with a message) leaves the item as it was.
        if (!SetReminderAutorun(true) && !ReminderAutorunOn())
            return;
        toggle->setText(u"Απενεργοποίηση από την Εκκίνηση των Windows"_s);
        settings().AutorunReminder = 1;
    } else {
        SetReminderAutorun(false);
        toggle->setText(u"Ενεργοποίηση σε κάθε Εκκίνηση των Windows"_s);
        settings().AutorunReminder = 0;
    }
}

void MainWindow::rebuildWindowList()
{
    QMenu* list = m_menus.value(u"mnWinList"_s);
    list->clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows.at(i);
        QAction* entry = list->addAction(u"&%1 %2"_s.arg(i + 1).arg(window->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(window == m_mdi->activeSubWindow());
        connect(entry, &QAction::triggered, m_mdi, [this, window] { m_mdi->setActiveSubWindow(window); });
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && item(u"mnLogout"_s)->data().toString().isEmpty())
        UpdateUserInfo();
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded) {
        m_unloaded = true;
        Unload();
    }
    event->accept();
}

void MainWindow::Unload()
{
    if (settings().LanOnline)
        DisconnectFromMainDatabase();

    ignoringFailures([this] {
        const QList<QWidget*> windows = WindowRegistry::Windows();
        // Last loaded first; a window that refuses stays and the shut-down goes on.
        for (qsizetype i = windows.size() - 1; i >= 0; --i)
            if (windows.at(i) != this)
                ignoringFailures([&] { closeWindow(windows.at(i)); });
    });
    ignoringFailures([this] {
        disconnect(&ScopeList(), &ScopeCatalogue::Changed, this, &MainWindow::scpList_Changed);
        // The languages stay loaded to the end of the run.
        ScopeList().Clear();
        LocList().Clear();
        TypeList().Clear();
    });
    ignoringFailures([this] { SaveIniSettings(isMaximized()); });
    ignoringFailures([] { CloseDatabases(); });
}
