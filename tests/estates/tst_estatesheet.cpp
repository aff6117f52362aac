/*
 * Builds estates in a fresh PartyWorld and checks the HTML sheet made from them, both as a
 * returned string from EstateSheet and as what PrintEstate hands to the preview. init() makes the
 * world first, since the photo folder lies inside it, then the scripted messages and a preview
 * hook that collects the printed sheets in a list. A test stores its rows, scripts the answer if a
 * question will be asked, and looks for exact fragments of markup. The fragments depend on the
 * Greek default locale, which cleanup() sets back to C.
 */
#include "parties/PartyFixture.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "estates/Estate.h"
#include "estates/EstateSheet.h"
#include "support/ScriptedMessages.h"
#include "types/TypeCatalogue.h"

#include <QDir>
#include <QTest>

class tst_EstateSheet : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;
    std::optional<ScriptedMessages> messages;
    QStringList printed;

    static qint32 addClient(const QString& name, qint32 user, const QString& phone)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_phone1) VALUES (?, ?, ?, ?)"),
                        {NewUID(), user, name, phone});
        // LastInsertId must be read before any other insert on dbMain, or the estate would point
        // at the wrong client.
        return qint32(dbMain->LastInsertId());
    }
    // A rental flat of the user's own, its owner his client, its final client another user's.
    static qint32 rentalEstate()
    {
        Estate e;
        // Every character of this code needs escaping in HTML, so a sheet that pasted it in raw
        // would be caught.
        e.Code = QStringLiteral("<b>&\"");
        e.ScopeID = 2;
        e.typeID = 2;
        e.UserID = 1;
        e.OwnerID = addClient(QStringLiteral("Ιδιοκτήτης <Α>"), 1, QStringLiteral("210"));
        e.ClientID = addClient(QStringLiteral("Ξένος"), 2, QStringLiteral("699"));
        e.Price = 1200;
        e.Guaranty = 2400;
        e.IncStart = 1;
        e.Terms = QStringLiteral("πρώτη <i>\nδεύτερη");
        e.Save();
        // Save() has already run, so the dates are set to Null directly in the table; the sheet
        // must then print its placeholder for a missing date.
        dbMain->Execute(QStringLiteral("UPDATE estates SET est_indate=NULL, est_deadline=NULL WHERE est_id=?"), {e.ID});
        // Clearing first leaves the row inserted below as the estate's only advertisement.
        dbMain->Execute(QStringLiteral("DELETE FROM est_advertise WHERE est_id=?"), {e.ID});
        dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_text) VALUES (?, ?)"),
                        {e.ID, QStringLiteral("<GR>Γεια <σου>\nνέα</GR><UK>Hello & bye</UK>")});
        return e.ID;
    }

