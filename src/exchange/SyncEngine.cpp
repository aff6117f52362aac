/*
 * Moves records between this database and the partner stations of a workgroup. On the way out the
 * Add methods turn rows into tagged text in sync_post, and SendObjects wraps those rows in
 * batches, posts them and marks what the server took. On the way in GetObjects fetches the
 * server's records into sync_get, has the receiver apply them, and tells the server to clear its
 * queue once a whole reply was applied. CollectObjects has to run before SendObjects: it loads the
 * group into m_groups and fills the queue. Both directions share m_post and the m_cancel flag.
 */
#include "exchange/SyncEngine.h"
#include "exchange/SyncReceiver.h"
#include "platform/files/OwnFiles.h"

#include "core/AppState.h"
#include "core/Databases.h"
#include "core/FileHelpers.h"
#include "core/ReceivedRecords.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "images/ImageConverter.h"
#include "records/RecordList.h"
#include "webpublish/WebPost.h"
#include "core/ElementStrings.h"
#include "core/TextHelpers.h"
#include "exchange/ReceivedDeletionStore.h"
#include "exchange/SyncLogStore.h"
#include "adverts/Advert.h"
#include "platform/engines/SchemaDialect.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/DeferredWrite.h"
#include "platform/desktop/MsgBox.h"
#include "types/TypeFieldItem.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <optional>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace {

// A row the collector was asked for and that is no longer there.
struct MissingRow
{
    // Ends up as the description in the warning box that collect builds.
    QString description;
};

// Takes plain values and already built elements alike, which is what lets records nest inside one
// another.
QString E(const QString& tag, const QVariant& value)
{
    return MakeXMLElement(tag, value);
}

// Any non-zero number is a yes, so a stored -1 goes out as "1". Null converts to 0 and goes out as
// "0".
QString flag(const QVariant& v)
{
    return v.toInt() != 0 ? u"1"_s : u"0"_s;
}

// The element is never left empty: a record that was never stamped still carries a number.
QString stamp(const QVariant& v)
{
    return IsNull(v) ? u"0"_s : QString::number(v.toLongLong());
}

// Returns the recordset standing on its first row. MissingRow is not a std::exception and is
// caught in collect alone, so call this from inside collect's build step or from queueDeletion.
std::unique_ptr<Recordset> requireRow(Database& db, const QString& sql, const QVariantList& params)
{
    auto rs = db.OpenRecordset(sql, params);
    if (rs->isEOF())
        throw MissingRow{u"Η εγγραφή δεν βρέθηκε στη βάση."_s};
    return rs;
}

// How a record writes one value.
enum class Form
{
    Text,     // as stored; Null gives an empty element
    Flag,     // "1" for yes, "0" for no
    Stamp,    // the number, "0" when Null
    Whole,    // the number, 0 when Null
    Single,   // a decimal number in the form partners read
    Currency, // an amount in the form partners read
    Day,      // a stored ISO day as dd/mm/yyyy, any other text as it is
    Escaped,  // with its markup escaped
    Person,   // surname (column) and first name (second), trimmed
    Group,    // the elements of children, as one element
};

// One element of an exchange record: its tag, where its value comes from and in which form.
struct Element
{
    const char* tag;
    // Stays null for Form::Group, which reads no column of its own.
    const char* column = nullptr;
    Form form = Form::Text;
    // Read by Form::Person alone.
    const char* second = nullptr;
    // Read by Form::Group alone. A span doesn't own its elements, so it has to point at an array
    // that outlives it, as the constexpr tables below do.
    std::span<const Element> children = {};
};

// The elements in their order, each from the row's column or, where the collector works a value
// out itself, from `worked` under the column's name.
QString Record(const Recordset& rs, std::span<const Element> elements, const QVariantHash& worked = {})
{
    // Worked values are looked up first, so a name found there is never asked of the row. That
    // allows names which are no column of the query, such as sent_uid in the history record.
    const auto value = [&](const char* column) {
        const QString name = QLatin1String(column);
        const auto given = worked.constFind(name);
        return given != worked.cend() ? *given : rs.Fields(name);
    };
    QString data;
    for (const Element& e : elements) {
        const QString tag = QLatin1String(e.tag);
        switch (e.form) {
        case Form::Text: data += E(tag, value(e.column)); break;
        case Form::Flag: data += E(tag, flag(value(e.column))); break;
        case Form::Stamp: data += E(tag, stamp(value(e.column))); break;
        case Form::Whole: data += E(tag, NullToZero(value(e.column))); break;
        case Form::Single: data += E(tag, ExchangeNumber(value(e.column), FieldSingle)); break;
        case Form::Currency: data += E(tag, ExchangeNumber(value(e.column), FieldCurrency)); break;
        case Form::Day: data += E(tag, LastPostText(value(e.column))); break;
        case Form::Escaped: data += MakeXMLElementEscaped(tag, value(e.column)); break;
        case Form::Person: data += E(tag, PersonName(value(e.column), value(e.second))); break;
        // The children read the same row and the same worked values as their parent; a group
        // changes the nesting, not the source.
        case Form::Group: data += E(tag, Record(rs, e.children, worked)); break;
        }
    }
    return data;
}

// The name element is built from two columns: co_lname "A" and co_fname "B" give "A B".
constexpr Element agentRecord[] = {{"uid", "co_uid"}, {"name", "co_lname", Form::Person, "co_fname"}};

// A partner agent, lawyer or notary as a reference: its uid and name, when the row is there.
std::optional<QString> agentReference(qint32 coID)
{
    // An id without a row gives nullopt, so AddEstate leaves the whole element out instead of
    // sending an empty reference.
    auto rs = dbUser->OpenRecordset(u"SELECT co_uid, co_lname, co_fname FROM coworkers WHERE co_id=?"_s, {coID});
    if (rs->isEOF())
        return std::nullopt;
    return Record(*rs, agentRecord);
}

// A message of the run: shown at once, or right after the transaction that is open commits, so no
// box waits for the user while the write lock is held.
void warnAfterCommit(const QString& text)
{
    // Hung on dbMain because that is where CollectObjects holds its transaction open around a
    // group of records. The text is captured by copy, since the caller's string may be gone when
    // the commit comes.
    dbMain->AfterCommit([text] { MsgBox(text, MsgIcon::Warning); });
}

// Records a transaction holds at most, while collecting or sending: few disk syncs, short locks.
constexpr qsizetype GroupSize = 200;
// The number of different records among a reply's pieces, each piece compared from its own
// <chunk> on: what stands before it is the reply's head or the space between two records.
qsizetype distinctRecords(const QList<QStringView>& pieces)
{
    // The record's own <chunk> stands near the piece's start: sought from the end a character at a
    // time, it is found in a fraction of the time Qt's search from the end takes over a whole record.
    const auto lastOpening = [](QStringView piece) -> qsizetype {
        constexpr QStringView opening = u"<chunk>";
        // A piece shorter than the seven characters of the tag starts i below zero: the loop never
        // runs and the answer is -1.
        for (qsizetype i = piece.size() - opening.size(); i >= 0; --i)
            if (piece[i] == u'<' && piece.sliced(i, opening.size()) == opening)
                return i;
        return -1;
    };
    // The views are compared by content but own nothing, so the reply they point into must stay
    // alive and unchanged during the count.
    QSet<QStringView> records;
    // A piece without its own opening tag gives -1, which qMax turns into 0, so it is compared
    // whole. Example: a reply head followed by record A, then B, then B again after a line break,
    // gives three pieces but two different records.
    for (const QStringView piece : pieces)
        records.insert(piece.mid(qMax<qsizetype>(lastOpening(piece), 0)));
    return records.size();
}

