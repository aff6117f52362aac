#include "parties/Client.h"
#include "parties/ContactExport.h"
#include "parties/ContactImport.h"
#include "parties/ContactImportDialog.h"
#include "parties/ClientList.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "widgets/Progress.h"
#include "widgets/ProgressDialog.h"
#include "PartyFixture.h"
#include "support/DialogDriver.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using Kind = ContactImportEntry::Kind;

namespace {

QString sample(const char* name)
{
    return QFINDTESTDATA(QStringLiteral("data/") + QString::fromLatin1(name));
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

int clientCount()
{
    return int(NullToZero(dbMain->Scalar(u"SELECT COUNT(*) FROM clients"_s)));
}

QByteArray card(const QByteArray& body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

// Every stored value of every client, and the notices and journal rows: what an import may change.
QStringList officeState()
{
    QStringList rows;
    for (const char* sql : {"SELECT * FROM clients ORDER BY cl_id", "SELECT * FROM dbupdates ORDER BY seq",
                            "SELECT * FROM lan_sync ORDER BY obj_order"}) {
        for (auto rs = dbMain->OpenRecordset(QString::fromLatin1(sql)); !rs->isEOF(); rs->MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs->FieldCount(); ++i)
                cells << rs->Fields(i).toString();
            rows << cells.join(u'|');
        }
    }
    return rows;
}

// The steps a stage reported: each no less than the one before, none past the total, the last at it.
struct Steps
{
    QList<std::pair<int, int>> seen;
    ContactImportProgress recorder(int stopAt = -1)
    {
        return [this, stopAt](int done, int total) {
            seen.append({done, total});
            return done != stopAt;
        };
    }
    QString fault() const
    {
        if (seen.isEmpty())
            return u"no step reported"_s;
        for (qsizetype i = 0; i < seen.size(); ++i) {
            const auto [done, total] = seen.at(i);
            if (done < 0 || done > total || total != seen.first().second || (i > 0 && done < seen.at(i - 1).first))
                return u"step %1: %2 of %3 after %4"_s.arg(i).arg(done).arg(total).arg(i > 0 ? seen.at(i - 1).first : 0);
        }
        return seen.last().first == seen.last().second ? QString() : u"ends at %1 of %2"_s.arg(seen.last().first).arg(seen.last().second);
    }
};

} // namespace

class TestContactImport : public QObject
{
    Q_OBJECT
    // One office for all: each test starts with no client and empty logs.
    std::unique_ptr<PartyWorld> world;
private slots:
    void initTestCase() { world = std::make_unique<PartyWorld>(); }
    void cleanupTestCase() { world.reset(); }
    void init()
    {
        dbMain->Execute(u"DELETE FROM clients"_s);
        PartyRecorder::clearLogs();
        CurrentUser.VIEW_CLIENTS = true;
    }

    void phoneExportsAreRead_data();
    void phoneExportsAreRead();
    void whatHasNoFieldGoesToTheNotes();
    void hostileFilesImportNothingUnread_data();
    void hostileFilesImportNothingUnread();
    void exportedClientsComeBackWhole_data();
    void exportedClientsComeBackWhole();
    void previewMergesOnlyMissingFieldsOfTickedClients();
    void aFailedSaveImportsNothing();
    void anUnseenClientIsMatchedByNothing();
    void oddlyWrittenFilesAreRead_data();
    void oddlyWrittenFilesAreRead();
    void aCardKeepsWhatItCanAndSaysTheRest();
    void aCardOfManyUnknownPropertiesNamesAFew();
    void aLandlineCardImportedTwiceIsAddedOnce();
    void twoPeopleWhoShareANumberStayTwo();
    void aCardWithoutItsEndStopsAtTheNext();
    void aTelAddressKeepsItsExtensionApart();
    void aCancelLeavesTheClientsAsTheyWere_data();
    void aCancelLeavesTheClientsAsTheyWere();
    void theCommandShowsItsProgressAndItsCancelImportsNothing();
    void directionControlsMakeNoNameOrNumber_data();
    void directionControlsMakeNoNameOrNumber();
};

void TestContactImport::phoneExportsAreRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("fields");   // last, first, mobile, home, work, fax, email, address, city, zip
    QTest::newRow("Android 2.1, quoted-printable UTF-8") << u"android-21.vcf"_s << 0
        << QStringList{u"Παπαδοπούλου"_s, u"Μαρία"_s, u"+30 694 4123456"_s, u"210 1234567"_s, u""_s, u""_s,
                       u"maria@example.gr"_s, u"Κηφισίας 12"_s, u"Μαρούσι"_s, u"151 24"_s};
    QTest::newRow("Android 2.1, ISO-8859-7") << u"android-21.vcf"_s << 1
        << QStringList{u"Αλεξίου"_s, u"Πέτρος"_s, u""_s, u""_s, u"2310 222333"_s, u"2310 222334"_s, u""_s, u""_s, u""_s, u""_s};
    QTest::newRow("iOS 3.0, folded and grouped") << u"ios-30.vcf"_s << 0
        << QStringList{u"Γεωργίου"_s, u"Νικόλαος"_s, u"+30 697 1234567"_s, u""_s, u"210 9876543"_s, u""_s,
                       u"nikos@example.gr"_s, u"Ερμού 10, 2ος όροφος"_s, u"Αθήνα"_s, u"105 63"_s};
    QTest::newRow("iOS 3.0, a company") << u"ios-30.vcf"_s << 1
        << QStringList{u""_s, u""_s, u""_s, u""_s, u"210 1111111"_s, u""_s, u""_s, u""_s, u""_s, u""_s};
    QTest::newRow("4.0, tel uri") << u"vcard-40.vcf"_s << 0
        << QStringList{u"Κωνσταντίνου"_s, u"Ελένη"_s, u"+30-693-1112233"_s, u""_s, u""_s, u"2310 555666"_s,
                       u"eleni@example.gr"_s, u"Τσιμισκή 45"_s, u"Θεσσαλονίκη"_s, u"546 23"_s};
    QTest::newRow("4.0, a formatted name alone") << u"vcard-40.vcf"_s << 1
        << QStringList{u"Σπύρος"_s, u""_s, u"6988 765432"_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s};
}

void TestContactImport::phoneExportsAreRead()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(QStringList, fields);
    QFile f(QFINDTESTDATA(u"data/"_s + file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const VCardFile read = ReadVCards(f.readAll());
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.cards.size(), 2);
    const VCardEntry& e = read.cards.at(index);
    QVERIFY2(e.refused.isEmpty(), qPrintable(e.refused));
    const VCardContact& c = e.contact;
    QCOMPARE((QStringList{c.lastName, c.firstName, c.mobile, c.home, c.work, c.fax, c.email, c.address, c.city, c.zip}), fields);
}

