#pragma once
// The kind of a record and the kind of a change, shared by the change notices, the LAN journal,
// the exchange queues and the hub's events. Stored as whole numbers.

#include <QtGlobal>

enum class ObjectKind : qint32 {
    Client = 1,
    Estate = 2,
    Request = 3,
    Coworker = 4,
    Scope = 10,
    Type = 11,
    TypeField = 12,
    Location = 13,
    RequestAdvert = 14,   // the id is the request's
    History = 15,
    EstateAdvert = 16,    // the id is the estate's
    Image = 17,
};

enum class ChangeAction : qint32 {
    Added = 1,
    Changed = 2,
    Deleted = 3,
};
