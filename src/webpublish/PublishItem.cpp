/*
 * Loads one estate or request, with its advertisement and promotion state, from the main database,
 * turns it into the XML chunks that are posted to the site, and stores a changed promotion. The
 * load methods and any caller with a row of its own go through the same select texts and fill
 * methods, so a row must carry the aliases those selects give. The chunk methods rely on the
 * members filled before, but read area, price and location afresh. Filling resets WebAction to
 * None, so the action to post has to be chosen after it.
 */
#include "webpublish/PublishItem.h"

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/RecordStore.h"
#include "core/Settings.h"
#include "images/ImageConverter.h"

#include <QDate>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A Greek element that is present but empty counts as no Greek text.
bool hasGreekText(const QVariant& text)
{
    return !GetXMLValue(text, u"GR"_s, ValueKind::Text).toString().isEmpty();
}

// A half goes to the even neighbour; an empty area stays empty.
QString wholeArea(const QVariant& sm)
{
    if (IsNull(sm) || sm.toString().isEmpty())
        return {};
    // With the default rounding mode 82.5 gives 82 and 83.5 gives 84.
    return QString::number(qint64(std::nearbyint(sm.toDouble())));
}

// No grouping, at most four decimals, no trailing zeros, a point whatever the locale.
QString plainPrice(const QVariant& price)
{
    if (IsNull(price) || price.toString().isEmpty())
        return {};
    // The fixed four decimals guarantee a point in the text, so the loop below stops there and can
    // not eat zeros of the whole part: 1200 becomes 1200.0000, then "1200." and at last 1200,
    // while 1250.5 ends as 1250.5.
    QString text = QString::number(price.toDouble(), 'f', 4);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    // A tiny negative such as -0.00001 rounds to -0.0000 and is trimmed to -0, which goes out as a
    // plain 0.
    return text == u"-0"_s ? u"0"_s : text;
}

QString locationElements(qint32 location)
{
    const LocationCatalogue& locations = LocList();
    return MakeXMLElement(u"countryid"_s, locations.GetCountryID(location))
        + MakeXMLElement(u"regionid"_s, locations.GetRegionID(location))
        + MakeXMLElement(u"cityid"_s, locations.GetCityID(location))
        + MakeXMLElement(u"territoryid"_s, locations.GetTerritoryID(location));
}

// Null reads as 0, so a missing value needs no test of its own at the call.
qint32 toInt(const QVariant& v)
{
    return IsNull(v) ? 0 : qint32(v.toLongLong());
}

} // namespace

// Only the first ten characters are parsed, so a time after the day is dropped. Text that is no
// ISO date comes back as it is stored, and null gives an empty text.
QString PublishItem::PostDateText(const QVariant& stored)
{
    if (IsNull(stored))
        return {};
    const QString text = stored.toString();
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    return day.isValid() ? day.toString(u"dd/MM/yy"_s) : text;
}

QString PublishItem::Title(const QString& Lang) const
{
    return GetXMLValue(m_title, Lang, ValueKind::Text).toString();
}

QString PublishItem::Text(const QString& Lang) const
{
    return GetXMLValue(m_text, Lang, ValueKind::Text).toString();
}

QString PublishItem::EstateSelect()
{
    // From the estates, so that an advertisement whose estate is gone gives no row; the picture and
    // the promotion hang on the advertisement, as an estate without one has neither.
    return u"SELECT estates.est_id AS est_id, estates.est_code AS est_code, estates.est_scope AS est_scope, "
           "estates.est_type AS est_type, est_advertise.est_id AS adv_est_id, est_advertise.adv_title AS adv_title, "
           "est_advertise.adv_text AS adv_text, est_advertise.adv_postaction AS adv_postaction, "
           "est_advertise.adv_lastpost AS adv_lastpost, est_promotions.on_first_page AS on_first_page, "
           "est_promotions.on_all_pages AS on_all_pages, est_promotions.prom_postaction AS prom_postaction, "
           "(SELECT img_name FROM estate_basicimages b WHERE b.est_id = est_advertise.est_id LIMIT 1) AS img_name "
           "FROM estates LEFT JOIN est_advertise ON est_advertise.est_id = estates.est_id "
           "LEFT JOIN est_promotions ON est_promotions.est_id = est_advertise.est_id "_s;
}

