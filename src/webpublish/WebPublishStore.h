#pragma once
// What the publishing run and the web check read and write beyond the items and lists: the removal
// queue with what its taken removals settle, and the advertisement states the check compares with
// the site's list. Each writer is one transaction; a failure raises the database error.

#include "core/ChangeKinds.h"

#include <QDate>
#include <QList>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

// One thing the site confirmed: its web table (a picture, an estate advertisement, a promotion or
// a request advertisement), its id, and the day and change stamp of the reply. What the post
// carried: the thing's state when the post was built (PostedState; 0 when it is not known) and the
// web epoch of then (the web reset begins a new one). Also a post whose reply may not have come.
struct Confirmed
{
    WebTable table = WebTable::None;
    qint32 id = 0;
    QDate day;
    qint64 stamp = 0;
    qint64 state = 0;
    qint64 epoch = 0;
    bool operator==(const Confirmed&) const = default;
};

class WebPublishStore
{
public:
    // One row of the removal queue, in the order the run sends them (by table).
    struct QueuedRemoval
    {
        QVariant row;     // the queue row itself, so exactly the rows that went are cleared
        WebTable table = WebTable::None;
        QVariant itemID;  // as stored, for the delete chunk
        qint32 id = 0;
    };
    static QList<QueuedRemoval> QueuedRemovals();

    // The site took a removal post: the queued type fields go back to "to add", the queue rows that
    // went are cleared, the withdrawn advertisements (and the estates' web pictures) count as never
    // posted.
    static void RemovalsTaken(const QList<qint32>& fields, const QList<QVariant>& rows, const QList<qint32>& estates,
                              const QList<qint32>& requests);

    // The post state of the estate's advertisement (a null value when none is stored); nothing
    // when the estate or its advertisement is gone.
    static std::optional<QVariant> AdvertPostAction(qint32 estID);
    // The estate's code; nothing when the estate is gone.
    static std::optional<QString> EstateCode(qint32 estID);
    // Estates whose advertisement stands on the site or waits for an update there: id and code.
    static QList<QPair<qint32, QString>> AdvertsOnSite();
    // The check's repair of one advertisement: published (to update, with today's post date) or
    // never posted (to add).
    static void RepairAdvert(qint32 estID, bool published);

    // The state of what a post of that table carries for the id, as stored now: a number that any
    // change of it changes; 0 when the thing is gone.
    static qint64 PostedState(WebTable table, qint32 id);
    // The same for every picture of an estate, by picture id, read at once.
    static QHash<qint32, qint64> PostedPictureStates(qint32 estID);
    // The web epoch: every web reset begins a new one, inside its transaction.
    static qint64 WebEpoch();
    static void NewWebEpoch();

    // Stores what the site confirmed: published where the thing still holds the state that was
    // posted; where it changed since, the site holds an older state, so a thing still "to add"
    // becomes "to update" (a picture no longer on the web is queued for removal). A confirmation of
    // an earlier web epoch stores nothing: the reset emptied the site after it. With a confirmation
    // log, the database also notes, in the same transaction, that the log's lines through that
    // number are stored.
    static void StoreConfirmed(const QList<Confirmed>& confirmed, const QString& logUid = {}, qint64 through = 0);
    // Pictures and request advertisements whose add may or may not have reached the site, now taken
    // off it: they are to add.
    static void SettleRemoved(const QList<Confirmed>& doubts);
    // The estate of a picture whose add was in doubt that is to go back on the site in the same run,
    // once taken off it (still a web picture, of an estate whose advertisement stands on the site);
    // 0 when it goes with its estate's add, or not at all.
    static qint32 PictureToAddAgain(qint32 imgID);
    // Whether a request advertisement whose add was in doubt is still there to add again.
    static bool RequestToAddAgain(qint32 reqID);
    // A new confirmation log of this database, nothing of it stored yet.
    static void RegisterConfirmationLog(const QString& logUid);
    // How far the log's lines are stored; nothing when the log is not one of this database.
    static std::optional<qint64> ConfirmationLogStored(const QString& logUid);
};