// What a partner may do to a record: add, change or delete it. Anything else would be applied as
// an add or a change it never was.
bool isKnownAction(qint64 action)
{
    // Compared at 64 bits on purpose: narrowed to 32 bits first, an action of 4294967297 would
    // read as 1.
    return action == qint64(ChangeAction::Added) || action == qint64(ChangeAction::Changed)
        || action == qint64(ChangeAction::Deleted);
}

// The partner station that sent a received record, by name when it is listed here.
QString senderName(const WorkGroup& group, const QString& stid)
{
    // Station indexes run from 1 up to and including StationsCount(). Ids are compared as text, so
    // a station id that is no number matches nobody and comes back trimmed, as does that of an
    // unlisted station.
    for (int i = 1; i <= group.StationsCount(); ++i)
        if (QString::number(group.stID(i)) == stid.trimmed())
            return PersonName(group.stLName(i), group.stFName(i));
    return stid.trimmed();
}

// The record travels with CR LF line breaks, which is what partners' stations write and read.
QString wireLineBreaks(QString data)
{
    // All breaks become LF first, because replacing LF directly would turn an existing CR LF into
    // CR CR LF. Example: "a\r\nb\rc" becomes "a\nb\nc" here and "a\r\nb\r\nc" in the next step.
    data.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    return data.replace(u"\n"_s, u"\r\n"_s);
}

} // namespace

// Null is written as zero, so a number element always holds a number. The field kind picks the
// form: Record passes FieldSingle for measures and rates and FieldCurrency for amounts.
QString ExchangeNumber(const QVariant& value, qint32 fieldKind)
{
    // Fixed to Greek as used in Greece and not taken from this computer, otherwise two stations
    // with different regional settings would write the same number differently.
    static const QLocale greek(QLocale::Greek, QLocale::Greece);
    return FieldNumberText(IsNull(value) ? 0.0 : value.toDouble(), fieldKind, greek);
}

// Trimming after the join covers a missing half: a surname without a first name leaves "A " and
// comes out as "A". With both Null the result is empty.
QString PersonName(const QVariant& last, const QVariant& first)
{
    return (NullToEmpty(last).toString() + u' ' + NullToEmpty(first).toString()).trimmed();
}

// The envelope of each request to the server, whether it adds, gets, clears or cancels. The data
// is nested as it stands, so free text inside it has to be escaped by the caller; SendObjects does
// so for objdata. ProcessPostReply later takes the data element back out of a sent chunk.
QString SyncChunk(const QString& table, const QString& action, const QString& data)
{
    return E(u"chunk"_s, E(u"table"_s, table) + E(u"action"_s, action) + E(u"data"_s, data));
}

// Two outcomes have to be checked by the caller: a non-zero return means that the post failed,
// while zero with text in refused means that the answer came but SetFromXML objected to it. A
// reply without an xml element leaves refused empty and the group as it was. The station password
// comes from the parameter, not from the group's own StationPass.
qint32 SyncEngine::AskWorkGroup(WorkGroup& group, const QString& stationPass, QString& refused)
{
    refused.clear();
    const qint32 result = m_post->SendSync(group.wgServer, group.wgName, group.wgPass, stationPass, SyncChunk(u"users"_s, u"get"_s, QString()));
    if (result == 0) {
        const QString xml = GetXMLValue(m_post->PostResult, u"xml"_s, ValueKind::Text).toString();
        if (!xml.isEmpty())
            refused = group.SetFromXML(xml);
    }
    return result;
}

// The stamp must be the one SendObjects wrote as logdate into all the chunks of a run; one value
// therefore names the whole send. Returns the result of the post, 0 for success.
qint32 SyncEngine::CancelSend(const WorkGroup& group, qint64 stamp)
{
    return m_post->SendSync(group.wgServer, group.wgName, group.wgPass, group.StationPass,
                            SyncChunk(u"objects"_s, u"cancel"_s, MakeXMLElement(u"logdate"_s, QString::number(stamp))));
}

SyncEngine::SyncEngine(QObject* parent) : QObject(parent), m_post(new WebPost(this))
{
    SyncReceiver::Run run;
    // The pointer turns null when the engine is destroyed, so a message told after that is dropped
    // instead of being emitted from a dead object.
    run.tell = [self = QPointer<SyncEngine>(this)](const QString& text) {
        if (self)
            emit self->SyncError(text);
    };
    // The receiver calls this to report progress, on a scale of 10, and to learn whether it may
    // continue. Listeners answer by setting the cancel argument, which is passed by reference.
    run.goOn = [this](qint32 progress) {
        bool cancel = false;
        emit GettingObjects(QString(), progress, 10, cancel);
        // Joined with the earlier value, because a listener that leaves cancel at false must not
        // undo an earlier Cancel().
        m_cancel = m_cancel || cancel;
        return !m_cancel;
    };
    // Asked at the time of use and not captured as text, since groups are loaded and cleared
    // between runs. Without a loaded group the name is empty.
    run.server = [this] { return CurrentWorkGroup() ? CurrentWorkGroup()->wgServer : QString(); };
    run.cancelled = [this] { return m_cancel; };
    m_receiver = std::make_unique<SyncReceiver>(std::move(run));
    m_post->setObjectName(u"WebPost"_s);
}

// Sets the flag and stops an image download. A post already under way is not interrupted here: the
// send notices the flag before its next batch, the receive when it next asks goOn or cancelled.
void SyncEngine::Cancel()
{
    m_cancel = true;
    ImageConverter::AbortImageDownload();
}

SyncEngine::~SyncEngine()
{
    Clear();
}

// Stations are cleared while their group still exists, then the group is destroyed. Any reference
// or pointer to a group taken earlier is invalid afterwards.
void SyncEngine::Clear()
{
    while (!m_groups.empty()) {
        m_groups.front()->ClearStations();
        m_groups.erase(m_groups.begin());
    }
}

// Leaves exactly one group in m_groups, that of entry 1. It is added after loading, so an
// exception from Load leaves the list empty and not with a half-filled group.
void SyncEngine::LoadWorkGroup()
{
    Clear();
    auto group = std::make_unique<WorkGroup>();
    group->Load(1, true);
    m_groups.push_back(std::move(group));
}

// Id, kind and action together are the key: a record queued as changed does not count as queued
// when asked about as added. The answer is the found flag; the value that Scalar returns is
// ignored.
bool SyncEngine::IsQueued(ObjectKind objType, qint32 ID, ChangeAction Action) const
{
    bool found = false;
    dbUser->Scalar(u"SELECT obj_id FROM sync_post WHERE obj_id=? AND obj_type=? AND obj_action=?"_s,
                   {ID, qint32(objType), qint32(Action)}, &found);
    return found;
}

// Keeps one row for each id, kind and action: queueing the same key again overwrites the data in
// place, and the row keeps its position in the sending order. A database error is reported here
// and not passed on, so one bad record doesn't stop the collection, but the caller can't tell
// either that the record was not queued.
void SyncEngine::QueueObject(qint32 ID, const QString& UID, ObjectKind objType, ChangeAction Action,
                             const QString& Data)
{
    try {
        // Read before the transaction opens. Without a loaded group the text is empty and the
        // column is stored as Null.
        const QString stations = CurrentWorkGroup() ? CurrentWorkGroup()->GetStationXML() : QString();
        Transaction tr(*dbUser);
        auto rs = dbUser->OpenRecordset(u"SELECT * FROM sync_post WHERE obj_id=? AND obj_type=? AND obj_action=?"_s,
                                        {ID, qint32(objType), qint32(Action)}, RecordsetType::Dynaset);
        if (rs->isEOF())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetField(u"obj_uid"_s, UID);
        rs->SetField(u"obj_id"_s, ID);
        rs->SetField(u"obj_type"_s, qint32(objType));
        rs->SetField(u"obj_action"_s, qint32(Action));
        rs->SetField(u"obj_data"_s, EmptyToNull(wireLineBreaks(Data)));
        rs->SetField(u"stations"_s, EmptyToNull(stations));
        rs->Update();
        tr.Commit();
    } catch (const DatabaseError& e) {
        warnAfterCommit(QStringList{u"Παρουσιάστηκε κάποιο σφάλμα κατά την προσθήκη αντικειμένων για αποστολή σε συνεργάτες."_s,
                                    u"Αρ. σφάλματος: "_s + QString::number(e.code()), u"Περιγραφή: "_s + DescribeForUser(e),
                                    u"Πηγή: "_s + AppTitle()}
                            .join(u'\n'));
    }
}

