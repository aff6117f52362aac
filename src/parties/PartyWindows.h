#pragma once
// The client and partner-agent windows reached from the main window: its child-window area, its menu
// items (the list windows borrow some of them), and the openers other subsystems call.

#include <QString>
#include <functional>

class QAction;
class QMdiArea;
class QMenu;
class QWidget;

struct PartyMainWindow
{
    QMdiArea* area = nullptr;
    std::function<QAction*(const QString& name)> item;
    std::function<QMenu*(const QString& name)> menu;
};
PartyMainWindow& MainWindowParts();

// Registers the openers of the client and partner-agent editors and routes the main window's
// client, partner-agent and phone-search commands to these windows.
void InstallPartyWindows(const PartyMainWindow& main);

// Shows a list window as a child of the main window's area (a window of its own without one) and brings it forward.
void ShowListWindow(QWidget* window);
// The main window's item of that name, or nullptr.
QAction* MainItem(const QString& name);
