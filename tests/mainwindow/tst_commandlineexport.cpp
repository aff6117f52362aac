#include "mainwindow/CommandLineExport.h"
#include "mainwindow/InstallMainWindow.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/User.h"
#include "diary/AppointmentDay.h"
#include "platform/engines/Database.h"
#include "estates/Estate.h"
#include "parties/Client.h"
#include "backup/BackupCommand.h"
#include "core/OfficeFiles.h"
#include "core/SystemHelpers.h"
#include "platform/files/OwnFiles.h"
#include "platform/files/ProgramFolders.h"
#include "platform/engines/ServerAddress.h"
#include "records/ExportFile.h"
#include "records/RecordListModel.h"
#include "records/SheetExport.h"
#include "support/ExternalReader.h"
#include "support/HostileTarget.h"
#include "support/OfficeFileRows.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    void aNameThatReachesTheOfficeAnotherWayIsRefused_data();
    void aNameThatReachesTheOfficeAnotherWayIsRefused();
    void aLinkFlippedDuringTheWriteNeverReachesTheOffice_data();
    void aLinkFlippedDuringTheWriteNeverReachesTheOffice();
    void everyFileTheProgramOwnsIsGuardedAlike_data();
    void everyFileTheProgramOwnsIsGuardedAlike();
    void theProgramReadsTheOptionsItself_data();
    void theProgramReadsTheOptionsItself();
    void theProgramsFilesAreNamedOnce();
    void aListThatCanNotBeReadEndsInAFailure();
    void aCalendarThatCanNotBeReadEndsInAFailure_data();
    void aCalendarThatCanNotBeReadEndsInAFailure();
    void bothOfficesAreGuardedUnderOffice_data();
    void bothOfficesAreGuardedUnderOffice();
    void everyKindEndsCleanly_data();
    void everyKindEndsCleanly();
    void anOfficeThatCanNotBeOpenedIsToldInGreekOnly_data();
    void anOfficeThatCanNotBeOpenedIsToldInGreekOnly();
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

// The export as a script runs it, with what it writes to its error output.
int runExportTold(const QString& file, QString* told)
{
    QTemporaryFile err;
    err.open();
    fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(err.handle(), 2);
    const int code = runExport(file, true);
    fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    err.seek(0);
    *told = QString::fromUtf8(err.readAll());
    return code;
}

// A list exported from the menus to `given`, every question answered Yes: the text of the last box,
// "" unless it was an error's.
QString menusExportTold(const QString& given)
{
    RecordListModel model({u"name"_s}, {u"Επώνυμο"_s}, -1, -1);
    QTreeView view;
    view.setModel(&model);
    ScriptedMessages boxes;
    boxes.answerAllWith(MsgResult::Yes);
    const auto chooser = ExportFile::SetChooser([&](QWidget*, const QString&, const QString&, const QStringList&, int) {
        return ExportFile::Choice{given, 1};
    });
    ExportViewToSheet(nullptr, &view, u"Πελάτες"_s);
    ExportFile::SetChooser(chooser);
    return !boxes.shown().isEmpty() && boxes.shown().last().icon == MsgIcon::Critical ? boxes.lastText() : QString();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A library this process runs on, as the system mapped it.
QString mappedLibrary()
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (const qsizetype at = line.indexOf("/liborvalis_core"); at >= 0)
            return QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    return {};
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
    {
        // One commit, not one a row.
        Transaction many(*dbAppointments);
        for (int i = 0; i < 400; ++i) {
            Appointment a;
            a.app_subject = u"Επίδειξη %1"_s.arg(i);
            a.app_date = QDate(2025, 1, 1).addDays(i);
            a.app_time = QTime(10, 0);
            a.app_type = 1;
            AppointmentDay::Save(*dbAppointments, a);
        }
        many.Commit();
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
    QTest::newRow("a .. after a link into the office") << u"office-photos"_s << u"dotdot"_s << u"Orvalis.swap.csv"_s;
    QTest::newRow("a .. after a link into the photos") << u"office-photos"_s << u"dotdot"_s << u"PHOTOS/1/b.csv"_s;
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
    QVERIFY(how != u"dotdot" || !QFileInfo::exists(office));
    QVERIFY(!QFileInfo::exists(folder.file(u"Orvalis.MDB-journal"_s)));
    QVERIFY(QDir(folder.file(u"Backup"_s)).isEmpty());
    if (how == u"symlink")
        QVERIFY(QFileInfo(given).isSymLink());
    // The office still opens.
    folder.openDatabases();
    QVERIFY(dbMain);
}

// What the system, not the name's text, says is the office: a chain of more links than the system
// follows, a second mount of the office's folder (a file there, a name of the program's not made
// yet, a photo, a backup's file, a new name among the photos). The command line and the menus refuse
// it in Greek; every file under the office's folder keeps its bytes and no name is made there.
void TestCommandLineExport::aNameThatReachesTheOfficeAnotherWayIsRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");      // under the office's folder
    QTest::addColumn<bool>("linked");       // given through a link of the test's to it
    QTest::newRow("130 links to the database") << u"chain130"_s << u"Orvalis.MDB"_s << false;
    QTest::newRow("130 links to a mark not made") << u"chain130"_s << u"Orvalis.moving"_s << false;
    QTest::newRow("130 links to a photo") << u"chain130"_s << u"PHOTOS/1/a.jpg"_s << false;
    QTest::newRow("a second mount: the database") << u"bind"_s << u"Orvalis.MDB"_s << true;
    QTest::newRow("a second mount: a mark not made") << u"bind"_s << u"Orvalis.moving.csv"_s << false;
    QTest::newRow("a second mount: the swap's note") << u"bind"_s << u"Orvalis.swap.csv"_s << false;
    QTest::newRow("a second mount: the log") << u"bind"_s << u"WebPosted.log"_s << true;
    QTest::newRow("a second mount: a photo") << u"bind"_s << u"PHOTOS/1/a.jpg"_s << true;
    QTest::newRow("a second mount: a new name among the photos") << u"bind"_s << u"PHOTOS/1/b.csv"_s << false;
    QTest::newRow("a second mount: a backup's file") << u"bind"_s << u"Backup/2025-03-01_120000/QZUser_Orvalis.MDB"_s << true;
}

