#pragma once
// The calls of the main window and the splash window into parts that register themselves at
// start-up: the logged-in user, the change poller, the LAN connection, the catalogues and the
// windows of core services. An empty link means the part is not there and the step is skipped.

#include <QList>
#include <QString>
#include <functional>

struct ScopeEntry
{
    QString Key;
    qint32 ID = 0;
    QString GreekName;
};

struct MainLinks
{
    // The logged-in user.
    std::function<bool()> LoginDefault;
    std::function<bool()> Login;
    std::function<bool()> CanLogout;
    std::function<QString()> UserName;
    std::function<bool()> CanPublish;
    // Load steps.
    std::function<void()> LoadChangePoller;
    std::function<void()> RaiseVisEvent;
    // Unload steps.
    std::function<void()> DisconnectFromMainDatabase;
    std::function<void()> ReleaseCatalogues;
    // The dispositions, in list order.
    std::function<QList<ScopeEntry>()> Scopes;
    // Windows and services of the core.
    std::function<void()> ShowAbout;
    std::function<void()> ShowOfficeDetails;
};

MainLinks& Links();
