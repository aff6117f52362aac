// Client list timings on 20,000 clients: the full load and the role switch (the buyers only), each
// within 1.5 times of its floor, the list's own query stepped over every row on the program's
// connection, every column read as stored (CPU medians of alternating runs); the memory a load
// keeps; one-row reload under 5 ms and find under 20 ms. Exits 1 when a budget is missed.

#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/DbEvents.h"
#include "core/User.h"
#include "parties/Client.h"
#include "parties/ClientList.h"
#include "support/TestFolder.h"
#include "BenchFloor.h"
#include "BenchRuns.h"

#include <QApplication>
#include <QTreeView>
#include <cstdio>

// Fills an empty office with 20,000 clients, logs in, and drives one ClientList bound to a tree
// view through every measurement in turn. The same list object is reused, so the order matters:
// the filter set for the role switch has to be cleared before the one-row reload and the find.
// Each timed load is paired with an SQL text built here, which has to select the same rows and
// columns as the list does, or the ratio compares unequal work.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    const int n = 20000;
    {
        // One transaction around all the inserts: SQLite would otherwise commit each of the 20,000
        // rows by itself.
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
    // The view is declared before the list that is given its address, so it is destroyed after it.
    QTreeView view;
    ClientList list;
    list.Initialize(&view);

    constexpr int Runs = 5;
    // An empty role leaves only the underscore condition after WHERE; a column name puts
    // "(clients.NAME=1) AND " before it. The name goes into the SQL as text, so it must be a real
    // column of clients.
    const auto listSql = [](const QString& role) {
        return QStringLiteral("SELECT clients.cl_id, clients.user_id, clients.cl_lastname, clients.cl_firstname, "
                              "clients.cl_afm, clients.cl_phone1, clients.cl_phone2, clients.cl_fax, clients.cl_mobile, "
                              "clients.cl_email, clients.cl_address, clients.cl_city, clients.InDate FROM clients WHERE ")
            + (role.isEmpty() ? QString() : QStringLiteral("(clients.%1=1) AND ").arg(role))
            + QStringLiteral("(substr(clients.cl_lastname,1,1)<>'_') ORDER BY clients.cl_lastname, clients.cl_firstname");
    };
    const QString sql = listSql({});
    const Medians full = Alternate(Runs, [&] { list.Load(0); }, [&] { StepQueryPlain(sql, {}); });
    const double shell = ShellMillis(dbMain->Path(), sql, {});
    const FillMemory memory = MeasureFill([&] { list.model()->clear(); }, [&] { list.Load(0); },
                                          [&] { return list.ListCount(); });
    // The filter value is the role plus one, because zero stands for all clients. It takes effect
    // at the next Load.
    list.fltView = ClientRoleFlags::Buyer + 1;
    const QString roleSql = listSql(ClientRoleFlags::Column(ClientRoleFlags::Buyer));
    const Medians role = Alternate(Runs, [&] { list.Load(0); }, [&] { StepQueryPlain(roleSql, {}); });
    // Read before the filter is cleared. Buyers are the clients with i % 3 == 0, that is 0, 3, ...
    // 19998, so 6,667 rows are expected.
    const int roleShown = list.ListCount();
    const double roleShell = ShellMillis(dbMain->Path(), roleSql, {});
    // Back to all clients: row n / 2 is row 10,000, which the 6,667 buyers do not reach.
    list.fltView = 0;
    list.Load(0);
    const qint32 some = list.ItemID(n / 2);
    // Written straight to the table, so the list learns of it from the event raised next. The
    // e-mail is not a sort column, so the row keeps its place.
    dbMain->Execute(QStringLiteral("UPDATE clients SET cl_email='changed@example.gr' WHERE cl_id=?"), {some});
    const double one = Millis([&] { DBEvents.RaiseClientEvent(some, ChangeAction::Changed); }, 50);
    const double find = Millis([&] { list.Find(QStringLiteral("ΝΙΚΟΛΑΟΥ 19999"), {}); }, 20);

    std::printf("clients: %d, rows shown: %d, buyers: %d\n", n, list.ListCount(), roleShown);
    bool ok = ReportRatio("full load", full, 1.5, Runs, shell);
    ReportMemory("full load", memory);
    // &= rather than &&, so the later figures are still printed after a missed budget.
    ok &= ReportRatio("role switch (buyers)", role, 1.5, Runs, roleShell);
    ok &= Report("one-row reload", one, 5);
    ok &= Report("find (last rows)", find, 20);
    return ok ? 0 : 1;
}
