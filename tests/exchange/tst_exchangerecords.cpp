/*
 * Has SyncEngine queue an office's records in sync_post, compares the queued text with what a
 * partner's station expects, and applies that text to a second, empty office. The office is built
 * by makeEstate() in the current world, and the queue is read back through queue(). On the
 * receiving side a row's text passes through overTheWire() and then goes to the SyncUpdate method
 * of its kind. The two offices share uids but not ids, so references are compared by looking up
 * the uid in the receiving database. The remaining tests feed hand-written text to the readers of
 * received fields, numbers and line breaks. Catalogues, settings and the default locale outlive a
 * world, which is why init() and cleanup() set them again.
 */
#include "parties/PartyFixture.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/ElementStrings.h"
#include "core/ReceivedRecords.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "estates/Estate.h"
#include "exchange/SyncEngine.h"
#include "parties/Client.h"
#include "parties/Coworker.h"
#include "requests/Request.h"
#include "diary/History.h"
#include "support/ScriptedMessages.h"
#include "types/TypeCatalogue.h"

#include <QDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A queued row copied into plain values, so that it stays usable after the databases it was read
// from are gone. The round trip between two stations depends on this.
struct Queued
{
    QString uid;
    int kind = 0;
    int action = 0;
    QString data;
};

// Reading leaves the rows in place, so a test can call this again and compare sizes. The order by
// rowid is the order of queuing, which the tests on parents before children rely on. A null
// obj_data comes out as an empty string.
QList<Queued> queue()
{
    QList<Queued> out;
    for (auto rs = dbUser->OpenRecordset(u"SELECT obj_uid, obj_type, obj_action, obj_data FROM sync_post ORDER BY rowid"_s);
         !rs->isEOF(); rs->MoveNext())
        out.append({rs->Fields(0).toString(), rs->Fields(1).toInt(), rs->Fields(2).toInt(),
                    NullToEmpty(rs->Fields(3)).toString()});
    return out;
}

QList<int> kinds(const QList<Queued>& rows)
{
    QList<int> out;
    for (const Queued& q : rows)
        out << q.kind;
    return out;
}

// The key belongs to the latest insert on dbMain, so it is fetched at once, before another insert
// can replace it. Parents are inserted through here first, because their children need the
// returned id.
qint32 insert(const QString& sql, const QVariantList& params)
{
    dbMain->Execute(sql, params);
    return qint32(dbMain->LastInsertId());
}

// Reads the tables as they are at this moment: rows inserted by plain SQL afterwards are not in
// the catalogues until this runs again.
void loadCatalogues()
{
    LangList().InitLanguages();
    ScopeList().LoadScopes();
    LocList().LoadLocations();
    TypeList().LoadTypes();
}

// Goes through the loaded lists in the reverse of their loading order. The languages are left
// alone, and loadCatalogues() simply initialises them again.
void clearCatalogues()
{
    TypeList().Clear();
    LocList().Clear();
    ScopeList().Clear();
}

// What the receiving station makes of a queued record: escaped once for the wire, turned back,
// its line breaks made the program's own.
QString overTheWire(const QString& data)
{
    // Wrapping and unwrapping use the same element name, so one level of escaping is added and
    // removed. A note queued as "σημείωση 1\r\nσημείωση 2" comes out with a single \n between its
    // lines.
    return ReceivedLineBreaks(GetXMLText(MakeXMLElementEscaped(u"objdata"_s, data), u"objdata"_s));
}

} // namespace

