#include "parties/PartyEditors.h"
#include "parties/ClientEditor.h"
#include "parties/CoworkerEditor.h"

// A modal editor is read after it closed, so it lives here; a modeless one goes when it closes.
qint32 EditClient(qint32 ID, const QString& tabKey, bool ShowModal)
{
    if (ShowModal)
        return ClientEditor().Edit(ID, true, tabKey);
    auto* w = new ClientEditor;
    w->setAttribute(Qt::WA_DeleteOnClose);
    return w->Edit(ID, false, tabKey);
}

qint32 ViewClient(qint32 ID)
{
    return ClientEditor().View(ID, true);
}

qint32 EditCoworker(qint32 ID)
{
    return CoworkerEditor().Edit(ID);
}
