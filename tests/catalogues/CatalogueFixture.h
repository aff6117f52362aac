/*
 * Creates whichever catalogue tables are absent from the two databases: first the language,
 * location, scope, estate and request tables and a path view in dbMain, then the removal and sync
 * tables in dbUser. One call runs all the statements in array order, and a second call changes
 * nothing.
 */
#pragma once
// The catalogue tables and the tables the catalogues clear references in, for a test folder
// whose schema does not declare them yet (IF NOT EXISTS: the real declarations win).

#include "core/mdlDataBase.h"

// Both databases must be open before the call, and dbMain's connection must already know the
// GREEKCI collation, since SQLite rejects a CREATE TABLE that names an unknown one.
inline void EnsureCatalogueTables()
{
    // Adjacent literals join into one statement, so only the commas separate entries. In loc_paths
    // the recursion climbs from a location to its parents, putting each id in front: 5 under 2
    // under 1 yields 5, then 2 5, then 1 2 5, each id in angle brackets, and the deepest row is
    // kept. Parent 0 ends the climb; the depth limit ends it when parents form a loop.
    const char* mainTables[] = {
        "CREATE TABLE IF NOT EXISTS languages (lang_id TEXT, lang_name TEXT COLLATE GREEKCI, lang_font INTEGER)",
        "CREATE TABLE IF NOT EXISTS locations (loc_id INTEGER PRIMARY KEY AUTOINCREMENT, loc_uid TEXT, "
        "loc_name TEXT COLLATE GREEKCI, loc_parent INTEGER, loc_type INTEGER, loc_postaction INTEGER, "
        "last_update INTEGER, update_mode INTEGER)",
        "CREATE TABLE IF NOT EXISTS scopes (scope_id INTEGER PRIMARY KEY AUTOINCREMENT, scope_uid TEXT, "
        "scope_name TEXT COLLATE GREEKCI, scope_postaction INTEGER, scope_isstatic INTEGER, "
        "scope_objtype INTEGER DEFAULT 1, last_update INTEGER)",
        "CREATE TABLE IF NOT EXISTS estates (est_id INTEGER PRIMARY KEY AUTOINCREMENT, est_uid TEXT, "
        "est_scope INTEGER DEFAULT 0, est_location INTEGER DEFAULT 0, last_update INTEGER, update_mode INTEGER)",
        "CREATE TABLE IF NOT EXISTS est_advertise (est_id INTEGER, adv_postaction INTEGER)",
        "CREATE TABLE IF NOT EXISTS requests (req_id INTEGER PRIMARY KEY AUTOINCREMENT, req_uid TEXT, "
        "req_scope INTEGER DEFAULT 0, req_location1 INTEGER DEFAULT 0, req_location2 INTEGER DEFAULT 0, "
        "req_location3 INTEGER DEFAULT 0, last_update INTEGER, update_mode INTEGER)",
        "CREATE TABLE IF NOT EXISTS req_advertise (req_id INTEGER, adv_postaction INTEGER)",
        "CREATE VIEW IF NOT EXISTS loc_paths AS WITH RECURSIVE p(loc_id, cur, id_path, depth) AS ("
        "SELECT loc_id, loc_parent, '<' || loc_id || '>', 0 FROM locations "
        "UNION ALL SELECT p.loc_id, l.loc_parent, '<' || l.loc_id || '>' || p.id_path, p.depth + 1 "
        "FROM p JOIN locations l ON l.loc_id = p.cur WHERE p.cur <> 0 AND p.depth < 8) "
        "SELECT loc_id, id_path FROM p WHERE depth = (SELECT max(depth) FROM p AS q WHERE q.loc_id = p.loc_id)",
    };
    for (const char* sql : mainTables)
        dbMain->Execute(QString::fromUtf8(sql));
    const char* userTables[] = {
        "CREATE TABLE IF NOT EXISTS removed_items (item_id INTEGER, item_type INTEGER)",
        "CREATE TABLE IF NOT EXISTS sync_removed (item_uid TEXT, item_id INTEGER, item_desc TEXT, item_type INTEGER, rem_date INTEGER)",
        "CREATE TABLE IF NOT EXISTS sync_get (obj_uid TEXT, obj_type INTEGER, obj_action INTEGER, obj_data TEXT, st_id INTEGER)",
    };
    for (const char* sql : userTables)
        dbUser->Execute(QString::fromUtf8(sql));
}
