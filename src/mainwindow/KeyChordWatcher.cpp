#include "mainwindow/KeyChordWatcher.h"
#include "platform/desktop/AppServices.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

AppKeyState::AppKeyState(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

AppKeyState::~AppKeyState()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QPoint AppKeyState::CursorPos() const
{
    return QCursor::pos();
}

bool AppKeyState::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (auto* key = static_cast<QKeyEvent*>(event); key->key() != 0 && key->key() != Qt::Key_unknown)
            m_down.insert(key->key());
        break;
    case QEvent::KeyRelease:
        if (auto* key = static_cast<QKeyEvent*>(event); !key->isAutoRepeat())
            m_down.remove(key->key());
        break;
    case QEvent::ApplicationDeactivate:
        // The releases of keys let go in another program never reach us.
        m_down.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

KeyChordWatcher::KeyChordWatcher(QWidget* parent, std::shared_ptr<KeyStateSource> keys)
    : QWidget(parent), m_keys(std::move(keys)),
      KBTimer(new QTimer(this)), DelayTimer(new QTimer(this)), KBStateTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("Kbrd"));
    setFixedSize(16, 16);
    if (!m_keys)
        m_keys = std::make_shared<AppKeyState>();
    // Named, so that a test can step them one by one.
    KBTimer->setObjectName(QStringLiteral("KBTimer"));
    DelayTimer->setObjectName(QStringLiteral("DelayTimer"));
    KBStateTimer->setObjectName(QStringLiteral("KBStateTimer"));
    KBTimer->setInterval(50);
    DelayTimer->setInterval(500);
    KBStateTimer->setInterval(10);
    connect(KBTimer, &QTimer::timeout, this, &KeyChordWatcher::pollChord);
    connect(DelayTimer, &QTimer::timeout, this, &KeyChordWatcher::pauseEnded);
    connect(KBStateTimer, &QTimer::timeout, this, &KeyChordWatcher::watchIdle);
}

void KeyChordWatcher::Initialize()
{
    m_state = false;
    KBTimer->start();
}

void KeyChordWatcher::pollChord()
{
    for (int key : ChordKeys)
        if (!m_keys->IsKeyDown(key))
            return;
    m_state = !m_state;
    DelayTimer->start();
    KBTimer->stop();
    m_idleCount = 10;
    if (m_state)
        KBStateTimer->start();
    else
        KBStateTimer->stop();
    emit ShowHiddenChanged(m_state);
}

void KeyChordWatcher::pauseEnded()
{
    DelayTimer->stop();
    KBTimer->start();
}

void KeyChordWatcher::watchIdle()
{
    if (m_idleCount <= 0) {
        m_state = false;
        KBStateTimer->stop();
        emit ShowHiddenChanged(false);
        return;
    }
    const int minute = Now().time().minute();
    if (minute != m_lastMinute) {
        m_lastMinute = minute;
        --m_idleCount;
    }
    if (m_keys->AnyKeyDown())
        m_idleCount = 10;
    const QPoint cursor = m_keys->CursorPos();
    if (cursor != m_lastCursor) {
        m_lastCursor = cursor;
        m_idleCount = 10;
    }
}
