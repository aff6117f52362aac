// An office on a database server under bad conditions: each refusal and each fault told in Greek,
// and nothing reported stored that the server did not commit. Every fault is made to happen on the
// test's own cluster: a restart, a file-size limit, a proxy that stops carrying the traffic.
#include "core/OfficeSetup.h"
#include "core/Schema.h"
#include "platform/Database.h"
#include "platform/DatabaseErrorText.h"
#include "platform/ServerAddress.h"
#include "platform/ServerFault.h"
#include "support/ServerCluster.h"
#include "support/WireProxy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

ServerPlace placeOf(const QString& address)
{
    return *PlaceOf(address);
}

// What a fault tells the user.
template<typename Fn>
QString toldFor(Fn fn)
{
    try {
        fn();
    } catch (const DatabaseError& e) {
        return DescribeForUser(e);
    }
    return QString();
}

} // namespace

class tst_OfficeServer : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    QString office;
    // A password with the characters the password file escapes, and Greek.
    const QString password = QStringLiteral("κλειδί:με\\σύμβολα");

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("PGPASSFILE", QFile::encodeName(home.filePath(QStringLiteral("pgpass"))));
        office = ServerCluster::Shared().officeDatabase();
        ServerCluster::Shared().setPasswordRole(QStringLiteral("agent"), password);
    }

    void anOfficeIsCheckedBeforeItIsTaken_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("told");   // a phrase of the reason; empty: accepted
        ServerCluster& cluster = ServerCluster::Shared();
        ServerPlace agent = placeOf(office);
        agent.user = QStringLiteral("agent");

        QTest::newRow("the office") << office << QString();
        QTest::newRow("the right password") << AddressWithPassword(agent, password) << QString();
        QTest::newRow("a wrong password") << AddressWithPassword(agent, QStringLiteral("λάθος")) << u"δεν δέχτηκε"_s;
        QTest::newRow("no password") << AddressOf(agent) << u"δεν δέχτηκε"_s;
        QTest::newRow("no server there") << u"postgresql://agent@127.0.0.1:1/orvalis?connect_timeout=2"_s
                                         << u"δεν απαντά"_s;
        QTest::newRow("no such database") << cluster.address(u"nosuchoffice"_s) << u"δεν υπάρχει"_s;
        QTest::newRow("an empty database") << cluster.emptyDatabase() << u"δεν είναι βάση του προγράμματος"_s;

        // Another program's tables in schemas of the same names.
        const QString foreign = cluster.emptyDatabase();
        for (const QString& schema : {u"main"_s, u"user"_s})
            Database::CreateServerSchema(foreign, schema);
        Database::Open(foreign)->Execute(u"CREATE TABLE main.invoices (id bigint)"_s);
        QTest::newRow("another program's database") << foreign << u"δεν είναι βάση του προγράμματος"_s;

        const QString older = cluster.officeDatabase();
        Database::Open(older)->SetSchemaVersion(SchemaVersion - 1);
        QTest::newRow("an older schema") << older << u"OrvalisSetup --office"_s;
        const QString newer = cluster.officeDatabase();
        Database::Open(newer)->SetSchemaVersion(SchemaVersion + 1);
        QTest::newRow("a newer schema") << newer << u"νεότερη έκδοση"_s;
    }
    void anOfficeIsCheckedBeforeItIsTaken()
    {
        QFETCH(QString, address);
        QFETCH(QString, told);
        const QString fault = OfficeServerFault(address);
        if (told.isEmpty())
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        else
            QVERIFY2(fault.contains(told), qPrintable(fault));
        // Whatever went wrong, the password is not part of what the user reads.
        QVERIFY(!fault.contains(password));
    }

    void aKeptPasswordIsTheOneTheClientReadsUntilItChanges()
    {
        ServerPlace agent = placeOf(office);
        agent.user = QStringLiteral("agent");
        QVERIFY(KeepServerPassword(agent, QStringLiteral("an old one")));
        QVERIFY(KeepServerPassword(agent, password));
        QFile file(PasswordFilePath());
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 1);   // the old line replaced, not added to
        QCOMPARE(OfficeServerFault(AddressOf(agent)), QString());

        // The administrator changes the password: the station is told, and goes on once given the new one.
        const QString changed = QStringLiteral("νέος κωδικός");
        ServerCluster::Shared().setPasswordRole(QStringLiteral("agent"), changed);
        QVERIFY(OfficeServerFault(AddressOf(agent)).contains(u"δεν δέχτηκε"_s));
        QVERIFY(KeepServerPassword(agent, changed));
        QCOMPARE(OfficeServerFault(AddressOf(agent)), QString());
        ServerCluster::Shared().setPasswordRole(QStringLiteral("agent"), password);
    }

    // The server goes away between a save's statements and its commit: the save fails as such,
    // nothing of it is stored, and the stations go on once the server is back.
    void aSaveCutByARestartIsNotStoredAndTheStationsGoOn()
    {
        const auto first = Database::Open(office);
        const auto second = Database::Open(office);
        first->Execute(u"CREATE TABLE main.saves (id bigint, note text)"_s);
        QCOMPARE(second->Scalar(u"SELECT count(*) FROM main.saves"_s).toLongLong(), 0);

        const QString told = toldFor([&] {
            Transaction tr(*first);
            first->Execute(u"INSERT INTO main.saves (id, note) VALUES (1, 'κείμενο')"_s);
            ServerCluster::Shared().restart();
            tr.Commit();
        });
        QVERIFY2(told.contains(u"διακόπηκε"_s), qPrintable(told));
        QCOMPARE(first->TransactionDepth(), 0);

        // Both stations go on: a read and a whole save, each on a new connection.
        QCOMPARE(second->Scalar(u"SELECT count(*) FROM main.saves"_s).toLongLong(), 0);
        {
            Transaction tr(*first);
            first->Execute(u"INSERT INTO main.saves (id, note) VALUES (2, 'ξανά')"_s);
            tr.Commit();
        }
        QCOMPARE(second->Scalar(u"SELECT note FROM main.saves"_s).toString(), u"ξανά"_s);

        // A write outside a transaction is not sent twice: it is told, and the next one goes through.
        ServerCluster::Shared().restart();
        QVERIFY(toldFor([&] { second->Execute(u"UPDATE main.saves SET note = 'τρίτο'"_s); }).contains(u"διακόπηκε"_s));
        QCOMPARE(second->Execute(u"UPDATE main.saves SET note = 'τρίτο'"_s), 1);
    }

    void aFullDiskIsToldAndStoresNothing()
    {
        const auto db = Database::Open(office);
        db->Execute(u"CREATE TABLE main.photos (data bytea)"_s);
        // Bytes that do not compress, more than the server may write into one file.
        QByteArray bytes(24 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        ServerCluster::Shared().restart(20 * 1024 * 1024);
        const QString told = toldFor([&] {
            Transaction tr(*db);
            db->Execute(u"INSERT INTO main.photos (data) VALUES (?)"_s, {bytes});
            tr.Commit();
        });
        ServerCluster::Shared().restart();
        QVERIFY2(told.contains(u"γεμάτος"_s), qPrintable(told));
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM main.photos"_s).toLongLong(), 0);
    }

    // A server that takes reads only (a standby, or one set so) refuses a save as the server's,
    // not as a folder without the right to write.
    void aServerThatTakesReadsOnlyIsTold()
    {
        const auto db = Database::Open(office);
        db->Execute(u"SET default_transaction_read_only = on"_s);
        const QString told = toldFor([&] { db->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Παπαδάκη')"_s); });
        QVERIFY2(told.contains(u"δέχεται αυτή τη στιγμή μόνο ανάγνωση"_s) && !told.contains(u"κατάλογος"_s), qPrintable(told));
        db->Execute(u"SET default_transaction_read_only = off"_s);
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM clients WHERE cl_lastname = 'Παπαδάκη'"_s).toLongLong(), 0);
    }

    // A network that stops carrying: a deadline, not a hang, for a statement and for a connection.
    void aStalledNetworkEndsInADeadline()
    {
        WireProxy proxy(ServerCluster::Shared().socketFolder());
        const QString address = u"postgresql://orvalis@127.0.0.1:%1%2?connect_timeout=2"_s.arg(proxy.port()).arg(QUrl(office).path());
        const auto db = Database::Open(address, 200);
        QCOMPARE(db->Scalar(u"SELECT 1"_s).toLongLong(), 1);
        Database::SetServerReplyMargin(300);
        proxy.stall();
        QElapsedTimer waited;
        waited.start();
        const QString told = toldFor([&] {
            Transaction tr(*db);
            db->Execute(u"CREATE TABLE main.stalled (id bigint)"_s);
            tr.Commit();
        });
        Database::SetServerReplyMargin(20000);
        QVERIFY2(told.contains(u"δεν απάντησε εγκαίρως"_s), qPrintable(told));
        QVERIFY(waited.elapsed() < 10000);

        waited.restart();
        QVERIFY(toldFor([&] { Database::Open(address); }).contains(u"δεν απαντά"_s));
        QVERIFY(waited.elapsed() < 10000);
        QVERIFY(!Database::Open(office)->TableExists(u"stalled"_s));
    }
};

QTEST_GUILESS_MAIN(tst_OfficeServer)
#include "tst_officeserver.moc"
