#pragma once
// The openers of the record editors and of the appointment window. They are called from many
// windows below the subsystems that own those editors, so each owner registers its opener at
// start-up; until it has, the opener does nothing and IsRegistered tells the caller so.

#include <QString>
#include <functional>

// A new estate (ID 0) is owned by the client OwnerID.
void EditEstate(qint32& ID, qint32& OwnerID);
// A new request (reqID 0) is made for the client clID.
void EditRequest(qint32& reqID, qint32& clID);
// Brings the appointment window forward, or opens it.
void ShowAppointmentList();
// A new client editor on every call; with ShowModal the client's id once it closes, else 0.
qint32 EditClient(qint32 ID, const QString& tabKey, bool ShowModal);
// The client card, modal, without its estates, requests and history tabs.
qint32 ViewClient(qint32 ID);
// The partner-agent editor, modal; the agent's id after it closes (0 for a new one not saved).
qint32 EditCoworker(qint32 ID);

struct EditorOpeners
{
    std::function<void(qint32& ID, qint32& OwnerID)> EditEstate;
    std::function<void(qint32& reqID, qint32& clID)> EditRequest;
    std::function<void()> ShowAppointmentList;
    std::function<qint32(qint32 ID, const QString& tabKey, bool ShowModal)> EditClient;
    std::function<qint32(qint32 ID)> ViewClient;
    std::function<qint32(qint32 ID)> EditCoworker;
};

// The owners fill their own member at start-up.
EditorOpeners& Openers();
