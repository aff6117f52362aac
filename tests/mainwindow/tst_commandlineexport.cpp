#include "mainwindow/CommandLineExport.h"
#include "mainwindow/InstallMainWindow.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/User.h"
#include "diary/AppointmentDay.h"
#include "platform/Database.h"
#include "estates/Estate.h"
#include "parties/Client.h"
#include "support/ExternalReader.h"
#include "support/HostileTarget.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QJsonArray>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

class TestCommandLineExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InstallMainWindow(); }
    void eachKindIsWrittenByItsExtension();
    void aFileThatCanNotBeWrittenEndsInAFailure();
    void theEstateSheetHoldsEveryUsersEstates_data();
    void theEstateSheetHoldsEveryUsersEstates();
    void anExistingFileIsReplacedOnlyWithForce();
    void theOfficesFilesAreNeverWrittenOver_data();
    void theOfficesFilesAreNeverWrittenOver();
    void aListThatCanNotBeReadEndsInAFailure();
};

namespace {
int runExport(const QString& file, bool force = false)
{
    QByteArray program("Orvalis"), option("--export"), path = file.toLocal8Bit(), forced("--force");
    char* argv[] = {program.data(), option.data(), path.data(), forced.data(), nullptr};
    return RunCommandLineExport(force ? 4 : 3, argv);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

void TestCommandLineExport::eachKindIsWrittenByItsExtension()
{
    TestFolder folder;
    const User savedUser = CurrentUser;
    CurrentUser.ID = 1;
    Client cl;
    cl.LName = u"Ζαχαρίου"_s;
    cl.FName = u"Ελένη"_s;
    cl.Email = u"eleni@example.gr"_s;
    // Another user's client: the office's export holds every one.
    cl.UserID = 7;
    QVERIFY(cl.Save());
    Appointment a;
    a.app_subject = u"Υπογραφή συμβολαίου"_s;
    a.app_date = QDate(2025, 5, 20);
    a.app_time = QTime(11, 0);
    a.app_type = 1;
    AppointmentDay::Save(*dbAppointments, a);
    CurrentUser = User();
    QVERIFY(SaveSettings());
    folder.closeDatabases();

    const QString vcf = folder.file(u"πελάτες.vcf"_s);
    QCOMPARE(runExport(vcf), 0);
    QFile f(vcf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString cards = QString::fromUtf8(f.readAll());
    QVERIFY2(cards.contains(u"VERSION:4.0"_s) && cards.contains(u"N:Ζαχαρίου;Ελένη;;;"_s), qPrintable(cards));

    const QString ics = folder.file(u"ραντεβού.ics"_s);
    QCOMPARE(runExport(ics), 0);
    QFile c(ics);
    QVERIFY(c.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(c.readAll()).contains(u"SUMMARY:Υπογραφή συμβολαίου"_s));

    const QString csv = folder.file(u"ακίνητα.csv"_s);
    QCOMPARE(runExport(csv), 0);
    const QJsonArray rows = RunPythonReader(uR"(
import csv, json, sys
print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))
)"_s, {csv}).array();
    QCOMPARE(rows.size(), 1);   // the headings of an office without estates
    QCOMPARE(rows.at(0).toArray().at(0).toString(), u"Αρ. Μητρώου"_s);
    CurrentUser = savedUser;
}

void TestCommandLineExport::aFileThatCanNotBeWrittenEndsInAFailure()
{
    TestFolder folder;
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    QCOMPARE(runExport(folder.file(u"no-such-folder/clients.vcf"_s)), 1);
    QCOMPARE(runExport(folder.file(u"clients.txt"_s)), 2);
    QVERIFY(!QFileInfo::exists(folder.file(u"no-such-folder"_s)));
}

void TestCommandLineExport::theEstateSheetHoldsEveryUsersEstates_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << u"ακίνητα.csv"_s;
    QTest::newRow("ods") << u"ακίνητα.ods"_s;
}