void TestContactImport::whatHasNoFieldGoesToTheNotes()
{
    const ContactImportPlan android = PlanContactImport(sample("android-21.vcf"));
    QVERIFY2(android.error.isEmpty(), qPrintable(android.error));
    Client maria;
    FillClientFromContact(android.entries.at(0).contact, maria);
    // The quoted-printable soft breaks joined, its encoded line break kept, the second mobile kept.
    QCOMPARE(maria.Notes, u"Ενδιαφέρεται για διαμέρισμα στο Μαρούσι.\nΚαλεί μετά τις 17:00.\nΚινητό: 6977 000111"_s);

    const ContactImportPlan ios = PlanContactImport(sample("ios-30.vcf"));
    Client nikos, company;
    FillClientFromContact(ios.entries.at(0).contact, nikos);
    QCOMPARE(nikos.Occup, u"Πολιτικός μηχανικός"_s);
    QVERIFY2(nikos.Notes.startsWith(u"Σημείωση που ξεπερνά τη μία γραμμή: ζητά τριάρι με θέα, ζητά"_s), qPrintable(nikos.Notes));
    QVERIFY(nikos.Notes.contains(u"\nΚλειδιά: ράφι Α; δεύτερο\n"_s));
    QVERIFY(nikos.Notes.endsWith(u"Εταιρεία: Γεωργίου Κατασκευές Α.Ε."_s));
    FillClientFromContact(ios.entries.at(1).contact, company);
    QCOMPARE(company.LName, u"Ανώνυμη Εταιρεία Ακινήτων"_s);

    const ContactImportPlan v4 = PlanContactImport(sample("vcard-40.vcf"));
    Client eleni;
    FillClientFromContact(v4.entries.at(0).contact, eleni);
    QVERIFY(eleni.Flags(ClientRoleFlags::Buyer) && eleni.Flags(ClientRoleFlags::Lessee));
    QVERIFY(!eleni.Flags(ClientRoleFlags::Seller));
}

void TestContactImport::hostileFilesImportNothingUnread_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("fileError");     // a part of the message refusing the whole file
    QTest::addColumn<QString>("cardRefused");   // else a part of the reason the second card is refused
    const QByteArray good = card("N:Καλή;Επαφή;;;\r\nTEL;TYPE=CELL:6900000001\r\n");
    QTest::newRow("empty") << QByteArray() << u"καμία επαφή"_s << QString();
    QTest::newRow("no card at all") << QByteArray("hello\r\nworld\r\n") << u"καμία επαφή"_s << QString();
    QTest::newRow("10 MB line") << good + card("NOTE:" + QByteArray(10 * 1024 * 1024, 'a') + "\r\n")
                                << u"μεγαλύτερη από 1 MB"_s << QString();
    QTest::newRow("10 MB folded") << good + card("NOTE:" + QByteArray(10 * 1024, 'a').append("\r\n ").repeated(1024) + "\r\n")
                                  << u"μεγαλύτερη από 1 MB"_s << QString();
    QTest::newRow("200,001 cards") << card("N:Α;Β;;;\r\n").repeated(200001) << u"περισσότερες από 200000 επαφές"_s << QString();
    QTest::newRow("broken UTF-8") << good + card("N:\xCE\xA0\xCE;\xFF\xFE;;;\r\n") << QString() << u"UTF-8"_s;
    QTest::newRow("control characters") << good + card(QByteArray("N:Α\x01\x1b[2J;Β;;;\r\n")) << QString() << u"χαρακτήρες ελέγχου"_s;
    QTest::newRow("cut file") << good + QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Κομμέ") << QString() << u"κομμένο"_s;
    QTest::newRow("unknown character set") << good + card("N;CHARSET=X-NONE:A;B;;;\r\n") << QString() << u"X-NONE"_s;
    QTest::newRow("no name") << good + card("NOTE:τίποτα\r\n") << QString() << u"δεν έχει όνομα"_s;
}

void TestContactImport::hostileFilesImportNothingUnread()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, fileError);
    QFETCH(QString, cardRefused);
    QTemporaryDir dir;
    const QString path = write(dir, u"επαφές κινητού.vcf"_s, data);
    const ContactImportPlan plan = PlanContactImport(path);
    if (!fileError.isEmpty()) {
        QVERIFY2(plan.error.contains(fileError), qPrintable(plan.error));
        QVERIFY2(plan.error.contains(u"«"_s + path + u"»"_s), qPrintable(plan.error));
        QVERIFY(plan.entries.isEmpty());
        return;
    }
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QCOMPARE(plan.entries.size(), 2);
    QCOMPARE(plan.entries.at(0).kind, Kind::New);
    QCOMPARE(plan.entries.at(1).kind, Kind::Refused);
    QVERIFY2(plan.entries.at(1).reason.contains(cardRefused), qPrintable(plan.entries.at(1).reason));
    // Even when asked to, what was refused is not imported.
    const ContactImportResult done = ImportContacts(plan.entries);
    QCOMPARE(done.added, 1);
    QCOMPARE(clientCount(), 1);
}

void TestContactImport::aFailedSaveImportsNothing()
{
    const ContactImportPlan plan = PlanContactImport(sample("android-21.vcf"));
    // The second client's insert fails, after the first one was written.
    CreateRefusingTrigger(*dbMain, u"refuse"_s, u"BEFORE INSERT ON clients"_s, u"NEW.cl_lastname='Αλεξίου'"_s);
    const ContactImportResult done = ImportContacts(plan.entries);
    DropRefusingTrigger(*dbMain, u"refuse"_s, u"clients"_s);
    QVERIFY(!done.error.isEmpty());
    QCOMPARE(done.added, 0);
    QCOMPARE(clientCount(), 0);
    QVERIFY(PartyRecorder::notices().isEmpty());
    QVERIFY(PartyRecorder::journal().isEmpty());
}

