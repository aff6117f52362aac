/*
 * Builds vCards from contacts and clients and checks them, once through another reader and
 * otherwise on the raw text. VCardText turns the sample contact into bytes; one test writes them
 * to a file, has the CardReader script parse it into JSON and compares field by field, another
 * measures the lines. The remaining two tests save a Client first and then reach its card through
 * WriteContacts or through the editor's button. Both create TestFolder and PartyRecorder before
 * their first Client.
 */
#include "parties/Client.h"
#include "parties/ClientEditor.h"
#include "records/ExportFile.h"
#include "support/ScriptedMessages.h"
#include "parties/ContactExport.h"
#include "parties/VCard.h"
#include "PartyFixture.h"
#include "support/ExternalReader.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each card as Python's vobject reads it: the properties the program writes, each value unescaped.
const QString CardReader = uR"(
import json, sys, vobject
cards = []
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    for card in vobject.readComponents(f.read()):
        def values(name):
            return [p.value for p in card.contents.get(name, [])]
        def params(name):
            return [','.join(p.params.get('TYPE', [])).lower().replace(chr(34), '') for p in card.contents.get(name, [])]
        n = card.contents['n'][0].value
        adr = values('adr')
        cats = values('categories')
        cards.append({
            'version': values('version')[0], 'uid': (values('uid') or [''])[0], 'fn': values('fn')[0],
            'family': n.family if not isinstance(n, str) else n.split(';')[0],
            'given': n.given if not isinstance(n, str) else n.split(';')[1],
            'tel': values('tel'), 'telTypes': params('tel'), 'email': values('email'),
            'street': adr[0].street if adr and not isinstance(adr[0], str) else '',
            'city': adr[0].city if adr and not isinstance(adr[0], str) else '',
            'code': adr[0].code if adr and not isinstance(adr[0], str) else '',
            'categories': cats[0] if cats and isinstance(cats[0], list) else cats,
            'note': (values('note') or [''])[0], 'title': (values('title') or [''])[0],
            'afm': (values('x-orvalis-afm') or [''])[0]})
print(json.dumps(cards))
)"_s;

// The values hold what vCard text must escape: commas, semicolons, a line break and backslashes.
// Written raw, one of these would split or end its value in the reader, and the comparison with
// this contact would fail.
VCardContact sample()
{
    VCardContact c;
    // Upper case and no hyphens: the uid check brings the value it reads to this form.
    c.uid = u"0123456789ABCDEF0123456789ABCDEF"_s;
    c.lastName = u"Παπαδοπούλου-Ξενοφώντος"_s;
    c.firstName = u"Αικατερίνη"_s;
    c.title = u"Συμβολαιογράφος"_s;
    c.mobile = u"6944 123456"_s;
    c.home = u"210 1234567"_s;
    c.work = u"210 7654321"_s;
    c.fax = u"210 7654322"_s;
    c.email = u"katerina@example.gr"_s;
    // A bare semicolon starts the next part of an ADR value, so without escaping the words after
    // it would be read as the city.
    c.address = u"Λεωφ. Βασιλίσσης Σοφίας 125, 3ος όροφος; είσοδος από πίσω"_s;
    c.city = u"Αθήνα"_s;
    c.zip = u"115 21"_s;
    // Each ω takes two octets in UTF-8, so the tail alone is 120 octets, more than a 75-octet line
    // holds: at least one fold has to fall among two-octet characters.
    c.notes = u"Προτιμά τηλέφωνο μετά τις 17:00.\nΚλειδιά στο γραφείο, ράφι \\Β\\; "_s + QString(60, u'ω');
    c.categories = {u"Πωλητής"_s, u"Τελικός"_s};
    c.afm = u"123456789"_s;
    return c;
}

} // namespace

class TestVCard : public QObject
{
    Q_OBJECT
private slots:
    void cardsAreReadBackByVobject_data();
    void cardsAreReadBackByVobject();
    void linesAreFoldedAtWholeCharacters();
    void clientsOfTheListAreWritten();
    void theEditorWritesItsClientAsSaved();
};

// The version travels as an int and is cast back to VCardVersion in the test.
void TestVCard::cardsAreReadBackByVobject_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("4.0") << int(VCardVersion::V4);
    QTest::newRow("3.0") << int(VCardVersion::V3);
}

