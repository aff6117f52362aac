#pragma once
// What a server's administrator made on the program's tables, as a restore would find it: a column
// of clients he filled in, tables of a schema of his whose rows point at clients (their rows go
// with the client, lose it, or only refuse its delete), and a trigger of his that counts the rows
// it saw change.

#include "support/OfficePair.h"

#include <QStringList>

inline void AddOthersOnServer(const QString& server)
{
    OfficePair o(server);
    for (const char* sql : {"ALTER TABLE main.clients ADD COLUMN his_note text",
                            "UPDATE main.clients SET his_note = 'σημείωση ' || cl_id",
                            "CREATE SCHEMA reports",
                            "CREATE TABLE reports.client_calls (cl_id bigint REFERENCES main.clients (cl_id) ON DELETE CASCADE, said text)",
                            "INSERT INTO reports.client_calls SELECT cl_id, 'κλήση' FROM main.clients ORDER BY cl_id LIMIT 5",
                            "CREATE TABLE reports.client_visits (cl_id bigint REFERENCES main.clients (cl_id) ON DELETE SET NULL)",
                            "INSERT INTO reports.client_visits SELECT cl_id FROM main.clients ORDER BY cl_id LIMIT 3",
                            "CREATE TABLE reports.client_refusals (cl_id bigint REFERENCES main.clients (cl_id))",
                            "CREATE TABLE reports.fired (n bigint NOT NULL)",
                            "INSERT INTO reports.fired VALUES (0)",
                            "CREATE FUNCTION reports.count_fired() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                            "UPDATE reports.fired SET n = n + 1; RETURN NULL; END $f$",
                            "CREATE TRIGGER count_fired AFTER INSERT OR UPDATE OR DELETE ON main.clients FOR EACH ROW "
                            "EXECUTE FUNCTION reports.count_fired()"})
        o.main->Execute(QString::fromUtf8(sql));
}

// What his objects hold, value by value, and how often his trigger fired.
inline QStringList OthersStateOnServer(const QString& server)
{
    OfficePair o(server);
    QStringList state;
    for (const char* sql : {"SELECT string_agg(cl_uid || '=' || coalesce(his_note, '-'), ',' ORDER BY cl_uid) FROM main.clients",
                            "SELECT string_agg(cl_id || said, ',' ORDER BY cl_id) FROM reports.client_calls",
                            "SELECT string_agg(coalesce(cl_id::text, '-'), ',' ORDER BY cl_id) FROM reports.client_visits",
                            "SELECT n FROM reports.fired"})
        state << o.main->Scalar(QString::fromUtf8(sql)).toString();
    return state;
}

// The keys the restore gives them with what they count, as ServerRestoreLosses finds them at 20
// clients (the key that only refuses, with no row pointing, is none).
inline QStringList OthersOnServerKeys()
{
    return {QStringLiteral("column:main.clients.his_note#20"), QStringLiteral("pointing:main.clients:reports.client_calls:CASCADE#5"),
            QStringLiteral("pointing:main.clients:reports.client_visits:SET NULL#3"), QStringLiteral("trigger:main.clients.count_fired")};
}
