/*
 * Checks the exact text that SyncEngine puts in the sync_post queue for each kind of record.
 * init() opens a fresh world and storeRecords() fills it with rows of fixed ids and short uids,
 * partly in dbMain and partly in dbUser, where the queue also lies. Each data row holds a function
 * that asks the engine for one record and the full queue expected afterwards; the test runs the
 * function and compares that text with queued(). Because the whole queue is compared, an extra,
 * missing or reordered record fails just as a wrong character does.
 */
#include "parties/PartyFixture.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"
#include "exchange/SyncEngine.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// What a partner's station reads is the queued text byte for byte: every kind of record, with Greek,
// markup, line breaks, Nulls, numbers and dates, must leave exactly as the stations know it.
namespace {

// Lives in the unnamed namespace, so it is a different function from the global main that
// QTEST_MAIN defines at the end.
void main(const QString& sql)
{
    dbMain->Execute(sql);
}

// Every queued row as "kind action uid" and the record on the next line.
QString queued()
{
    QString out;
    // Rowid order is the order of queueing, which makes "parent before child" part of what is
    // compared. A Null record would come out as an empty line.
    for (auto rs = dbUser->OpenRecordset(u"SELECT obj_type, obj_action, obj_uid, obj_data FROM sync_post ORDER BY rowid"_s);
         !rs->isEOF(); rs->MoveNext())
        out += rs->Fields(0).toString() + u' ' + rs->Fields(1).toString() + u' ' + rs->Fields(2).toString() + u'\n'
               + NullToEmpty(rs->Fields(3)).toString() + u'\n';
    return out;
}

// Catalogue rows, two clients, two partner agents, a full estate and a bare one, a full request and a
// bare one, a picture, and two history entries: one with a client, one with a free-text visitor.
void storeRecords()
{
    // The second row is Null wherever the test allows it, to show which elements turn into 0 and
    // which stay empty. The same pairing of a full and a bare row is used in the tables below.
    main(u"INSERT INTO scopes (scope_id, scope_uid, scope_name, scope_postaction, scope_isstatic, scope_objtype, last_update) "
         "VALUES (101, 'S1', '<GR>Πώληση</GR><EN>Sale & more</EN>', 2, 1, 3, 2401010000), "
         "(102, 'S2', NULL, NULL, NULL, NULL, NULL)"_s);
    // T2 is a child of T1 through type_parentid 101, so sending T2 has to bring T1 along; T3 has
    // no parent and no values.
    main(u"INSERT INTO types (type_id, type_uid, type_name, type_parentid, type_isstatic, type_postaction, type_order, last_update) "
         "VALUES (101, 'T1', '<GR>Κατοικία</GR>', 0, 1, 1, 1, 2401010000), "
         "(102, 'T2', '<GR>Διαμέρισμα \"Α\"</GR>', 101, 0, 2, 7, NULL), (103, 'T3', NULL, 0, NULL, NULL, NULL, NULL)"_s);
    // Both fields belong to type 102, which is why T1 leaves with an empty fields element. The '&'
    // in the second caption must go out unescaped.
    main(u"INSERT INTO type_fields (field_id, field_uid, type_id, field_caption, field_type, field_static, field_web, "
         "field_print, field_defaultvalue, field_postaction, field_order, last_update) VALUES "
         "(101, 'F1', 102, '<GR>Όροφος</GR>', 4, 0, 1, 1, NULL, 1, 1, 2401010000), "
         "(102, 'F2', 102, '<GR>Θέα & ήλιος</GR>', 1, 1, 0, 0, '-1', 2, 2, NULL)"_s);
    // L2 lies under L1, while L3 stands alone with Nulls.
    main(u"INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction, last_update) VALUES "
         "(101, 'L1', '<GR>Ελλάδα</GR>', 0, 0, 1, 2401010000), (102, 'L2', '<GR>Αττική</GR>', 101, 1, 2, 2401020000), "
         "(103, 'L3', NULL, 0, NULL, NULL, NULL)"_s);
    // The two clients differ in their dates: '2024-03-05' is readable and leaves as 05/03/2024,
    // while '5 Μαρτίου' is not and leaves unchanged. The notes mix a raw tag with an already
    // written &amp;, so that any escaping or unescaping on the way would show. A doubled '' is one
    // apostrophe in SQL.
    main(u"INSERT INTO clients (cl_id, cl_uid, cl_lastname, cl_firstname, cl_afm, cl_doy, cl_adt, cl_occup, cl_phone1, "
         "cl_phone2, cl_fax, cl_mobile, cl_email, cl_address, cl_city, cl_zip, cl_notes, isseller, isbuyer, islessor, "
         "islessee, isfinal, InDate, last_update) VALUES "
         "(1, 'C1', 'Παππάς', 'Γιώργος', '012345678', 'Α'' Αθηνών', 'AB 123', 'Γιατρός', '210 1234567', '', NULL, "
         "'6971234567', 'g@example.gr', 'Σταδίου 5 & Αιόλου', 'Αθήνα', '10562', 'Πρώτη γραμμή\r\n<b>δεύτερη</b> &amp; τρίτη', "
         "1, 0, 1, 0, 1, '2024-03-05', 2403050930), "
         "(2, 'C2', NULL, '  Μαρία ', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL, '5 Μαρτίου', NULL)"_s);
    // Partner agents are stored in dbUser, unlike the estates that refer to them. W2 has no name
    // at all and W3 has a leading space, which shows how names are put together when an estate
    // mentions them.
    dbUser->Execute(u"INSERT INTO coworkers (co_id, co_uid, co_lname, co_fname, co_occup, co_company, co_afm, co_doy, "
                    "co_city, co_address, co_zip, co_phone1, co_phone2, co_fax, co_mobile, co_url, co_email, co_notes, "
                    "last_update) VALUES "
                    "(1, 'W1', 'Νικολάου', 'Άννα', 'Μεσίτρια', 'Ν & Σια', '987654321', 'Ζ'' Αθηνών', 'Πειραιάς', "
                    "'Ακτή 1', '18531', '210 4', '210 5', '210 6', '697', 'http://a.gr/?a=1&b=2', 'a@a.gr', "
                    "'Σημείωση <i>μία</i>', 2402020000), "
                    "(2, 'W2', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                    "NULL, NULL, NULL), (3, 'W3', ' Δικηγόρος', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1)"_s);
    // E1 has both a client id and a free-text client name; the id wins, so 'αγνοείται' must not
    // appear in the output. E2 has client id 0, so its free text is used, and its owner's lawyer
    // 99 matches no agent and must leave no element behind.
    main(u"INSERT INTO estates (est_id, est_uid, est_code, est_type, est_scope, est_ownerid, est_clientid, est_clientname, "
         "est_sm, est_address, est_location, est_scopeprice, est_finalprice, est_ownerlowyer, est_clientlowyer, est_notary, "
         "est_coworkerid, est_deadline, est_lastbriefing, est_indate, est_isdone, est_donedate, last_update) VALUES "
         "(1, 'E1', '0001', 102, 101, 1, 2, 'αγνοείται', 85.5, 'Σταδίου 5 & Αιόλου', 102, 125000.75, 120000, 3, 0, 2, 1, "
         "'31/12/2024', '01/03/2024', '05/03/2024', 2, '20/03/2024', 2403200000), "
         "(2, 'E2', NULL, 0, 0, 0, 0, 'Ελεύθερος <πελάτης>', NULL, NULL, 0, NULL, NULL, 99, 0, 0, 0, NULL, NULL, NULL, "
         "NULL, NULL, NULL)"_s);
    main(u"INSERT INTO est_notes (est_id, est_notes) VALUES (1, 'Κλειδιά στον θυρωρό\r\n& στο γραφείο')"_s);
    // The title is not part of the queued record. The template holds markup, '&' and quotes
    // because it is the one text here that leaves escaped. The time in adv_lastpost is dropped,
    // leaving 06/03/2024.
    main(u"INSERT INTO est_advertise (est_id, adv_title, adv_text, adv_template, adv_postaction, adv_lastpost) VALUES "
         "(1, 'Τίτλος', '<GR>Φωτεινό & ήσυχο</GR><EN>Bright</EN>', '<b>{Τιμή}</b> & \"όροι\"', 1, '2024-03-06 10:00:00')"_s);
    main(u"INSERT INTO est_promotions (est_id, on_first_page, on_all_pages, prom_postaction) VALUES (1, 1, 0, 2)"_s);
    // The Null inc_rate leaves as 0, and 1500.5 as 1500,5 with a decimal comma.
    main(u"INSERT INTO est_terms (est_id, Guaranty, Stamp, inc_type, increase, inc_rate, inc_start, Contract, Terms) VALUES "
         "(1, 1500.5, 3.6, 1, 2.5, NULL, 12, '3 έτη', 'Όροι <i>μίσθωσης</i>\r\nδεύτερη γραμμή')"_s);
    // The value of F2 is stored before that of F1 and is expected first in the record too,
    // although F1 has the lower id and field_order.
    main(u"INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES (102, 102, 1, '-1'), (101, 102, 1, '3ος & ρετιρέ')"_s);
    // R1 fills two of its three locations and types and has 0 in the third, which leaves as an
    // empty element. R2 has client 0 and no references.
    main(u"INSERT INTO requests (req_id, req_uid, client_id, req_code, req_scope, req_fromsm, req_tosm, req_price, req_notes, "
         "req_indate, req_done, req_location1, req_location2, req_location3, req_type1, req_type2, req_type3, last_update) "
         "VALUES (1, 'R1', 1, 'Ζ-01', 101, 60.25, 120, 150000.5, 'Με <b>θέα</b> & πάρκινγκ', '05/03/2024', 1, 102, 103, 0, "
         "102, 103, 0, 2403050000), "
         "(2, 'R2', 0, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, NULL)"_s);
    // This last_update differs from the request's own on purpose of the comparison: the record
    // must carry 2403050000 from the request, not 2403090000. R2 gets no advertisement row.
    main(u"INSERT INTO req_advertise (req_id, adv_text, adv_postaction, adv_lastpost, last_update) VALUES "
         "(1, '<GR>Ζητείται & διαμέρισμα</GR>', 2, '2024-03-07', 2403090000)"_s);
    // I2 belongs to the bare estate and has no name, description or flags.
    main(u"INSERT INTO est_images (img_id, img_uid, est_id, img_name, img_descr, img_basic, img_webimage, img_postaction, "
         "last_update) VALUES (1, 'I1', 1, 'I1.jpg', 'Σαλόνι & \"κουζίνα\"', 1, 0, 3, 2403100000), "
         "(2, 'I2', 2, NULL, NULL, NULL, NULL, NULL, NULL)"_s);
    // H1 points to client 1 and also holds an outdated name and phones, which the client's present
    // ones must replace. H2 has client 0, so its own name and phone are all there is.
    main(u"INSERT INTO est_history (hist_id, hist_uid, est_id, cl_id, cl_name, cl_phones, hist_date, hist_time, hist_notes, "
         "last_update) VALUES (1, 'H1', 1, 1, 'παλιό όνομα', 'παλιά', '05/03/24', '10:30', 'Είδε <b>το</b> σπίτι & έφυγε', "
         "2403050000), (2, 'H2', 2, 0, 'Επισκέπτης & φίλος', '210 9', NULL, NULL, NULL, NULL)"_s);
}

} // namespace

