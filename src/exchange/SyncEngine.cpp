#include "exchange/SyncEngine.h"

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/FileHelpers.h"
#include "core/ReceivedRecords.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "diary/History.h"
#include "estates/Estate.h"
#include "images/Image.h"
#include "images/ImageConverter.h"
#include "parties/Client.h"
#include "parties/Coworker.h"
#include "records/RecordList.h"
#include "requests/Request.h"
#include "types/TypeCatalogue.h"
#include "webpublish/WebPost.h"
#include "core/ElementStrings.h"
#include "core/TextHelpers.h"
#include "exchange/ReceivedDeletionStore.h"
#include "exchange/SyncLogStore.h"
#include "adverts/Advert.h"
#include "platform/DatabaseErrorText.h"
#include "platform/MsgBox.h"
#include "types/TypeFieldItem.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A row the collector was asked for and that is no longer there.
struct MissingRow
{
    QString description;
};

QString E(const QString& tag, const QVariant& value)
{
    return MakeXMLElement(tag, value);
}

QString flag(const QVariant& v)
{
    return v.toInt() != 0 ? u"1"_s : u"0"_s;
}

QString stamp(const QVariant& v)
{
    return IsNull(v) ? u"0"_s : QString::number(v.toLongLong());
}

std::unique_ptr<Recordset> requireRow(Database& db, const QString& sql, const QVariantList& params)
{
    auto rs = db.OpenRecordset(sql, params);
    if (rs->isEOF())
        throw MissingRow{u"Η εγγραφή δεν βρέθηκε στη βάση."_s};
    return rs;
}

// A partner agent, lawyer or notary as a reference: its uid and name, when the row is there.
std::optional<QString> agentReference(qint32 coID)
{
    auto rs = dbUser->OpenRecordset(u"SELECT co_uid, co_lname, co_fname FROM coworkers WHERE co_id=?"_s, {coID});
    if (rs->isEOF())
        return std::nullopt;
    return E(u"uid"_s, rs->Fields(0)) + E(u"name"_s, PersonName(rs->Fields(1), rs->Fields(2)));
}

// A message of the run: shown at once, or right after the transaction that is open commits, so no
// box waits for the user while the write lock is held.
void warnAfterCommit(const QString& text)
{
    dbMain->AfterCommit([text] { MsgBox(text, MsgIcon::Warning); });
}

// Records a transaction holds at most, while collecting or applying: few disk syncs, short locks.
constexpr qsizetype GroupSize = 200;

// The stamp a received record carries; -1 when it is no number, so any readable one wins over it.
qint64 receivedStamp(const QString& data)
{
    bool ok = false;
    const qint64 stamp = GetXMLValue(data, u"update"_s, 2).toString().trimmed().toLongLong(&ok);
    return ok ? stamp : -1;
}

// The picture's own report of a download that failed: the server still has the file, so the
// record is not taken as applied.
bool pictureNotDownloaded(const QString& warning)
{
    return warning.contains(u"δεν κατάφερε να \"κατεβάσει\" την εικόνα"_s);
}

// The kinds a receive applies, parents' kinds first, each with the progress value raised before it.
constexpr std::pair<qint32, ObjectKind> ApplyOrder[] = {
    {2, ObjectKind::Scope},    {3, ObjectKind::Location}, {4, ObjectKind::Type},    {5, ObjectKind::Client},
    {6, ObjectKind::Coworker}, {7, ObjectKind::Estate},   {8, ObjectKind::Request}, {9, ObjectKind::History},
    {10, ObjectKind::Image},
};

bool isAppliedKind(qint64 kind)
{
    return std::any_of(std::begin(ApplyOrder), std::end(ApplyOrder),
                       [kind](const auto& step) { return qint64(step.second) == kind; });
}

// The partner station that sent a received record, by name when it is listed here.
QString senderName(const WorkGroup& group, const QString& stid)
{
    for (int i = 1; i <= group.StationsCount(); ++i)
        if (QString::number(group.stID(i)) == stid.trimmed())
            return PersonName(group.stLName(i), group.stFName(i));
    return stid.trimmed();
}

// The record travels with CR LF line breaks, which is what partners' stations write and read.
QString wireLineBreaks(QString data)
{
    data.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    return data.replace(u"\n"_s, u"\r\n"_s);
}

} // namespace

QString ExchangeNumber(const QVariant& value, qint32 fieldKind)
{
    static const QLocale greek(QLocale::Greek, QLocale::Greece);
    return FieldNumberText(IsNull(value) ? 0.0 : value.toDouble(), fieldKind, greek);
}

QString PersonName(const QVariant& last, const QVariant& first)
{
    return (NullToEmpty(last).toString() + u' ' + NullToEmpty(first).toString()).trimmed();
}

QString SyncChunk(const QString& table, const QString& action, const QString& data)
{
    return E(u"chunk"_s, E(u"table"_s, table) + E(u"action"_s, action) + E(u"data"_s, data));
}

SyncEngine::SyncEngine(QObject* parent) : QObject(parent)
{
}

