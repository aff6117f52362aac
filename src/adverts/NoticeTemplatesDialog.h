#pragma once
// The per-type templates: one advertisement template per property type or category and per
// installed language, kept in the user database. The tree of categories and types on the left,
// the languages' templates in a grid on the right, edited in place, and the keyword list beside it.

#include <QDialog>

class KeywordTextEdit;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

class NoticeTemplatesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NoticeTemplatesDialog(QWidget* parent = nullptr);

    bool AddSpace = true;   // a blank after an inserted keyword
    bool AddEuro = true;    // " €" after an inserted price

    // The node's type becomes the current one, after the question about unsaved changes.
    void NodeClick(QTreeWidgetItem* node);
    void LoadTypeTemplates(qint32 TypeID);
    // Replaces the type's stored templates at once; false (reported) when the database refused.
    bool SaveTypeTemplates(qint32 TypeID);
    void ClearTemplateGrid();
    // Opens the cell editor on a language's row (from 1) and closes it, keeping its text.
    void StartCellEdit(int row);
    void EndCellEdit();

    qint32 CurrentTypeID() const { return m_typeID; }
    bool IsChanged() const { return m_changed; }
    QString TemplateText(int row) const;
    KeywordTextEdit* CellEditor() const { return txtGrid; }

    // Esc and the close box: a changed template is stored, dropped or kept on the screen first.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Asks about the current type's unsaved changes; false where the user stays on them (or the save failed).
    bool settleChanges();
    void LoadKeywordList();
    void InitTemplateGrid();
    void LoadTypeTree();
    void PlaceCellEditor();
    void insertKeyword(QTreeWidgetItem* item);
    // The tree's node of that type, or nullptr.
    QTreeWidgetItem* typeNode(qint32 TypeID) const;

    QTreeWidget* Tree;
    QTableWidget* Grid;
    KeywordTextEdit* txtGrid;
    QTreeWidget* List;
    qint32 m_typeID = 0;
    bool m_changed = false;
    bool m_editing = false;
    int m_editRow = 0;   // the grid row under the cell editor
    QList<int> m_caret;
};