// The record itself is gone, so its uid, description and removal stamp come from sync_removed,
// where the deletion was noted. No such note means MissingRow. The note stays there until
// flushAccepted sees that the server took the deletion.
void SyncEngine::queueDeletion(ObjectKind kind, qint32 ID)
{
    // The fields are read by position below, so the order of these three columns matters.
    auto rs = requireRow(*dbUser, u"SELECT item_uid, item_desc, rem_date FROM sync_removed WHERE item_id=? AND item_type=?"_s,
                         {ID, qint32(kind)});
    QueueObject(ID, rs->Fields(0).toString(), kind, ChangeAction::Deleted,
                E(u"desc"_s, NullToEmpty(rs->Fields(1))) + E(u"update"_s, stamp(rs->Fields(2))));
}

// The frame around all the Add methods: it decides whether there is anything to do, runs build and
// turns its errors into one warning that carries the method's name. With zeroIsUnset, id 0 means
// an unfilled reference and is passed over quietly, as with an estate that has no location.
// Without it, id 0 is looked up and reported as a missing row.
void SyncEngine::collect(const char* name, ObjectKind kind, qint32 ID, ChangeAction Action, bool zeroIsUnset,
                         const std::function<void()>& build)
{
    if (zeroIsUnset && ID == 0)
        return;
    qint64 number = 0;
    QString description;
    try {
        // Comes before the IsQueued test and before build, because a deleted record has no row
        // left for build to read.
        if (Action == ChangeAction::Deleted) {
            queueDeletion(kind, ID);
            return;
        }
        // Records share their references, so a scope used by a hundred estates is built once and
        // skipped the other ninety-nine times. This relies on CollectObjects emptying the queue
        // before each run.
        if (IsQueued(kind, ID, Action))
            return;
        build();
        return;
    } catch (const MissingRow& e) {
        number = 3021;
        description = e.description;
    } catch (const DatabaseError& e) {
        number = e.code();
        description = DescribeForUser(e);
    } catch (const std::exception& e) {
        // The error number stays 0 here, as a plain exception has none; what() is bytes in the
        // local encoding.
        description = QString::fromLocal8Bit(e.what());
    }
    warnAfterCommit(QStringList{u"Παρουσιάστηκε κάποιο σφάλμα κατά την συλλογή στοιχείων για αποστολή σε συνεργάτες."_s,
                                u"Αρ. σφάλματος: "_s + QString::number(number), u"Περιγραφή: "_s + description,
                                u"Πηγή: ("_s + QLatin1String(name) + u") - "_s + AppTitle()}
                        .join(u'\n'));
}

namespace {

// In these tables the tags and their order are the exchange format, and the columns must be
// delivered by the query of the method using the table. A column dropped from that query is not
// noticed when compiling, since it is looked up by name when a record is built.
constexpr Element scopeRecord[] = {
    {"name", "scope_name"}, {"postaction", "scope_postaction"}, {"isstatic", "scope_isstatic", Form::Flag},
    {"type", "scope_objtype"}, {"update", "last_update", Form::Stamp},
};

// References between records travel as uids, here parent_uid, because the numeric ids belong to
// this database. A type without a parent gives an empty parent element.
constexpr Element typeRecord[] = {
    {"name", "type_name"}, {"parent", "parent_uid"}, {"isstatic", "type_isstatic", Form::Flag},
    {"postaction", "type_postaction"}, {"order", "type_order"}, {"update", "last_update", Form::Stamp},
};

// Written once for each field of the type, inside a field element of its own.
constexpr Element typeFieldRecord[] = {
    {"fuid", "field_uid"}, {"fcaption", "field_caption"}, {"ftype", "field_type"},
    {"fstatic", "field_static", Form::Flag}, {"fdef", "field_defaultvalue"}, {"forder", "field_order"},
    {"faction", "field_postaction"}, {"fweb", "field_web", Form::Flag}, {"fprint", "field_print", Form::Flag},
    {"fupdate", "last_update", Form::Stamp},
};

constexpr Element locationRecord[] = {
    {"name", "loc_name"}, {"parent", "parent_uid"}, {"type", "loc_type"}, {"postaction", "loc_postaction"},
    {"update", "last_update", Form::Stamp},
};

// The entry day goes out as day/month/four-digit year, as partners' stations read it.
constexpr Element clientRecord[] = {
    {"lname", "cl_lastname"}, {"fname", "cl_firstname"}, {"afm", "cl_afm"}, {"doy", "cl_doy"},
    {"adt", "cl_adt"}, {"occup", "cl_occup"}, {"phone1", "cl_phone1"}, {"phone2", "cl_phone2"},
    {"fax", "cl_fax"}, {"mobile", "cl_mobile"}, {"email", "cl_email"}, {"address", "cl_address"},
    {"city", "cl_city"}, {"zip", "cl_zip"}, {"notes", "cl_notes"},
    {"isseller", "isseller", Form::Flag}, {"isbuyer", "isbuyer", Form::Flag}, {"islessor", "islessor", Form::Flag},
    {"islessee", "islessee", Form::Flag}, {"isfinal", "isfinal", Form::Flag},
    {"indate", "InDate", Form::Day}, {"update", "last_update", Form::Stamp},
};

constexpr Element requestClient[] = {{"uid", "cl_uid"}, {"name", "cl_lastname", Form::Person, "cl_firstname"}};

// A request without advertisement row reads Null in all three, which leaves them empty.
constexpr Element requestAdvert[] = {
    {"text", "adv_text"}, {"postaction", "adv_postaction"}, {"lastpost", "adv_lastpost", Form::Day},
};

// The two groups nest their own tables and have no column. Locations and types have three places
// each; an unused one finds no row in its join and goes out as an empty element.
constexpr Element requestRecord[] = {
    {"client", nullptr, Form::Group, nullptr, requestClient},
    {"code", "req_code"}, {"scope", "scope_uid"}, {"fromsm", "req_fromsm", Form::Single},
    {"tosm", "req_tosm", Form::Single}, {"price", "req_price", Form::Currency}, {"notes", "req_notes"},
    {"done", "req_done", Form::Flag}, {"indate", "req_indate"},
    {"loc1", "loc1_uid"}, {"loc2", "loc2_uid"}, {"loc3", "loc3_uid"},
    {"type1", "type1_uid"}, {"type2", "type2_uid"}, {"type3", "type3_uid"},
    {"update", "last_update", Form::Stamp},
    {"advertisment", nullptr, Form::Group, nullptr, requestAdvert},
};

// The column names are aliases from AddEstate's query, which joins the clients table twice, once
// for the owner and once for the final client.
constexpr Element estateOwner[] = {{"uid", "owner_uid"}, {"name", "owner_last", Form::Person, "owner_first"}};

// The elements before the final client, which is a client of the agency or a free text.
constexpr Element estateHead[] = {
    {"code", "est_code"}, {"type", "type_uid"}, {"scope", "scope_uid"},
    {"owner", nullptr, Form::Group, nullptr, estateOwner},
};
// For a final client with a row in the clients table; AddEstate uses this table or the next one,
// never both.
constexpr Element estateFinalClient[] = {{"uid", "final_uid"}, {"name", "final_last", Form::Person, "final_first"}};
// Without a uid element: the name typed into the estate is all there is.
constexpr Element estateFreeClient[] = {{"name", "est_clientname"}};

// The isdone element is written as a whole number and not as a flag, so a stored value other than
// 0 or 1 reaches the partners unchanged.
constexpr Element estateBody[] = {
    {"sm", "est_sm", Form::Single}, {"address", "est_address"}, {"location", "loc_uid"},
    {"price", "est_scopeprice", Form::Currency}, {"fprice", "est_finalprice", Form::Currency},
    {"deadline", "est_deadline"}, {"briefing", "est_lastbriefing"}, {"indate", "est_indate"},
    {"isdone", "est_isdone", Form::Whole}, {"donedate", "est_donedate"}, {"update", "last_update", Form::Stamp},
    {"notes", "notes_text"},
};

// The template is escaped because its own markup would otherwise read as elements of the record.
constexpr Element estateAdvert[] = {
    {"text", "adv_text"}, {"template", "adv_template", Form::Escaped}, {"postaction", "adv_postaction"},
    {"lastpost", "adv_lastpost", Form::Day},
};

constexpr Element estatePromotion[] = {
    {"firstpage", "on_first_page", Form::Flag}, {"allpages", "on_all_pages", Form::Flag},
    {"postaction", "prom_postaction"},
};

// The stamp element is a decimal number from the column Stamp and has nothing to do with
// Form::Stamp, which writes the update stamps elsewhere.
constexpr Element estateTerms[] = {
    {"guaranty", "Guaranty", Form::Currency}, {"stamp", "Stamp", Form::Single}, {"inctype", "inc_type", Form::Whole},
    {"increase", "increase", Form::Single}, {"incrate", "inc_rate", Form::Whole}, {"incstart", "inc_start", Form::Whole},
    {"contract", "Contract"}, {"text", "Terms"},
};

// Each value is paired with the uid of its field, which is how it finds its place among the fields
// sent with the type.
constexpr Element estateFieldValue[] = {{"fuid", "field_uid"}, {"fvalue", "field_value"}};

// Describes the image without its content. SendObjects reads the name element back out of this
// text to find the photo file, so that tag has to stay in step with the code there.
constexpr Element imageRecord[] = {
    {"estate", "est_uid"}, {"name", "img_name"}, {"desc", "img_descr"}, {"isbasic", "img_basic", Form::Flag},
    {"webimage", "img_webimage", Form::Flag}, {"postaction", "img_postaction"}, {"update", "last_update", Form::Stamp},
};

// The client's uid, name and phones are worked out by the collector: a free-text visitor has
// only the entry's own.
constexpr Element historyRecord[] = {
    {"estuid", "est_uid"}, {"estcode", "est_code"}, {"cluid", "sent_uid"}, {"clname", "sent_name"},
    {"clphones", "sent_phones"}, {"date", "hist_date"}, {"time", "hist_time"}, {"notes", "hist_notes"},
    {"update", "last_update", Form::Stamp},
};

constexpr Element coworkerRecord[] = {
    {"lname", "co_lname"}, {"fname", "co_fname"}, {"occup", "co_occup"}, {"company", "co_company"},
    {"afm", "co_afm"}, {"doy", "co_doy"}, {"city", "co_city"}, {"address", "co_address"}, {"zip", "co_zip"},
    {"phone1", "co_phone1"}, {"phone2", "co_phone2"}, {"fax", "co_fax"}, {"mobile", "co_mobile"},
    {"url", "co_url"}, {"email", "co_email"}, {"notes", "co_notes"}, {"update", "last_update", Form::Stamp},
};

} // namespace

