#pragma once

#include <QString>
#include <QStringList>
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

// Runs the command whenever the main window's item of that name is triggered.
void RouteMainItem(const QString& name, std::function<void()> command);
// Runs the command with the chosen item whenever an item of the main window's menu of that name is triggered.
void RouteMainMenu(const QString& name, std::function<void(QAction*)> command);
// The names routed while a main window was there that found no item or menu: a misspelt name would
// otherwise leave its item doing nothing, unseen.
const QStringList& MissedRoutes();
