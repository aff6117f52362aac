#include "parties/VCard.h"
#include "parties/Client.h"
#include "parties/Coworker.h"

namespace {

// The value's backslashes, commas, semicolons and line breaks escaped as the format says.
QString escaped(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u',': out += QStringLiteral("\\,"); break;
        case u';': out += QStringLiteral("\\;"); break;
        case u'\r':
            if (i + 1 < value.size() && value.at(i + 1) == u'\n')
                ++i;
            out += QStringLiteral("\\n");
            break;
        case u'\n': out += QStringLiteral("\\n"); break;
        default:
            // The other control characters have no place in a card's line.
            if (c.unicode() >= 0x20 || c == u'\t')
                out += c;
        }
    }
    return out;
}

// A content line, folded so that no line is longer than 75 octets, and never inside a character.
void addLine(QByteArray& to, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    qsizetype room = 75;
    while (bytes.size() - start > room) {
        qsizetype end = start + room;
        // Back to the first byte of a character (continuation bytes are 10xxxxxx).
        while (end > start && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        to += bytes.mid(start, end - start);
        to += "\r\n ";
        start = end;
        room = 74;   // the leading blank counts
    }
    to += bytes.mid(start);
    to += "\r\n";
}

// The program's uid (32 hexadecimal digits) as the URN a version 4 card names its contact by.
QString uidUrn(const QString& uid)
{
    if (uid.size() != 32)
        return escaped(uid);
    const QString u = uid.toLower();
    return QStringLiteral("urn:uuid:") + u.mid(0, 8) + u'-' + u.mid(8, 4) + u'-' + u.mid(12, 4) + u'-' + u.mid(16, 4)
        + u'-' + u.mid(20);
}

} // namespace

QString RoleCategory(int role)
{
    static const QString texts[] = {QStringLiteral("Πωλητής"), QStringLiteral("Αγοραστής"), QStringLiteral("Εκμισθωτής"),
                                    QStringLiteral("Μισθωτής"), QStringLiteral("Τελικός")};
    return texts[role];
}

QByteArray VCardText(const VCardContact& c, VCardVersion version)
{
    const bool v4 = version == VCardVersion::V4;
    QByteArray out;
    const auto line = [&out](const QString& text) { addLine(out, text); };
    const auto property = [&](const QString& name, const QString& value) {
        if (!value.trimmed().isEmpty())
            line(name + u':' + escaped(value.trimmed()));
    };
    line(QStringLiteral("BEGIN:VCARD"));
    line(v4 ? QStringLiteral("VERSION:4.0") : QStringLiteral("VERSION:3.0"));
    if (!c.uid.isEmpty())
        line(QStringLiteral("UID:") + (v4 ? uidUrn(c.uid) : escaped(c.uid)));
    // A card must have a formatted name; a contact with none shows its organisation or mail.
    QString fn = (c.firstName.trimmed() + u' ' + c.lastName.trimmed()).trimmed();
    if (fn.isEmpty())
        fn = !c.organisation.trimmed().isEmpty() ? c.organisation.trimmed() : c.email.trimmed();
    line(QStringLiteral("FN:") + escaped(fn));
    line(QStringLiteral("N:") + escaped(c.lastName.trimmed()) + u';' + escaped(c.firstName.trimmed()) + QStringLiteral(";;;"));
    property(QStringLiteral("ORG"), c.organisation);
    property(QStringLiteral("TITLE"), c.title);
    property(v4 ? QStringLiteral("TEL;TYPE=cell") : QStringLiteral("TEL;TYPE=CELL"), c.mobile);
    property(v4 ? QStringLiteral("TEL;TYPE=\"home,voice\"") : QStringLiteral("TEL;TYPE=HOME,VOICE"), c.home);
    property(v4 ? QStringLiteral("TEL;TYPE=\"work,voice\"") : QStringLiteral("TEL;TYPE=WORK,VOICE"), c.work);
    property(v4 ? QStringLiteral("TEL;TYPE=fax") : QStringLiteral("TEL;TYPE=FAX"), c.fax);
    property(v4 ? QStringLiteral("EMAIL") : QStringLiteral("EMAIL;TYPE=INTERNET"), c.email);
    property(QStringLiteral("URL"), c.url);
    if (!(c.address.trimmed() + c.city.trimmed() + c.zip.trimmed()).isEmpty())
        line((v4 ? QStringLiteral("ADR;TYPE=home:;;") : QStringLiteral("ADR;TYPE=HOME:;;")) + escaped(c.address.trimmed())
             + u';' + escaped(c.city.trimmed()) + QStringLiteral(";;") + escaped(c.zip.trimmed()) + u';');
    if (!c.categories.isEmpty()) {
        QStringList cats;
        for (const QString& cat : c.categories)
            cats << escaped(cat);
        line(QStringLiteral("CATEGORIES:") + cats.join(u','));
    }
    property(QStringLiteral("NOTE"), c.notes);
    property(QStringLiteral("X-ORVALIS-AFM"), c.afm);
    property(QStringLiteral("X-ORVALIS-DOY"), c.doy);
    property(QStringLiteral("X-ORVALIS-ADT"), c.adt);
    line(QStringLiteral("END:VCARD"));
    return out;
}

VCardContact ContactOfClient(const Client& cl)
{
    VCardContact c;
    c.uid = cl.UID;
    c.lastName = cl.LName;
    c.firstName = cl.FName;
    c.title = cl.Occup;
    c.mobile = cl.Mobile;
    c.home = cl.Phone(0);
    c.work = cl.Phone(1);
    c.fax = cl.Fax;
    c.email = cl.Email;
    c.address = cl.Address;
    c.city = cl.City;
    c.zip = cl.Zip;
    c.notes = cl.Notes;
    for (int r = 0; r < ClientRoleFlags::Count; ++r)
        if (cl.Flags(r))
            c.categories << RoleCategory(r);
    c.afm = cl.AFM;
    c.doy = cl.DOY;
    c.adt = cl.ADT;
    return c;
}

VCardContact ContactOfCoworker(const Coworker& co)
{
    VCardContact c;
    c.uid = co.UID;
    c.lastName = co.LName;
    c.firstName = co.FName;
    c.organisation = co.Company;
    c.title = co.Occup;
    c.mobile = co.Mobile;
    c.work = co.Phone(0);
    c.home = co.Phone(1);
    c.fax = co.Fax;
    c.email = co.Email;
    c.url = co.URL;
    c.address = co.Address;
    c.city = co.City;
    c.zip = co.Zip;
    c.notes = co.Notes;
    c.categories << QStringLiteral("Συνεργάτης");
    c.afm = co.AFM;
    c.doy = co.DOY;
    return c;
}
