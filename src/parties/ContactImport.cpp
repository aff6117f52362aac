#include "parties/ContactImport.h"
#include "parties/Client.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "platform/Database.h"
#include "platform/DatabaseErrorText.h"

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

// A name as two writings of it compare: no accents, one case, final sigma as any, single spaces.
QString nameKey(const QString& last, const QString& first)
{
    QString key;
    for (QChar c : (last + u' ' + first).normalized(QString::NormalizationForm_D).toCaseFolded())
        if (c.category() != QChar::Mark_NonSpacing)
            key += c == u'ς' ? QChar(u'σ') : c;
    return key.simplified();
}

// A card with no mobile, mail or uid of the program (a shop's, an office's) is the same contact as a
// client with one of its landlines under the same name.
QStringList landlineKeys(const QString& name, const QStringList& phones)
{
    QStringList keys;
    if (name.isEmpty())
        return keys;
    for (const QString& phone : phones)
        if (const QString p = phoneKey(phone); !p.isEmpty())
            keys << p + u'|' + name;
    return keys;
}

struct Known
{
    qint32 id = 0;
    QVariant owner;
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
    QHash<QString, Known> byUid, byMobile, byMail, byLandline;
    QSet<QString> hiddenUids;
    for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT cl_id, cl_uid, cl_mobile, cl_email, user_id, cl_lastname, "
                                                        "cl_firstname, cl_phone1, cl_phone2, cl_fax FROM clients"));
         !rs->isEOF(); rs->MoveNext()) {
        const Known k{qint32(NullToZero(rs->Fields(0))), rs->Fields(4)};
        const auto text = [&rs](int i) { return NullToEmpty(rs->Fields(i)).toString(); };
        if (!CanSeeClientOf(k.owner)) {
            hiddenUids.insert(text(1).toUpper());
            continue;
        }
        byUid.insert(text(1).toUpper(), k);
        if (const QString m = phoneKey(text(2)); !m.isEmpty())
            byMobile.insert(m, k);
        if (const QString e = mailKey(text(3)); !e.isEmpty())
            byMail.insert(e, k);
        for (const QString& key : landlineKeys(nameKey(text(5), text(6)), {text(7), text(8), text(9)}))
            byLandline.insert(key, k);
    }
    // The new ones of this file, so that a contact written twice is not added twice.
    QHash<QString, int> newUid, newMobile, newMail, newLandline;
    const auto take = [&](const VCardEntry& card) {
        ContactImportEntry e;
        e.contact = card.contact;
        e.line = card.line;
        VCardContact& c = e.contact;
        // Shown as it will be stored: the fields a save cuts, cut.
        c.firstName = c.firstName.left(Client::FNameWidth);
        c.title = c.title.left(Client::OccupWidth);
        const QString uid = c.uid, mobile = phoneKey(c.mobile), mail = mailKey(c.email);
        const QStringList landlines = landlineKeys(nameKey(c.lastName, c.firstName), {c.home, c.work, c.fax});
        const auto findIn = [&landlines](const auto& hash) {
            for (const QString& key : landlines)
                if (hash.contains(key))
                    return hash.constFind(key);
            return hash.constEnd();
        };
        if (!card.refused.isEmpty()) {
            e.kind = ContactImportEntry::Kind::Refused;
            e.reason = card.refused;
        } else if ((c.lastName + c.firstName + c.organisation).trimmed().isEmpty()) {
            e.kind = ContactImportEntry::Kind::Refused;
            e.reason = QStringLiteral("δεν έχει όνομα");
        } else if (const Known* k = !uid.isEmpty() && byUid.contains(uid) ? &byUid[uid]
                                    : !mobile.isEmpty() && byMobile.contains(mobile) ? &byMobile[mobile]
                                    : !mail.isEmpty() && byMail.contains(mail) ? &byMail[mail]
                                    : findIn(byLandline) != byLandline.constEnd() ? &*findIn(byLandline) : nullptr) {
            e.kind = ContactImportEntry::Kind::Existing;
            Client existing;
            existing.Load(k->id);
            e.clientId = k->id;
            e.clientName = existing.DisplayName();
            e.fills = FillClientFromContact(c, existing);
        } else if (const int earlier = !uid.isEmpty() && newUid.contains(uid) ? newUid[uid]
                                       : !mobile.isEmpty() && newMobile.contains(mobile) ? newMobile[mobile]
                                       : !mail.isEmpty() && newMail.contains(mail) ? newMail[mail]
                                       : findIn(newLandline) != newLandline.constEnd() ? *findIn(newLandline) : 0) {
            e.kind = ContactImportEntry::Kind::Refused;
            e.reason = QStringLiteral("ίδια επαφή με εκείνη της γραμμής %1").arg(earlier);
        } else {
            e.kind = ContactImportEntry::Kind::New;
            if (hiddenUids.contains(uid))
                e.contact.uid.clear();
            if (!uid.isEmpty())
                newUid.insert(uid, e.line);
            if (!mobile.isEmpty())
                newMobile.insert(mobile, e.line);
            if (!mail.isEmpty())
                newMail.insert(mail, e.line);
            for (const QString& key : landlines)
                newLandline.insert(key, e.line);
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