SyncEngine::~SyncEngine()
{
    Clear();
    m_post = nullptr;
}

void SyncEngine::Initialize(WebPost* PostObj)
{
    if (PostObj)
        m_post = PostObj;
    IsBusy = false;
}

void SyncEngine::Clear()
{
    while (!m_groups.empty()) {
        m_groups.front()->ClearStations();
        m_groups.erase(m_groups.begin());
    }
}

void SyncEngine::LoadWorkGroup()
{
    Clear();
    auto group = std::make_unique<WorkGroup>();
    group->Load(1, true);
    m_groups.push_back(std::move(group));
}

bool SyncEngine::IsQueued(ObjectKind objType, qint32 ID, ChangeAction Action) const
{
    bool found = false;
    dbUser->Scalar(u"SELECT obj_id FROM sync_post WHERE obj_id=? AND obj_type=? AND obj_action=?"_s,
                   {ID, qint32(objType), qint32(Action)}, &found);
    return found;
}

void SyncEngine::QueueObject(qint32 ID, const QString& UID, ObjectKind objType, ChangeAction Action,
                             const QString& Data)
{
    try {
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

void SyncEngine::queueDeletion(ObjectKind kind, qint32 ID)
{
    auto rs = requireRow(*dbUser, u"SELECT item_uid, item_desc, rem_date FROM sync_removed WHERE item_id=? AND item_type=?"_s,
                         {ID, qint32(kind)});
    QueueObject(ID, rs->Fields(0).toString(), kind, ChangeAction::Deleted,
                E(u"desc"_s, NullToEmpty(rs->Fields(1))) + E(u"update"_s, stamp(rs->Fields(2))));
}

void SyncEngine::collect(const char* name, ObjectKind kind, qint32 ID, ChangeAction Action, bool zeroIsUnset,
                         const std::function<void()>& build)
{
    if (zeroIsUnset && ID == 0)
        return;
    qint64 number = 0;
    QString description;
    try {
        if (Action == ChangeAction::Deleted) {
            queueDeletion(kind, ID);
            return;
        }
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
        description = QString::fromLocal8Bit(e.what());
    }
    warnAfterCommit(QStringList{u"Παρουσιάστηκε κάποιο σφάλμα κατά την συλλογή στοιχείων για αποστολή σε συνεργάτες."_s,
                                u"Αρ. σφάλματος: "_s + QString::number(number), u"Περιγραφή: "_s + description,
                                u"Πηγή: ("_s + QLatin1String(name) + u") - "_s + AppTitle()}
                        .join(u'\n'));
}

void SyncEngine::AddScope(qint32 ID, ChangeAction Action)
{
    collect("AddScope", ObjectKind::Scope, ID, Action, true, [&] {
        auto rs = requireRow(*dbMain, u"SELECT * FROM scopes WHERE scope_id=?"_s, {ID});
        const QString data = E(u"name"_s, rs->Fields(u"scope_name"_s))
                              + E(u"postaction"_s, rs->Fields(u"scope_postaction"_s))
                              + E(u"isstatic"_s, flag(rs->Fields(u"scope_isstatic"_s)))
                              + E(u"type"_s, rs->Fields(u"scope_objtype"_s))
                              + E(u"update"_s, stamp(rs->Fields(u"last_update"_s)));
        QueueObject(ID, rs->Fields(u"scope_uid"_s).toString(), ObjectKind::Scope, Action, data);
    });
}

void SyncEngine::AddType(qint32 ID, ChangeAction Action)
{
    collect("AddType", ObjectKind::Type, ID, Action, true, [&] {
        auto rs = requireRow(*dbMain,
                             u"SELECT types.*, type_parent.type_uid AS parent_uid FROM types "
                             "LEFT JOIN types AS type_parent ON types.type_parentid = type_parent.type_id "
                             "WHERE types.type_id=?"_s, {ID});
        QString fields;
        for (auto f = dbMain->OpenRecordset(u"SELECT * FROM type_fields WHERE type_id=? ORDER BY rowid"_s, {ID});
             !f->isEOF(); f->MoveNext())
            fields += E(u"field"_s, E(u"fuid"_s, f->Fields(u"field_uid"_s))
                                       + E(u"fcaption"_s, f->Fields(u"field_caption"_s))
                                       + E(u"ftype"_s, f->Fields(u"field_type"_s))
                                       + E(u"fstatic"_s, flag(f->Fields(u"field_static"_s)))
                                       + E(u"fdef"_s, f->Fields(u"field_defaultvalue"_s))
                                       + E(u"forder"_s, f->Fields(u"field_order"_s))
                                       + E(u"faction"_s, f->Fields(u"field_postaction"_s))
                                       + E(u"fweb"_s, flag(f->Fields(u"field_web"_s)))
                                       + E(u"fprint"_s, flag(f->Fields(u"field_print"_s)))
                                       + E(u"fupdate"_s, stamp(f->Fields(u"last_update"_s))));
        const QString data = E(u"name"_s, rs->Fields(u"type_name"_s)) + E(u"parent"_s, rs->Fields(u"parent_uid"_s))
                              + E(u"isstatic"_s, flag(rs->Fields(u"type_isstatic"_s)))
                              + E(u"postaction"_s, rs->Fields(u"type_postaction"_s))
                              + E(u"order"_s, rs->Fields(u"type_order"_s))
                              + E(u"update"_s, stamp(rs->Fields(u"last_update"_s))) + E(u"fields"_s, fields);
        const qint32 parent = rs->Fields(u"type_parentid"_s).toInt();
        if (parent > 0)
            AddType(parent, ChangeAction::Changed);
        QueueObject(ID, rs->Fields(u"type_uid"_s).toString(), ObjectKind::Type, Action, data);
    });
}

void SyncEngine::AddLocation(qint32 ID, ChangeAction Action)
{
    collect("AddLocation", ObjectKind::Location, ID, Action, true, [&] {
        auto rs = requireRow(*dbMain,
                             u"SELECT locations.*, locparent.loc_uid AS parent_uid FROM locations "
                             "LEFT JOIN locations AS locparent ON locations.loc_parent = locparent.loc_id "
                             "WHERE locations.loc_id=?"_s, {ID});
        const QString data = E(u"name"_s, rs->Fields(u"loc_name"_s)) + E(u"parent"_s, rs->Fields(u"parent_uid"_s))
                              + E(u"type"_s, rs->Fields(u"loc_type"_s))
                              + E(u"postaction"_s, rs->Fields(u"loc_postaction"_s))
                              + E(u"update"_s, stamp(rs->Fields(u"last_update"_s)));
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
        static const char* const texts[][2] = {
            {"lname", "cl_lastname"}, {"fname", "cl_firstname"}, {"afm", "cl_afm"}, {"doy", "cl_doy"},
            {"adt", "cl_adt"}, {"occup", "cl_occup"}, {"phone1", "cl_phone1"}, {"phone2", "cl_phone2"},
            {"fax", "cl_fax"}, {"mobile", "cl_mobile"}, {"email", "cl_email"}, {"address", "cl_address"},
            {"city", "cl_city"}, {"zip", "cl_zip"}, {"notes", "cl_notes"},
        };
        QString data;
        for (const auto& [tag, column] : texts)
            data += E(QLatin1String(tag), rs->Fields(QLatin1String(column)));
        for (const char* role : {"isseller", "isbuyer", "islessor", "islessee", "isfinal"})
            data += E(QLatin1String(role), flag(rs->Fields(QLatin1String(role))));
        // The entry day goes out as day/month/four-digit year, as partners' stations read it.
        const QVariant indate = rs->Fields(u"InDate"_s);
        const QDate day = IsNull(indate) ? QDate() : QDate::fromString(indate.toString().left(10), Qt::ISODate);
        data += E(u"indate"_s, day.isValid() ? QVariant(day.toString(u"dd/MM/yyyy"_s)) : indate);
        data += E(u"update"_s, stamp(rs->Fields(u"last_update"_s)));
        QueueObject(ID, rs->Fields(u"cl_uid"_s).toString(), ObjectKind::Client, Action, data);
    });
}

void SyncEngine::AddRequest(qint32 ID, ChangeAction Action)
{
    collect("AddRequest", ObjectKind::Request, ID, Action, false, [&] {
        auto rs = requireRow(*dbMain,
                             u"SELECT requests.*, req_advertise.adv_text, req_advertise.adv_postaction, "
                             "req_advertise.adv_lastpost, req_advertise.req_id AS adv_req, clients.cl_uid, "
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
        QString data = E(u"client"_s, E(u"uid"_s, f("cl_uid")) + E(u"name"_s, PersonName(f("cl_lastname"), f("cl_firstname"))));
        data += E(u"code"_s, f("req_code")) + E(u"scope"_s, f("scope_uid"))
                + E(u"fromsm"_s, ExchangeNumber(f("req_fromsm"), FieldSingle))
                + E(u"tosm"_s, ExchangeNumber(f("req_tosm"), FieldSingle))
                + E(u"price"_s, ExchangeNumber(f("req_price"), FieldCurrency)) + E(u"notes"_s, f("req_notes"))
                + E(u"done"_s, flag(f("req_done"))) + E(u"indate"_s, f("req_indate"));
        for (const char* loc : {"loc1", "loc2", "loc3"})
            data += E(QLatin1String(loc), f((QByteArray(loc) + "_uid").constData()));
        for (const char* type : {"type1", "type2", "type3"})
            data += E(QLatin1String(type), f((QByteArray(type) + "_uid").constData()));
        data += E(u"update"_s, stamp(f("last_update")));
        QString adv;
        if (!IsNull(f("adv_req")))
            adv = E(u"text"_s, f("adv_text")) + E(u"postaction"_s, f("adv_postaction")) + E(u"lastpost"_s, LastPostText(f("adv_lastpost")));
        else
            adv = E(u"text"_s, QString()) + E(u"postaction"_s, QString()) + E(u"lastpost"_s, QString());
        data += E(u"advertisment"_s, adv);

        AddScope(f("req_scope").toInt(), ChangeAction::Changed);
        for (const char* type : {"req_type1", "req_type2", "req_type3"})
            AddType(f(type).toInt(), ChangeAction::Changed);
        for (const char* loc : {"req_location1", "req_location2", "req_location3"})
            AddLocation(f(loc).toInt(), ChangeAction::Changed);
        QueueObject(ID, f("req_uid").toString(), ObjectKind::Request, Action, data);
    });
}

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
        QString data = E(u"code"_s, f("est_code")) + E(u"type"_s, f("type_uid")) + E(u"scope"_s, f("scope_uid"));
        data += E(u"owner"_s, E(u"uid"_s, f("owner_uid")) + E(u"name"_s, PersonName(f("owner_last"), f("owner_first"))));
        if (!IsNull(f("final_uid")))
            data += E(u"client"_s, E(u"uid"_s, f("final_uid")) + E(u"name"_s, PersonName(f("final_last"), f("final_first"))));
        else
            data += E(u"client"_s, E(u"name"_s, f("est_clientname")));
        data += E(u"sm"_s, ExchangeNumber(f("est_sm"), FieldSingle)) + E(u"address"_s, f("est_address"))
                + E(u"location"_s, f("loc_uid")) + E(u"price"_s, ExchangeNumber(f("est_scopeprice"), FieldCurrency))
                + E(u"fprice"_s, ExchangeNumber(f("est_finalprice"), FieldCurrency))
                + E(u"deadline"_s, f("est_deadline")) + E(u"briefing"_s, f("est_lastbriefing"))
                + E(u"indate"_s, f("est_indate")) + E(u"isdone"_s, NullToZero(f("est_isdone")))
                + E(u"donedate"_s, f("est_donedate")) + E(u"update"_s, stamp(f("last_update")))
                + E(u"notes"_s, f("notes_text"));

        const qint32 coworker = f("est_coworkerid").toInt();
        if (const auto ref = agentReference(coworker))
            data += E(u"coworker"_s, *ref);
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

        auto adv = dbMain->OpenRecordset(u"SELECT * FROM est_advertise WHERE est_id=?"_s, {ID});
        if (!adv->isEOF())
            data += E(u"advertisment"_s, E(u"text"_s, adv->Fields(u"adv_text"_s))
                                             + MakeXMLElementEscaped(u"template"_s, adv->Fields(u"adv_template"_s))
                                             + E(u"postaction"_s, adv->Fields(u"adv_postaction"_s))
                                             + E(u"lastpost"_s, LastPostText(adv->Fields(u"adv_lastpost"_s))));
        auto prom = dbMain->OpenRecordset(u"SELECT * FROM est_promotions WHERE est_id=?"_s, {ID});
        if (!prom->isEOF())
            data += E(u"promotion"_s, E(u"firstpage"_s, flag(prom->Fields(u"on_first_page"_s)))
                                          + E(u"allpages"_s, flag(prom->Fields(u"on_all_pages"_s)))
                                          + E(u"postaction"_s, prom->Fields(u"prom_postaction"_s)));
        auto terms = dbMain->OpenRecordset(u"SELECT * FROM est_terms WHERE est_id=?"_s, {ID});
        if (!terms->isEOF())
            data += E(u"terms"_s, E(u"guaranty"_s, ExchangeNumber(terms->Fields(u"Guaranty"_s), FieldCurrency))
                                      + E(u"stamp"_s, ExchangeNumber(terms->Fields(u"Stamp"_s), FieldSingle))
                                      + E(u"inctype"_s, NullToZero(terms->Fields(u"inc_type"_s)))
                                      + E(u"increase"_s, ExchangeNumber(terms->Fields(u"increase"_s), FieldSingle))
                                      + E(u"incrate"_s, NullToZero(terms->Fields(u"inc_rate"_s)))
                                      + E(u"incstart"_s, NullToZero(terms->Fields(u"inc_start"_s)))
                                      + E(u"contract"_s, terms->Fields(u"Contract"_s))
                                      + E(u"text"_s, terms->Fields(u"Terms"_s)));
        QString fields;
        for (auto v = dbMain->OpenRecordset(u"SELECT type_fields.field_uid, type_values.field_value FROM type_values "
                                            "JOIN type_fields ON type_fields.field_id = type_values.field_id "
                                            "WHERE type_values.estate_id=? ORDER BY type_values.rowid"_s, {ID});
             !v->isEOF(); v->MoveNext())
            fields += E(u"field"_s, E(u"fuid"_s, v->Fields(0)) + E(u"fvalue"_s, v->Fields(1)));
        data += E(u"fields"_s, fields);

        AddClient(f("est_ownerid").toInt(), ChangeAction::Changed);
        if (f("est_clientid").toInt() > 0)
            AddClient(f("est_clientid").toInt(), ChangeAction::Changed);
        if (coworker > 0)
            AddCoworker(coworker, ChangeAction::Changed);
        AddScope(f("est_scope").toInt(), ChangeAction::Changed);
        AddType(f("est_type").toInt(), ChangeAction::Changed);
        AddLocation(f("est_location").toInt(), ChangeAction::Changed);
        QueueObject(ID, f("est_uid").toString(), ObjectKind::Estate, Action, data);
    });
}

