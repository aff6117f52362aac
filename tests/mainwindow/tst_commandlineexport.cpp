#include "mainwindow/CommandLineExport.h"
#include "mainwindow/InstallMainWindow.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/User.h"
#include "diary/AppointmentDay.h"
#include "estates/Estate.h"
#include "parties/Client.h"
#include "support/ExternalReader.h"
#include "support/TestFolder.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCommandLineExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InstallMainWindow(); }
    void eachKindIsWrittenByItsExtension();
    void aFileThatCanNotBeWrittenEndsInAFailure();
};

namespace {
int runExport(const QString& file)
{
    QByteArray program("Orvalis"), option("--export"), path = file.toLocal8Bit();
    char* argv[] = {program.data(), option.data(), path.data(), nullptr};
    return RunCommandLineExport(3, argv);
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

QTEST_MAIN(TestCommandLineExport)
#include "tst_commandlineexport.moc"
