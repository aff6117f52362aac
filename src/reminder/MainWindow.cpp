#include "reminder/MainWindow.h"
#include "reminder/AlarmWindow.h"
#include "reminder/ReminderIcons.h"
#include "platform/desktop/AppServices.h"
#include "platform/network/ProgramLink.h"
#include "platform/basics/ProgramVersion.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace reminder {

namespace {

// "Version ", the major number, "." and the minor and revision numbers run together: 4.0.3 reads
// "Version 4.03".
QString versionText()
{
    const VersionNumber v = ProgramVersionNumber();
    return QStringLiteral("Version %1.%2%3").arg(v.major).arg(v.minor).arg(v.revision);
}

QLabel* splashLabel(QWidget* parent, const QString& name, const QString& text, const QRect& twipRect)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setGeometry(twips(twipRect.x()), twips(twipRect.y()), twips(twipRect.width()), twips(twipRect.height()));
    return label;
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// Where the menu is reached when the desktop offers no notification area. It stays for the
// program's life: closing it only minimises it, as the program ends through its exit button.
class StandInWindow : public QWidget
{
public:
    explicit StandInWindow(const QList<QAction*>& actions)
    {
        setObjectName(QStringLiteral("StandIn"));
        setWindowTitle(QStringLiteral("Brinomel"));
        setWindowIcon(ProgramIcon());
        auto* layout = new QVBoxLayout(this);
        for (QAction* action : actions) {
            auto* button = new QToolButton(this);
            button->setDefaultAction(action);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            layout->addWidget(button);
        }
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (!event->spontaneous())
            return;
        event->ignore();
        showMinimized();
    }
};

} // namespace

MainWindow::MainWindow(Database& db, ProgramLink& link) : m_link(link), m_checker(db)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Brinomel"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(4650), twips(1320));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    lblAppName = splashLabel(this, QStringLiteral("lblAppName"), QStringLiteral("Brinomel"), QRect(660, 30, 3855, 315));
    QFont title(QStringLiteral("Tahoma"));
    title.setPointSize(12);
    title.setBold(true);
    lblAppName->setFont(title);
    setTextColour(lblAppName, QColor(0, 0, 192));
    lblVersion = splashLabel(this, QStringLiteral("lblVersion"),
                             versionText(),
                             QRect(660, 360, 3855, 225));
    splashLabel(this, QStringLiteral("Label3"), QStringLiteral("Ειδοποιεί για τις υπενθυμίσεις και τα ραντεβού σας"),
                QRect(660, 630, 3855, 435));
    QLabel* owner = splashLabel(this, QStringLiteral("Label4"), QStringLiteral("Με την επιφύλαξη παντός δικαιώματος."),
                                QRect(720, 1080, 3765, 195));
    setTextColour(owner, QColor(192, 0, 0));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(ProgramPicture(twips(480)));
    picture->setGeometry(twips(240), twips(330), twips(480), twips(480));

    mnFile = new QMenu(QStringLiteral("File"), this);
    mnFile->setObjectName(QStringLiteral("mnFile"));
    mnState = mnFile->addAction(QStringLiteral("&Παύση ελέγχου υπενθυμίσεων"));
    mnState->setObjectName(QStringLiteral("mnState"));
    mnState->setCheckable(true);
    mnFile->addSeparator()->setObjectName(QStringLiteral("mnSep"));
    mnShowAll = mnFile->addAction(QStringLiteral("&Εμφάνιση ανοικτών υπενθυμίσεων"));
    mnShowAll->setObjectName(QStringLiteral("mnShowAll"));
    mnHideAll = mnFile->addAction(QStringLiteral("&Απόκρυψη ανοικτών υπενθυμίσεων"));
    mnHideAll->setObjectName(QStringLiteral("mnHideAll"));
    mnFile->addSeparator()->setObjectName(QStringLiteral("mnSep1"));
    mnExit = mnFile->addAction(QStringLiteral("Έ&ξοδος"));
    mnExit->setObjectName(QStringLiteral("mnExit"));
    connect(mnState, &QAction::toggled, &m_checker, &AppointmentChecker::SetPaused);
    connect(mnShowAll, &QAction::triggered, this, &MainWindow::ShowAll);
    connect(mnHideAll, &QAction::triggered, this, &MainWindow::HideAll);
    connect(mnExit, &QAction::triggered, this, &MainWindow::Unload);

    TrayWatch.setInterval(5000);
    connect(&TrayWatch, &QTimer::timeout, this, &MainWindow::LookForTray);
    LookForTray();
    if (!m_tray)
        TrayWatch.start();
    UpdateAlarmMenus();

    connect(&m_checker, &AppointmentChecker::AlarmDue, this, &MainWindow::ShowAlarm);
    m_checker.Start();
    SplashTimer.setSingleShot(true);
    SplashTimer.setInterval(2000);
    connect(&SplashTimer, &QTimer::timeout, this, &MainWindow::SplashDone);
    SplashTimer.start();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::Unload);

    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow()
{
    CloseAllAlarms();
}

std::function<bool()>& MainWindow::TrayAvailable()
{
    static std::function<bool()> available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return available;
}

void MainWindow::LookForTray()
{
    if (m_tray || m_unloaded || !TrayAvailable()())
        return;
    TrayWatch.stop();
    m_tray = new QSystemTrayIcon(ProgramIcon(), this);
    m_tray->setToolTip(QStringLiteral("Υπενθύμιση Ραντεβού"));
    m_tray->setContextMenu(mnFile);
    connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::IconActivated);
    m_tray->show();
    m_standIn.reset();
}