// QTest runs init() and cleanup() around every test function and every data row, so no row sees
// the records of the one before.
class tst_ExchangeRecords : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;

    // The path lies inside the current world's folder, so this has to follow every
    // world.emplace(); otherwise the global setting would still point into the folder of the
    // previous world.
    void usePhotosFolder()
    {
        settings().PhotosFolder = world->folder.file(u"PHOTOS/"_s);
        QDir().mkpath(settings().PhotosFolder);
    }

    // What makeEstate() created. The ids are valid in the sending office alone; once the world is
    // replaced, the uids are what still identifies the records.
    struct Sent
    {
        qint32 estate = 0, owner = 0, coworker = 0, type = 0, area = 0;
        QString ownerUid, coworkerUid, typeUid, areaUid, cityUid, categoryUid, fieldUid;
    };

    // An estate with an owner, a partner agent, a type under a category with one field value, an
    // area under a city, rental terms, a two-line note and an advertisement.
    void makeEstate(Sent& s)
    {
        s.categoryUid = NewUID();
        s.typeUid = NewUID();
        s.fieldUid = NewUID();
        s.cityUid = NewUID();
        s.areaUid = NewUID();
        const qint32 category = insert(u"INSERT INTO types (type_uid, type_name, type_parentid, type_isstatic, type_postaction, "
                                       "type_order, last_update) VALUES (?, '<GR>Κατοικία</GR>', 0, 1, 1, 1, 2401010000)"_s,
                                       {s.categoryUid});
        s.type = insert(u"INSERT INTO types (type_uid, type_name, type_parentid, type_isstatic, type_postaction, type_order, "
                        "last_update) VALUES (?, '<GR>Διαμέρισμα</GR>', ?, 0, 1, 2, 2401010000)"_s, {s.typeUid, category});
        const qint32 field = insert(u"INSERT INTO type_fields (field_uid, type_id, field_caption, field_type, field_static, "
                                    "field_web, field_print, field_defaultvalue, field_postaction, field_order, last_update) "
                                    "VALUES (?, ?, '<GR>Όροφος</GR>', 4, 0, 1, 1, NULL, 1, 1, 2401010000)"_s,
                                    {s.fieldUid, s.type});
        const qint32 city = insert(u"INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction, last_update) "
                                   "VALUES (?, '<GR>Ελλάδα</GR>', 0, 0, 1, 2401010000)"_s, {s.cityUid});
        s.area = insert(u"INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction, last_update) "
                        "VALUES (?, '<GR>Αττική</GR>', ?, 1, 1, 2401010000)"_s, {s.areaUid, city});
        // Comes after the inserts, so that the new types and locations are in the catalogues
        // before the estate that names them is saved.
        loadCatalogues();

        Client owner;
        owner.LName = u"Παππάς"_s;
        owner.FName = u"Γιώργος"_s;
        // The line break, the ampersand and the angle brackets are there on purpose: they must
        // survive the queue, the escaping and the receiving station unchanged.
        owner.Notes = u"πρώτη γραμμή\nδεύτερη & <τρίτη>"_s;
        // A failing QVERIFY returns from makeEstate() but not from the test that called it, hence
        // the check of currentTestFailed() after each call.
        QVERIFY(owner.Save());
        s.owner = owner.ID;
        s.ownerUid = owner.UID;
        Coworker agent;
        agent.LName = u"Συνεργάτης"_s;
        agent.Save();
        s.coworker = agent.ID;
        s.coworkerUid = agent.UID;

        Estate e;
        e.Code = u"Α-1"_s;
        e.typeID = s.type;
        e.ScopeID = EstateScope::Rent;
        e.OwnerID = s.owner;
        e.ClientName = u"Ελεύθερο όνομα"_s;
        e.CoworkID = s.coworker;
        e.SM = 100.5f;
        e.LocID = s.area;
        e.Price = 1200.5;
        e.fPrice = 0;
        e.Notes = u"σημείωση 1\nσημείωση 2"_s;
        e.Guaranty = 300;
        // As a double this float is about 3.5999999, so the expected "3,6" also shows that it is
        // written with a float's precision and not widened first.
        e.Stamp = 3.6f;
        e.Increase = 2.5f;
        e.Terms = u"όροι"_s;
        e.InDate = u"01/02/24"_s;
        e.Save();
        s.estate = e.ID;
        // Written by SQL after the save, because the row needs the estate's new id.
        dbMain->Execute(u"INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES (?, ?, ?, '3')"_s,
                        {field, s.type, e.ID});
        // The columns travel in different ways: adv_text keeps its <GR> tags, the template 'a &
        // <b>' goes out as "a &amp; &lt;b&gt;", and the date 2024-03-05 as 05/03/2024.
        dbMain->Execute(u"INSERT INTO est_advertise (est_id, adv_text, adv_template, adv_postaction, adv_lastpost) "
                        "VALUES (?, '<GR>Ωραίο</GR>', 'a & <b>', 1, '2024-03-05')"_s, {e.ID});
    }