// A card with the uid of a client the user may not see is a new client like any other: it takes a
// uid of its own, and the unseen one is neither named nor changed.
void TestContactImport::anUnseenClientIsMatchedByNothing()
{
    Client hidden;
    hidden.LName = u"Κρυφός"_s;
    hidden.UserID = 99;
    QVERIFY(hidden.Save());
    CurrentUser.VIEW_CLIENTS = false;
    QTemporaryDir dir;
    const ContactImportPlan plan =
        PlanContactImport(write(dir, u"c.vcf"_s, card("N:Νέος;Άρης;;;\r\nUID:" + hidden.UID.toLower().toLatin1() + "\r\n")));
    QCOMPARE(plan.entries.size(), 1);
    QCOMPARE(plan.entries[0].kind, Kind::New);
    QVERIFY(plan.entries[0].contact.uid.isEmpty());
    const ContactImportResult done = ImportContacts(plan.entries);
    QCOMPARE(done.added, 1);
    Client kept;
    kept.Load(hidden.ID);
    QCOMPARE(kept.LName, u"Κρυφός"_s);
    QCOMPARE(NullToZero(dbMain->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_uid=?"_s, {hidden.UID})), 1);
    QCOMPARE(clientCount(), 2);
}

void TestContactImport::exportedClientsComeBackWhole_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("noteLength");   // a note ends in up to 199 times this many letters
    QTest::addColumn<bool>("pieces");      // the file is more than a piece (a megabyte) long
    // An office's own export, read a piece (a megabyte) at a time, sorted and saved without a step that
    // grows with the square of the clients, while a list of them is open; the 100,000 of a large office
    // are timed by bench_contactimport. Long notes make a file of 400 clients span more than a piece;
    // 400 are twice the events an open list may be told of, so one event a client shows.
    // ORVALIS_TEST_CONTACTS=100000 runs the first with the clients of a large office.
    const int large = qEnvironmentVariableIntValue("ORVALIS_TEST_CONTACTS");
    QTest::newRow("4.0, an office of 400 with long notes") << int(VCardVersion::V4) << (large > 0 ? large : 400)
                                                          << (large > 0 ? 1 : 13) << true;
    // The same fields in the older version's writing: fewer clients, to keep the run short.
    QTest::newRow("3.0") << int(VCardVersion::V3) << 200 << 1 << false;
}

void TestContactImport::exportedClientsComeBackWhole()
{
    QFETCH(int, version);
    QFETCH(int, count);
    QFETCH(int, noteLength);
    QFETCH(bool, pieces);
    const auto fields = [](const Client& c) {
        QStringList f{c.UID, c.LName, c.FName, c.AFM, c.DOY, c.ADT, c.Occup, c.Phone(0), c.Phone(1), c.Fax, c.Mobile,
                      c.Email, c.Address, c.City, c.Zip, c.Notes};
        for (int r = 0; r < ClientRoleFlags::Count; ++r)
            f << QString::number(c.Flags(r));
        return f;
    };
    QList<QStringList> before;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QList<qint32> ids;
        Transaction tr(*dbMain);
        for (int i = 0; i < count; ++i) {
            Client c;
            // As an office has them: now and then one entered twice (another uid, the same name and
            // mobile), and people of one family who share a mobile.
            const int named = i % 70 == 2 ? i - 1 : i;
            c.LName = u"Επώνυμο-%1, \"Α\"; Β\\Γ"_s.arg(named);
            c.FName = u"Όνομα %1"_s.arg(named);
            c.AFM = QString::number(100000000 + i);
            c.DOY = u"Α' Αθηνών"_s;
            c.ADT = u"ΑΒ %1"_s.arg(i);
            c.Occup = u"Ιατρός, παθολόγος; %1"_s.arg(i);
            c.SetPhone(0, u"210 %1"_s.arg(1000000 + i));
            c.SetPhone(1, u"211 %1"_s.arg(1000000 + i));
            c.Fax = u"213 %1"_s.arg(1000000 + i);
            c.Mobile = u"69%1"_s.arg(10000000 + (i % 50 == 1 || i % 70 == 2 ? i - 1 : i));
            c.Email = u"pelatis%1@example.gr"_s.arg(i);
            c.Address = u"Οδός Ελευθερίας %1; 3ος: πίσω"_s.arg(i);
            c.City = u"Πόλη %1"_s.arg(i % 50);
            c.Zip = u"1%1"_s.arg(i % 10000, 4, 10, QChar(u'0'));
            c.Notes = u"Γραμμή πρώτη\nΓραμμή δεύτερη, με \\ και ; %1 "_s.arg(i) + QString(i % 200 * noteLength, u'ψ');
            for (int r = 0; r < ClientRoleFlags::Count; ++r)
                c.SetFlags(r, (i >> r) & 1);
            QVERIFY(c.Save());
            ids << c.ID;
        }
        tr.Commit();
        for (qint32 id : ids) {
            Client c;
            c.Load(id);
            before << fields(c);
        }
        QVERIFY(WriteContacts(out, ContactKind::Client, ids, VCardVersion(version)));
    }
    // Into an empty office, with the list of its clients open.
    dbMain->Execute(u"DELETE FROM clients"_s);
    ClientList list;
    list.Load(0);
    QSignalSpy events(&DBEvents, &DbEvents::ClientChanged);
    QTemporaryDir dir;
    const QString path = write(dir, u"clients.vcf"_s, out.data());
    out.close();
    Steps reading, writing;
    const ContactImportPlan plan = PlanContactImport(path, reading.recorder());
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QVERIFY2(reading.fault().isEmpty(), qPrintable(reading.fault()));
    QVERIFY(!pieces || QFileInfo(path).size() > 1024 * 1024);
    QCOMPARE(reading.seen.last().second, int(QFileInfo(path).size()));
    QCOMPARE(plan.entries.size(), count);
    for (const ContactImportEntry& e : plan.entries)
        QVERIFY2(e.kind == Kind::New, qPrintable(e.reason));
    const ContactImportResult done = ImportContacts(plan.entries, writing.recorder());
    QVERIFY2(done.error.isEmpty(), qPrintable(done.error));
    QCOMPARE(done.added, count);
    QVERIFY2(writing.fault().isEmpty(), qPrintable(writing.fault()));
    QCOMPARE(writing.seen.last().second, count);
    // The open list read its rows again once, not once a client.
    QCOMPARE(list.ListCount(), count);
    QVERIFY2(events.count() <= 200, qPrintable(QString::number(events.count())));
    QList<QStringList> after;
    for (auto rs = dbMain->OpenRecordset(u"SELECT cl_id FROM clients ORDER BY cl_id"_s); !rs->isEOF(); rs->MoveNext()) {
        Client c;
        c.Load(qint32(NullToZero(rs->Fields(0))));
        after << fields(c);
    }
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after.at(i), before.at(i));

    // The same file again adds nothing and changes nothing: every card is the client it made.
    const QStringList imported = officeState();
    const ContactImportPlan again = PlanContactImport(path);
    QCOMPARE(again.entries.size(), count);
    for (const ContactImportEntry& e : again.entries)
        QVERIFY2(e.kind == Kind::Existing && e.fills.isEmpty(), qPrintable(e.name() + u": "_s + e.fills.join(u", "_s)));
    const ContactImportResult none = ImportContacts(again.entries);
    QCOMPARE(none.added + none.merged, 0);
    QVERIFY(officeState() == imported);
}