void TestCommandLineExport::aNameThatReachesTheOfficeAnotherWayIsRefused()
{
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(bool, linked);
    TestFolder folder;
    if (!folder.serverAddress().isEmpty() && name.endsWith(u".MDB"_s) && !name.contains(u'/'))
        QSKIP("the office's records are on its server");
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    QVERIFY(writeBytes(folder.file(u"PHOTOS/1/a.jpg"_s), "\xFF\xD8 a photo"));
    QVERIFY(writeBytes(folder.file(u"Backup/2025-03-01_120000/QZUser_Orvalis.MDB"_s), "a backup's users"));
    QVERIFY(writeBytes(folder.file(u"WebPosted.log"_s), "the confirmations"));
    QTemporaryDir elsewhere;
    const auto unmount = qScopeGuard([&elsewhere] { UnmountAgain(SecondMountIn(elsewhere.path())); });
    const QString office = folder.file(name);
    QString given = MakeHostileTarget(how, u"x.csv"_s, office, elsewhere.path(), folder.path());
    if (given.isEmpty() && how == u"bind")
        QSKIP("this system does not let the test mount a folder a second time (root and mount namespaces needed)");
    QVERIFY(!given.isEmpty());
    if (linked) {
        QVERIFY(QFile::link(given, elsewhere.filePath(u"x.csv"_s)));
        given = elsewhere.filePath(u"x.csv"_s);
    }
    const QMap<QString, QByteArray> before = FilesUnder(folder.path());

    QString told;
    QVERIFY(runExportTold(given, &told) != 0);
    QVERIFY2(told.contains(QDir::toNativeSeparators(given)) && told.contains(u"δεν γράφτηκε"_s), qPrintable(told));
    QVERIFY2(FilesChanged(before, FilesUnder(folder.path())).isEmpty(), qPrintable(FilesChanged(before, FilesUnder(folder.path())).join(u", "_s)));
    const QString boxed = menusExportTold(given);
    QVERIFY2(boxed.contains(QDir::toNativeSeparators(given)) && boxed.contains(u"δεν γράφτηκε"_s), qPrintable(boxed));
    QVERIFY2(FilesChanged(before, FilesUnder(folder.path())).isEmpty(), qPrintable(FilesChanged(before, FilesUnder(folder.path())).join(u", "_s)));
}

