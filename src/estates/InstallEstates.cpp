#include "estates/InstallEstates.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "estates/EstateList.h"
#include "core/EditorOpeners.h"
#include "parties/PartyLinks.h"

#include <QApplication>

void InstallEstates()
{
    Openers().EditEstate = [](qint32& ID, qint32& OwnerID) {
        EstateEditor editor(QApplication::activeWindow());
        editor.Edit(ID, OwnerID);
    };
    Hooks().deleteEstate = [](qint32 id) {
        Estate estate;
        return estate.Delete(id);
    };
    // The client file lists the client's estates as his card's estates tab shows them.
    Hooks().clientEstatesDocument = [](qint32 clientId) {
        EstateList list;
        list.Initialize(nullptr, nullptr, clientId);
        list.Load(0);
        if (list.ListCount() == 0)
            return QString();
        QString doc = QStringLiteral("<div align='center' class='textb'>ΑΚΙΝΗΤΑ ΠΕΛΑΤΗ<hr>"
                                     "<table width='100%'  border='0' cellspacing='0' cellpadding='0'>");
        for (int r = 1; r <= list.ListCount(); ++r) {
            Estate estate;
            estate.Load(list.ItemID(r));
            doc += estate.GetDocument();
        }
        return doc + QStringLiteral("</table></div>");
    };
}
