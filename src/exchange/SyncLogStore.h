#pragma once
// The sends remembered for an undo: the stamp of each send the server accepted.

#include <QList>

class SyncLogStore
{
public:
    // Remembers a send; at most eleven are kept, the oldest going before the new one comes.
    static void Remember(qint64 stamp);
    // The stamps of the remembered sends, oldest first.
    static QList<qint64> Sends();
    // The send of that stamp, undone on the server, is no longer offered.
    static void Forget(qint64 stamp);
};
