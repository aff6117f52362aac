#pragma once
// The unload steps of the main window that belong to parts registering themselves at start-up: the
// LAN connection and the catalogues. An empty link means the part is not there and the step is skipped.

#include <functional>

struct MainLinks
{
    // Unload steps.
    std::function<void()> DisconnectFromMainDatabase;
    // Every catalogue but the languages, which stay loaded.
    std::function<void()> ReleaseCatalogues;
};

MainLinks& Links();