void TestContactImport::previewMergesOnlyMissingFieldsOfTickedClients()
{
    Client known;
    known.LName = u"ΠΑΠΑΔΟΠΟΥΛΟΥ"_s;         // the office's spelling stays; the card's name is the same
    known.FName = u"Μαρια"_s;                // written another way
    known.Mobile = u"6944123456"_s;          // the card writes +30 694 4123456
    known.SetPhone(0, u"210 0000000"_s);
    QVERIFY(known.Save());
    Client other;                            // the card's fax matches nobody; its mail matches this one
    other.LName = u"Άλλος"_s;
    other.Email = u"ELENI@example.gr"_s;
    other.UserID = 99;
    QVERIFY(other.Save());
    CurrentUser.VIEW_CLIENTS = false;        // a client of another user is not shown nor changed
    PartyRecorder::clearLogs();

    ScriptedMessages messages;
    messages.expect(MsgResult::Ok);
    DialogDriver driver;
    QStringList groups, what;
    driver.then<ContactImportDialog>([&](ContactImportDialog* d) {
        auto* list = d->findChild<QTreeWidget*>(u"lstContacts"_s);
        for (int g = 0; g < list->topLevelItemCount(); ++g) {
            groups << list->topLevelItem(g)->text(0);
            for (int i = 0; i < list->topLevelItem(g)->childCount(); ++i)
                what << list->topLevelItem(g)->child(i)->text(0) + u": "_s + list->topLevelItem(g)->child(i)->text(3);
        }
        QTreeWidgetItem* existing = list->topLevelItem(1)->child(0);
        existing->setCheckState(0, Qt::Checked);                       // the merge, asked for
        list->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked); // Petros, left out
        auto* import = d->findChild<QPushButton*>(u"cmdImport"_s);
        QVERIFY(import->isEnabled());
        import->click();
    });
    QTemporaryDir dir;
    QFile::copy(sample("android-21.vcf"), dir.filePath(u"a.vcf"_s));
    QFile::copy(sample("vcard-40.vcf"), dir.filePath(u"b.vcf"_s));
    QFile both(dir.filePath(u"both.vcf"_s));
    QVERIFY(both.open(QIODevice::WriteOnly));
    for (const char* f : {"android-21.vcf", "vcard-40.vcf"}) {
        QFile in(sample(f));
        in.open(QIODevice::ReadOnly);
        both.write(in.readAll());
    }
    both.close();
    ImportContactsFromFile(nullptr, both.fileName());
    QCOMPARE(driver.pending(), 0);
    // The card whose mail only another user's client has comes in as a new one: the preview tells
    // nothing of that client.
    QCOMPARE(groups, (QStringList{u"Νέοι πελάτες (3)"_s, u"Υπάρχοντες πελάτες (1)"_s, u"Δεν εισάγονται (0)"_s}));
    QVERIFY2(what.contains(u"Παπαδοπούλου Μαρία: Συμπλήρωση στον πελάτη «ΠΑΠΑΔΟΠΟΥΛΟΥ Μαρια»: Email, Διεύθυνση, Πόλη, Τ.Κ., "
                           u"Σημειώσεις· θα αγνοηθούν: χώρα «Ελλάδα», φωτογραφία"_s), qPrintable(what.join(u'\n')));
    QVERIFY2(!what.join(u'\n').contains(u"Άλλος"_s) && !what.join(u'\n').contains(u"χρήστη"_s), qPrintable(what.join(u'\n')));
    QCOMPARE(messages.lastText(), u"Νέοι πελάτες: 2\nΠελάτες που συμπληρώθηκαν: 1"_s);

    Client merged;
    merged.Load(known.ID);
    QCOMPARE(merged.LName, u"ΠΑΠΑΔΟΠΟΥΛΟΥ"_s);
    QCOMPARE(merged.Phone(0), u"210 0000000"_s);
    QCOMPARE(merged.Mobile, u"6944123456"_s);
    QCOMPARE(merged.FName, u"Μαρια"_s);
    QCOMPARE(merged.Email, u"maria@example.gr"_s);
    QCOMPARE(merged.City, u"Μαρούσι"_s);
    QCOMPARE(NullToZero(dbMain->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_lastname=?"_s, {u"Αλεξίου"_s})), 0);
    const qint32 spyros = qint32(NullToZero(dbMain->Scalar(u"SELECT cl_id FROM clients WHERE cl_lastname=?"_s, {u"Σπύρος"_s})));
    QVERIFY(spyros > 0);
    const qint32 eleni = qint32(NullToZero(dbMain->Scalar(u"SELECT cl_id FROM clients WHERE cl_lastname=?"_s, {u"Κωνσταντίνου"_s})));
    QVERIFY(eleni > 0 && eleni != other.ID);
    Client untouched;
    untouched.Load(other.ID);
    QCOMPARE(untouched.LName, u"Άλλος"_s);
    QCOMPARE(untouched.Email, u"ELENI@example.gr"_s);
    // Each saved as any client is: its change notice and its journal entry.
    const int client = int(ObjectKind::Client);
    QCOMPARE(PartyRecorder::notices(), (QList<Entry>{{client, known.ID, int(ChangeAction::Changed)},
                                                     {client, eleni, int(ChangeAction::Added)},
                                                     {client, spyros, int(ChangeAction::Added)}}));
    QCOMPARE(PartyRecorder::journal(), (QList<Entry>{{client, known.ID, int(ChangeAction::Changed)},
                                                     {client, eleni, int(ChangeAction::Added)},
                                                     {client, spyros, int(ChangeAction::Added)}}));
}

void TestContactImport::oddlyWrittenFilesAreRead_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray three = card("N:Πρώτη;Α;;;\r\nNOTE;ENCODING=QUOTED-PRINTABLE:=CE=B1=\r\n") + card("N:Δεύτερη;Β;;;\r\n")
        + card("N:Τρίτη;Γ;;;\r\n");
    QTest::newRow("a quoted-printable value ending in =") << three;
    QTest::newRow("lines ended by CR alone") << QByteArray(three).replace("\r\n", "\r");
    QTest::newRow("lines ended by LF alone") << QByteArray(three).replace("\r\n", "\n");
    const QString text = QString::fromUtf8(three);
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : text) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    // A file is read a megabyte at a time: a line end that falls across two pieces is one line end.
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\r")}) {
        QByteArray head = QByteArray(card("N:Πρώτη;Α;;;\r\nNOTE;ENCODING=QUOTED-PRINTABLE:=CE=B1=\r\n")).replace("\r\n", end)
            + "BEGIN:VCARD" + end + "VERSION:3.0" + end + "N:Δεύτερη;Β;;;" + end + "NOTE:";
        head += QByteArray(1024 * 1024 - 1 - head.size(), 'x') + end + "END:VCARD" + end
            + QByteArray(card("N:Τρίτη;Γ;;;\r\n")).replace("\r\n", end);
        QTest::newRow(end.size() == 2 ? "CR LF across two pieces" : "CR alone at a piece's end") << head;
    }
    QTest::newRow("UTF-16, little end first") << le;
    QTest::newRow("UTF-16, big end first") << be;
}