// The record must stand on a row. OnListStart and OnListEnd are not part of the row and keep what
// they had.
void PublishItem::FillFromEstateRow(const Recordset& rs)
{
    ID = ColumnLong(rs, u"est_id"_s);
    ItemType = WebTable::Objects;
    WebAction = PostState::None;
    Code = ColumnText(rs, u"est_code"_s);
    m_title = NullToEmpty(rs.Fields(u"adv_title"_s));
    m_text = NullToEmpty(rs.Fields(u"adv_text"_s));
    BasicImage = ColumnText(rs, u"img_name"_s);
    PostDate = PostDateText(rs.Fields(u"adv_lastpost"_s));
    ScopeID = ColumnLong(rs, u"est_scope"_s);
    typeID = ColumnLong(rs, u"est_type"_s);
    AdvPostAction = PostStateOf(ColumnLong(rs, u"adv_postaction"_s));
    OnFirstPage = ToBool(rs.Fields(u"on_first_page"_s));
    OnAllPages = ToBool(rs.Fields(u"on_all_pages"_s));
    PromPostAction = PostStateOf(ColumnLong(rs, u"prom_postaction"_s));
    HasGreekText = hasGreekText(m_text);
    // A reload with the same picture keeps the thumbnail already made; only another file name
    // makes image() build it again.
    if (BasicImage != m_thumbOf)
        m_thumbMade = false;
}

// When the estate is gone the result is false, with ID, ItemType and WebAction already set and the
// other members as they were.
bool PublishItem::LoadEstate(qint32 estID)
{
    ID = estID;
    WebAction = PostState::None;
    ItemType = WebTable::Objects;
    auto rs = dbMain->OpenRecordset(EstateSelect() + u"WHERE estates.est_id = ?"_s, {estID});
    if (rs->isEOF())
        return false;
    FillFromEstateRow(*rs);
    return true;
}

// The inner join gives no row for a request without an advertisement, unlike the estates' select,
// which still gives the estate.
QString PublishItem::RequestSelect()
{
    return u"SELECT requests.req_id AS req_id, requests.req_code AS req_code, requests.req_scope AS req_scope, "
           "requests.req_type1 AS req_type1, req_advertise.adv_text AS adv_text, "
           "req_advertise.adv_postaction AS adv_postaction, req_advertise.adv_lastpost AS adv_lastpost "
           "FROM req_advertise INNER JOIN requests ON req_advertise.req_id = requests.req_id "_s;
}

void PublishItem::FillFromRequestRow(const Recordset& rs)
{
    ID = ColumnLong(rs, u"req_id"_s);
    ItemType = WebTable::Requests;
    WebAction = PostState::None;
    Code = ColumnText(rs, u"req_code"_s);
    ScopeID = ColumnLong(rs, u"req_scope"_s);
    typeID = ColumnLong(rs, u"req_type1"_s);
    m_text = NullToEmpty(rs.Fields(u"adv_text"_s));
    AdvPostAction = PostStateOf(ColumnLong(rs, u"adv_postaction"_s));
    PromPostAction = PostState::None;
    HasGreekText = hasGreekText(m_text);
    PostDate = PostDateText(rs.Fields(u"adv_lastpost"_s));
}

// Without a row only ID, ItemType and WebAction are set, and the caller is not told.
void PublishItem::LoadRequest(qint32 reqID)
{
    ID = reqID;
    ItemType = WebTable::Requests;
    WebAction = PostState::None;
    auto rs = dbMain->OpenRecordset(RequestSelect() + u"WHERE requests.req_id = ?"_s, {reqID});
    if (!rs->isEOF())
        FillFromRequestRow(*rs);
}

