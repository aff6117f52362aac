#include "support/ServerCluster.h"
#include "core/Schema.h"
#include "platform/engines/Database.h"

#include <libpq-fe.h>

#include <QCollator>
#include <QCryptographicHash>
#include <QLocale>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTcpServer>
#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Role = QStringLiteral("orvalis");

QString binaryFolder()
{
    // The newest server Debian installed.
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), [&numeric](const QString& a, const QString& b) { return numeric.compare(a, b) < 0; });
    for (auto it = versions.crbegin(); it != versions.crend(); ++it)
        if (QFileInfo::exists(lib.filePath(*it + QStringLiteral("/bin/initdb"))))
            return lib.filePath(*it + QStringLiteral("/bin/"));
    throw std::runtime_error("no PostgreSQL server installed (Debian's package postgresql)");
}

// As root the server runs as "nobody": it refuses to run as root, and must not own the machine.
struct RunAs
{
    uid_t uid = 0;
    gid_t gid = 0;
    bool change = false;
};

RunAs unprivileged()
{
    RunAs r;
    if (::geteuid() != 0)
        return r;
    const passwd* pw = ::getpwnam("nobody");
    if (!pw)
        throw std::runtime_error("no user nobody to run the test server as");
    r.uid = pw->pw_uid;
    r.gid = pw->pw_gid;
    r.change = true;
    return r;
}

void prepare(QProcess& p, const RunAs& as, bool followParent, qint64 fileSizeLimit = 0)
{
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setChildProcessModifier([as, followParent, fileSizeLimit] {
        if (fileSizeLimit > 0) {
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(125);
        }
        if (as.change) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0)
                ::_exit(126);
        }
        // Set after the change of user, which clears it: the server ends with the test program.
        if (followParent)
            ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
    });
}

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// The cluster's locale: C.UTF-8 unless ORVALIS_TEST_SERVER_LOCALE names another, as a server
// installed in Greek makes its databases el_GR.UTF-8 unless told otherwise.
QString clusterLocale()
{
    const QString named = qEnvironmentVariable("ORVALIS_TEST_SERVER_LOCALE");
    return named.isEmpty() ? QStringLiteral("C.UTF-8") : named;
}

