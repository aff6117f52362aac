#include "parties/ContactImport.h"
#include "parties/Client.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/basics/TextControls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// A phone as digits only, without the country's prefix, so "+30 694 4123456" finds "6944123456".
QString phoneKey(const QString& phone)
{
    QString digits;
    for (QChar c : phone)
        if (c.isDigit())
            digits += c;
    if (digits.startsWith(QStringLiteral("00")))
        digits.remove(0, 2);
    if (digits.startsWith(QStringLiteral("30")) && digits.size() == 12)
        digits.remove(0, 2);
    return digits;
}

QString mailKey(const QString& mail)
{
    return mail.trimmed().toLower();
}

// A name as two writings of it compare: no accents, no direction controls, one case, final sigma as
// any, its words in one order whichever of the first and last name a phone put first.
QString nameKey(const QString& last, const QString& first)
{
    QString folded;
    for (QChar c : (last + u' ' + first).normalized(QString::NormalizationForm_D).toCaseFolded())
        if (c.category() != QChar::Mark_NonSpacing && !IsDirectionControl(c.unicode()))
            folded += c == u'ς' ? QChar(u'σ') : c;
    QStringList words = folded.simplified().split(u' ', Qt::SkipEmptyParts);
    words.sort();
    return words.join(u' ');
}

// The name a card's client is stored under: its own, or its company's when it has none.
QString cardNameKey(const VCardContact& c)
{
    const bool named = !(c.lastName + c.firstName).trimmed().isEmpty();
    return named ? nameKey(c.lastName, c.firstName) : nameKey(c.organisation, {});
}

// A card's names and numbers as they are stored: without the direction controls at their ends. One
// that holds characters but none a reader sees (a name of overrides, a number of marks) is no name
// or number, and refuses the card: why, naming it; else nothing.
QString unseenNameOrNumber(VCardContact& c)
{
    const std::pair<QString*, const char*> fields[] = {
        {&c.lastName, "το επώνυμο"},  {&c.firstName, "το όνομα"},           {&c.organisation, "η εταιρεία"},
        {&c.mobile, "το κινητό"},     {&c.home, "το τηλέφωνο σπιτιού"},     {&c.work, "το τηλέφωνο εργασίας"},
        {&c.fax, "το φαξ"}};
    for (const auto& [text, what] : fields) {
        if (ShowsNothing(*text))
            return QString::fromUtf8(what) + QStringLiteral(" της δεν έχει κανέναν ορατό χαρακτήρα");
        *text = TrimmedOfDirection(*text);
    }
    return {};
}

// A card's ways of reaching its contact, each with how the preview names it when another has it.
struct Reach
{
    QString key;    // the number's digits, or the mail in one case
    QString what;   // "κινητό", "τηλέφωνο", "φαξ", "email"
};

QList<Reach> reaches(const QString& mobile, const QStringList& phones, const QString& fax, const QString& mail)
{
    QList<Reach> out;
    const auto add = [&out](const QString& key, const QString& what) {
        if (!key.isEmpty())
            out << Reach{key, what};
    };
    add(phoneKey(mobile), QStringLiteral("κινητό"));
    for (const QString& p : phones)
        add(phoneKey(p), QStringLiteral("τηλέφωνο"));
    add(phoneKey(fax), QStringLiteral("φαξ"));
    add(mailKey(mail).isEmpty() ? QString() : u'@' + mailKey(mail), QStringLiteral("email"));
    return out;
}

struct Known
{
    qint32 id = 0;
    QString name;   // as the preview names him
};

} // namespace

QString ContactImportEntry::name() const
{
    const QString name = (contact.lastName + u' ' + contact.firstName).trimmed();
    if (!name.isEmpty())
        return name;
    return !contact.organisation.isEmpty() ? contact.organisation : QStringLiteral("(κάρτα της γραμμής %1)").arg(line);
}

