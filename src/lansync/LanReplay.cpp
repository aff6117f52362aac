#include "lansync/LanReplay.h"
#include "core/AppState.h"
#include "core/DbEvents.h"
#include "core/FileHelpers.h"
#include "core/PhotosFolder.h"
#include "core/SystemHelpers.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/ServerFault.h"
#include "platform/files/WholeSave.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Stamp { Journal, LocalRow };

// A journal row of the replay's own: an office photo whose record a replayed deletion removed, to
// be deleted from the office folder. Its name stands in obj_uid. Written with the deletion, so that
// a run stopped between the commit and the file's removal still finds it.
constexpr qint32 OfficePhotoKind = 117;

constexpr qint32 StagedPhotoKind = PhotoStaging::StagedPhotoKind;
constexpr qint32 AsidePhotoKind = PhotoStaging::AsidePhotoKind;

// A photo that could not be copied: its image stays in the journal and the replay goes on.
struct PhotoLeft
{
    QString reason;
};

// The office writes of many journal rows are committed together (each row a savepoint of its own):
// a commit on a share costs several disk syncs, a row a fraction of a millisecond. A group ends
// after this many rows or this long, whichever comes first.
constexpr qsizetype GroupRows = 2000;
constexpr qint64 GroupMillis = 500;

enum class PostRule { None, Catalogue, Image };

struct Foreign
{
    const char* column;
    ObjectKind kind;
};

// Where each kind lives and what its copy writes besides the plain columns.
struct KindTable
{
    ObjectKind kind;
    bool userFile;
    const char* table;
    const char* idColumn;
    const char* uidColumn;
    Stamp stamp;
    PostRule post;
    const char* postColumn;
    std::vector<Foreign> foreign;
    bool notice;
};

const std::vector<KindTable>& kindTables()
{
    using K = ObjectKind;
    static const std::vector<KindTable> tables = {
        {K::Scope, false, "scopes", "scope_id", "scope_uid", Stamp::Journal, PostRule::Catalogue, "scope_postaction", {}, true},
        {K::Location, false, "locations", "loc_id", "loc_uid", Stamp::Journal, PostRule::Catalogue, "loc_postaction",
         {{"loc_parent", K::Location}}, true},
        {K::Type, false, "types", "type_id", "type_uid", Stamp::Journal, PostRule::Catalogue, "type_postaction",
         {{"type_parentid", K::Type}}, true},
        {K::TypeField, false, "type_fields", "field_id", "field_uid", Stamp::Journal, PostRule::Catalogue,
         "field_postaction", {{"type_id", K::Type}}, true},
        {K::Client, false, "clients", "cl_id", "cl_uid", Stamp::LocalRow, PostRule::None, "", {}, true},
        {K::Coworker, true, "coworkers", "co_id", "co_uid", Stamp::LocalRow, PostRule::None, "", {}, true},
        {K::Request, false, "requests", "req_id", "req_uid", Stamp::LocalRow, PostRule::None, "",
         {{"client_id", K::Client}, {"req_scope", K::Scope}, {"req_location1", K::Location},
          {"req_location2", K::Location}, {"req_location3", K::Location}, {"req_type1", K::Type},
          {"req_type2", K::Type}, {"req_type3", K::Type}},
         true},
        {K::Estate, false, "estates", "est_id", "est_uid", Stamp::Journal, PostRule::None, "",
         {{"est_type", K::Type}, {"est_scope", K::Scope}, {"est_ownerid", K::Client}, {"est_clientid", K::Client},
          {"est_location", K::Location}, {"est_ownerlowyer", K::Coworker}, {"est_clientlowyer", K::Coworker},
          {"est_notary", K::Coworker}, {"est_coworkerid", K::Coworker}},
         true},
        {K::History, false, "est_history", "hist_id", "hist_uid", Stamp::Journal, PostRule::None, "",
         {{"est_id", K::Estate}, {"cl_id", K::Client}}, true},
        {K::Image, false, "est_images", "img_id", "img_uid", Stamp::Journal, PostRule::Image, "img_postaction",
         {{"est_id", K::Estate}}, false},
    };
    return tables;
}

const KindTable* tableOf(ObjectKind kind)
{
    for (const KindTable& t : kindTables())
        if (t.kind == kind)
            return &t;
    return nullptr;
}

// The advertisements hang on their estate or request by its id; the journal names the parent.
struct AdvertTable
{
    ObjectKind kind;
    ObjectKind parent;
    const char* table;
    const char* parentColumn;
    const char* codeColumn;   // of the parent
};

const AdvertTable advertTables[] = {
    {ObjectKind::RequestAdvert, ObjectKind::Request, "req_advertise", "req_id", "req_code"},
    {ObjectKind::EstateAdvert, ObjectKind::Estate, "est_advertise", "est_id", "est_code"},
};

QString L(const char* text)
{
    return QString::fromLatin1(text);
}

