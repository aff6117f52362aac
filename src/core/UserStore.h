#pragma once
// The users table as the user editor and the options' user list see it: every user, not only the
// one logged in (that is User's work).

#include <QList>
#include <QString>
#include <optional>

struct UserRow
{
    qint32 ID = 0;
    QString UserName;
    bool HasPassword = false;
    bool IsAdmin = false;
    QString ViewObjects;
    QString AlterObjects;
    bool CanPublish = false;
    bool ViewClients = false;
    bool ViewHistory = false;
    bool IsDefault = false;
};

class UserStore
{
public:
    // Every user by name; none while the databases are unavailable.
    static QList<UserRow> All();
    // Nothing when the user is gone.
    static std::optional<UserRow> Load(qint32 id);
    // Whether another user than exceptId has the name, compared as the login compares it; never the
    // name exceptId has now, exactly.
    static bool NameTaken(const QString& name, qint32 exceptId);
    // Writes the user's row, adding it when id names none; the stored password is kept when
    // password holds nothing, removed when it is "", else replaced by the new one's hash. The
    // id of the row.
    static qint32 Save(qint32 id, const UserRow& row, const std::optional<QString>& password);
    // The user that logs in without the login dialog; 0 for none.
    static void SetDefault(qint32 id);
    // The estates, requests and partner agents the user owns.
    static qint64 CountOwned(qint32 id);
    // Removes the user; what he owned goes to heir first (0 when he owned nothing), in the same
    // transaction over both files.
    static void Remove(qint32 id, qint32 heir);
};
