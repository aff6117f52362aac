#pragma once

#include <QString>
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
