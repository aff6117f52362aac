#pragma once
// Contacts as the phones and mail programs exchange them: vCard 4.0, or 3.0 for older phones.
// A client or partner agent becomes one card; its fields that a card has no property for travel as
// the program's own extension properties, so that a card read back gives the whole record.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class Client;
class Coworker;

struct VCardContact
{
    QString uid;
    QString lastName, firstName;
    QString organisation, title;
    QString mobile, home, work, fax;
    QString email, url;
    QString address, city, zip;
    QString notes;
    QStringList categories;
    // The client's own fields: tax number, tax office, identity card.
    QString afm, doy, adt;
};

enum class VCardVersion { V3, V4 };

// One card, its lines folded at 75 octets and ended by CR LF.
QByteArray VCardText(const VCardContact& contact, VCardVersion version);

VCardContact ContactOfClient(const Client& client);
VCardContact ContactOfCoworker(const Coworker& coworker);

// The client roles as a card's categories, in role order.
QString RoleCategory(int role);
