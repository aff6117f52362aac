#pragma once
// The client and partner-agent editors as every window opens them.

#include <QString>

// A new client editor on every call; with ShowModal the client's id once it closes, else 0.
qint32 EditClient(qint32 ID, const QString& tabKey, bool ShowModal);
// The client card, modal, without its estates, requests and history tabs.
qint32 ViewClient(qint32 ID);
// The partner-agent editor, modal; the agent's id after it closes (0 for a new one not saved).
qint32 EditCoworker(qint32 ID);