void SyncEngine::AddScope(qint32 ID, ChangeAction Action)
{
    collect("AddScope", ObjectKind::Scope, ID, Action, true, [&] {
        auto rs = requireRow(*dbMain, u"SELECT * FROM scopes WHERE scope_id=?"_s, {ID});
        QueueObject(ID, rs->Fields(u"scope_uid"_s).toString(), ObjectKind::Scope, Action, Record(*rs, scopeRecord));
    });
}

// A type brings its chain of parents along, each queued as changed whatever the action of the type
// itself. Parents are queued first and SendObjects reads the queue by rowid, so partners get them
// first: type 12 under 5 under 2 is queued as 2, 5, 12.
void SyncEngine::AddType(qint32 ID, ChangeAction Action)
{
    collect("AddType", ObjectKind::Type, ID, Action, true, [&] {
        auto rs = requireRow(*dbMain,
                             u"SELECT types.*, type_parent.type_uid AS parent_uid FROM types "
                             "LEFT JOIN types AS type_parent ON types.type_parentid = type_parent.type_id "
                             "WHERE types.type_id=?"_s, {ID});
        QString fields;
        // In rowid order, so that the same type always lists its fields in the same sequence.
        for (auto f = dbMain->OpenRecordset(u"SELECT * FROM type_fields WHERE type_id=? ORDER BY rowid"_s, {ID});
             !f->isEOF(); f->MoveNext())
            fields += E(u"field"_s, Record(*f, typeFieldRecord));
        const QString data = Record(*rs, typeRecord) + E(u"fields"_s, fields);
        const qint32 parent = rs->Fields(u"type_parentid"_s).toInt();
        // Zero or Null marks the top of the tree and ends the climb.
        if (parent > 0)
            AddType(parent, ChangeAction::Changed);
        QueueObject(ID, rs->Fields(u"type_uid"_s).toString(), ObjectKind::Type, Action, data);
    });
}

// Climbs to the parents as AddType does, so that a location is queued after the ones above it.
void SyncEngine::AddLocation(qint32 ID, ChangeAction Action)
{
    collect("AddLocation", ObjectKind::Location, ID, Action, true, [&] {
        // A left join, because a location without a parent must still give a row; its parent_uid
        // is then Null.
        auto rs = requireRow(*dbMain,
                             u"SELECT locations.*, locparent.loc_uid AS parent_uid FROM locations "
                             "LEFT JOIN locations AS locparent ON locations.loc_parent = locparent.loc_id "
                             "WHERE locations.loc_id=?"_s, {ID});
        const QString data = Record(*rs, locationRecord);
        const qint32 parent = rs->Fields(u"loc_parent"_s).toInt();
        if (parent > 0)
            AddLocation(parent, ChangeAction::Changed);
        QueueObject(ID, rs->Fields(u"loc_uid"_s).toString(), ObjectKind::Location, Action, data);
    });
}

void SyncEngine::AddClient(qint32 ID, ChangeAction Action)
{
    collect("AddClient", ObjectKind::Client, ID, Action, true, [&] {
        auto rs = requireRow(*dbMain, u"SELECT * FROM clients WHERE cl_id=?"_s, {ID});
        QueueObject(ID, rs->Fields(u"cl_uid"_s).toString(), ObjectKind::Client, Action, Record(*rs, clientRecord));
    });
}

