#include "parties/PartyWindows.h"
#include "parties/ClientListWindow.h"
#include "parties/CoworkerListWindow.h"
#include "parties/FindPhoneDialog.h"
#include "records/RecordListWindow.h"
#include "records/MainWindowHooks.h"
#include "core/WindowHelpers.h"
#include "platform/WindowRegistry.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>

namespace {
template <typename Window, typename F>
void OnList(const QString& name, F&& command)
{
    if (auto* w = qobject_cast<Window*>(WindowRegistry::Find(name)))
        (w->*command)();
}

void Route(const QString& item, std::function<void()> command)
{
    if (QAction* a = MainItem(item))
        QObject::connect(a, &QAction::triggered, a, [command = std::move(command)] { command(); });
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
    Route(QStringLiteral("mnClientsList"), clientList);
    Route(QStringLiteral("clients"), clientList);
    if (QMenu* views = MainWindowHooks::Get().menu ? MainWindowHooks::Get().menu(QStringLiteral("clients")) : nullptr)
        QObject::connect(views, &QMenu::triggered, views,
                         [](QAction* a) { ClientListWindow::LoadClients(quint8(a->data().toInt())); });
    Route(QStringLiteral("mnClientsEdit"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::EditClient); });
    Route(QStringLiteral("mnClientsDel"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::RemoveClient); });
    Route(QStringLiteral("mnClientsHistory"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::ViewClientHistory); });
    Route(QStringLiteral("mnClientsEstates"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::ViewClientEstates); });
    Route(QStringLiteral("mnClientsRequests"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::ViewClientRequests); });
    Route(QStringLiteral("mnClientsFinal"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::ViewFinalClientEstate); });
    Route(QStringLiteral("mnClientsEmail"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::SendEmail); });
    Route(QStringLiteral("mnClientsPrint"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::PrintList); });
    Route(QStringLiteral("mnClientsLabels"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::AddLabels); });
    Route(QStringLiteral("mnClientSync"), [clients] { OnList<ClientListWindow>(clients, &ClientListWindow::SyncClients); });
    Route(QStringLiteral("mnCoworkList"), [] { CoworkerListWindow::ShowList(); });
    Route(QStringLiteral("cowork"), [] { CoworkerListWindow::ShowList(); });
    Route(QStringLiteral("mnCoworkEdit"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::EditCoworker); });
    Route(QStringLiteral("mnCoworkDel"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::RemoveCoworker); });
    Route(QStringLiteral("mnCoworkEmail"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::SendEmail); });
    Route(QStringLiteral("mnCoworkLabels"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::AddLabels); });
    Route(QStringLiteral("mnCoworkSync"), [coworkers] { OnList<CoworkerListWindow>(coworkers, &CoworkerListWindow::SyncCoworkers); });
    Route(QStringLiteral("mnHelpFindPhone"), [] { FindPhoneDialog::ShowWindow(); });
}
