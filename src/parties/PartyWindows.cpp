#include "parties/PartyWindows.h"
#include "parties/ClientListWindow.h"
#include "parties/ClientEditor.h"
#include "parties/CoworkerEditor.h"
#include "parties/CoworkerListWindow.h"
#include "parties/FindPhoneDialog.h"
#include "core/EditorOpeners.h"
#include "core/WindowHelpers.h"
#include "platform/WindowRegistry.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>

PartyMainWindow& MainWindowParts()
{
    static PartyMainWindow parts;
    return parts;
}

QAction* MainItem(const QString& name)
{
    return MainWindowParts().item ? MainWindowParts().item(name) : nullptr;
}

void ShowListWindow(QWidget* window)
{
    QMdiArea* area = MainWindowParts().area;
    QMdiSubWindow* sub = nullptr;
    if (area && !qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub = area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // A list window no larger than the area it opens in, so its status bar shows, and wide enough
        // for every button of its tool bar where the area has the room.
        QSize size = window->size();
        if (const auto* bar = window->findChild<QToolBar*>())
            size.setWidth(std::max(size.width(), bar->sizeHint().width()));
        sub->resize(size.grownBy(sub->contentsMargins()).boundedTo(area->viewport()->size()));
    }
    window->show();
    if (sub) {
        // The area places a new window below and right of the last one: moved back as far as needed,
        // it shows whole instead of running past the area's edge.
        const QSize room = area->viewport()->size();
        sub->move(std::max(0, std::min(sub->x(), room.width() - sub->width())),
                  std::max(0, std::min(sub->y(), room.height() - sub->height())));
    }
    WindowRegistry::BringToFront(window);
}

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

void InstallPartyWindows(const PartyMainWindow& main)
{
    MainWindowParts() = main;
    EditorOpeners& openers = Openers();
    // A modal editor is read after it closed, so it lives here; a modeless one goes when it closes.
    openers.EditClient = [](qint32 ID, const QString& tabKey, bool ShowModal) {
        if (ShowModal)
            return ClientEditor().Edit(ID, true, tabKey);
        auto* w = new ClientEditor;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w->Edit(ID, false, tabKey);
    };
    openers.ViewClient = [](qint32 ID) { return ClientEditor().View(ID, true); };
    openers.EditCoworker = [](qint32 ID) { return CoworkerEditor().Edit(ID); };

    const QString clients = QStringLiteral("frmCLient_List");
    const QString coworkers = QStringLiteral("frmCoWork_List");
    // An open list keeps its view and rows: only a closed one is loaded.
    const auto clientList = [clients] {
        if (!ActivateForm(clients))
            ClientListWindow::LoadClients(0);
    };
    Route(QStringLiteral("mnClientsList"), clientList);
    Route(QStringLiteral("clients"), clientList);
    if (QMenu* views = main.menu ? main.menu(QStringLiteral("clients")) : nullptr)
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
