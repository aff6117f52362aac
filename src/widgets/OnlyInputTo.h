#pragma once
// While a job holds a transaction and lets the event loop turn for one window (the progress
// window's cancel, the wait for another station's lock), the rest of the program's input is
// dropped, as a modal window drops it, and its timers wait for their next round: no command can
// run inside the job's transaction. Painting goes through everywhere.

#include <QObject>
#include <QPointer>
#include <QWidget>

class OnlyInputTo final : public QObject
{
public:
    explicit OnlyInputTo(QWidget* window) : m_window(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Lets the events waiting for the window in, and paints, once.
    static void Yield(QWidget* window);

private:
    bool ofWindow(const QObject* o) const;
    QPointer<QWidget> m_window;
};
