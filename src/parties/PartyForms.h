#pragma once
// What the client and partner-agent editors share: Enter moves to the next control, and the web
// address of a partner agent opens only as a web page.

#include <QObject>
#include <QString>

class QWidget;

// Turns Enter into a move to the next control in every child of the window but the one named `except`
// (none when empty).
class EnterMovesFocus : public QObject
{
public:
    EnterMovesFocus(QWidget* window, const QString& except);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QString m_except;
};

// Opens a typed web address: http or https, or none ("www.…" reads as http); anything else is refused
// with a message.
void OpenWebAddress(const QString& address);
// Opens the mail program on a plain address.
void OpenMailAddress(const QString& address);
