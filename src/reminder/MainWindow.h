#pragma once
// Brinomel's main window: the splash of the first two seconds, then the notification-area icon with
// its menu, the minute check, the open alarm windows and the link that tells Orvalis of a
// switched-off reminder.

#include "reminder/AppointmentChecker.h"

#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Database;
class ProgramLink;
class QAction;
class QLabel;
class QMenu;

namespace reminder {

class AlarmWindow;

class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow(Database& db, ProgramLink& link);
    ~MainWindow() override;

    // Takes the alarm window under key out of OpenAlarms; false when it is not there.
    bool RemoveAlarmForm(const QString& key);
    // Tells every linked Orvalis that the appointments changed: "UPDATE", then the empty text.
    void UpdateAppointments();
    // Ends the program: the open alarms close with their reminders left on, the icon goes.
    void Unload();

    QList<AlarmWindow*> OpenAlarms() const;
    AppointmentChecker& Checker() { return m_checker; }
    QMenu* FileMenu() const { return mnFile; }
    // Where the menu is reached when the desktop has no notification area.
    QWidget* StandIn() const { return m_standIn.get(); }
    // The notification icon's mouse reports.
    void IconActivated(QSystemTrayIcon::ActivationReason reason);
    // The splash timer's event: the splash goes, and only the icon (or its stand-in) stays.
    void SplashDone();
    // The notification area may come after the program (a desktop still starting): it is looked
    // for again every few seconds, and the icon takes the stand-in's place once there is one.
    void LookForTray();
    QSystemTrayIcon* TrayIcon() const { return m_tray; }
    // Whether the desktop shows a notification area now; tests put a desktop of their own here.
    static std::function<bool()>& TrayAvailable();
    // Puts a window in the bottom-right corner of the screen's room; with `above`, its bottom no
    // lower than that.
    static void PlaceInCorner(QWidget* window, std::optional<int> above = std::nullopt);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowAlarm(const DueAlarm& alarm);
    void PlaceAlarm(QWidget* alarm) const;
    void CloseAllAlarms();
    void UpdateAlarmMenus();
    void ShowAll();
    void HideAll();

    ProgramLink& m_link;
    AppointmentChecker m_checker;
    QList<QPointer<AlarmWindow>> m_openAlarms;
    QTimer SplashTimer;
    QTimer TrayWatch;
    bool m_unloaded = false;
    QMenu* mnFile;
    QAction* mnState;
    QAction* mnShowAll;
    QAction* mnHideAll;
    QAction* mnExit;
    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<QWidget> m_standIn;
    QLabel* lblAppName;
    QLabel* lblVersion;
};

} // namespace reminder