void SyncEngine::AddImage(qint32 ID, ChangeAction Action)
{
    collect("AddImage", ObjectKind::Image, ID, Action, false, [&] {
        auto rs = requireRow(*dbMain,
                             u"SELECT est_images.*, estates.est_uid FROM est_images "
                             "JOIN estates ON estates.est_id = est_images.est_id WHERE est_images.img_id=?"_s, {ID});
        const QString data = E(u"estate"_s, rs->Fields(u"est_uid"_s)) + E(u"name"_s, rs->Fields(u"img_name"_s))
                              + E(u"desc"_s, rs->Fields(u"img_descr"_s))
                              + E(u"isbasic"_s, flag(rs->Fields(u"img_basic"_s)))
                              + E(u"webimage"_s, flag(rs->Fields(u"img_webimage"_s)))
                              + E(u"postaction"_s, rs->Fields(u"img_postaction"_s))
                              + E(u"update"_s, stamp(rs->Fields(u"last_update"_s)));
        QueueObject(ID, rs->Fields(u"img_uid"_s).toString(), ObjectKind::Image, Action, data);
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
        const bool withClient = f("cl_id").toInt() > 0;
        QString name, phones;
        if (withClient) {
            name = NullToEmpty(f("client_name")).toString();
            phones = JoinNonEmpty({f("cl_phone1"), f("cl_phone2"), f("cl_fax"), f("cl_mobile")});
        } else {
            name = NullToEmpty(f("cl_name")).toString();
            phones = NullToEmpty(f("cl_phones")).toString();
        }
        const QString data = E(u"estuid"_s, f("est_uid")) + E(u"estcode"_s, f("est_code"))
                              + E(u"cluid"_s, withClient ? f("client_uid") : QVariant()) + E(u"clname"_s, name)
                              + E(u"clphones"_s, phones) + E(u"date"_s, f("hist_date")) + E(u"time"_s, f("hist_time"))
                              + E(u"notes"_s, f("hist_notes")) + E(u"update"_s, stamp(f("last_update")));
        QueueObject(ID, f("hist_uid").toString(), ObjectKind::History, Action, data);
    });
}

