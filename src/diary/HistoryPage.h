#pragma once
// The estate editor's history page: the viewings of the edited estate, sorted by the clicked column,
// with the commands of the editor's history toolbar.

#include "estates/EstateEditorHooks.h"

class HistoryList;
class QTreeView;

class HistoryPage : public EstateHistoryPage
{
    Q_OBJECT
public:
    explicit HistoryPage(QWidget* parent = nullptr);

    void setEstateID(qint32 estID) override;
    qint32 EstateID() const override;
    qint32 SelectedItemID() const override;
    void AddEntry() override;
    void EditEntry() override;
    void DeleteEntries() override;
    const QTreeView* view() const override { return hstList; }
    QAction* CalendarExportAction(QObject* parent) override;

    HistoryList* List() const { return hList; }

private:
    QTreeView* hstList;
    HistoryList* hList;
};
