#include "core/OthersOnTables.h"
#include "core/DatabaseHandles.h"
#include "core/OfficeIdentity.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "platform/desktop/MsgBox.h"

#include <QCryptographicHash>

QStringList OthersActingOn(Database& db, DbFile file, const QString& table)
{
    QHash<QString, QStringList> own;
    for (const TableDecl& t : DeclaredSchema().tables())
        if (t.file == file && (table.isEmpty() || t.name.toLower() == table.toLower()))
            for (const ColumnDecl& c : t.columns)
                own[t.name.toLower()] << c.name.toLower();
    if (own.isEmpty())
        return {};
    QStringList lines;
    for (const OthersObject& o : db.OthersOn(own, DeclaredTriggers(db, file))) {
        // What a cascade reaches beyond the program's tables is the restore's concern, not a save's.
        if (o.table.contains(QLatin1Char('.')))
            continue;
        if (o.kind == OthersObject::Kind::Trigger)
            lines << QStringLiteral("το έναυσμα (trigger) \"%1\" του πίνακα \"%2\"").arg(o.name, o.table);
        else if (o.kind == OthersObject::Kind::Rule)
            lines << QStringLiteral("ο κανόνας (rule) \"%1\" του πίνακα \"%2\" (ON %3)").arg(o.name, o.table, o.onDelete);
    }
    return lines;
}

QStringList OthersActingOnTable(const QString& schema, const QString& table)
{
    const bool user = schema == QLatin1String("user");
    Database* db = user ? dbUser.get() : dbMain.get();
    if (!db)
        return {};
    try {
        return OthersActingOn(*db, user ? DbFile::User : DbFile::Main, table);
    } catch (const DatabaseError&) {
        return {};
    }
}

void TellOthersActingOnOffice()
{
    QStringList lines;
    try {
        if (dbMain)
            lines << OthersActingOn(*dbMain, DbFile::Main);
        if (dbUser)
            lines << OthersActingOn(*dbUser, DbFile::User);
    } catch (const DatabaseError&) {
        // An office that can not be asked says so at its first read.
        return;
    }
    // Told once on this station for the set found: at every start it would soon go unread, and a
    // trigger or rule added, dropped or renamed since is told again.
    QStringList names = lines;
    names.sort();
    const QString place = DatabaseFolder();
    const QString told = names.isEmpty() ? QString()
                                         : QString::fromLatin1(QCryptographicHash::hash(names.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex());
    if (told == StationNote(place, QStringLiteral("others-told")))
        return;
    if (lines.isEmpty()) {
        KeepStationNote(place, QStringLiteral("others-told"), told);
        return;
    }
    MsgBox(QStringLiteral("Στους πίνακες του γραφείου υπάρχουν, χωρίς να είναι του προγράμματος:\n- ") + lines.join(QStringLiteral("\n- "))
               + QStringLiteral("\nΕκτελούνται σε κάθε αποθήκευση του προγράμματος και μπορεί να αλλάξουν ή να παραλείψουν ό,τι "
                                "αποθηκεύεται· μια αποθήκευση που δεν κράτησε τίποτα αναφέρεται ως αποτυχία. Αν δεν τα χρειάζεται "
                                "το γραφείο, ο διαχειριστής της βάσης μπορεί να τα αφαιρέσει."),
           MsgIcon::Warning);
    // Kept once the box was read: a station ended while it is open tells it again.
    KeepStationNote(place, QStringLiteral("others-told"), told);
}
