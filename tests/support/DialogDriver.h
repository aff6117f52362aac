#pragma once
// Answers the modal dialogs a call under test opens: each handler runs once, on the next modal
// dialog of its type that is shown, in the order they were queued.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>

class DialogDriver : public QObject
{
public:
    DialogDriver()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    template <class T>
    void then(std::function<void(T*)> handler)
    {
        m_handlers.push_back([handler](QDialog* d) {
            T* t = qobject_cast<T*>(d);
            if (t)
                handler(t);
            return t != nullptr;
        });
    }

    int pending() const { return int(m_handlers.size()); }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool() || m_handlers.empty())
            return;
        dialog->setProperty("answered", true);
        auto handler = m_handlers.front();
        m_handlers.pop_front();
        // Every handler closes its dialog; one that failed half-way or met the wrong dialog leaves it
        // open, and it is ended here so the test fails instead of hanging.
        if (!handler(dialog) || dialog->isVisible())
            dialog->reject();
    }

    QTimer m_timer;
    std::deque<std::function<bool(QDialog*)>> m_handlers;
};
