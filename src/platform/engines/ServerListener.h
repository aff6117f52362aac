#pragma once
// A connection of its own to an office server that waits for the notices of one channel
// (LISTEN): the server tells it the moment a writer commits, so a station learns of a change
// without asking the server twice a second. Its socket is watched by the event loop.

#include <QObject>
#include <memory>

struct pg_conn;
class QSocketNotifier;

class ServerListener : public QObject
{
    Q_OBJECT

public:
    ~ServerListener() override;
    ServerListener(const ServerListener&) = delete;
    ServerListener& operator=(const ServerListener&) = delete;

    // False once the connection broke: no notice comes any more, and the owner listens again.
    bool IsListening() const { return m_conn != nullptr; }

signals:
    // One or more notices arrived; a burst of them is told once.
    void Notified();
    void Lost();

private:
    friend class Database;
    friend class ServerEngine;
    // Takes over conn, which already listens.
    explicit ServerListener(pg_conn* conn);
    void readable();
    void close();

    pg_conn* m_conn;
    QSocketNotifier* m_notifier = nullptr;
};
