/*
 * Looks up the main window's menu items and menus by name, through functions held in one shared
 * object, and connects commands to what they find. A route binds to the control found at that
 * moment, so the look-up functions must be set before routing: a name asked for earlier yields
 * null and leaves no note.
 */
#include "records/MainWindowHooks.h"

#include <QAction>
#include <QMenu>

namespace {

QStringList& missed()
{
    static QStringList names;
    return names;
}

template <typename T>
T* found(const std::function<T*(const QString&)>& lookUp, const QString& name)
{
    if (!lookUp)
        return nullptr;
    T* target = lookUp(name);
    if (!target)
        NoteMissedRoute(name);
    return target;
}

} // namespace

MainWindowHooks& MainWindowHooks::Get()
{
    static MainWindowHooks hooks;
    return hooks;
}

QAction* MainItem(const QString& name)
{
    return found(MainWindowHooks::Get().item, name);
}

QMenu* MainMenu(const QString& name)
{
    return found(MainWindowHooks::Get().menu, name);
}

void RouteMainItem(const QString& name, std::function<void()> command)
{
    // The action is also the connection's context, so the command goes when the action does.
    // Routing one name twice runs both commands.
    if (QAction* a = MainItem(name))
        QObject::connect(a, &QAction::triggered, a, [command = std::move(command)] { command(); });
}

void RouteMainMenu(const QString& name, std::function<void(QAction*)> command)
{
    if (QMenu* m = MainMenu(name))
        QObject::connect(m, &QMenu::triggered, m, [command = std::move(command)](QAction* a) { command(a); });
}

void NoteMissedRoute(const QString& name)
{
    missed().append(name);
}

const QStringList& MissedRoutes()
{
    return missed();
}