// A link that leads now to the user's own, now to the office's, turned over and over while the
// same small file is written a thousand times and the command line runs a few: the file's own link
// (to the office's database), a folder's link (to the office's photos, where no name may be made)
// and a folder's link to a folder holding a hard link of the office's database under the name
// written. Whatever the link held at each moment, no byte of the office's files changes, no name is
// made there, and every failure is a refusal in Greek that names the file.
void TestCommandLineExport::aLinkFlippedDuringTheWriteNeverReachesTheOffice_data()
{
    QTest::addColumn<QString>("flipped");
    QTest::newRow("the file's link") << u"file"_s;
    QTest::newRow("a folder's link into the photos") << u"photos"_s;
    QTest::newRow("a folder's link onto a hard link") << u"hardlink"_s;
}

void TestCommandLineExport::aLinkFlippedDuringTheWriteNeverReachesTheOffice()
{
    QFETCH(QString, flipped);
    TestFolder folder;
    if (!folder.serverAddress().isEmpty() && flipped == u"hardlink")
        QSKIP("the office's records are on its server");
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    const QString database = folder.serverAddress().isEmpty() ? folder.file(u"Orvalis.MDB"_s) : SettingsFilePath();
    QVERIFY(QFileInfo::exists(database));
    // The user's side on a memory file system where there is one: each try that writes flushes its file
    // to the disk, which under load made the tries slow and is not what is tried here.
    QTemporaryDir elsewhere(QFileInfo(u"/dev/shm"_s).isWritable() ? u"/dev/shm/flipped-XXXXXX"_s : QDir::tempPath() + u"/flipped-XXXXXX"_s);
    QTemporaryDir besideTheOffice;   // a hard link of the database lies on its file system
    // `link` turns between `mine` and `office`; the name written is `given`.
    QString mine, office, link, given;
    if (flipped == u"file") {
        mine = elsewhere.filePath(u"mine.csv"_s);
        office = database;
        link = given = elsewhere.filePath(u"x.csv"_s);
        QVERIFY(writeBytes(mine, "mine"));
    } else {
        mine = elsewhere.filePath(u"mine"_s);
        link = elsewhere.filePath(u"d"_s);
        given = link + u"/x.csv"_s;
        QVERIFY(writeBytes(mine + u"/x.csv"_s, "mine"));
        if (flipped == u"photos") {
            office = folder.file(u"PHOTOS/1"_s);
            QVERIFY(writeBytes(office + u"/a.jpg"_s, "\xFF\xD8 a photo"));
        } else {
            office = besideTheOffice.filePath(u"hard"_s);
            QVERIFY(QDir().mkpath(office));
            QVERIFY(::link(QFile::encodeName(database).constData(), QFile::encodeName(office + u"/x.csv"_s).constData()) == 0);
        }
    }
    QVERIFY(QFile::link(mine, link));
    // The program's own marks of a run on the office, made once by a run before any flip.
    QVERIFY(runExport(given, true) == 0);
    const QMap<QString, QByteArray> before = FilesUnder(folder.path());
    const QByteArray settingsBefore = bytesOf(SettingsFilePath());

    LinkFlipper flipper(link, office, mine);
    int written = 0, refused = 0;
    for (int i = 0; i < 1000; ++i) {
        QString error;
        const ExportFile::Outcome outcome = ExportFile::Save(given, [](QIODevice& out) { return out.write("a;b\r\n") == 5; }, &error);
        if (outcome == ExportFile::Outcome::Written) {
            ++written;
            continue;
        }
        ++refused;
        QVERIFY2(outcome == ExportFile::Outcome::Failed && error.contains(QDir::toNativeSeparators(given))
                     && error.contains(u"δεν γράφτηκε"_s),
                 qPrintable(error));
    }
    for (int i = 0; i < 3; ++i) {
        QString told;
        if (runExportTold(given, &told) != 0)
            QVERIFY2(told.contains(QDir::toNativeSeparators(given)) && told.contains(u"δεν γράφτηκε"_s), qPrintable(told));
    }
    flipper.Stop();
    const QStringList changed = FilesChanged(before, FilesUnder(folder.path()));
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(u", "_s)));
    QCOMPARE(bytesOf(SettingsFilePath()), settingsBefore);
    qInfo("%d written to the user's file, %d refused", written, refused);
}