void initdb(const QString& bin, const QString& data, const RunAs& as)
{
    QProcess init;
    prepare(init, as, false);
    init.start(bin + QStringLiteral("initdb"),
               {QStringLiteral("-D"), data, QStringLiteral("-U"), Role, QStringLiteral("--auth=trust"),
                QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=") + clusterLocale(), QStringLiteral("--no-sync")});
    if (!init.waitForFinished(120000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0)
        throw std::runtime_error("initdb failed: " + init.readAll().toStdString());
}

// Starts the server of `data` and waits until it answers at `ping`; its output goes to `log`.
void startServer(QProcess& server, const QString& bin, const QStringList& args, const RunAs& as, qint64 fileSizeLimit,
                 const QString& log, const QByteArray& ping)
{
    prepare(server, as, true, fileSizeLimit);
    // The server's log goes to a file: a pipe that only the event loop empties fills up under a
    // test that makes many statements fail without going back to it, and the server then waits
    // on its log, every statement with it.
    server.setStandardOutputFile(log, QIODevice::Truncate);
    server.start(bin + QStringLiteral("postgres"), args);
    if (!server.waitForStarted(60000))
        throw std::runtime_error("the test server did not start");
    QDeadlineTimer deadline(60000);
    while (PQping(ping.constData()) != PQPING_OK) {
        if (deadline.hasExpired() || server.state() == QProcess::NotRunning) {
            QFile f(log);
            throw std::runtime_error("the test server did not answer: "
                                     + (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()).toStdString());
        }
        QThread::msleep(50);
    }
}

// A test cluster keeps nothing past its run: no waiting for the disk. A benchmark that sets
// ORVALIS_TEST_SERVER_DURABLE=1 waits for it, as an office's server does.
QStringList noDiskWaits()
{
    if (qEnvironmentVariableIntValue("ORVALIS_TEST_SERVER_DURABLE") == 1)
        return {};
    return {QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
            QStringLiteral("-c"), QStringLiteral("full_page_writes=off")};
}

// The build of the program's schema code (the core and platform libraries): a kept cluster's office
// template is the one that build makes. Empty where that code is linked into the test program itself,
// each program a build of its own: there every cluster makes its template.
QString schemaBuild()
{
    QStringList parts{qEnvironmentVariable("LC_ALL"), QLocale::system().name()};
    for (void* code : {reinterpret_cast<void*>(&CreateServerDatabase), reinterpret_cast<void*>(&Database::CreateServerSchemas)}) {
        Dl_info info{};
        struct stat st{};
        if (::dladdr(code, &info) == 0 || !info.dli_fname || !QByteArray(info.dli_fname).contains(".so")
            || ::stat(info.dli_fname, &st) != 0)
            return {};
        parts << QFile::decodeName(info.dli_fname) << QString::number(st.st_ino) << QString::number(st.st_size)
              << QString::number(st.st_mtim.tv_sec) << QString::number(st.st_mtim.tv_nsec);
    }
    return QString::fromLatin1(QCryptographicHash::hash(parts.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// Adds the office template to a fresh cluster's folder, by a server of its own started for that.
bool addOfficeTemplate(const QString& bin, const QString& data, const RunAs& as)
{
    QTemporaryDir socket(QStringLiteral("/tmp/orvalis-pg-XXXXXX"));
    if (!socket.isValid() || (as.change && ::chown(QFile::encodeName(socket.path()).constData(), as.uid, as.gid) != 0))
        return false;
    QProcess server;
    bool made = false;
    try {
        startServer(server, bin,
                    QStringList{QStringLiteral("-D"), data, QStringLiteral("-k"), socket.path(), QStringLiteral("-c"),
                                QStringLiteral("listen_addresses=")} + noDiskWaits(),
                    as, 0, socket.filePath(QStringLiteral("server.log")),
                    QStringLiteral("host=%1 user=%2 dbname=postgres").arg(socket.path(), Role).toUtf8());
        {
            Connection c(PQconnectdb(QStringLiteral("host=%1 user=%2 dbname=postgres").arg(socket.path(), Role).toUtf8().constData()), &PQfinish);
            std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(c.get(), "CREATE DATABASE office_template"), &PQclear);
            made = PQresultStatus(res.get()) == PGRES_COMMAND_OK;
        }
        if (made)
            CreateServerDatabase(QStringLiteral("postgresql:///office_template?host=%1&user=%2").arg(socket.path(), Role));
    } catch (const std::exception&) {
        made = false;
    }
    // The fast shutdown writes all it holds into the folder's files, which are then copied whole.
    if (server.state() != QProcess::NotRunning) {
        ::kill(pid_t(server.processId()), SIGINT);
        if (!server.waitForFinished(60000)) {
            server.kill();
            server.waitForFinished(5000);
            return false;
        }
    }
    return made && server.exitStatus() == QProcess::NormalExit && server.exitCode() == 0;
}

bool copyFolder(const QString& from, const QString& to)
{
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return cp.waitForFinished(60000) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
}

// A fresh cluster's folder is the same for every test program of a build, and initdb takes seconds
// on a busy machine: the first program of the build makes one in the build folder (under another
// name, renamed when whole, so that programs started together never take half of one), and each
// program copies it. Nothing there is ever written: a program's cluster is its copy. Where the schema
// code is a library of its own, the kept folder holds the office template too, made once for the build
// by that code instead of by each cluster (three quarters of a CPU-second each); a build of that code
// gets a folder of its own, and the folders of earlier builds go. True when the copy holds the template.
bool makeCluster(const QString& bin, const QString& data, const RunAs& as)
{
#ifdef QT_TESTCASE_BUILDDIR
    const QString build = schemaBuild();
    const QString kinds = QStringLiteral("%1-%2-%3")
                              .arg(QDir::cleanPath(bin).section(u'/', -2, -2))
                              .arg(as.change ? as.uid : ::geteuid())
                              .arg(clusterLocale());
    const QDir keptFolder(QStringLiteral(QT_TESTCASE_BUILDDIR "/test-clusters"));
    const QString kept = keptFolder.filePath(kinds + (build.isEmpty() ? QString() : QStringLiteral("-t") + build));
    // Programs started together wait for the first one's folder rather than each making one.
    const int lock = ::open(QFile::encodeName(kept + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    if (!QFileInfo::exists(kept + QStringLiteral("/PG_VERSION"))) {
        const QString making = kept + QStringLiteral(".%1").arg(::getpid());
        QDir(making).removeRecursively();
        // As root the cluster's folder is nobody's, as the server is.
        if (QDir().mkpath(making)
            && (!as.change || ::chown(QFile::encodeName(making).constData(), as.uid, as.gid) == 0)) {
            try {
                initdb(bin, making, as);
                if (!build.isEmpty() && !addOfficeTemplate(bin, making, as))
                    throw std::runtime_error("no office template");
                // Another program may have put its own there meanwhile: either is as good.
                if (!QDir().rename(making, kept))
                    QDir(making).removeRecursively();
                else if (!build.isEmpty())
                    for (const QString& earlier : keptFolder.entryList({kinds + QStringLiteral("-t*")}, QDir::Dirs | QDir::Files)) {
                        const QString path = keptFolder.filePath(earlier);
                        if (path == kept || path == kept + QStringLiteral(".lock"))
                            continue;
                        if (earlier.size() == kinds.size() + 2 + build.size())
                            QDir(path).removeRecursively();
                        else if (earlier.size() == kinds.size() + 2 + build.size() + 5 && earlier.endsWith(QStringLiteral(".lock")))
                            QFile::remove(path);
                    }
            } catch (const std::runtime_error&) {
                QDir(making).removeRecursively();
            }
        }
    }
    if (lock >= 0)
        ::close(lock);
    if (QFileInfo::exists(kept + QStringLiteral("/PG_VERSION")) && copyFolder(kept, data))
        return !build.isEmpty();
    QDir(data).removeRecursively();
#endif
    initdb(bin, data, as);
    return false;
}

} // namespace

struct ServerCluster::Private
{
    QTemporaryDir dir{QStringLiteral("/tmp/orvalis-pg-XXXXXX")};
    QString bin;
    RunAs as;
    QProcess server;
    int made = 0;
    bool haveTemplate = false;
    qint64 fileSizeLimit = 0;
    QStringList passwordRoles;
    QStringList tls;
    int port = 0;

    QString data() const { return dir.path() + QStringLiteral("/data"); }
    QString log() const { return dir.path() + QStringLiteral("/server.log"); }
    QByteArray logged() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void start()
    {
        QStringList args{QStringLiteral("-D"), data(), QStringLiteral("-k"), dir.path(),
                         QStringLiteral("-c"), QStringLiteral("listen_addresses=")};
        if (!tls.isEmpty())
            args = QStringList{QStringLiteral("-D"), data(), QStringLiteral("-k"), dir.path(), QStringLiteral("-p"), QString::number(port)} + tls;
        startServer(server, bin, args + noDiskWaits(), as, fileSizeLimit, log(),
                    QStringLiteral("host=%1 user=%2 dbname=postgres port=%3").arg(dir.path(), Role).arg(port ? port : 5432).toUtf8());
    }

    void stop(bool immediately = false)
    {
        finishDrop();
        keeper.reset();
        if (server.state() == QProcess::NotRunning)
            return;
        // SIGINT: the fast shutdown, which ends the sessions and writes what it holds; SIGQUIT:
        // the immediate one, which writes nothing.
        ::kill(pid_t(server.processId()), immediately ? SIGQUIT : SIGINT);
        if (!server.waitForFinished(30000)) {
            server.kill();
            server.waitForFinished(5000);
        }
    }

    // One connection for the cluster's own statements, kept for the run. A database is dropped
    // while the test goes on: the next statement here waits for the drop's end.
    Connection keeper{nullptr, &PQfinish};
    bool dropping = false;

    PGconn* maintenance()
    {
        finishDrop();
        if (keeper && PQstatus(keeper.get()) == CONNECTION_OK)
            return keeper.get();
        const QByteArray info = QStringLiteral("host=%1 user=%2 dbname=postgres port=%3").arg(dir.path(), Role).arg(port ? port : 5432).toUtf8();
        keeper.reset(PQconnectdb(info.constData()));
        if (PQstatus(keeper.get()) != CONNECTION_OK)
            throw std::runtime_error(std::string("no connection to the test server: ") + PQerrorMessage(keeper.get()));
        return keeper.get();
    }

    void finishDrop()
    {
        if (!dropping)
            return;
        dropping = false;
        while (PGresult* res = PQgetResult(keeper.get()))
            PQclear(res);
    }

    void run(const QString& sql)
    {
        std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(maintenance(), sql.toUtf8().constData()), &PQclear);
        if (PQresultStatus(res.get()) != PGRES_COMMAND_OK && PQresultStatus(res.get()) != PGRES_TUPLES_OK)
            throw std::runtime_error(sql.toStdString() + ": " + PQresultErrorMessage(res.get()));
    }

    void runLater(const QString& sql)
    {
        PGconn* c = maintenance();
        if (!PQsendQuery(c, sql.toUtf8().constData()))
            throw std::runtime_error(sql.toStdString() + ": " + PQerrorMessage(c));
        dropping = true;
    }
};

bool ServerCluster::Selected()
{
    return qEnvironmentVariableIntValue("ORVALIS_TEST_SERVER") == 1;
}

ServerCluster& ServerCluster::Shared()
{
    static ServerCluster cluster;
    return cluster;
}

ServerCluster::ServerCluster() : d(new Private)
{
    if (!d->dir.isValid())
        throw std::runtime_error("no temporary folder for the test server");
    d->bin = binaryFolder();
    d->as = unprivileged();
    if (d->as.change && ::chown(QFile::encodeName(d->dir.path()).constData(), d->as.uid, d->as.gid) != 0)
        throw std::runtime_error("can not hand the test server's folder to nobody");
    d->haveTemplate = makeCluster(d->bin, d->data(), d->as);
    d->start();
}

ServerCluster::~ServerCluster()
{
    d->stop();
    delete d;
}

QString ServerCluster::address(const QString& database) const
{
    // The socket's folder as the host, the cluster's own role as the user.
    if (d->port)
        return QStringLiteral("postgresql:///%1?host=%2&user=%3&port=%4").arg(database, d->dir.path(), Role).arg(d->port);
    return QStringLiteral("postgresql:///%1?host=%2&user=%3").arg(database, d->dir.path(), Role);
}

QString ServerCluster::emptyDatabase()
{
    const QString name = QStringLiteral("office%1").arg(++d->made);
    d->run(QStringLiteral("CREATE DATABASE %1").arg(name));
    return address(name);
}

QString ServerCluster::officeDatabase()
{
    // The schema is made once, into a template that each fresh database copies.
    if (!d->haveTemplate) {
        d->run(QStringLiteral("CREATE DATABASE office_template"));
        CreateServerDatabase(address(QStringLiteral("office_template")));
        d->haveTemplate = true;
    }
    const QString name = QStringLiteral("office%1").arg(++d->made);
    // Copied as files: logging the copy page by page takes twice as long for a database this small.
    d->run(QStringLiteral("CREATE DATABASE %1 TEMPLATE office_template STRATEGY FILE_COPY").arg(name));
    return address(name);
}

QString ServerCluster::copyOf(const QString& address)
{
    const QString name = QStringLiteral("office%1").arg(++d->made);
    d->run(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(name, QUrl(address).path().mid(1)));
    return this->address(name);
}

void ServerCluster::drop(const QString& address)
{
    const QString name = QUrl(address).path().mid(1);
    d->runLater(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

void ServerCluster::restart(qint64 fileSizeLimit)
{
    // The kept connection does not outlive the server it was made to.
    d->finishDrop();
    d->keeper.reset();
    d->stop();
    d->fileSizeLimit = fileSizeLimit;
    d->start();
}

void ServerCluster::stop(bool immediately)
{
    d->stop(immediately);
}

void ServerCluster::start()
{
    d->start();
}

QString ServerCluster::socketFolder() const
{
    return d->dir.path();
}

QByteArray ServerCluster::serverLog() const
{
    return d->logged();
}

void ServerCluster::setPasswordRole(const QString& role, const QString& password)
{
    QString quoted = password;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (d->passwordRoles.contains(role)) {
        d->run(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(role, quoted));
        return;
    }
    d->run(QStringLiteral("SET password_encryption = 'scram-sha-256'; CREATE ROLE %1 LOGIN SUPERUSER PASSWORD '%2'").arg(role, quoted));
    // Its line before the cluster's own "trust" ones, which would let it in without a password.
    QFile hba(d->data() + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::ReadWrite))
        throw std::runtime_error("can not read the test server's pg_hba.conf");
    const QByteArray rest = hba.readAll();
    hba.resize(0);
    hba.seek(0);
    hba.write("local all " + role.toUtf8() + " scram-sha-256\n" + rest);
    hba.close();
    d->passwordRoles << role;
    d->run(QStringLiteral("SELECT pg_reload_conf()"));
    // The server reads the file again on its own time: until it asks the role for a password.
    const QByteArray info = QStringLiteral("host=%1 user=%2 dbname=postgres passfile=/dev/null").arg(d->dir.path(), role).toUtf8();
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired(); QThread::msleep(20)) {
        Connection c(PQconnectdb(info.constData()), &PQfinish);
        if (PQconnectionNeedsPassword(c.get()))
            return;
    }
    throw std::runtime_error("the test server did not take its new pg_hba.conf");
}

int ServerCluster::listenWithTls(const QString& certificate, const QString& key)
{
    // The server reads them as its own user, the key readable by it alone.
    const auto place = [this](const QString& from, const QString& name) {
        const QString to = d->dir.filePath(name);
        QFile::remove(to);
        if (!QFile::copy(from, to) || !QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || (d->as.change && ::chown(QFile::encodeName(to).constData(), d->as.uid, d->as.gid) != 0))
            throw std::runtime_error("can not hand the test server its certificate");
        return to;
    };
    const QString cert = place(certificate, QStringLiteral("server.crt"));
    const QString privateKey = place(key, QStringLiteral("server.key"));
    if (!d->port) {
        // A port nobody listens on now; the socket's name follows it.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            throw std::runtime_error("no free port for the test server");
        d->port = probe.serverPort();
    }
    d->tls = QStringList{QStringLiteral("-c"), QStringLiteral("listen_addresses=localhost"), QStringLiteral("-c"),
                         QStringLiteral("ssl=on"), QStringLiteral("-c"), QStringLiteral("ssl_cert_file=") + cert,
                         QStringLiteral("-c"), QStringLiteral("ssl_key_file=") + privateKey,
                         QStringLiteral("-c"), QStringLiteral("fsync=off")};
    restart();
    return d->port;
}

void CreateRefusingTrigger(Database& db, const QString& name, const QString& timing, const QString& condition)
{
    if (!db.IsServer()) {
        db.Execute(QStringLiteral("CREATE TRIGGER %1 %2 %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(name, timing, condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition));
        return;
    }
    db.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                              "$f$ BEGIN RAISE EXCEPTION 'refused'; END $f$").arg(name));
    db.Execute(QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW %3 EXECUTE FUNCTION %1_refuse()")
                   .arg(name, timing, condition.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(condition)));
}

void DropRefusingTrigger(Database& db, const QString& name, const QString& table)
{
    db.Execute(db.IsServer() ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table) : QStringLiteral("DROP TRIGGER %1").arg(name));
}