void TestContactImport::oddlyWrittenFilesAreRead()
{
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    const ContactImportPlan plan = PlanContactImport(write(dir, u"επαφές.vcf"_s, data));
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QStringList names;
    for (const ContactImportEntry& e : plan.entries)
        names << e.name() + (e.kind == Kind::New ? u""_s : u" ("_s + e.reason + u')');
    QCOMPARE(names, (QStringList{u"Πρώτη Α"_s, u"Δεύτερη Β"_s, u"Τρίτη Γ"_s}));
    QCOMPARE(plan.entries.at(0).contact.notes, u"α"_s);
}

// A card of a hundred thousand properties no field keeps, each of another name: the preview names
// the first twenty once each and counts the rest, so the names each property is looked for among
// never pass twenty, however many the card holds.
void TestContactImport::aCardOfManyUnknownPropertiesNamesAFew()
{
    QByteArray body = "N:Παπάς;Γεώργιος;;;\r\nTEL;TYPE=CELL:6900000001\r\n";
    for (int i = 0; i < 100000; ++i)
        body += "X-P" + QByteArray::number(i) + ":v\r\n";
    // A name already named, again: named once, counted with none.
    body += "X-P3:v\r\nX-P3:w\r\n";
    const VCardFile file = ReadVCards(card(body));
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    QCOMPARE(file.cards.size(), 1);
    const VCardEntry& entry = file.cards.first();
    QVERIFY2(entry.refused.isEmpty(), qPrintable(entry.refused));
    QCOMPARE(entry.contact.mobile, u"6900000001"_s);
    QStringList named;
    for (int i = 0; i < 20; ++i)
        named << u"«X-P%1»"_s.arg(i);
    QCOMPARE(entry.contact.ignored, named << u"και 99980 ιδιότητες ακόμη"_s);
}

