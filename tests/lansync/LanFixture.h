/*
 * Sets up both sides of a replay test and tears them down again. Construction points the shared
 * settings at two temporary folders, fills the office with fresh databases, installs the clock and
 * opens the office. Tests then change either side, replay the journal and query the office.
 * Settings and clock are process-wide, so the destructor puts them back for the next test.
 */
#pragma once
// A laptop's program folder (the local pair, open as dbMain/dbUser, journalling) beside an office
// folder with its own pair and photo folder, under a clock the test moves.

#include "core/Databases.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "lansync/LanReplay.h"
#include "parties/PartyFixture.h"
#include "platform/desktop/AppServices.h"
#include "support/FileBytes.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

struct LanWorld
{
    PartyWorld local;
    QTemporaryDir officeDir;
    std::unique_ptr<Database> officeMain;
    std::unique_ptr<Database> officeUser;
    QDateTime now{QDate(2024, 3, 5), QTime(10, 0)};
    ClockSource oldClock;

    LanWorld()
    {
        // Relies on local being declared first: its constructor has run before DBFolder is read
        // below.
        settings().LanDBFolder = officeDir.path();
        CopyFreshDatabase(office(QStringLiteral("Orvalis.MDB")), DbFile::Main);
        CopyFreshDatabase(office(QStringLiteral("User.MDB")), DbFile::User);
        QDir().mkpath(officeDir.path() + QStringLiteral("/PHOTOS"));
        settings().PhotosFolder = PhotosFolderOf(settings().DBFolder);
        QDir().mkpath(settings().PhotosFolder);
        oldClock = SetClock([this] { return now; });
        openOffice();
    }
    ~LanWorld()
    {
        closeOffice();
        // The installed clock captures this, so it must be replaced before the object goes.
        SetClock(oldClock);
        settings().LanOnline = false;
        settings().PhotosFolder.clear();
    }

    QString office(const QString& name) const { return officeDir.path() + QLatin1Char('/') + name; }
    QString officePhotos() const { return PhotosFolderOf(settings().LanDBFolder); }
    void openOffice()
    {
        officeMain = Database::Open(office(QStringLiteral("Orvalis.MDB")));
        officeUser = officeMain->Attach(office(QStringLiteral("User.MDB")), QStringLiteral("user"));
    }
    void closeOffice()
    {
        // The user database was attached through officeMain, so it is released first; both stay
        // null until openOffice.
        officeUser.reset();
        officeMain.reset();
    }
    // Time stands still between calls: from 10:00, later(2) gives 10:02, and saves without a call
    // share one time.
    void later(int minutes = 1) { now = now.addSecs(60 * minutes); }
    qint64 stamp() const { return GetTimeStamp(); }

    // Needs the office open; the folders are read from the settings at each call, so a test may
    // redirect them first.
    LanReplay replay() { return LanReplay(*dbMain, *dbUser, *officeMain, *officeUser, settings().PhotosFolder, officePhotos()); }
    void run()
    {
        LanReplay r = replay();
        r.Run();
    }

    QVariant atOffice(const QString& sql, const QVariantList& params = {}) { return officeMain->Scalar(sql, params); }
    int journalRows() { return dbMain->Scalar(QStringLiteral("SELECT COUNT(*) FROM lan_sync")).toInt(); }
    // "kind/action" of the office's change notices, in order.
    QStringList officeNotices()
    {
        QStringList out;
        for (auto rs = officeMain->OpenRecordset(QStringLiteral("SELECT obj_name, obj_action FROM dbupdates ORDER BY seq"));
             !rs->isEOF(); rs->MoveNext())
            out << rs->Fields(0).toString() + QLatin1Char('/') + rs->Fields(1).toString();
        return out;
    }
};