private slots:
    void init()
    {
        world.emplace();
        QLocale::setDefault(QLocale::c());
        usePhotosFolder();
    }
    // Runs after a failed test too. The catalogues are emptied before the world they were loaded
    // from goes, and the locale is put back because a data row may have left the Greek one set.
    void cleanup()
    {
        clearCatalogues();
        QLocale::setDefault(QLocale::c());
        world.reset();
    }

    void estateRecordIsWrittenByteExactWithItsReferencesFirst()
    {
        Sent s;
        makeEstate(s);
        if (QTest::currentTestFailed())
            return;
        // makeEstate() gives the estate no stamp of its own, so the expected text takes the one
        // found in the saved row.
        const qint64 stamp = dbMain->Scalar(u"SELECT last_update FROM estates WHERE est_id=?"_s, {s.estate}).toLongLong();
        SyncEngine engine;
        engine.LoadWorkGroup();
        engine.AddEstate(s.estate, ChangeAction::Added);
        const QList<Queued> rows = queue();
        // Owner, partner agent, disposition, category then type, city then area, the estate last.
        QCOMPARE(kinds(rows), (QList<int>{1, 4, 10, 11, 11, 13, 13, 2}));
        // Category and type are both kind 11, city and area both kind 13, so the list of kinds
        // cannot tell parent from child. The uids prove that the parent comes first, where the
        // receiver needs it.
        QCOMPARE(rows[3].uid, s.categoryUid);
        QCOMPARE(rows[5].uid, s.cityUid);
        // The owner's note holds one \n in the database; in the queued record it has become one CR
        // LF.
        QCOMPARE(rows[0].data.count(u"\r\n"_s), 1);
        // Fields without a value still have their element, such as <address></address>. The single
        // arg() call fills %1 to %6 in one pass, in the order type, owner, area, stamp, partner
        // agent, field, so a percent sign inside a value is not taken for a placeholder.
        const QString expected =
            u"<code>Α-1</code><type>%1</type><scope>4EB887EE535940C0B915E297A9A15D91</scope>"
            "<owner><uid>%2</uid><name>Παππάς Γιώργος</name></owner><client><name>Ελεύθερο όνομα</name></client>"
            "<sm>100,5</sm><address></address><location>%3</location><price>1200,5</price><fprice>0</fprice>"
            "<deadline></deadline><briefing></briefing><indate>01/02/24</indate><isdone>0</isdone><donedate></donedate>"
            "<update>%4</update><notes>σημείωση 1\r\nσημείωση 2</notes>"
            "<coworker><uid>%5</uid><name>Συνεργάτης</name></coworker>"
            "<advertisment><text><GR>Ωραίο</GR></text><template>a &amp; &lt;b&gt;</template><postaction>1</postaction>"
            "<lastpost>05/03/2024</lastpost></advertisment>"
            "<terms><guaranty>300</guaranty><stamp>3,6</stamp><inctype>0</inctype><increase>2,5</increase>"
            "<incrate>0</incrate><incstart>0</incstart><contract></contract><text>όροι</text></terms>"
            "<fields><field><fuid>%6</fuid><fvalue>3</fvalue></field></fields>"_s
                .arg(s.typeUid, s.ownerUid, s.areaUid, QString::number(stamp), s.coworkerUid, s.fieldUid);
        QCOMPARE(rows.last().data, expected);

        // Once queued, neither the estate nor what it refers to is queued again; another action is its own row.
        engine.AddEstate(s.estate, ChangeAction::Added);
        QCOMPARE(queue().size(), rows.size());
        engine.AddClient(s.owner, ChangeAction::Added);
        // AddEstate() queued the owner as a reference under an action other than Added. Asking for
        // Added therefore gives a ninth row after the first eight.
        QCOMPARE(queue().size(), rows.size() + 1);
    }

    // One locale writes a decimal point, the other a decimal comma. The records must read the same
    // under both, so neither writing nor reading may follow the default locale.
    void aRecordWrittenByOneStationIsAppliedByAnother_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("Greek") << QLocale(QLocale::Greek, QLocale::Greece);
    }
    void aRecordWrittenByOneStationIsAppliedByAnother()
    {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        Sent s;
        makeEstate(s);
        if (QTest::currentTestFailed())
            return;
        Request r;
        r.Code = u"Ζ-1"_s;
        r.ClientID = s.owner;
        r.ScopeID = EstateScope::Sale;
        r.SMFrom = 80.5f;
        r.Price = 150000.25;
        r.Notes = u"ζήτηση\nδύο γραμμές"_s;
        r.SetTypeID(0, s.type);
        // The location goes into slot 2 with slots 0 and 1 unset, so a receiver that moved filled
        // slots together would fail the check of LocID(2) below.
        r.SetLocID(2, s.area);
        QVERIFY(r.Save());
        History visit;
        visit.EstateID = s.estate;
        // A visitor without a client record: the name and phones have to travel in the visit
        // itself, as there is no uid to refer to.
        visit.ClientID = 0;
        visit.ClientName = u"Επισκέπτης"_s;
        visit.ClientPhones = u"210 1234567"_s;
        visit.EventDate = u"05/03/26"_s;
        visit.EventTime = u"10:30:00"_s;
        visit.Notes = u"είδε\nτο σπίτι"_s;
        QVERIFY(visit.Save());
        SyncEngine engine;
        engine.LoadWorkGroup();
        engine.AddEstate(s.estate, ChangeAction::Added);
        engine.AddRequest(r.ID, ChangeAction::Added);
        engine.AddHistory(visit.ID, ChangeAction::Added);
        const QList<Queued> rows = queue();
        // The visit is looked up further down through rows.last(), so it must be the last record
        // added.
        QCOMPARE(rows.last().kind, int(ObjectKind::History));

        // The partner's station: its own folder and databases.
        clearCatalogues();
        // The queued rows are copies and survive this. From here on dbMain and dbUser are the
        // partner's, and the ids kept in s mean nothing.
        world.reset();
        world.emplace();
        usePhotosFolder();
        loadCatalogues();
        ScriptedMessages messages;
        QString warnings;
        // Applied in the order queued, so that a record finds here what it refers to. Estates,
        // requests and visits return their warnings as text; a box shown by any of the kinds is
        // counted by messages.
        for (const Queued& q : rows) {
            const QString data = overTheWire(q.data);
            switch (ObjectKind(q.kind)) {
            case ObjectKind::Scope: ScopeList().SyncUpdate(q.uid, ChangeAction(q.action), data); break;
            case ObjectKind::Type: TypeList().SyncUpdate(q.uid, ChangeAction(q.action), data); break;
            case ObjectKind::Location: LocList().SyncUpdate(q.uid, ChangeAction(q.action), data); break;
            case ObjectKind::Client: Client().SyncUpdate(q.uid, ChangeAction(q.action), data); break;
            case ObjectKind::Coworker: Coworker().SyncUpdate(q.uid, ChangeAction(q.action), data); break;
            case ObjectKind::Estate: warnings += Estate().SyncUpdate(q.uid, ChangeAction(q.action), data); break;
            case ObjectKind::Request: warnings += Request().SyncUpdate(q.uid, ChangeAction(q.action), data); break;
            case ObjectKind::History: warnings += History().SyncUpdate(q.uid, ChangeAction(q.action), data); break;
            // Makes a newly queued kind fail loudly instead of being skipped without notice.
            default: QFAIL("unexpected kind");
            }
        }
        QCOMPARE(warnings, QString());
        QCOMPARE(messages.count(), 0);

        History seen;
        QVERIFY(seen.Load(GetIDByUID(*dbMain, rows.last().uid, ObjectKind::History)));
        QCOMPARE(seen.ClientName, u"Επισκέπτης"_s);
        QCOMPARE(seen.Notes, u"είδε\nτο σπίτι"_s);
        QCOMPARE(seen.EstateID, GetIDByUID(*dbMain, std::find_if(rows.cbegin(), rows.cend(), [](const Queued& q) {
                                                           return q.kind == int(ObjectKind::Estate);
                                                       })->uid, ObjectKind::Estate));
        const auto requestRow = std::find_if(rows.cbegin(), rows.cend(), [](const Queued& q) { return q.kind == int(ObjectKind::Request); });
        Request received;
        QVERIFY(received.Load(GetIDByUID(*dbMain, requestRow->uid, ObjectKind::Request)));
        QCOMPARE(received.Code, u"Ζ-1"_s);
        QCOMPARE(received.SMFrom, 80.5f);
        QCOMPARE(received.Price, 150000.25);
        QCOMPARE(received.Notes, u"ζήτηση\nδύο γραμμές"_s);
        QCOMPARE(received.ClientID, GetIDByUID(*dbMain, s.ownerUid, ObjectKind::Client));
        QCOMPARE(received.typeID(0), GetIDByUID(*dbMain, s.typeUid, ObjectKind::Type));
        QCOMPARE(received.LocID(2), GetIDByUID(*dbMain, s.areaUid, ObjectKind::Location));

        const auto estateRow = std::find_if(rows.cbegin(), rows.cend(), [](const Queued& q) { return q.kind == int(ObjectKind::Estate); });
        const qint32 id = GetIDByUID(*dbMain, estateRow->uid, ObjectKind::Estate);
        Estate e;
        QVERIFY(e.Load(id));
        QCOMPARE(e.Code, u"Α-1"_s);
        QCOMPARE(e.SM, 100.5f);
        QCOMPARE(e.Price, 1200.5);
        QCOMPARE(e.Stamp, 3.6f);
        QCOMPARE(e.Notes, u"σημείωση 1\nσημείωση 2"_s);
        QCOMPARE(e.ClientName, u"Ελεύθερο όνομα"_s);
        QCOMPARE(e.OwnerID, GetIDByUID(*dbMain, s.ownerUid, ObjectKind::Client));
        // Partner agents are looked up in the user database, the other references in the main one.
        QCOMPARE(e.CoworkID, GetIDByUID(*dbUser, s.coworkerUid, ObjectKind::Coworker));
        QCOMPARE(e.typeID, GetIDByUID(*dbMain, s.typeUid, ObjectKind::Type));
        QCOMPARE(e.LocID, GetIDByUID(*dbMain, s.areaUid, ObjectKind::Location));
        // The comparisons above would also hold if both sides were zero; this shows that the
        // references were really found.
        QVERIFY(e.typeID > 0 && e.LocID > 0 && e.OwnerID > 0 && e.CoworkID > 0);
        QCOMPARE(dbMain->Scalar(u"SELECT field_value FROM type_values WHERE estate_id=?"_s, {id}).toString(), u"3"_s);
        Client owner;
        QVERIFY(owner.Load(e.OwnerID));
        QCOMPARE(owner.Notes, u"πρώτη γραμμή\nδεύτερη & <τρίτη>"_s);
    }

    // The request itself does not exist here, so its uid and text can come from sync_removed
    // alone. The null description becomes an empty <desc> and the null stamp 0, and the repeated
    // call adds no second row.
    void deletionRecordComesFromItsRemovalRow()
    {
        const QString uid = NewUID();
        dbUser->Execute(u"INSERT INTO sync_removed VALUES (?, 5, NULL, 3, NULL)"_s, {uid});
        SyncEngine engine;
        engine.AddRequest(5, ChangeAction::Deleted);
        engine.AddRequest(5, ChangeAction::Deleted);
        const QList<Queued> rows = queue();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].uid, uid);
        QCOMPARE(rows[0].data, u"<desc></desc><update>0</update>"_s);
    }

    void missingRowIsReportedAndTheRunGoesOn()
    {
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        SyncEngine engine;
        engine.AddEstate(0, ChangeAction::Added);   // an unset reference: nothing, silently
        engine.AddEstate(42, ChangeAction::Added);
        QCOMPARE(messages.count(), 1);
        // value() gives an empty string past the end, so a shorter message fails the comparison
        // instead of stopping the program. The fourth line names the step that failed.
        const QStringList lines = messages.lastText().split(u'\n');
        QCOMPARE(lines.value(0), u"Παρουσιάστηκε κάποιο σφάλμα κατά την συλλογή στοιχείων για αποστολή σε συνεργάτες."_s);
        QVERIFY(lines.value(3).startsWith(u"Πηγή: (AddEstate) - "_s));
        QVERIFY(queue().isEmpty());
    }

    void aClientNoteCanShadowTheStamp()
    {
        // Readers take the first element of a name, and values travel unescaped inside the record:
        // partners' stations read it this way, so it stays.
        Client c;
        c.LName = u"Χ"_s;
        c.Notes = u"<update>1</update>"_s;
        QVERIFY(c.Save());
        SyncEngine engine;
        engine.AddClient(c.ID, ChangeAction::Added);
        // The note stands before the record's own stamp in the text, so the first <update> found
        // is the one typed in the note, and 1 is read.
        QCOMPARE(GetXMLValue(queue().value(0).data, u"update"_s, ValueKind::Whole).toString(), u"1"_s);
    }

    // A received record is read once for all its fields: each field is what the first "<tag>" up
    // to the first "</tag>" of the whole text holds, as a scan of the text for that tag finds it.
    void receivedFieldsAreThoseOfTheScan()
    {
        // Each oddity tests one rule. <lname2> must not pass for <lname>, the second <phone1> is
        // ignored, and the <city> inside the notes wins over the later Αθήνα. </occupation> does
        // not close <occup>, so that field holds "x</occupation>".
        const QString record =
            u"<lname2>Λάθος</lname2><lname>Νικολάου &amp; Σία &lt;ΑΕ&gt;</lname><fname></fname>"
            "<phone1>210 1234567</phone1><phone1>699 0000000</phone1><phone2>  </phone2>"
            "<notes>Θέλει <b>φως</b>; <city>όχι αυτή</city></notes><city>Αθήνα</city><email>a@b.gr</email>"
            "<zip>1<2</zip><occup>x</occupation></occup><isbuyer>1</isbuyer><isseller> </isseller>"
            "<indate>04/03/2025</indate><update>2601010000</update>"_s;
        const QString uid = NewUID();
        ScriptedMessages messages;
        Client().SyncUpdate(uid, ChangeAction::Added, record);
        QCOMPARE(messages.count(), 0);
        Client c;
        QVERIFY(c.Load(GetIDByUID(*dbMain, uid, ObjectKind::Client)));
        const auto scan = [&record](const char* tag) { return GetXMLValue(record, QString::fromLatin1(tag), ValueKind::Text).toString(); };
        // "afm" is missing from the record on purpose: an absent field must also agree with what
        // the scan gives.
        const std::pair<QString, const char*> fields[] = {
            {c.LName, "lname"}, {c.FName, "fname"}, {c.Phone(0), "phone1"}, {c.Phone(1), "phone2"}, {c.City, "city"},
            {c.Email, "email"}, {c.Zip, "zip"}, {c.Occup, "occup"}, {c.Notes, "notes"}, {c.AFM, "afm"}};
        for (const auto& [value, tag] : fields)
            QVERIFY2(value == scan(tag), tag);
        // Fixed values besides the comparison with the scan, so that a mistake shared by both
        // readers does not go unseen. The entities in the name stay as received.
        QCOMPARE(c.LName, u"Νικολάου &amp; Σία &lt;ΑΕ&gt;"_s);
        QCOMPARE(c.Phone(0), u"210 1234567"_s);
        QCOMPARE(c.City, u"όχι αυτή"_s);
        QCOMPARE(c.Zip, u"1<2"_s);
        QCOMPARE(c.Occup, u"x</occupation>"_s);
        // isbuyer holds 1 and sets flag 1; isseller holds a blank, which counts as unset and not
        // as an error.
        QVERIFY(c.Flags(1));
        QVERIFY(!c.Flags(0));
        QCOMPARE(c.InDate, QDate(2025, 3, 4));
        QCOMPARE(c.LastUpdate, 2601010000LL);
    }

    // A comma or a point may be the decimal sign, but grouped thousands are refused rather than
    // guessed. "1.200" could mean 1200 or 1.2, so it is invalid, while "0.125" is accepted because
    // no group starts with a lone zero. In the invalid rows the value column is unused.
    void receivedNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("comma") << u"1200,5"_s << 1200.5 << true;
        QTest::newRow("point") << u"3.25"_s << 3.25 << true;
        QTest::newRow("whole") << u"7"_s << 7.0 << true;
        QTest::newRow("grouped") << u"1.200,50"_s << 0.0 << false;
        QTest::newRow("grouped C") << u"1,200.50"_s << 0.0 << false;
        QTest::newRow("grouped point") << u"1.200"_s << 0.0 << false;
        QTest::newRow("grouped millions") << u"12.345.678"_s << 0.0 << false;
        QTest::newRow("point after zero") << u"0.125"_s << 0.125 << true;
        QTest::newRow("blank") << u" "_s << 0.0 << false;
    }
    void receivedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, valid);
        const QString data = u"<n>"_s + text + u"</n>"_s;
        if (!valid) {
            try {
                ReceivedReal(data, u"n"_s);
                QFAIL("a number was read");
            } catch (const std::invalid_argument& e) {
                QCOMPARE(QString::fromUtf8(e.what()), u"Το στοιχείο «n» δεν είναι έγκυρος αριθμός."_s);
            }
            return;
        }
        QCOMPARE(ReceivedReal(data, u"n"_s), value);
        // An absent element reads as 0, unlike the blank one in the data rows, which throws.
        QCOMPARE(ReceivedReal(u"<m>1</m>"_s, u"n"_s), 0.0);
    }

    // A CR LF becomes one LF and a CR alone an LF, also where they crowd together.
    void receivedLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("none") << u"Σταδίου 5"_s << u"Σταδίου 5"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("CR LF") << u"α\r\nβ"_s << u"α\nβ"_s;
        QTest::newRow("CR alone") << u"α\rβ\r"_s << u"α\nβ\n"_s;
        // The first CR has no LF after it and becomes an LF by itself; the CR LF after it becomes
        // the second. In the next row the LF comes first, so the two do not form a pair and both
        // count.
        QTest::newRow("CR CR LF") << u"\r\r\n"_s << u"\n\n"_s;
        QTest::newRow("LF CR") << u"\n\r"_s << u"\n\n"_s;
        QTest::newRow("CR LF twice") << u"\r\n\r\nγ"_s << u"\n\nγ"_s;
    }
    void receivedLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const QString kept = text;
        QCOMPARE(ReceivedLineBreaks(text), stored);
        QCOMPARE(text, kept);   // the caller's text is not changed in place
    }
};

// The .moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(tst_ExchangeRecords)
#include "tst_exchangerecords.moc"