qint32 toId(const QVariant& v)
{
    return IsNull(v) ? 0 : qint32(v.toLongLong());
}

// Statements over a column list; every value bound.
qint32 insertRow(Database& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << u"?"_s;
    db.Execute(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, columns.join(u", "_s), marks.join(u", "_s)), values);
    return qint32(db.LastInsertId());
}

// The same value, as either engine hands it back: numbers by their value, anything else by its text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (IsNull(a) || IsNull(b))
        return IsNull(a) && IsNull(b);
    const auto whole = [](const QVariant& v) {
        const int t = v.typeId();
        return t == QMetaType::Bool || t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong
            || t == QMetaType::ULongLong;
    };
    const auto number = [&whole](const QVariant& v) {
        return whole(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
    };
    if (whole(a) && whole(b))
        return a.toLongLong() == b.toLongLong();
    if (number(a) && number(b))
        return a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString();
}

// The office row holds every value the copy would write: a run stopped between the office's commit
// and the journal's (an office server) stored it already, and writing it again would only tell the
// stations of a change a second time. A row's version is the office's own, set by its triggers.
bool holdsAlready(const Recordset& target, const QStringList& columns, const QVariantList& values)
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i) != u"row_version"_s && !sameValue(target.Fields(columns.at(i)), values.at(i)))
            return false;
    return true;
}

void updateRow(Database& db, const QString& table, const QStringList& columns, QVariantList values, const QString& key,
               const QVariant& keyValue)
{
    QStringList sets;
    for (const QString& column : columns)
        sets << column + u"=?"_s;
    values << keyValue;
    db.Execute(u"UPDATE %1 SET %2 WHERE %3=?"_s.arg(table, sets.join(u", "_s), key), values);
}

} // namespace

bool CopyPhotoFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Written beside the target and renamed over it: the target is the old file or the whole new one.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[65536];
    for (qint64 n; (n = in.read(buffer, sizeof buffer)) > 0;) {
        if (out.write(buffer, n) != n)
            return false;
    }
    return in.error() == QFileDevice::NoError && CommitWhole(out);
}

bool OfficeWinsCopy(const QVariant& officeStamp, qint64 journalStamp)
{
    return !IsNull(officeStamp) && officeStamp.toLongLong() > journalStamp;
}

bool DeletionAllowed(const QVariant& officeStamp, qint64 journalStamp)
{
    return !IsNull(officeStamp) && officeStamp.toLongLong() < journalStamp;
}

LanReplay::LanReplay(Database& localMain, Database& localUser, Database& officeMain, Database& officeUser,
                     QString localPhotos, QString officePhotos)
    // The laptop's files are read and the journal written through the office connection: a row
    // leaves the journal in the same commit that stores its change in the office, so a run that
    // stops part-way and runs again neither loses a change nor writes a second notice for it; and
    // the reads take no locks of their own while the office's write transaction is open.
    : m_separate(!officeMain.CanAttachFiles()), m_officeMain(officeMain), m_officeUser(officeUser),
      m_localPhotos(std::move(localPhotos)), m_officePhotos(std::move(officePhotos))
{
    // Where the office's connection can not attach files, the laptop's files keep a connection of their own.
    if (m_separate) {
        m_localMain = Database::Open(localMain.Path());
        m_localUser = m_localMain->Attach(localUser.Path(), u"laptopuser"_s);
    } else {
        m_localMain = officeMain.Attach(localMain.Path(), u"laptop"_s);
        m_localUser = officeMain.Attach(localUser.Path(), u"laptopuser"_s);
    }
    m_photos = std::make_unique<PhotoStaging>(*m_localMain, m_officeMain, m_localPhotos, m_officePhotos, *this,
                                              [this](const QString& text, int value, int maximum) { progress(text, value, maximum); });
}

LanReplay::~LanReplay() = default;

void LanReplay::progress(const QString& text, int value, int maximum)
{
    if (m_progress)
        m_progress(text, value, maximum);
}

void LanReplay::Run(const std::function<void()>& betweenPhases)
{
    // The office's photos go where the office is: a share not mounted leaves an empty mount point
    // here, and the photos written under it would be this computer's alone.
    if (const QString why = ReadyPhotosFolder(m_officePhotos); !why.isEmpty())
        throw LanReplayError(ObjectKind(0), QString(), why);
    // A folder that is there is the office's only when it proves so: an empty mount point, or a
    // folder another office uses, takes nothing of this one.
    if (const QString why = OfficePhotosRefusal(m_officePhotos, m_officeMain, true); !why.isEmpty())
        throw LanReplayError(ObjectKind(0), QString(), why);
    m_photos->SettleEarlierRun();
    ApplyDeletions();
    if (betweenPhases)
        betweenPhases();
    ApplyUpdates();
    // What is left are rows of kinds without a copy and the photos already removed; the images
    // whose photos could not be copied stay for the next run.
    QString sql = u"DELETE FROM %1"_s.arg(m_localMain->Qualified(u"lan_sync"_s));
    QVariantList kept;
    QStringList marks;
    for (const qint64 rowid : std::as_const(m_keptRows)) {
        kept << rowid;
        marks << u"?"_s;
    }
    if (!kept.isEmpty())
        sql += u" WHERE rowid NOT IN (%1)"_s.arg(marks.join(u", "_s));
    m_localMain->Execute(sql, kept);
}

