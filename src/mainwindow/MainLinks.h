#pragma once
// The calls of the main window into parts that register themselves at start-up: the LAN
// connection and the catalogues. An empty link means the part is not there and the step is skipped.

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
    // Unload steps.
    std::function<void()> DisconnectFromMainDatabase;
    std::function<void()> ReleaseCatalogues;
    // The dispositions, in list order.
    std::function<QList<ScopeEntry>()> Scopes;
};

MainLinks& Links();
