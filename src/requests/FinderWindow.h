#pragma once
// What the two windows that list the records suiting another record share: a top-level window that
// lives until the user closes it, a tool bar of four buttons without captions (edit, client,
// currency, print), a filter panel that stays hidden and is preset by the window, the list, the
// status bar with the row count and the context menu of the two commands on the selected row.

#include <QList>
#include <QPair>
#include <QWidget>

class FilterPanel;
class RecordList;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolBar;
class QTreeView;
class QVBoxLayout;

class FinderWindow : public QWidget
{
    Q_OBJECT
public:
    FilterPanel* filter() const { return ctFilter; }
    QTreeView* listView() const { return List; }
    QMenu* contextMenu() const { return m_menu; }

protected:
    struct Texts
    {
        QString editTip, clientTip, printTip;
        QString menuName, menuTitle, openName, openText, clientName, clientText;
    };
    FinderWindow(const QString& name, int widthTwips, int heightTwips, const Texts& texts);

    // The search row under the tool bar, after its picture and label; the caller adds the fields.
    QHBoxLayout* AddSearchBand(const QString& label);
    // Follows the list's events: its row count (followed by countSuffix) and selection drive the
    // commands, a double click or Enter edits the row, the right button pops up the menu.
    void BindList(RecordList* list, const QString& countSuffix);
    // The buttons "edit" and "client" and both menu items are enabled while a row is selected.
    void UpdateCommands();
    // The selected row's id; 0 without one.
    qint32 SelectedID() const;

    // The commands of the tool bar and the menu.
    virtual void EditRecord(qint32 id) = 0;
    virtual void ViewClient() = 0;
    virtual void SwitchCurrency() = 0;
    virtual void PrintMatchList() = 0;
    // Lets go of the list, the filter and the record; an error is shown and the window closes anyway.
    virtual void Unload() = 0;

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Esc and Ctrl+F4 close the window from wherever its focus is, as they close the program's others.
    void keyPressEvent(QKeyEvent* event) override;

    QToolBar* tBar = nullptr;
    FilterPanel* ctFilter = nullptr;
    QTreeView* List = nullptr;
    QLabel* sBarPanel = nullptr;

private:
    QVBoxLayout* m_cBar = nullptr;
    RecordList* m_list = nullptr;
    QString m_countSuffix;
    QMenu* m_menu = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_client = nullptr;
    QAction* m_menuOpen = nullptr;
    QAction* m_menuClient = nullptr;
    bool m_unloaded = false;
};

// The box that heads a printed match list: its title, a bordered table of (label, value) rows
// with the values shown as text, and the heading of the list under it.
QString MatchListHead(const QString& title, const QList<QPair<QString, QString>>& rows, const QString& listHeading);
