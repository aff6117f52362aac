/*
 * Shows which programs work on an office's database, using PostgreSQL session advisory locks and
 * the names connections give themselves in application_name. AnnounceOnServer passes through the
 * shared Gate and then keeps a shared Presence lock on its connection; RunningOnServer finds the
 * holders of Presence by joining pg_locks to pg_stat_activity. A ServerGate takes Gate
 * exclusively, so newcomers wait there during a move or restore, and its connection's name tells
 * them whose work it is.
 */
#include "platform/engines/ServerPresence.h"
#include "platform/engines/Database.h"

#include <QRegularExpression>
#include <QThread>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// The advisory locks of the program's presence: another class than the schemas' write locks.
const QString Presence = QStringLiteral("1330795074, 1");
const QString Gate = QStringLiteral("1330795074, 2");

// The server keeps printable ASCII of an application name, at most 63 bytes.
QString namePart(const QString& part)
{
    QString safe = part;
    // A slash inside a part becomes an underscore as well, since readers split the whole name at
    // slashes and expect four parts: "a/b c" becomes "a_b_c".
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return safe.left(20);
}

// "program/station/user/process": how a connection names itself to the others.
QString applicationName(const QString& program, const QString& station = {})
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(namePart(program), namePart(station.isEmpty() ? ThisStation() : station), namePart(ThisUser()))
        .arg(::getpid());
}

// How a gate's holder names its work in its connection's name, where the program's name stands.
QString workName(GateWork work)
{
    return work == GateWork::Move ? QStringLiteral("Orvalis-move") : QStringLiteral("Orvalis-restore");
}

// What holds the gate of the database of `db`, as its connection named itself (ServerGate);
// empty when nobody does or it named itself otherwise.
QString gateHolder(Database& db)
{
    // The two numbers of an advisory lock appear in pg_locks as classid and objid. ExclusiveLock
    // picks out the gate's holder from programs that pass it shared, and the database condition is
    // needed because pg_locks covers the whole server.
    const QString name = db.Scalar(QStringLiteral("SELECT a.application_name FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                                  "WHERE l.locktype = 'advisory' AND l.granted AND l.mode = 'ExclusiveLock' "
                                                  "AND l.classid = 1330795074 AND l.objid = 2 "
                                                  "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                                                  "LIMIT 1"))
                             .toString();
    const QStringList parts = name.split(QLatin1Char('/'));
    // With no holder the name is empty and splits into a single part, so that case ends here too.
    if (parts.size() != 4)
        return QString();
    for (const GateWork work : {GateWork::Move, GateWork::Restore})
        if (parts.at(0) == workName(work))
            return GateHolderText(work, parts.at(1), parts.at(2));
    return QString();
}

} // namespace

QString ServerGateHolder(Database& db)
{
    return gateHolder(db);
}

void AnnounceOnServer(Database& db, const QString& program, const QString& station, const std::function<bool(const QString& holder)>& waiting)
{
    // The name is set before any lock is taken, so whoever finds the lock can already read it;
    // false makes the setting last for the session instead of the transaction.
    db.Scalar(QStringLiteral("SELECT set_config('application_name', ?, false)"), {applicationName(program, station)});
    if (!waiting) {
        db.Scalar(QStringLiteral("SELECT pg_advisory_lock_shared(%1)").arg(Gate));
    } else {
        // Trying every 100 ms instead of blocking in the server lets the callback run between
        // tries, learn the holder and end the wait by returning false.
        while (!ToBool(db.Scalar(QStringLiteral("SELECT pg_try_advisory_lock_shared(%1)").arg(Gate)))) {
            if (!waiting(gateHolder(db)))
                throw DatabaseError(SQLITE_BUSY, QStringLiteral("the wait for a move or a restore of the office was given up"));
            QThread::msleep(100);
        }
    }
    // Presence is taken while Gate is still held shared. Released first, Gate could be taken
    // exclusively in between, and its holder would not see this program in RunningOnServer.
    db.Scalar(QStringLiteral("SELECT pg_advisory_lock_shared(%1)").arg(Presence));
    db.Scalar(QStringLiteral("SELECT pg_advisory_unlock_shared(%1)").arg(Gate));
}

QList<RunningProgram> RunningOnServer(Database& db)
{
    const auto rs = db.OpenRecordset(
        QStringLiteral("SELECT a.application_name, a.usename, a.client_addr::text FROM pg_locks l "
                       "JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.granted "
                       "AND l.classid = 1330795074 AND l.objid = 1 AND l.pid <> pg_backend_pid() "
                       "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) ORDER BY l.pid"));
    const QString own = QStringLiteral("/%1/%2/%3").arg(namePart(ThisStation()), namePart(ThisUser())).arg(::getpid());
    QList<RunningProgram> found;
    for (const QVariantList& row : rs->rows()) {
        const QString application = row.at(0).toString();
        if (application.endsWith(own))
            continue;
        const QStringList parts = application.split(QLatin1Char('/'));
        RunningProgram p;
        if (parts.size() == 4) {
            p.program = parts.at(0);
            p.station = parts.at(1);
            p.user = parts.at(2);
        } else {
            p.program = application;
            // client_addr is null for a connection over a Unix socket, so the application name
            // stands in for the station.
            p.station = IsNull(row.at(2)) ? application : row.at(2).toString();
            p.user = row.at(1).toString();
        }
        p.file = application;
        found << p;
    }
    return found;
}

ServerGate::ServerGate(Database& db, GateWork work) : m_db(db)
{
    // The try returns at once, false while another session holds Gate, shared or exclusive; the
    // connection then keeps its name and the destructor unlocks nothing.
    m_held = ToBool(db.Scalar(QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(Gate)));
    if (m_held)
        db.Scalar(QStringLiteral("SELECT set_config('application_name', ?, false)"), {applicationName(workName(work))});
}

ServerGate::~ServerGate()
{
    if (!m_held)
        return;
    // On a connection that is gone the lock went with it.
    m_db.SetBack([this] { m_db.Scalar(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(Gate)); });
}
