#include "estates/InstallEstates.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "estates/EstateList.h"
#include "estates/EstateListWindow.h"
#include "estates/EstatePicker.h"
#include "catalogues/LocationRecords.h"
#include "parties/PartyHooks.h"
#include "records/MainWindowHooks.h"

#include <QAction>

namespace {

// An estate as the location move sees it: one location slot.
class EstateLocationRecord : public LocationRecord
{
public:
    bool Load(qint32 id) override { return m_estate.Load(id); }
    int SlotCount() const override { return 1; }
    qint32 LocID(int slot) const override { return slot == 0 ? m_estate.LocID : 0; }
    void SetLocID(int slot, qint32 id) override
    {
        if (slot == 0)
            m_estate.LocID = id;
    }
    bool Save() override
    {
        m_estate.Save();
        return true;
    }

private:
    Estate m_estate;
};

} // namespace

void InstallEstates()
{
    PartyHooks::Get().clientEstates.list = [](QTreeView* view, qint32 clientId, QObject* parent) -> RecordList* {
        auto* list = new EstateList(parent);
        list->Initialize(view, nullptr, clientId);
        list->Load(0);
        return list;
    };
    PartyHooks::Get().clientEstates.remove = [](RecordList* list) {
        if (auto* estates = qobject_cast<EstateList*>(list))
            estates->Delete();
    };
    PartyHooks::Get().clientEstates.switchCurrency = [](RecordList* list) {
        if (auto* estates = qobject_cast<EstateList*>(list))
            estates->SetShowEuro(!estates->ShowEuro());
    };
    PartyHooks::Get().editEstate = EditEstate;
    PartyHooks::Get().deleteEstate = [](qint32 id) {
        Estate estate;
        return estate.Delete(id);
    };
    // The client file lists the client's estates as his card's estates tab shows them.
    PartyHooks::Get().clientEstatesDocument = [](qint32 clientId) {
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
    PartyHooks::Get().selectFinalEstate = [](qint32 clientId) { return EstatePicker::SelectEstate(clientId, QString()); };
    RegisterEstateLocationRecords([] { return std::make_unique<EstateLocationRecord>(); });
}

void InstallEstateWindows()
{
    RouteMainItem(QStringLiteral("mnEstateList"), [] { EstateListWindow::ViewEstates(0); });
    RouteMainItem(QStringLiteral("estates"), [] { EstateListWindow::ViewEstates(0); });
    RouteMainMenu(QStringLiteral("estates"), [](QAction* a) { EstateListWindow::ViewEstates(a->data().toInt()); });
    RouteMainItemToList(QStringLiteral("mnEstateEdit"), &EstateListWindow::EditEstate);
    RouteMainItemToList(QStringLiteral("mnEstateDel"), &EstateListWindow::RemoveEstate);
    RouteMainItemToList(QStringLiteral("mnEstateClient"), &EstateListWindow::ViewClient);
    RouteMainItemToList(QStringLiteral("mnEstateHist"), &EstateListWindow::EstateHistory);
    RouteMainItemToList(QStringLiteral("mnEstateExec"), &EstateListWindow::ExecuteEstate);
    RouteMainItemToList(QStringLiteral("mnEstatePost"), &EstateListWindow::WebUpdate);
    RouteMainItemToList(QStringLiteral("mnEstateUser"), &EstateListWindow::SwitchUser);
    RouteMainItemToList(QStringLiteral("mnEstateSync"), &EstateListWindow::SyncEstates);
    RouteMainItemToList(QStringLiteral("mnEstateSheet"), &EstateListWindow::ExportToSheet);
}
