#pragma once
// The receive from partner agencies: one receive runs as soon as the window shows; the window
// follows it, offers to cancel, lists every failure and warning and says how it ended.

#include <QDialog>
#include <QStringList>

class QPushButton;
class SyncEngine;

class SyncGetWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SyncGetWindow(QWidget* parent = nullptr);
    ~SyncGetWindow() override;

    void GetObjects();
    const QStringList& ReportEntries() const;

    class SyncRunPanel* Panel;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool m_error = false;
    bool m_started = false;
};

// The received deletions the user agrees to, carried out in sync mode; shown by the receive
// between storing and applying, and only when one of them names an object held here.
class SyncDelDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SyncDelDialog(QWidget* parent = nullptr);
    ~SyncDelDialog() override;

    // Fills the list and shows it modally, or not at all when it is empty; every received
    // deletion is discarded when it returns.
    void LoadItemsToRemove();
    // The list filled, not shown (tests).
    int FillItems();

    class QTreeWidget* Tree;
    QPushButton *cmdSelectAll, *cmdClearAll, *cmdDelete;

private:
    void cmdDelete_Click();
    void DeleteCheckedObjects();
};