QList<LanReplay::JournalRow> LanReplay::journal(const QString& where, const QVariantList& params, const QString& order)
{
    QList<JournalRow> rows;
    auto rs = m_localMain->OpenRecordset(u"SELECT rowid, obj_id, obj_uid, obj_type, obj_date FROM %1 WHERE "_s.arg(
                                             m_localMain->Qualified(u"lan_sync"_s))
                                         + where + u" ORDER BY "_s + order,
                                         params);
    for (; !rs->isEOF(); rs->MoveNext())
        rows.push_back({rs->Fields(0).toLongLong(), toId(rs->Fields(1)), rs->Fields(2).toString(),
                        ObjectKind(toId(rs->Fields(3))), IsNull(rs->Fields(4)) ? 0 : rs->Fields(4).toLongLong()});
    return rows;
}

void LanReplay::replayRows(const QList<JournalRow>& rows, const std::function<void(const JournalRow&)>& apply, bool withPhotos)
{
    const QString dropRow = u"DELETE FROM %1 WHERE rowid=?"_s.arg(m_localMain->Qualified(u"lan_sync"_s));
    const QString keepPhoto = u"INSERT INTO %1 (obj_id, obj_uid, obj_type, obj_priority, obj_action, obj_date, obj_order) "
                              "VALUES (0, ?, ?, 0, 3, 0, 0)"_s.arg(m_localMain->Qualified(u"lan_sync"_s));
    qsizetype next = 0;
    while (next < rows.size()) {
        // The window's stop is heard between the groups: what is stored stays, the rest waits.
        if (StopAsked && StopAsked())
            throw LanReplayError(ObjectKind(0), QString(), u"Ο συγχρονισμός σταμάτησε, όπως ζητήθηκε, πριν μεταφερθούν όλες οι αλλαγές."_s);
        const qsizetype first = next;
        // The group's photos lie in the office's folder before its transaction begins: the
        // transaction holds rows only, so a slow share neither keeps the office's lock nor meets
        // the server's bound on a silent transaction.
        const qsizetype end = withPhotos ? stagePhotos(rows, first) : rows.size();
        QStringList photos;   // removed from the office folder once the group is stored
        QList<qint64> stored;   // images whose staged photos their rows stored
        // On a server: the journal's writes of the rows stored, made once the group is committed. A
        // run that stops in between replays those rows again, which finds them stored.
        std::vector<std::pair<QString, QVariantList>> journalWrites;
        std::exception_ptr failure;
        qsizetype failed = -1;
        try {
            Transaction group(m_officeMain);
            QElapsedTimer clock;
            clock.start();
            for (; next < end && next - first < GroupRows && (next == first || clock.elapsed() < GroupMillis); ++next) {
                const JournalRow& row = rows.at(next);
                QStringList rowPhotos;
                try {
                    // One row is all or nothing: its office writes, its journal row, its photos to remove.
                    // The deleters and copies below rely on this savepoint and open none of their own.
                    Transaction one(m_officeMain);
                    m_rowPhotos = &rowPhotos;
                    m_photoStored = false;
                    apply(row);
                    m_rowPhotos = nullptr;
                    std::vector<std::pair<QString, QVariantList>> writes{{dropRow, {row.rowid}}};
                    for (const QString& name : std::as_const(rowPhotos))
                        writes.push_back({keepPhoto, {name, OfficePhotoKind}});
                    // The laptop's other bytes of a photo the office holds go aside only once this
                    // row is stored: the note is stored with it.
                    if (const auto aside = m_photos->AsideNote(row.rowid))
                        writes.push_back(*aside);
                    if (!m_separate)
                        for (const auto& [sql, params] : writes)
                            m_localMain->Execute(sql, params);
                    one.Commit();
                    if (m_separate)
                        journalWrites.insert(journalWrites.end(), writes.begin(), writes.end());
                    if (m_photoStored)
                        stored << row.rowid;
                } catch (const PhotoLeft& left) {
                    m_rowPhotos = nullptr;
                    m_failedPhotos << left.reason;
                    m_keptRows << row.rowid;
                    continue;
                } catch (...) {
                    m_rowPhotos = nullptr;
                    failure = std::current_exception();
                    failed = next;
                    break;
                }
                photos += rowPhotos;
            }
            // The rows before a failing one are stored all the same.
            group.Commit();
            if (GroupCommitted)
                GroupCommitted();
            if (!journalWrites.empty()) {
                Transaction journalGroup(*m_localMain);
                for (const auto& [sql, params] : journalWrites)
                    m_localMain->Execute(sql, params);
                journalGroup.Commit();
            }
        } catch (...) {
            // The group could not be stored: none of its rows is, and no photo goes.
            if (!failure) {
                failure = std::current_exception();
                failed = first;
            }
            photos.clear();
            stored.clear();
            next = first;
        }
        // The copies no stored record took go, the notes of those in place with them. Copies for
        // rows the group did not reach wait for the next one, unless the run ends here.
        QList<qint64> settled;
        if (failure)
            settled = m_photos->Rows();
        else
            for (qsizetype i = first; i < next; ++i)
                settled << rows.at(i).rowid;
        m_photos->Finish(settled, stored);
        for (qsizetype i = first; i < next; ++i)
            progress(QString(), int(i) + 1, -1);
        // Whatever stops the run from here on, the journal still names these photos for the next run.
        for (const QString& name : std::as_const(photos))
            if (const QString file = FileInFolder(m_officePhotos, name); !file.isEmpty())
                QFile::remove(file);
        // The laptop's photos whose rows the group stored, where the office's bytes differ.
        const QString label = withPhotos ? u"Ενημέρωση αντικειμένων..."_s : u"Διαγραφή αντικειμένων..."_s;
        m_photos->PutAsideStored([&] { progress(label, int(next), int(rows.size())); });
        if (failure)
            throwReplayError(rows.at(failed), failure);
    }
}

