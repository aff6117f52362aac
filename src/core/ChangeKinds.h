#pragma once
// The kind of a record and the kind of a change, shared by the change notices, the LAN journal,
// the exchange queues and the hub's events; the web state of a record and the web site's tables,
// shared by the catalogues, the pictures, the adverts and web publishing. Stored as whole numbers.

#include <QtGlobal>

enum class ObjectKind : qint32 {
    Client = 1,
    Estate = 2,
    Request = 3,
    Coworker = 4,
    Scope = 10,
    Type = 11,
    TypeField = 12,
    Location = 13,
    RequestAdvert = 14,   // the id is the request's
    History = 15,
    EstateAdvert = 16,    // the id is the estate's
    Image = 17,
    Schema = 18,          // the id is the schema version a station's program brought the office to
};

enum class ChangeAction : qint32 {
    Added = 1,
    Changed = 2,
    Deleted = 3,
};

// The web state of a location, disposition, property type, type field, advertisement, promotion or
// picture (the *_postaction columns): None, Add (never posted), Update (changed since), Published (the
// site confirmed it). What one publishing run does with an item is None, Add, Update or Remove, and
// Add, Update and Remove are also the chunk's action ("add", "update", "delete").
enum class PostState : qint32 {
    None = 0,
    Add = 1,
    Update = 2,
    Remove = 3,
    Published = 4,
};

// The one conversion between a web state and the number the database, the journal and a chunk hold.
// A number the program does not know passes through unchanged, so it is written back as it was read.
constexpr qint32 StoredPost(PostState state)
{
    return qint32(state);
}
constexpr PostState PostStateOf(qint64 stored)
{
    return PostState(qint32(stored));
}

// The site's tables a publishing chunk names, and the item_type of removed_items.
enum class WebTable : qint32 {
    None = 0,         // no table the site knows
    Countries = 1,
    Regions = 2,
    Cities = 3,
    Territories = 4,
    Scopes = 5,
    Types = 6,
    TypeFields = 7,
    Images = 8,
    Objects = 9,      // estates
    Promotions = 10,
    Requests = 11,
};

// The one conversion between a web table and the number removed_items, web_posted and the
// confirmation log hold.
constexpr qint32 StoredTable(WebTable table)
{
    return qint32(table);
}
constexpr WebTable WebTableOf(qint64 stored)
{
    return WebTable(qint32(stored));
}

// A web state that the next publishing run still has to send.
constexpr bool IsPostPending(PostState state)
{
    return state == PostState::Add || state == PostState::Update;
}

// A web state whose item is, or may be, on the site: published, or changed since.
constexpr bool IsPostOnSite(PostState state)
{
    return state == PostState::Update || state == PostState::Published;
}

// What a web state becomes when its item is changed: a published item has to be sent again.
constexpr PostState PostStateAfterChange(PostState state)
{
    return state == PostState::Published ? PostState::Update : state;
}
