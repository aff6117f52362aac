#pragma once
// The viewings of one estate in a window of its own, beside the estate list: add, edit and delete
// viewings and send them to partner agents. One such window at a time.

#include "widgets/BorrowedControlList.h"

#include <QWidget>

class HistoryList;
class QLabel;
class QMenu;
class QToolBar;
class QTreeView;

class EstateHistoryWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows the viewings of that estate, in the open window when there is one. Another user's estate
    // is refused to a user without the history right, and an open window then closes.
    static void ViewHistory(qint32 estID);
    // The open window; nullptr when none.
    static EstateHistoryWindow* Instance();

    HistoryList* List() const { return hList; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    EstateHistoryWindow();
    void UpdateHistoryStatus();
    void AddEntry();
    void EditEntry(qint32 id);
    void SendToPartners();
    void ShowPopup();

    HistoryList* hList;
    QTreeView* hstList;
    QToolBar* tBar;
    QMenu* mnHist;
    QLabel* panelCount;
    BorrowedControlList controls;
};