void LanReplay::throwReplayError(const JournalRow& row, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ServerFault& e) {
        // The sync window says where the changes stayed; the editors' words about a window do not fit it.
        if (e.reason() == ServerFault::Reason::Lost) {
            DescribeForUser(e);
            throw LanReplayError(row.kind, row.uid,
                                 u"Η σύνδεση με τον διακομιστή του γραφείου διακόπηκε πριν αποθηκευτούν όλες οι αλλαγές."_s);
        }
        throw LanReplayError(row.kind, row.uid, DescribeForUser(e));
    } catch (const DatabaseError& e) {
        throw LanReplayError(row.kind, row.uid, DescribeForUser(e));
    } catch (const LanReplayError&) {
        throw;
    } catch (const std::exception& e) {
        throw LanReplayError(row.kind, row.uid, QString::fromUtf8(e.what()));
    }
}

void LanReplay::ApplyDeletions()
{
    progress(u"Διαγραφή αντικειμένων..."_s, 0, 1);
    const QList<JournalRow> rows = journal(u"obj_action=? AND COALESCE(obj_type, 0) NOT IN (?, ?)"_s, {qint32(ChangeAction::Deleted), StagedPhotoKind, AsidePhotoKind},
                                           u"obj_priority DESC NULLS LAST, obj_order NULLS FIRST, rowid"_s);
    if (!rows.isEmpty())
        progress(QString(), -1, int(rows.size()));
    replayRows(rows, [this](const JournalRow& row) {
        switch (qint32(row.kind)) {
        case qint32(ObjectKind::Client): DeleteMainClient(row.uid, row.stamp); break;
        case qint32(ObjectKind::Coworker): DeleteMainCoworker(row.uid, row.stamp); break;
        case qint32(ObjectKind::Request): DeleteMainRequest(row.uid, row.stamp); break;
        case qint32(ObjectKind::Estate): DeleteMainEstate(row.uid, row.stamp); break;
        case qint32(ObjectKind::History): DeleteMainHistory(row.uid, row.stamp); break;
        case qint32(ObjectKind::Image): DeleteMainImage(row.uid, row.stamp); break;
        case OfficePhotoKind: removeOfficePhoto(row.uid); break;
        default: break;   // catalogue items and advertisements are not removed from the office this way
        }
    });
}

void LanReplay::ApplyUpdates()
{
    progress(u"Ενημέρωση αντικειμένων..."_s, 0, 1);
    const QList<JournalRow> rows = journal(u"obj_action<>? AND COALESCE(obj_type, 0) NOT IN (?, ?)"_s, {qint32(ChangeAction::Deleted), StagedPhotoKind, AsidePhotoKind},
                                           u"obj_priority NULLS FIRST, obj_order NULLS FIRST, rowid"_s);
    progress(QString(), -1, int(rows.size()));
    replayRows(
        rows,
        [this](const JournalRow& row) {
            if (row.kind == ObjectKind::EstateAdvert || row.kind == ObjectKind::RequestAdvert)
                CopyAdvertToMain(row);
            else if (tableOf(row.kind))
                CopyRecordToMain(row);
        },
        true);
}

void LanReplay::removePhotoAfterCommit(const QString& name)
{
    if (name.isEmpty())
        return;
    if (FileInFolder(m_officePhotos, name).isEmpty()) {
        // A name that leads out of the photo folder: whatever it points at stays.
        m_refusedPhotos << name;
        return;
    }
    if (m_rowPhotos)
        *m_rowPhotos << name;
}

