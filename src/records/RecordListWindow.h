#pragma once
// What the record list windows share: the window and its layout, the tool bar, the
// search row, the status bar, the main window's items they borrow and its menu on a right click.

#include <QList>
#include <QString>
#include <QStyle>
#include <functional>
#include <initializer_list>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolBar;
class QTreeView;
class QVBoxLayout;
class QWidget;
class BorrowedControlList;

// Shows a list window as a child of the main window's area (a window of its own without one) and brings it forward.
void ShowListWindow(QWidget* window);

namespace RecordListWindow {

struct Tool
{
    const char* key;
    QString caption, tip;
    QStyle::StandardPixmap icon;
    std::function<void()> command;
};

// Names and registers the window, which goes when it closes, and gives it its column layout.
QVBoxLayout* SetUp(QWidget* window, const QString& name, const QString& title, int widthTwips, int heightTwips);
// The tool bar of large buttons, each action named by its key and running its command; the "print"
// button shows the program's printer, whatever style picture it names.
QToolBar* AddToolBar(QVBoxLayout* top, const char* name, std::initializer_list<Tool> tools);
// The search row after its magnifier picture; the caller adds the fields.
QHBoxLayout* AddSearchRow(QVBoxLayout* top, const char* pictureName, const QString& label = QStringLiteral("Όνομα"));
// The status bar under the list; its one panel.
QLabel* AddStatusBar(QVBoxLayout* top);
// A list with a filter panel of that width at its left, filling the room above the status bar.
void AddFilteredList(QVBoxLayout* top, QWidget* filter, int filterTwips, QWidget* list);
// The status bar's second panel, "Εμφάνιση βάση φίλτρου" with a picture, hidden; showing it shows both.
QWidget* AddFilterStatus(QLabel* panel1);

// The main window's item of that name, and a tool bar button, as borrowed controls: nullptr when
// missing, with a misspelt name noted in MissedRoutes() (an item only while there is a main window).
QObject* Item(const char* name);
QObject* Button(const QToolBar* bar, const char* key);
// Borrows the controls under that key, leaving out the missing ones (noted where they were looked up).
void Borrow(BorrowedControlList& borrowed, const QString& key, QList<QObject*> controls);
// Shows that menu of the main window at the mouse without its item that opens the list.
void ShowMenu(const QString& menuName, BorrowedControlList& borrowed);

// The tool bar's "Εξαγωγή" button, which writes the rows the view shows to a spreadsheet (name: the
// file's suggested name); the commands in more follow that one in the button's menu.
QAction* AddExportTool(QToolBar* bar, const QTreeView* view, const QString& name, const QList<QAction*>& more = {});

// Opens the mail program on the address; without one the warning says so.
void SendMailTo(const QString& mail, const QString& missing, const QString& title = {});

}
