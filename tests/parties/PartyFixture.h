#pragma once
// The user, his right and the LAN journal set for the client and partner-agent tests, over a fresh
// program folder; the change notices and journal entries read back from their tables; the modal
// dialogs answered.

#include "adverts/PrintPreviewWindow.h"
#include "core/AppState.h"
#include "core/User.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "parties/PartyHooks.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <tuple>

using Entry = std::tuple<int, qint32, int>;   // kind, id, action

struct PartyRecorder
{
    User savedUser = CurrentUser;
    PartyHooks savedHooks = PartyHooks::Get();
    PreviewCapture savedCapture = PreviewCapture::Get();

    PartyRecorder()
    {
        CurrentUser.ID = 1;
        CurrentUser.VIEW_CLIENTS = true;
        // Working away from the office, so that every change is journaled.
        settings().LanSync = 1;
        settings().LanDBFolder = QStringLiteral("/office");
        settings().LanOnline = false;
    }
    ~PartyRecorder()
    {
        CurrentUser = savedUser;
        PartyHooks::Get() = savedHooks;
        PreviewCapture::Get() = savedCapture;
        settings().HasWorkgroup = false;
        settings().ShowHidden = false;
        settings().LanSync = 0;
        settings().LanDBFolder.clear();
    }

    static QList<Entry> read(const QString& sql)
    {
        QList<Entry> out;
        for (auto rs = dbMain->OpenRecordset(sql); !rs->isEOF(); rs->MoveNext())
            out.append({rs->Fields(0).toInt(), qint32(rs->Fields(1).toInt()), rs->Fields(2).toInt()});
        return out;
    }
    // The change notices in the order they were written.
    static QList<Entry> notices()
    {
        return read(QStringLiteral("SELECT obj_name, obj_id, obj_action FROM dbupdates ORDER BY seq"));
    }
    // The journal: one row per record, the latest action.
    static QList<Entry> journal()
    {
        return read(QStringLiteral("SELECT obj_type, obj_id, obj_action FROM lan_sync ORDER BY obj_order"));
    }
    static void clearLogs()
    {
        dbMain->Execute(QStringLiteral("DELETE FROM dbupdates"));
        dbMain->Execute(QStringLiteral("DELETE FROM lan_sync"));
    }
};

// One test function's world, made in init() and dropped in cleanup(): the folder first, the recorder
// over it, and they go in the reverse order.
struct PartyWorld
{
    TestFolder folder;
    PartyRecorder rec;
};

// Runs fn on the modal dialog once it shows.
inline void OnDialog(std::function<void(QDialog*)> fn)
{
    QTimer::singleShot(0, [fn] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        fn(d);
    });
}