void TestVCard::cardsAreReadBackByVobject()
{
    QFETCH(int, version);
    const VCardContact c = sample();
    // Has a mail and no name. Its card follows the full one in the same file, so the reader must
    // also find where one card ends and the next begins.
    VCardContact bare;
    bare.email = u"only@example.gr"_s;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"επαφές.vcf"_s);
    QFile f(path);
    // Opened without the Text flag, so the CRLF line ends go out unchanged on every platform;
    // closed below before the reader opens the file, so that no bytes are still buffered.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(VCardText(c, VCardVersion(version)) + VCardText(bare, VCardVersion(version)));
    f.close();

    QString error;
    const QJsonArray cards = RunPythonReader(CardReader, {path}, &error).array();
    // Checked before any card is used: if the reader gave nothing, the array is empty and its
    // error text explains the failure.
    QVERIFY2(cards.size() == 2, qPrintable(error));
    const QJsonObject o = cards.at(0).toObject();
    QCOMPARE(o[u"version"_s].toString(), version == int(VCardVersion::V4) ? u"4.0"_s : u"3.0"_s);
    // Allows for a prefix and hyphens around the same digits: "urn:uuid:01234567-89ab-..." becomes
    // "URN:UUID:0123456789AB...", which still ends with c.uid.
    QVERIFY(o[u"uid"_s].toString().remove(u'-').toUpper().endsWith(c.uid));
    QCOMPARE(o[u"fn"_s].toString(), c.firstName + u' ' + c.lastName);
    QCOMPARE(o[u"family"_s].toString(), c.lastName);
    QCOMPARE(o[u"given"_s].toString(), c.firstName);
    // The order counts too: mobile, home, work, fax. The types below are matched to the numbers by
    // position.
    QCOMPARE(o[u"tel"_s].toVariant().toStringList(), (QStringList{c.mobile, c.home, c.work, c.fax}));
    const QStringList types = o[u"telTypes"_s].toVariant().toStringList();
    // The script lowercases the types, joins them with commas and drops quotes, so a quoted list
    // and repeated TYPE parameters compare alike.
    QCOMPARE(types, (QStringList{u"cell"_s, u"home,voice"_s, u"work,voice"_s, u"fax"_s}));
    QCOMPARE(o[u"email"_s].toVariant().toStringList(), QStringList{c.email});
    QCOMPARE(o[u"street"_s].toString(), c.address);
    QCOMPARE(o[u"city"_s].toString(), c.city);
    QCOMPARE(o[u"code"_s].toString(), c.zip);
    QCOMPARE(o[u"categories"_s].toVariant().toStringList(), c.categories);
    QCOMPARE(o[u"note"_s].toString(), c.notes);
    QCOMPARE(o[u"title"_s].toString(), c.title);
    QCOMPARE(o[u"afm"_s].toString(), c.afm);
    // A card needs a name to show: one with a mail only shows that.
    QCOMPARE(cards.at(1).toObject()[u"fn"_s].toString(), bare.email);
}

void TestVCard::linesAreFoldedAtWholeCharacters()
{
    const QByteArray text = VCardText(sample(), VCardVersion::V4);
    QVERIFY(text.endsWith("END:VCARD\r\n"));
    // Splitting at LF leaves the CR on each line, which is why 76 is allowed. After the last CRLF
    // comes an empty piece, which passes both checks.
    for (const QByteArray& line : text.split('\n')) {
        QVERIFY2(line.size() <= 76, line.constData());   // 75 octets and the CR
        // Every line is whole UTF-8 on its own: no character was cut by a fold.
        QVERIFY2(QString::fromUtf8(line).toUtf8() == line, line.constData());
    }
}

void TestVCard::clientsOfTheListAreWritten()
{
    TestFolder folder;
    PartyRecorder recorder;
    Client cl;
    cl.LName = u"Ζαχαρίου"_s;
    cl.FName = u"Νίκος"_s;
    cl.Mobile = u"6977000000"_s;
    cl.SetFlags(ClientRoleFlags::Buyer, true);
    // WriteContacts is given only the ID, so the client has to be stored before the export.
    QVERIFY(cl.Save());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(WriteContacts(out, ContactKind::Client, {cl.ID}, VCardVersion::V4));
    const QString text = QString::fromUtf8(out.data());
    // N has five parts (family, given, additional, prefix, suffix); the last three are empty but
    // keep their semicolons. Matching up to the CRLF shows that nothing follows them.
    QVERIFY2(text.contains(u"N:Ζαχαρίου;Νίκος;;;\r\n"_s), qPrintable(text));
    QVERIFY(text.contains(u"CATEGORIES:Αγοραστής\r\n"_s));
    QVERIFY(text.contains(u"TEL;TYPE=cell:6977000000\r\n"_s));
}

void TestVCard::theEditorWritesItsClientAsSaved()
{
    TestFolder folder;
    PartyRecorder recorder;
    Client cl;
    cl.LName = u"Ζαχαρίου"_s;
    cl.Mobile = u"6977000000"_s;
    QVERIFY(cl.Save());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"κάρτα.vcf"_s);
    QString suggested;
    // Answers with the test's own path instead of asking the user, and keeps the suggested start
    // path for the check below. The lambda refers to locals of this test, so the earlier chooser
    // is put back right after the click, before any check can return early.
    const ExportFile::Chooser before = ExportFile::SetChooser(
        [&](QWidget*, const QString&, const QString& start, const QStringList&, int) {
            suggested = start;
            return std::optional(ExportFile::Choice{path, 0});
        });
    ScriptedMessages messages;
    messages.expect(MsgResult::Yes);   // save the typed city first
    messages.expect(MsgResult::Ok);    // saved
    std::unique_ptr<ClientEditor> editor(new ClientEditor);
    editor->Edit(cl.ID, false, {});
    // Leaves the editor with a change that is not stored yet, which brings up the question to save
    // before the export.
    editor->findChild<QLineEdit*>(u"txtCity"_s)->setText(u"Πάτρα"_s);
    editor->findChild<QPushButton*>(u"cmdVCard"_s)->click();
    ExportFile::SetChooser(before);
    QVERIFY2(messages.texts().value(0).startsWith(u"Πριν την εξαγωγή της επαφής"_s), qPrintable(messages.texts().join(u'|')));
    QVERIFY(suggested.endsWith(u"/Ζαχαρίου.vcf"_s));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // With no first name its place stays empty, so four semicolons follow the family name.
    QVERIFY2(text.contains(u"N:Ζαχαρίου;;;;\r\n"_s), qPrintable(text));
    // The city is the fourth of the seven ADR parts. It was typed in the editor only, so finding
    // it here shows that the card holds the newly saved values.
    QVERIFY(text.contains(u"ADR;TYPE=home:;;;Πάτρα;;;\r\n"_s));
    QCOMPARE(text.count(u"BEGIN:VCARD"_s), 1);
}

// Makes the application object that the editor's widgets need.
QTEST_MAIN(TestVCard)
#include "tst_vcard.moc"
