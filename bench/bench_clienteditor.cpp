// Opening the client editor at 100,000 clients: the first-name and occupation lists are read once,
// at start-up, and then kept from the change hub, so an editor opens without reading the clients.
// CPU medians of 5 alternating runs against floors that do the same work the plainest way:
//   the lists read at start-up, within their floor, the two grouped queries that used to run at
//   every open stepped on the program's connection;
//   an open (and close) of the editor on one client, within twice its floor, the SELECTs that an
//   open runs stepped on the program's connection and a plain form of the same widgets, filled with
//   the same texts and list entries (bench/BenchPlainForm.h);
//   the open after a save here or at another station (the lists follow that one row), the same.
// Following one saved client is printed for information. Exits 1 when a budget is missed.

#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/NameLists.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "parties/ClientEditor.h"
#include "support/TestFolder.h"
#include "BenchPlainForm.h"
#include "BenchRuns.h"
#include "BenchTiming.h"

#include <QApplication>
#include <QComboBox>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    CurrentUser.LoginDefault();
    // The program has shown windows before an editor opens: Qt's one-time costs are not the editor's.
    {
        auto* editor = new ClientEditor;
        editor->Edit(0, false, QString());
        editor->close();
        delete editor;
    }
    const int n = 100000;
    {
        Transaction tr(*dbMain);
        static const char* const first[] = {"Γιώργος", "Μαρία", "Νίκος", "Ελένη", "Κώστας", "Αικατερίνη", "Δημήτρης"};
        static const char* const work[] = {"Ιατρός", "Δικηγόρος", "Μηχανικός", "Λογιστής", "Εκπαιδευτικός"};
        for (int i = 0; i < n; ++i)
            dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_firstname, cl_occup, "
                                           "InDate, last_update, update_mode) VALUES (?,1,?,?,?,?,2401011200,0)"),
                            {NewUID(), QStringLiteral("Επώνυμο %1").arg(i),
                             // About 3,000 distinct first names and 600 occupations.
                             QStringLiteral("%1 %2").arg(QString::fromUtf8(first[i % 7])).arg(i % 431),
                             QStringLiteral("%1 %2").arg(QString::fromUtf8(work[i % 5])).arg(i % 120),
                             QDate(2000, 1, 1).addDays(i % 8000).toString(Qt::ISODate)});
        tr.Commit();
        for (int i = 0; i < 300; ++i)
            dbUser->Execute(QStringLiteral("INSERT INTO coworkers (co_uid, user_id, co_lname, co_fname, co_occup) "
                                           "VALUES (?,1,?,?,?)"),
                            {NewUID(), QStringLiteral("Συνεργάτης %1").arg(i), QStringLiteral("Όνομα %1").arg(i % 50),
                             QStringLiteral("Μεσίτης")});
    }
    folder.openDatabases();   // as a new start of the program finds them
    const qint32 someone = n / 2;

    // Start-up reads the lists while the splash shows; a reload of everything makes the next start
    // read them again.
    constexpr int Runs = 5;
    constexpr double OpenBudget = 2.0;
    const Medians startup = Alternate(Runs, [] {
        DBEvents.RaiseReloadAllEvent();
        LoadPartyNameLists();
    }, [] {
        for (const char* column : {"cl_firstname", "cl_occup"})
            StepQuery(QStringLiteral("SELECT %1 FROM clients GROUP BY %1 ORDER BY %1").arg(QLatin1String(column)), {});
    });
    const auto open = [someone] {
        auto* editor = new ClientEditor;
        editor->Edit(someone, false, QString());
        editor->close();
        delete editor;
    };
    PlainForm plain;
    const auto learn = [&] {
        ClientEditor* editor = nullptr;
        plain.Learn([&] {
            editor = new ClientEditor;
            editor->Edit(someone, false, QString());
            return editor;
        });
        editor->close();
        delete editor;
    };
    learn();
    const Medians opening = Alternate(Runs, open, [&] { plain.Open(); });
    std::printf("an open runs %d SELECTs and shows %d widgets\n", plain.Selects(), plain.Widgets());

    // A save here or at another station: one row read, and the next open is as quick.
    dbMain->Execute(QStringLiteral("UPDATE clients SET cl_firstname='Ορέστης', cl_occup='Ναυτικός' WHERE cl_id=?"), {someone});
    const double follow = Millis([someone] { DBEvents.RaiseClientEvent(someone, ChangeAction::Changed); });
    learn();
    const Medians afterChange = Alternate(Runs, open, [&] { plain.Open(); });
    QComboBox combo;
    FillFirstNames(&combo, true);
    std::printf("clients: %d, first names offered: %d\n", n, combo.count() - 1);
    bool ok = ReportRatio("lists read at start-up", startup, 1, Runs);
    ok &= ReportRatio("client editor, open", opening, OpenBudget, Runs);
    ok &= ReportRatio("client editor, open after a save", afterChange, OpenBudget, Runs);
    std::printf("one client saved (lists follow): %.2f ms\n", follow);
    return ok ? 0 : 1;
}
