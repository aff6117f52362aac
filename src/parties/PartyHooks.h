#pragma once
// The operations of later subsystems (estates, requests, history, partner exchange) that the client
// and partner-agent windows call. Each subsystem registers its own at start-up; a hook left empty
// (a test that links parties alone) leaves its command disabled.

#include "core/ChangeKinds.h"

#include <QString>
#include <functional>

class QAction;
class RecordList;
class QObject;
class QTreeView;

// A client's estates or requests bound to a list view and loaded, owned by parent; its delete asks
// its own question, and its currency switch turns the prices between euro and drachma.
struct ClientRecordsHooks
{
    std::function<RecordList*(QTreeView* view, qint32 clientId, QObject* parent)> list;
    std::function<void(RecordList* list)> remove;
    std::function<void(RecordList* list)> switchCurrency;
};

// Filled by estates, requests, the diary and the exchange: all are built on parties, which can not link them.
struct PartyHooks
{
    // Loads and deletes one estate or request; "" when it was deleted or could not be loaded, else the refusal.
    std::function<QString(qint32 id)> deleteEstate;
    std::function<QString(qint32 id)> deleteRequest;
    // The printed sections of a client's estates and requests, added to the client file.
    std::function<QString(qint32 clientId)> clientEstatesDocument;
    std::function<QString(qint32 clientId)> clientRequestsDocument;
    // The partner exchange's send queue.
    std::function<void(qint32 id, ObjectKind kind, ChangeAction action)> postObject;
    // The estate of a final client, picked among his estates; 0 when none was picked.
    std::function<qint32(qint32 clientId)> selectFinalEstate;
    // The history editor: id 0 adds a viewing by the client.
    std::function<void(qint32 id, qint32 clientId)> editHistory;
    // The client's viewings bound to a list view and loaded, owned by parent; the list raises Changed,
    // DblClick and LeftClick. deleteHistory deletes its selected viewings after its own question.
    std::function<RecordList*(QTreeView* view, qint32 clientId, QObject* parent)> clientHistory;
    std::function<void(RecordList* list)> deleteHistory;
    // The item that writes every viewing list() shows to a calendar file (name: the file's suggested name).
    std::function<QAction*(QObject* parent, const std::function<const RecordList*()>& list, const QString& name)>
        historyCalendarAction;
    // The estate and request editors, modal: an id of 0 adds one for the client given.
    std::function<void(qint32& ID, qint32& OwnerID)> editEstate;
    std::function<void(qint32& reqID, qint32& clID)> editRequest;
    // The client editor's estates and requests tabs.
    ClientRecordsHooks clientEstates;
    ClientRecordsHooks clientRequests;
    static PartyHooks& Get();
};
