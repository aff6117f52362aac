/*
 * Checks the helpers that build and read small tagged texts: elements, escaping, chunks and
 * language-tagged values. Most tests are driven by tables, where a data slot fills rows of input
 * and expected output and the slot of the same base name fetches a row, calls the helper and
 * compares. Reading is checked two ways, by a scan of the whole text and by an index built once
 * from it, and the two must agree even on malformed input. Writing is checked against literal
 * results and against plain string replacements. The language codes come from a source shared by
 * the whole program, so a test that needs codes installs them first and they are reset after it.
 */
#include "core/LangTaggedText.h"
#include "core/GlobalItem.h"
#include "core/ElementStrings.h"

#include <QRandomGenerator>
#include <QTest>
#include <cstring>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots as tests, apart from reserved names such as cleanup and those
// ending in _data. A slot X_data supplies the rows for X, so the two names must match, and each
// QFETCH must use the name and type of a column added there.
class tst_ElementStrings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row. Without it, codes installed
    // by one test would still be there for the next, and the check in makeLangXML that runs before
    // any language is installed would depend on test order.
    void cleanup() { SetLanguageCodesSource({}); }

    // The type of the expected variant matters as much as its value. Text found in an element
    // comes back as a string even when a number is asked for, so 42 read as Whole is "42", while a
    // missing, blank or empty element read as Whole gives the integer 0.
    void getXMLValue_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<ValueKind>("kind");
        QTest::addColumn<QVariant>("expected");
        const QVariant null;
        QTest::newRow("first of two") << QVariant("<a>1</a><a>2</a>") << "a" << ValueKind::Text << QVariant("1");
        QTest::newRow("blanks kept") << QVariant("<a>  x</a>") << "a" << ValueKind::Text << QVariant("  x");
        QTest::newRow("blanks as text") << QVariant("<a>  </a>") << "a" << ValueKind::Text << QVariant("  ");
        // The same two blanks that are kept when read as Text count as no value when read as a
        // number, so the default comes back.
        QTest::newRow("blanks as number") << QVariant("<a>  </a>") << "a" << ValueKind::Whole << QVariant(0);
        QTest::newRow("empty as number") << QVariant("<a></a>") << "a" << ValueKind::Whole << QVariant(0);
        QTest::newRow("number is text") << QVariant("<n>42</n>") << "n" << ValueKind::Whole << QVariant("42");
        QTest::newRow("inner elements") << QVariant("<lang><id>1</id></lang>") << "lang" << ValueKind::Text << QVariant("<id>1</id>");
        // The first closing tag ends the element, with no counting of nested ones: content starts
        // after the outer opening tag and stops at the inner closing tag, leaving "<a>x".
        QTest::newRow("nested same name") << QVariant("<a><a>x</a></a>") << "a" << ValueKind::Text << QVariant("<a>x");
        QTest::newRow("tag case") << QVariant("<A>x</A>") << "a" << ValueKind::Text << QVariant(QString());
        QTest::newRow("unclosed") << QVariant("<a>x") << "a" << ValueKind::Text << QVariant(QString());
        QTest::newRow("unopened") << QVariant("x</a>") << "a" << ValueKind::Whole << QVariant(0);
        QTest::newRow("reversed") << QVariant("</a>x<a>") << "a" << ValueKind::Text << QVariant(QString());
        QTest::newRow("reversed as number") << QVariant("</a>5<a>") << "a" << ValueKind::Whole << QVariant(0);
        // The first closing tag stands before the first opening tag, and that alone gives the
        // default. The complete pair after it is not picked up, so an index that pairs tags more
        // cleverly would differ from the scan.
        QTest::newRow("close before a later pair") << QVariant("</a><a>x</a>") << "a" << ValueKind::YesNo << QVariant(false);
        QTest::newRow("name that starts another") << QVariant("<a2>x</a2><a>y</a>") << "a" << ValueKind::Text << QVariant("y");
        QTest::newRow("name that another starts") << QVariant("<a>y</a><a2>x</a2>") << "a2" << ValueKind::Text << QVariant("x");
        QTest::newRow("escaped markup as it stands") << QVariant("<a>&lt;b&gt; &amp;</a>") << "a" << ValueKind::Text << QVariant("&lt;b&gt; &amp;");
        QTest::newRow("greek name and text") << QVariant(u"<όνομα>Άλφα</όνομα>"_s) << u"όνομα"_s << ValueKind::Text << QVariant(u"Άλφα"_s);
        QTest::newRow("empty element") << QVariant("<a></a><b>1</b>") << "a" << ValueKind::Text << QVariant(QString(""));
        // Nesting level plays no part: the u inside n comes first in the text, so its 1 wins over
        // the later top-level 2.
        QTest::newRow("a value shadows a later element") << QVariant("<n><u>1</u></n><u>2</u>") << "u" << ValueKind::Whole << QVariant("1");
        QTest::newRow("stray brackets") << QVariant("<<a>>x<</a>>") << "a" << ValueKind::Text << QVariant(">x<");
        // The name is used as it stands, with no check that it is a valid one. For "/a" the
        // opening tag is "</a>" and the closing tag is "<//a>", which leaves x between them.
        QTest::newRow("closing tag as a name") << QVariant("</a>x<//a>") << "/a" << ValueKind::Text << QVariant("x");
        QTest::newRow("bracket in the name") << QVariant("<a<b>x</a<b>") << "a<b" << ValueKind::Text << QVariant("x");
        QTest::newRow("empty name") << QVariant("<>x</>") << "" << ValueKind::Text << QVariant("x");
        // The huge value is 5 characters repeated 100000 times, so 500000 in all, and its entities
        // must come back untouched.
        const QString longName = u"ό"_s.repeated(80), huge = u"Α&lt;"_s.repeated(100000);
        QTest::newRow("long name") << QVariant(u"<%1>x</%1>"_s.arg(longName)) << longName << ValueKind::Text << QVariant(u"x"_s);
        QTest::newRow("huge element") << QVariant(u"<b>1</b><a>"_s + huge + u"</a>"_s) << "a" << ValueKind::Text << QVariant(huge);
        // A null text and a text without the element must give the same default for each kind: a
        // null string, 0, 0.0 or false.
        for (const auto& [name, text] : {std::pair{"null", null}, std::pair{"missing", QVariant("<b>1</b>")}}) {
            QTest::addRow("%s text", name) << text << "a" << ValueKind::Text << QVariant(QString());
            QTest::addRow("%s whole", name) << text << "a" << ValueKind::Whole << QVariant(0);
            QTest::addRow("%s amount", name) << text << "a" << ValueKind::Amount << QVariant(0.0);
            QTest::addRow("%s yes/no", name) << text << "a" << ValueKind::YesNo << QVariant(false);
        }
    }
    void getXMLValue()
    {
        QFETCH(QVariant, text);
        QFETCH(QString, tag);
        QFETCH(ValueKind, kind);
        QFETCH(QVariant, expected);
        const QVariant value = GetXMLValue(text, tag, kind);
        // Types are compared first because QVariant can call numbers of different types equal,
        // such as 0 and 0.0, and a default of the wrong type would then pass.
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
        // Read once, the text gives each element as the scan does.
        const ElementIndex index(text.toString());
        const QVariant indexed = index.Value(tag, kind);
        QCOMPARE(indexed.typeId(), expected.typeId());
        QCOMPARE(indexed, expected);
        // Has looks for the opening tag only. For "<a>x" it is true although Value gives the
        // default, so it does not tell whether an element can be read.
        QCOMPARE(index.Has(tag), text.toString().contains(u'<' + tag + u'>'));
    }

    // Texts made of tags, stray brackets and letters: the text read once gives every element, of
    // every kind, as the scan of the whole text does.
    void indexReadsAsTheScan()
    {
        // The pieces are also fragments that join into tags across their borders: "<" followed by
        // "a>" makes "<a>", and "<", "/", "a>" make a closing tag.
        const QStringList pieces{u"<a>"_s, u"</a>"_s, u"<ab>"_s, u"</ab>"_s, u"<b>"_s, u"</b>"_s, u"<"_s, u">"_s, u"/"_s,
                                 u"</"_s, u"x"_s, u" "_s, u"ά"_s, u"<a"_s, u"a>"_s, u"<>"_s, u"</>"_s, u"&lt;"_s};
        // No piece holds a c, so that tag is missing from every text and tests the defaults. The
        // odd names can still occur: "< a>" opens " a", and "<a>>" opens "a>".
        const QStringList tags{u"a"_s, u"ab"_s, u"b"_s, u"c"_s, u""_s, u"/a"_s, u"a>"_s, u" a"_s};
        // A fixed seed gives the same 3000 texts on each run, so a failure can be repeated.
        QRandomGenerator random(20240501);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            // The count is drawn once, from 0 to 11 pieces, so empty texts are tried as well.
            for (int n = random.bounded(12); n > 0; --n)
                text += pieces.at(random.bounded(int(pieces.size())));
            const ElementIndex index(text);
            for (const QString& tag : tags) {
                // The failing text and tag are put in the message, since the bare condition would
                // not show which random text broke it. Value types are not compared here;
                // getXMLValue does that.
                for (ValueKind kind : {ValueKind::Text, ValueKind::Whole, ValueKind::Amount, ValueKind::YesNo})
                    QVERIFY2(index.Value(tag, kind) == GetXMLValue(text, tag, kind), qPrintable(text + u" / "_s + tag));
                QCOMPARE(index.Has(tag), text.contains(u'<' + tag + u'>'));
            }
        }
    }

    // The read-back column is separate because the round trip is not exact for every value. The
    // euro sign is written as an entity but not turned back on reading, whereas "&lt;" survives
    // because its ampersand is escaped on the way out.
    void escapedElements_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("markup") << QVariant("a<b & \"c\"") << "<t>a&lt;b &amp; &quot;c&quot;</t>" << "a<b & \"c\"";
        QTest::newRow("apostrophe and >") << QVariant("it's > x") << "<t>it&apos;s &gt; x</t>" << "it's > x";
        QTest::newRow("euro stays an entity") << QVariant(u"5 €"_s) << "<t>5 &euro;</t>" << "5 &euro;";
        QTest::newRow("entity escaped again") << QVariant("&lt;") << "<t>&amp;lt;</t>" << "&lt;";
        QTest::newRow("null") << QVariant() << "<t></t>" << "";
        QTest::newRow("number") << QVariant(12) << "<t>12</t>" << "12";
    }
    void escapedElements()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, element);
        QFETCH(QString, readBack);
        QCOMPARE(MakeXMLElementEscaped(QStringLiteral("t"), value), element);
        QCOMPARE(GetXMLText(element, QStringLiteral("t")), readBack);
    }

    // The in-place forms write what the element functions return, for UU text read as bytes too.
    void elementsAppendedInPlace()
    {
        // The sample holds all five characters that have to be escaped in markup, along with line
        // breaks and a backquote that must pass unchanged.
        const QByteArray uu = "begin 644 a.jpg\nM<'&\">=%+`_ ^@\n`\nend\n";
        const QString expected = u"<filedata>begin 644 a.jpg\nM&lt;&apos;&amp;&quot;&gt;=%+`_ ^@\n`\nend\n</filedata>"_s;
        // The text already in the output has to survive, which shows that the call appends and
        // does not overwrite.
        QString out = u"<id>1</id>"_s;
        AppendXMLElementEscaped(out, u"filedata", QLatin1StringView(uu));
        QCOMPARE(out, u"<id>1</id>"_s + expected);
        // EscapedLength counts the content without its tags, so the 21 characters of the empty
        // element are taken off the expected size.
        QCOMPARE(EscapedLength(QLatin1StringView(uu)), expected.size() - qsizetype(std::strlen("<filedata></filedata>")));
        const QString greek = u"Σπίτι & \"κήπος\" 5 €"_s;
        out.clear();
        AppendXMLElementEscaped(out, u"t", greek);
        QCOMPARE(out, u"<t>Σπίτι &amp; &quot;κήπος&quot; 5 &euro;</t>"_s);
        // Long texts, every byte and every escape, as the replacements make them one at a time.
        QByteArray bytes;
        // Since 37 is odd, the products run through all 256 byte values before repeating, so 4000
        // steps cover each value at least 15 times. That includes the zero byte, which must not
        // end the text.
        for (int i = 0; i < 4000; ++i)
            bytes += char((i * 37) % 256);
        QString escaped = QString::fromLatin1(bytes);
        // The ampersand has to be replaced first. Done later, it would escape the entities already
        // made, turning "<" into "&amp;lt;".
        for (const auto& [from, to] : {std::pair{u"&"_s, u"&amp;"_s}, {u"<"_s, u"&lt;"_s}, {u">"_s, u"&gt;"_s},
                                       {u"\""_s, u"&quot;"_s}, {u"'"_s, u"&apos;"_s}, {u"€"_s, u"&euro;"_s}})
            escaped.replace(from, to);
        out = u"<x/>"_s;
        AppendXMLElementEscaped(out, u"d", QLatin1StringView(bytes));
        QCOMPARE(out, u"<x/><d>"_s + escaped + u"</d>"_s);
        QCOMPARE(EscapedLength(QLatin1StringView(bytes)), escaped.size());
        // The Greek tail cannot be held in Latin-1, so this checks the escaping of a full QString,
        // euro sign included, against the same expected start plus a tail escaped by hand.
        const QString text = QString::fromLatin1(bytes) + u"Σπίτι € & κήπος"_s.repeated(50);
        escaped += u"Σπίτι &euro; &amp; κήπος"_s.repeated(50);
        QCOMPARE(MakeXMLElementEscaped(u"d"_s, text), u"<d>"_s + escaped + u"</d>"_s);
        QCOMPARE(EscapedLength(text), escaped.size());
        // What is appended to Data() lands inside the data element, and Take() hands over the
        // chunk with its closing tags in place, so it is called last.
        ChunkWriter chunk(WebTable::Images, PostState::Add, 0);
        AppendXMLElement(chunk.Data(), u"id", u"5");
        QCOMPARE(chunk.Take(), u"<chunk><table>images</table><action>add</action><data><id>5</id></data></chunk>"_s);
    }

    void plainElementsAndUnescape()
    {
        QCOMPARE(MakeXMLElement(QStringLiteral("id"), QVariant()), QStringLiteral("<id></id>"));
        // Unlike the escaped form, MakeXMLElement writes its value as it stands. That lets
        // finished elements be nested, but leaves escaping of plain text to the caller.
        QCOMPARE(MakeXMLElement(QStringLiteral("d"), QStringLiteral("<x>&</x>")), QStringLiteral("<d><x>&</x></d>"));
        QCOMPARE(GetXMLText(QVariant(), QStringLiteral("t")), QString());
        QCOMPARE(GetXMLText(QStringLiteral("<t>x"), QStringLiteral("t")), QString());
        // &amp; goes last, so a double-escaped entity comes back one level only.
        QCOMPARE(XMLUnescape(QStringLiteral("&amp;lt; &apos;&quot;&gt; &euro;")), QStringLiteral("&lt; '\"> &euro;"));
    }

    // Unescaping is the five replacements one after the other, in their order, whatever the text.
    void unescapeIsTheReplacementsInOrder_data()
    {
        QTest::addColumn<QString>("text");
        // The rows aim at entities that appear only once another has been replaced. In "&lt&gt;;"
        // the result is "&lt>;", and "&amp;amp;lt;" loses one level to become "&amp;lt;". Code
        // that read its own output again would go further.
        for (const char* text : {"&&lt;", "&amp;amp;lt;", "&lt&gt;;", "a & b &", "&apos;&apos;&ap", "x&quot;y&amp;quot;&",
                                 "&euro;&#39;", "", "no entity", "&amp;&amp;&amp;"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void unescapeIsTheReplacementsInOrder()
    {
        QFETCH(QString, text);
        QString replaced = text;
        replaced.replace(u"&apos;"_s, u"'"_s).replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s)
            .replace(u"&quot;"_s, u"\""_s).replace(u"&amp;"_s, u"&"_s);
        QCOMPARE(XMLUnescape(text), replaced);
    }

    // The text is cut after each closing tag, which stays with its piece, and what follows the
    // last one becomes a final piece. A text that ends in a closing tag therefore yields an empty
    // last item, while an empty text yields no items at all.
    void splitXMLElements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("three") << "<x>1</x><x>2</x><x>3</x>" << QStringList{"<x>1</x>", "<x>2</x>", "<x>3</x>", ""};
        QTest::newRow("trailing piece") << "<x>1</x>tail" << QStringList{"<x>1</x>", "tail"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("no closing tag") << "<y>1</y>" << QStringList{"<y>1</y>"};
        QTest::newRow("closing tags side by side") << "</x></x>a" << QStringList{"</x>", "</x>", "a"};
    }
    void splitXMLElements()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(SplitXMLElements(text, QStringLiteral("x")), items);
    }

    // The rows show percent, equals, plus, blank and ampersand being encoded, while Greek letters,
    // line breaks, "?" and "/" pass as they are. A percent sign made by the encoding must not be
    // encoded again, yet one already in the input is: "%20" becomes "%2520".
    void urlEncode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("percent") << "100%" << "100%25";
        QTest::newRow("equals and plus") << "a=b+c" << "a%3Db%2Bc";
        QTest::newRow("blank and ampersand") << "a b&c" << "a%20b%26c";
        QTest::newRow("escape not encoded twice") << "%20" << "%2520";
        QTest::newRow("greek and line break pass") << u"Άλφα\nβ?/"_s << u"Άλφα\nβ?/"_s;
    }
    void urlEncode()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(URLEncode(text), encoded);
    }

    // Unknown numbers, such as table 12 or action 4, empty only their own element. The rest of the
    // chunk, with its data, is still written.
    void makeChunk_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("chunk");
        QTest::newRow("objects update") << 9 << 2
                                        << "<chunk><table>objects</table><action>update</action><data><id>5</id></data></chunk>";
        QTest::newRow("countries delete") << 1 << 3
                                          << "<chunk><table>countries</table><action>delete</action><data><id>5</id></data></chunk>";
        QTest::newRow("table 12") << 12 << 1 << "<chunk><table></table><action>add</action><data><id>5</id></data></chunk>";
        QTest::newRow("zeros") << 0 << 0 << "<chunk><table></table><action></action><data><id>5</id></data></chunk>";
        QTest::newRow("action 4") << 11 << 4 << "<chunk><table>requests</table><action></action><data><id>5</id></data></chunk>";
    }
    void makeChunk()
    {
        QFETCH(int, table);
        QFETCH(int, action);
        QFETCH(QString, chunk);
        // The numbers as a file would hold them: one the program does not know gives an empty element.
        QCOMPARE(MakeChunk(WebTableOf(table), PostStateOf(action), QStringLiteral("<id>5</id>")), chunk);
    }

    // Zero stands for a name that is not a publish table. Matching is by exact case, so "SCOPES"
    // gives 0 where "scopes" gives 5.
    void isPublishTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("countries") << "countries" << 1;
        QTest::newRow("scopes") << "scopes" << 5;
        QTest::newRow("type_fields_def") << "type_fields_def" << 7;
        QTest::newRow("requests") << "requests" << 11;
        QTest::newRow("upper case") << "SCOPES" << 0;
        QTest::newRow("other") << "estates" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void isPublishTable()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(StoredTable(IsPublishTable(name)), number);
    }

    void makeLangXML()
    {
        QCOMPARE(MakeLangXML(QStringLiteral("<GR>α</GR>")), QString());   // no language installed yet
        SetLanguageCodesSource([] { return QStringList{"GR", "UK"}; });
        // The order and the ids follow the installed codes, counted from 1, and not the order in
        // the value: UK comes first in the text but is written second, with id 2. The content is
        // escaped on the way.
        QCOMPARE(MakeLangXML(u"<UK>b&c</UK><GR>α</GR>"_s),
                 u"<lang><id>1</id><text>α</text></lang><lang><id>2</id><text>b&amp;c</text></lang>"_s);
        // A language absent from the value still gets its element, with an empty text. Only a null
        // value, as in the last check, gives no output.
        QCOMPARE(MakeLangXML(u"<GR>α</GR>"_s),
                 u"<lang><id>1</id><text>α</text></lang><lang><id>2</id><text></text></lang>"_s);
        QCOMPARE(MakeLangXML(QVariant()), QString());
    }

    // The first argument fills the titles and the second the texts. The two are not treated alike
    // when null: a null title leaves empty title elements, but a null text makes the whole result
    // empty, even with a title present.
    void makeLangXML2()
    {
        SetLanguageCodesSource([] { return QStringList{"GR", "UK"}; });
        QCOMPARE(MakeLangXML2(u"<GR>Τ</GR><UK>T\"</UK>"_s, u"<UK>x</UK>"_s),
                 u"<lang><id>1</id><title>Τ</title><text></text></lang>"
                 u"<lang><id>2</id><title>T&quot;</title><text>x</text></lang>"_s);
        QCOMPARE(MakeLangXML2(QVariant(), u"<GR>κ</GR>"_s),
                 u"<lang><id>1</id><title></title><text>κ</text></lang><lang><id>2</id><title></title><text></text></lang>"_s);
        QCOMPARE(MakeLangXML2(u"<GR>Τ</GR>"_s, QVariant()), QString());
    }

    void globalItemKey()
    {
        GlobalItem item;
        QCOMPARE(item.Key(), QStringLiteral("ID0"));
        QVERIFY(item.Tag.isNull());
        // The key follows the current ID, so changing the ID of an item already stored under its
        // key would leave it filed under the old one.
        item.ID = 42;
        QCOMPARE(item.Key(), QStringLiteral("ID42"));
    }

    // A missing language, an empty value and untagged text all read as empty, so the result alone
    // cannot tell them apart. Tags match by exact case and blanks are not trimmed.
    void readLangTaggedText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("greek") << u"<GR>Σπίτι</GR><UK>House</UK>"_s << "GR" << u"Σπίτι"_s;
        QTest::newRow("english missing") << u"<GR>Σπίτι</GR>"_s << "UK" << "";
        QTest::newRow("empty value") << "" << "GR" << "";
        QTest::newRow("plain text") << "Villa" << "GR" << "";
        QTest::newRow("lower-case tag") << "<gr>x</gr>" << "GR" << "";
        QTest::newRow("blanks kept") << "<UK> a </UK>" << "UK" << " a ";
    }
    void readLangTaggedText()
    {
        QFETCH(QString, value);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(GetLangTaggedText(value, code), text);
    }

    // Writing removes every element of the language and then appends the new one at the end, or
    // nothing when the text is empty. With "<GR>a</GR><UK>b</UK><GR>a</GR>" and a new Greek c,
    // both copies go and "<UK>b</UK><GR>c</GR>" remains. Text outside the tags is kept.
    void writeLangTaggedText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("english after greek") << u"<GR>Σπίτι</GR>"_s << "UK" << "House" << u"<GR>Σπίτι</GR><UK>House</UK>"_s;
        QTest::newRow("new greek moves to the end") << "<GR>a</GR><UK>b</UK>" << "GR" << "c" << "<UK>b</UK><GR>c</GR>";
        // Writing an unchanged text still moves its element to the end, so the stored value can
        // differ even when no wording did.
        QTest::newRow("same text moves") << "<GR>a</GR><UK>b</UK>" << "GR" << "a" << "<UK>b</UK><GR>a</GR>";
        QTest::newRow("empty removes") << "<GR>a</GR><UK>b</UK>" << "UK" << "" << "<GR>a</GR>";
        QTest::newRow("blanks kept") << "" << "GR" << " a " << "<GR> a </GR>";
        QTest::newRow("empty greek element") << "<GR></GR><UK>b</UK>" << "GR" << "x" << "<UK>b</UK><GR>x</GR>";
        QTest::newRow("every copy removed") << "<GR>a</GR><UK>b</UK><GR>a</GR>" << "GR" << "c" << "<UK>b</UK><GR>c</GR>";
        QTest::newRow("plain text kept") << "Villa" << "GR" << "x" << "Villa<GR>x</GR>";
        QTest::newRow("lower-case tag is another") << "<gr>a</gr>" << "GR" << "b" << "<gr>a</gr><GR>b</GR>";
        QTest::newRow("purge missing language") << "<GR>a</GR>" << "UK" << "" << "<GR>a</GR>";
    }
    void writeLangTaggedText()
    {
        QFETCH(QString, value);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, result);
        const QString written = SetLangTaggedText(value, code, text);
        QCOMPARE(written, result);
        // This holds for the removing rows too, because a language that is gone reads back as the
        // empty text that was written.
        QCOMPARE(GetLangTaggedText(written, code), text);
    }
};

// The guiless form starts a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ElementStrings)
#include "tst_elementstrings.moc"
