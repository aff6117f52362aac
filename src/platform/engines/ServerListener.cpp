/*
 * Turns activity on a PostgreSQL connection's socket into Qt signals: a burst of pending notices
 * becomes one Notified, and a failed read closes the connection and emits Lost.
 */
#include "platform/engines/ServerListener.h"

#include <libpq-fe.h>

#include <QSocketNotifier>

ServerListener::ServerListener(pg_conn* conn) : m_conn(conn)
{
    m_notifier = new QSocketNotifier(qintptr(PQsocket(m_conn)), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ServerListener::readable);
}

ServerListener::~ServerListener()
{
    if (m_conn)
        PQfinish(m_conn);
}

void ServerListener::close()
{
    // The notifier stops before PQfinish closes the socket it watches.
    m_notifier->setEnabled(false);
    PQfinish(m_conn);
    m_conn = nullptr;
}

void ServerListener::readable()
{
    if (!m_conn)
        return;
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        close();
        emit Lost();
        return;
    }
    bool any = false;
    while (PGnotify* notice = PQnotifies(m_conn)) {
        // libpq hands over each PGnotify, so it is freed here.
        PQfreemem(notice);
        any = true;
    }
    if (any)
        emit Notified();
}
