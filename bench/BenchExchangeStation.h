#pragma once
// The station the exchange benchmarks run as: a temporary program folder, scripted messages, the
// loopback exchange server with this station ("AA11", id 3) and a partner ("BB22", id 12), and the
// workgroup stored here as entry 1. And the floor's writer: rows inserted the plainest way.

#include "core/Databases.h"
#include "core/Settings.h"
#include "exchange/WorkGroup.h"
#include "support/ExchangeServer.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QNetworkProxy>
#include <sqlite3.h>

struct BenchExchangeStation
{
    TestFolder folder;
    ScriptedMessages messages;
    LoopbackHttpServer http;
    ExchangeServer server{http};

    BenchExchangeStation()
    {
        messages.answerAllWith(MsgResult::Ok);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        http.keepAlive = true;
        server.stations = {{3, QStringLiteral("AA11"), QStringLiteral("Α")}, {12, QStringLiteral("BB22"), QStringLiteral("Β")}};
        settings().StationCode = QStringLiteral("AA-11");
        settings().PhotosFolder = folder.file(QStringLiteral("PHOTOS/"));
        QDir().mkpath(settings().PhotosFolder);
        saveWorkGroup();
    }
    // The workgroup, as entry 1 of the office open now: another office the station works on needs it too.
    void saveWorkGroup() const
    {
        WorkGroup g;
        g.wgServer = server.address();
        g.wgName = server.wgName;
        g.wgPass = server.wgPass;
        g.SetFromXML(QStringLiteral("<wgid>7</wgid><stations><station><id>3</id><pass>AA11</pass><visible>1</visible></station>"
                                    "<station><id>12</id><pass>BB22</pass><visible>1</visible></station></stations>"));
        g.Save();
    }
    QUrl parser() const { return http.url(QStringLiteral("/sync/parser.php")); }
};

// Rows written in one transaction, through one prepared statement per SQL text, on the program's
// connection: what any writer of the same rows must at least spend.
class PlainRows
{
public:
    PlainRows() { sqlite3_exec(dbMain->handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); }
    ~PlainRows()
    {
        for (sqlite3_stmt* st : std::as_const(m_statements))
            sqlite3_finalize(st);
        sqlite3_exec(dbMain->handle(), "COMMIT", nullptr, nullptr, nullptr);
    }
    PlainRows(const PlainRows&) = delete;
    PlainRows& operator=(const PlainRows&) = delete;

    // The new row's rowid.
    qint64 Insert(const QByteArray& sql, const QVariantList& values)
    {
        sqlite3* db = dbMain->handle();
        sqlite3_stmt*& st = m_statements[sql];
        if (!st)
            sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
        for (int c = 0; c < values.size(); ++c) {
            const QVariant& v = values.at(c);
            if (IsNull(v)) {
                sqlite3_bind_null(st, c + 1);
            } else if (v.typeId() == QMetaType::QString) {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(st, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(st, c + 1, v.toDouble());
            } else {
                sqlite3_bind_int64(st, c + 1, v.toLongLong());
            }
        }
        sqlite3_step(st);
        sqlite3_reset(st);
        return sqlite3_last_insert_rowid(db);
    }
    void InsertAll(const QByteArray& sql, const QList<QVariantList>& rows)
    {
        for (const QVariantList& row : rows)
            Insert(sql, row);
    }

private:
    QHash<QByteArray, sqlite3_stmt*> m_statements;
};
