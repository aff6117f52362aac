#include "core/User.h"
#include "core/AppState.h"
#include "core/LoginDialog.h"
#include "core/Databases.h"
#include "core/WindowHelpers.h"
#include "core/Settings.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QApplication>
#include <QMap>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <openssl/evp.h>

#include <optional>
#include <vector>

User CurrentUser;

namespace {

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
    // A damaged file is not read by trying again: the restore is offered, as at the start.
    if (IsDamage(e)) {
        TellDatabaseError(QStringLiteral("Δεν ήταν δυνατή η ανάγνωση των χρηστών από τη βάση δεδομένων.\n"), e);
        return false;
    }
    return MsgBox(QStringLiteral("Δεν ήταν δυνατή η ανάγνωση των χρηστών από τη βάση δεδομένων.\n") + DescribeForUser(e),
                  MsgIcon::Critical, MsgButtons::RetryCancel, {}, MsgKind::Harmless)
        == MsgResult::Retry;
}

// OpenSSL's PBKDF2 takes a quarter of the time Qt's does for the same bytes, so the work factor can
// be today's and a login still stay well under half a second.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(KeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), KeyBytes, reinterpret_cast<unsigned char*>(key.data()))
        == 1)
        return key;
    // Only memory running out stops it; the slower way gives the same bytes.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, utf8, salt, iterations, KeyBytes);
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

struct StoredHash
{
    int iterations = 0;
    QByteArray salt, hash;
};

// Nothing for a value that is no hash of ours: it matches no password.
std::optional<StoredHash> parseHash(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2"))
        return std::nullopt;
    bool ok = false;
    StoredHash h;
    h.iterations = parts[1].toInt(&ok);
    h.salt = QByteArray::fromHex(parts[2].toLatin1());
    h.hash = QByteArray::fromHex(parts[3].toLatin1());
    if (!ok || h.iterations < 1 || h.salt.isEmpty() || h.hash.size() != KeyBytes)
        return std::nullopt;
    return h;
}

// The old hash still lets the user in: a station that can not write now (another one holds the
// file) makes the new hash at a later login.
void upgradeHash(qint32 id, const QString& password)
{
    try {
        dbMain->Execute(QStringLiteral("UPDATE users SET user_pass=? WHERE user_id=?"), {HashPassword(password), id});
    } catch (const DatabaseError&) {
    }
}

} // namespace

static const char* const HoldsLogout = "holdsLogout";
static const char* const OutlivesLogout = "outlivesLogout";

void HoldLogoutWhileOpen(QWidget* window)
{
    window->setProperty(HoldsLogout, true);
}

void OutliveLogout(QWidget* window)
{
    window->setProperty(OutlivesLogout, true);
}

namespace {
int passwordWorkFactor = PasswordIterations;
}

int PasswordWorkFactor()
{
    return passwordWorkFactor;
}

void SetPasswordWorkFactor(int iterations)
{
    passwordWorkFactor = iterations;
}

QString HashPassword(const QString& password)
{
    return HashPassword(password, passwordWorkFactor);
}

QString HashPassword(const QString& password, int iterations)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), SaltBytes / int(sizeof(quint32)));
    return QStringLiteral("pbkdf2$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(password, salt, iterations).toHex()));
}

bool VerifyPassword(const QVariant& stored, const QString& typed)
{
    const QString text = NullToEmpty(stored).toString();
    if (text.isEmpty())
        return typed.isEmpty();
    if (typed.isEmpty())
        return false;
    const std::optional<StoredHash> h = parseHash(text);
    return h && sameBytes(derive(typed, h->salt, h->iterations), h->hash);
}

bool PasswordNeedsRehash(const QVariant& stored)
{
    const std::optional<StoredHash> h = parseHash(NullToEmpty(stored).toString());
    return h && h->iterations < passwordWorkFactor;
}