// The record is built first, then the scope, types and locations it refers to are queued, then the
// request itself, so that it follows them in the queue. The client travels here as the uid and
// name inside the record and is not queued on its own.
void SyncEngine::AddRequest(qint32 ID, ChangeAction Action)
{
    collect("AddRequest", ObjectKind::Request, ID, Action, false, [&] {
        auto rs = requireRow(*dbMain,
                             u"SELECT requests.*, req_advertise.adv_text, req_advertise.adv_postaction, "
                             "req_advertise.adv_lastpost, clients.cl_uid, "
                             "clients.cl_lastname, clients.cl_firstname, scopes.scope_uid, loc1.loc_uid AS loc1_uid, "
                             "loc2.loc_uid AS loc2_uid, loc3.loc_uid AS loc3_uid, types1.type_uid AS type1_uid, "
                             "types2.type_uid AS type2_uid, types3.type_uid AS type3_uid "
                             "FROM requests LEFT JOIN req_advertise ON requests.req_id = req_advertise.req_id "
                             "LEFT JOIN clients ON clients.cl_id = requests.client_id "
                             "LEFT JOIN scopes ON scopes.scope_id = requests.req_scope "
                             "LEFT JOIN locations AS loc1 ON requests.req_location1 = loc1.loc_id "
                             "LEFT JOIN locations AS loc2 ON requests.req_location2 = loc2.loc_id "
                             "LEFT JOIN locations AS loc3 ON requests.req_location3 = loc3.loc_id "
                             "LEFT JOIN types AS types1 ON requests.req_type1 = types1.type_id "
                             "LEFT JOIN types AS types2 ON requests.req_type2 = types2.type_id "
                             "LEFT JOIN types AS types3 ON requests.req_type3 = types3.type_id "
                             "WHERE requests.req_id=?"_s, {ID});
        const auto f = [&](const char* column) { return rs->Fields(QLatin1String(column)); };
        const QString data = Record(*rs, requestRecord);
        // Unfilled references are 0 or Null, which these methods pass over without a warning, so
        // no test is needed here.
        AddScope(f("req_scope").toInt(), ChangeAction::Changed);
        for (const char* type : {"req_type1", "req_type2", "req_type3"})
            AddType(f(type).toInt(), ChangeAction::Changed);
        for (const char* loc : {"req_location1", "req_location2", "req_location3"})
            AddLocation(f(loc).toInt(), ChangeAction::Changed);
        QueueObject(ID, f("req_uid").toString(), ObjectKind::Request, Action, data);
    });
}

// Builds the record in the fixed order of its elements, adds the parts the estate happens to have,
// queues what it refers to and finally itself. Only the estate carries the caller's action; the
// referenced records go out as changed.
void SyncEngine::AddEstate(qint32 ID, ChangeAction Action)
{
    collect("AddEstate", ObjectKind::Estate, ID, Action, true, [&] {
        auto rs = requireRow(*dbMain,
                             u"SELECT estates.*, owner.cl_uid AS owner_uid, owner.cl_lastname AS owner_last, "
                             "owner.cl_firstname AS owner_first, final.cl_uid AS final_uid, final.cl_lastname AS final_last, "
                             "final.cl_firstname AS final_first, scopes.scope_uid, types.type_uid, "
                             "locations.loc_uid, est_notes.est_notes AS notes_text "
                             "FROM estates LEFT JOIN clients AS owner ON owner.cl_id = estates.est_ownerid "
                             "LEFT JOIN scopes ON scopes.scope_id = estates.est_scope "
                             "LEFT JOIN types ON types.type_id = estates.est_type "
                             "LEFT JOIN est_notes ON est_notes.est_id = estates.est_id "
                             "LEFT JOIN clients AS final ON final.cl_id = estates.est_clientid "
                             "LEFT JOIN locations ON locations.loc_id = estates.est_location "
                             "WHERE estates.est_id=?"_s, {ID});
        const auto f = [&](const char* column) { return rs->Fields(QLatin1String(column)); };
        // The choice depends on final_uid and not on est_clientid: an id whose client row no
        // longer exists also falls back to the typed name. Both branches are made spans
        // explicitly, since the two arrays differ in length and would otherwise decay to a pointer
        // without one.
        QString data = Record(*rs, estateHead)
                       + E(u"client"_s, Record(*rs, IsNull(f("final_uid")) ? std::span<const Element>(estateFreeClient)
                                                                           : std::span<const Element>(estateFinalClient)))
                       + Record(*rs, estateBody);

        const qint32 coworker = f("est_coworkerid").toInt();
        if (const auto ref = agentReference(coworker))
            data += E(u"coworker"_s, *ref);
        // The two lawyers and the notary travel as references alone; unlike the coworker they are
        // not queued as records below.
        for (const char* column : {"est_ownerlowyer", "est_clientlowyer", "est_notary"}) {
            const qint32 id = f(column).toInt();
            if (id <= 0)
                continue;
            if (const auto ref = agentReference(id)) {
                static const QHash<QByteArray, QString> tags = {{"est_ownerlowyer", u"ownerlowyer"_s},
                                                                {"est_clientlowyer", u"clientlowyer"_s},
                                                                {"est_notary", u"notary"_s}};
                data += E(tags.value(column), *ref);
            }
        }

        // Each of these travels only when the estate has its row.
        const struct { const char16_t* tag; const char16_t* table; std::span<const Element> elements; } parts[] = {
            {u"advertisment", u"est_advertise", estateAdvert},
            {u"promotion", u"est_promotions", estatePromotion},
            {u"terms", u"est_terms", estateTerms},
        };
        for (const auto& part : parts) {
            // A table name can't be bound as a parameter, so it is joined into the statement; it
            // comes from the fixed list above and not from data.
            auto row = dbMain->OpenRecordset(u"SELECT * FROM "_s + QString::fromUtf16(part.table) + u" WHERE est_id=?"_s, {ID});
            if (!row->isEOF())
                data += E(QString::fromUtf16(part.tag), Record(*row, part.elements));
        }
        QString fields;
        // An inner join: a value whose field definition is gone is left out, as there would be no
        // uid to send it under. The fields element itself is written even when it stays empty.
        for (auto v = dbMain->OpenRecordset(u"SELECT type_fields.field_uid, type_values.field_value FROM type_values "
                                            "JOIN type_fields ON type_fields.field_id = type_values.field_id "
                                            "WHERE type_values.estate_id=? ORDER BY type_values.rowid"_s, {ID});
             !v->isEOF(); v->MoveNext())
            fields += E(u"field"_s, Record(*v, estateFieldValue));
        data += E(u"fields"_s, fields);

        AddClient(f("est_ownerid").toInt(), ChangeAction::Changed);
        if (f("est_clientid").toInt() > 0)
            AddClient(f("est_clientid").toInt(), ChangeAction::Changed);
        // Tested here because AddCoworker, unlike AddClient, would report id 0 as a missing row.
        if (coworker > 0)
            AddCoworker(coworker, ChangeAction::Changed);
        AddScope(f("est_scope").toInt(), ChangeAction::Changed);
        AddType(f("est_type").toInt(), ChangeAction::Changed);
        AddLocation(f("est_location").toInt(), ChangeAction::Changed);
        QueueObject(ID, f("est_uid").toString(), ObjectKind::Estate, Action, data);
    });
}

// Queues the description; the photo file is read when sending. The inner join makes an image whose
// estate is gone count as a missing row, which gives a warning.
void SyncEngine::AddImage(qint32 ID, ChangeAction Action)
{
    collect("AddImage", ObjectKind::Image, ID, Action, false, [&] {
        auto rs = requireRow(*dbMain,
                             u"SELECT est_images.*, estates.est_uid FROM est_images "
                             "JOIN estates ON estates.est_id = est_images.est_id WHERE est_images.img_id=?"_s, {ID});
        QueueObject(ID, rs->Fields(u"img_uid"_s).toString(), ObjectKind::Image, Action, Record(*rs, imageRecord));
    });
}

