#pragma once
// The property type window: the two-level tree of categories and types and, in manage use, the
// fields of the selected node. Also the modal picker behind SelectType.

#include "core/ChangeKinds.h"

#include <QDialog>
#include <QHash>
#include <QList>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBarText;

class EstateTypesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EstateTypesDialog(QWidget* parent = nullptr);
    ~EstateTypesDialog() override;

    // The chosen node's id, or typeID when the user cancels.
    static qint32 SelectType(qint32 typeID, QWidget* parent = nullptr);
    // Manage use, from the main window.
    static void ShowTypes(QWidget* parent = nullptr);

    // Pick use without showing the window (SelectType and tests).
    void PrepareSelect(qint32 typeID);
    qint32 ResultTypeID() const { return m_resultTypeID; }

    void AddType(qint32 parentID);
    void EditType();
    void DeleteType();
    void FindNode(const QString& text, bool forward);
    void SelectNode(const QString& key);
    void FillFieldList(const QString& key, int depth = 1);
    void FieldNew();
    void FieldEdit();
    void RemoveField();
    void MoveField(int step);
    void SetFormControls();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void buildUi();
    void loadTree();
    // Builds the nodes from the catalogue; true when it has any.
    bool fillTree();
    // The catalogue was read again: the tree follows it, keeping the selection where it still exists.
    void reloadTree();
    QTreeWidgetItem* addNode(const QString& key, qint32 parentID, const QString& text, bool isStatic);
    void styleNode(QTreeWidgetItem* node, qint32 parentID, bool isStatic);
    void removeNode(QTreeWidgetItem* node);
    void nodeClicked(QTreeWidgetItem* node);
    void typeChanged(qint32 ID, ChangeAction Action);
    QString selectedKey() const;
    qint32 selectedID() const;
    qint32 selectedCategoryID() const;
    QString fullPath(QTreeWidgetItem* node) const;
    void addFieldRow(int row, const QString& fieldKey, const QString& ownerKey, bool bold);
    void selectFieldRow(const QString& fieldKey);
    void closeAsCancel();

    bool m_selectMode = false;
    qint32 m_resultTypeID = 0;
    QHash<QString, QTreeWidgetItem*> m_nodes;
    QList<QTreeWidgetItem*> m_order;     // creation order: the search walks it
    QTreeWidget* Tree = nullptr;
    QTreeWidget* List = nullptr;
    QWidget* UpDown = nullptr;
    TBarText* txtSearch = nullptr;
    QStatusBar* sBar = nullptr;
    QLabel* m_path = nullptr;
    QMenu* mnTree = nullptr;
    QMenu* mnFields = nullptr;
    QAction* m_fieldsMenuAction = nullptr;
    QHash<QString, QAction*> m_actions;
};
