#pragma once
// Tables the client and partner-agent classes read and write, created when the declared schema
// does not hold them yet, plus a record of the change notices and journal entries.

#include "core/AppState.h"
#include "core/mdlDataBase.h"
#include "parties/PartyLinks.h"
#include "support/TestFolder.h"

#include <QList>
#include <QTest>
#include <tuple>

inline void EnsurePartyTables()
{
    const auto make = [](Database& db, const char* table, const char* sql) {
        if (!db.TableExists(QString::fromLatin1(table)))
            db.Execute(QString::fromUtf8(sql));
    };
    make(*dbMain, "clients",
         "CREATE TABLE clients (cl_id INTEGER PRIMARY KEY AUTOINCREMENT, cl_uid TEXT, user_id INTEGER, "
         "cl_lastname TEXT COLLATE GREEKCI, cl_firstname TEXT COLLATE GREEKCI, cl_afm TEXT, cl_doy TEXT, cl_adt TEXT, "
         "cl_occup TEXT, cl_phone1 TEXT, cl_phone2 TEXT, cl_fax TEXT, cl_mobile TEXT, cl_email TEXT, cl_address TEXT, "
         "cl_city TEXT, cl_zip TEXT, cl_notes TEXT, isseller INTEGER, isbuyer INTEGER, islessor INTEGER, "
         "islessee INTEGER, isfinal INTEGER, InDate TEXT, last_update INTEGER, update_mode INTEGER)");
    make(*dbMain, "estates",
         "CREATE TABLE estates (est_id INTEGER PRIMARY KEY AUTOINCREMENT, est_ownerid INTEGER DEFAULT 0, "
         "est_coworkerid INTEGER DEFAULT 0, est_ownerlowyer INTEGER DEFAULT 0, est_clientlowyer INTEGER DEFAULT 0, "
         "est_notary INTEGER DEFAULT 0)");
    make(*dbMain, "requests", "CREATE TABLE requests (req_id INTEGER PRIMARY KEY AUTOINCREMENT, client_id INTEGER DEFAULT 0)");
    make(*dbMain, "est_history",
         "CREATE TABLE est_history (hist_id INTEGER PRIMARY KEY AUTOINCREMENT, cl_id INTEGER, cl_name TEXT, cl_phones TEXT)");
    make(*dbUser, "coworkers",
         "CREATE TABLE coworkers (co_id INTEGER PRIMARY KEY AUTOINCREMENT, co_uid TEXT, user_id INTEGER DEFAULT 0, "
         "co_lname TEXT COLLATE GREEKCI, co_fname TEXT COLLATE GREEKCI, co_occup TEXT, co_company TEXT, co_afm TEXT, "
         "co_doy TEXT, co_city TEXT, co_address TEXT, co_zip TEXT, co_phone1 TEXT, co_phone2 TEXT, co_fax TEXT, "
         "co_mobile TEXT, co_url TEXT, co_email TEXT, co_notes TEXT, last_update INTEGER, update_mode INTEGER)");
    make(*dbUser, "sync_removed",
         "CREATE TABLE sync_removed (item_uid TEXT, item_id INTEGER, item_desc TEXT, item_type INTEGER, rem_date INTEGER)");
    if (!dbMain->ViewNames().contains(QStringLiteral("client_names")))
        dbMain->Execute(QStringLiteral(
            "CREATE VIEW client_names AS SELECT cl_id, user_id, trim(cl_lastname || ' ' || IFNULL(cl_firstname,'')) AS cl_name, "
            "cl_phone1, cl_phone2, cl_fax, cl_mobile FROM clients"));
}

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
