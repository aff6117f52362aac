#include "core/User.h"
#include "core/AppState.h"
#include "core/LoginDialog.h"
#include "core/Databases.h"
#include "core/WindowHelpers.h"
#include "platform/DatabaseErrorText.h"
#include "platform/MsgBox.h"
#include "platform/WindowRegistry.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QWidget>

User CurrentUser;

namespace {

constexpr int HashIterations = 100000;
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;

const QString userColumns = QStringLiteral(
    "user_id, user_name, user_pass, user_isadmin, user_viewobjects, user_alterobjects, user_canpublish, "
    "clients_view, history_view, user_default");

bool rightAt(const QString& rights, int position)
{
    return rights.size() >= position && rights.at(position - 1) == QLatin1Char('1');
}

// The database is open but the users can not be read (locked by another station, a damaged file):
// no one is let in unchecked; the user may try again.
bool retryAfterReadError(const DatabaseError& e)
{
    return MsgBox(QStringLiteral("Δεν ήταν δυνατή η ανάγνωση των χρηστών από τη βάση δεδομένων.\n") + DescribeForUser(e),
                  MsgIcon::Critical, MsgButtons::RetryCancel)
        == MsgResult::Retry;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              KeyBytes);
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

static const char* const HoldsLogout = "holdsLogout";

void HoldLogoutWhileOpen(QWidget* window)
{
    window->setProperty(HoldsLogout, true);
}

QString HashPassword(const QString& password)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), SaltBytes / int(sizeof(quint32)));
    return QStringLiteral("pbkdf2$%1$%2$%3")
        .arg(HashIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(password, salt, HashIterations).toHex()));
}

bool VerifyPassword(const QVariant& stored, const QString& typed)
{
    const QString text = NullToEmpty(stored).toString();
    if (text.isEmpty())
        return typed.isEmpty();
    if (typed.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray hash = QByteArray::fromHex(parts[3].toLatin1());
    if (salt.isEmpty() || hash.size() != KeyBytes)
        return false;
    return sameBytes(derive(typed, salt, iterations), hash);
}

void User::fill(const Recordset& rs)
{
    ID = qint32(NullToZero(rs.Fields(QStringLiteral("user_id"))));
    UserName = NullToEmpty(rs.Fields(QStringLiteral("user_name"))).toString();
    IsAdmin = ToBool(rs.Fields(QStringLiteral("user_isadmin")));
    ViewObjects = NullToEmpty(rs.Fields(QStringLiteral("user_viewobjects"))).toString();
    AlterObjects = NullToEmpty(rs.Fields(QStringLiteral("user_alterobjects"))).toString();
    CanPublish = ToBool(rs.Fields(QStringLiteral("user_canpublish")));
    VIEW_CLIENTS = ToBool(rs.Fields(QStringLiteral("clients_view")));
    VIEW_HISTORY = ToBool(rs.Fields(QStringLiteral("history_view")));
    IsDefault = ToBool(rs.Fields(QStringLiteral("user_default")));
}

bool User::LoginDefault()
{
    if (DBUnavailable || !dbMain) {
        // Only the options dialog can be reached without a database; it needs an administrator.
        ID = 1;
        UserName = QStringLiteral("Άγνωστος");
        IsAdmin = true;
        CanPublish = false;
        return true;
    }
    for (;;) {
        try {
            auto rs = dbMain->OpenRecordset(
                QStringLiteral("SELECT %1 FROM users WHERE user_default<>0 ORDER BY user_id").arg(userColumns));
            if (rs->isEOF())
                break;
            fill(*rs);
            return true;
        } catch (const DatabaseError& e) {
            if (!retryAfterReadError(e))
                return false;
        }
    }
    return Login();
}

bool User::Login()
{
    if (!dbMain)
        return false;   // no user can be checked without the database
    for (;;) {
        const std::optional<LoginInput> typed = LoginDialog::Login();
        if (!typed)
            return false;
        try {
            // Equality without regard to case, never a pattern: "*" or a quote is just a name.
            auto rs = dbMain->OpenRecordset(
                QStringLiteral("SELECT %1 FROM users WHERE user_name = ? COLLATE GREEKCI ORDER BY user_id").arg(userColumns),
                {typed->name});
            for (; !rs->isEOF(); rs->MoveNext()) {
                if (VerifyPassword(rs->Fields(QStringLiteral("user_pass")), typed->password)) {
                    fill(*rs);
                    return true;
                }
            }
        } catch (const DatabaseError& e) {
            if (!retryAfterReadError(e))
                return false;
            continue;
        }
        MsgBox(QStringLiteral("Ο χρήστης δεν βρέθηκε ή ο κωδικός πρόσβασης δεν είναι σωστός."), MsgIcon::Warning);
    }
}

bool User::ModifyEstates() const
{
    return rightAt(AlterObjects, 1);
}

bool User::ViewEstates() const
{
    return rightAt(ViewObjects, 1);
}

bool User::ViewRequests() const
{
    return rightAt(ViewObjects, 2);
}

bool User::CanLogout() const
{
    return LogoutBlockers().isEmpty();
}

QStringList User::LogoutBlockers() const
{
    QStringList titles;
    for (QWidget* window : WindowRegistry::Windows())
        if (window->property(HoldsLogout).toBool())
            titles << window->windowTitle();
    return titles;
}