void SyncEngine::AddCoworker(qint32 ID, ChangeAction Action)
{
    collect("AddCoworker", ObjectKind::Coworker, ID, Action, false, [&] {
        auto rs = requireRow(*dbUser, u"SELECT * FROM coworkers WHERE co_id=?"_s, {ID});
        QString data;
        for (const char* tag : {"lname", "fname", "occup", "company", "afm", "doy", "city", "address", "zip",
                                "phone1", "phone2", "fax", "mobile", "url", "email", "notes"})
            data += E(QLatin1String(tag), rs->Fields(u"co_"_s + QLatin1String(tag)));
        data += E(u"update"_s, stamp(rs->Fields(u"last_update"_s)));
        QueueObject(ID, rs->Fields(u"co_uid"_s).toString(), ObjectKind::Coworker, Action, data);
    });
}

// ---- sending

QString SyncEngine::TraceFile()
{
    return AppFolder() + u"Temp/text.txt"_s;
}

void SyncEngine::CollectObjects(const QStringList& objectTags)
{
    IsBusy = true;
    LoadWorkGroup();
    dbUser->Execute(u"DELETE FROM sync_post"_s);
    // A few hundred objects to a transaction; each queue row is a savepoint of its own inside it.
    for (qsizetype start = 0; start < objectTags.size(); start += GroupSize) {
        Transaction group(*dbMain);
        for (const QString& tag : objectTags.mid(start, GroupSize))
            collectTag(tag);
        group.Commit();
    }
    IsBusy = false;
}