void TestCommandLineExport::theEstateSheetHoldsEveryUsersEstates()
{
    QFETCH(QString, name);
    TestFolder folder;
    const User savedUser = CurrentUser;
    CurrentUser.ID = 1;
    Client owner, hidden;
    owner.LName = u"Ζαχαρίου"_s;
    hidden.LName = u"_Κρυφός"_s;
    QVERIFY(owner.Save());
    QVERIFY(hidden.Save());
    // Estates of three users, one of a hidden owner: the office's own export holds every one.
    const QList<std::pair<QString, qint32>> estates{{u"0001"_s, 1}, {u"0002"_s, 7}, {u"0003"_s, 9}};
    for (const auto& [code, user] : estates) {
        Estate e;
        e.Code = code;
        e.OwnerID = code == u"0003" ? hidden.ID : owner.ID;
        e.UserID = user;
        e.Price = 100000;
        e.Save();
        QVERIFY(e.ID > 0);
    }
    CurrentUser = User();
    QVERIFY(SaveSettings());
    folder.closeDatabases();

    const QString file = folder.file(name);
    QCOMPARE(runExport(file), 0);
    QString csv = file;
    if (name.endsWith(u".ods"_s)) {
        csv = ConvertWithOffice(file, u"csv:Text - txt - csv (StarCalc):59,34,76,1"_s, folder.path() + u"office"_s);
        QVERIFY2(!csv.isEmpty(), "LibreOffice could not read the spreadsheet");
    }
    const QList<QStringList> rows = ReadCsv(csv, u";"_s, name.endsWith(u".ods"_s) ? u"utf-8"_s : u"utf-8-sig"_s);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).at(0), u"Αρ. Μητρώου"_s);
    QStringList codes;
    for (int r = 1; r < rows.size(); ++r)
        codes << rows.at(r).at(0);
    // The codes keep their zeros: they are texts, not numbers.
    QCOMPARE(codes, (QStringList{u"0001"_s, u"0002"_s, u"0003"_s}));
    CurrentUser = savedUser;
}

void TestCommandLineExport::anExistingFileIsReplacedOnlyWithForce()
{
    TestFolder folder;
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    const QString file = folder.file(u"πελάτες.vcf"_s);
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("yesterday");
    }
    QCOMPARE(runExport(file), 1);
    QCOMPARE(bytesOf(file), QByteArray("yesterday"));
    QCOMPARE(runExport(file, true), 0);
    QVERIFY(bytesOf(file).isEmpty() || !bytesOf(file).startsWith("yesterday"));

    // A link the user made on purpose to a file of their own is written through, and stays a link.
    const QString mine = folder.file(u"mine.ics"_s), link = folder.file(u"link.ics"_s);
    QVERIFY(QFile(mine).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(mine, link));
    QCOMPARE(runExport(link, true), 0);
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(bytesOf(mine).startsWith("BEGIN:VCALENDAR"));

    // A full disk, made by the limit on the size of a file the process may write: yesterday's file stays.
    folder.openDatabases();
    for (int i = 0; i < 400; ++i) {
        Appointment a;
        a.app_subject = u"Επίδειξη %1"_s.arg(i);
        a.app_date = QDate(2025, 1, 1).addDays(i);
        a.app_time = QTime(10, 0);
        a.app_type = 1;
        AppointmentDay::Save(*dbAppointments, a);
    }
    folder.closeDatabases();
    const QByteArray whole = bytesOf(mine);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const int full = runExport(link, true);
    setrlimit(RLIMIT_FSIZE, &before);
    QCOMPARE(full, 1);
    QCOMPARE(bytesOf(mine), whole);
    QCOMPARE(QDir(folder.path()).entryList({u"*.ics*"_s}, QDir::Files | QDir::NoSymLinks), QStringList{u"mine.ics"_s});
}

