#pragma once
// The main window: the menus and the toolbar through which every command is reached, the
// child-window area, and the status bar with today's name days and the show-hidden indicator.
// Its unload is the program's shut-down.

#include "core/ChangeKinds.h"
#include "core/Settings.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class QToolButton;
class KeyChordWatcher;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Reads the options, builds the run-time menus and gates the commands.
    void Load();
    // A menu item, sub-menu or toolbar button by its design name; nullptr when there is none.
    QAction* item(const QString& name) const;
    QMenu* menu(const QString& name) const;
    QMdiArea* mdiArea() const { return m_mdi; }
    QLabel* panel(int index) const;

    // Writes today's name days, or the program's notice, into the status bar.
    void ShowNameDays();
    void UpdateUserInfo();
    void OpenWebPublish();
    void OpenWebSync();
    void StartReminder();
    void Enable(const QString& name, bool enabled);
    // A login is still to come (the splash logs in as it closes): the commands that act for a user
    // stay disabled until UpdateUserInfo finds one logged in.
    void AwaitLogin();
    bool AwaitingLogin() const { return !m_heldForLogin.isEmpty(); }

public slots:
    void ShowHiddenChanged(bool State);
    void BuildScopeMenus();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void scpList_Changed(qint32 ID, ChangeAction Action);
    // The drop-downs without the disposition `leaving` (0: all of them).
    void buildScopeMenus(qint32 leaving);
    void routeCommands();
    void route(const QString& name, std::function<void()> command);
    void lockDown();
    void rebuildWindowList();
    void Unload();
    void toggleAutorun();
    void showTranslations();
    void logout();
    bool webSettingsComplete();

    KeyChordWatcher* Kbrd = nullptr;
    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_panel1 = nullptr;
    QLabel* m_panel2 = nullptr;
    QHash<QString, QAction*> m_items;
    QHash<QString, QMenu*> m_menus;
    bool m_unloaded = false;
    // The commands held for the login, each with the state it takes once a user is logged in.
    QHash<QAction*, bool> m_heldForLogin;
    WorkgroupMenuHandler m_previousWorkgroupHandler;
};