// Makes the function type known to Qt's metatype system, so that a test column can hold it and
// QFETCH can take it out. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::function<void(SyncEngine&)>)

class tst_ExchangeRecordBytes : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;

private slots:
    // Qt Test runs init() and cleanup() around every data row, so each case starts with an empty
    // queue and the fixed ids can be inserted again.
    void init()
    {
        world.emplace();
        storeRecords();
    }
    void cleanup() { world.reset(); }

    void everyKindIsQueuedByteForByte_data()
    {
        QTest::addColumn<std::function<void(SyncEngine&)>>("collect");
        QTest::addColumn<QString>("expected");
        // The parameter types turn each lambda into a std::function and each literal into a
        // QString. The columns were declared with exactly those types, and streaming a bare lambda
        // would not match.
        const auto row = [](const char* name, std::function<void(SyncEngine&)> collect, const QString& expected) {
            QTest::newRow(name) << collect << expected;
        };
        // The head line reads kind 10, action 1 for Added, uid S1. The name goes inside its
        // element as stored, language tags and '&' included.
        row("scope", [](SyncEngine& s) { s.AddScope(101, ChangeAction::Added); },
            u"10 1 S1\n"
            u"<name><GR>Πώληση</GR><EN>Sale & more</EN></name><postaction>2</postaction><isstatic>1</isstatic><type>3</type><update>2401010000</update>\n"_s);
        // Action 2 stands for Changed. Of the Nulls, isstatic and update become 0, while
        // postaction and type stay empty.
        row("scope of Nulls", [](SyncEngine& s) { s.AddScope(102, ChangeAction::Changed); },
            u"10 2 S2\n"
            u"<name></name><postaction></postaction><isstatic>0</isstatic><type></type><update>0</update>\n"_s);
        // T1 is queued before T2, so a station reading in order knows the parent by the time T2
        // names it. The parent is given by uid, not by the local id 101, and the fields travel
        // inside the type's record in field_order.
        row("type with its parent and fields", [](SyncEngine& s) { s.AddType(102, ChangeAction::Changed); },
            u"11 2 T1\n"
            u"<name><GR>Κατοικία</GR></name><parent></parent><isstatic>1</isstatic><postaction>1</postaction><order>1</order><update>2401010000</update><fields></fields>\n"
            u"11 2 T2\n"
            u"<name><GR>Διαμέρισμα \"Α\"</GR></name><parent>T1</parent><isstatic>0</isstatic><postaction>2</postaction><order>7</order><update>0</update><fields><field><fuid>F1</fuid><fcaption><GR>Όροφος</GR></fcaption><ftype>4</ftype><fstatic>0</fstatic><fdef></fdef><forder>1</forder><faction>1</faction><fweb>1</fweb><fprint>1</fprint><fupdate>2401010000</fupdate></field><field><fuid>F2</fuid><fcaption><GR>Θέα & ήλιος</GR></fcaption><ftype>1</ftype><fstatic>1</fstatic><fdef>-1</fdef><forder>2</forder><faction>2</faction><fweb>0</fweb><fprint>0</fprint><fupdate>0</fupdate></field></fields>\n"_s);
        // No parent, so a single record; the Null order stays empty where update becomes 0.
        row("type of Nulls", [](SyncEngine& s) { s.AddType(103, ChangeAction::Changed); },
            u"11 2 T3\n"
            u"<name></name><parent></parent><isstatic>0</isstatic><postaction></postaction><order></order><update>0</update><fields></fields>\n"_s);
        // The action asked for applies to L2 alone: it leaves as 1, Added, while the parent L1
        // brought along leaves as 2, Changed.
        row("location with its parent", [](SyncEngine& s) { s.AddLocation(102, ChangeAction::Added); },
            u"13 2 L1\n"
            u"<name><GR>Ελλάδα</GR></name><parent></parent><type>0</type><postaction>1</postaction><update>2401010000</update>\n"
            u"13 1 L2\n"
            u"<name><GR>Αττική</GR></name><parent>L1</parent><type>1</type><postaction>2</postaction><update>2401020000</update>\n"_s);
        // Without a parent nothing else is queued, and the requested action 1 is on the record
        // itself. The Null type stays empty and is not taken for type 0.
        row("location of Nulls", [](SyncEngine& s) { s.AddLocation(103, ChangeAction::Added); },
            u"13 1 L3\n"
            u"<name></name><parent></parent><type></type><postaction></postaction><update>0</update>\n"_s);
        // An empty phone2 and a Null fax look the same in the record. The literal is split after
        // \r\n only for reading; adjacent pieces join into one string, so the notes run on across
        // the break.
        row("client", [](SyncEngine& s) { s.AddClient(1, ChangeAction::Added); },
            u"1 1 C1\n"
            u"<lname>Παππάς</lname><fname>Γιώργος</fname><afm>012345678</afm><doy>Α' Αθηνών</doy><adt>AB 123</adt><occup>Γιατρός</occup><phone1>210 1234567</phone1><phone2></phone2><fax></fax><mobile>6971234567</mobile><email>g@example.gr</email><address>Σταδίου 5 & Αιόλου</address><city>Αθήνα</city><zip>10562</zip><notes>Πρώτη γραμμή\r\n"
            u"<b>δεύτερη</b> &amp; τρίτη</notes><isseller>1</isseller><isbuyer>0</isbuyer><islessor>1</islessor><islessee>0</islessee><isfinal>1</isfinal><indate>05/03/2024</indate><update>2403050930</update>\n"_s);
        // The client's own record keeps the blanks around Μαρία; they are trimmed only where
        // another record quotes the name. The five Null flags become 0.
        row("client of Nulls", [](SyncEngine& s) { s.AddClient(2, ChangeAction::Changed); },
            u"1 2 C2\n"
            u"<lname></lname><fname>  Μαρία </fname><afm></afm><doy></doy><adt></adt><occup></occup><phone1></phone1><phone2></phone2><fax></fax><mobile></mobile><email></email><address></address><city></city><zip></zip><notes></notes><isseller>0</isseller><isbuyer>0</isbuyer><islessor>0</islessor><islessee>0</islessee><isfinal>0</isfinal><indate>5 Μαρτίου</indate><update>0</update>\n"_s);
        // The address with its '?' and '&' and the tag in the notes leave as stored, without
        // escaping.
        row("partner agent", [](SyncEngine& s) { s.AddCoworker(1, ChangeAction::Added); },
            u"4 1 W1\n"
            u"<lname>Νικολάου</lname><fname>Άννα</fname><occup>Μεσίτρια</occup><company>Ν & Σια</company><afm>987654321</afm><doy>Ζ' Αθηνών</doy><city>Πειραιάς</city><address>Ακτή 1</address><zip>18531</zip><phone1>210 4</phone1><phone2>210 5</phone2><fax>210 6</fax><mobile>697</mobile><url>http://a.gr/?a=1&b=2</url><email>a@a.gr</email><notes>Σημείωση <i>μία</i></notes><update>2402020000</update>\n"_s);
        // This kind has no flags, so update is the only element that turns a Null into 0.
        row("partner agent of Nulls", [](SyncEngine& s) { s.AddCoworker(2, ChangeAction::Changed); },
            u"4 2 W2\n"
            u"<lname></lname><fname></fname><occup></occup><company></company><afm></afm><doy></doy><city></city><address></address><zip></zip><phone1></phone1><phone2></phone2><fax></fax><mobile></mobile><url></url><email></email><notes></notes><update>0</update>\n"_s);
        // What the estate refers to goes first: owner, client, partner agent, scope, types and
        // locations with parents before children, and the estate itself last. The lawyer W3 and
        // the notary W2 are only quoted by uid and name and get no records of their own. Quoted
        // names are last name and first name, trimmed, so W2 gives an empty one, and client lawyer
        // 0 gives no element. Numbers have a decimal comma and no grouping: 125000.75 leaves as
        // 125000,75.
        row("estate with all it refers to", [](SyncEngine& s) { s.AddEstate(1, ChangeAction::Changed); },
            u"1 2 C1\n"
            u"<lname>Παππάς</lname><fname>Γιώργος</fname><afm>012345678</afm><doy>Α' Αθηνών</doy><adt>AB 123</adt><occup>Γιατρός</occup><phone1>210 1234567</phone1><phone2></phone2><fax></fax><mobile>6971234567</mobile><email>g@example.gr</email><address>Σταδίου 5 & Αιόλου</address><city>Αθήνα</city><zip>10562</zip><notes>Πρώτη γραμμή\r\n"
            u"<b>δεύτερη</b> &amp; τρίτη</notes><isseller>1</isseller><isbuyer>0</isbuyer><islessor>1</islessor><islessee>0</islessee><isfinal>1</isfinal><indate>05/03/2024</indate><update>2403050930</update>\n"
            u"1 2 C2\n"
            u"<lname></lname><fname>  Μαρία </fname><afm></afm><doy></doy><adt></adt><occup></occup><phone1></phone1><phone2></phone2><fax></fax><mobile></mobile><email></email><address></address><city></city><zip></zip><notes></notes><isseller>0</isseller><isbuyer>0</isbuyer><islessor>0</islessor><islessee>0</islessee><isfinal>0</isfinal><indate>5 Μαρτίου</indate><update>0</update>\n"
            u"4 2 W1\n"
            u"<lname>Νικολάου</lname><fname>Άννα</fname><occup>Μεσίτρια</occup><company>Ν & Σια</company><afm>987654321</afm><doy>Ζ' Αθηνών</doy><city>Πειραιάς</city><address>Ακτή 1</address><zip>18531</zip><phone1>210 4</phone1><phone2>210 5</phone2><fax>210 6</fax><mobile>697</mobile><url>http://a.gr/?a=1&b=2</url><email>a@a.gr</email><notes>Σημείωση <i>μία</i></notes><update>2402020000</update>\n"
            u"10 2 S1\n"
            u"<name><GR>Πώληση</GR><EN>Sale & more</EN></name><postaction>2</postaction><isstatic>1</isstatic><type>3</type><update>2401010000</update>\n"
            u"11 2 T1\n"
            u"<name><GR>Κατοικία</GR></name><parent></parent><isstatic>1</isstatic><postaction>1</postaction><order>1</order><update>2401010000</update><fields></fields>\n"
            u"11 2 T2\n"
            u"<name><GR>Διαμέρισμα \"Α\"</GR></name><parent>T1</parent><isstatic>0</isstatic><postaction>2</postaction><order>7</order><update>0</update><fields><field><fuid>F1</fuid><fcaption><GR>Όροφος</GR></fcaption><ftype>4</ftype><fstatic>0</fstatic><fdef></fdef><forder>1</forder><faction>1</faction><fweb>1</fweb><fprint>1</fprint><fupdate>2401010000</fupdate></field><field><fuid>F2</fuid><fcaption><GR>Θέα & ήλιος</GR></fcaption><ftype>1</ftype><fstatic>1</fstatic><fdef>-1</fdef><forder>2</forder><faction>2</faction><fweb>0</fweb><fprint>0</fprint><fupdate>0</fupdate></field></fields>\n"
            u"13 2 L1\n"
            u"<name><GR>Ελλάδα</GR></name><parent></parent><type>0</type><postaction>1</postaction><update>2401010000</update>\n"
            u"13 2 L2\n"
            u"<name><GR>Αττική</GR></name><parent>L1</parent><type>1</type><postaction>2</postaction><update>2401020000</update>\n"
            u"2 2 E1\n"
            u"<code>0001</code><type>T2</type><scope>S1</scope><owner><uid>C1</uid><name>Παππάς Γιώργος</name></owner><client><uid>C2</uid><name>Μαρία</name></client><sm>85,5</sm><address>Σταδίου 5 & Αιόλου</address><location>L2</location><price>125000,75</price><fprice>120000</fprice><deadline>31/12/2024</deadline><briefing>01/03/2024</briefing><indate>05/03/2024</indate><isdone>2</isdone><donedate>20/03/2024</donedate><update>2403200000</update><notes>Κλειδιά στον θυρωρό\r\n"
            u"& στο γραφείο</notes><coworker><uid>W1</uid><name>Νικολάου Άννα</name></coworker><ownerlowyer><uid>W3</uid><name>Δικηγόρος</name></ownerlowyer><notary><uid>W2</uid><name></name></notary><advertisment><text><GR>Φωτεινό & ήσυχο</GR><EN>Bright</EN></text><template>&lt;b&gt;{Τιμή}&lt;/b&gt; &amp; &quot;όροι&quot;</template><postaction>1</postaction><lastpost>06/03/2024</lastpost></advertisment><promotion><firstpage>1</firstpage><allpages>0</allpages><postaction>2</postaction></promotion><terms><guaranty>1500,5</guaranty><stamp>3,6</stamp><inctype>1</inctype><increase>2,5</increase><incrate>0</incrate><incstart>12</incstart><contract>3 έτη</contract><text>Όροι <i>μίσθωσης</i>\r\n"
            u"δεύτερη γραμμή</text></terms><fields><field><fuid>F2</fuid><fvalue>-1</fvalue></field><field><fuid>F1</fuid><fvalue>3ος & ρετιρέ</fvalue></field></fields>\n"_s);
        // With every reference 0 or unknown, only the estate is queued. The owner keeps an empty
        // uid, but a free-text client has no uid element at all. Coworker, lawyers, notary,
        // advertisement, promotion and terms are left out entirely, while notes and fields stay as
        // empty elements.
        row("bare estate", [](SyncEngine& s) { s.AddEstate(2, ChangeAction::Added); },
            u"2 1 E2\n"
            u"<code></code><type></type><scope></scope><owner><uid></uid><name></name></owner><client><name>Ελεύθερος <πελάτης></name></client><sm>0</sm><address></address><location></location><price>0</price><fprice>0</fprice><deadline></deadline><briefing></briefing><indate></indate><isdone>0</isdone><donedate></donedate><update>0</update><notes></notes><fields></fields>\n"_s);
        // The client is quoted by uid and name but his record is not queued, unlike an estate's
        // owner. Both requested types and both locations are, with their parents T1 and L1 ahead
        // of them, and the request comes last.
        row("request with all it refers to", [](SyncEngine& s) { s.AddRequest(1, ChangeAction::Changed); },
            u"10 2 S1\n"
            u"<name><GR>Πώληση</GR><EN>Sale & more</EN></name><postaction>2</postaction><isstatic>1</isstatic><type>3</type><update>2401010000</update>\n"
            u"11 2 T1\n"
            u"<name><GR>Κατοικία</GR></name><parent></parent><isstatic>1</isstatic><postaction>1</postaction><order>1</order><update>2401010000</update><fields></fields>\n"
            u"11 2 T2\n"
            u"<name><GR>Διαμέρισμα \"Α\"</GR></name><parent>T1</parent><isstatic>0</isstatic><postaction>2</postaction><order>7</order><update>0</update><fields><field><fuid>F1</fuid><fcaption><GR>Όροφος</GR></fcaption><ftype>4</ftype><fstatic>0</fstatic><fdef></fdef><forder>1</forder><faction>1</faction><fweb>1</fweb><fprint>1</fprint><fupdate>2401010000</fupdate></field><field><fuid>F2</fuid><fcaption><GR>Θέα & ήλιος</GR></fcaption><ftype>1</ftype><fstatic>1</fstatic><fdef>-1</fdef><forder>2</forder><faction>2</faction><fweb>0</fweb><fprint>0</fprint><fupdate>0</fupdate></field></fields>\n"
            u"11 2 T3\n"
            u"<name></name><parent></parent><isstatic>0</isstatic><postaction></postaction><order></order><update>0</update><fields></fields>\n"
            u"13 2 L1\n"
            u"<name><GR>Ελλάδα</GR></name><parent></parent><type>0</type><postaction>1</postaction><update>2401010000</update>\n"
            u"13 2 L2\n"
            u"<name><GR>Αττική</GR></name><parent>L1</parent><type>1</type><postaction>2</postaction><update>2401020000</update>\n"
            u"13 2 L3\n"
            u"<name></name><parent></parent><type></type><postaction></postaction><update>0</update>\n"
            u"3 2 R1\n"
            u"<client><uid>C1</uid><name>Παππάς Γιώργος</name></client><code>Ζ-01</code><scope>S1</scope><fromsm>60,25</fromsm><tosm>120</tosm><price>150000,5</price><notes>Με <b>θέα</b> & πάρκινγκ</notes><done>1</done><indate>05/03/2024</indate><loc1>L2</loc1><loc2>L3</loc2><loc3></loc3><type1>T2</type1><type2>T3</type2><type3></type3><update>2403050000</update><advertisment><text><GR>Ζητείται & διαμέρισμα</GR></text><postaction>2</postaction><lastpost>07/03/2024</lastpost></advertisment>\n"_s);
        // Differs from the bare estate in two ways: the client keeps an empty uid, and the
        // advertisement element is written with empty children although there is no row for it.
        row("bare request", [](SyncEngine& s) { s.AddRequest(2, ChangeAction::Added); },
            u"3 1 R2\n"
            u"<client><uid></uid><name></name></client><code></code><scope></scope><fromsm>0</fromsm><tosm>0</tosm><price>0</price><notes></notes><done>0</done><indate></indate><loc1></loc1><loc2></loc2><loc3></loc3><type1></type1><type2></type2><type3></type3><update>0</update><advertisment><text></text><postaction></postaction><lastpost></lastpost></advertisment>\n"_s);
        // The estate is named by its uid and is not queued along with the picture, so the queue
        // holds one record. Quotes and '&' in the description stay raw.
        row("picture", [](SyncEngine& s) { s.AddImage(1, ChangeAction::Added); },
            u"17 1 I1\n"
            u"<estate>E1</estate><name>I1.jpg</name><desc>Σαλόνι & \"κουζίνα\"</desc><isbasic>1</isbasic><webimage>0</webimage><postaction>3</postaction><update>2403100000</update>\n"_s);
        // Both Null flags become 0, while the Null postaction stays empty.
        row("picture of Nulls", [](SyncEngine& s) { s.AddImage(2, ChangeAction::Changed); },
            u"17 2 I2\n"
            u"<estate>E2</estate><name></name><desc></desc><isbasic>0</isbasic><webimage>0</webimage><postaction></postaction><update>0</update>\n"_s);
        // Name and phones come from the client row, not from the history row. Phones are joined
        // with a comma and empty ones skipped: 210 1234567 and the mobile remain, since phone2 is
        // empty. The date keeps its two-digit year as stored. Neither the estate nor the client is
        // queued.
        row("history with a client", [](SyncEngine& s) { s.AddHistory(1, ChangeAction::Added); },
            u"15 1 H1\n"
            u"<estuid>E1</estuid><estcode>0001</estcode><cluid>C1</cluid><clname>Παππάς Γιώργος</clname><clphones>210 1234567, 6971234567</clphones><date>05/03/24</date><time>10:30</time><notes>Είδε <b>το</b> σπίτι & έφυγε</notes><update>2403050000</update>\n"_s);
        // The visitor has no client row, so cluid is empty and the stored name and phone are used.
        // The estate has no code, which leaves estcode empty beside a filled estuid.
        row("history with a visitor", [](SyncEngine& s) { s.AddHistory(2, ChangeAction::Changed); },
            u"15 2 H2\n"
            u"<estuid>E2</estuid><estcode></estcode><cluid></cluid><clname>Επισκέπτης & φίλος</clname><clphones>210 9</clphones><date></date><time></time><notes></notes><update>0</update>\n"_s);
    }
    void everyKindIsQueuedByteForByte()
    {
        QFETCH(std::function<void(SyncEngine&)>, collect);
        QFETCH(QString, expected);
        // The engine is made after init() has opened the databases, and a new one serves each row,
        // so nothing it may hold passes from one case to the next.
        SyncEngine engine;
        collect(engine);
        QCOMPARE(queued(), expected);
    }
};

// Supplies the program's main; the .moc file is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(tst_ExchangeRecordBytes)
#include "tst_exchangerecordbytes.moc"