void TestCommandLineExport::theOfficesFilesAreNeverWrittenOver_data()
{
    QTest::addColumn<QString>("name");     // the name given to --export
    QTest::addColumn<QString>("how");      // "name", "symlink" or "hardlink" to the office file
    QTest::addColumn<QString>("target");   // the office file, or what the name is
    QTest::newRow("the database by name") << u"Orvalis.MDB"_s << u"name"_s << QString();
    QTest::newRow("a name in the backups") << u"Backup/x.csv"_s << u"name"_s << QString();
    QTest::newRow("a link to the database") << u"x.vcf"_s << u"symlink"_s << u"Orvalis.MDB"_s;
    QTest::newRow("a link to the users") << u"x.csv"_s << u"symlink"_s << u"User.MDB"_s;
    QTest::newRow("a link to the appointments") << u"x.ics"_s << u"symlink"_s << u"Apprem.MDB"_s;
    QTest::newRow("a link to a journal not there") << u"x.ods"_s << u"symlink"_s << u"Orvalis.MDB-journal"_s;
    QTest::newRow("a hard link to the database") << u"x.vcf"_s << u"hardlink"_s << u"Orvalis.MDB"_s;
    QTest::newRow("a link to the settings") << u"x.ics"_s << u"symlink"_s << u"Orvalis.SET"_s;
    QTest::newRow("a hard link to a photo") << u"x.csv"_s << u"hardlink"_s << u"PHOTOS/1/a.jpg"_s;
    QTest::newRow("a link into the backups") << u"x.ods"_s << u"symlink"_s << u"Backup/b.csv"_s;
    QTest::newRow("a folder") << u"x.csv"_s << u"folder"_s << QString();
    QTest::newRow("a pipe") << u"x.vcf"_s << u"fifo"_s << QString();
}

void TestCommandLineExport::theOfficesFilesAreNeverWrittenOver()
{
    QFETCH(QString, name);
    QFETCH(QString, how);
    QFETCH(QString, target);
    TestFolder folder;
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    QVERIFY(QDir().mkpath(folder.file(u"PHOTOS/1"_s)) && QDir().mkpath(folder.file(u"Backup"_s)));
    {
        QFile photo(folder.file(u"PHOTOS/1/a.jpg"_s));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.write("\xFF\xD8 a photo");
    }
    // The names are given from elsewhere, as a script would.
    QTemporaryDir elsewhere;
    const QString office = folder.file(target);
    // An office on a server has no database file in its folder to link to.
    if (how == u"hardlink" && !folder.serverAddress().isEmpty() && target.endsWith(u".MDB"_s))
        QSKIP("the office's records are on its server");
    const QString given = MakeHostileTarget(how, name, office, elsewhere.path(), folder.path());
    QVERIFY(!given.isEmpty());
    QDir files(folder.path());
    QMap<QString, QByteArray> before;
    for (const QString& f : files.entryList(QDir::Files))
        before[f] = bytesOf(files.filePath(f));
    before[u"PHOTOS/1/a.jpg"_s] = bytesOf(folder.file(u"PHOTOS/1/a.jpg"_s));

    QVERIFY(runExport(given, true) != 0);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(bytesOf(folder.file(it.key())) == it.value(), qPrintable(it.key()));
    QVERIFY(!QFileInfo::exists(folder.file(u"Orvalis.MDB-journal"_s)));
    QVERIFY(QDir(folder.file(u"Backup"_s)).isEmpty());
    if (how == u"symlink")
        QVERIFY(QFileInfo(given).isSymLink());
    // The office still opens.
    folder.openDatabases();
    QVERIFY(dbMain);
}

void TestCommandLineExport::aListThatCanNotBeReadEndsInAFailure()
{
    TestFolder folder;
    QVERIFY(SaveSettings());
    // The estates' table of an older or damaged file, which the list's query can not read.
    dbMain->Execute(u"DROP TABLE est_advertise"_s);
    dbMain->Execute(u"CREATE TABLE est_advertise (est_id INTEGER)"_s);
    folder.closeDatabases();
    const QString file = folder.file(u"ακίνητα.csv"_s);
    QCOMPARE(runExport(file), 1);
    QVERIFY(!QFileInfo::exists(file));
}

QTEST_MAIN(TestCommandLineExport)
#include "tst_commandlineexport.moc"