void SyncEngine::AddHistory(qint32 ID, ChangeAction Action)
{
    collect("AddHistory", ObjectKind::History, ID, Action, false, [&] {
        auto rs = requireRow(*dbMain,
                             u"SELECT est_history.*, estates.est_uid, estates.est_code, clients.cl_uid AS client_uid, "
                             "client_names.cl_name AS client_name, client_names.cl_phone1, client_names.cl_phone2, "
                             "client_names.cl_fax, client_names.cl_mobile FROM est_history "
                             "LEFT JOIN estates ON estates.est_id = est_history.est_id "
                             "LEFT JOIN clients ON clients.cl_id = est_history.cl_id "
                             "LEFT JOIN client_names ON client_names.cl_id = est_history.cl_id "
                             "WHERE est_history.hist_id=?"_s, {ID});
        const auto f = [&](const char* column) { return rs->Fields(QLatin1String(column)); };
        // These names are the ones the history table looks up under sent_uid, sent_name and
        // sent_phones. A listed client supplies uid, name and the non-empty ones of four numbers;
        // any other visitor has no uid and the name and phones kept in the entry. The query
        // renames the client's name to client_name so that cl_name remains the entry's own.
        QVariantHash client;
        if (f("cl_id").toInt() > 0)
            client = {{u"sent_uid"_s, f("client_uid")}, {u"sent_name"_s, f("client_name")},
                      {u"sent_phones"_s, JoinNonEmpty({f("cl_phone1"), f("cl_phone2"), f("cl_fax"), f("cl_mobile")})}};
        else
            client = {{u"sent_uid"_s, QVariant()}, {u"sent_name"_s, f("cl_name")}, {u"sent_phones"_s, f("cl_phones")}};
        QueueObject(ID, f("hist_uid").toString(), ObjectKind::History, Action, Record(*rs, historyRecord, client));
    });
}

// Coworkers are kept in dbUser, not in dbMain like the other records; flushAccepted makes the same
// distinction.
void SyncEngine::AddCoworker(qint32 ID, ChangeAction Action)
{
    collect("AddCoworker", ObjectKind::Coworker, ID, Action, false, [&] {
        auto rs = requireRow(*dbUser, u"SELECT * FROM coworkers WHERE co_id=?"_s, {ID});
        QueueObject(ID, rs->Fields(u"co_uid"_s).toString(), ObjectKind::Coworker, Action, Record(*rs, coworkerRecord));
    });
}

// ---- sending

QString SyncEngine::TraceFile()
{
    return DataFolder() + OwnFileName(OwnName::WorkFolder) + u"/text.txt"_s;
}

// Fills the queue anew from the given tags and leaves the group loaded for SendObjects. Each tag
// names a record by its ID, ACTION and TYPE elements.
void SyncEngine::CollectObjects(const QStringList& objectTags)
{
    IsBusy = true;
    LoadWorkGroup();
    // Rows left over from an earlier run would make IsQueued skip records that have changed since.
    dbUser->Execute(u"DELETE FROM sync_post"_s);
    // A few hundred objects to a transaction; each queue row is a savepoint of its own inside it.
    for (qsizetype start = 0; start < objectTags.size(); start += GroupSize) {
        // mid() stops at the end of the list, so 450 tags make transactions of 200, 200 and 50.
        // Warnings raised on the way wait for the commit.
        Transaction group(*dbMain);
        for (const QString& tag : objectTags.mid(start, GroupSize))
            collectTag(tag);
        group.Commit();
    }
    IsBusy = false;
}

void SyncEngine::collectTag(const QString& tag)
{
    const qint32 id = GetXMLValue(tag, u"ID"_s, ValueKind::Whole).toInt();
    const auto action = ChangeAction(GetXMLValue(tag, u"ACTION"_s, ValueKind::Whole).toInt());
    // Scopes have no case: they are queued only as references of requests and estates. An unknown
    // type is passed over silently.
    switch (ObjectKind(GetXMLValue(tag, u"TYPE"_s, ValueKind::Whole).toInt())) {
    case ObjectKind::Client: AddClient(id, action); break;
    case ObjectKind::Estate: AddEstate(id, action); break;
    case ObjectKind::Request: AddRequest(id, action); break;
    case ObjectKind::Coworker: AddCoworker(id, action); break;
    case ObjectKind::Type: AddType(id, action); break;
    case ObjectKind::Location: AddLocation(id, action); break;
    case ObjectKind::History: AddHistory(id, action); break;
    case ObjectKind::Image: AddImage(id, action); break;
    default: break;
    }
}

// Posts one batch. False means stop sending, either because of a cancel or because the post
// failed; the batch then stays as it was. On success the batch is emptied for the next records and
// accepted is set, and it is never set back, so it tells whether the run delivered anything.
bool SyncEngine::postBatch(const WorkGroup& group, QString& batch, qint32 position, qint32 total, QFile* trace,
                           bool& accepted)
{
    bool cancel = false;
    emit PostingObjects(group.wgName, position, total, cancel);
    m_cancel = m_cancel || cancel;
    if (m_cancel)
        return false;
    qint32 result = m_post->SendSync(group.wgServer, group.wgName, group.wgPass, group.StationPass, batch);
    QString info = m_post->PostInfo;
    // A reply without a result (an empty page, a cut answer) says nothing was kept: the batch
    // failed, as a publishing post with the same reply does.
    if (result == 0 && GetXMLValue(GetXMLValue(m_post->PostResult, u"xml"_s, ValueKind::Text), u"result"_s, ValueKind::Text).toString().isEmpty()) {
        result = WebPost::ServerFailed;
        info = WebPost::DescribeFailure(result, QString(), group.wgServer, true);
    }
    // Written before the result is examined, so a failed post leaves its trace too. The
    // replacement works on a copy, because ProcessPostReply still needs the closing tags of the
    // batch.
    if (trace) {
        trace->write((u"ITEMS TO POST\r\n\r\n"_s + QString(batch).replace(u"</chunk>"_s, u"\r\n\r\n"_s)).toUtf8());
        trace->write((u"RESULT FROM POST\r\n\r\n"_s + info).toUtf8());
    }
    if (result != 0) {
        emit SyncError(info);
        return false;
    }
    // Has to come before the clear below, since the accepted records are read from the batch
    // itself.
    ProcessPostReply(batch);
    accepted = true;
    batch.clear();
    return true;
}

