/*
 * Forwards each call to the function its owner has stored in one shared table, so callers need not
 * depend on the owners. Ids passed by reference stay untouched while nothing is registered.
 */
#include "core/EditorOpeners.h"
#include "core/WindowHelpers.h"

EditorOpeners& Openers()
{
    // Built on first use, so an owner can register from any start-up code, static initialisers
    // included.
    static EditorOpeners openers;
    return openers;
}

void EditEstate(qint32& ID, qint32& OwnerID)
{
    if (Openers().EditEstate)
        Openers().EditEstate(ID, OwnerID);
}

void EditRequest(qint32& reqID, qint32& clID)
{
    if (Openers().EditRequest)
        Openers().EditRequest(reqID, clID);
}

void ShowAppointmentList()
{
    if (!ActivateForm(QStringLiteral("frmAppointment_List")) && Openers().ShowAppointmentList)
        Openers().ShowAppointmentList();
}

qint32 EditClient(qint32 ID, const QString& tabKey, bool ShowModal)
{
    return Openers().EditClient ? Openers().EditClient(ID, tabKey, ShowModal) : 0;
}

qint32 ViewClient(qint32 ID)
{
    return Openers().ViewClient ? Openers().ViewClient(ID) : 0;
}

qint32 EditCoworker(qint32 ID)
{
    return Openers().EditCoworker ? Openers().EditCoworker(ID) : 0;
}
