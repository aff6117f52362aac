#pragma once
// The logged-in user and the rights every window asks about before it shows or changes another
// user's records. No password is kept in memory: the login checks it against the stored hash.

#include <QString>
#include <QStringList>

class QWidget;

class Recordset;

class User
{
public:
    qint32 ID = 0;
    QString UserName;
    bool IsAdmin = false;
    bool CanPublish = false;
    bool IsDefault = false;
    bool VIEW_CLIENTS = false;
    bool VIEW_HISTORY = false;

    // The default user, without a dialog; else Login(). False ends the program.
    bool LoginDefault();
    // The login dialog until a user matches (true) or it is cancelled (false, nothing changes).
    bool Login();
    bool ModifyEstates() const;
    bool ViewEstates() const;
    bool ViewRequests() const;
    // False while a window is open that holds records shown by this user's rights (marked by
    // HoldLogoutWhileOpen).
    bool CanLogout() const;
    // The titles of those windows, in the order they were opened.
    QStringList LogoutBlockers() const;

private:
    void fill(const Recordset& rs);
    void tellOfLikeNames() const;

    QString ViewObjects = QStringLiteral("000");
    QString AlterObjects = QStringLiteral("000");
};

extern User CurrentUser;

// The work factor new passwords are hashed with. Each stored hash carries its own, so hashes made
// with a smaller one still verify, and are made anew at the user's next login.
constexpr int PasswordIterations = 600000;

// The work factor in force: PasswordIterations, unless a test lowered it for its fixtures' users,
// whose every login would otherwise cost a second under the sanitizers (SetPasswordWorkFactor).
// Nothing outside a test sets it.
int PasswordWorkFactor();
void SetPasswordWorkFactor(int iterations);

// The text stored in user_pass: "pbkdf2$<iterations>$<salt hex>$<hash hex>", salted PBKDF2-SHA256,
// made with the work factor in force unless one is given.
QString HashPassword(const QString& password);
QString HashPassword(const QString& password, int iterations);
// A Null or empty stored value means "no password": only an empty typed password matches it.
bool VerifyPassword(const QVariant& stored, const QString& typed);
// A stored hash made with less work than new ones get.
bool PasswordNeedsRehash(const QVariant& stored);

// A user name as the login compares it: without regard to letter case, Greek accents and final
// sigma, or blanks around it (Greek capitals carry no accents, so "ΕΛΕΝΗ" is "Ελένη").
QString UserNameKey(const QString& name);
// The users whose names UserNameKey can not tell apart (Ελένη, Ελενη), which an earlier version let
// an office make: each group's names in the order they were made; none when every name is its own.
// An administrator is told of them at each login until one of each group is renamed. Raises
// DatabaseError.
QList<QStringList> LikeUserNames();

// Marks a window that shows records by the logged-in user's rights: while it is open no other user
// may log in, as the next user must not see them. Each such window marks itself, so the check needs
// to know none of them.
void HoldLogoutWhileOpen(QWidget* window);

// Marks a window that shows no records and keeps the run going (the main window, the change
// poller): the logout leaves it open.
void OutliveLogout(QWidget* window);

// Closes, newest first, every window the program has but those, so the next user finds nothing
// chosen by the rights of the last one. A window is closed unless it says otherwise, so a new one can
// not be forgotten. The titles of those that refused to close (the user kept unsaved work): the
// logout waits for them.
QStringList CloseForLogout();
