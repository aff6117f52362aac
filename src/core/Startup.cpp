#include "core/Startup.h"
#include "core/AppState.h"
#include "core/mdlDataBase.h"
#include "core/mdlSettings.h"
#include "platform/AppServices.h"
#include "platform/MsgBox.h"

#include <QApplication>

int RunOrvalis(QApplication& app)
{
    SetAppTitle(QStringLiteral("Orvalis"));
    if (!ReadSettings()) {
        MsgBox(QStringLiteral("Ένα από τα αρχεία του προγράμματος δεν βρέθηκε, ή η μορφή του αρχείου\nδεν είναι έγκυρη.\nΗ εκκίνηση του προγράμματος είναι αδύνατη."), MsgIcon::Critical);
        AppExit(0);
    }
    LastImageFolder = AppFolder();
    OpenAppointmentsDatabase();
    if (OpenDatabases())
        UpgradeDatabase();
    return app.exec();
}
