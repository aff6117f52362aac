/*
 * Reads and writes the users table and moves a removed user's records to an heir. rowOf turns a
 * record into a UserRow for All and Load; Save goes the other way. All returns an empty list
 * without a database, while the other functions use dbMain unchecked and need it open. Coworkers
 * are reached through dbUser, so CountOwned, and Remove with an heir, need that too. Database
 * errors are not caught here.
 */
#include "core/UserStore.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/User.h"
#include "core/Settings.h"

using namespace Qt::Literals::StringLiterals;

namespace {

UserRow rowOf(const Recordset& rs)
{
    UserRow row;
    row.ID = qint32(NullToZero(rs.Fields(u"user_id"_s)));
    row.UserName = NullToEmpty(rs.Fields(u"user_name"_s)).toString();
    // The stored hash goes no further than this: the row tells only whether there is one.
    row.HasPassword = !NullToEmpty(rs.Fields(u"user_pass"_s)).toString().isEmpty();
    row.IsAdmin = ToBool(rs.Fields(u"user_isadmin"_s));
    row.ViewObjects = NullToEmpty(rs.Fields(u"user_viewobjects"_s)).toString();
    row.AlterObjects = NullToEmpty(rs.Fields(u"user_alterobjects"_s)).toString();
    row.CanPublish = ToBool(rs.Fields(u"user_canpublish"_s));
    row.ViewClients = ToBool(rs.Fields(u"clients_view"_s));
    row.ViewHistory = ToBool(rs.Fields(u"history_view"_s));
    row.IsDefault = ToBool(rs.Fields(u"user_default"_s));
    return row;
}

} // namespace

QList<UserRow> UserStore::All()
{
    QList<UserRow> users;
    if (!dbMain || settings().DBUnavailable)
        return users;
    for (auto rs = dbMain->OpenRecordset(u"SELECT * FROM users ORDER BY user_name NULLS FIRST, user_id"_s); !rs->isEOF(); rs->MoveNext())
        users.append(rowOf(*rs));
    return users;
}

std::optional<UserRow> UserStore::Load(qint32 id)
{
    auto rs = dbMain->OpenRecordset(u"SELECT * FROM users WHERE user_id=?"_s, {id});
    if (rs->isEOF())
        return std::nullopt;
    return rowOf(*rs);
}

bool UserStore::NameTaken(const QString& name, qint32 exceptId)
{
    // A name an earlier version let a user have beside a like one stays his until it is changed: the
    // administrator edits his rights without first being made to rename him.
    if (const QVariant own = dbMain->Scalar(u"SELECT user_name FROM users WHERE user_id = ?"_s, {exceptId});
        !own.isNull() && own.toString().trimmed() == name.trimmed())
        return false;
    // Names are compared by key, not by spelling: beside Ελένη, a new ΕΛΕΝΗ is refused.
    const QString key = UserNameKey(name);
    for (auto rs = dbMain->OpenRecordset(u"SELECT user_name FROM users WHERE user_id <> ?"_s, {exceptId}); !rs->isEOF();
         rs->MoveNext())
        if (UserNameKey(NullToEmpty(rs->Fields(0)).toString()) == key)
            return true;
    return false;
}

qint32 UserStore::Save(qint32 id, const UserRow& row, const std::optional<QString>& password)
{
    auto rs = dbMain->OpenRecordset(u"SELECT * FROM users WHERE user_id=?"_s, {id}, RecordsetType::Dynaset);
    // The missing row, not the id, decides for an insert, so an id whose row was removed adds a
    // user too.
    const bool adding = rs->isEOF();
    if (adding)
        rs->AddNew();
    else
        rs->Edit();
    rs->SetField(u"user_name"_s, row.UserName);
    // Without a value the column is left alone. An empty text is stored as Null, which
    // VerifyPassword takes as "no password"; other text is stored as a new hash.
    if (password)
        rs->SetField(u"user_pass"_s, password->isEmpty() ? QVariant() : QVariant(HashPassword(*password)));
    rs->SetField(u"user_isadmin"_s, row.IsAdmin ? 1 : 0);
    rs->SetField(u"user_alterobjects"_s, row.AlterObjects);
    rs->SetField(u"user_viewobjects"_s, row.ViewObjects);
    rs->SetField(u"user_canpublish"_s, row.CanPublish ? 1 : 0);
    rs->SetField(u"clients_view"_s, row.ViewClients ? 1 : 0);
    rs->SetField(u"history_view"_s, row.ViewHistory ? 1 : 0);
    rs->Update();
    return adding ? qint32(rs->LastModifiedId()) : id;
}

void UserStore::SetDefault(qint32 id)
{
    Transaction t(*dbMain);
    // Cleared for every user first, so at most one default is left. Id 0 leaves none, and
    // LoginDefault then falls back to the login dialog.
    dbMain->Execute(u"UPDATE users SET user_default=0"_s);
    if (id != 0)
        dbMain->Execute(u"UPDATE users SET user_default=1 WHERE user_id=?"_s, {id});
    t.Commit();
}

qint64 UserStore::CountOwned(qint32 id)
{
    // The same three tables that Remove hands to an heir; a table added to one belongs in the
    // other.
    return NullToZero(dbMain->Scalar(u"SELECT Count(estates.est_id) AS count_estates FROM estates WHERE estates.user_id=?"_s, {id}))
           + NullToZero(dbMain->Scalar(u"SELECT Count(requests.req_id) AS count_requests FROM requests WHERE requests.user_id=?"_s, {id}))
           + NullToZero(dbUser->Scalar(u"SELECT Count(*) AS count_coworkers FROM coworkers WHERE user_id=?"_s, {id}));
}

void UserStore::Remove(qint32 id, qint32 heir)
{
    Transaction t(*dbMain);
    // Records move before the user row goes. With heir 0 nothing moves, and records the user still
    // owns keep his id; CountOwned tells beforehand whether there are any.
    if (heir != 0) {
        dbUser->Execute(u"UPDATE coworkers SET user_id=? WHERE user_id=?"_s, {heir, id});
        dbMain->Execute(u"UPDATE estates SET user_id=? WHERE user_id=?"_s, {heir, id});
        dbMain->Execute(u"UPDATE requests SET user_id=? WHERE user_id=?"_s, {heir, id});
    }
    dbMain->Execute(u"DELETE FROM users WHERE user_id=?"_s, {id});
    t.Commit();
}
