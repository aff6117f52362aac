#pragma once
// Contacts as the phones and mail programs exchange them: vCard 4.0, or 3.0 for older phones.
// A client or partner agent becomes one card; its fields that a card has no property for travel as
// the program's own extension properties, so that a card read back gives the whole record.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Client;
class QIODevice;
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
    // Read from a card only: the phones and mails beyond one of each kind, as "Τηλ.: …" and "Email: …" lines.
    QStringList extras;
    // Read from a card only: what it holds that no field keeps, in Greek ("γενέθλια 1980-05-02"), for
    // the preview to name; past the first 20 one more entry counts the rest ("και 5 ιδιότητες ακόμη").
    QStringList ignored;
};

enum class VCardVersion { V3, V4 };

// One card, its lines folded at 75 octets and ended by CR LF.
QByteArray VCardText(const VCardContact& contact, VCardVersion version);

VCardContact ContactOfClient(const Client& client);
// The card's fields into the client's empty ones, never over one that holds something; the roles its
// categories name are added. The names of the fields filled, in Greek.
QStringList FillClientFromContact(const VCardContact& contact, Client& client);
VCardContact ContactOfCoworker(const Coworker& coworker);

// The client roles as a card's categories, in role order.
QString RoleCategory(int role);

// What a file of cards can hold before it is refused whole: enough for any phone's or office's
// contacts, photos included, and little enough that a hostile file can not exhaust the station.
namespace VCardLimits {
constexpr qint64 FileBytes = 128 * 1024 * 1024;
constexpr int LineBytes = 1024 * 1024;
// An office's own export of 100,000 clients, twice over.
constexpr int Cards = 200000;
}

// One card of a file as read: its contact, or why it can not be taken.
struct VCardEntry
{
    VCardContact contact;
    QString refused;   // empty when the card was read whole
    int line = 0;      // where the card begins, from 1
};

struct VCardFile
{
    QList<VCardEntry> cards;
    QString error;   // why the file can not be read at all, in Greek; the cards are then empty
};

// Reads the cards of a file of version 2.1 (quoted-printable, other character sets), 3.0 or 4.0, with
// folded lines; pictures, sounds and keys are skipped. A card that breaks the format is refused on its
// own; a file too large, with too long a line or too many cards, or with no card at all, is refused whole.
VCardFile ReadVCards(const QByteArray& data);

enum class VCardReading { Read, Refused, Stopped };
// The same from a device read a piece at a time, so that a file of 100,000 cards is never held whole:
// each card goes to take() as it ends, then progress(how far into the file, in bytes) is asked whether
// to go on. Refused: *error says why, in Greek, and the cards already taken count for nothing.
VCardReading ReadVCards(QIODevice& in, const std::function<void(VCardEntry&)>& take, QString* error,
                        const std::function<bool(qint64 done)>& progress = {});
