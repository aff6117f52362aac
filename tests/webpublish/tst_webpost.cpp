/*
 * Checks the posting of data to the site and to the workgroup against a local HTTP server held by
 * the fixture. A test sets the server's answer first, then calls SendRequest or SendSync, and
 * afterwards compares the bytes the server received, the returned code, the user's message or the
 * log file. Both calls return their result directly, while StateChange signals report the progress
 * in between. The log is opened under the post's FileName after Terminate() has been called.
 */
#include "WebFixture.h"
#include "core/AppState.h"
#include "core/ElementStrings.h"
#include "core/Settings.h"
#include "platform/files/CodePage.h"
#include "webpublish/WebPost.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestWebPost : public QObject
{
    Q_OBJECT

    static QList<int> states(const QSignalSpy& spy)
    {
        // Keeps the signals in the order they came, so a test can check the course of a send: 1
        // first, then 0 if it succeeded or 2 if it failed.
        QList<int> list;
        for (const QList<QVariant>& args : spy)
            list << int(args.at(0).value<WebPost::TransferState>());
        return list;
    }

private slots:
    void bodyGoesByteForByte()
    {
        WebFixture f;
        // Both values hold characters with a meaning in a form body, so a missing escape would
        // shift or cut the fields that follow.
        settings().WebUserName = u"a&b c%"_s;
        settings().WebPassword = u"x+y=z"_s;
        WebPost post;
        // The text mixes a Greek letter, a bare < and a line break, which go out as they are, with
        // four characters that must be escaped.
        QCOMPARE(post.SendRequest(u"<chunk>Ά<\r\n"_s + MakeChunkMarker() + u"</chunk>"_s), 0);
        const auto& req = f.site.requests().last();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, u"/.prog/parser.php"_s);
        QCOMPARE(req.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // In the data part Ά is the single byte A2 of the Greek code page rather than UTF-8, and
        // only the marker's characters turn into percent escapes: & becomes %26, = becomes %3D, +
        // becomes %2B and % becomes %25.
        QCOMPARE(req.body, QByteArray("userid=a%26b%20c%25&userpass=x%2By%3Dz&data=<xml><chunk>\xA2<\r\n%26%3D%2B%25</chunk></xml>"));

        QCOMPARE(post.SendRequest(QString()), 0 - 200);   // an empty data part is still posted whole
        QCOMPARE(f.site.requests().last().body, QByteArray("userid=a%26b%20c%25&userpass=x%2By%3Dz&data=<xml></xml>"));
    }
    // Of these, & and = separate form fields, + stands for a blank and % starts an escape, so none
    // of them may reach the body bare.
    static QString MakeChunkMarker() { return u"&=+%"_s; }

    // A picture's post: tens of kilobytes of UU text whose escapes fall at random, Greek letters
    // inside and at the edges of long ASCII runs, and two chunks, in the body and in the post log.
    void pictureSizedPostGoesByteForByte()
    {
        WebFixture f;
        // The fixed seed gives the same text on every run, so a failure can be repeated.
        QRandomGenerator random(11);
        QString chunk;
        for (int i = 0; i < 40000; ++i) {
            // Greek letters land at positions 31 and 32, side by side, at 64, and then again at
            // intervals of 997 and 1499. All other characters are printable ASCII from 20 to 7E
            // hex, since bounded() excludes its upper limit.
            if (i % 997 == 31 || i % 997 == 32 || i % 1499 == 64)
                chunk += QChar(u"Άωλ"[i % 3]);
            else
                chunk += QChar(char16_t(0x20 + random.bounded(0x5F)));
        }
        // The second chunk repeats the first 100 characters, which include the Greek letters at
        // 31, 32 and 64.
        const QString data = u"<chunk>"_s + chunk + u"</chunk><chunk>"_s + chunk.left(100) + u"</chunk>"_s;
        // What the site gets: every character in the Greek code page, then % & + = and the blank
        // escaped one byte at a time.
        const QByteArray bytes = *ToCodePage1253(data);
        // The expected body is built by a plain loop over the encoded bytes, independently of the
        // sending code. Each escaped character has two hex digits, and upper case is required: +
        // gives %2B, not %2b.
        QByteArray form;
        for (const char b : bytes) {
            if (QByteArrayView("%&+= ").contains(b))
                form += '%' + QByteArray::number(uchar(b), 16).toUpper();
            else
                form += b;
        }
        WebPost post;
        // The second argument decides whether anything is sent. With false, as in the log test
        // further down, the log is written but the site gets no request.
        post.Initialize(true, true);
        QCOMPARE(post.SendRequest(data), 0);
        QCOMPARE(f.site.requests().last().body, "userid=office&userpass=s3cret%2Bpass&data=<xml>" + form + "</xml>");
        post.Terminate();
        QFile log(post.FileName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds the bytes before percent escaping, with a line break added after each
        // closing chunk tag.
        QByteArray logged = bytes;
        logged.replace("</chunk>", "</chunk>\r\n");
        // Only the beginning is compared, because the site's reply follows it in the log.
        QVERIFY(log.readAll().startsWith("\" *** POSTING ITEMS ***\"\r\n\"" + logged + "\r\n\r\n\"\r\n\"*** RESULT FROM POST ***\"\r\n"));
    }

    void eachLanguageInItsCodePage()
    {
        WebFixture f;
        // Collects the characters the code page could not hold, in the order they were met; each
        // goes into the bytes as a question mark.
        QString unheld;
        // Language 2 is not installed: its block goes in the Greek page, so Cyrillic is reported.
        const QByteArray bytes = WebPost::EncodeForm(u"Ά<lang><id>2</id><text>Жé</text></lang>ω\u4e2d"_s, &unheld);
        // The literal is split between the question marks because two of them followed by < form a
        // trigraph, which compilers with trigraphs enabled read as an opening brace.
        QCOMPARE(bytes, QByteArray("\xA2<lang><id>2</id><text>?" "?</text></lang>\xF9?"));
        QCOMPARE(unheld, u"Жé\u4e2d"_s);
    }

    // A picture's UU text goes into the post's bytes straight: every byte comes out as escaping it as
    // text and putting that text in the Greek code page makes it, and each character no page holds
    // is told once, after those told before.
    void latin1ElementGoesAsItsText()
    {
        // Runs through all 256 byte values from the top down, so the order in which unheld
        // characters are reported differs from their numeric order.
        QByteArray all;
        for (int b = 255; b >= 0; --b)
            all += char(b);
        // Doubling the data makes each byte occur twice, which would show a character being
        // reported a second time.
        all += all;
        // Both reports start with a character from earlier, which has to stay in front of whatever
        // is added.
        QString fromText = u"ж"_s, straight = u"ж"_s;
        // The reference takes the long way: each byte becomes the character of the same number, is
        // escaped as XML text and is then encoded with the rest of the form.
        const QByteArray expected =
            WebPost::EncodeForm(u"<x>"_s + MakeXMLElementEscaped(u"filedata"_s, QString::fromLatin1(all)) + u"</x>"_s, &fromText);
        // The element is appended to bytes already there, so what was written before must stay
        // untouched.
        QByteArray bytes = "<x>";
        WebPost::AppendEscapedLatin1Element(bytes, "filedata"_L1, all, &straight);
        bytes += "</x>";
        QCOMPARE(bytes, expected);
        QCOMPARE(straight, fromText);
        // Makes sure that characters were really reported; two reports left at their starting
        // letter would also be equal.
        QVERIFY(fromText.size() > 1);
    }

    void syncPostsToTheWorkgroupWithoutLog()
    {
        WebFixture f;
        f.site.route(u"/sync/parser.php"_s, 200, "<xml><result><id>1</id></result></xml>");
        WebPost post;
        post.Initialize(true, true);
        // The address here has a scheme, while the other sync tests pass only host and port; both
        // forms have to work.
        QCOMPARE(post.SendSync(u"http://127.0.0.1:%1"_s.arg(f.site.port()), u"group 1"_s, u"p&w"_s, u"AB-12-C"_s,
                               u"<x>"_s),
                 0);
        QCOMPARE(f.site.requests().last().path, u"/sync/parser.php"_s);
        // The third value loses its dashes, AB-12-C becoming AB12C, while the name and password
        // are only escaped.
        QCOMPARE(f.site.requests().last().body, QByteArray("wgname=group%201&wgpass=p%26w&stpass=AB12C&data=<xml><x></xml>"));
        post.Terminate();
        QFile log(post.FileName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log file was opened by Initialize(), yet a sync writes nothing to it.
        QVERIFY(log.readAll().isEmpty());
    }

    void replyIsJudged_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        // The same reply is judged twice, and request and sync hold the code expected from each
        // call.
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("sync");
        QTest::newRow("results") << 200 << QByteArray("<xml><result><error>0</error></result></xml>") << 0 << 0;
        QTest::newRow("credentials") << 200 << QByteArray("<xml><result>-100</result></xml>") << -100 << -100;
        QTest::newRow("failed") << 200 << QByteArray("<xml><result>-200</result></xml>") << -200 << -200;
        // This row and the next two have no result element. SendRequest takes that as a failure,
        // whereas SendSync accepts it and returns 0.
        QTest::newRow("empty xml") << 200 << QByteArray("<xml></xml>") << -200 << 0;
        QTest::newRow("no xml") << 200 << QByteArray("hello") << -200 << 0;
        QTest::newRow("empty body") << 200 << QByteArray() << -200 << 0;
        // The code is compared exactly: a blank before -100 makes it an ordinary result, so the
        // call succeeds.
        QTest::newRow("untrimmed") << 200 << QByteArray("<xml><result> -100</result></xml>") << 0 << 0;
        QTest::newRow("parse error") << 200 << QByteArray("<b>Parse error</b>: x") << 201 << 201;
        // A warning in front of the XML outweighs the result that follows it, so the send still
        // ends with 201.
        QTest::newRow("warning") << 200 << QByteArray("<b>Warning</b>: y<xml><result>1</result></xml>") << 201 << 201;
        // An HTTP failure is returned as its own status code, without looking at the body.
        QTest::newRow("http 500") << 500 << QByteArray("<html>oops</html>") << 500 << 500;
    }
    void replyIsJudged()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, request);
        QFETCH(int, sync);
        WebFixture f;
        f.site.route(u"/.prog/parser.php"_s, status, reply);
        f.site.route(u"/sync/parser.php"_s, status, reply);
        WebPost post;
        QSignalSpy spy(&post, &WebPost::StateChange);
        QCOMPARE(post.SendRequest(u"<chunk></chunk>"_s), request);
        // Every send ends in a state the callers can re-enable their buttons on.
        QCOMPARE(states(spy), (QList<int>{1, request == 0 ? 0 : 2}));
        // Comes after the check of the states, because the spy would also record the signals of
        // this second send.
        QCOMPARE(post.SendSync(u"127.0.0.1:%1"_s.arg(f.site.port()), u"g"_s, u"p"_s, u"s"_s, u"d"_s), sync);
    }

    void messagesForTheUser()
    {
        WebFixture f;
        WebPost post;
        // The answer is queued before the call, since SendRequest returns only once the exchange
        // is over.
        f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::BadCredentials);
        post.SendRequest(u"x"_s);
        QCOMPARE(post.PostInfo, u"Το όνομα χρήστη ή το συνθηματικό πρόσβασης που έχετε δηλώσει δεν είναι σωστά.\n"
                                 "Παρακαλώ συμπληρώστε σωστά τα στοιχεία αυτά και προσπαθήστε ξανά."_s);

        f.site.route(u"/sync/parser.php"_s, 200, "<xml><result>-100</result></xml>");
        post.SendSync(u"127.0.0.1:%1"_s.arg(f.site.port()), u"g"_s, u"p"_s, u"s"_s, u"d"_s);
        // The same -100 gives a different text for a sync, which speaks of the details entered
        // rather than of user name and password.
        QVERIFY(post.PostInfo.startsWith(u"Κάποια από τα στοιχεία που δώσατε δεν είναι σωστά.\n"_s));

        f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::ParseError);
        QCOMPARE(post.SendRequest(u"x"_s), 201);
        // The reply held only the error text, so no result is left over; the text goes to the user
        // without its tags.
        QVERIFY(post.PostResult.isEmpty());
        QCOMPARE(post.PostInfo, u"Κατά την αποστολή δεδομένων ο διακομιστής απάντησε με το παρακάτω μήνυμα:\n"
                                 "Parse error: syntax error in parser.php\non line 12\r\n\n"
                                 "Παρακαλώ καταγράψτε αυτό το μήνυμα και επικοινωνήστε με τον διαχειριστή του\n"
                                 "web site σας."_s);

        f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Warning);
        QCOMPARE(post.SendRequest(MakeChunk(WebTable::Scopes, PostState::Add, u"<id>3</id>"_s)), 201);
        // With a warning the reply is divided: the XML stays in PostResult for the caller, and
        // only the text around it is shown.
        QVERIFY(post.PostResult.contains(u"<result>"_s));
        QVERIFY(!post.PostInfo.contains(u"<xml>"_s));
        QVERIFY(post.PostInfo.contains(u"Warning: mysql_connect failed\n"_s));

        f.site.route(u"/.prog/parser.php"_s, 200, "<xml>\r\n<result>1</result>\r\n</xml>\r\n");
        QCOMPARE(post.SendRequest(u"x"_s), 0);
        // Each line break of the reply shrinks to a bare CR, and one full CR LF is added at the
        // end, hence the two CRs after the closing tag.
        QCOMPARE(post.PostResult, u"<xml>\r<result>1</result>\r</xml>\r\r\n"_s);
    }

    void unreachableServer()
    {
        WebFixture f;
        // Closing the server after the fixture has set up its address leaves a valid address on
        // which nothing answers.
        f.site.Close();
        WebPost post;
        QSignalSpy spy(&post, &WebPost::StateChange);
        QCOMPARE(post.SendRequest(u"x"_s), 12029);
        QCOMPARE(post.PostInfo, u"Η σύνδεση με τον διακομιστή \""_s + settings().WebServer
                                     + u"\" δεν είναι εφικτή.\n"
                                       "Σιγουρευτείτε ότι η διεύθυνση του διακομιστή  είναι σωστή και η σύνδεσή σας με το\n"
                                       "internet είναι ανοικτή."_s);
        QCOMPARE(states(spy), (QList<int>{1, 2}));
    }

    // A site that answers, but not as it should, is not called unreachable: the user reads what
    // happened, with the site's address, under the lines of a connection's failure.
    void answerThatCanNotBeTakenSaysWhat_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("said");
        // The announced length is 2 to the power of 31, one more than a signed 32-bit number can
        // hold. Only five bytes of body follow, so the refusal rests on the header.
        QTest::newRow("too large") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n<xml>") << u" είναι μεγαλύτερη από"_s;
        // Port numbers end at 65535, so 99999 makes the redirect's target invalid, and the message
        // has to quote it.
        QTest::newRow("redirect to port 99999") << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:99999/\r\nContent-Length: 0\r\n\r\n")
                                                << u" παρέπεμψε σε διεύθυνση που δεν είναι έγκυρη διεύθυνση http ή https: «http://127.0.0.1:99999/»."_s;
    }
    void answerThatCanNotBeTakenSaysWhat()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, said);
        WebFixture f;
        // The handler gives the complete answer as raw bytes, status line and headers included, so
        // that the announced length can differ from the real one.
        f.site.route(u"/.prog/parser.php"_s, [answer](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response r;
            r.raw = answer;
            return r;
        });
        WebPost post;
        QVERIFY(post.SendRequest(u"x"_s) != 0);
        QVERIFY2(post.PostInfo.startsWith(u"Σφάλμα Σύνδεσης\nΑριθμός Σφάλματος: "_s), qPrintable(post.PostInfo));
        QVERIFY2(post.PostInfo.contains(u"\nΠεριγραφή: \n"_s), qPrintable(post.PostInfo));
        // Two openings are accepted because the sentences have different subjects: the redirect
        // message speaks of the server, the size message of its answer.
        QVERIFY2(post.PostInfo.contains(u"Ο διακομιστής http://"_s + settings().WebServer + said) || post.PostInfo.contains(u"Η απάντηση του διακομιστή http://"_s + settings().WebServer + said),
                 qPrintable(post.PostInfo));
        // The wording for an unreachable server must not appear, as this one did answer.
        QVERIFY(!post.PostInfo.contains(u"δεν είναι εφικτή"_s) && !post.PostInfo.contains(u"λιγότερο ασφαλή"_s));
    }

    void postLogKeepsChunksAndNoCredentials()
    {
        WebFixture f;
        WebPost post;
        post.Initialize(true, false);
        QSignalSpy spy(&post, &WebPost::StateChange);
        // With sending off the call still succeeds and passes through the same two states as a
        // real send.
        QCOMPARE(post.SendRequest(u"<chunk>a</chunk><chunk>\"b\"</chunk>"_s), 0);
        QCOMPARE(states(spy), (QList<int>{1, 0}));
        QVERIFY(f.site.requests().isEmpty());
        QVERIFY(QRegularExpression(u"/PostLog/\\d{12}\\.log$"_s).match(post.FileName).hasMatch());
        // The name is the fixture's clock written as year, month, day, hour, minute and second: 4
        // March 2026, 10:30:15.
        QCOMPARE(QFileInfo(post.FileName).fileName(), u"260304103015.log"_s);
        post.Terminate();
        // The second call must do nothing; anything it wrote would show in the exact comparison
        // below.
        post.Terminate();
        QFile log(post.FileName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Quotes inside a chunk are kept single, not doubled, and without a send there is no
        // result section.
        QCOMPARE(log.readAll(), QByteArray("\" *** POSTING ITEMS ***\"\r\n\"<chunk>a</chunk>\r\n<chunk>\"b\"</chunk>\r\n\r\n\r\n\"\r\n"));

        WebPost sent;
        sent.Initialize(true, true);
        f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Failed);
        sent.SendRequest(u"<chunk>c</chunk>"_s);
        sent.Terminate();
        QFile second(sent.FileName);
        QVERIFY(second.open(QIODevice::ReadOnly));
        const QByteArray text = second.readAll();
        QVERIFY(text.contains("*** RESULT FROM POST ***"));
        QVERIFY(text.contains("*** POST ERROR ***"));
        // Neither the fixture's password nor the name of its form field may appear, even when the
        // post failed.
        QVERIFY(!text.contains("s3cret"));
        QVERIFY(!text.contains("userpass"));
    }

    void terminateCancelsAStalledPost()
    {
        WebFixture f;
        f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Stall);
        WebPost post;
        bool busy = false;
        // The timer can fire only because SendRequest keeps handling events while it waits for the
        // stalled answer.
        QTimer::singleShot(100, &post, [&] {
            // Read before Terminate(), which ends the busy state.
            busy = post.IsBusy();
            post.Terminate();
        });
        // Terminate() makes the waiting call return a code other than 0, so cancelling looks like
        // a failed connection to the caller.
        QVERIFY(post.SendRequest(u"x"_s) != 0);
        QVERIFY(busy);
        QVERIFY(!post.IsBusy());
        QVERIFY(post.PostInfo.startsWith(u"Σφάλμα Σύνδεσης\nΑριθμός Σφάλματος: "_s));
    }

    void terminateWithoutInitialize()
    {
        // No fixture and no Initialize(): ending a post that never began, even twice, must be
        // harmless.
        WebPost post;
        post.Terminate();
        post.Terminate();
        QVERIFY(!post.IsBusy());
    }

    void addressAndPort_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("url");
        // An address without a scheme gets http, and port 0 means that none is added.
        QTest::newRow("no scheme") << u"www.site.gr"_s << 0 << u"http://www.site.gr/.prog/parser.php"_s;
        QTest::newRow("port applied") << u"www.site.gr"_s << 8080 << u"http://www.site.gr:8080/.prog/parser.php"_s;
        // A port written in the address takes precedence over the separate setting, so 444 stays
        // and 8080 is dropped.
        QTest::newRow("address port wins") << u"https://site.gr:444"_s << 8080 << u"https://site.gr:444/.prog/parser.php"_s;
        // 70000 lies above the highest port, 65535, so it is left out and the address stays
        // usable.
        QTest::newRow("out of range") << u"site.gr"_s << 70000 << u"http://site.gr/.prog/parser.php"_s;
    }
    void addressAndPort()
    {
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, url);
        QCOMPARE(WebPost::PostUrl(server, u"/.prog/parser.php"_s, port).toString(), url);
    }
};

QTEST_MAIN(TestWebPost)
#include "tst_webpost.moc"