void LanReplay::removeOfficePhoto(const QString& name)
{
    // Another record may have taken the name since.
    if (!m_officeMain.Scalar(u"SELECT COUNT(*) FROM est_images WHERE img_name=?"_s, {name}).toLongLong())
        removePhotoAfterCommit(name);
}

// ---- Photos --------------------------------------------------------------------------------

qsizetype LanReplay::stagePhotos(const QList<JournalRow>& rows, qsizetype first)
{
    // As many rows as a group takes, or those whose copies fill the time of one.
    QElapsedTimer clock;
    clock.start();
    qsizetype end = first;
    for (; end < rows.size() && end - first < GroupRows && (end == first || clock.elapsed() < GroupMillis); ++end)
        if (rows.at(end).kind == ObjectKind::Image && !m_photos->Has(rows.at(end).rowid))
            m_photos->Stage(rows.at(end).rowid, rows.at(end).id);
    return end;
}

qint32 LanReplay::GetMainID(ObjectKind kind, qint32 localId)
{
    const KindTable* t = tableOf(kind);
    if (!t || localId <= 0)
        return 0;
    Database& local = t->userFile ? *m_localUser : *m_localMain;
    Database& office = t->userFile ? m_officeUser : m_officeMain;
    bool found = false;
    const QVariant uid = local.Scalar(u"SELECT %1 FROM %2 WHERE %3=?"_s.arg(L(t->uidColumn), local.Qualified(L(t->table)),
                                                                          L(t->idColumn)),
                                      {localId}, &found);
    if (!found || uid.toString().isEmpty())
        return 0;
    const QVariant id = office.Scalar(
        u"SELECT %1 FROM %2 WHERE %3=?"_s.arg(L(t->idColumn), office.Qualified(L(t->table)), L(t->uidColumn)),
        {uid.toString()}, &found);
    return found ? toId(id) : 0;
}

void LanReplay::LogMainUpdate(ObjectKind kind, qint32 id, ChangeAction action)
{
    WriteChangeNotice(m_officeMain, kind, id, action);
}

void LanReplay::queueRemoval(const QString& uid, qint32 id, const QVariant& description, ObjectKind kind)
{
    if (m_officeWorkgroup < 0)
        m_officeWorkgroup = m_officeUser.Scalar(u"SELECT COUNT(*) FROM %1"_s.arg(m_officeUser.Qualified(u"sync_workgroups"_s)))
                                    .toLongLong() > 0;
    if (m_officeWorkgroup == 0)
        return;
    m_officeUser.Execute(u"INSERT INTO %1 (item_uid, item_id, item_desc, item_type, rem_date) VALUES (?, ?, ?, ?, ?)"_s.arg(
                             m_officeUser.Qualified(u"sync_removed"_s)),
                         {uid, id, EmptyToNull(description), qint32(kind), GetTimeStamp()});
}

QStringList LanReplay::sharedColumns(const QString& table, bool userFile)
{
    auto it = m_columns.constFind(table);
    if (it != m_columns.cend())
        return it.value();
    const QStringList office = (userFile ? m_officeUser : m_officeMain).FieldNames(table);
    QStringList shared;
    for (const QString& column : (userFile ? *m_localUser : *m_localMain).FieldNames(table))
        if (office.contains(column))
            shared << column;
    m_columns.insert(table, shared);
    return shared;
}

// ---- Deletions ------------------------------------------------------------------------------

void LanReplay::DeleteMainClient(const QString& uid, qint64 stamp)
{
    auto rs = m_officeMain.OpenRecordset(
        u"SELECT cl_id, cl_lastname, cl_firstname, last_update FROM clients WHERE cl_uid=?"_s, {uid});
    if (rs->isEOF() || !DeletionAllowed(rs->Fields(3), stamp))
        return;
    const qint32 id = toId(rs->Fields(0));
    // A client that an estate or a request still names stays in the office.
    const qint64 references =
        m_officeMain.Scalar(u"SELECT COUNT(est_id) FROM estates WHERE est_ownerid=? OR est_clientid=?"_s, {id, id}).toLongLong()
        + m_officeMain.Scalar(u"SELECT COUNT(req_id) FROM requests WHERE client_id=?"_s, {id}).toLongLong();
    if (references != 0)
        return;
    const QString name = (NullToEmpty(rs->Fields(1)).toString() + u' ' + NullToEmpty(rs->Fields(2)).toString()).trimmed();
    m_officeMain.Execute(u"DELETE FROM clients WHERE cl_id=?"_s, {id});
    m_officeMain.Execute(u"UPDATE est_history SET cl_id=0, cl_name=? WHERE cl_id=?"_s, {name, id});
    LogMainUpdate(ObjectKind::Client, id, ChangeAction::Deleted);
    queueRemoval(uid, id, name, ObjectKind::Client);
}

