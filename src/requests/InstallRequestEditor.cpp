#include "requests/InstallRequestEditor.h"
#include "requests/FindEstatesWindow.h"
#include "requests/FindRequestsWindow.h"
#include "requests/RequestEditor.h"
#include "requests/RequestLinks.h"
#include "core/EditorOpeners.h"
#include "estates/EstateLinks.h"

#include <QApplication>

void InstallRequestEditor()
{
    Openers().EditRequest = [](qint32& reqID, qint32& clID) {
        RequestEditor editor(QApplication::activeWindow());
        editor.Edit(reqID, clID);
    };
    // Each finder window lives until the user closes it.
    EstateLinks().findRequests = [](qint32 estID) { (new FindRequestsWindow)->ViewByEstate(estID); };
    RequestHooks().findEstates = [](qint32 reqID) { (new FindEstatesWindow)->ViewByRequest(reqID); };
}
