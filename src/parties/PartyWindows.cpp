/*
 * Ties the main window's command names to the client list, the partner-agent list, the contact
 * import and the phone search. Commands that open something get a small lambda, while those that
 * act on a list get the address of a function of that list's class. Nothing is opened while the
 * routes are installed; the import, for one, asks for the main window's area only when its command
 * runs.
 */
#include "parties/PartyWindows.h"
#include "parties/ClientListWindow.h"
#include "parties/ContactImportDialog.h"
#include "parties/CoworkerListWindow.h"
#include "parties/FindPhoneDialog.h"
#include "records/MainWindowHooks.h"
#include "platform/desktop/WindowRegistry.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

// The command names are plain strings, so the compiler does not notice a misspelt one.
void InstallPartyWindows()
{
    // An open list keeps its view and rows: only a closed one is loaded.
    const auto clientList = [] {
        // A null pointer here means no open list, and then the list is loaded with 0.
        if (auto* open = OpenList<ClientListWindow>())
            WindowRegistry::BringToFront(open);
        else
            ClientListWindow::LoadClients(0);
    };
    RouteMainItem(QStringLiteral("mnClientsList"), clientList);
    RouteMainItem(QStringLiteral("clients"), clientList);
    // The menu entry's data chooses what is loaded, without looking for an open list first. Data
    // that is missing or not a number becomes 0, the value the plain command uses; the cast keeps
    // only 0 to 255, so 257 would arrive as 1.
    RouteMainMenu(QStringLiteral("clients"), [](QAction* a) { ClientListWindow::LoadClients(quint8(a->data().toInt())); });
    RouteMainItemToList(QStringLiteral("mnClientsEdit"), &ClientListWindow::EditClient);
    RouteMainItemToList(QStringLiteral("mnClientsDel"), &ClientListWindow::RemoveClient);
    RouteMainItemToList(QStringLiteral("mnClientsHistory"), &ClientListWindow::ViewClientHistory);
    RouteMainItemToList(QStringLiteral("mnClientsEstates"), &ClientListWindow::ViewClientEstates);
    RouteMainItemToList(QStringLiteral("mnClientsRequests"), &ClientListWindow::ViewClientRequests);
    RouteMainItemToList(QStringLiteral("mnClientsFinal"), &ClientListWindow::ViewFinalClientEstate);
    RouteMainItemToList(QStringLiteral("mnClientsEmail"), &ClientListWindow::SendEmail);
    RouteMainItemToList(QStringLiteral("mnClientsPrint"), &ClientListWindow::PrintList);
    RouteMainItemToList(QStringLiteral("mnClientsLabels"), &ClientListWindow::AddLabels);
    RouteMainItemToList(QStringLiteral("mnClientSync"), &ClientListWindow::SyncClients);
    RouteMainItemToList(QStringLiteral("mnClientsSheet"), &ClientListWindow::ExportToSheet);
    RouteMainItemToList(QStringLiteral("mnClientsVCard"), &ClientListWindow::ExportCards);
    // A phone's contacts come in whether or not the list is open.
    RouteMainItem(QStringLiteral("mnClientsImport"), [] { ImportContactsCommand(MainWindowHooks::Get().area); });
    RouteMainItem(QStringLiteral("mnCoworkList"), [] { CoworkerListWindow::ShowList(); });
    RouteMainItem(QStringLiteral("cowork"), [] { CoworkerListWindow::ShowList(); });
    // Several function names, such as `SendEmail` and `AddLabels`, exist in both list classes, so
    // the class before the name decides which list a command reaches.
    RouteMainItemToList(QStringLiteral("mnCoworkEdit"), &CoworkerListWindow::EditCoworker);
    RouteMainItemToList(QStringLiteral("mnCoworkDel"), &CoworkerListWindow::RemoveCoworker);
    RouteMainItemToList(QStringLiteral("mnCoworkEmail"), &CoworkerListWindow::SendEmail);
    RouteMainItemToList(QStringLiteral("mnCoworkLabels"), &CoworkerListWindow::AddLabels);
    RouteMainItemToList(QStringLiteral("mnCoworkSync"), &CoworkerListWindow::SyncCoworkers);
    RouteMainItemToList(QStringLiteral("mnCoworkSheet"), &CoworkerListWindow::ExportToSheet);
    RouteMainItemToList(QStringLiteral("mnCoworkVCard"), &CoworkerListWindow::ExportCards);
    RouteMainItem(QStringLiteral("mnHelpFindPhone"), [] { FindPhoneDialog::ShowWindow(); });
}