void LanReplay::DeleteMainCoworker(const QString& uid, qint64 stamp)
{
    auto rs = m_officeUser.OpenRecordset(u"SELECT co_id, co_lname, co_fname, last_update FROM %1 WHERE co_uid=?"_s.arg(
                                             m_officeUser.Qualified(u"coworkers"_s)),
                                         {uid});
    if (rs->isEOF() || !DeletionAllowed(rs->Fields(3), stamp))
        return;
    const qint32 id = toId(rs->Fields(0));
    m_officeUser.Execute(u"DELETE FROM %1 WHERE co_id=?"_s.arg(m_officeUser.Qualified(u"coworkers"_s)), {id});
    for (const char* column : {"est_coworkerid", "est_ownerlowyer", "est_clientlowyer", "est_notary"})
        m_officeMain.Execute(u"UPDATE estates SET %1=0 WHERE %1=?"_s.arg(L(column)), {id});
    LogMainUpdate(ObjectKind::Coworker, id, ChangeAction::Deleted);
    queueRemoval(uid, id, (NullToEmpty(rs->Fields(1)).toString() + u' ' + NullToEmpty(rs->Fields(2)).toString()).trimmed(),
                 ObjectKind::Coworker);
}

std::unique_ptr<Recordset> LanReplay::officeRowWithAdvert(ObjectKind kind, const QString& uid)
{
    const KindTable& t = *tableOf(kind);
    const AdvertTable* a = nullptr;
    for (const AdvertTable& candidate : advertTables)
        if (candidate.parent == kind)
            a = &candidate;
    return m_officeMain.OpenRecordset(u"SELECT r.%1, r.%2, r.last_update, a.adv_lastpost FROM %3 AS r "
                                      "LEFT JOIN %4 AS a ON r.%1 = a.%5 WHERE r.%6=?"_s.arg(L(t.idColumn), L(a->codeColumn),
                                                                                          L(t.table), L(a->table),
                                                                                          L(a->parentColumn), L(t.uidColumn)),
                                      {uid});
}

void LanReplay::DeleteMainRequest(const QString& uid, qint64 stamp)
{
    auto rs = officeRowWithAdvert(ObjectKind::Request, uid);
    // An advertisement that went to the web site once keeps its request.
    if (rs->isEOF() || !DeletionAllowed(rs->Fields(2), stamp) || !IsNull(rs->Fields(3)))
        return;
    const qint32 id = toId(rs->Fields(0));
    m_officeMain.Execute(u"DELETE FROM req_advertise WHERE req_id=?"_s, {id});
    m_officeMain.Execute(u"DELETE FROM requests WHERE req_id=?"_s, {id});
    LogMainUpdate(ObjectKind::Request, id, ChangeAction::Deleted);
    queueRemoval(uid, id, rs->Fields(1), ObjectKind::Request);
}

void LanReplay::DeleteMainEstate(const QString& uid, qint64 stamp)
{
    auto rs = officeRowWithAdvert(ObjectKind::Estate, uid);
    if (rs->isEOF() || !DeletionAllowed(rs->Fields(2), stamp) || !IsNull(rs->Fields(3)))
        return;
    const qint32 id = toId(rs->Fields(0));
    QStringList photos;
    m_officeMain.Execute(u"DELETE FROM est_advertise WHERE est_id=?"_s, {id});
    m_officeMain.Execute(u"DELETE FROM est_history WHERE est_id=?"_s, {id});
    for (auto img = m_officeMain.OpenRecordset(u"SELECT img_name FROM est_images WHERE est_id=?"_s, {id}); !img->isEOF();
         img->MoveNext())
        photos << NullToEmpty(img->Fields(0)).toString();
    for (const char* table : {"est_images", "est_notes", "est_promotions", "est_terms"})
        m_officeMain.Execute(u"DELETE FROM %1 WHERE est_id=?"_s.arg(L(table)), {id});
    m_officeMain.Execute(u"DELETE FROM type_values WHERE estate_id=?"_s, {id});
    m_officeMain.Execute(u"DELETE FROM estates WHERE est_id=?"_s, {id});
    LogMainUpdate(ObjectKind::Estate, id, ChangeAction::Deleted);
    queueRemoval(uid, id, rs->Fields(1), ObjectKind::Estate);
    for (const QString& photo : std::as_const(photos))
        removePhotoAfterCommit(photo);
}