void SyncEngine::SendObjects()
{
    // One stamp for the whole run, written into each chunk as logdate, so that CancelSend can name
    // the run later.
    const qint64 stamp = GetTimeStamp();
    bool accepted = false;
    m_accepted.clear();
    IsBusy = true;
    emit SyncStart();
    EnsureTempFolder();
    QFile::remove(TraceFile());
    QFile trace(TraceFile());
    // The trace is optional: when the file can't be opened the pointer is null and sending goes on
    // without it.
    QFile* traceOut = trace.open(QIODevice::WriteOnly) ? &trace : nullptr;
    // All the returns below pass through here. Accepted records are marked even when a later batch
    // failed or the user cancelled. The queue is emptied in either case, because the next run
    // collects again, and the stamp is remembered only if at least one batch was taken.
    const auto end = [&] {
        trace.close();
        flushAccepted();
        // The deletions of accepted batches left sync_removed as they were marked; the others
        // wait there for a send that works.
        dbUser->Execute(u"DELETE FROM sync_post"_s);
        if (accepted)
            SyncLogStore::Remember(stamp);
        IsBusy = false;
        emit SyncEnd();
    };
    for (const auto& group : m_groups) {
        QString batch;
        qint32 position = 0;
        auto rs = dbUser->OpenRecordset(u"SELECT * FROM sync_post ORDER BY rowid"_s);
        // An empty queue counts as 1, so the total given to progress listeners is never zero.
        const qint32 total = rs->isEOF() ? 1 : rs->RecordCount();
        for (; !rs->isEOF(); rs->MoveNext()) {
            ++position;
            const auto kind = ObjectKind(rs->Fields(u"obj_type"_s).toInt());
            const QString data = NullToEmpty(rs->Fields(u"obj_data"_s)).toString();
            // The record's own text is escaped, so that its elements can't be mistaken for those
            // of the envelope when the chunk is split or searched. storeReceived undoes this on
            // the receiving side.
            QString chunkData = E(u"logdate"_s, QString::number(stamp)) + E(u"objuid"_s, rs->Fields(u"obj_uid"_s))
                                + E(u"objtype"_s, rs->Fields(u"obj_type"_s))
                                + E(u"objaction"_s, rs->Fields(u"obj_action"_s))
                                + E(u"objstations"_s, group->GetStationXML())
                                + MakeXMLElementEscaped(u"objdata"_s, data);
            // The photo is found by the name in the record's data, encoded into a work file and
            // added as text. When it can't be encoded or read, the image is skipped before
            // anything joins the batch, and the run continues with the next row.
            if (kind == ObjectKind::Image) {
                QString newName;
                const QString file = ImageConverter::UUEncodeImage(
                    settings().PhotosFolder + GetXMLValue(data, u"name"_s, ValueKind::Text).toString(), newName, ImageConverter::ExchangeMode);
                if (file.isEmpty())
                    continue;
                QFile uu(ImageConverter::WorkFolder() + file);
                if (!uu.open(QIODevice::ReadOnly))
                    continue;
                chunkData += MakeXMLElementEscaped(u"filedata"_s, QString::fromLatin1(uu.readAll()));
            }
            batch += SyncChunk(u"objects"_s, u"add"_s, chunkData);
            // Tested after a whole chunk was added, so records are never split and a batch may
            // exceed the limit by far. Three chunks of 400 characters make 400, 800 and then 1200,
            // which is posted; one large image fills a batch on its own.
            if (batch.size() > 1024 && !postBatch(*group, batch, position, total, traceOut, accepted))
                return end();
        }
        // The rest, at most 1024 characters, which the loop never posted.
        if (!batch.isEmpty() && !postBatch(*group, batch, position, total, traceOut, accepted))
            return end();
    }
    end();
}

// Works on the batch that was sent, not on the reply: a batch is taken or fails as a whole, so its
// chunks are the accepted records. They are gathered until GroupSize is reached and marked
// together.
void SyncEngine::ProcessPostReply(const QString& batch)
{
    const QStringList chunks = SplitXMLElements(batch, u"chunk"_s);
    // The last piece is what follows the final closing tag, not a record: two chunks give three
    // pieces, of which two are taken.
    for (qsizetype i = 0; i + 1 < chunks.size(); ++i)
        m_accepted << GetXMLValue(chunks[i], u"data"_s, ValueKind::Text).toString();
    if (m_accepted.size() >= GroupSize)
        flushAccepted();
}

// Marks the gathered records as sent and removes delivered deletions from sync_removed, all in one
// transaction. The first half of each pair tells where the table lives: true for dbMain, false for
// dbUser.
void SyncEngine::flushAccepted()
{
    if (m_accepted.isEmpty())
        return;
    static const QHash<ObjectKind, std::pair<bool, QString>> statements = {
        {ObjectKind::Client, {true, u"UPDATE clients SET update_mode=1 WHERE cl_uid=?"_s}},
        {ObjectKind::Estate, {true, u"UPDATE estates SET update_mode=1 WHERE est_uid=?"_s}},
        {ObjectKind::Request, {true, u"UPDATE requests SET update_mode=1 WHERE req_uid=?"_s}},
        {ObjectKind::Coworker, {false, u"UPDATE coworkers SET update_mode=1 WHERE co_uid=?"_s}},
        {ObjectKind::Type, {true, u"UPDATE types SET update_mode=1 WHERE type_uid=?"_s}},
        {ObjectKind::Location, {true, u"UPDATE locations SET update_mode=1 WHERE loc_uid=?"_s}},
        {ObjectKind::History, {true, u"UPDATE est_history SET update_mode=1 WHERE hist_uid=?"_s}},
    };
    Transaction tr(*dbMain);
    for (const QString& data : std::as_const(m_accepted)) {
        const qint32 kind = GetXMLValue(data, u"objtype"_s, ValueKind::Whole).toInt();
        const QVariant uid = GetXMLValue(data, u"objuid"_s, ValueKind::Text);
        // A deletion the server took has reached the partners: it leaves the pending ones.
        if (GetXMLValue(data, u"objaction"_s, ValueKind::Whole).toInt() == qint32(ChangeAction::Deleted))
            dbUser->Execute(u"DELETE FROM sync_removed WHERE item_uid=? AND item_type=?"_s, {uid, kind});
        // Images and scopes have no statement and nothing to mark. The lookup comes after the
        // deletion above, so a delivered deletion of an image still leaves sync_removed.
        const auto it = statements.constFind(ObjectKind(kind));
        if (it == statements.constEnd())
            continue;
        (it->first ? *dbMain : *dbUser).Execute(it->second, {uid});
    }
    tr.Commit();
    // Cleared after the commit, so a failure before it keeps the list; repeating these statements
    // gives the same result.
    m_accepted.clear();
}

// ---- receiving

