#include "mainwindow/SplashScreen.h"
#include "core/User.h"
#include "core/Icons.h"
#include "mainwindow/MainWindow.h"
#include "platform/desktop/AppServices.h"
#include "platform/basics/ProgramVersion.h"
#include "platform/desktop/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kShownMs = 3000;
// How often a splash whose time is up looks again whether the question in front of it has gone.
constexpr int kWaitMs = 100;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, qreal pointSize, bool bold,
                  Qt::Alignment align, const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(align);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}
} // namespace

// Not kept above every window: a question or warning of the start-up must show in front of it. The
// start-up raises it over the main window instead.
SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    WindowRegistry::Register(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(6885), twips(3270));
    setFocusPolicy(Qt::StrongFocus);
    m_picture = SplashPicture(size());

    const int w = width(), h = height();
    Label1 = makeLabel(this, "Label1", QStringLiteral("Διαχείριση Κτηματομεσιτικού Γραφείου"), 9.75, false,
                       Qt::AlignCenter, QColor(0xe9, 0xf1, 0xfb));
    Label1->setGeometry(0, int(h * 0.50), w, int(h * 0.10));
    lblVersion = makeLabel(this, "lblVersion", QStringLiteral("Έκδοση ") + ProgramVersion(), 12, true,
                           Qt::AlignCenter, Qt::white);
    lblVersion->setGeometry(0, int(h * 0.60), w, int(h * 0.12));
    lblCompany = makeLabel(this, "lblCompany", QStringLiteral("© 2000-%1 Tarnek").arg(Today().year()), 8.25, true,
                           Qt::AlignRight | Qt::AlignVCenter, Qt::white);
    lblCompany->setGeometry(0, int(h * 0.86), w - twips(180), int(h * 0.10));
    // The maker's notice takes its clicks without closing the window.
    lblCompany->installEventFilter(this);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormTimer = new QTimer(this);
    FormTimer->setObjectName(QStringLiteral("FormTimer"));
    FormTimer->setInterval(kShownMs);
    FormTimer->setSingleShot(true);
    connect(FormTimer, &QTimer::timeout, this, &SplashScreen::FormTimer_Timer);
    FormTimer->start();
}

void SplashScreen::StartUpFinished()
{
    m_startUpDone = true;
    if (m_timeUp)
        FormTimer_Timer();
}

void SplashScreen::FormTimer_Timer()
{
    // Its three seconds count from when it could first be seen: the start-up work done before the
    // event loop first runs would otherwise eat them.
    if (m_firstPaint.isValid()) {
        const qint64 seen = m_firstPaint.msecsTo(Now());
        if (seen >= 0 && seen < kShownMs) {
            FormTimer->start(int(kShownMs - seen));
            return;
        }
    }
    m_timeUp = true;
    // The login reads the users of the databases that the start-up opens (a splash closed earlier
    // logged in the fallback user), and a question or warning of the start-up stays answerable.
    if (!m_startUpDone)
        return;
    if (QApplication::activeModalWidget()) {
        FormTimer->start(kWaitMs);
        return;
    }
    close();
}

void SplashScreen::paintEvent(QPaintEvent*)
{
    if (!m_firstPaint.isValid())
        m_firstPaint = Now();
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void SplashScreen::mousePressEvent(QMouseEvent*)
{
    close();
}

void SplashScreen::keyPressEvent(QKeyEvent*)
{
    close();
}

bool SplashScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblCompany && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        return true;
    return QWidget::eventFilter(watched, event);
}

void SplashScreen::closeEvent(QCloseEvent* event)
{
    // The login can run a dialog loop, in which the timer or a click would close us again.
    if (m_closing) {
        event->ignore();
        return;
    }
    m_closing = true;
    FormTimer->stop();
    hide();
    if (!CurrentUser.LoginDefault())
        AppExit(0);
    // The main window may already be the active one, and no activation would then show the user.
    if (auto* main = qobject_cast<MainWindow*>(WindowRegistry::Find(QStringLiteral("frmMain"))))
        main->UpdateUserInfo();
    event->accept();
}