void MainWindow::SplashDone()
{
    hide();
    if (m_tray || m_unloaded)
        return;
    m_standIn = std::make_unique<StandInWindow>(QList<QAction*>{mnState, mnShowAll, mnExit});
    m_standIn->adjustSize();
    PlaceInCorner(m_standIn.get());
    m_standIn->show();
    // An alarm of the first check, shown with the splash, moves up out of its way.
    for (AlarmWindow* alarm : std::as_const(m_openAlarms))
        if (alarm)
            PlaceAlarm(alarm);
}

void MainWindow::IconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        mnFile->popup(QCursor::pos());
        break;
    case QSystemTrayIcon::Context:
        // The notification area shows the icon's context menu itself.
        if (!m_tray)
            mnFile->popup(QCursor::pos());
        break;
    case QSystemTrayIcon::DoubleClick:
        // Also when the menu item is disabled: with nothing open it changes nothing.
        HideAll();
        break;
    default:
        break;
    }
}

void MainWindow::PlaceInCorner(QWidget* window, std::optional<int> above)
{
    // In the corner by the notification area, where no program has its menus (they are at the top
    // of their windows or of the screen), a little in from the edges. A frame the window manager has
    // not put round the window yet is allowed for, so that it does not end off the screen.
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect room = s->availableGeometry();
    constexpr int margin = 16;
    QSize outer = window->frameGeometry().size();
    if (!window->windowFlags().testFlag(Qt::FramelessWindowHint) && outer == window->size())
        outer += QSize(2 * 4, 32 + 4);
    const int bottom = std::min(room.bottom() + 1 - margin, above.value_or(room.bottom() + 1));
    window->move(std::max(room.left(), room.right() + 1 - outer.width() - margin), std::max(room.top(), bottom - outer.height()));
}

void MainWindow::PlaceAlarm(QWidget* alarm) const
{
    // Above the stand-in window, whose buttons stay within reach.
    if (m_standIn && m_standIn->isVisible() && !m_standIn->isMinimized())
        PlaceInCorner(alarm, m_standIn->frameGeometry().top() - 8);
    else
        PlaceInCorner(alarm);
}

void MainWindow::ShowAlarm(const DueAlarm& alarm)
{
    const QString dateText = AlarmDateText(alarm.app_date, alarm.app_time);
    const QString key = QStringLiteral("ID") + QString::number(alarm.app_id);
    if (m_openAlarms.isEmpty()) {
        auto* window = new AlarmWindow(m_checker);
        window->SetTag(key);
        window->SetRemind(alarm.app_id, alarm.app_type, dateText, alarm.app_subject, alarm.app_notes, alarm.row_version);
        connect(window, &AlarmWindow::SwitchedOff, this, &MainWindow::UpdateAppointments);
        connect(window, &AlarmWindow::Unloaded, this, &MainWindow::RemoveAlarmForm);
        PlaceAlarm(window);
        window->show();
        window->raise();
        m_openAlarms.append(window);
        UpdateAlarmMenus();
        return;
    }
    // One alarm at a time. Its appointment moved while it was open: the stale window goes, and the
    // new time gets its own window at a later check.
    AlarmWindow* first = m_openAlarms.first();
    if (first && first->Tag() == key && first->DateText() != dateText)
        first->CloseForm();
}

bool MainWindow::RemoveAlarmForm(const QString& key)
{
    for (int i = 0; i < m_openAlarms.size(); ++i) {
        if (m_openAlarms.at(i) && m_openAlarms.at(i)->Tag() == key) {
            m_openAlarms.removeAt(i);
            UpdateAlarmMenus();
            return true;
        }
    }
    return false;
}

void MainWindow::UpdateAppointments()
{
    m_link.SetItem(ReminderLink::Item, QStringLiteral("UPDATE"));
    m_link.SetItem(ReminderLink::Item, QString());
}

QList<AlarmWindow*> MainWindow::OpenAlarms() const
{
    QList<AlarmWindow*> windows;
    for (const auto& window : m_openAlarms)
        if (window)
            windows << window.data();
    return windows;
}

void MainWindow::ShowAll()
{
    for (AlarmWindow* window : OpenAlarms()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
    }
}

void MainWindow::HideAll()
{
    for (AlarmWindow* window : OpenAlarms())
        window->hide();
}

void MainWindow::UpdateAlarmMenus()
{
    const bool any = !m_openAlarms.isEmpty();
    mnShowAll->setEnabled(any);
    mnHideAll->setEnabled(any);
}

void MainWindow::CloseAllAlarms()
{
    // Each window leaves the collection as it unloads; their reminders stay on for the next start.
    for (qsizetype n = m_openAlarms.size(); n > 0; --n) {
        if (m_openAlarms.isEmpty())
            break;
        if (AlarmWindow* first = m_openAlarms.first())
            first->CloseForm();
        else
            m_openAlarms.removeFirst();
    }
    m_openAlarms.clear();
}

void MainWindow::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_checker.SetPaused(true);
    SplashTimer.stop();
    CloseAllAlarms();
    if (m_tray)
        m_tray->hide();
    if (m_standIn)
        m_standIn->hide();
    hide();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The splash's close box only hides it; the program ends through its exit command or when the
    // session ends, which closes every window without the user.
    if (event->spontaneous() && !m_unloaded) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
    Unload();
}

} // namespace reminder