QString UserNameKey(const QString& name)
{
    // Decomposed, the tonos and the dialytika are marks of their own; case folding turns a final
    // sigma into the plain one.
    QString key = name.trimmed().normalized(QString::NormalizationForm_D);
    key.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return key.toCaseFolded();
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
    if (settings().DBUnavailable || !dbMain) {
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
            tellOfLikeNames();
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
            // Compared in C++, never as a pattern: "*" or a quote is just a name; the office has a
            // handful of users. An exact name wins: of two users an earlier version let differ only by
            // accents or case (Ελένη, Ελενη), each logs in by the name as it is written, whatever the
            // other's password.
            const QString key = UserNameKey(typed->name);
            struct Alike
            {
                qint32 id;
                bool exact;
                QVariant stored;
            };
            std::vector<Alike> alike;
            bool exactFound = false;
            auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT user_id, user_name, user_pass FROM users ORDER BY user_id"));
            for (; !rs->isEOF(); rs->MoveNext()) {
                const QString name = NullToEmpty(rs->Fields(QStringLiteral("user_name"))).toString();
                if (UserNameKey(name) != key)
                    continue;
                const bool exact = name.trimmed() == typed->name.trimmed();
                exactFound = exactFound || exact;
                alike.push_back({qint32(NullToZero(rs->Fields(QStringLiteral("user_id")))), exact, rs->Fields(QStringLiteral("user_pass"))});
            }
            for (const Alike& user : alike) {
                if ((exactFound && !user.exact) || !VerifyPassword(user.stored, typed->password))
                    continue;
                auto chosen = dbMain->OpenRecordset(QStringLiteral("SELECT %1 FROM users WHERE user_id=?").arg(userColumns), {user.id});
                if (chosen->isEOF())
                    break;   // removed by another station meanwhile
                fill(*chosen);
                if (PasswordNeedsRehash(user.stored))
                    upgradeHash(ID, typed->password);
                tellOfLikeNames();
                return true;
            }
        } catch (const DatabaseError& e) {
            if (!retryAfterReadError(e))
                return false;
            continue;
        }
        MsgBox(QStringLiteral("Ο χρήστης δεν βρέθηκε ή ο κωδικός πρόσβασης δεν είναι σωστός."), MsgIcon::Warning);
    }
}

// Until the administrator renames them: each can log in meanwhile, but a name typed without its
// accents picks one of them, and people reading the lists can not tell them apart.
void User::tellOfLikeNames() const
{
    if (!IsAdmin)
        return;
    QList<QStringList> groups;
    try {
        groups = LikeUserNames();
    } catch (const DatabaseError&) {
        return;   // the login read them a moment ago; the next one tells
    }
    if (groups.isEmpty())
        return;
    QStringList lines;
    for (const QStringList& names : std::as_const(groups)) {
        QStringList quoted;
        for (const QString& name : names)
            quoted << QStringLiteral("«") + name + QStringLiteral("»");
        lines << QStringLiteral("  ") + quoted.join(QStringLiteral(", "));
    }
    MsgBox(QStringLiteral("Αυτοί οι χρήστες έχουν ονόματα που διαφέρουν μόνο στους τόνους ή στα κεφαλαία γράμματα "
                          "(τα έφτιαξε μια παλαιότερη έκδοση του προγράμματος):\n\n")
               + lines.join(u'\n')
               + QStringLiteral("\n\nΟ καθένας συνδέεται γράφοντας το όνομά του ακριβώς όπως είναι γραμμένο. Για να "
                                "ξεχωρίζουν, δώστε σε όλους εκτός από έναν άλλο όνομα: «Βοηθήματα» → «Επιλογές», σελίδα "
                                "«Ασφάλεια», επιλέξτε τον χρήστη και πατήστε «Διόρθωση»."),
           MsgIcon::Information);
}

QList<QStringList> LikeUserNames()
{
    QList<QStringList> groups;
    QMap<QString, qsizetype> groupOf;
    for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT user_name FROM users ORDER BY user_id")); !rs->isEOF();
         rs->MoveNext()) {
        const QString name = NullToEmpty(rs->Fields(0)).toString();
        const QString key = UserNameKey(name);
        if (const auto found = groupOf.constFind(key); found != groupOf.cend()) {
            groups[*found] << name;
        } else {
            groupOf.insert(key, groups.size());
            groups << QStringList{name};
        }
    }
    groups.removeIf([](const QStringList& names) { return names.size() < 2; });
    return groups;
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

QStringList CloseForLogout()
{
    // The registry's windows, then any window it does not know: a shown top-level one, or one in
    // the main window's area. A widget inside another window is no window.
    QList<QWidget*> windows = WindowRegistry::Windows();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) && !windows.contains(w))
            windows.append(w);
    }
    for (QWidget* w : QApplication::allWidgets())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && sub->widget() && !windows.contains(sub->widget()))
            windows.append(sub->widget());

    QList<QPointer<QWidget>> toClose;
    for (QWidget* w : windows) {
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        if ((w->isWindow() || sub) && !w->property(HoldsLogout).toBool() && !w->property(OutlivesLogout).toBool())
            toClose.append(sub ? static_cast<QWidget*>(sub) : w);
    }
    QStringList stayed;
    for (qsizetype i = toClose.size() - 1; i >= 0; --i) {
        // A window closed with another (its owner) is gone already.
        if (const QPointer<QWidget> frame = toClose.at(i); frame && !frame->close())
            stayed.prepend(frame->windowTitle());
    }
    return stayed;
}
