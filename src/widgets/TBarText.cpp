/*
 * Wraps a line edit in a frame with two looks: flat with a thin line, or "hot" with a full panel.
 * The line edit's events pass through eventFilter, which switches the look on pointer and focus
 * events, offers key presses to the host through KeyDown and lets the window's shortcuts go first.
 * Without focus, the hot look lasts until FocusTimer's polling finds the pointer gone; with focus,
 * it lasts until the focus leaves.
 */
#include "widgets/TBarText.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

TBarText::TBarText(QWidget* parent)
    : QFrame(parent), txtText(new QLineEdit(this)), shpBorder(new QFrame(this)), FocusTimer(new QTimer(this))
{
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setFrame(false);
    txtText->installEventFilter(this);
    shpBorder->setObjectName(QStringLiteral("shpBorder"));
    shpBorder->setFrameShape(QFrame::Box);
    shpBorder->setLineWidth(1);
    QPalette shadow = shpBorder->palette();
    // A plain box frame is drawn in the WindowText colour, so this is what makes the line dark
    // grey instead of text-coloured.
    shadow.setColor(QPalette::WindowText, shadow.color(QPalette::Dark));
    shpBorder->setPalette(shadow);
    shpBorder->setAttribute(Qt::WA_TransparentForMouseEvents);
    shpBorder->lower();
    FocusTimer->setObjectName(QStringLiteral("FocusTimer"));
    FocusTimer->setInterval(50);
    connect(FocusTimer, &QTimer::timeout, this, &TBarText::checkPointer);
    connect(txtText, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Emptying the box, or leaving only blanks in it, raises nothing, so a host can't learn
        // from Change that a search was cleared. A setText call with real text does raise it.
        if (!text.trimmed().isEmpty())
            emit Change();
    });
    setFocusProxy(txtText);
    setHot(false);
}

QString TBarText::Text() const
{
    return txtText->text();
}

void TBarText::setText(const QString& text)
{
    txtText->setText(text);
}

void TBarText::setAccessibleName(const QString& name)
{
    QWidget::setAccessibleName(name);
    txtText->setAccessibleName(name);
}

QSize TBarText::sizeHint() const
{
    // Room for the text and the border of either state.
    return txtText->sizeHint() + QSize(4, 4);
}

void TBarText::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layOut();
}

void TBarText::setHot(bool hot)
{
    m_hot = hot;
    // The frame shape changes the frame's width and with it contentsRect(), so layOut has to run
    // afterwards.
    setFrameShape(hot ? QFrame::StyledPanel : QFrame::NoFrame);
    layOut();
}

void TBarText::layOut()
{
    const QRect inner = contentsRect();
    if (m_hot) {
        shpBorder->hide();
        txtText->setGeometry(inner);
    } else {
        shpBorder->setGeometry(inner);
        shpBorder->show();
        // One pixel is left free on each side for the line: a 100 by 20 inside gives a 98 by 18
        // text box at offset 1, 1.
        txtText->setGeometry(inner.adjusted(1, 1, -1, -1));
    }
}

void TBarText::checkPointer()
{
    // With the focus in the box the hot look stays, wherever the pointer is.
    if (!m_hot || m_hasFocus)
        return;
    // The edges count as inside.
    const QRect area(mapToGlobal(QPoint(0, 0)), QSize(width() + 1, height() + 1));
    if (!area.contains(QCursor::pos()))
        setHot(false);
    if (!m_hot)
        FocusTimer->stop();
}

// The host answers through the reference, so its slot must run directly, before emit returns. An
// unchanged code lets the original key go on to the line edit, 0 drops it, and another code is
// sent in its place.
bool TBarText::keyDown(QKeyEvent* event)
{
    int keyCode = event->key();
    emit KeyDown(keyCode);
    if (keyCode == event->key())
        return false;
    if (keyCode != 0) {
        // Codes 0x20 to 0x7e carry their own character, so 0x41 types "A"; other keys, such as the
        // arrows, work by code with no text.
        const QString text = keyCode >= 0x20 && keyCode < 0x7f ? QString(QChar(keyCode)) : QString();
        QKeyEvent changed(QEvent::KeyPress, keyCode, event->modifiers(), text);
        // sendEvent comes back through eventFilter at once; without the flag the new key would be
        // offered to the host again, and a host that changes it each time would never end.
        m_resending = true;
        QApplication::sendEvent(txtText, &changed);
        m_resending = false;
    }
    return true;
}

bool TBarText::windowHasShortcut(const QKeyEvent* key) const
{
    // Keys without Ctrl or Alt belong to typing, so they skip the search through the window's
    // actions.
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : window()->findChildren<QAction*>())
        if (action->isEnabled() && action->shortcuts().contains(pressed))
            return true;
    return false;
}

bool TBarText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != txtText)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        // Under focus the timer must stay off, and an already hot box needs no new layout for each
        // mouse move.
        if (!m_hasFocus && !m_hot) {
            setHot(true);
            FocusTimer->start();
        }
        break;
    case QEvent::FocusIn:
        m_hasFocus = true;
        FocusTimer->stop();
        setHot(true);
        if (!txtText->text().isEmpty())
            txtText->selectAll();
        break;
    case QEvent::FocusOut:
        m_hasFocus = false;
        // The box goes flat even with the pointer still over it; the next mouse move makes it hot
        // again.
        setHot(false);
        FocusTimer->stop();
        break;
    case QEvent::ShortcutOverride:
        // The box would keep Ctrl+A and its like for itself; a command of the window under that key
        // (a list's "new" among them) goes first, as it does from the list.
        if (windowHasShortcut(static_cast<QKeyEvent*>(event))) {
            // Left unaccepted, the key goes on to Qt's shortcut handling; returning true keeps the
            // line edit from seeing the event and claiming it.
            event->ignore();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (!m_resending)
            return keyDown(static_cast<QKeyEvent*>(event));
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
