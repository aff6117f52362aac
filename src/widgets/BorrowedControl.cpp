#include "widgets/BorrowedControl.h"

#include <QAction>
#include <QWidget>

void BorrowedControl::Assign(const QString& key, QObject* control)
{
    Key = key;
    m_control = control;
    m_visible = Visible();
    // A hidden menu item reads as disabled whatever it was set to, and setting it disabled would keep
    // it so once shown: its own state is read as borrowing shows it, and given back before it hides.
    setVisible(true);
    m_enabled = Enabled();
}

void BorrowedControl::Terminate()
{
    writeEnabled(m_enabled);
    setVisible(m_visible);
    m_control = nullptr;
}

bool BorrowedControl::Visible() const
{
    if (auto* action = qobject_cast<QAction*>(m_control))
        return action->isVisible();
    // A widget's own state, not whether its window is on the screen.
    if (auto* widget = qobject_cast<QWidget*>(m_control))
        return !widget->isHidden();
    return m_control && m_control->property("visible").toBool();
}

void BorrowedControl::setVisible(bool value)
{
    if (auto* action = qobject_cast<QAction*>(m_control))
        action->setVisible(value);
    else if (auto* widget = qobject_cast<QWidget*>(m_control))
        widget->setVisible(value);
    else if (m_control)
        m_control->setProperty("visible", value);
}

bool BorrowedControl::Enabled() const
{
    if (auto* action = qobject_cast<QAction*>(m_control))
        return action->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(m_control))
        return !widget->testAttribute(Qt::WA_ForceDisabled);
    return m_control && m_control->property("enabled").toBool();
}

void BorrowedControl::writeEnabled(bool value)
{
    if (auto* action = qobject_cast<QAction*>(m_control))
        action->setEnabled(value);
    else if (auto* widget = qobject_cast<QWidget*>(m_control))
        widget->setEnabled(value);
    else if (m_control)
        m_control->setProperty("enabled", value);
}

void BorrowedControl::setEnabled(bool value)
{
    try {
        writeEnabled(value);
    } catch (...) {
    }
}
