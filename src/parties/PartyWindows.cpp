#include "parties/PartyWindows.h"
#include "parties/ClientListWindow.h"
#include "parties/CoworkerListWindow.h"
#include "parties/FindPhoneDialog.h"
#include "records/MainWindowHooks.h"
#include "core/WindowHelpers.h"
#include "platform/WindowRegistry.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

namespace {
template <typename Window, typename F>
void OnList(const QString& name, F&& command)
{
    if (auto* w = qobject_cast<Window*>(WindowRegistry::Find(name)))
        (w->*command)();
}
}

void InstallPartyWindows()
{
    const QString clients = QStringLiteral("frmCLient_List");
    const QString coworkers = QStringLiteral("frmCoWork_List");
    // An open list keeps its view and rows: only a closed one is loaded.
    const auto clientList = [clients] {
        if (!ActivateForm(clients))
            ClientListWindow::LoadClients(0);
    };
    RouteMainItem(QStringLiteral("mnClientsList"), clientList);
    RouteMainItem(QStringLiteral("clients"), clientList);
    RouteMainMenu(QStringLiteral("clients"), [](QAction* a) { ClientListWindow::LoadClients(quint8(a->data().toInt())); });
    RouteMainItem(QStringLiteral("mnClientsEdit"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::EditClient); });
    RouteMainItem(QStringLiteral("mnClientsDel"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::RemoveClient); });
    RouteMainItem(QStringLiteral("mnClientsHistory"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::ViewClientHistory); });
    RouteMainItem(QStringLiteral("mnClientsEstates"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::ViewClientEstates); });
    RouteMainItem(QStringLiteral("mnClientsRequests"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::ViewClientRequests); });
    RouteMainItem(QStringLiteral("mnClientsFinal"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::ViewFinalClientEstate); });
    RouteMainItem(QStringLiteral("mnClientsEmail"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::SendEmail); });
    RouteMainItem(QStringLiteral("mnClientsPrint"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::PrintList); });
    RouteMainItem(QStringLiteral("mnClientsLabels"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::AddLabels); });
    RouteMainItem(QStringLiteral("mnClientSync"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::SyncClients); });
    RouteMainItem(QStringLiteral("mnCoworkList"), [] { CoworkerListWindow::ShowList(); });
    RouteMainItem(QStringLiteral("cowork"), [] { CoworkerListWindow::ShowList(); });
    RouteMainItem(QStringLiteral("mnCoworkEdit"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::EditCoworker); });
    RouteMainItem(QStringLiteral("mnCoworkDel"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::RemoveCoworker); });
    RouteMainItem(QStringLiteral("mnCoworkEmail"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::SendEmail); });
    RouteMainItem(QStringLiteral("mnCoworkLabels"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::AddLabels); });
    RouteMainItem(QStringLiteral("mnCoworkSync"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::SyncCoworkers); });
    RouteMainItem(QStringLiteral("mnHelpFindPhone"), [] { FindPhoneDialog::ShowWindow(); });
}
