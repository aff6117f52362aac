#pragma once
// What the estate editor calls of the diary. The diary registers its part at start-up; left empty
// (a test that links estates alone) the editor has no history page.

#include <QWidget>
#include <functional>

class QAction;
class QTreeView;

// The history page of one estate, made by the diary: its viewings as a list, with the commands of
// the editor's history toolbar.
class EstateHistoryPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The viewings of this estate, read at once; 0 shows none.
    virtual void setEstateID(qint32 estID) = 0;
    virtual qint32 EstateID() const = 0;
    // The entry id of the selected row; 0 when none.
    virtual qint32 SelectedItemID() const = 0;
    // A new entry of this estate, the selected entry, the selected entries after a question.
    virtual void AddEntry() = 0;
    virtual void EditEntry() = 0;
    virtual void DeleteEntries() = 0;
    // The list's view, as a spreadsheet export writes what it shows.
    virtual const QTreeView* view() const = 0;
    // The item that writes every viewing of the list to a calendar file, owned by parent.
    virtual QAction* CalendarExportAction(QObject* parent) = 0;

signals:
    // The selection or the rows changed: the toolbar follows.
    void Changed();
};

// Filled by the diary: it is built on estates, which can not link it.
struct EstateEditorHooks
{
    // The history page of the estate editor.
    std::function<EstateHistoryPage*(QWidget* parent)> historyPage;
    static EstateEditorHooks& Get();
};
