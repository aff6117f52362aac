#pragma once
// What the client and partner-agent classes call outside their own folder, in one place.
//
// PartyEvents, Notify, LogLan and user rights stand in for the core services until those are
// merged; PartyHooks are the operations of later subsystems (estates, requests, history, print preview,
// labels, partner exchange), which those subsystems register at start-up. A hook left empty means the
// subsystem is not there: its command is disabled and says why.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

class QWidget;

// Kinds and actions of the change notices.
namespace PartyKind {
constexpr int Client = 1;
constexpr int Estate = 2;
constexpr int Request = 3;
constexpr int Coworker = 4;
constexpr int History = 15;
}
namespace PartyAction {
constexpr int Added = 1;
constexpr int Changed = 2;
constexpr int Deleted = 3;
}

// The change hub the lists and editors follow.
class PartyEvents : public QObject
{
    Q_OBJECT
public:
    static PartyEvents& instance();

signals:
    void ClientChanged(qint32 id, int action);
    void CoworkerChanged(qint32 id, int action);
    void EstateChanged(qint32 id, int action);
    void RequestChanged(qint32 id, int action);
    void ClientFlagsChanged(qint32 id);
    void VisChanged();
};

struct PartyServices
{
    // Writes the change notice and raises the hub's event (after the commit when a transaction is open).
    std::function<void(int kind, qint32 id, int action)> notifyChange;
    // Journals the change for the LAN copy.
    std::function<void(qint32 id, int kind, int action)> logLanChange;
    std::function<qint32()> currentUserId;
    std::function<bool()> viewClients;   // the right to see other users' clients
};
PartyServices& Services();

// Operations of later subsystems. Each is empty until its subsystem registers it.
struct PartyHooks
{
    // Loads and deletes one estate or request; "" when it was deleted or could not be loaded, else the refusal.
    std::function<QString(qint32 id)> deleteEstate;
    std::function<QString(qint32 id)> deleteRequest;
    // The printed sections of a client's estates and requests, added to the client file.
    std::function<QString(qint32 clientId)> clientEstatesDocument;
    std::function<QString(qint32 clientId)> clientRequestsDocument;
    // Print preview: a record page and a list page.
    std::function<void(const QString& data, const QString& title, int cellFont, int textFont)> printRecord;
    std::function<void(const QString& data, const QString& title, int cellFont, bool modal)> printDocument;
    // Address labels and the partner exchange's send queue.
    std::function<void(const QString& name, const QString& address)> addLabel;
    std::function<void(int kind, qint32 id)> postObject;
    // Editors of other subsystems opened from a client: id 0 adds one for the client.
    std::function<qint32(qint32 id, qint32 clientId)> editEstate;
    std::function<qint32(qint32 id, qint32 clientId)> editRequest;
    std::function<qint32(qint32 id, qint32 clientId)> editHistory;
};
PartyHooks& Hooks();

// Why a command that waits for another subsystem is disabled.
QString PendingReason(const QString& what);