void TestContactImport::aCardKeepsWhatItCanAndSaysTheRest()
{
    const QString longFirst(300, u'Ν');
    const QByteArray data =
        card("N:Παπάς;Γεώργιος;;Δρ.;\r\nBDAY:1980-05-02\r\nNICKNAME:Τάκης\r\nADR;TYPE=WORK:;;Σόλωνος 1;Αθήνα;;106 71;Ελλάδα\r\n"
             "item1.TEL:210 1111111\r\nitem1.X-ABLabel:Γραφείο\r\nitem2.X-ABLabel:_$!<Mobile>!$_\r\nitem2.TEL:6999 111222\r\n"
             "item3.TEL:22940 33333\r\nitem3.X-ABLabel:Εξοχικό\r\nTEL;TYPE=HOME:210 2222222\r\n")
        + card("N:" + QByteArray(300, 'L') + ";" + longFirst.toUtf8() + ";;;\r\nTEL;TYPE=CELL:6900000002\r\n")
        + card("N:Αλλ\u202Eάξ;Ρ;;;\r\nTEL;TYPE=CELL:6900000003\r\n");
    QTemporaryDir dir;
    const ContactImportPlan plan = PlanContactImport(write(dir, u"a.vcf"_s, data));
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QCOMPARE(plan.entries.size(), 3);
    const VCardContact& papas = plan.entries.at(0).contact;
    // Labelled phones land where their labels say; one whose label names no field keeps it in the notes.
    QCOMPARE((QStringList{papas.work, papas.mobile, papas.home}), (QStringList{u"210 1111111"_s, u"6999 111222"_s, u"210 2222222"_s}));
    QVERIFY2(papas.extras.contains(u"Εξοχικό: 22940 33333"_s), qPrintable(papas.extras.join(u'|')));

    ContactImportDialog dialog(plan);
    auto* list = dialog.findChild<QTreeWidget*>(u"lstContacts"_s);
    QTreeWidgetItem* fresh = list->topLevelItem(0);
    QCOMPARE(fresh->childCount(), 3);
    const QString said = fresh->child(0)->text(3);
    for (const QString& dropped : {u"θα αγνοηθούν: "_s, u"γενέθλια «1980-05-02»"_s, u"ψευδώνυμο «Τάκης»"_s,
                                   u"πρόθεμα ονόματος «Δρ.»"_s, u"χώρα «Ελλάδα»"_s})
        QVERIFY2(said.contains(dropped), qPrintable(said));
    // The name shows as it will be kept.
    const QString shownLong = fresh->child(1)->text(0);
    QVERIFY2(shownLong.endsWith(u' ' + longFirst.left(Client::FNameWidth)), qPrintable(shownLong));
    // A direction control stays inside its own field: the last name's override does not turn the
    // first name round, as the row lays it out.
    const QString turned = fresh->child(2)->text(0);
    QVERIFY2(turned.startsWith(QChar(0x2068)) && turned.endsWith(u"\u2069 Ρ"_s), qPrintable(turned));
    const QString overridden = u"Μπε\u202Eρδέ"_s;
    ContactImportPlan other;
    other.entries << plan.entries.at(2);
    other.entries[0].contact.lastName = overridden;
    other.entries[0].contact.firstName = u"Νίκος Ιωάννης"_s;
    ContactImportDialog second(other);
    const QString row = second.findChild<QTreeWidget*>(u"lstContacts"_s)->topLevelItem(0)->child(0)->text(0);
    QTextLayout layout(row, list->font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const qsizetype first = row.indexOf(u"Νίκος"_s);
    QVERIFY(first > 0);
    for (qsizetype i = first; i + 1 < row.size() && row.at(i + 1) != QChar(0x2069); ++i)
        QVERIFY2(line.cursorToX(int(i + 1)) > line.cursorToX(int(i)), qPrintable(u"%1 at %2"_s.arg(row).arg(i)));

    QCOMPARE(ImportContacts(plan.entries).added, 3);
    Client stored;
    stored.Load(qint32(NullToZero(dbMain->Scalar(u"SELECT cl_id FROM clients WHERE cl_mobile=?"_s, {u"6900000002"_s}))));
    QCOMPARE(stored.LName + u' ' + stored.FName, plan.entries.at(1).name());
}

void TestContactImport::aLandlineCardImportedTwiceIsAddedOnce()
{
    // A shop's card: no mobile, no mail, no uid of the program.
    const QByteArray data = card("N:Ψιλικά Γωνία;;;;\r\nTEL;TYPE=WORK:210 5555555\r\n")
        + card("N:ΨΙΛΙΚΆ  γωνία;;;;\r\nTEL:+30 210 5555555\r\n")    // the same, written again by another phone
        + card("N:Άλλο κατάστημα;;;;\r\nTEL;TYPE=WORK:210 5555555\r\n");   // the same number, another name
    QTemporaryDir dir;
    const QString path = write(dir, u"shops.vcf"_s, data);
    const ContactImportPlan first = PlanContactImport(path);
    QCOMPARE(first.entries.size(), 3);
    QCOMPARE(first.entries.at(0).kind, Kind::New);
    QCOMPARE(first.entries.at(1).kind, Kind::Refused);
    QCOMPARE(first.entries.at(2).kind, Kind::New);
    QCOMPARE(ImportContacts(first.entries).added, 2);
    const ContactImportPlan again = PlanContactImport(path);
    for (const ContactImportEntry& e : again.entries)
        QVERIFY2(e.kind == Kind::Existing, qPrintable(e.name() + u": "_s + e.reason));
    QCOMPARE(ImportContacts(again.entries).added, 0);
    QCOMPARE(clientCount(), 2);
}

void TestContactImport::twoPeopleWhoShareANumberStayTwo()
{
    Client eleni;
    eleni.LName = u"Ζαχαρίου"_s;
    eleni.FName = u"Ελένη"_s;
    eleni.Mobile = u"6944000001"_s;
    eleni.Email = u"eleni@example.gr"_s;
    QVERIFY(eleni.Save());
    const QByteArray data =
        // Her husband's card with her mobile: another man, a new client.
        card("N:Γεωργίου;Νίκος;;;\r\nTEL;TYPE=CELL:+30 694 4000001\r\nADR;TYPE=HOME:;;Πατησίων 10;Αθήνα;;112 57;\r\n")
        // Her own, written by a phone that puts the first name first and drops the accents.
        + card("N:Ελενη;ΖΑΧΑΡΙΟΥ;;;\r\nTEL;TYPE=CELL:0030 6944000001\r\nADR;TYPE=HOME:;;Σόλωνος 1;Αθήνα;;106 71;\r\n")
        // Two of one family with one new mobile, then the first again with a final sigma in capitals.
        + card("N:Παππάς;Γιώργος;;;\r\nTEL;TYPE=CELL:6977000002\r\n")
        + card("N:Παππά;Μαρία;;;\r\nTEL;TYPE=CELL:6977000002\r\n")
        + card("N:ΠΑΠΠΑΣ;ΓΙΩΡΓΟΣ;;;\r\nTEL;TYPE=CELL:6977 000002\r\n")
        // Her mail on another name's card.
        + card("N:Ζαχαρίου;Άννα;;;\r\nEMAIL:Eleni@Example.gr\r\n");
    QTemporaryDir dir;
    const ContactImportPlan plan = PlanContactImport(write(dir, u"family.vcf"_s, data));
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QList<Kind> kinds;
    for (const ContactImportEntry& e : plan.entries)
        kinds << e.kind;
    QCOMPARE(kinds, (QList<Kind>{Kind::New, Kind::Existing, Kind::New, Kind::New, Kind::Refused, Kind::New}));
    QCOMPARE(plan.entries.at(1).clientId, eleni.ID);
    QCOMPARE(plan.entries.at(0).shares, QStringList{u"ίδιο κινητό με «Ζαχαρίου Ελένη»"_s});
    QCOMPARE(plan.entries.at(3).shares, QStringList{u"ίδιο κινητό με «Παππάς Γιώργος»"_s});
    QCOMPARE(plan.entries.at(5).shares, QStringList{u"ίδιο email με «Ζαχαρίου Ελένη»"_s});
    QVERIFY2(plan.entries.at(4).reason.contains(QString::number(plan.entries.at(2).line)), qPrintable(plan.entries.at(4).reason));

    // The preview says whose number a new client shares.
    ContactImportDialog dialog(plan);
    const QTreeWidgetItem* fresh = dialog.findChild<QTreeWidget*>(u"lstContacts"_s)->topLevelItem(0);
    QCOMPARE(fresh->child(0)->text(3), u"Νέος πελάτης· ίδιο κινητό με «Ζαχαρίου Ελένη»"_s);
    dialog.show();
    SCREEN_LOOK(&dialog, u"contact-import-shared-mobile"_s);

    const ContactImportResult done = ImportContacts(plan.entries);
    QCOMPARE(done.added, 4);
    QCOMPARE(done.merged, 1);
    QCOMPARE(clientCount(), 5);
    Client her;
    her.Load(eleni.ID);
    QCOMPARE(her.Address, u"Σόλωνος 1"_s);
    const qint32 nikos = qint32(NullToZero(dbMain->Scalar(u"SELECT cl_id FROM clients WHERE cl_lastname=?"_s, {u"Γεωργίου"_s})));
    Client him;
    him.Load(nikos);
    QCOMPARE(him.Mobile, u"+30 694 4000001"_s);
    QCOMPARE(him.Address, u"Πατησίων 10"_s);
    // The same file again: every card is the client it made or matched, nothing added or changed.
    const QStringList state = officeState();
    const ContactImportPlan again = PlanContactImport(plan.path);
    for (const ContactImportEntry& e : again.entries)
        QVERIFY2(e.kind == Kind::Refused || (e.kind == Kind::Existing && e.fills.isEmpty()),
                 qPrintable(e.name() + u": "_s + e.fills.join(u", "_s)));
    QCOMPARE(ImportContacts(again.entries).added, 0);
    QVERIFY(officeState() == state);
}

void TestContactImport::aCardWithoutItsEndStopsAtTheNext()
{
    const QByteArray data = card("N:Πρώτη;Α;;;\r\nTEL;TYPE=CELL:6900000001\r\n")
        + QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Κομμένη;Β;;;\r\nTEL;TYPE=CELL:6900000002\r\n")
        + card("N:Τρίτη;Γ;;;\r\nTEL;TYPE=CELL:6900000003\r\n")
        // A card inside a card, as 2.1's AGENT wrote it: the outer one is cut where the inner begins.
        + card("N:Έξω;Δ;;;\r\nAGENT:\r\n" + card("N:Μέσα;Ε;;;\r\n"))
        + card("N:Τελευταία;Ζ;;;\r\n");
    QTemporaryDir dir;
    const ContactImportPlan plan = PlanContactImport(write(dir, u"cut.vcf"_s, data));
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QStringList read;
    for (const ContactImportEntry& e : plan.entries)
        read << e.contact.lastName + u": "_s + (e.kind == Kind::Refused ? e.reason : u"νέος"_s);
    QCOMPARE(read.size(), 6);
    QCOMPARE(read.at(0), u"Πρώτη: νέος"_s);
    QVERIFY2(read.at(1).startsWith(u"Κομμένη: "_s) && read.at(1).contains(u"κομμένη"_s) && read.at(1).contains(u"END:VCARD"_s),
             qPrintable(read.at(1)));
    QCOMPARE(read.at(2), u"Τρίτη: νέος"_s);
    QVERIFY2(read.at(3).startsWith(u"Έξω: "_s) && read.at(3).contains(u"κομμένη"_s), qPrintable(read.at(3)));
    QCOMPARE(read.mid(4), (QStringList{u"Μέσα: νέος"_s, u"Τελευταία: νέος"_s}));
    QCOMPARE(ImportContacts(plan.entries).added, 4);
}

void TestContactImport::aTelAddressKeepsItsExtensionApart()
{
    const QByteArray data =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Γραφείο;Νίκος;;;\r\n"
        "TEL;VALUE=uri;TYPE=work:tel:+30-210-400-0502;ext=12\r\n"
        "TEL;VALUE=uri;TYPE=cell:tel:+30-694-400-0503;isub=7\r\nEND:VCARD\r\n";
    QTemporaryDir dir;
    const ContactImportPlan plan = PlanContactImport(write(dir, u"tel.vcf"_s, data));
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QCOMPARE(plan.entries.size(), 1);
    const VCardContact& c = plan.entries.at(0).contact;
    QCOMPARE(c.work, u"+30-210-400-0502"_s);
    QCOMPARE(c.mobile, u"+30-694-400-0503"_s);
    // The client has no field for an extension: it goes with the notes, and what no field keeps is named.
    QCOMPARE(c.extras, QStringList{u"Εσωτερικό του +30-210-400-0502: 12"_s});
    QCOMPARE(c.ignored, QStringList{u"«isub=7» του τηλεφώνου +30-694-400-0503"_s});
    QCOMPARE(ImportContacts(plan.entries).added, 1);
    Client stored;
    stored.Load(qint32(NullToZero(dbMain->Scalar(u"SELECT cl_id FROM clients"_s))));
    QCOMPARE(stored.Phone(1), u"+30-210-400-0502"_s);
    QCOMPARE(stored.Mobile, u"+30-694-400-0503"_s);
    QVERIFY2(stored.Notes.contains(u"Εσωτερικό του +30-210-400-0502: 12"_s), qPrintable(stored.Notes));
}

void TestContactImport::aCancelLeavesTheClientsAsTheyWere_data()
{
    QTest::addColumn<bool>("reading");   // else the writing
    QTest::addColumn<int>("stopAt");     // the step at which the progress answers "stop"
    QTest::newRow("reading, at the first card") << true << 1;
    QTest::newRow("reading, half-way") << true << -2;
    QTest::newRow("writing, before the first") << false << 0;
    QTest::newRow("writing, after merges and new ones") << false << 45;
    QTest::newRow("writing, before the last") << false << 59;
}

// One transaction: a cancel at any point leaves every client, notice and journal row as it was,
// merges into existing clients included.
void TestContactImport::aCancelLeavesTheClientsAsTheyWere()
{
    QFETCH(bool, reading);
    QFETCH(int, stopAt);
    QByteArray data;
    for (int i = 0; i < 60; ++i) {
        // The first ten are clients the office has, whose cards bring their mail.
        data += card("N:Πελάτης " + QByteArray::number(i) + ";Όνομα;;;\r\nTEL;TYPE=CELL:69000" + QByteArray::number(10000 + i)
                     + "\r\nEMAIL:p" + QByteArray::number(i) + "@example.gr\r\n");
        if (i < 10) {
            Client known;
            // The same people, their names written in capitals without accents.
            known.LName = u"ΠΕΛΑΤΗΣ %1"_s.arg(i);
            known.FName = u"ΟΝΟΜΑ"_s;
            known.Mobile = u"69000%1"_s.arg(10000 + i);
            QVERIFY(known.Save());
        }
    }
    QTemporaryDir dir;
    const QString path = write(dir, u"γραφείο.vcf"_s, data);
    if (stopAt == -2)
        stopAt = int(data.size() / 2);
    const QStringList before = officeState();
    QSignalSpy events(&DBEvents, &DbEvents::ClientChanged);
    if (reading) {
        // The step nearest the point asked for is the one that stops.
        Steps steps;
        int stopped = -1;
        const ContactImportPlan plan = PlanContactImport(path, [&](int done, int total) {
            steps.seen.append({done, total});
            if (done >= stopAt && stopped < 0)
                stopped = done;
            return stopped < 0;
        });
        QVERIFY(plan.cancelled);
        QVERIFY(plan.error.isEmpty());
        QVERIFY(plan.entries.isEmpty());
        QVERIFY(stopped > 0 && stopped < data.size());
    } else {
        const ContactImportPlan plan = PlanContactImport(path);
        QCOMPARE(plan.entries.size(), 60);
        QCOMPARE(plan.entries.at(0).kind, Kind::Existing);
        Steps steps;
        const ContactImportResult done = ImportContacts(plan.entries, steps.recorder(stopAt));
        QVERIFY(done.cancelled);
        QVERIFY(done.error.isEmpty());
        QCOMPARE(done.added + done.merged, 0);
        QCOMPARE(steps.seen.last().first, stopAt);
    }
    QVERIFY(officeState() == before);
    QCOMPARE(events.count(), 0);
}

void TestContactImport::theCommandShowsItsProgressAndItsCancelImportsNothing()
{
    QByteArray data;
    // One card more than the writing shows its bar for, and enough bytes for the reading to show its own.
    for (int i = 0; i < 501; ++i)
        data += card("N:Επαφή " + QByteArray::number(i) + ";Όνομα;;;\r\nTEL;TYPE=CELL:6911" + QByteArray::number(100000 + i)
                     + "\r\nNOTE:" + QByteArray(520, 'n') + "\r\n");
    QVERIFY(data.size() > 256 * 1024);
    QTemporaryDir dir;
    const QString path = write(dir, u"κινητό.vcf"_s, data);
    const QStringList before = officeState();
    ScriptedMessages messages;
    messages.expect(MsgResult::Ok);
    DialogDriver driver;
    QStringList shown;
    // The cancel is pressed as soon as the writing's bar shows.
    std::function<void()> pressCancel = [&] {
        ProgressDialog* w = ProgressWindow();
        if (w && w->isVisible() && w->windowTitle() == u"Εισαγωγή επαφών (vCard)"_s
            && w->findChild<QLabel*>(u"lblCaption"_s)->text().startsWith(u"Εισαγωγή"_s)) {
            shown << w->findChild<QLabel*>(u"lblCaption"_s)->text();
            SCREEN_LOOK(w, u"contact-import-progress"_s);
            w->findChild<QPushButton*>(u"cmdCancel"_s)->click();
            return;
        }
        QMetaObject::invokeMethod(qApp, pressCancel, Qt::QueuedConnection);
    };
    driver.then<ContactImportDialog>([&](ContactImportDialog* d) {
        auto* import = d->findChild<QPushButton*>(u"cmdImport"_s);
        QCOMPARE(import->text(), u"&Εισαγωγή (501)"_s);
        SCREEN_LOOK(d, u"contact-import-preview"_s);
        QMetaObject::invokeMethod(qApp, pressCancel, Qt::QueuedConnection);
        import->click();
    });
    ImportContactsFromFile(nullptr, path);
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(shown, QStringList{u"Εισαγωγή 501 επαφών ..."_s});
    QCOMPARE(messages.lastText(), u"Η εισαγωγή διακόπηκε. Δεν εισήχθη καμία επαφή."_s);
    QVERIFY(!ProgressWindow());
    QVERIFY(officeState() == before);
}

QTEST_MAIN(TestContactImport)
// Names and numbers of direction controls alone are no names or numbers: the card is refused in
// Greek, naming the field. Controls at the ends of a name or number are taken away; inside, they
// stay as written.
void TestContactImport::directionControlsMakeNoNameOrNumber_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("refused");   // what the refusal says; empty: stored
    QTest::addColumn<QString>("storedLast");
    QTest::addColumn<QString>("storedMobile");
    const QString rlm(1000, QChar(0x200F));
    const auto unseen = [](const char* what) {
        return QString::fromUtf8(what) + u" της δεν έχει κανέναν ορατό χαρακτήρα"_s;
    };
    QTest::newRow("a name of overrides") << u"\u202E\u202E\u202E"_s << u"6944123456"_s << unseen("το επώνυμο") << QString() << QString();
    QTest::newRow("a name of isolates and marks") << u"\u2066\u200F\u2069\u200E"_s << u"6944123456"_s << unseen("το επώνυμο") << QString() << QString();
    QTest::newRow("a name of embeddings and a pop") << u"\u202A\u202B\u202C"_s << u"6944123456"_s << unseen("το επώνυμο") << QString() << QString();
    QTest::newRow("a name of Hangul fillers") << u"\u3164\u3164"_s << u"6944123456"_s << unseen("το επώνυμο") << QString() << QString();
    QTest::newRow("a name of a halfwidth Hangul filler") << u"\uFFA0"_s << u"6944123456"_s << unseen("το επώνυμο") << QString() << QString();
    QTest::newRow("a name of Braille blanks") << u"\u2800 \u2800"_s << u"6944123456"_s << unseen("το επώνυμο") << QString() << QString();
    QTest::newRow("Hangul fillers around a name") << u"\u3164Παπαδάκη\u2800"_s << u"6944123456"_s << QString() << u"Παπαδάκη"_s
                                                  << u"6944123456"_s;
    QTest::newRow("an Arabic letter mark alone") << u"\u061C"_s << u"6944123456"_s << unseen("το επώνυμο") << QString() << QString();
    QTest::newRow("a mobile of 1,000 marks") << u"Παπαδάκη"_s << rlm << unseen("το κινητό") << QString() << QString();
    QTest::newRow("1,000 marks before a mobile") << u"Παπαδάκη"_s << rlm + u"6944123456"_s << QString() << u"Παπαδάκη"_s << u"6944123456"_s;
    QTest::newRow("marks around a name") << u"\u200FΠαπαδάκη\u200E\u2069"_s << u"6944123456"_s << QString() << u"Παπαδάκη"_s
                                         << u"6944123456"_s;
    QTest::newRow("an override inside a name") << u"Παπα\u202Eδάκη"_s << u"\u2066694 412 3456\u2069"_s << QString()
                                               << u"Παπα\u202Eδάκη"_s << u"694 412 3456"_s;
}

