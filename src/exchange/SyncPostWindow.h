#pragma once
// Where the records that go to the partner agencies are gathered and a send is started: the
// workgroups and stations to tick, the objects to send (the local deletions waiting, and what the
// list windows, the add-by-date dialog and the window's own menu add), and the run's progress and
// report over them while a send runs.

#include "core/ChangeKinds.h"
#include "exchange/SyncPostStore.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class SyncEngine;

class SyncPostWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit SyncPostWindow(QWidget* parent = nullptr);
    ~SyncPostWindow() override;

    // The one window, opened (and filled) on first use.
    static SyncPostWindow* shared();
    static bool IsOpen();
    // Adds one record to send; the window opens first when it is not open. Id 0 adds nothing.
    void AddObject(qint32 ID, ObjectKind objType, ChangeAction Action);
    void SendRun();
    // The tags of the object nodes in tree order, as the engine reads them.
    QStringList ObjectTags() const;
    const QStringList& ReportEntries() const;
    QTreeWidgetItem* ObjectNode(const QString& key) const;

    QToolBar* tBar;
    QTreeWidget* Tree;
    QTreeWidget* objTree;
    class SyncRunPanel* picSync;
    QMenu *mnObjects, *mnGroups, *mnPopup;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadWorkgroupTree();
    void LoadPendingDeletions();
    void UpdateSendCommands();
    void linkParents();
    void checkAll(bool checked);
    void removeSelected();
    // Adds the records the pointed one brings along, as changed records of that kind.
    void popupAdd(SyncPostStore::Relation relation, ObjectKind kind);
    void showPopup(const QPoint& pos);
    // The add-by-date dialog, whose records come in as changed ones.
    void addByDate();

    // The commands whose state follows the selection, the ticks and the pointed object.
    QAction *mnSync = nullptr, *mnPopupRemove = nullptr, *mnPopupAddAll = nullptr;
    QAction *mnPopupAddEstOwner = nullptr, *mnPopupAddEstClient = nullptr, *mnPopupAddEstCowork = nullptr,
            *mnPopupAddEstImages = nullptr, *mnPopupAddEstHistory = nullptr, *mnPopupAddReqClient = nullptr;
    QAction *m_removeButton = nullptr, *m_syncButton = nullptr;
    // The estate's own adds, in menu order: shown only for a pointed estate.
    QList<QAction*> m_estateAdds;

    bool m_error = false;
    ObjectKind m_pointedType{};
    qint32 m_pointedID = 0;
    ChangeAction m_pointedAction{};
};