void TestCommandLineExport::everyFileTheProgramOwnsIsGuardedAlike_data()
{
    // Where the file lies (a place of platform/OwnFiles.h by its number, or "backups" and "photos": the
    // folders the options name; "log": the confirmation log; "exports", "passwords"; "library") and
    // its name there.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("name");
    // Every name the programs give a file, as the one place that names them lists it: the name, one
    // of its kin, a file in a folder of theirs.
    for (const OwnFile& own : OwnFiles()) {
        const QString place = QString::number(int(own.place));
        const QByteArray row = QByteArray::number(int(own.which)) + ' ' + own.name.toUtf8();
        switch (own.kind) {
        case OwnKind::Exact:
            QTest::newRow(row.constData()) << place << own.name;
            break;
        case OwnKind::File:
            QTest::newRow(row.constData()) << place << own.name;
            QTest::newRow((row + " kin").constData()) << place << own.name + u".kept-before-restore-2025-03-01_120000"_s;
            break;
        case OwnKind::Infix:
            QTest::newRow(row.constData()) << place << u"Brinomel"_s + own.name + u"host.eleni.4242"_s;
            break;
        case OwnKind::Folder:
            QTest::newRow(row.constData()) << place << own.name + u"/12/a.jpg"_s;
            break;
        }
    }
    QTest::newRow("a backup in the options' folder") << u"backups"_s << u"2025-03-01_120000/QZ_Orvalis.MDB"_s;
    QTest::newRow("a photo in the options' folder") << u"photos"_s << u"12/a.jpg"_s;
    QTest::newRow("the confirmation log") << u"log"_s << QString();
    QTest::newRow("the export settings") << u"exports"_s << QString();
    QTest::newRow("the password file") << u"passwords"_s << QString();
    QTest::newRow("a library it runs on") << u"library"_s << QString();
}

void TestCommandLineExport::everyFileTheProgramOwnsIsGuardedAlike()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    // On an office server only the office's own place differs from a folder's.
    bool numbered = false;
    const int place = where.toInt(&numbered);
    if (ServerCluster::Selected() && numbered
        && (OwnPlace(place) != OwnPlace::Office || QByteArray(QTest::currentDataTag()).endsWith(" kin")))
        QSKIP("the same for an office on a server as in a folder");
    TestFolder folder;
    QTemporaryDir backups, shared, runtime;
    // The runtime folder the programs' link lies in: the test's own.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto runtimeBack = qScopeGuard([] { qunsetenv("XDG_RUNTIME_DIR"); });
    // The options put the backups, and an office on a server its photos, in folders of their own; the
    // server office's confirmation log lies beside its photos.
    const QString photos = shared.filePath(u"PHOTOS"_s);
    QVERIFY(QDir().mkpath(photos));
    QVERIFY(writeBytes(folder.file(u"Orvalis.INI"_s), u"State = 0\r\nBackup Folder = %1\r\nPhotos Folder = %2\r\n"_s
                                                          .arg(backups.path(), photos).toLatin1()));
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    ReadIniSettings();
    const QString photosFolder = PhotosFolderOf(DatabaseFolder());
    if (folder.serverAddress().isEmpty())
        QCOMPARE(photosFolder, folder.file(u"PHOTOS/"_s));
    else
        QCOMPARE(QDir(photosFolder).canonicalPath(), QDir(photos).canonicalPath());
    // The folders of each place, as the program sees them.
    const auto placeFolder = [&folder](OwnPlace place) -> QString {
        switch (place) {
        case OwnPlace::Office:
            // An office on a server has no folder but the one its confirmation log lies in.
            return folder.serverAddress().isEmpty() ? folder.path() : QFileInfo(ConfirmationLogPath()).absolutePath();
        case OwnPlace::Station: return DataFolder();
        case OwnPlace::Settings: return ConfigFolder();
        case OwnPlace::UserConfig: return UserConfigFolder();
        case OwnPlace::Autostart: return GetSpecialFolder(CSIDL_STARTUP);
        case OwnPlace::Runtime: return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        case OwnPlace::Program: return AppFolder();
        case OwnPlace::Package: return InstalledProgram() ? PackageDataFolder(AppFolder()) : QString();
        }
        return QString();
    };
    QString target;
    if (numbered) {
        const QString in = placeFolder(OwnPlace(place));
        if (in.isEmpty())
            QSKIP("no such place in this layout");
        target = QDir(in).filePath(name);
    } else if (where == u"backups") {
        target = QDir(backups.path()).filePath(name);
    } else if (where == u"photos") {
        target = photosFolder + name;
    } else if (where == u"log") {
        target = ConfirmationLogPath();
    } else if (where == u"exports") {
        target = ExportSettingsPath();
    } else if (where == u"passwords") {
        target = PasswordFilePath();
    } else {
        target = mappedLibrary();
    }
    if (target.isEmpty())
        QSKIP("the program is linked without libraries of its own");
    // What is there already (the office's databases, its settings) is linked to as it is.
    const bool made = where == u"library" || QFileInfo::exists(target);
    if (!made)
        QVERIFY(writeBytes(target, "the office's own " + name.toUtf8()));
    const QByteArray before = bytesOf(target);

    QTemporaryDir elsewhere;
    int runs = 0;
    for (const QString& how : {u"symlink"_s, u"hardlink"_s}) {
        // A hard link can not reach another file system: the build's library, or a home folder on
        // another disk than the temporary folder.
        struct stat at {}, here {};
        if (how == u"hardlink" && (::stat(QFile::encodeName(target).constData(), &at) != 0
                                   || ::stat(QFile::encodeName(elsewhere.path()).constData(), &here) != 0 || at.st_dev != here.st_dev))
            continue;
        const QString given = MakeHostileTarget(how, u"x-%1.csv"_s.arg(how), target, elsewhere.path(), folder.path());
        QVERIFY2(!given.isEmpty(), qPrintable(how));
        ++runs;
        // The command line: refused in Greek, naming the file, with a failure's exit code.
        QString told;
        QVERIFY(runExportTold(given, &told) != 0);
        QVERIFY2(told.contains(QDir::toNativeSeparators(given)) && told.contains(u"δεν γράφτηκε"_s), qPrintable(told));
        QCOMPARE(bytesOf(target), before);
        // The menus: the same refusal, in a message box.
        const QString boxed = menusExportTold(given);
        QVERIFY2(boxed.contains(QDir::toNativeSeparators(given)) && boxed.contains(u"δεν γράφτηκε"_s), qPrintable(boxed));
        QCOMPARE(bytesOf(target), before);
        if (how == u"symlink")
            QVERIFY(QFileInfo(given).isSymLink());
        // Nothing was left beside the name either.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::System | QDir::NoSymLinks).size(), how == u"hardlink" ? 1 : 0);
        QFile::remove(given);
    }
    QVERIFY(runs > 0);
    settings().BackupFolder.clear();
    settings().ServerPhotosFolder.clear();
    if (!made)
        QFile::remove(target);
}