void TestContactImport::directionControlsMakeNoNameOrNumber()
{
    QFETCH(QString, last);
    QFETCH(QString, mobile);
    QFETCH(QString, refused);
    QFETCH(QString, storedLast);
    QFETCH(QString, storedMobile);
    QTemporaryDir dir;
    const QString path = write(dir, u"controls.vcf"_s, card((u"N:"_s + last + u";Άννα;;;\r\nTEL;TYPE=CELL:"_s + mobile + u"\r\n"_s).toUtf8()));
    const ContactImportPlan plan = PlanContactImport(path);
    QCOMPARE(plan.entries.size(), 1);
    const ContactImportEntry& e = plan.entries.first();
    if (!refused.isEmpty()) {
        QCOMPARE(e.kind, Kind::Refused);
        QVERIFY2(e.reason.startsWith(refused), qPrintable(e.reason));
        QCOMPARE(ImportContacts(plan.entries).added, 0);
        QCOMPARE(clientCount(), 0);
        return;
    }
    QCOMPARE(e.kind, Kind::New);
    QCOMPARE(ImportContacts(plan.entries).added, 1);
    const qint32 id = qint32(NullToZero(dbMain->Scalar(u"SELECT cl_id FROM clients"_s)));
    Client stored;
    stored.Load(id);
    QCOMPARE(stored.LName, storedLast);
    QCOMPARE(stored.Mobile, storedMobile);
    // Imported again, the same card is the same client: its name and number match as stored.
    const ContactImportPlan again = PlanContactImport(path);
    QCOMPARE(again.entries.first().kind, Kind::Existing);
}

#include "tst_contactimport.moc"