void SyncEngine::collectTag(const QString& tag)
{
    const qint32 id = GetXMLValue(tag, u"ID"_s, 2).toInt();
    const auto action = ChangeAction(GetXMLValue(tag, u"ACTION"_s, 2).toInt());
    switch (ObjectKind(GetXMLValue(tag, u"TYPE"_s, 2).toInt())) {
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

bool SyncEngine::postBatch(const WorkGroup& group, QString& batch, qint32 position, qint32 total, QFile* trace,
                           bool& accepted)
{
    bool cancel = false;
    emit PostingObjects(group.wgName, position, total, cancel);
    if (cancel)
        return false;
    qint32 result = m_post ? m_post->SendSync(group.wgServer, group.wgName, group.wgPass, group.StationPass, batch)
                           : qint32(WebPost::NoConnection);
    QString info = m_post ? m_post->PostInfo : QString();
    // A reply without a result (an empty page, a cut answer) says nothing was kept: the batch
    // failed, as a publishing post with the same reply does.
    if (result == 0 && GetXMLValue(GetXMLValue(m_post->PostResult, u"xml"_s, 1), u"result"_s, 1).toString().isEmpty()) {
        result = WebPost::ServerFailed;
        info = WebPost::DescribeFailure(result, QString(), group.wgServer, true);
    }
    if (trace) {
        trace->write((u"ITEMS TO POST\r\n\r\n"_s + QString(batch).replace(u"</chunk>"_s, u"\r\n\r\n"_s)).toUtf8());
        trace->write((u"RESULT FROM POST\r\n\r\n"_s + info).toUtf8());
    }
    if (result != 0) {
        emit SyncError(info);
        return false;
    }
    ProcessPostReply(batch);
    accepted = true;
    batch.clear();
    return true;
}

void SyncEngine::SendObjects()
{
    const qint64 stamp = GetTimeStamp();
    bool accepted = false;
    m_accepted.clear();
    IsBusy = true;
    emit SyncStart();
    EnsureTempFolder();
    QFile::remove(TraceFile());
    QFile trace(TraceFile());
    QFile* traceOut = trace.open(QIODevice::WriteOnly) ? &trace : nullptr;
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
        const qint32 total = rs->isEOF() ? 1 : rs->RecordCount();
        for (; !rs->isEOF(); rs->MoveNext()) {
            ++position;
            const auto kind = ObjectKind(rs->Fields(u"obj_type"_s).toInt());
            const QString data = NullToEmpty(rs->Fields(u"obj_data"_s)).toString();
            QString chunkData = E(u"logdate"_s, QString::number(stamp)) + E(u"objuid"_s, rs->Fields(u"obj_uid"_s))
                                + E(u"objtype"_s, rs->Fields(u"obj_type"_s))
                                + E(u"objaction"_s, rs->Fields(u"obj_action"_s))
                                + E(u"objstations"_s, group->GetStationXML())
                                + MakeXMLElementEscaped(u"objdata"_s, data);
            if (kind == ObjectKind::Image) {
                QString newName;
                const QString file = ImageConverter::UUEncodeImage(
                    PhotosFolder + GetXMLValue(data, u"name"_s, 1).toString(), newName, ImageConverter::ExchangeMode);
                if (file.isEmpty())
                    continue;
                QFile uu(ImageConverter::WorkFolder() + file);
                if (!uu.open(QIODevice::ReadOnly))
                    continue;
                chunkData += MakeXMLElementEscaped(u"filedata"_s, QString::fromLatin1(uu.readAll()));
            }
            batch += SyncChunk(u"objects"_s, u"add"_s, chunkData);
            if (batch.size() > 1024 && !postBatch(*group, batch, position, total, traceOut, accepted))
                return end();
        }
        if (!batch.isEmpty() && !postBatch(*group, batch, position, total, traceOut, accepted))
            return end();
    }
    end();
}

void SyncEngine::ProcessPostReply(const QString& batch)
{
    const QStringList chunks = SplitXMLElements(batch, u"chunk"_s);
    for (qsizetype i = 0; i + 1 < chunks.size(); ++i)
        m_accepted << GetXMLValue(chunks[i], u"data"_s, 1).toString();
    if (m_accepted.size() >= GroupSize)
        flushAccepted();
}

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
        const qint32 kind = GetXMLValue(data, u"objtype"_s, 2).toInt();
        const QVariant uid = GetXMLValue(data, u"objuid"_s, 1);
        // A deletion the server took has reached the partners: it leaves the pending ones.
        if (GetXMLValue(data, u"objaction"_s, 2).toInt() == qint32(ChangeAction::Deleted))
            dbUser->Execute(u"DELETE FROM sync_removed WHERE item_uid=? AND item_type=?"_s, {uid, kind});
        const auto it = statements.constFind(ObjectKind(kind));
        if (it == statements.constEnd())
            continue;
        (it->first ? *dbMain : *dbUser).Execute(it->second, {uid});
    }
    tr.Commit();
    m_accepted.clear();
}