const QImage& PublishItem::image()
{
    if (!m_thumbMade) {
        // Set before the thumbnail is made, so an empty or unreadable picture is tried once and
        // not at each call.
        m_thumbMade = true;
        m_thumbOf = BasicImage;
        m_image = BasicImage.isEmpty() ? QImage() : ImageConverter::CreateThumb(settings().PhotosFolder + BasicImage);
    }
    return m_image;
}

QString PublishItem::GetEstateChunk() const
{
    // An explicit Update goes out even when the advertisement has nothing pending. The chunk
    // carries WebAction as its action, not AdvPostAction, which only decides whether there is a
    // chunk.
    if (!IsPostPending(AdvPostAction) && WebAction != PostState::Update)
        return {};
    auto rs = dbMain->OpenRecordset(u"SELECT est_sm, est_location, est_scopeprice FROM estates WHERE est_id=?"_s, {ID});
    QVariant sm, price;
    qint32 location = 0;
    if (!rs->isEOF()) {
        sm = rs->Fields(u"est_sm"_s);
        price = rs->Fields(u"est_scopeprice"_s);
        location = ColumnLong(*rs, u"est_location"_s);
    }
    const ScopeItemPtr scope = ScopeList().List(u"ID"_s + QString::number(ScopeID));
    // A scope not in the list falls back to the object type of a fresh ScopeItem.
    const int objType = scope ? scope->objType : ScopeItem().objType;

    QString fields;
    auto values = dbMain->OpenRecordset(
        u"SELECT type_fields.field_id, type_fields.field_type, type_values.field_value "
        "FROM type_fields INNER JOIN type_values ON type_fields.field_id = type_values.field_id "
        "WHERE type_values.estate_id = ? AND type_fields.field_web <> 0"_s,
        {ID});
    for (; !values->isEOF(); values->MoveNext()) {
        const QString stored = NullToEmpty(values->Fields(u"field_value"_s)).toString();
        QString value;
        // Fields of type 1 are stored as -1 when set and go out as 1; anything else, an empty
        // value too, goes as 0. In other types a comma becomes a point, so 12,5 goes as 12.5.
        if (ColumnLong(*values, u"field_type"_s) == 1)
            value = stored == u"-1"_s ? u"1"_s : u"0"_s;
        else
            value = QString(stored).replace(u',', u'.');
        fields += MakeXMLElement(u"fdata"_s, MakeXMLElement(u"fid"_s, values->Fields(u"field_id"_s))
                                                  + MakeXMLElementEscaped(u"fvalue"_s, value));
    }

    // In the order element OnListEnd wins: with both flags set it is 2, with OnListStart alone 1,
    // with neither 0.
    const QString data = MakeXMLElement(u"id"_s, ID) + MakeXMLElementEscaped(u"officeid"_s, Code)
        + MakeXMLElement(u"typeid"_s, typeID) + MakeXMLElement(u"scopeid"_s, ScopeID) + locationElements(location)
        + MakeXMLElement(u"sm"_s, wholeArea(sm)) + MakeXMLElement(u"price"_s, plainPrice(price))
        + MakeXMLElement(u"advert"_s, MakeLangXML2(m_title, m_text)) + MakeXMLElement(u"objtype"_s, objType)
        + MakeXMLElement(u"order"_s, OnListEnd ? 2 : (OnListStart ? 1 : 0)) + MakeXMLElement(u"fields"_s, fields);
    return MakeChunk(WebTable::Objects, WebAction, data);
}

