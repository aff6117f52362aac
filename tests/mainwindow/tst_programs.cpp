// The three programs as a user or a script starts them: their command lines, and the one version
// number every place shows.
#include "core/AboutDialog.h"
#include "backup/Backup.h"
#include "platform/Database.h"
#include "support/ServerCluster.h"
#include "mainwindow/SplashScreen.h"
#include "platform/Database.h"
#include "platform/ProgramLink.h"
#include "platform/ProgramVersion.h"
#include "reminder/MainWindow.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The number written once, in the build's own file.
QString buildVersion()
{
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/CMakeLists.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QRegularExpression(uR"(project\(Orvalis VERSION (\d+\.\d+\.\d+))"_s).match(QString::fromUtf8(file.readAll())).captured(1);
}

struct Run
{
    int exitCode = -1;
    QString out, err;
};

// The program as a shell starts it where no display is named.
Run start(const QString& program, const QStringList& arguments, QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QT_TESTCASE_BUILDDIR "/bin/") + program, arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString labelText(const QWidget& window)
{
    const auto* label = window.findChild<QLabel*>(u"lblVersion"_s);
    return label ? label->text() : QString();
}

} // namespace

class tst_Programs : public QObject
{
    Q_OBJECT

private slots:
    void commandLineOfEachProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");   // a text the output holds
        QTest::addColumn<QString>("err");   // a text the errors hold
        const QString version = buildVersion();
        for (const QString program : {u"Orvalis"_s, u"Brinomel"_s, u"OrvalisSetup"_s}) {
            const auto row = [&program](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(program + u": "_s + QString::fromUtf8(name))) << program;
            };
            row("help") << QStringList{u"--help"_s} << 0 << u"Χρήση: %1 [επιλογές]"_s.arg(program) << QString();
            row("help, short") << QStringList{u"-h"_s} << 0 << u"--version"_s << QString();
            row("version") << QStringList{u"--version"_s} << 0 << program + u' ' + version + u'\n' << QString();
            row("unknown option") << QStringList{u"--bogus-option"_s} << 2 << QString()
                                  << u"%1: άγνωστη επιλογή «--bogus-option».\n"_s.arg(program);
            row("a stray word") << QStringList{u"ναι"_s} << 2 << QString() << u"περιττό όρισμα «ναι»"_s;
        }
        QTest::newRow("Orvalis: help names every option")
            << u"Orvalis"_s << QStringList{u"--help"_s} << 0 << u"--export ΑΡΧΕΙΟ"_s << QString();
        QTest::newRow("Orvalis: help names the office")
            << u"Orvalis"_s << QStringList{u"--help"_s} << 0 << u"--office ΓΡΑΦΕΙΟ"_s << QString();
        // A password on a command line is seen by every user of the computer: refused before anything runs.
        const QString withPassword = u"postgresql://agent:secret@server/orvalis"_s;
        QTest::newRow("Orvalis: an office address with a password")
            << u"Orvalis"_s << QStringList{u"--backup"_s, u"--office"_s, withPassword} << 2 << QString() << u"κωδικό πρόσβασης"_s;
        QTest::newRow("OrvalisSetup: an office address with a password")
            << u"OrvalisSetup"_s << QStringList{u"--office"_s, withPassword} << 2 << QString() << u"κωδικό πρόσβασης"_s;
        QTest::newRow("Orvalis: a value missing") << u"Orvalis"_s << QStringList{u"--export"_s} << 2 << QString()
                                                  << u"η επιλογή «--export» θέλει τιμή."_s;
        QTest::newRow("Orvalis: a flag given a value") << u"Orvalis"_s << QStringList{u"--backup=ναι"_s} << 2 << QString()
                                                       << u"η επιλογή «--backup» δεν παίρνει τιμή."_s;
        QTest::newRow("Orvalis: no display") << u"Orvalis"_s << QStringList() << 1 << QString()
                                             << u"Orvalis: δεν βρέθηκε οθόνη"_s;
        QTest::newRow("Brinomel: no display") << u"Brinomel"_s << QStringList() << 1 << QString()
                                              << u"Brinomel: δεν βρέθηκε οθόνη"_s;
        // The export needs no display: it reaches its own check of the file's kind.
        QTest::newRow("Orvalis: an export without a display")
            << u"Orvalis"_s << QStringList{u"--export"_s, u"/nowhere/list.txt"_s, u"--force"_s} << 2 << QString()
            << u"πρέπει να τελειώνει σε .vcf, .ics, .csv ή .ods"_s;
    }
    void commandLineOfEachProgram()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = start(program, arguments);
        QVERIFY2(run.exitCode == exitCode, qPrintable(u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err)));
        QVERIFY2(run.out.contains(out), qPrintable(run.out));
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
        if (exitCode == 2)
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    }

    // The setup step refuses what it does not know before it makes anything, and needs no display.
    void setupMakesNothingOnARefusedCommandLine()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"office"_s);
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(start(u"OrvalisSetup"_s, {u"--folder"_s, folder, u"--bogus-option"_s}).exitCode, 2);
        QVERIFY(QDir(folder).isEmpty());
        const Run made = start(u"OrvalisSetup"_s, {u"--folder"_s, folder});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY(QFileInfo::exists(folder + u"/Orvalis.MDB"_s));
    }

    // One number, from the build's file, in every place that shows it.
    void everyPlaceShowsTheOneVersion()
    {
        const QString version = buildVersion();
        QVERIFY(!version.isEmpty());
        QCOMPARE(ProgramVersion(), version);
        const QStringList parts = version.split(u'.');
        const VersionNumber number = ProgramVersionNumber();
        QCOMPARE(QStringList({QString::number(number.major), QString::number(number.minor), QString::number(number.revision)}),
                 parts);

        AboutDialog about;
        QCOMPARE(labelText(about), u"Έκδοση "_s + version);
        SplashScreen* splash = new SplashScreen;
        QCOMPARE(labelText(*splash), u"Έκδοση "_s + version);
        delete splash;

        TestFolder folder;
        {
            auto appointments = Database::Open(folder.file(u"Apprem.MDB"_s));
            ProgramLink link;
            reminder::MainWindow brinomel(*appointments, link);
            // The design's own form: the minor and revision numbers run together.
            QCOMPARE(labelText(brinomel), u"Version %1.%2%3"_s.arg(parts.at(0), parts.at(1), parts.at(2)));
        }

        BackupOptions options;
        options.now = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        folder.closeDatabases();
        const BackupResult taken = TakeBackup({folder.path(), {}, {}, u"ΣΤΑΘΜΟΣ"_s}, folder.file(u"Backup"_s), options);
        QVERIFY2(taken.ok, qPrintable(taken.error));
        const std::vector<BackupEntry> backups = ListBackups(folder.file(u"Backup"_s));
        QCOMPARE(backups.size(), size_t(1));
        QCOMPARE(backups.front().manifest.version, version);
    }
    // The office's server backs itself up by its own scheduler, where the program never ran: no
    // settings, no appointments, a home and data folders of their own.
    void aServerOfficeIsBackedUpFromAFreshHome()
    {
        const QString office = ServerCluster::Shared().officeDatabase();
        Database::Open(office)->Execute(u"INSERT INTO clients (cl_lastname) VALUES ('Παπαδοπούλου')"_s);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s));
        env.insert(u"XDG_CACHE_HOME"_s, home.filePath(u".cache"_s));
        env.insert(u"XDG_STATE_HOME"_s, home.filePath(u".local/state"_s));
        const Run run = start(u"Orvalis"_s, {u"--office"_s, office, u"--backup"_s}, env);
        QVERIFY2(run.exitCode == 0, qPrintable(u"exit %1\n%2%3"_s.arg(run.exitCode).arg(run.out, run.err)));
        const QString path = QRegularExpression(u"κατάλογο \"(.+)\""_s).match(run.out).captured(1);
        QVERIFY2(!path.isEmpty(), qPrintable(run.out));
        // In the data folder: the home's on an installed program, the build's own here.
        const auto removing = qScopeGuard([&path] {
            QDir(path).removeRecursively();
            // The folder too, when it holds nothing else than its lock.
            QDir folder(QFileInfo(path).path());
            if (folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) == QStringList{u"Orvalis.backup-lock"_s})
                folder.removeRecursively();
        });
        bool found = false;
        for (const BackupEntry& e : ListBackups(QFileInfo(path).path()))
            if (QFileInfo(e.path) == QFileInfo(path)) {
                found = true;
                QCOMPARE(e.manifest.clients, qint64(1));
            }
        QVERIFY2(found, qPrintable(path));
        ServerCluster::Shared().drop(office);
    }
};

QTEST_MAIN(tst_Programs)
#include "tst_programs.moc"
