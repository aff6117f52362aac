// Client list timings on 20,000 clients: full load against its floor (medians of alternating runs,
// within 1.5 times), the memory it keeps, role switch, one-row reload and find.

#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/DbEvents.h"
#include "core/User.h"
#include "parties/ClientList.h"
#include "support/TestFolder.h"
#include "BenchFloor.h"
#include "BenchRuns.h"

#include <QApplication>
#include <QTreeView>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    const int n = 20000;
    {
        Transaction tr(*dbMain);
        static const char* const last[] = {"Παπαδόπουλος", "Γεωργίου", "Νικολάου", "Ιωάννου", "Δημητρίου", "Αλεξίου"};
        for (int i = 0; i < n; ++i)
            dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_firstname, cl_afm, "
                                           "cl_phone1, cl_mobile, cl_email, cl_address, cl_city, isseller, isbuyer, "
                                           "islessor, islessee, isfinal, InDate, last_update, update_mode) "
                                           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)"),
                            {NewUID(), 1 + i % 3, QStringLiteral("%1 %2").arg(QString::fromUtf8(last[i % 6])).arg(i),
                             QStringLiteral("Όνομα%1").arg(i % 97), QString::number(100000000 + i),
                             QStringLiteral("210%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("69%1").arg(i),
                             QStringLiteral("c%1@example.gr").arg(i), QStringLiteral("Οδός %1").arg(i % 300),
                             QStringLiteral("Αθήνα"), i % 2, i % 3 == 0, i % 5 == 0, i % 7 == 0, i % 11 == 0,
                             QDate(2000, 1, 1).addDays(i % 8000).toString(Qt::ISODate), 2401011200LL});
        tr.Commit();
    }
    // The built-in administrator, who sees every client, as the default user logs in.
    CurrentUser.LoginDefault();
    QTreeView view;
    ClientList list;
    list.Initialize(&view);

    constexpr int Runs = 5;
    const QString sql = QStringLiteral(
        "SELECT clients.cl_id, clients.user_id, clients.cl_lastname, clients.cl_firstname, "
        "clients.cl_afm, clients.cl_phone1, clients.cl_phone2, clients.cl_fax, clients.cl_mobile, "
        "clients.cl_email, clients.cl_address, clients.cl_city, clients.InDate FROM clients "
        "WHERE (substr(clients.cl_lastname,1,1)<>'_') ORDER BY clients.cl_lastname, clients.cl_firstname");
    const Medians full = Alternate(Runs, [&] { list.Load(0); }, [&] { StepQuery(sql, {}); });
    const double shell = ShellMillis(dbMain->Path(), sql, {});
    const FillMemory memory = MeasureFill([&] { list.model()->clear(); }, [&] { list.Load(0); },
                                          [&] { return list.ListCount(); });
    list.fltView = 2;
    const double role = Median({CpuMillis([&] { list.Load(0); }), CpuMillis([&] { list.Load(0); }),
                                CpuMillis([&] { list.Load(0); })});
    list.fltView = 0;
    list.Load(0);
    const qint32 some = list.ItemID(n / 2);
    dbMain->Execute(QStringLiteral("UPDATE clients SET cl_email='changed@example.gr' WHERE cl_id=?"), {some});
    const double one = Millis([&] { DBEvents.RaiseClientEvent(some, ChangeAction::Changed); }, 50);
    const double find = Millis([&] { list.Find(QStringLiteral("ΝΙΚΟΛΑΟΥ 19999"), {}); }, 20);

    std::printf("clients: %d, rows shown: %d\n", n, list.ListCount());
    ReportRatio("full load", full, 1.5, Runs, shell);
    ReportMemory("full load", memory);
    Report("role switch (buyers)", role, full.program);
    Report("one-row reload", one, 5);
    Report("find (last rows)", find, 20);
    return 0;
}
