#include "records/MainWindowHooks.h"

#include <QAction>
#include <QMenu>

namespace {

QStringList& missed()
{
    static QStringList names;
    return names;
}

// Without a main window (a test of one layer) there is nothing to route to, and nothing missed.
template <typename T>
T* found(const std::function<T*(const QString&)>& lookUp, const QString& name)
{
    if (!lookUp)
        return nullptr;
    T* target = lookUp(name);
    if (!target)
        missed().append(name);
    return target;
}

} // namespace

MainWindowHooks& MainWindowHooks::Get()
{
    static MainWindowHooks hooks;
    return hooks;
}

void RouteMainItem(const QString& name, std::function<void()> command)
{
    if (QAction* a = found(MainWindowHooks::Get().item, name))
        QObject::connect(a, &QAction::triggered, a, [command = std::move(command)] { command(); });
}

void RouteMainMenu(const QString& name, std::function<void(QAction*)> command)
{
    if (QMenu* m = found(MainWindowHooks::Get().menu, name))
        QObject::connect(m, &QMenu::triggered, m, [command = std::move(command)](QAction* a) { command(a); });
}

const QStringList& MissedRoutes()
{
    return missed();
}