void LanReplay::DeleteMainHistory(const QString& uid, qint64 stamp)
{
    auto rs = m_officeMain.OpenRecordset(u"SELECT hist_id, est_id, last_update, cl_name FROM est_history WHERE hist_uid=?"_s,
                                         {uid});
    if (rs->isEOF())
        return;
    const qint32 id = toId(rs->Fields(0));
    // An entry whose estate is gone from the office has nothing left to say there.
    const bool estateGone =
        m_officeMain.Scalar(u"SELECT COUNT(est_id) FROM estates WHERE est_id=?"_s, {toId(rs->Fields(1))}).toLongLong() == 0;
    if (!estateGone && !DeletionAllowed(rs->Fields(2), stamp))
        return;
    LogMainUpdate(ObjectKind::History, id, ChangeAction::Deleted);
    m_officeMain.Execute(u"DELETE FROM est_history WHERE hist_id=?"_s, {id});
    queueRemoval(uid, id, rs->Fields(3), ObjectKind::History);
}

void LanReplay::DeleteMainImage(const QString& uid, qint64 stamp)
{
    auto rs = m_officeMain.OpenRecordset(
        u"SELECT img_id, img_name, img_webimage, img_postaction, last_update FROM est_images WHERE img_uid=?"_s, {uid});
    if (rs->isEOF() || !DeletionAllowed(rs->Fields(4), stamp))
        return;
    const qint32 id = toId(rs->Fields(0));
    // On the web site, or waiting for an update there: the next publishing run takes it off.
    if (ToBool(rs->Fields(2)) && IsPostOnSite(PostStateOf(toId(rs->Fields(3)))))
        m_officeUser.Execute(u"INSERT INTO %1 (item_id, item_type) VALUES (?, ?)"_s.arg(
                                 m_officeUser.Qualified(u"removed_items"_s)),
                             {id, StoredTable(WebTable::Images)});
    m_officeMain.Execute(u"DELETE FROM est_images WHERE img_id=?"_s, {id});
    removePhotoAfterCommit(NullToEmpty(rs->Fields(1)).toString());
}

// ---- Inserts and updates ------------------------------------------------------------------

void LanReplay::CopyRecordToMain(const JournalRow& row)
{
    const KindTable& t = *tableOf(row.kind);
    const QString table = L(t.table);
    const QString idColumn = L(t.idColumn);
    const QString uidColumn = L(t.uidColumn);
    Database& local = t.userFile ? *m_localUser : *m_localMain;
    Database& office = t.userFile ? m_officeUser : m_officeMain;

    auto source = local.OpenRecordset(u"SELECT * FROM %1 WHERE %2=?"_s.arg(local.Qualified(table), idColumn), {row.id});
    if (source->isEOF())
        return;   // gone here since it was journalled
    // An image goes only with its estate.
    qint32 officeEstate = 0;
    if (row.kind == ObjectKind::Image) {
        officeEstate = GetMainID(ObjectKind::Estate, toId(source->Fields(u"est_id"_s)));
        if (officeEstate == 0)
            return;
    }
    auto target =
        office.OpenRecordset(u"SELECT * FROM %1 WHERE %2=?"_s.arg(office.Qualified(table), uidColumn), {row.uid});
    const bool adding = target->isEOF();
    if (!adding && OfficeWinsCopy(target->Fields(u"last_update"_s), row.stamp))
        return;
    const ChangeAction action = adding ? ChangeAction::Added : ChangeAction::Changed;

    QStringList columns;
    QVariantList values;
    for (const QString& column : sharedColumns(table, t.userFile)) {
        if (column == idColumn)
            continue;
        QVariant value = source->Fields(column);
        for (const Foreign& f : t.foreign)
            if (column == L(f.column))
                value = GetMainID(f.kind, toId(value));
        if (column == u"last_update"_s && t.stamp == Stamp::Journal)
            value = row.stamp;
        else if (column == u"update_mode"_s)
            value = 1;
        else if (column == L(t.postColumn)) {
            if (adding)
                value = 1;   // to add
            else if (t.post == PostRule::Image)
                value = target->Fields(column);
            else
                // An item still waiting to be added is added with the laptop's text; anything else is updated.
                value = toId(target->Fields(column)) == 1 ? 1 : 2;
        }
        columns << column;
        values << value;
    }

    // The photo lies in the office folder before its row names it there.
    if (row.kind == ObjectKind::Image) {
        const QString name = NullToEmpty(source->Fields(u"img_name"_s)).toString();
        const QString local = FileInFolder(m_localPhotos, name);
        const QString office = FileInFolder(m_officePhotos, name);
        if (!name.isEmpty() && (local.isEmpty() || office.isEmpty())) {
            // A name that leads out of the photo folder would put a file, and a row naming it, elsewhere.
            m_refusedPhotos << name;
            return;
        }
        if (!name.isEmpty()) {
            // Copied, or found held, before the group's transaction began (stagePhotos).
            const PhotoStaging::Staged* staged = m_photos->Find(row.rowid);
            if (staged && !staged->failure.isEmpty())
                throw PhotoLeft{staged->failure};
            // A file the office holds under the name is the photo: only the record changes, also
            // where this computer lacks the file.
            if (staged) {
                m_photoStored = staged->marker != 0;
            } else if (!QFileInfo(office).exists()) {
                if (!QFileInfo(local).isFile())
                    m_missingPhotos << name;
                else
                    // It came here after its group's copies were made: the next run takes it.
                    throw PhotoLeft{u"Η φωτογραφία \"%1\" δεν αντιγράφηκε στον φάκελο \"%2\": άλλαξε την ώρα του συγχρονισμού."_s
                                        .arg(name, m_officePhotos)};
            }
        }
    }

    if (!adding && holdsAlready(*target, columns, values))
        return;
    qint32 officeId;
    if (adding) {
        officeId = insertRow(office, office.Qualified(table), columns, values);
    } else {
        officeId = toId(target->Fields(idColumn));
        updateRow(office, office.Qualified(table), columns, values, idColumn, officeId);
    }
    if (row.kind == ObjectKind::Estate)
        CopyEstateParts(row.id, officeId);
    if (row.kind == ObjectKind::TypeField) {
        // Stations read a type's fields with the type: the notice names the type.
        const qint32 officeType = toId(values.value(columns.indexOf(u"type_id"_s)));
        if (officeType > 0)
            LogMainUpdate(ObjectKind::Type, officeType, ChangeAction::Changed);
    } else if (t.notice) {
        LogMainUpdate(row.kind, officeId, action);
    }
}

