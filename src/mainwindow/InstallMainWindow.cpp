#include "mainwindow/InstallMainWindow.h"
#include "widgets/AccessibleNames.h"
#include "catalogues/Catalogues.h"
#include "estates/InstallEstates.h"
#include "requests/InstallRequestEditor.h"
#include "requests/InstallRequests.h"
#include "diary/InstallDiaryHistory.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/StartupHooks.h"
#include "images/ImageList.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "types/Types.h"
#include "types/TypeCatalogue.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SplashScreen.h"
#include "mainwindow/TimedOpening.h"
#include "webpublish/InstallWebPublish.h"
#include "exchange/InstallExchange.h"

#include "backup/BackupRestore.h"
#include "backup/BackupSchedule.h"
#include "mainwindow/RestoreDialog.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "widgets/SaveWait.h"

#include <QPointer>
#include <QTimer>

namespace {
QPointer<SplashScreen> g_splash;
constexpr int PictureSweepDelayMs = 60 * 1000;
}

void InstallMainWindow()
{
    NameDropDowns();
    StartupHooks& parts = StartupHooks::Get();
    parts.initLanguages = [] { LangList().InitLanguages(); };
    parts.loadLocations = [] { LocList().LoadLocations(); };
    parts.loadScopes = [] { ScopeList().LoadScopes(); };
    RegisterCatalogueRemoteUpdates();
    InstallTypes();
    InstallEstates();
    InstallRequests();
    InstallRequestEditor();
    InstallWebPublish();
    InstallExchange();
    InstallDiaryHistory();
    InstallSaveWait();
    parts.startBackups = [] {
        ReportRestore();
        BackupSchedule::shared().Start();
    };
    parts.offerRestore = [] { RestoreDialog::ShowRestore(nullptr); };
    parts.finishCutRestore = [] { return FinishCutRestore(CurrentBackupSources()); };
    parts.identityInDoubt = [] {
        const BackupSources sources = CurrentBackupSources();
        const std::vector<BackupEntry> all = ListBackups(CurrentBackupFolder());
        return IdentityDoubtText(all, Now(), CurrentOffice(sources, all), sources.databaseFolder);
    };
    parts.showSplash = [] {
        g_splash = new SplashScreen;
        g_splash->show();
        g_splash->activateWindow();
    };
    parts.closeSplash = [] {
        if (g_splash)
            g_splash->close();
    };
    parts.showMainWindow = [] {
        auto* main = new MainWindow;
        // Reading every picture's name of a large office is housekeeping the first window does not
        // wait for: it runs once the user has had the program a while.
        QTimer::singleShot(PictureSweepDelayMs, main, [] {
            if (settings().DBUnavailable)
                return;
            try {
                SweepOrphanPictures();
            } catch (const std::exception&) {
                // A folder or database that can not be read now is swept at another start.
            }
        });
        main->Load();
        main->show();
        // The splash window stays in front until it closes.
        main->lower();
        if (g_splash) {
            // The splash logs the user in as it closes; a key pressed before then must not act for nobody.
            main->AwaitLogin();
            g_splash->raise();
            g_splash->activateWindow();
            g_splash->StartUpFinished();
        }
        StartTimedOpening(main);
    };
}