// The program itself, started as a script starts it, from a program folder that holds only the
// settings and the options: this process never reads the options, so the guard can only know the
// folders they name by reading them as the program does.
void TestCommandLineExport::theProgramReadsTheOptionsItself_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("name");
    QTest::newRow("a backup in the options' folder") << u"backups"_s << u"2025-03-01_120000/QZ_Orvalis.MDB"_s;
    QTest::newRow("a photo in the options' folder") << u"photos"_s << u"12/a.jpg"_s;
}

void TestCommandLineExport::theProgramReadsTheOptionsItself()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    TestFolder folder;
    QTemporaryDir backups, shared, elsewhere;
    const QString photos = shared.filePath(u"PHOTOS"_s);
    QVERIFY(QDir().mkpath(photos));
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    QVERIFY(writeBytes(folder.file(u"Orvalis.INI"_s), u"State = 0\r\nBackup Folder = %1\r\nPhotos Folder = %2\r\n"_s
                                                          .arg(backups.path(), photos).toLatin1()));
    QVERIFY(settings().BackupFolder.isEmpty() && settings().ServerPhotosFolder.isEmpty());
    // An office on a server keeps its photos in the options' folder; a folder's office in its own.
    if (where == u"photos" && folder.serverAddress().isEmpty())
        QSKIP("a folder's office keeps its photos beside its databases");
    const QString target = where == u"backups" ? QDir(backups.path()).filePath(name) : QDir(photos).filePath(name);
    QVERIFY(writeBytes(target, "the office's own " + name.toUtf8()));
    const QByteArray before = bytesOf(target);

    // The program folder is the executable's: a copy of it beside the fixture's settings and options.
    const QString program = folder.file(u"Orvalis"_s);
    QVERIFY(QFile::copy(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/Orvalis"), program));
    for (const QString& how : {u"symlink"_s, u"hardlink"_s}) {
        const QString given = MakeHostileTarget(how, u"x-%1.csv"_s.arg(how), target, elsewhere.path(), folder.path());
        if (given.isEmpty() && how == u"hardlink")
            continue;
        QVERIFY2(!given.isEmpty(), qPrintable(how));
        QProcess child;
        child.start(program, {u"--export"_s, given, u"--force"_s});
        QVERIFY(child.waitForFinished(120000));
        const QString told = QString::fromUtf8(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() != 0, qPrintable(told));
        QVERIFY2(told.contains(QDir::toNativeSeparators(given)) && told.contains(u"δεν γράφτηκε"_s), qPrintable(told));
        QCOMPARE(bytesOf(target), before);
        QFile::remove(given);
    }
}

// The one place that names the program's files lists each once, in its order.
void TestCommandLineExport::theProgramsFilesAreNamedOnce()
{
    QCOMPARE(OwnFiles().size(), int(OwnName::Count));
    QSet<QString> seen;
    for (int i = 0; i < OwnFiles().size(); ++i) {
        const OwnFile& own = OwnFiles().at(i);
        QCOMPARE(int(own.which), i);
        const QString key = QString::number(int(own.place)) + u'/' + own.name;
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
    }
    // The names as their makers use them.
    QCOMPARE(OwnFileName(OwnName::MovingMark), u"Orvalis.moving"_s);
    QCOMPARE(CommandLogFile(), DataFolder() + u"Orvalis.log"_s);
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

// The station's appointments missing or damaged: the calendar is not written, the script hears it by
// the exit code, and the error output names the file and what is wrong with it.
void TestCommandLineExport::aCalendarThatCanNotBeReadEndsInAFailure_data()
{
    QTest::addColumn<QByteArray>("bytes");   // empty: no file at all
    QTest::addColumn<QString>("said");
    QTest::newRow("missing") << QByteArray() << u"δεν υπάρχει"_s;
    QTest::newRow("damaged") << QByteArray(8192, 'x') << u"δεν άνοιξε"_s;
}

void TestCommandLineExport::aCalendarThatCanNotBeReadEndsInAFailure()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);
    TestFolder folder;
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    const QString appointments = folder.file(u"Apprem.MDB"_s);
    QVERIFY(QFile::remove(appointments));
    if (!bytes.isEmpty())
        QVERIFY(writeBytes(appointments, bytes));
    const QString file = folder.file(u"ραντεβού.ics"_s);
    QString told;
    QCOMPARE(runExportTold(file, &told), 1);
    QVERIFY(!QFileInfo::exists(file));
    for (const QString& named : {appointments, said, u"δεν γράφτηκε"_s})
        QVERIFY2(told.contains(named), qPrintable(told));
}

