/*
 * Connects the request classes to hooks that other parts of the program call, so those parts need
 * not know the classes. InstallRequests fills the client card's hooks for listing, removing,
 * printing and currency, and registers requests for the location move. InstallRequestWindows
 * routes the main window's menu and tool items to the request list window. Both only store
 * functions; the work happens when a hook is called.
 */
#include "requests/InstallRequests.h"
#include "requests/Request.h"
#include "requests/RequestList.h"
#include "requests/RequestListWindow.h"
#include "catalogues/LocationRecords.h"
#include "parties/PartyHooks.h"
#include "core/RecordSave.h"
#include "records/MainWindowHooks.h"

#include <QAction>

namespace {

// A request as the location move sees it: its three location slots.
class RequestLocationRecord : public LocationRecord
{
public:
    // Must come before the other calls: the slots are read from, changed in and saved through the
    // same m_request.
    bool Load(qint32 id) override { return m_request.Load(id); }
    // Slots are numbered from 0, so the valid arguments of LocID and SetLocID are 0 to 2.
    int SlotCount() const override { return 3; }
    qint32 LocID(int slot) const override { return m_request.LocID(slot); }
    void SetLocID(int slot, qint32 id) override { m_request.SetLocID(slot, id); }
    bool Save() override
    {
        // Changed at another station between the move's load and save: that station's request stays.
        try {
            // Only ChangedElsewhere is turned into false; any other exception passes on to the
            // caller.
            return m_request.Save();
        } catch (const ChangedElsewhere&) {
            return false;
        }
    }

private:
    Request m_request;
};

} // namespace

void InstallRequests()
{
    PartyHooks::Get().clientRequests.list = [](QTreeView* view, qint32 clientId, QObject* parent) -> RecordList* {
        // The list belongs to the given parent, which deletes it with its other children. No
        // filter panel is passed; the client id alone is given to narrow the list.
        auto* list = new RequestList(parent);
        list->Initialize(view, nullptr, clientId);
        list->Load(0);
        return list;
    };
    PartyHooks::Get().clientRequests.remove = [](RecordList* list) {
        // The hook receives the base type, so the cast checks that this really is a request list.
        // A null pointer or another kind of list is left alone.
        if (auto* requests = qobject_cast<RequestList*>(list))
            requests->Delete();
    };
    PartyHooks::Get().clientRequests.switchCurrency = [](RecordList* list) {
        if (auto* requests = qobject_cast<RequestList*>(list))
            requests->SetShowEuro(!requests->ShowEuro());
    };
    PartyHooks::Get().deleteRequest = [](qint32 id) {
        Request request;
        return request.Delete(id);
    };
    // The client file lists the client's requests as his card's requests tab shows them.
    PartyHooks::Get().clientRequestsDocument = [](qint32 clientId) {
        // A temporary list without view or filter serves only to find the client's request ids and
        // their order; it ends with the call.
        RequestList list;
        list.Initialize(nullptr, nullptr, clientId);
        list.Load(0);
        // A client without requests gets an empty string, not a heading over an empty table.
        if (list.ListCount() == 0)
            return QString();
        QString doc = QStringLiteral("<div align='center' class='textb'>ΖΗΤΗΣΕΙΣ ΠΕΛΑΤΗ<hr>"
                                     "<table width='100%'  border='0' cellspacing='0' cellpadding='0'>");
        // Rows are counted from 1, hence the <= in the test: a list of two is read as ItemID(1)
        // and ItemID(2).
        for (int r = 1; r <= list.ListCount(); ++r) {
            Request request;
            // A request that can not be loaded, for instance one deleted since the list was read,
            // is left out and the rest still print.
            if (request.Load(list.ItemID(r)))
                doc += request.GetDocument();
        }
        return doc + QStringLiteral("</table></div>");
    };
    // Registers a factory, not a record: every call makes a fresh object that the caller owns.
    RegisterRequestLocationRecords([] { return std::make_unique<RequestLocationRecord>(); });
}

void InstallRequestWindows()
{
    RouteMainItem(QStringLiteral("mnReqList"), [] { RequestListWindow::ViewRequests(0); });
    RouteMainItem(QStringLiteral("requests"), [] { RequestListWindow::ViewRequests(0); });
    // The number comes from the data of the chosen menu entry. Data that is missing or not a
    // number gives 0, the same call as the two plain items above.
    RouteMainMenu(QStringLiteral("requests"), [](QAction* a) { RequestListWindow::ViewRequests(a->data().toInt()); });
    RouteMainItemToList(QStringLiteral("mnReqEdit"), &RequestListWindow::EditRequest);
    RouteMainItemToList(QStringLiteral("mnReqDel"), &RequestListWindow::RemoveRequest);
    RouteMainItemToList(QStringLiteral("mnReqClient"), &RequestListWindow::ViewClient);
    RouteMainItemToList(QStringLiteral("mnReqExec"), &RequestListWindow::ExecuteRequest);
    RouteMainItemToList(QStringLiteral("mnReqPost"), &RequestListWindow::WebUpdate);
    RouteMainItemToList(QStringLiteral("mnReqSync"), &RequestListWindow::SyncRequests);
    RouteMainItemToList(QStringLiteral("mnReqSheet"), &RequestListWindow::ExportToSheet);
}
