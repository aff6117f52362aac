/*
 * Keeps an office's uid in three places: the main database's info row, a one-column table in the
 * user's database, and a JSON file in the station's data folder. The uid flows from the info row
 * into the user's copy through writeCopy, while the JSON file is filled separately by place. That
 * file is one object: a place's key holds an array of uids, a note's name holds an object of notes
 * by place. IdentityDisputed weighs the three against each other, so a caller has to ask it before
 * refreshing the copy or the memory.
 */
#include "core/OfficeIdentity.h"
#include "core/AppState.h"
#include "core/SystemHelpers.h"
#include "platform/engines/Database.h"
#include "platform/engines/OfficePlace.h"
#include "platform/files/OwnFiles.h"
#include "platform/files/WholeSave.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace {
const QString Column = QStringLiteral("office_uid");
const QString CopyTable = QStringLiteral("office_identity");

// Enough for every office a station ever served; a file beyond it is none of ours.
constexpr qint64 KnownLimit = 1 << 20;
// Per place: the identities it held, the newest first.
constexpr qsizetype KeptPerPlace = 8;

QString knownFile()
{
    return DataFolder() + OwnFileName(OwnName::KnownOffices);
}

QJsonObject readKnown()
{
    QFile file(knownFile());
    // A missing, oversized or malformed file reads as an empty object, so callers see a station
    // that remembers nothing.
    if (!file.open(QIODevice::ReadOnly) || file.size() > KnownLimit)
        return {};
    return QJsonDocument::fromJson(file.read(KnownLimit)).object();
}

void writeKnown(const QJsonObject& known)
{
    QDir().mkpath(DataFolder());
    QSaveFile file(knownFile());
    // Without a commit QSaveFile drops what was written, so a failed open or write leaves the
    // earlier file in place.
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(known).toJson()) >= 0)
        CommitWhole(file);
}

void writeCopy(Database& user, const QString& identity)
{
    // An empty identity must not wipe a copy that may be the last trace of the office.
    if (identity.isEmpty() || IdentityCopy(user) == identity)
        return;
    // The delete and the insert stand or fall together, and leave the single row that IdentityCopy
    // reads without a WHERE.
    Transaction tr(user);
    user.Execute(QStringLiteral("DELETE FROM %1").arg(user.Qualified(CopyTable)));
    user.Execute(QStringLiteral("INSERT INTO %1 (office_uid) VALUES (?)").arg(user.Qualified(CopyTable)), {identity});
    tr.Commit();
}

QString placeKey(const QString& place)
{
    // The normal form gives one key to different spellings of a place, and keeps a server's
    // password out of the file.
    return OfficePlace::Of(place)->Normal();
}
} // namespace

QString OfficeIdentity(Database& main)
{
    // A database of an earlier version lacks the column, and selecting it would fail.
    if (!main.FieldExists(QStringLiteral("info"), Column))
        return QString();
    return main.Scalar(QStringLiteral("SELECT office_uid FROM %1 WHERE info_id = 1").arg(main.Qualified(QStringLiteral("info"))))
        .toString();
}

void SetOfficeIdentity(Database& main, const QString& identity)
{
    main.Execute(QStringLiteral("UPDATE %1 SET office_uid = ? WHERE info_id = 1").arg(main.Qualified(QStringLiteral("info"))),
                 {identity});
}

void GiveOfficeIdentity(Database& main)
{
    // The condition sits in the UPDATE itself, so the fresh uid is simply discarded where the row
    // already has one.
    main.Execute(QStringLiteral("UPDATE %1 SET office_uid = ? WHERE info_id = 1 AND (office_uid IS NULL OR office_uid = '')")
                     .arg(main.Qualified(QStringLiteral("info"))),
                 {NewUID()});
}

QString IdentityCopy(Database& user)
{
    return user.Scalar(QStringLiteral("SELECT office_uid FROM %1").arg(user.Qualified(CopyTable))).toString();
}

void KeepIdentityCopy(Database& main, Database& user)
{
    writeCopy(user, OfficeIdentity(main));
}

void CopyOfficeIdentity(Database& user)
{
    // Alone, the user's database is the connection's main one, and no office's main file is there.
    if (user.Schema() == QLatin1String("main"))
        return;
    // Both schemas share one connection here, so the user's database can read the main one by its
    // schema name.
    writeCopy(user, user.Scalar(QStringLiteral("SELECT office_uid FROM main.info WHERE info_id = 1")).toString());
}

QString PlaceIdentityCopy(const QString& place)
{
    const auto at = OfficePlace::Of(place);
    const QString name = OwnFileName(OwnName::UserDatabase);
    try {
        auto db = at->OpenToRead(name);
        // A server's connection opens at its main schema, which may be the damaged part.
        if (at->ReachedByConnecting())
            return IdentityCopy(*db->Attach(at->DatabasePath(name), QStringLiteral("user")));
        return IdentityCopy(*db);
    } catch (const DatabaseError&) {
        return QString();
    }
}

QStringList RememberedIdentities(const QString& place)
{
    QStringList identities;
    // Values that are not strings turn empty and are skipped; of duplicates the first, newest one
    // stays.
    for (const QJsonValue& v : readKnown().value(placeKey(place)).toArray())
        if (const QString identity = v.toString(); !identity.isEmpty() && !identities.contains(identity))
            identities << identity;
    return identities;
}

void RememberIdentity(const QString& place, const QString& identity)
{
    if (identity.isEmpty() || place.isEmpty())
        return;
    QStringList identities = RememberedIdentities(place);
    if (identities.value(0) == identity)
        return;
    // With A, B remembered, B read again gives B, A; a ninth identity pushes out the oldest.
    identities.removeAll(identity);
    identities.prepend(identity);
    QJsonObject known = readKnown();
    known.insert(placeKey(place), QJsonArray::fromStringList(identities.mid(0, KeptPerPlace)));
    writeKnown(known);
}

QString StationNote(const QString& place, const QString& what)
{
    return readKnown().value(what).toObject().value(placeKey(place)).toString();
}

void KeepStationNote(const QString& place, const QString& what, const QString& note)
{
    // An absent note reads as empty, so forgetting one that was never kept writes nothing.
    if (place.isEmpty() || StationNote(place, what) == note)
        return;
    QJsonObject known = readKnown();
    QJsonObject notes = known.value(what).toObject();
    if (note.isEmpty())
        notes.remove(placeKey(place));
    else
        notes.insert(placeKey(place), note);
    known.insert(what, notes);
    writeKnown(known);
}

bool IdentityDisputed(const QString& place, const QString& identity, const QString& copy)
{
    const QString remembered = RememberedIdentities(place).value(0);
    // Only the newest remembered identity counts: with B, A remembered, a main file naming A is
    // disputed. One without an identity disputes nothing.
    return !identity.isEmpty() && ((!remembered.isEmpty() && remembered != identity) || (!copy.isEmpty() && copy != identity));
}
