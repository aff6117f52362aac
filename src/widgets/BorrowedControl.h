#pragma once
// One borrowed control, a menu item or toolbar button (QAction) or a widget, with the Visible and
// Enabled it had when it was borrowed. Any other object is reached through its "visible" and
// "enabled" properties.

#include <QObject>
#include <QPointer>
#include <QString>

class BorrowedControl
{
public:
    QString Key;

    // Takes the control and shows it.
    void Assign(const QString& key, QObject* control);
    // Gives the control back its remembered Enabled, then Visible, and lets it go.
    void Terminate();

    bool Visible() const;
    void setVisible(bool value);
    bool Enabled() const;
    // Errors the control raises are ignored.
    void setEnabled(bool value);

private:
    void writeEnabled(bool value);

    // A control destroyed while borrowed (its window closed first) is simply no longer there.
    QPointer<QObject> m_control;
    bool m_visible = false;
    bool m_enabled = false;
};