// ---- receiving

void SyncEngine::GetObjects()
{
    IsBusy = true;
    const auto failed = [this](const QString& number, const QString& description) {
        MsgBox(u"Παρουσιάστηκε κάποιο σφάλμα κατά την παραλαβή στοιχείων από συνεργάτες.\n\nΑρ. Σφάλματος: "_s + number
                   + u"\nΠεριγραφή: "_s + description + u"\nΠηγή σφάλματος: "_s + AppTitle(),
               MsgIcon::Warning);
        IsBusy = false;
    };
    try {
        WaitCursor wait;
        emit SyncPrepare();
        dbUser->Execute(u"DELETE FROM sync_get"_s);
        LoadWorkGroup();
        const WorkGroup& group = *CurrentWorkGroup();
        emit SyncStart();
        bool cancel = false;
        bool clearable = false;
        m_allApplied = false;
        emit GettingObjects(group.wgName, 1, 10, cancel);
        if (!cancel) {
            const qint32 result = m_post ? m_post->SendSync(group.wgServer, group.wgName, group.wgPass, group.StationPass,
                                                            SyncChunk(u"objects"_s, u"get"_s, QString()))
                                         : qint32(WebPost::NoConnection);
            if (result != 0) {
                emit SyncError(m_post ? m_post->PostInfo : QString());
            } else {
                const QString reply = m_post->PostResult;
                const QString announced = GetXMLValue(reply, u"result"_s, 1).toString();
                const QStringList chunks = SplitXMLElements(reply, u"chunk"_s);
                const qsizetype whole = qMax<qsizetype>(chunks.size() - 1, 0);
                // The server may forget only a queue it counted and handed over whole: a reply
                // without a count, or cut short (a connection closed without a length), says
                // nothing of what else waits there; the closing </xml> comes after the last
                // record. A count of none leaves nothing to clear, and records that reached the
                // server meanwhile would go with a clear.
                bool counted = false;
                const qint64 expected = announced.trimmed().toLongLong(&counted);
                const qsizetype end = reply.lastIndexOf(u"</xml>"_s);
                const bool closed = end >= 0 && end > reply.lastIndexOf(u"</chunk>"_s);
                const bool wholeReply = counted && closed && whole == expected;
                clearable = wholeReply && whole > 0;
                if (!wholeReply && (counted || !closed || reply.contains(u"<chunk>"_s)))
                    emit SyncError(u"Η απάντηση του διακομιστή \""_s + group.wgServer
                                   + u"\" δεν ήρθε ολόκληρη. Ό,τι παραλήφθηκε μένει στον διακομιστή και θα ζητηθεί ξανά "
                                     "στην επόμενη παραλαβή."_s);
                if (!announced.isEmpty())
                    storeReceived(chunks.first(whole), group);
            }
            {
                QApplication::restoreOverrideCursor();
                if (ConfirmDeletions)
                    ConfirmDeletions();
                ReceivedDeletionStore::DiscardAll();
                QApplication::setOverrideCursor(Qt::WaitCursor);
            }
            UpdateObjects();
            // The server forgets what it handed out only when all of it was applied here (or
            // refused for good); anything else waits there for the next receive.
            if (clearable && m_allApplied) {
                if (m_post->SendSync(group.wgServer, group.wgName, group.wgPass, group.StationPass,
                                     SyncChunk(u"objects"_s, u"clear"_s, QString())) != 0)
                    emit SyncError(m_post->PostInfo);
            } else if (clearable && !m_failed.isEmpty()) {
                emit SyncError(u"Κάποια από τα στοιχεία που παραλήφθηκαν δεν καταχωρήθηκαν. Μένουν στον διακομιστή "
                               "και θα ζητηθούν ξανά στην επόμενη παραλαβή."_s);
            }
        }
        Clear();
        dbUser->Execute(u"DELETE FROM sync_get"_s);
        IsBusy = false;
        emit SyncEnd();
    } catch (const DatabaseError& e) {
        failed(QString::number(e.code()), DescribeForUser(e));
    } catch (const std::exception& e) {
        failed(u"0"_s, QString::fromLocal8Bit(e.what()));
    }
}