ContactImportPlan PlanContactImport(const QString& path, const ContactImportProgress& progress)
{
    ContactImportPlan plan;
    plan.path = path;
    const auto fail = [&plan, &path](const QString& why) {
        plan.error = QStringLiteral("Το αρχείο «%1» δεν διαβάστηκε: %2\nΔεν εισήχθη καμία επαφή.")
                         .arg(QDir::toNativeSeparators(path), why);
        return plan;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("δεν υπάρχει."));
    if (!info.isFile())
        return fail(QStringLiteral("δεν είναι αρχείο."));
    if (info.size() > VCardLimits::FileBytes)
        return fail(QStringLiteral("είναι μεγαλύτερο από %1 MB.").arg(VCardLimits::FileBytes / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("δεν επιτρέπεται η ανάγνωσή του."));
    // The bar counts the bytes of the file as it was found; one that grows meanwhile ends at its end.
    const int total = int(std::max<qint64>(info.size(), 1));

    // A client the user may not see is matched by nothing: the card comes in as a new client, as it
    // would if that one were not there, so the preview tells nothing of him; only his uid is kept
    // from the new one.
    QHash<QString, Known> byUid;
    // By number or mail with the name ("key|name"): the same person; by number or mail alone: whoever
    // has it, for the preview to say that a new client shares it.
    QHash<QString, Known> byReach, byNumber;
    QSet<QString> hiddenUids;
    for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT cl_id, cl_uid, cl_mobile, cl_email, user_id, cl_lastname, "
                                                        "cl_firstname, cl_phone1, cl_phone2, cl_fax FROM clients"));
         !rs->isEOF(); rs->MoveNext()) {
        const auto text = [&rs](int i) { return NullToEmpty(rs->Fields(i)).toString(); };
        if (!CanSeeClientOf(rs->Fields(4))) {
            hiddenUids.insert(text(1).toUpper());
            continue;
        }
        const Known k{qint32(NullToZero(rs->Fields(0))), (text(5) + u' ' + text(6)).trimmed()};
        byUid.insert(text(1).toUpper(), k);
        const QString name = nameKey(text(5), text(6));
        for (const Reach& r : reaches(text(2), {text(7), text(8)}, text(9), text(3))) {
            byReach.insert(r.key + u'|' + name, k);
            byNumber.insert(r.key, k);
        }
    }
    // The new ones of this file, so that a contact written twice is not added twice; two cards of the
    // program with two uids are two clients of the office that wrote them, whatever they share.
    struct Earlier
    {
        int line = 0;
        QString uid;
    };
    QHash<QString, Earlier> newUid, newReach;
    QHash<QString, Known> newNumber;
    const auto take = [&](const VCardEntry& card) {
        ContactImportEntry e;
        e.contact = card.contact;
        e.line = card.line;
        VCardContact& c = e.contact;
        const QString unseen = unseenNameOrNumber(c);
        // Shown as it will be stored: the fields a save cuts, cut.
        c.firstName = c.firstName.left(Client::FNameWidth);
        c.title = c.title.left(Client::OccupWidth);
        const QString uid = c.uid, name = cardNameKey(c);
        const QList<Reach> ways = reaches(c.mobile, {c.home, c.work}, c.fax, c.email);
        const Known* known = !uid.isEmpty() && byUid.contains(uid) ? &byUid[uid] : nullptr;
        for (qsizetype i = 0; !known && i < ways.size(); ++i)
            if (const auto it = byReach.constFind(ways.at(i).key + u'|' + name); it != byReach.constEnd())
                known = &*it;
        const Earlier* earlier = !uid.isEmpty() && newUid.contains(uid) ? &newUid[uid] : nullptr;
        for (qsizetype i = 0; !earlier && i < ways.size(); ++i)
            if (const auto it = newReach.constFind(ways.at(i).key + u'|' + name);
                it != newReach.constEnd() && (uid.isEmpty() || it->uid.isEmpty() || it->uid == uid))
                earlier = &*it;
        if (!card.refused.isEmpty()) {
            e.kind = ContactImportEntry::Kind::Refused;
            e.reason = card.refused;
        } else if (!unseen.isEmpty()) {
            e.kind = ContactImportEntry::Kind::Refused;
            e.reason = unseen;
        } else if (name.isEmpty()) {
            e.kind = ContactImportEntry::Kind::Refused;
            e.reason = QStringLiteral("δεν έχει όνομα");
        } else if (known) {
            e.kind = ContactImportEntry::Kind::Existing;
            Client existing;
            existing.Load(known->id);
            e.clientId = known->id;
            e.clientName = existing.DisplayName();
            e.fills = FillClientFromContact(c, existing);
        } else if (earlier) {
            e.kind = ContactImportEntry::Kind::Refused;
            e.reason = QStringLiteral("ίδια επαφή με εκείνη της γραμμής %1").arg(earlier->line);
        } else {
            e.kind = ContactImportEntry::Kind::New;
            if (hiddenUids.contains(uid))
                e.contact.uid.clear();
            if (!uid.isEmpty())
                newUid.insert(uid, {e.line, uid});
            const Known self{0, e.name()};
            for (const Reach& r : ways) {
                // Someone of another name with the same number: said, never merged.
                const auto other = byNumber.constFind(r.key);
                const auto otherNew = newNumber.constFind(r.key);
                const Known* with = other != byNumber.constEnd() ? &*other : otherNew != newNumber.constEnd() ? &*otherNew : nullptr;
                if (with && e.shares.size() < 3)
                    e.shares << QStringLiteral("ίδιο %1 με «%2»").arg(r.what, with->name);
                newReach.insert(r.key + u'|' + name, {e.line, uid});
                if (otherNew == newNumber.constEnd())
                    newNumber.insert(r.key, self);
            }
        }
        plan.entries << e;
    };
    QString error;
    const VCardReading read = ReadVCards(file, take, &error, [&](qint64 done) {
        return !progress || progress(int(std::min<qint64>(done, total)), total);
    });
    if (read != VCardReading::Read) {
        plan.entries.clear();
        if (read == VCardReading::Stopped) {
            plan.cancelled = true;
            return plan;
        }
        return fail(error);
    }
    return plan;
}

ContactImportResult ImportContacts(const QList<ContactImportEntry>& chosen, const ContactImportProgress& progress)
{
    ContactImportResult result;
    const int total = int(chosen.size());
    int done = 0;
    try {
        Transaction tr(*dbMain);
        for (const ContactImportEntry& e : chosen) {
            // Asked before each entry: a stop leaves the transaction, and every entry written in it, undone.
            if (progress && !progress(done++, total)) {
                result = {};
                result.cancelled = true;
                return result;
            }
            if (e.kind == ContactImportEntry::Kind::Refused)
                continue;
            Client c;
            if (e.kind == ContactImportEntry::Kind::Existing)
                c.Load(e.clientId);
            else if (!e.contact.uid.isEmpty())
                c.UID = e.contact.uid;
            FillClientFromContact(e.contact, c);
            if (c.Save())
                ++(e.kind == ContactImportEntry::Kind::New ? result.added : result.merged);
        }
        {
            // The commit raises every client's event: an open list reads its rows once, not once a client.
            const DbEvents::GatheredClientEvents gathered;
            tr.Commit();
        }
        if (progress)
            progress(total, total);
    } catch (const DatabaseError& error) {
        result = {};
        result.error = QStringLiteral("Η εισαγωγή των επαφών δεν έγινε: %1\nΔεν εισήχθη καμία επαφή.").arg(DescribeForUser(error));
    }
    return result;
}
