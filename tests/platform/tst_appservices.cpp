/*
 * Checks the desktop services by calling them as the program does: opening addresses and files,
 * showing message and input boxes, reflowing message text, and reading the local date and time.
 * Table-driven tests come as a pair, a _data slot that fills rows and a slot of the same name that
 * runs once for a row. Boxes are answered in two ways. A ScriptedMessages object in scope supplies
 * answers and records texts, while tests of a real box queue a zero-delay timer first, because the
 * box then blocks in its own event loop and the timer's lambda runs inside that loop to inspect
 * and close it.
 */
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QFile>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

class tst_AppServices : public QObject
{
    Q_OBJECT

private slots:
    // A row with both opened and why empty expects a quiet refusal: false comes back and no box is
    // shown. A row with a reason expects one box, whose sentence the test builds from the target
    // and that reason.
    void shellOpenHandsOnlySafeTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("opened");   // empty: refused
        QTest::addColumn<QString>("why");      // a refused mail address: the reason the user reads
        QTest::newRow("http") << "http://www.site.gr/a" << "http://www.site.gr/a" << "";
        QTest::newRow("https") << "https://site.gr" << "https://site.gr" << "";
        QTest::newRow("bare address") << "www.site.gr" << "http://www.site.gr" << "";
        QTest::newRow("bare address with port") << "www.site.gr:8080" << "http://www.site.gr:8080" << "";
        QTest::newRow("mail") << "mailto:info@site.gr" << "mailto:info@site.gr" << "";
        // The address is handed over decoded, %40 having become @, so the checks and the mail
        // program see the same characters.
        QTest::newRow("mail escaped") << "mailto:info%40site.gr" << "mailto:info@site.gr" << "";
        QTest::newRow("mail Greek") << "mailto:γιώργος@σπίτι.gr" << "mailto:γιώργος@σπίτι.gr" << "";
        // Both ? and & stand in this address, and the reason names ?, the earlier of the two.
        QTest::newRow("mail with headers") << "mailto:a@site.gr?subject=x&body=y" << ""
                                           << "περιέχει τον χαρακτήρα «?»";
        // The check must look at the decoded text: %0D%0A turns into a line break, and what
        // follows it could then be read as a mail header of its own.
        QTest::newRow("mail escaped line break") << "mailto:a@example.gr%0D%0ABcc:b@example.gr" << ""
                                                 << "περιέχει αλλαγή γραμμής";
        QTest::newRow("mail line break") << "mailto:a@example.gr\nb" << "" << "περιέχει αλλαγή γραμμής";
        QTest::newRow("mail escaped headers") << "mailto:a@example.gr%3Fbcc%3Db@example.gr" << ""
                                              << "περιέχει τον χαρακτήρα «?»";
        QTest::newRow("mail ampersand") << "mailto:a&b@example.gr" << "" << "περιέχει τον χαρακτήρα «&»";
        QTest::newRow("mail two addresses") << "mailto:a@example.gr,b@example.gr" << ""
                                            << "περιέχει τον χαρακτήρα «,»";
        QTest::newRow("mail escaped comma") << "mailto:a@example.gr%2Cb@example.gr" << ""
                                            << "περιέχει τον χαρακτήρα «,»";
        // One decoding turns %250D into %0D. The percent sign left over is itself refused, so a
        // second decoding further on has nothing to turn into a line break.
        QTest::newRow("mail twice escaped") << "mailto:a@example.gr%250D%250Ab" << ""
                                            << "περιέχει τον χαρακτήρα «%»";
        QTest::newRow("mail escaped control") << "mailto:a%00b@example.gr" << ""
                                              << "περιέχει αόρατο χαρακτήρα ελέγχου";
        QTest::newRow("mail blank") << "mailto:a b@example.gr" << "" << "περιέχει κενό";
        // An @ alone is not enough, as the part after it is empty here.
        QTest::newRow("mail no domain") << "mailto:a@" << "" << "δεν έχει τη μορφή όνομα@τομέας";
        // A letter beyond the 16-bit range is no control character, nor does it read as a comma.
        QTest::newRow("mail wide letter, no domain") << "mailto:𐀬" << "" << "δεν έχει τη μορφή όνομα@τομέας";
        QTest::newRow("mail no address") << "mailto:" << "" << "δεν έχει τη μορφή όνομα@τομέας";
        QTest::newRow("script") << "javascript:alert(1)" << "" << "";
        QTest::newRow("other scheme") << "ftp://site.gr" << "" << "";
        // A path that does not exist is refused without a box. The test of the program's own files
        // shows the other case, where the file exists and the desktop fails to open it.
        QTest::newRow("missing file") << "/no/such/file.html" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
    }
    void shellOpenHandsOnlySafeTargets()
    {
        QFETCH(QString, target);
        QFETCH(QString, opened);
        QFETCH(QString, why);
        QList<QUrl> handed;
        // The handler takes the place of the desktop and keeps what it is given. It refers to the
        // local list, so the previous handler, returned by this call, has to be put back before
        // the list goes out of scope.
        const auto previous = SetShellOpenHandler([&handed](const QUrl& url) {
            handed << url;
            return true;
        });
        ScriptedMessages msgs;
        // A standing answer suits rows with a box and rows without one. The comparison of the
        // texts at the end decides how many boxes there should have been.
        msgs.answerAllWith(MsgResult::Ok);
        QCOMPARE(ShellOpen(target), !opened.isEmpty());
        SetShellOpenHandler(previous);
        // The result alone would not show that a refused target stayed away from the desktop, so
        // the list of handed addresses is checked as well.
        if (opened.isEmpty())
            QVERIFY(handed.isEmpty());
        else
            QCOMPARE(handed, QList<QUrl>{QUrl(opened)});
        // A refused mail address is named as it is stored, with what the user has to mend.
        const QStringList said = why.isEmpty() ? QStringList()
                                               : QStringList{u"Η διεύθυνση ηλεκτρονικού ταχυδρομείου «"_s + target.mid(7)
                                                             + u"» δεν δόθηκε στο πρόγραμμα αλληλογραφίας, γιατί "_s + why
                                                             + u'.'};
        // The whole list is compared, so a box too many fails just as a missing one does. The
        // mid(7) above drops the seven characters of "mailto:" and leaves escapes such as %0D%0A
        // as they were stored.
        QCOMPARE(msgs.texts(), said);
    }

    void shellOpenOpensTheProgramsOwnFilesAndSaysWhenTheDesktopCanNot()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("page.html"));
        // An empty file will do, because the test needs the path to exist and nothing reads its
        // content.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        // This handler fails for a local file and succeeds for anything else. A path handed over
        // in a form other than a file URL would therefore count as opened and fail the next check.
        const auto previous = SetShellOpenHandler([](const QUrl& url) { return !url.isLocalFile(); });
        QVERIFY(!ShellOpen(file));
        SetShellOpenHandler(previous);
        // The message has to end with the path, so that the user can find the file by hand.
        QVERIFY(msgs.lastText().endsWith(file));
    }

    void boxesShowMarkupAsText()
    {
        // A partner's name with markup must read as typed, never become a link.
        const QString name = QStringLiteral("<a href=\"http://x\">Πάτα</a>");
        // Both start as rich text, the wrong value, so a lambda that did not reach its box makes
        // the comparison fail instead of passing by luck.
        Qt::TextFormat boxFormat = Qt::RichText, inputFormat = Qt::RichText;
        // The timer has to be set before MsgBox, which does not return until its box is closed. A
        // QVERIFY in the lambda leaves just the lambda, not the test.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            boxFormat = box->textFormat();
            box->accept();
        });
        MsgBox(name);
        QCOMPARE(boxFormat, Qt::PlainText);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // The dialog may hold other labels, so the prompt is picked out by its text.
            for (auto* label : dialog->findChildren<QLabel*>())
                if (label->text() == name)
                    inputFormat = label->textFormat();
            dialog->reject();
        });
        // A rejected dialog gives no value, which the caller can tell from an empty text that was
        // accepted.
        QCOMPARE(InputBox(name), std::nullopt);
        QCOMPARE(inputFormat, Qt::PlainText);
    }

    // Every button of a box answers Alt with a letter of its own, and that key gives its answer.
    void boxButtonsAnswerTheirLetters_data()
    {
        // One button is pressed in a row, yet the letters of all the buttons of that box are
        // collected and compared.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("pressed");   // a QMessageBox::StandardButton
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << int(MsgButtons::Ok) << int(QMessageBox::Ok) << int(MsgResult::Ok);
        QTest::newRow("ok cancel") << int(MsgButtons::OkCancel) << int(QMessageBox::Cancel) << int(MsgResult::Cancel);
        QTest::newRow("yes no") << int(MsgButtons::YesNo) << int(QMessageBox::No) << int(MsgResult::No);
        QTest::newRow("yes no cancel") << int(MsgButtons::YesNoCancel) << int(QMessageBox::Yes) << int(MsgResult::Yes);
        QTest::newRow("retry cancel") << int(MsgButtons::RetryCancel) << int(QMessageBox::Retry) << int(MsgResult::Retry);
        QTest::newRow("abort retry ignore") << int(MsgButtons::AbortRetryIgnore) << int(QMessageBox::Ignore) << int(MsgResult::Ignore);
    }
    void boxButtonsAnswerTheirLetters()
    {
        QFETCH(int, buttons);
        QFETCH(int, pressed);
        QFETCH(int, answer);
        QStringList letters;
        bool closedByKey = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // A letter is the active window's.
            QVERIFY(QTest::qWaitForWindowActive(box));
            // A button without a marked letter adds an empty string, which the check after the box
            // finds.
            for (QAbstractButton* b : box->buttons())
                letters << QKeySequence::mnemonic(b->text()).toString();
            // The fetched int has to be used here: further down, the key combination takes the
            // same name and hides it.
            QAbstractButton* target = box->button(QMessageBox::StandardButton(pressed));
            QVERIFY(target);
            const QKeySequence key = QKeySequence::mnemonic(target->text());
            // Sent with its letter, as a Greek keyboard sends it.
            if (!key.isEmpty()) {
                const QKeyCombination pressed = key[0];
                // The text sent is the lower-case letter, as typing with Alt and without Shift
                // gives it, while the key code stays that of the capital.
                QTest::sendKeyEvent(QTest::Click, box, pressed.key(), QString(QChar(pressed.key())).toLower(),
                                    pressed.keyboardModifiers());
            }
            // The button clicks a moment after its key, as it shows itself pressed.
            closedByKey = QTest::qWaitFor([box] { return !box->isVisible(); }, TestWaitMillis);
            // Without this a box that ignored its key would stay open, MsgBox would not return and
            // the run would hang. Closed this way, it lets the check of closedByKey report the
            // failure.
            if (!closedByKey)
                box->reject();
        });
        const MsgResult result = MsgBox(u"Συνέχεια;"_s, MsgIcon::Question, MsgButtons(buttons));
        QVERIFY2(!letters.contains(QString()), qPrintable(letters.join(u',')));
        // A set drops duplicates, so equal sizes mean distinct letters. Letters А, Б, А would give
        // a set of 2 against a list of 3.
        QCOMPARE(QSet<QString>(letters.cbegin(), letters.cend()).size(), letters.size());
        QVERIFY(closedByKey);
        QCOMPARE(int(result), answer);
    }

    // Enter gives the safe answer unless the question harms nothing; Esc and the close box give it always.
    void enterAndEscapeGiveTheSafeAnswer_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("enter");
        QTest::addColumn<int>("escape");
        // The kind, not the buttons, decides what Enter gives: on a yes-no box it is No for a
        // destructive question and Yes for a harmless one, while Esc gives No in both.
        const int destructive = int(MsgKind::Destructive), harmless = int(MsgKind::Harmless);
        QTest::newRow("delete yes no") << int(MsgButtons::YesNo) << destructive << int(MsgResult::No) << int(MsgResult::No);
        // With three buttons the destructive default is Cancel and not No, since No is also a
        // decision about the user's work.
        QTest::newRow("discard yes no cancel") << int(MsgButtons::YesNoCancel) << destructive << int(MsgResult::Cancel)
                                               << int(MsgResult::Cancel);
        QTest::newRow("heir ok cancel") << int(MsgButtons::OkCancel) << destructive << int(MsgResult::Cancel) << int(MsgResult::Cancel);
        QTest::newRow("harmless yes no") << int(MsgButtons::YesNo) << harmless << int(MsgResult::Yes) << int(MsgResult::No);
        QTest::newRow("harmless yes no cancel") << int(MsgButtons::YesNoCancel) << harmless << int(MsgResult::Yes)
                                                << int(MsgResult::Cancel);
        QTest::newRow("retry cancel") << int(MsgButtons::RetryCancel) << harmless << int(MsgResult::Retry) << int(MsgResult::Cancel);
        // A box with one button has one answer, so even the destructive kind gives OK for both
        // keys.
        QTest::newRow("ok") << int(MsgButtons::Ok) << destructive << int(MsgResult::Ok) << int(MsgResult::Ok);
    }
    void enterAndEscapeGiveTheSafeAnswer()
    {
        QFETCH(int, buttons);
        QFETCH(int, kind);
        QFETCH(int, enter);
        QFETCH(int, escape);
        // Qt::Key_unknown stands for the close box of the box's frame.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_unknown}) {
            // Set anew for each key, so that a box closed by Enter cannot vouch for one that Esc
            // left open.
            bool pressed = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                QVERIFY(QTest::qWaitForWindowActive(box));
                if (key == Qt::Key_unknown)
                    box->close();
                else
                    QTest::keyClick(box, key);
                pressed = QTest::qWaitFor([box] { return !box->isVisible(); }, TestWaitMillis);
                // A result of -1 is no standard button. It just ends the box, so that the test can
                // go on to report that the key did not close it.
                if (!pressed)
                    box->done(-1);
            });
            const MsgResult answer = MsgBox(u"Πρόκειται να διαγράψετε τη ζήτηση.\nΘέλετε να συνεχίσετε;"_s, MsgIcon::Question,
                                            MsgButtons(buttons), {}, MsgKind(kind));
            QVERIFY(pressed);
            // Esc and the close box share one expected answer; Enter alone has its own.
            QCOMPARE(int(answer), key == Qt::Key_Return ? enter : escape);
        }
    }

    // A text longer than a box fits on the screen (an unfinished move's note of four thousand letters in
    // words, as the start of the program shows it, or a note of a thousand short lines) gives a box that
    // fits, its start shown and the whole in the details, which scroll, shown or not; Esc answers as it
    // does in any box.
    void aTextLongerThanTheScreenFitsAndEscapeAnswers_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("shortLines");
        QTest::newRow("ok") << int(MsgButtons::Ok) << false;
        QTest::newRow("retry cancel") << int(MsgButtons::RetryCancel) << false;
        QTest::newRow("1,000 short lines, ok") << int(MsgButtons::Ok) << true;
        QTest::newRow("1,000 short lines, retry cancel") << int(MsgButtons::RetryCancel) << true;
    }
    void aTextLongerThanTheScreenFitsAndEscapeAnswers()
    {
        QFETCH(int, buttons);
        QFETCH(bool, shortLines);
        QString place = u"/srv/γραφείο"_s;
        // The current length serves as the folder number, which keeps the words different. The
        // start has 12 characters, so " φάκελος 12" is added and makes 23, then " φάκελος 23"
        // makes 34, and so on up to 4000 or more.
        while (!shortLines && place.size() < 4000)
            place += u" φάκελος %1"_s.arg(place.size());
        // The flag is part of both loop conditions, so a row runs one of the two loops. This one
        // gives a thousand line breaks in fewer than five thousand characters, which strains the
        // height of the box and not its width.
        for (int n = 1; shortLines && n <= 1000; ++n)
            place += u"\nφ%1"_s.arg(n);
        const QString text = u"Η μεταφορά του γραφείου από το \"%1\" στο \"/srv/νέο\" δεν ολοκληρώθηκε.\nΖητήστε από τον διαχειριστή να "
                             "εκτελέσει ξανά την εντολή."_s.arg(place);
        bool pressed = false;
        QString shown, details;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QVERIFY(QTest::qWaitForWindowActive(box));
            // The texts are copied while the box is open, since they cannot be read from it once
            // MsgBox has returned.
            shown = box->text();
            details = box->detailedText();
            SCREEN_LOOK(box, u"a-text-longer-than-the-screen-%1"_s.arg(QTest::currentDataTag()).replace(u' ', u'-'));
            // The details shown scroll in their own area: the box still fits.
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::ActionRole)
                    button->click();
            // The box needs a few turns of the event loop to grow and lay out the details before
            // it is looked at again.
            QTest::qWait(50);
            SCREEN_LOOK(box, u"a-text-longer-than-the-screen-%1-details"_s.arg(QTest::currentDataTag()).replace(u' ', u'-'));
            QTest::keyClick(box, Qt::Key_Escape);
            pressed = QTest::qWaitFor([box] { return !box->isVisible(); }, TestWaitMillis);
            if (!pressed)
                box->done(-1);
        });
        const MsgResult answer = MsgBox(text, MsgIcon::Critical, MsgButtons(buttons));
        QVERIFY(pressed);
        // The length of the text must not change what Esc gives: the expected answer is computed
        // from the buttons alone.
        QCOMPARE(int(answer), int(SafeAnswer(MsgButtons(buttons))));
        // Both limits are needed. The short lines have at most six characters with their break, so
        // 1300 characters of them would still be over two hundred lines. The last character is
        // left out of the comparison because it may mark the cut; what stands before it must be
        // the start of the text.
        QVERIFY2(shown.size() < 1300 && shown.count(u'\n') < 30 && text.startsWith(shown.chopped(1)), qPrintable(shown));
        QCOMPARE(details, text);
    }

    // The tests' scripted boxes give only an answer the box offers: any other fails the test that
    // scripted it, with the box's text, and the box gets what Esc gives.
    void scriptedAnswersAreOnlyThoseTheBoxOffers_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("byDefault");   // answerAllWith, not a queued answer
        QTest::addColumn<bool>("offered");
        // A row with offered false expects the script itself to fail, even where the answer would
        // be a natural one for the user to give.
        QTest::newRow("cancel on a box of OK alone") << int(MsgButtons::Ok) << int(MsgResult::Cancel) << false << false;
        QTest::newRow("cancel on a yes-no question") << int(MsgButtons::YesNo) << int(MsgResult::Cancel) << false << false;
        QTest::newRow("ok on a yes-no question, by default") << int(MsgButtons::YesNo) << int(MsgResult::Ok) << true << false;
        QTest::newRow("no on retry or cancel, by default") << int(MsgButtons::RetryCancel) << int(MsgResult::No) << true << false;
        QTest::newRow("retry where only abort, retry, ignore") << int(MsgButtons::AbortRetryIgnore) << int(MsgResult::Retry)
                                                                << false << true;
        QTest::newRow("cancel on yes, no, cancel") << int(MsgButtons::YesNoCancel) << int(MsgResult::Cancel) << false << true;
        QTest::newRow("no on a yes-no question, by default") << int(MsgButtons::YesNo) << int(MsgResult::No) << true << true;
        // The one answer to every question leaves a box that asks nothing its OK.
        QTest::newRow("yes by default on a box of OK alone") << int(MsgButtons::Ok) << int(MsgResult::Yes) << true << true;
    }
    void scriptedAnswersAreOnlyThoseTheBoxOffers()
    {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        QFETCH(bool, byDefault);
        QFETCH(bool, offered);
        ScriptedMessages msgs;
        if (byDefault)
            msgs.answerAllWith(MsgResult(answer));
        else
            msgs.expect(MsgResult(answer));
        const QString text = u"Να αποθηκευτεί η ζήτηση;"_s;
        // This has to stand before MsgBox, because the failure is raised while the box is being
        // answered. It is used up by the next check made; were none made inside, the comparison
        // after the box would pass unexpectedly and fail the test.
        if (!offered)
            QEXPECT_FAIL("", "the box does not offer the scripted answer", Continue);
        const MsgResult given = MsgBox(text, MsgIcon::Question, MsgButtons(buttons));
        QCOMPARE(msgs.unexpected(), !offered);
        const int ok = int(MsgResult::Ok);
        // Three cases: an answer not offered gives the safe one, a box of OK alone gives OK
        // whatever was scripted, and the others give the scripted answer. So a default Yes on a
        // box of OK comes back as OK.
        QCOMPARE(int(given), !offered ? int(SafeAnswer(MsgButtons(buttons))) : buttons == int(MsgButtons::Ok) ? ok : answer);
        if (!offered)
            QCOMPARE(msgs.unexpectedTexts(), QStringList{text});
    }

    void messagesReflowWhereTheOldBoxCutASentence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The first line is long and has no full stop, so it is joined although the next line
        // starts with a capital.
        QTest::newRow("cut sentence joins") << QStringLiteral("Πριν εκτελέσετε αυτή την ενέργεια, θα πρέπει να συμβουλευτείτε τον διαχειριστή του\nWeb site σας.")
                                            << QStringLiteral("Πριν εκτελέσετε αυτή την ενέργεια, θα πρέπει να συμβουλευτείτε τον διαχειριστή του Web site σας.");
        // The full stop belongs to an abbreviation. The small letter that opens the next line
        // shows that the sentence goes on.
        QTest::newRow("abbreviation inside a sentence") << QStringLiteral("όπως ονόματα τοποθεσιών, ονόματα ειδών ακινήτων, διαθέσεις, αγγελίες κ.λ.π.\nθα διαγραφούν οριστικά.")
                                                        << QStringLiteral("όπως ονόματα τοποθεσιών, ονόματα ειδών ακινήτων, διαθέσεις, αγγελίες κ.λ.π. θα διαγραφούν οριστικά.");
        QTest::newRow("short heading line stays") << QStringLiteral("Σφάλμα: 5\nΗ βάση δεδομένων χρησιμοποιείται.")
                                                  << QStringLiteral("Σφάλμα: 5\nΗ βάση δεδομένων χρησιμοποιείται.");
        // Here a full stop is followed by a capital, so the break is a real one and stays.
        QTest::newRow("sentence end stays") << QStringLiteral("Για να ισχύσουν οι νέες ριθμύσεις θα πρέπει να γίνει επανεκκίνηση της εφαρμογής.\nΠατήστε OK.")
                                            << QStringLiteral("Για να ισχύσουν οι νέες ριθμύσεις θα πρέπει να γίνει επανεκκίνηση της εφαρμογής.\nΠατήστε OK.");
        // The first line is long and has no full stop, as in the joined rows, but the dash that
        // opens the next line keeps it apart.
        QTest::newRow("list and blank lines stay") << QStringLiteral("Τα στοιχεία αυτά που πρέπει να ενημερώσετε στο πρόγραμμα είναι τα εξής\n- Τοποθεσίες\n\n- Διαθέσεις")
                                                   << QStringLiteral("Τα στοιχεία αυτά που πρέπει να ενημερώσετε στο πρόγραμμα είναι τα εξής\n- Τοποθεσίες\n\n- Διαθέσεις");
    }
    void messagesReflowWhereTheOldBoxCutASentence()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ReflowMessageText(text), shown);
    }

    // The date and the time of day (the stamps) are read from a kept offset: walking through
    // midnights and the changes of summer time, and then through another zone set while running,
    // they must stay the system's own local date and time.
    void todayKeepsTheLocalDateThroughMidnightAndSummerTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("around");   // a UTC instant; the walk covers six hours either side
        // At this instant the clock in Athens goes from 03:00 to 04:00, so the offset grows from
        // two hours to three in the middle of the walk.
        QTest::newRow("Athens into summer time") << QByteArray("Europe/Athens") << u"2026-03-29T01:00:00"_s;
        QTest::newRow("Athens out of summer time") << QByteArray("Europe/Athens") << u"2026-10-25T01:00:00"_s;
        // Midnight of the 25th becomes 23:00 of the 24th, so the local date itself goes back by a
        // day, which a date kept until the next midnight would miss.
        QTest::newRow("back to winter time at midnight") << QByteArray("Asia/Beirut") << u"2026-10-24T21:00:00"_s;
        QTest::newRow("Athens midnight") << QByteArray("Europe/Athens") << u"2026-12-31T22:00:00"_s;
        // The instant is 01:00 local time, and the clocks go back an hour later, well inside the
        // walk.
        QTest::newRow("half-hour zone") << QByteArray("America/St_Johns") << u"2026-11-01T03:30:00"_s;
        QTest::newRow("fourteen hours ahead") << QByteArray("Pacific/Kiritimati") << u"2026-06-30T10:00:00"_s;
        // The walk runs from eight hours before the epoch to four hours after it. Milliseconds
        // below zero have to be rounded down to their day, not towards zero.
        QTest::newRow("before 1970") << QByteArray("Europe/Athens") << u"1969-12-31T22:00:00"_s;
    }
    void todayKeepsTheLocalDateThroughMidnightAndSummerTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, around);
        const QByteArray before = qgetenv("TZ");
        // qgetenv gives an empty value both for an unset variable and for an empty one, so this
        // flag is needed to restore the right state.
        const bool hadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        // The Z makes the text a UTC instant. Without it the row would be read in the zone that
        // has just been set.
        const qint64 mid = QDateTime::fromString(around + u'Z', Qt::ISODate).toMSecsSinceEpoch();
        const qint64 hours = 60 * 60 * 1000;
        // Steps shorter than the kept minute, and some longer, so that both the kept and the
        // renewed offset are read.
        for (const qint64 step : {qint64(7'000), qint64(59'000), qint64(61'000), qint64(10 * 60'000)}) {
            // The walk is twelve hours long, 6172 readings at seven seconds. A new step starts
            // again at the beginning, so time also jumps back and an offset kept from the end of
            // the last walk must not be used.
            for (qint64 t = mid - 6 * hours; t <= mid + 6 * hours; t += step) {
                const QDateTime want = QDateTime::fromMSecsSinceEpoch(t, Qt::LocalTime);
                const QDate day = LocalDateAt(t);
                const QTime time = LocalTimeAt(t);
                if (day != want.date() || time != want.time())
                    QFAIL(qPrintable(u"%1 at %2: %3 %4, not %5"_s.arg(QString::fromLatin1(zone)).arg(t)
                                         .arg(day.toString(Qt::ISODate), time.toString(Qt::ISODateWithMs),
                                              want.toString(Qt::ISODateWithMs))));
            }
        }
        // The zone belongs to the whole process, so it is put back before the tests that follow,
        // and before Today is compared below.
        if (hadTz)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        // The clock is read before and after Today, because midnight may pass between the calls;
        // either date is then right.
        const QDate first = QDateTime::currentDateTime().date();
        const QDate got = Today();
        QVERIFY(got == first || got == QDateTime::currentDateTime().date());
    }
};

QTEST_MAIN(tst_AppServices)
#include "tst_appservices.moc"