void SyncEngine::storeReceived(const QStringList& chunks, const WorkGroup& group)
{
    QStringList refused;
    Transaction tr(*dbUser);
    for (const QString& c : chunks) {
        const QString uid = GetXMLValue(c, u"uid"_s, 1).toString();
        const QString type = GetXMLValue(c, u"type"_s, 1).toString().trimmed();
        bool numeric = false;
        const qint64 kind = type.toLongLong(&numeric);
        // Nothing here could ever apply such a record, this receive or the next: it is named,
        // and the server may forget it with the rest.
        bool actionNumeric = false;
        const qint64 action = GetXMLValue(c, u"action"_s, 2).toString().trimmed().toLongLong(&actionNumeric);
        QString reason;
        if (!numeric || !isAppliedKind(kind))
            reason = u"το είδος του δεν είναι γνωστό σε αυτό το πρόγραμμα."_s;
        else if (uid.trimmed().isEmpty())
            reason = u"δεν έχει κωδικό αντικειμένου."_s;
        else if (!actionNumeric)
            reason = u"η ενέργειά του δεν είναι αριθμός."_s;
        if (!reason.isEmpty()) {
            refused << u"Το αντικείμενο \""_s + uid + u"\" (είδος "_s + type + u") που έστειλε ο σταθμός \""_s
                           + senderName(group, GetXMLValue(c, u"stid"_s, 1).toString()) + u"\" δεν καταχωρήθηκε: "_s + reason;
            continue;
        }
        dbUser->Execute(u"INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES (?, ?, ?, ?, ?)"_s,
                        {uid, kind, action, ReceivedLineBreaks(GetXMLText(c, u"objdata"_s)),
                         StrictNumber(GetXMLValue(c, u"stid"_s, 2))});
    }
    tr.Commit();
    for (const QString& line : std::as_const(refused))
        emit SyncError(line);
}

