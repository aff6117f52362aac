#pragma once
// A record of the change notices and journal entries of the client and partner-agent classes.

#include "core/AppState.h"
#include "core/mdlDataBase.h"
#include "parties/PartyLinks.h"
#include "support/TestFolder.h"

#include <QList>
#include <QTest>
#include <tuple>

// Records every notice and journal entry in one ordered log and sets the user and his right.
struct PartyRecorder
{
    PartyServices saved = Services();
    PartyHooks savedHooks = Hooks();
    QList<std::tuple<QString, int, qint32, int>> log;   // "notice"/"journal", kind, id, action
    qint32 user = 1;
    bool viewAll = true;

    PartyRecorder()
    {
        auto previousNotify = saved.notifyChange;
        Services().notifyChange = [this, previousNotify](int kind, qint32 id, int action) {
            log.append({QStringLiteral("notice"), kind, id, action});
            previousNotify(kind, id, action);
        };
        Services().logLanChange = [this](qint32 id, int kind, int action) {
            log.append({QStringLiteral("journal"), kind, id, action});
        };
        Services().currentUserId = [this] { return user; };
        Services().viewClients = [this] { return viewAll; };
    }
    ~PartyRecorder()
    {
        Services() = saved;
        Hooks() = savedHooks;
        HasWorkgroup = false;
        ShowHidden = false;
    }
};