private slots:
    void init()
    {
        world.emplace();
        messages.emplace();
        settings().PhotosFolder = world->folder.file(QStringLiteral("PHOTOS/"));
        QDir().mkpath(settings().PhotosFolder);
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        printed.clear();
        // A failed QCOMPARE or QVERIFY returns from this lambda only: the test is marked failed
        // and the sheet is not added to printed.
        PreviewCapture::Get().document = [this](const QString& data, const QString& title, int cellFont, bool modal) {
            QCOMPARE(title, QStringLiteral("ΣΤΟΙΧΕΙΑ ΑΚΙΝΗΤΟΥ"));
            QCOMPARE(cellFont, 8);
            QVERIFY(modal);
            printed << data;
        };
    }
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY2(!messages->unexpected(), qPrintable(messages->unexpectedTexts().join(u'\n')));
        // Torn down in the reverse order of init().
        messages.reset();
        world.reset();
    }

    void theAnswerDecidesWhatIsPrinted_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<bool>("fields");
        // Cancel prints nothing, No prints the sheet without the characteristics, Yes prints it
        // with them.
        QTest::newRow("cancel") << int(MsgResult::Cancel) << 0 << false;
        QTest::newRow("no") << int(MsgResult::No) << 1 << false;
        QTest::newRow("yes") << int(MsgResult::Yes) << 1 << true;
    }
    void theAnswerDecidesWhatIsPrinted()
    {
        QFETCH(int, answer);
        QFETCH(int, sheets);
        QFETCH(bool, fields);
        // Field 900 hangs on type 1 while 901 and 902 hang on type 2, the estate's own type, so a
        // sheet showing all three has gathered fields from both.
        dbMain->Execute(QStringLiteral("INSERT INTO type_fields (field_id, field_uid, type_id, field_caption, field_type, "
                                       "field_order) VALUES (900, ?, 1, '<GR>Ασανσέρ</GR>', 1, 1), "
                                       "(901, ?, 2, '<GR>Θέρμανση</GR>', 1, 1), (902, ?, 2, '<GR>Κοινόχρηστα</GR>', 5, 2)"),
                        {NewUID(), NewUID(), NewUID()});
        const qint32 id = rentalEstate();
        // The numbered parameter ?1 is used three times, so a single bound id serves the three
        // rows.
        dbMain->Execute(QStringLiteral("INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES "
                                       "(900, 2, ?1, '-1'), (901, 2, ?1, '0'), (902, 2, ?1, '35.5')"),
                        {id});
        // The answer has to be queued before PrintEstate asks its question.
        messages->expect(MsgResult(answer));
        PrintEstate(id);
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Θέλετε να εκτυπωθούν τα χαρακτηριστικά του ακινήτου;")});
        QCOMPARE(printed.size(), sheets);
        // After Cancel the list is empty and first() must not be called on it.
        if (sheets == 0)
            return;
        const QString sheet = printed.first();
        QCOMPARE(sheet.contains(QStringLiteral("ΧΑΡΑΚΤΗΡΙΣΤΙΚΑ")), fields);
        if (fields) {
            // The category's fields come first; yes/no and amounts as the user reads them.
            QVERIFY(sheet.indexOf(QStringLiteral("Ασανσέρ")) < sheet.indexOf(QStringLiteral("Θέρμανση")));
            // These lines also prove that the captions are present: indexOf gives -1 for a missing
            // one, so the order check alone would pass without the first caption.
            QVERIFY(sheet.contains(QStringLiteral("Ασανσέρ</b></td><td>Ναί<")));
            QVERIFY(sheet.contains(QStringLiteral("Θέρμανση</b></td><td>Όχι<")));
            QVERIFY(sheet.contains(QStringLiteral("Κοινόχρηστα</b></td><td>35,50<")));
        }
    }

    void valuesAreTextAndHiddenClientsMasked()
    {
        // User 1's own client stays visible without this right; only the client stored for user 2
        // is masked.
        CurrentUser.VIEW_CLIENTS = false;
        const QString sheet = EstateSheet(rentalEstate(), false);
        QVERIFY(sheet.startsWith(QStringLiteral(
            "<table width='100%' border='1' bordercolor='#CCCCCC' cellspacing='0' cellpadding='3'>")));
        QVERIFY(sheet.contains(QStringLiteral("<td width='40%'>&lt;b&gt;&amp;&quot;</td>")));
        QVERIFY(!sheet.contains(QStringLiteral("<b>&\"")));
        // The Null registration date leaves eight non-breaking spaces, and the closing '<' proves
        // nothing follows them. The Null completion date below leaves its cell empty instead.
        QVERIFY(sheet.contains(QStringLiteral("Ημ/νία εγγραφής:</b> ") + QStringLiteral("&nbsp;").repeated(8) + u'<'));
        QVERIFY(sheet.contains(QStringLiteral("Hμ/νία ολοκλήρωσης:</b> </td>")));
        QVERIFY(sheet.contains(QStringLiteral("Ιδιοκτήτης &lt;Α&gt;</td><td><b>Τηλέφωνα:</b></td><td>210<")));
        // Another user's client, without the right to see him.
        QVERIFY(sheet.contains(QStringLiteral("Τελικός πελάτης:</b></td><td>#</td><td><b>Τηλεφωνα:</b></td><td>&nbsp;<")));
        QVERIFY(!sheet.contains(QStringLiteral("Ξένος")) && !sheet.contains(QStringLiteral("699")));
        QVERIFY(sheet.contains(QStringLiteral("&euro; 1.200,00")));
        QVERIFY(sheet.contains(QStringLiteral("Eγκύηση:</b></td><td>2.400,00")));
        QVERIFY(sheet.contains(QStringLiteral(" έτη - Διετία")));
        // The text is escaped but its line break becomes a real <br>, so the break tag must be
        // added after escaping or it would show as text.
        QVERIFY(sheet.contains(QStringLiteral("πρώτη &lt;i&gt;<br>δεύτερη")));
        // Each language's advertisement without its tags.
        QVERIFY(sheet.contains(QStringLiteral("Γεια &lt;σου&gt;<br>νέα<br><br>Hello &amp; bye")));
        QVERIFY(!sheet.contains(QStringLiteral("<GR>")));
        QVERIFY(sheet.endsWith(QStringLiteral("</table>")));

        CurrentUser.VIEW_CLIENTS = true;
        // rentalEstate() stores a second, identical estate with new clients, so only the changed
        // right can account for the name and phone appearing.
        QVERIFY(EstateSheet(rentalEstate(), false).contains(QStringLiteral("Ξένος</td><td><b>Τηλεφωνα:</b></td><td>699<")));
    }

    void missingRowsLeaveTheirSectionsOut()
    {
        // Id 0 matches no estate and gives an empty string, even when the characteristics are
        // asked for.
        QVERIFY(EstateSheet(0, true).isEmpty());
        Estate sale;
        sale.Code = QStringLiteral("S1");
        sale.ScopeID = 1;
        sale.typeID = 777;   // a type whose row is gone
        // The name is typed in without a client row, so it is printed as it stands and the phone
        // cell holds only a space.
        sale.ClientName = QStringLiteral("Πελάτης με όνομα");
        sale.Save();
        dbMain->Execute(QStringLiteral("DELETE FROM est_advertise WHERE est_id=?"), {sale.ID});
        const QString sheet = EstateSheet(sale.ID, true);
        QVERIFY(!sheet.contains(QStringLiteral("Ιδιοκτήτης:")));
        QVERIFY(sheet.contains(QStringLiteral("Πελάτης με όνομα</td><td><b>Τηλεφωνα:</b></td><td>&nbsp;<")));
        QVERIFY(!sheet.contains(QStringLiteral("ΛΟΙΠΑ ΣΤΟΙΧΕΙΑ")));
        QVERIFY(!sheet.contains(QStringLiteral("ΑΓΓΕΛΙΑ")));
        // The heading depends on the argument, not on there being fields to list: it appears
        // although the type has no row.
        QVERIFY(sheet.contains(QStringLiteral("ΧΑΡΑΚΤΗΡΙΣΤΙΚΑ")));
    }
};

QTEST_MAIN(tst_EstateSheet)
#include "tst_estatesheet.moc"
