#pragma once
// The short reads of clients and partner agents that the pick lists, the pick fields, the phone
// search and the client list's print make: names and the one detail each shows, never whole records.

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

struct PartyRow
{
    qint32 id = 0;
    QString name;     // surname, a blank and the first name, trimmed
    QString detail;   // what the row shows beside the name: tax number, occupation or phones
};

// A client as the printed client list shows it; a Null stays Null, as the print marks an empty cell.
struct ClientPrintRow
{
    QVariant lastName, firstName, address, city, zip, phone1, phone2, fax, mobile, email;
};

class PartyStore
{
public:
    // The clients the user may see whose phone, second phone, fax or mobile begins with `start`,
    // with their phones; the name is the one `client_names` gives.
    static QList<PartyRow> ClientsByPhone(const QString& start);
    // The same for the partner agents, whom every user sees.
    static QList<PartyRow> CoworkersByPhone(const QString& start);

    // The clients the user may see, by name, with their tax number; a hidden client only when
    // hidden ones are shown.
    static QList<PartyRow> ClientsToPick(bool showHidden);
    // Every partner agent by name, with the occupation.
    static QList<PartyRow> CoworkersToPick();

    // A client's name and phones; none when there is no such client.
    static std::optional<PartyRow> ClientName(qint32 id);
    // A partner agent's name, without a detail; none when there is no such partner agent.
    static std::optional<PartyRow> CoworkerName(qint32 id);

    // Every client the user may see, whatever the list window shows, by name.
    static QList<ClientPrintRow> ClientsToPrint();
    // Every client's id, in name order, whoever owns it: for an export of the whole office.
    static QList<qint32> AllClientIds();
};