// Orvalis --office works on another office than the settings name, and an export of it knows both,
// the settings' one also where it is the data folder, as an empty record has it on a station set up
// without options: each file of either office's own, a link to it (one that leads to no file yet as
// well, as a move's mark), a ".." after a link into the office or a hard link, is refused in Greek,
// naming it, before anything is written.
void TestCommandLineExport::bothOfficesAreGuardedUnderOffice_data()
{
    AddOfficeFileRows();
}

void TestCommandLineExport::bothOfficesAreGuardedUnderOffice()
{
    QFETCH(QString, name);
    if (ServerCluster::Selected())
        QSKIP("the two offices here are folders");
    TestFolder folder;
    settings().DBFolder.clear();
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    // The office of the run: a copy of the settings' own.
    QTemporaryDir other, elsewhere;
    for (const QString& db : {OwnFileName(OwnName::MainDatabase), OwnFileName(OwnName::UserDatabase)})
        QVERIFY(QFile::copy(folder.file(db), QDir(other.path()).filePath(db)));
    const QString program = folder.file(u"Orvalis"_s);
    QVERIFY(QFile::copy(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/Orvalis"), program));
    const bool there = OfficeHoldsFile(name);
    // The data folder keeps the station's command log beside the office, which each run adds to.
    const auto officeFiles = [](const QString& office) {
        QMap<QString, QByteArray> files = FilesUnder(office);
        files.remove(OwnFileName(OwnName::CommandLog));
        return files;
    };
    for (const QString& office : {folder.path(), other.path()}) {
        const QString target = QDir(office).filePath(name);
        if (there && !QFileInfo::exists(target))
            QVERIFY(writeBytes(target, "the office's own " + name.toUtf8()));
        const QMap<QString, QByteArray> before = officeFiles(folder.path()), otherBefore = officeFiles(other.path());
        QStringList ways{u"symlink"_s, u"dotdot"_s};
        if (there)
            ways << u"hardlink"_s;
        for (const QString& how : std::as_const(ways)) {
            // A ".." leads to a name the export takes: the file's kin, or one in its folder.
            const QString reached = how == u"dotdot" ? target + u".csv"_s : target;
            const QString given = MakeHostileTarget(how, u"x-%1.csv"_s.arg(how), reached, elsewhere.path(), office);
            QVERIFY2(!given.isEmpty(), qPrintable(how));
            const QString link = given.section(u"/../"_s, 0, 0);
            QProcess child;
            QStringList arguments{u"--office"_s, other.path(), u"--export"_s, given};
            // A name that is there is replaced only with --force: the guard is what stops it.
            if (there)
                arguments << u"--force"_s;
            child.start(program, arguments);
            QVERIFY(child.waitForFinished(120000));
            const QString told = QString::fromUtf8(child.readAllStandardError());
            const QByteArray tag = (how + u" to "_s + target).toUtf8();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 1, tag + ": " + told.toUtf8());
            QVERIFY2(told.contains(QDir::toNativeSeparators(given)) && told.contains(u"του προγράμματος"_s),
                     tag + ": " + told.toUtf8());
            QVERIFY2(officeFiles(folder.path()) == before && officeFiles(other.path()) == otherBefore, tag.constData());
            QVERIFY2((there || !QFileInfo::exists(target)) && (reached == target || !QFileInfo::exists(reached)), tag.constData());
            QFile::remove(link);
        }
    }
}

// The program itself writes each kind and ends as cleanly as it began: exit code 0, nothing said, no
// memory read after its end (the sanitizers of the test build would say so and end with 1), none of
// Qt's own English lines of a platform without a screen.
void TestCommandLineExport::everyKindEndsCleanly_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"πελάτες.vcf", "ραντεβού.ics", "ακίνητα.csv", "ακίνητα.ods"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

void TestCommandLineExport::everyKindEndsCleanly()
{
    QFETCH(QString, name);
    TestFolder folder;
    Client owner;
    owner.LName = u"Ζαχαρίου"_s;
    QVERIFY(owner.Save());
    // More estates than a list reads without its progress window, in one commit, not one an estate.
    {
        Transaction many(*dbMain);
        for (int n = 1; n <= 60; ++n) {
            Estate estate;
            estate.Code = u"%1"_s.arg(n, 4, 10, QChar(u'0'));
            estate.OwnerID = owner.ID;
            estate.UserID = 1;
            estate.Save();
            QVERIFY(estate.ID > 0);
        }
        many.Commit();
    }
    Appointment a;
    a.app_subject = u"Υπογραφή συμβολαίου"_s;
    a.app_date = QDate(2025, 5, 20);
    a.app_type = 1;
    AppointmentDay::Save(*dbAppointments, a);
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    const QString program = folder.file(u"Orvalis"_s);
    QVERIFY(QFile::copy(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/Orvalis"), program));
    QTemporaryDir elsewhere, runtime;
    const QString file = QDir(elsewhere.path()).filePath(name);
    QProcess child;
    // Started as a script at a terminal starts it: no display named.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(variable));
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    child.setProcessEnvironment(env);
    child.start(program, {u"--export"_s, file});
    QVERIFY(child.waitForFinished(120000));
    const QString told = QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, qPrintable(told));
    QVERIFY2(told.isEmpty(), qPrintable(told));
    QVERIFY(QFileInfo(file).size() > 0);
}

// An office that can not be opened is told at the terminal in the program's Greek sentences only,
// in a terminal's words (no button to press, no question to answer: a damaged office names the
// restore command): the engine's and the library's own lines (SQLite's error, libpq's "Is the server
// running…") go to the command log the last sentence names. The window started from a terminal
// keeps them off it alike, while its box is up.
void TestCommandLineExport::anOfficeThatCanNotBeOpenedIsToldInGreekOnly_data()
{
    QTest::addColumn<bool>("window");      // the window started, not --export
    QTest::addColumn<QString>("office");   // "" for a folder of the test's whose main file is no database
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("logged");   // what the engine or the library wrote, found in the log
    const QString notThere = u"postgresql:///office?host=/nonexistent"_s;
    QTest::newRow("a folder that is not there") << false << u"/nonexistent"_s << QStringList{u"δώστε ξανά την εντολή"_s}
                                                << QString();
    QTest::newRow("a main file that is no database")
        << false << QString() << QStringList{u"κατεστραμμένο"_s, u"--restore latest"_s} << u"database error 26"_s;
    QTest::newRow("a server that does not run") << false << notThere << QStringList{u"δεν απαντά"_s} << u"/nonexistent"_s;
    QTest::newRow("the window: a main file that is no database") << true << QString() << QStringList{} << u"database error 26"_s;
    QTest::newRow("the window: a server that does not run") << true << notThere << QStringList{} << u"/nonexistent"_s;
}

void TestCommandLineExport::anOfficeThatCanNotBeOpenedIsToldInGreekOnly()
{
    QFETCH(bool, window);
    QFETCH(QString, office);
    QFETCH(QStringList, said);
    QFETCH(QString, logged);
    if (ServerCluster::Selected())
        QSKIP("the offices here are the rows'");
    TestFolder folder;
    QVERIFY(SaveSettings());
    folder.closeDatabases();
    const QString program = folder.file(u"Orvalis"_s);
    QVERIFY(QFile::copy(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/Orvalis"), program));
    QTemporaryDir broken, elsewhere;
    if (office.isEmpty()) {
        office = broken.path();
        QVERIFY(writeBytes(broken.filePath(u"Orvalis.MDB"_s), QByteArray(8192, 'x')));
        QVERIFY(QFile::copy(folder.file(u"User.MDB"_s), broken.filePath(u"User.MDB"_s)));
    }
    const QString log = folder.file(OwnFileName(OwnName::CommandLog));
    const auto logHolds = [&log](const QString& text) {
        QFile details(log);
        return details.open(QIODevice::ReadOnly) && QString::fromUtf8(details.readAll()).contains(text);
    };
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(variable));
    QTemporaryDir runtime;
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    if (window) {
        // Its box waits for a click no one gives: once the engine's line is in the log, the window is ended.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        child.setProcessEnvironment(env);
        child.start(program, {u"--office"_s, office});
        QVERIFY(child.waitForStarted());
        QString told;
        const auto lineWritten = [&] {
            told += QString::fromUtf8(child.readAllStandardError());
            return logHolds(logged) || told.contains(logged) || child.state() == QProcess::NotRunning;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lineWritten(), 120000);
        child.kill();
        QVERIFY(child.waitForFinished());
        told += QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(logHolds(logged), qPrintable(told));
        for (const QString& english : {u"error"_s, u"server running"_s, u"not a database"_s, u"connection"_s})
            QVERIFY2(!told.contains(english, Qt::CaseInsensitive), qPrintable(told));
        return;
    }
    child.setProcessEnvironment(env);
    child.start(program, {u"--office"_s, office, u"--export"_s, QDir(elsewhere.path()).filePath(u"x.csv"_s)});
    QVERIFY(child.waitForFinished(120000));
    const QString told = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 1, qPrintable(told));
    for (const QString& phrase : said)
        QVERIFY2(told.contains(phrase), qPrintable(told));
    // Neither a button to press nor a question to answer.
    QVERIFY2(!told.contains(u"Επανάληψη"_s) && !told.contains(u"Να ανοίξει"_s), qPrintable(told));
    const QString named = u"Λεπτομέρειες για τον τεχνικό γράφτηκαν στο αρχείο \"%1\"."_s.arg(log);
    for (const QString& english : {u"error"_s, u"server running"_s, u"SELECT"_s, u"not a database"_s, u"connection"_s})
        QVERIFY2(!told.contains(english, Qt::CaseInsensitive), qPrintable(told));
    QVERIFY2(told.startsWith(u"Orvalis: "_s), qPrintable(told));
    if (!logged.isEmpty()) {
        QVERIFY2(told.contains(named), qPrintable(told));
        QVERIFY2(logHolds(logged), qPrintable(log));
    }
    QVERIFY(!QFileInfo::exists(QDir(elsewhere.path()).filePath(u"x.csv"_s)));
}

QTEST_MAIN(TestCommandLineExport)
#include "tst_commandlineexport.moc"