void SyncEngine::UpdateObjects()
{
    m_allApplied = false;
    m_failed.clear();
    try {
        for (const auto& [count, kind] : ApplyOrder) {
            bool cancel = false;
            emit GettingObjects(QString(), count, 10, cancel);
            if (cancel)
                return;
            applyKind(kind);
        }
        m_allApplied = m_failed.isEmpty();
    } catch (const DatabaseError& e) {
        MsgBox(u"Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων από συνεργάτες.\n\nΑρ. Σφάλματος: "_s
                   + QString::number(e.code()) + u"\nΠεριγραφή: "_s + DescribeForUser(e) + u"\nΠηγή σφάλματος: "_s + AppTitle(),
               MsgIcon::Warning);
    }
}

void SyncEngine::applyKind(ObjectKind kind)
{
    const QString sql = u"SELECT obj_uid FROM sync_get WHERE obj_type=? ORDER BY obj_action"_s;
    if (kind == ObjectKind::Location || kind == ObjectKind::Type) {
        // Parents are applied with their children, so the first row left is taken again and
        // again; a row whose record failed is not taken a second time. An empty uid is a row
        // like any other (its record refuses it), never the end of the rows.
        for (;;) {
            std::optional<QString> next;
            for (auto rs = dbUser->OpenRecordset(sql, {qint32(kind)}); !rs->isEOF(); rs->MoveNext()) {
                const QString uid = NullToEmpty(rs->Fields(0)).toString();
                if (!m_failed.contains(QString::number(qint32(kind)) + u'/' + uid)) {
                    next = uid;
                    break;
                }
            }
            if (!next)
                break;
            UpdateObject(*next, kind);
        }
        return;
    }
    QStringList uids;
    for (auto rs = dbUser->OpenRecordset(sql, {qint32(kind)}); !rs->isEOF(); rs->MoveNext())
        uids << NullToEmpty(rs->Fields(0)).toString();
    // A picture waits on its download: never inside a transaction.
    const bool grouped = kind != ObjectKind::Image;
    for (qsizetype start = 0; start < uids.size(); start += GroupSize) {
        std::optional<Transaction> group;
        if (grouped)
            group.emplace(*dbMain);
        for (const QString& uid : uids.mid(start, GroupSize))
            UpdateObject(uid, kind);
        if (group)
            group->Commit();
    }
}

void SyncEngine::UpdateObject(const QString& UID, ObjectKind objType)
{
    const qint32 type = qint32(objType);
    const QString key = QString::number(type) + u'/' + UID;
    if (m_applying.contains(key))
        return;   // a cycle of received parents: the record already under way is not followed again
    auto rs = dbUser->OpenRecordset(u"SELECT obj_uid, obj_action, obj_data FROM sync_get WHERE obj_uid=? AND obj_type=? "
                                    "AND obj_action<>? ORDER BY rowid"_s, {UID, type, qint32(ChangeAction::Deleted)});
    if (rs->isEOF())
        return;
    // Two versions of one record in one receive: the newest is applied (the first of equals), and
    // the record class consumes both.
    QString uid;
    qint32 action = 0;
    QString data;
    qint64 newest = std::numeric_limits<qint64>::min();
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString rowData = NullToEmpty(rs->Fields(2)).toString();
        const qint64 stamp = receivedStamp(rowData);
        if (stamp > newest) {
            newest = stamp;
            uid = NullToEmpty(rs->Fields(0)).toString();
            action = rs->Fields(1).toInt();
            data = rowData;
        }
    }
    rs.reset();
    m_applying.insert(key);
    QString warning;
    switch (objType) {
    case ObjectKind::Location:
    case ObjectKind::Type: {
        const QString parent = GetXMLValue(data, u"parent"_s, 1).toString();
        if (!parent.isEmpty())
            UpdateObject(parent, objType);
        if (objType == ObjectKind::Location)
            LocList().SyncUpdate(uid, ChangeAction(action), data);
        else
            TypeList().SyncUpdate(uid, ChangeAction(action), data);
        break;
    }
    case ObjectKind::Scope: ScopeList().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Client: Client().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Coworker: Coworker().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Estate: warning = Estate().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Request: warning = Request().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::History: warning = History().SyncUpdate(uid, ChangeAction(action), data); break;
    case ObjectKind::Image: warning = Image().SyncUpdate(uid, ChangeAction(action), data); break;
    default: break;
    }
    m_applying.remove(key);
    bool left = false;
    dbUser->Scalar(u"SELECT obj_uid FROM sync_get WHERE obj_uid=? AND obj_type=?"_s, {uid, type}, &left);
    if (left || (objType == ObjectKind::Image && pictureNotDownloaded(warning)))
        m_failed.insert(key);
    if (!warning.isEmpty()) {
        // Listed by the receive window once the records around it are committed.
        QPointer<SyncEngine> self(this);
        dbMain->AfterCommit([self, warning] {
            if (self)
                emit self->SyncError(warning);
        });
    }
}
