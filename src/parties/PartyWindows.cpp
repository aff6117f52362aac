#include "parties/PartyWindows.h"
#include "parties/ClientListWindow.h"
#include "parties/CoworkerListWindow.h"
#include "parties/FindPhoneDialog.h"
#include "records/MainWindowHooks.h"
#include "platform/WindowRegistry.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

void InstallPartyWindows()
{
    // An open list keeps its view and rows: only a closed one is loaded.
    const auto clientList = [] {
        if (auto* open = openList<ClientListWindow>())
            WindowRegistry::BringToFront(open);
        else
            ClientListWindow::LoadClients(0);
    };
    RouteMainItem(QStringLiteral("mnClientsList"), clientList);
    RouteMainItem(QStringLiteral("clients"), clientList);
    RouteMainMenu(QStringLiteral("clients"), [](QAction* a) { ClientListWindow::LoadClients(quint8(a->data().toInt())); });
    routeMainItemToList(QStringLiteral("mnClientsEdit"), &ClientListWindow::EditClient);
    routeMainItemToList(QStringLiteral("mnClientsDel"), &ClientListWindow::RemoveClient);
    routeMainItemToList(QStringLiteral("mnClientsHistory"), &ClientListWindow::ViewClientHistory);
    routeMainItemToList(QStringLiteral("mnClientsEstates"), &ClientListWindow::ViewClientEstates);
    routeMainItemToList(QStringLiteral("mnClientsRequests"), &ClientListWindow::ViewClientRequests);
    routeMainItemToList(QStringLiteral("mnClientsFinal"), &ClientListWindow::ViewFinalClientEstate);
    routeMainItemToList(QStringLiteral("mnClientsEmail"), &ClientListWindow::SendEmail);
    routeMainItemToList(QStringLiteral("mnClientsPrint"), &ClientListWindow::PrintList);
    routeMainItemToList(QStringLiteral("mnClientsLabels"), &ClientListWindow::AddLabels);
    routeMainItemToList(QStringLiteral("mnClientSync"), &ClientListWindow::SyncClients);
    RouteMainItem(QStringLiteral("mnCoworkList"), [] { CoworkerListWindow::ShowList(); });
    RouteMainItem(QStringLiteral("cowork"), [] { CoworkerListWindow::ShowList(); });
    routeMainItemToList(QStringLiteral("mnCoworkEdit"), &CoworkerListWindow::EditCoworker);
    routeMainItemToList(QStringLiteral("mnCoworkDel"), &CoworkerListWindow::RemoveCoworker);
    routeMainItemToList(QStringLiteral("mnCoworkEmail"), &CoworkerListWindow::SendEmail);
    routeMainItemToList(QStringLiteral("mnCoworkLabels"), &CoworkerListWindow::AddLabels);
    routeMainItemToList(QStringLiteral("mnCoworkSync"), &CoworkerListWindow::SyncCoworkers);
    RouteMainItem(QStringLiteral("mnHelpFindPhone"), [] { FindPhoneDialog::ShowWindow(); });
}