void SyncEngine::GetObjects()
{
    // The whole receive in order: empty sync_get, ask the server, check and store the reply,
    // settle earlier deletions, apply, and clear the server's queue if all went well. A failed
    // post is reported through SyncError; an exception goes to the box below.
    IsBusy = true;
    const auto failed = [this](const QString& number, const QString& description) {
        MsgBox(u"Παρουσιάστηκε κάποιο σφάλμα κατά την παραλαβή στοιχείων από συνεργάτες.\n\nΑρ. Σφάλματος: "_s + number
                   + u"\nΠεριγραφή: "_s + description + u"\nΠηγή σφάλματος: "_s + AppTitle(),
               MsgIcon::Warning);
        IsBusy = false;
    };
    try {
        // Lives inside the try block, so it is destroyed before either handler shows its box.
        WaitCursor wait;
        emit SyncPrepare();
        // Rows left by an interrupted receive would otherwise be applied along with the new ones.
        dbUser->Execute(u"DELETE FROM sync_get"_s);
        // From here on an empty set means that nothing was stored, as opposed to no value, which
        // means not known. The normal end and both handlers reset it, so a later UpdateObjects
        // isn't given the kinds of this run.
        m_storedKinds.emplace();
        LoadWorkGroup();
        // Valid until the Clear() near the end; nothing after that may use it.
        const WorkGroup& group = *CurrentWorkGroup();
        emit SyncStart();
        bool cancel = false;
        bool clearable = false;
        emit GettingObjects(group.wgName, 1, 10, cancel);
        m_cancel = m_cancel || cancel;
        if (!m_cancel) {
            const qint32 result = m_post->SendSync(group.wgServer, group.wgName, group.wgPass, group.StationPass,
                                                   SyncChunk(u"objects"_s, u"get"_s, QString()));
            if (result != 0) {
                emit SyncError(m_post->PostInfo);
            } else {
                // The views below point into this string, so it is held separately from
                // PostResult, which belongs to m_post, and has to live as long as they do.
                const QString reply = m_post->PostResult;
                const QString announced = GetXMLValue(reply, u"result"_s, ValueKind::Text).toString();
                // Seen in place: the answer is not copied again, record by record.
                const QList<QStringView> chunks = SplitXMLElementViews(reply, u"chunk");
                // The piece after the last closing tag is no record: three records give four
                // pieces. qMax covers an empty list.
                const qsizetype whole = qMax<qsizetype>(chunks.size() - 1, 0);
                // A record handed over twice stands in for none other: the count is met only by
                // as many different records as it announces.
                const qsizetype distinct = distinctRecords(chunks.first(whole));
                // The server may forget only a queue it counted and handed over whole: a reply
                // without a count, or cut short (a connection closed without a length), says
                // nothing of what else waits there; the closing </xml> comes after the last
                // record. A count of none leaves nothing to clear, and records that reached the
                // server meanwhile would go with a clear.
                bool counted = false;
                // A text that is no number also converts to 0, so the flag is needed to tell it
                // from an announced count of none.
                const qint64 expected = announced.trimmed().toLongLong(&counted);
                const qsizetype end = reply.lastIndexOf(u"</xml>"_s);
                // Without any record the second search gives -1, and a closing tag anywhere is
                // enough.
                const bool closed = end >= 0 && end > reply.lastIndexOf(u"</chunk>"_s);
                // Example: with 3 announced and the reply cut inside the third record, whole is 2
                // and the server's queue is kept. With 0 announced and a closed reply this is
                // true, yet clearable stays false and no message appears.
                const bool wholeReply = counted && closed && whole == expected && distinct == expected;
                clearable = wholeReply && whole > 0;
                // A closed reply with neither a count nor a record passes without this message, as
                // nothing was cut off.
                if (!wholeReply && (counted || !closed || reply.contains(u"<chunk>"_s)))
                    emit SyncError(u"Η απάντηση του διακομιστή \""_s + group.wgServer
                                   + u"\" δεν ήρθε ολόκληρη. Ό,τι παραλήφθηκε μένει στον διακομιστή και θα ζητηθεί ξανά "
                                     "στην επόμενη παραλαβή."_s);
                // Complete records of a cut reply are stored and applied as well; the server keeps
                // them and hands them over again. A reply without a result stores nothing.
                if (!announced.isEmpty())
                    storeReceived(chunks.first(whole), group);
            }
            {
                // The wait cursor is lifted while the user is asked and put back afterwards. The
                // two calls have to stay paired, because WaitCursor still gives its own back at
                // the end.
                QApplication::restoreOverrideCursor();
                if (ConfirmDeletions)
                    ConfirmDeletions();
                ReceivedDeletionStore::DiscardAll();
                QApplication::setOverrideCursor(Qt::WaitCursor);
            }
            UpdateObjects();
            // The server forgets what it handed out only when all of it was applied here (or
            // refused for good); anything else waits there for the next receive.
            if (clearable && m_receiver->AllApplied()) {
                // A failed clear is only reported: what was received is already applied and simply
                // comes again next time.
                if (m_post->SendSync(group.wgServer, group.wgName, group.wgPass, group.StationPass,
                                     SyncChunk(u"objects"_s, u"clear"_s, QString())) != 0)
                    emit SyncError(m_post->PostInfo);
            } else if (clearable && m_receiver->AnyFailed()) {
                emit SyncError(u"Κάποια από τα στοιχεία που παραλήφθηκαν δεν καταχωρήθηκαν. Μένουν στον διακομιστή "
                               "και θα ζητηθούν ξανά στην επόμενη παραλαβή."_s);
            }
        }
        Clear();
        dbUser->Execute(u"DELETE FROM sync_get"_s);
        m_storedKinds.reset();
        IsBusy = false;
        emit SyncEnd();
    } catch (const DatabaseError& e) {
        m_storedKinds.reset();
        failed(QString::number(e.code()), DescribeForUser(e));
    } catch (const std::exception& e) {
        m_storedKinds.reset();
        failed(u"0"_s, QString::fromLocal8Bit(e.what()));
    }
}

// Checks each record and stores the usable ones in one transaction. A refused record is named to
// the user and left out, but does not hold back the clearing of the server's queue, since asking
// again would bring the same record.
void SyncEngine::storeReceived(const QList<QStringView>& chunks, const WorkGroup& group)
{
    QStringList refused;
    Transaction tr(*dbUser);
    // Nothing reads sync_get before the commit: its rows go many to a statement, not one a record.
    GatheredWrites gathered(*dbUser);
    for (const QStringView chunk : chunks) {
        // One pass over the record finds every element it is asked for.
        const ElementIndex c(chunk.toString());
        const QString uid = c.Value(u"uid"_s, ValueKind::Text).toString();
        const QString type = c.Value(u"type"_s, ValueKind::Text).toString().trimmed();
        bool numeric = false;
        const qint64 kind = type.toLongLong(&numeric);
        // Nothing here could ever apply such a record, this receive or the next: it is named,
        // and the server may forget it with the rest.
        bool actionNumeric = false;
        const qint64 action = c.Value(u"action"_s, ValueKind::Whole).toString().trimmed().toLongLong(&actionNumeric);
        // The first test that fails gives the reason. An empty reason is what lets a record
        // through, so a new check has to set one.
        QString reason;
        if (!numeric || !SyncReceiver::AppliesKind(kind))
            reason = u"το είδος του δεν είναι γνωστό σε αυτό το πρόγραμμα."_s;
        else if (uid.trimmed().isEmpty())
            reason = u"δεν έχει κωδικό αντικειμένου."_s;
        else if (!actionNumeric)
            reason = u"η ενέργειά του δεν είναι αριθμός."_s;
        else if (!isKnownAction(action))
            reason = u"η ενέργειά του (%1) δεν είναι γνωστή σε αυτό το πρόγραμμα."_s.arg(action);
        if (!reason.isEmpty()) {
            refused << u"Το αντικείμενο \""_s + uid + u"\" (είδος "_s + type + u") που έστειλε ο σταθμός \""_s
                           + senderName(group, c.Value(u"stid"_s, ValueKind::Text).toString()) + u"\" δεν καταχωρήθηκε: "_s + reason;
            continue;
        }
        // Unescaping restores the text that SendObjects escaped, and the line breaks are converted
        // from the form used on the wire.
        GatheredInsert(*dbUser, u"sync_get"_s, {u"obj_uid"_s, u"obj_type"_s, u"obj_action"_s, u"obj_data"_s, u"st_id"_s},
                       {uid, kind, action, ReceivedLineBreaks(XMLUnescape(c.Value(u"objdata"_s, ValueKind::Text).toString())),
                        StrictNumber(c.Value(u"stid"_s, ValueKind::Whole))});
        if (m_storedKinds)
            m_storedKinds->insert(kind);
    }
    // Has to come before the commit, otherwise rows still gathered would be written outside the
    // transaction.
    gathered.Write();
    tr.Commit();
    // Each group of records about to be applied is read from sync_get by its uids: once it holds
    // more than a few, their look must know the table is full.
    if (chunks.size() >= 100)
        dbUser->Dialect().TableFilled(*dbUser, u"sync_get"_s);
    // Told after the commit, so that listeners don't run while the transaction is open.
    for (const QString& line : std::as_const(refused))
        emit SyncError(line);
}

// Hands over the kinds noted by storeReceived during a receive, or no value when called outside
// one.
void SyncEngine::UpdateObjects()
{
    m_receiver->UpdateObjects(m_storedKinds);
}

void SyncEngine::UpdateObject(const QString& UID, ObjectKind objType)
{
    m_receiver->UpdateObject(UID, objType);
}

// Goes to a static setter, so it holds for the receivers of all engines, not just this one; the
// same is true of the two setters below.
void SyncEngine::SetReadAheadRecords(qsizetype records)
{
    SyncReceiver::SetReadAheadRecords(records);
}

void SyncEngine::SetApplyGroupMillis(qint64 millis)
{
    SyncReceiver::SetApplyGroupMillis(millis);
}

void SyncEngine::SetGroupClock(std::function<qint64()> millis)
{
    SyncReceiver::SetGroupClock(std::move(millis));
}
