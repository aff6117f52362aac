#pragma once

#include "platform/desktop/WindowRegistry.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QMdiArea;
class QMenu;

// The main window's parts the list windows reach: its child-window area, its menu items (the list
// windows borrow some of them) and its menus. The main window fills them as it opens.
// Filled by the main window, which is built on every list window and so can not be linked by them.
struct MainWindowHooks
{
    QMdiArea* area = nullptr;
    std::function<QAction*(const QString& name)> item;
    std::function<QMenu*(const QString& name)> menu;
    static MainWindowHooks& Get();
};

// The main window's item and menu of that name. Without a main window (a test of one layer) there is
// none, and nothing is missed; with one, a name that finds nothing is noted in MissedRoutes().
QAction* MainItem(const QString& name);
QMenu* MainMenu(const QString& name);
// Runs the command whenever the main window's item of that name is triggered.
void RouteMainItem(const QString& name, std::function<void()> command);
// Runs the command with the chosen item whenever an item of the main window's menu of that name is triggered.
void RouteMainMenu(const QString& name, std::function<void(QAction*)> command);
// Notes a name that was looked up to wire a control and found none.
void NoteMissedRoute(const QString& name);
// The names that found no control to wire: a misspelt name would otherwise leave its control doing
// nothing, unseen.
const QStringList& MissedRoutes();

// The open list window of that class, the first opened; nullptr when none is open. Found by its class,
// so no caller repeats the window's name.
template <typename Window>
Window* OpenList()
{
    for (QWidget* window : WindowRegistry::Windows())
        if (auto* list = qobject_cast<Window*>(window))
            return list;
    return nullptr;
}

// Runs that command of the open list window of that class whenever the main window's item of that
// name is triggered; without an open list the item does nothing.
template <typename Window>
void RouteMainItemToList(const QString& name, void (Window::*command)())
{
    RouteMainItem(name, [command] {
        if (Window* list = OpenList<Window>())
            (list->*command)();
    });
}
