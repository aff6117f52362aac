#include "parties/PartyWindows.h"
#include "parties/frmCLient_List.h"
#include "parties/frmClient_Edit.h"
#include "parties/frmCoWork_Edit.h"
#include "parties/frmCoWork_List.h"
#include "parties/frmFind_Phone.h"
#include "core/mdlMain.h"
#include "platform/WindowRegistry.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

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
    if (area && !qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        QMdiSubWindow* sub = area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // A list window no larger than the area it opens in, so its status bar shows.
        sub->resize(window->size().boundedTo(area->viewport()->size()));
    }
    window->show();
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
            return frmClient_Edit().Edit(ID, true, tabKey);
        auto* w = new frmClient_Edit;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w->Edit(ID, false, tabKey);
    };
    openers.ViewClient = [](qint32 ID) { return frmClient_Edit().View(ID, true); };
    openers.EditCoworker = [](qint32 ID) { return frmCoWork_Edit().Edit(ID); };

    const QString clients = QStringLiteral("frmCLient_List");
    const QString coworkers = QStringLiteral("frmCoWork_List");
    Route(QStringLiteral("mnClientsList"), [] { frmCLient_List::LoadClients(0); });
    Route(QStringLiteral("clients"), [] { frmCLient_List::LoadClients(0); });
    if (QMenu* views = main.menu ? main.menu(QStringLiteral("clients")) : nullptr)
        QObject::connect(views, &QMenu::triggered, views,
                         [](QAction* a) { frmCLient_List::LoadClients(quint8(a->data().toInt())); });
    Route(QStringLiteral("mnClientsEdit"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::EditClient); });
    Route(QStringLiteral("mnClientsDel"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::RemoveClient); });
    Route(QStringLiteral("mnClientsHistory"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::ViewClientHistory); });
    Route(QStringLiteral("mnClientsEstates"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::ViewClientEstates); });
    Route(QStringLiteral("mnClientsRequests"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::ViewClientRequests); });
    Route(QStringLiteral("mnClientsFinal"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::ViewFinalClientEstate); });
    Route(QStringLiteral("mnClientsEmail"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::SendEmail); });
    Route(QStringLiteral("mnClientsPrint"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::PrintList); });
    Route(QStringLiteral("mnClientsLabels"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::AddLabels); });
    Route(QStringLiteral("mnClientSync"), [clients] { OnList<frmCLient_List>(clients, &frmCLient_List::SyncClients); });
    Route(QStringLiteral("mnCoworkList"), [] { frmCoWork_List::ShowList(); });
    Route(QStringLiteral("cowork"), [] { frmCoWork_List::ShowList(); });
    Route(QStringLiteral("mnCoworkEdit"), [coworkers] { OnList<frmCoWork_List>(coworkers, &frmCoWork_List::EditCoworker); });
    Route(QStringLiteral("mnCoworkDel"), [coworkers] { OnList<frmCoWork_List>(coworkers, &frmCoWork_List::RemoveCoworker); });
    Route(QStringLiteral("mnCoworkEmail"), [coworkers] { OnList<frmCoWork_List>(coworkers, &frmCoWork_List::SendEmail); });
    Route(QStringLiteral("mnCoworkLabels"), [coworkers] { OnList<frmCoWork_List>(coworkers, &frmCoWork_List::AddLabels); });
    Route(QStringLiteral("mnCoworkSync"), [coworkers] { OnList<frmCoWork_List>(coworkers, &frmCoWork_List::SyncCoworkers); });
    Route(QStringLiteral("mnHelpFindPhone"), [] { frmFind_Phone::ShowWindow(); });
}
