/*
 * Fills the hooks of the party, estate list and estate editor windows with functions that open or
 * build the viewing history, so that those windows reach it without naming its classes.
 */
#include "diary/InstallDiaryHistory.h"
#include "diary/CalendarExport.h"
#include "diary/EstateHistoryWindow.h"
#include "diary/HistoryEditor.h"
#include "diary/HistoryList.h"
#include "diary/HistoryPage.h"
#include "estates/EstateEditorHooks.h"
#include "estates/EstateListHooks.h"
#include "parties/PartyHooks.h"

void InstallDiaryHistory()
{
    PartyHooks::Get().editHistory = [](qint32 id, qint32 clientId) { HistoryEditor::Open(id, clientId, 0); };
    // The client editor lists the viewings in the order of the query; a header click only moves the arrow.
    PartyHooks::Get().clientHistory = [](QTreeView* view, qint32 clientId, QObject* parent) -> RecordList* {
        auto* list = new HistoryList(parent);
        // Has to be set before Initialize, which hands it to the model; a later change would not
        // reach the list until the next Initialize.
        list->Sorted = false;
        list->Initialize(view, clientId, 0);
        list->LoadHistory();
        return list;
    };
    EstateListHooks::Get().viewHistory = [](qint32 estId) { EstateHistoryWindow::ViewHistory(estId); };
    EstateEditorHooks::Get().historyPage = [](QWidget* parent) -> EstateHistoryPage* { return new HistoryPage(parent); };
    PartyHooks::Get().historyCalendarAction = HistoryCalendarAction;
    PartyHooks::Get().deleteHistory = [](RecordList* list) {
        // A list of another kind, or null, is left alone.
        if (auto* history = qobject_cast<HistoryList*>(list))
            history->Delete();
    };
}
