#pragma once
// What the send window and its add-by-date dialog read: the deletions waiting for the partners, a
// record as the window lists it, the records that an estate or a request brings along, and the
// records changed on one day.

#include "core/ChangeKinds.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class QDate;

class SyncPostStore
{
public:
    // A local deletion not yet sent to the partners.
    struct PendingDeletion
    {
        ObjectKind kind = ObjectKind::Client;
        QString uid;
        QVariant id;
        QString desc;
    };
    static QList<PendingDeletion> PendingDeletions();

    // A record as the window lists it: the texts of its line and the uid of the record it hangs under
    // (an estate's or a request's client, a type's or a location's parent, the estate of a history
    // entry or a picture).
    struct Listed
    {
        QString uid;
        QString parentUid;
        QString name;          // a person's whole name, a type's or location's stored name, a picture's description
        QString code;          // an estate's or request's code; the estate's, for a history entry
        qint32 scope = 0;
        qint32 type = 0;
        QString day, time;     // of a history entry, in the text forms they were written in
    };
    // Nothing when the record is not there or the window does not send its kind.
    static std::optional<Listed> Find(ObjectKind kind, qint32 id);

    enum class Relation { EstateOwner, EstateClient, EstateAgents, EstateImages, EstateHistory, RequestClient };
    // The ids the record of that id brings along, 0 where it names none.
    static QList<qint32> Related(Relation relation, qint32 id);

    // The records of that kind changed on that day; with unsentOnly, only those never sent since.
    static QList<qint32> ChangedOn(ObjectKind kind, const QDate& day, bool unsentOnly);
};