void LanReplay::CopyEstateParts(qint32 localId, qint32 officeId)
{
    // Notes and rental terms become exactly the local ones.
    for (const char* part : {"est_notes", "est_terms"}) {
        const QString table = L(part);
        m_officeMain.Execute(u"DELETE FROM %1 WHERE est_id=?"_s.arg(table), {officeId});
        const QStringList columns = sharedColumns(table, false);
        auto rs = m_localMain->OpenRecordset(u"SELECT %1 FROM %2 WHERE est_id=?"_s.arg(columns.join(u", "_s),
                                                                                     m_localMain->Qualified(table)),
                                            {localId});
        const qsizetype estIdAt = columns.indexOf(u"est_id"_s);
        for (; !rs->isEOF(); rs->MoveNext()) {
            QVariantList values = rs->rows().at(rs->position());
            values[estIdAt] = officeId;
            insertRow(m_officeMain, table, columns, values);
        }
    }
    // Field values by the office's own field and type ids; a field the office lacks has nowhere to go.
    m_officeMain.Execute(u"DELETE FROM type_values WHERE estate_id=?"_s, {officeId});
    auto rs = m_localMain->OpenRecordset(u"SELECT field_id, type_id, field_value FROM %1 WHERE estate_id=?"_s.arg(
                                            m_localMain->Qualified(u"type_values"_s)),
                                        {localId});
    for (; !rs->isEOF(); rs->MoveNext()) {
        const qint32 field = GetMainID(ObjectKind::TypeField, toId(rs->Fields(0)));
        if (field == 0)
            continue;
        m_officeMain.Execute(u"INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES (?, ?, ?, ?)"_s,
                             {field, GetMainID(ObjectKind::Type, toId(rs->Fields(1))), officeId, rs->Fields(2)});
    }
}

void LanReplay::CopyAdvertToMain(const JournalRow& row)
{
    const AdvertTable* a = nullptr;
    for (const AdvertTable& candidate : advertTables)
        if (candidate.kind == row.kind)
            a = &candidate;
    const QString table = L(a->table);
    const QString key = L(a->parentColumn);
    auto source = m_localMain->OpenRecordset(u"SELECT * FROM %1 WHERE %2=?"_s.arg(m_localMain->Qualified(table), key),
                                            {row.id});
    if (source->isEOF())
        return;
    // An advertisement of a record the office lacks has nothing to hang on.
    const qint32 parent = GetMainID(a->parent, row.id);
    if (parent == 0)
        return;
    auto target = m_officeMain.OpenRecordset(u"SELECT * FROM %1 WHERE %2=?"_s.arg(table, key), {parent});
    const bool adding = target->isEOF();
    if (!adding && OfficeWinsCopy(target->Fields(u"last_update"_s), row.stamp))
        return;

    QStringList columns;
    QVariantList values;
    for (const QString& column : sharedColumns(table, false)) {
        if (column == u"adv_lastpost"_s)
            continue;   // when it went to the web site is the office's to know
        QVariant value = source->Fields(column);
        if (column == key)
            value = parent;
        else if (column == u"last_update"_s)
            value = row.stamp;
        else if (column == u"adv_postaction"_s) {
            value = StoredPost(adding ? PostState::Add : PostStateAfterChange(PostStateOf(toId(target->Fields(column)))));
        }
        columns << column;
        values << value;
    }
    if (adding)
        insertRow(m_officeMain, table, columns, values);
    else if (!holdsAlready(*target, columns, values))
        updateRow(m_officeMain, table, columns, values, key, parent);
}
