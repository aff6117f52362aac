#pragma once
// The names of every item of one catalogue (locations, dispositions, property types or type
// fields) in every installed language, one row per item; an edited row is stored through its
// catalogue as soon as the editor leaves it.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QStatusBar;
class QTableWidget;

class ItemLanguagesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ItemLanguagesDialog(QWidget* parent = nullptr);

    void ChooseGroup(int index);
    // Moves the current cell as the user would; the row left behind is stored first.
    void MoveTo(int row, int column);
    bool SaveRow();
    void CopyFromGreek(bool all);
    void FindNextBlank();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillRows();
    void ShowCellEditor(int row, int column);
    void currentCellMoved();
    void storeRow(qint32 id, const QString& tags);
    QString statusText(qint32 id) const;

    QStringList m_codes;
    QComboBox* cmbGroup = nullptr;
    QTableWidget* Grid = nullptr;
    QLineEdit* txtEdit = nullptr;
    QStatusBar* sBar = nullptr;
    QList<QAction*> m_buttons;
    int m_editRow = -1;
    int m_editColumn = 0;
    QString m_editTag;
    bool m_edited = false;
    bool m_busy = false;
};
