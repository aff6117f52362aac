#pragma once
// The deletions a receive brought, as the window that asks the user about them reads them.

#include "core/ChangeKinds.h"

#include <QList>
#include <QString>
#include <QVariant>

class ReceivedDeletionStore
{
public:
    struct Deletion
    {
        ObjectKind kind = ObjectKind::Client;
        QString uid;
        QVariant id;     // of the record held here
        QString desc;    // the partner's description of it
    };
    // The received deletions that name a record held here; the others have nothing to delete.
    static QList<Deletion> HeldHere();
    // Every received deletion, carried out or not, leaves the received records.
    static void DiscardAll();
};
