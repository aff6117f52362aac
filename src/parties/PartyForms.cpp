#include "parties/PartyForms.h"
#include "platform/AppServices.h"
#include "platform/MsgBox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QWidget>

EnterMovesFocus::EnterMovesFocus(QWidget* window, const QString& except)
    : QObject(window), m_window(window), m_except(except)
{
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool EnterMovesFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool excepted = !m_except.isEmpty()
            && (watched->objectName() == m_except || (watched->parent() && watched->parent()->objectName() == m_except));
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !excepted) {
            QWidget* focus = m_window->focusWidget();
            if (focus && (m_except.isEmpty() || focus->objectName() != m_except)) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(focus, &tab);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void OpenWebAddress(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QString t = address.trimmed();
    const auto m = scheme.match(t);
    const QString s = m.hasMatch() ? m.captured(1).toLower() : QString();
    // "www.site.gr:8080" has no scheme: a port after a dotted name is not one.
    const bool hasScheme = m.hasMatch() && !s.contains(u'.');
    if (hasScheme && s != QLatin1String("http") && s != QLatin1String("https")) {
        MsgBox(QStringLiteral("Η διεύθυνση \"") + t + QStringLiteral("\" δεν είναι διεύθυνση ιστοσελίδας (http ή https)."),
               MsgIcon::Warning);
        return;
    }
    ShellOpen(hasScheme ? t : QStringLiteral("http://") + t);
}

void OpenMailAddress(const QString& address)
{
    ShellOpen(QStringLiteral("mailto:") + address.trimmed());
}