// Follows GetEstateChunk in when it sends and in the order element, but has neither an object type
// nor extra fields, and its advert is built from the text alone, without a title.
QString PublishItem::GetRequestChunk() const
{
    if (!IsPostPending(AdvPostAction) && WebAction != PostState::Update)
        return {};
    auto rs = dbMain->OpenRecordset(u"SELECT req_fromsm, req_location1, req_price FROM requests WHERE req_id=?"_s, {ID});
    QVariant sm, price;
    qint32 location = 0;
    if (!rs->isEOF()) {
        sm = rs->Fields(u"req_fromsm"_s);
        price = rs->Fields(u"req_price"_s);
        location = ColumnLong(*rs, u"req_location1"_s);
    }
    const QString data = MakeXMLElement(u"id"_s, ID) + MakeXMLElementEscaped(u"officeid"_s, Code)
        + MakeXMLElement(u"typeid"_s, typeID) + MakeXMLElement(u"scopeid"_s, ScopeID) + locationElements(location)
        + MakeXMLElement(u"sm"_s, wholeArea(sm)) + MakeXMLElement(u"price"_s, plainPrice(price))
        + MakeXMLElement(u"advert"_s, MakeLangXML(m_text))
        + MakeXMLElement(u"order"_s, OnListEnd ? 2 : (OnListStart ? 1 : 0));
    return MakeChunk(WebTable::Requests, WebAction, data);
}

QString PublishItem::GetPromotionChunk() const
{
    // A pending advertisement takes its promotion along even when the promotion itself has not
    // changed.
    if (!IsPostPending(PromPostAction) && !IsPostPending(AdvPostAction))
        return {};
    // With both flags off there is nothing to add; taking a promotion off goes through the
    // removed_items row that SavePromotion queues.
    if (!OnFirstPage && !OnAllPages)
        return {};
    // The action is Add even for a promotion already stored as Update. An infirst of 0 therefore
    // means a promotion on all pages only.
    return MakeChunk(WebTable::Promotions, PostState::Add, MakeXMLElement(u"id"_s, ID) + MakeXMLElement(u"infirst"_s, OnFirstPage ? 1 : 0));
}

void PublishItem::SavePromotion()
{
    bool found = false;
    const QVariant state = dbMain->Scalar(u"SELECT prom_postaction FROM est_promotions WHERE est_id=?"_s, {ID}, &found);
    Transaction t(*dbMain);
    if (OnFirstPage || OnAllPages) {
        if (found)
            dbMain->Execute(u"UPDATE est_promotions SET on_first_page=?, on_all_pages=?, prom_postaction=? WHERE est_id=?"_s,
                            {OnFirstPage ? 1 : 0, OnAllPages ? 1 : 0, StoredPost(PostState::Update), ID});
        else
            dbMain->Execute(u"INSERT INTO est_promotions (est_id, on_first_page, on_all_pages, prom_postaction) "
                            "VALUES (?, ?, ?, ?)"_s,
                            {ID, OnFirstPage ? 1 : 0, OnAllPages ? 1 : 0, StoredPost(PostState::Add)});
        // A removal queued earlier is dropped, or it would still stand against the promotion just
        // chosen. Only the promotion's entry goes; one for the estate itself has another
        // item_type.
        dbUser->Execute(u"DELETE FROM removed_items WHERE item_id=? AND item_type=?"_s, {ID, StoredTable(WebTable::Promotions)});
        t.Commit();
        // Changed only after the commit, so a save that fails leaves the member as it was.
        PromPostAction = found ? PostState::Update : PostState::Add;
        return;
    }
    // Neither stored nor wanted: nothing has been written, so leaving without a commit loses
    // nothing.
    if (!found)
        return;
    // A promotion still at 1 never reached the site: nothing to take off it.
    if (PostStateOf(toInt(state)) != PostState::Add) {
        // Looked up first so that the same promotion is not queued for removal twice.
        bool queued = false;
        dbUser->Scalar(u"SELECT item_id FROM removed_items WHERE item_id=? AND item_type=?"_s, {ID, StoredTable(WebTable::Promotions)}, &queued);
        if (!queued)
            dbUser->Execute(u"INSERT INTO removed_items (item_id, item_type) VALUES (?, ?)"_s, {ID, StoredTable(WebTable::Promotions)});
    }
    dbMain->Execute(u"DELETE FROM est_promotions WHERE est_id=?"_s, {ID});
    t.Commit();
}
