/*
 * Puts a HistoryList and its tree view on a page and passes the toolbar's commands to them.
 * Setting the estate loads the list, whose EstateID and selected item then decide what the
 * commands act on.
 */
#include "diary/HistoryPage.h"
#include "diary/CalendarExport.h"
#include "diary/HistoryEditor.h"
#include "diary/HistoryList.h"

#include <QTreeView>
#include <QVBoxLayout>

HistoryPage::HistoryPage(QWidget* parent) : EstateHistoryPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The list goes before its view: made first, it is destroyed first.
    hList = new HistoryList(this);
    hstList = new QTreeView(this);
    hstList->setObjectName(QStringLiteral("hstList"));
    hstList->setAccessibleName(QStringLiteral("Ιστορικό ακινήτου"));
    setFocusProxy(hstList);
    layout->addWidget(hstList);
    connect(hList, &HistoryList::Changed, this, &EstateHistoryPage::Changed);
    connect(hList, &HistoryList::DblClick, this, [](qint32 id) {
        if (id > 0)
            HistoryEditor::Open(id, 0, 0);
    });
}

// Client 0 puts the list into estate mode. Initialize runs for each estate set, so the columns and
// the binding are made anew.
void HistoryPage::setEstateID(qint32 estID)
{
    hList->Initialize(hstList, 0, estID);
    hList->LoadHistory();
}

qint32 HistoryPage::EstateID() const
{
    return hList->EstateID;
}

qint32 HistoryPage::SelectedItemID() const
{
    return hList->ItemID();
}

void HistoryPage::AddEntry()
{
    // With no estate set there is nothing to attach a viewing to, so no editor opens.
    if (hList->EstateID > 0)
        HistoryEditor::Open(0, 0, hList->EstateID);
}

void HistoryPage::EditEntry()
{
    if (const qint32 id = hList->ItemID(); id > 0)
        HistoryEditor::Open(id, 0, 0);
}

void HistoryPage::DeleteEntries()
{
    hList->Delete();
}

QAction* HistoryPage::CalendarExportAction(QObject* parent)
{
    return HistoryCalendarAction(parent, [this]() -> const RecordList* { return hList; }, QStringLiteral("Ιστορικό ακινήτου"));
}
