/*
 * Drives the advertisement editor, its dialogs and the print preview with key presses, clicks and
 * named child widgets, then checks the texts and the database. Each test gets a new PartyWorld
 * from init(), and cleanup() takes down the preview and the language list before that world goes.
 * Host holds an editor together with the advert it edits, so typing in the control shows up in the
 * advert. A call that opens a modal window does not return until it closes, so whatever answers it
 * is queued beforehand, through DialogDriver, ScriptedMessages or a single-shot timer.
 */
#include "adverts/Advert.h"
#include "adverts/EstateAdvertise.h"
#include "adverts/LangAdvertDialog.h"
#include "adverts/PrintPreviewWindow.h"
#include "adverts/TemplateDialog.h"
#include "catalogues/LanguageCatalogue.h"
#include "parties/Client.h"
#include "parties/PartyFixture.h"
#include "platform/EnglishLeft.h"
#include "platform/desktop/QtGreekTexts.h"
#include "support/DialogDriver.h"
#include "support/ScriptedMessages.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

// QtTest runs each private slot between init() and cleanup(), so no test may count on rows or
// languages left by another. The static helpers write straight to the open databases and need the
// world in place.
class tst_AdvertWindows : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;

    // Stores the codes as languages and then has the global list read them again. Greek is not
    // passed in: the tests use GR texts without any row for it.
    static void installLanguages(const QStringList& codes)
    {
        for (const QString& code : codes)
            dbMain->Execute(u"INSERT INTO languages (lang_id, lang_name, lang_font) VALUES (?, ?, 0)"_s,
                            {code, u"Γλώσσα "_s + code});
        LangList().InitLanguages();
    }
    // Gives the titles in order of insertion with a star after a default one, so one comparison
    // covers names, order and default mark: "Παλιό" as default reads "Παλιό*".
    static QStringList templateRows()
    {
        QStringList rows;
        for (auto rs = dbUser->OpenRecordset(u"SELECT tmpl_title, tmpl_default FROM templates ORDER BY rowid"_s); !rs->isEOF(); rs->MoveNext())
            rows << rs->Fields(0).toString() + (ToBool(rs->Fields(1)) ? u"*"_s : QString());
        return rows;
    }
    // Goes round the editor and the dialog, so nothing here trims the title or takes the default
    // mark from another row.
    static void addTemplate(const QString& title, const QString& text, bool isDefault)
    {
        dbUser->Execute(u"INSERT INTO templates (tmpl_title, tmpl_text, tmpl_default) VALUES (?, ?, ?)"_s,
                        {title, text, isDefault ? 1 : 0});
    }

    // A host as the estate editor will be: the control over an estate's advertisement.
    struct Host
    {
        EstateAdvertise notice;
        Advert advert;
        QPlainTextEdit* edit;
        QPlainTextEdit* preview;
        Host()
        {
            advert.ClassType = Advert::EstateAdvert;
            notice.resize(700, 420);
            notice.Initialize();
            notice.UpdateButton(u"Πόλη"_s, u"Αθήνα"_s);
            // A label becomes its keyword in capitals without accents, with full stops turned to
            // underscores: "τ. μ." is written <Τ_Μ_> in a template, and "Πόλη" is <ΠΟΛΗ>.
            notice.UpdateButton(u"τ. μ."_s, 85.5);
            notice.UpdateButton(u"Τιμή"_s, 150000.0);
            edit = notice.findChild<QPlainTextEdit*>(u"txtEdit"_s);
            preview = notice.findChild<QPlainTextEdit*>(u"txtPreview"_s);
            notice.show();
        }
        // Typed one key at a time, Greek letters too.
        void type(const QString& text)
        {
            // The events go straight to the editor, so focus and keyboard layout do not matter.
            // Key code 0 leaves the event's text as the one thing that tells the key.
            for (QChar c : text) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(edit, &press);
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(edit, &release);
            }
        }
        void caret(int pos)
        {
            // textCursor() returns a copy, so the moved cursor has to be set back. Moving it this
            // way also drops any selection.
            QTextCursor c = edit->textCursor();
            c.setPosition(pos);
            edit->setTextCursor(c);
        }
    };

private slots:
    void init()
    {
        world.emplace();
        // The finished text follows the default locale: 85.5 has to come out as "85,5".
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
    }
    void cleanup()
    {
        // A test that stops at a failed check can leave the preview open. PrintDocument() uses an
        // open window again, so the next test would be handed this one.
        if (PrintPreviewWindow* w = PrintPreviewWindow::Instance())
            delete w;
        // The list is global and outlives the world, so this test's languages would otherwise
        // still be there for the next.
        LangList().Clear();
        world.reset();
        QLocale::setDefault(QLocale::c());
    }

    // Follows the two sources of an advert: Greek is built from Template by putting values in
    // place of the keywords, while other languages are plain texts kept in AdvText between tags of
    // their code.
    void templateMakesTheGreekTextInEveryLanguage()
    {
        installLanguages({u"UK"_s});
        Host host;
        host.advert.Template = u"<ΠΟΛΗ> <Τ_Μ_> τ.μ.\nΤιμή <ΤΙΜΗ>"_s;
        host.advert.AdvText = u"<UK>Flat</UK>"_s;
        host.notice.EditAdvertisement(&host.advert);
        QCOMPARE(host.preview->toPlainText(), u"Αθήνα 85,5 τ.μ.\nΤιμή 150000"_s);
        QCOMPARE(host.advert.Text(u"GR"_s), u"Αθήνα 85,5 τ.μ.\nΤιμή 150000"_s);

        // The label is trimmed, so both calls mean the same keyword, and the second does not
        // change its value: the text below reads 3, not 9. <ΨΥΓΕΙΟ> has no button and stays as
        // written.
        host.notice.AddButton(u" Όροφος "_s, 3);
        host.notice.AddButton(u"Όροφος"_s, 9);
        host.edit->setPlainText(u"<ΟΡΟΦΟΣ>ος <ΨΥΓΕΙΟ>"_s);
        QCOMPARE(host.advert.Template, u"<ΟΡΟΦΟΣ>ος <ΨΥΓΕΙΟ>"_s);
        QCOMPARE(host.advert.Text(u"GR"_s), u"3ος <ΨΥΓΕΙΟ>"_s);

        host.notice.SwitchLang(u"UK"_s);
        QCOMPARE(host.edit->toPlainText(), u"Flat"_s);
        QCOMPARE(host.notice.findChild<QLabel*>(u"lblEdit"_s)->text(), u"Κείμενο αγγελίας - Γλώσσα UK"_s);
        host.edit->moveCursor(QTextCursor::End);
        host.type(u" to let"_s);
        QCOMPARE(host.advert.Text(u"UK"_s), u"Flat to let"_s);
        host.notice.findChild<QLineEdit*>(u"txtAdvTitle"_s)->setText(u"Title"_s);
        QCOMPARE(host.advert.Title(u"UK"_s), u"Title"_s);
        QCOMPARE(host.advert.Title(u"GR"_s), QString());

        // The price changed on the data tab while English is shown: Greek follows, English stays.
        host.notice.UpdateButton(u"Όροφος"_s, 4);
        // The Greek text is built again from the template, not from what the editor shows, so 3
        // becomes 4 while the box holds English.
        QCOMPARE(host.advert.Text(u"GR"_s), u"4ος <ΨΥΓΕΙΟ>"_s);
        QCOMPARE(host.advert.Text(u"UK"_s), u"Flat to let"_s);
        QCOMPARE(host.edit->toPlainText(), u"Flat to let"_s);

        // A removed field stays in the text as written.
        host.notice.RemoveButton(u"Όροφος"_s);
        host.notice.SwitchLang(u"GR"_s);
        QCOMPARE(host.edit->toPlainText(), u"<ΟΡΟΦΟΣ>ος <ΨΥΓΕΙΟ>"_s);
        QCOMPARE(host.advert.Text(u"GR"_s), u"<ΟΡΟΦΟΣ>ος <ΨΥΓΕΙΟ>"_s);

        host.notice.CopyToClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"<ΟΡΟΦΟΣ>ος <ΨΥΓΕΙΟ>"_s);
        host.advert.Save(1);
        // UK stands first because it was in AdvText before the Greek text was added. The Greek
        // entry is the built text, which still has its keywords here because neither has a button.
        QCOMPARE(dbMain->Scalar(u"SELECT adv_text FROM est_advertise WHERE est_id=1"_s).toString(),
                 u"<UK>Flat to let</UK><GR><ΟΡΟΦΟΣ>ος <ΨΥΓΕΙΟ></GR>"_s);
    }

    // Positions below count characters from 0, and a keyword such as <ΤΙΜΗ> takes six of them.
    void keywordsInsertAndEditAsOneToken()
    {
        Host host;
        host.notice.EditAdvertisement(&host.advert);
        host.edit->setFocus();
        auto* list = host.notice.findChild<QTreeWidget*>(u"List"_s);
        host.type(u"Τιμή "_s);
        // Index 8 is the price's place in the list that Initialize() fills; the next line stops
        // the test if that place has changed.
        QTreeWidgetItem* price = list->topLevelItem(8);
        QCOMPARE(price->text(0), u"Τιμή"_s);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(price).center());
        // The price brings its unit along: the keyword, two blanks, the euro sign and a blank. The
        // preview drops the blank at the end.
        QCOMPARE(host.edit->toPlainText(), u"Τιμή <ΤΙΜΗ>  € "_s);
        QCOMPARE(host.preview->toPlainText(), u"Τιμή 150000  €"_s);
        // Enter on the list inserts its current keyword, as a click does.
        host.edit->setPlainText(QString());
        list->setCurrentItem(price);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(host.edit->toPlainText(), u"<ΤΙΜΗ>  € "_s);
        host.edit->setPlainText(u"Τιμή <ΤΙΜΗ>  € "_s);

        // Backspace right after a keyword takes it whole.
        host.caret(11);
        // In "Τιμή <ΤΙΜΗ>  € " the keyword runs from 5 to 11, so the caret stands right after its
        // '>'. Six characters go, and the blanks on both sides stay, which leaves three in a row.
        QTest::keyClick(host.edit, Qt::Key_Backspace);
        QCOMPARE(host.edit->toPlainText(), u"Τιμή   € "_s);
        // Delete right before one, too; elsewhere they take one character.
        host.edit->setPlainText(u"α <ΠΟΛΗ>β"_s);
        host.caret(2);
        QTest::keyClick(host.edit, Qt::Key_Delete);
        QCOMPARE(host.edit->toPlainText(), u"α β"_s);
        host.edit->setPlainText(u"x>y"_s);
        host.caret(2);
        // A '>' with no '<' before it closes no keyword, so one character goes.
        QTest::keyClick(host.edit, Qt::Key_Backspace);
        QCOMPARE(host.edit->toPlainText(), u"xy"_s);

        // A click inside a keyword selects it; Left leaves it to the left, Right to the right.
        host.edit->setPlainText(u"ab <ΠΟΛΗ> cd"_s);
        host.caret(6);
        // caret() is not a real click, so a key that changes no text is sent to make the control
        // look at the caret. Position 6 is inside the keyword, which runs from 3 to 9.
        QTest::keyClick(host.edit, Qt::Key_Shift);
        QCOMPARE(host.edit->textCursor().selectedText(), u"<ΠΟΛΗ>"_s);
        QTest::keyClick(host.edit, Qt::Key_Left);
        QVERIFY(!host.edit->textCursor().hasSelection());
        // Left ends at 2, one character before the '<' at 3, while Right below ends at 9, right
        // after the '>'.
        QCOMPARE(host.edit->textCursor().position(), 2);
        host.caret(5);
        QTest::keyClick(host.edit, Qt::Key_Shift);
        QTest::keyClick(host.edit, Qt::Key_Right);
        QVERIFY(!host.edit->textCursor().hasSelection());
        QCOMPARE(host.edit->textCursor().position(), 9);
    }

    void namedTemplatesStoreReplaceAndRemove()
    {
        // Message boxes take their answers from the first queue and dialogs their handlers from
        // the second, in the order given, so both are filled before the call that needs them.
        ScriptedMessages messages;
        DialogDriver driver;
        Host host;
        host.notice.EditAdvertisement(&host.advert);
        addTemplate(u"Παλιό"_s, u"a"_s, true);
        addTemplate(u"Άλλο"_s, u"b"_s, false);

        // An empty text is not stored.
        messages.expect(MsgResult::Ok);
        host.notice.SaveTemplate();
        QCOMPARE(messages.lastText(), u"Η αγγελία που θέλετε να αποθηκεύσετε ως πρότυπο δεν περιέχει κείμενο."_s);

        host.edit->setPlainText(u"  <ΠΟΛΗ>\n"_s);
        // Ticking the box moves the default to the new template: Παλιό has lost its star in the
        // rows below.
        host.notice.findChild<QCheckBox*>(u"chkDefault"_s)->setChecked(true);
        const QString name = u"Ο \"Καλός\" "_s;
        driver.then<TemplateDialog>([name](TemplateDialog* d) {
            d->findChild<QLineEdit*>(u"txtTitle"_s)->setText(name);
            d->findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        host.notice.SaveTemplate();
        QCOMPARE(templateRows(), (QStringList{u"Παλιό"_s, u"Άλλο"_s, u"Ο \"Καλός\"*"_s}));
        QCOMPARE(dbUser->Scalar(u"SELECT tmpl_text FROM templates WHERE tmpl_title=?"_s, {u"Ο \"Καλός\""_s}).toString(), u"<ΠΟΛΗ>"_s);
        QCOMPARE(host.notice.findChild<QLineEdit*>(u"txtTitle"_s)->text(), u"Ο \"Καλός\""_s);

        // The same name in other letters replaces that template after the question.
        host.edit->setPlainText(u"<ΤΙΜΗ>"_s);
        messages.expect(MsgResult::Yes);
        driver.then<TemplateDialog>([](TemplateDialog* d) {
            d->findChild<QLineEdit*>(u"txtTitle"_s)->setText(u"ο \"καλός\""_s);
            d->findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        host.notice.SaveTemplate();
        // There are still three rows: the old template is replaced, now under the name as typed
        // last, and the star is kept.
        QCOMPARE(templateRows(), (QStringList{u"Παλιό"_s, u"Άλλο"_s, u"ο \"καλός\"*"_s}));

        // Opening the shown template keeps the text; another one replaces it.
        host.edit->setPlainText(u"typed"_s);
        // The dialog starts on the template the editor shows, so a plain OK picks it again, and
        // "typed" stays instead of the stored <ΤΙΜΗ>.
        driver.then<TemplateDialog>([](TemplateDialog* d) { d->findChild<QPushButton*>(u"cmdOK"_s)->click(); });
        host.notice.OpenTemplate();
        QCOMPARE(host.edit->toPlainText(), u"typed"_s);
        driver.then<TemplateDialog>([](TemplateDialog* d) {
            auto* list = d->findChild<QTreeWidget*>(u"List"_s);
            list->setCurrentItem(list->topLevelItem(1));
            d->findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        host.notice.OpenTemplate();
        QCOMPARE(host.edit->toPlainText(), u"b"_s);
        QVERIFY(!host.notice.findChild<QCheckBox*>(u"chkDefault"_s)->isChecked());

        messages.expect(MsgResult::Yes);
        host.notice.RemoveTemplate();
        QCOMPARE(messages.lastText(), u"Πρόκειται να διαγράψετε το πρότυπο αγγελίας \"Άλλο\".\nΘέλετε να συνεχίσετε;"_s);
        QCOMPARE(templateRows(), (QStringList{u"Παλιό"_s, u"ο \"καλός\"*"_s}));
        QCOMPARE(driver.pending(), 0);
        QVERIFY(!messages.unexpected());
    }

    // Covers the two static entry points of the dialog. Both return the chosen title, or an empty
    // string when the user gives up; LoadTemplate() also hands the text and the default mark back
    // through its reference arguments.
    void templateDialogModes()
    {
        ScriptedMessages messages;
        DialogDriver driver;
        QString text = u"kept"_s;
        bool isDefault = true;
        // Empty table: nothing to open; any name is accepted for saving.
        driver.then<TemplateDialog>([](TemplateDialog* d) {
            // A failed QVERIFY in a handler returns from the handler alone, not from the test, and
            // the click that closes the dialog is then skipped.
            QVERIFY(!d->findChild<QPushButton*>(u"cmdOK"_s)->isEnabled());
            QCOMPARE(d->windowTitle(), u"Επιλογή Προτύπου Αγγελίας"_s);
            d->findChild<QPushButton*>(u"cmdCancel"_s)->click();
        });
        QCOMPARE(TemplateDialog::LoadTemplate(u"x"_s, text, isDefault), QString());
        QCOMPARE(text, u"kept"_s);
        driver.then<TemplateDialog>([](TemplateDialog* d) {
            d->findChild<QLineEdit*>(u"txtTitle"_s)->setText(u" νέο "_s);
            d->findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        // The name comes back trimmed. The dialog does not write it to the table: the list below
        // starts with the rows added next.
        QCOMPARE(TemplateDialog::SaveTemplate(QString()), u"νέο"_s);

        addTemplate(u"Πρώτο"_s, u"1"_s, false);
        // This title begins with the very words the list puts before a default one, yet its row is
        // not a default. Judging by the text shown would give the wrong answer in the second load
        // below.
        addTemplate(u"(Προεπιλογή) δεύτερο"_s, u"2"_s, false);
        addTemplate(u"Τρίτο"_s, u"3"_s, true);
        // A name not listed leaves the first one selected; the default mark comes from the row.
        driver.then<TemplateDialog>([](TemplateDialog* d) {
            auto* title = d->findChild<QLineEdit*>(u"txtTitle"_s);
            QVERIFY(!title->isEnabled());
            QCOMPARE(title->text(), u"Κανένα"_s);
            QCOMPARE(d->findChild<QTreeWidget*>(u"List"_s)->topLevelItem(2)->toolTip(0), u"(Προεπιλογή) Τρίτο"_s);
            d->findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        QCOMPARE(TemplateDialog::LoadTemplate(u"Κανένα"_s, text, isDefault), u"Πρώτο"_s);
        QCOMPARE(text, u"1"_s);
        QVERIFY(!isDefault);
        driver.then<TemplateDialog>([](TemplateDialog* d) { d->findChild<QPushButton*>(u"cmdOK"_s)->click(); });
        QCOMPARE(TemplateDialog::LoadTemplate(u"(προεπιλογή) ΔΕΎΤΕΡΟ"_s, text, isDefault), u"(Προεπιλογή) δεύτερο"_s);
        QVERIFY(!isDefault);
        driver.then<TemplateDialog>([](TemplateDialog* d) { d->findChild<QPushButton*>(u"cmdOK"_s)->click(); });
        QCOMPARE(TemplateDialog::LoadTemplate(u"ΤΡΊΤΟ"_s, text, isDefault), u"Τρίτο"_s);
        QVERIFY(isDefault);

        // Saving under a listed name: No keeps the dialog open, Cancel ends it; blanks pass the test.
        messages.expect(MsgResult::No);
        // "πρώτο" matches a listed title, so both clicks on OK ask about replacing it. No lets the
        // user try another name; Cancel ends the dialog with an empty result.
        messages.expect(MsgResult::Cancel);
        driver.then<TemplateDialog>([&messages](TemplateDialog* d) {
            auto* ok = d->findChild<QPushButton*>(u"cmdOK"_s);
            ok->click();
            QVERIFY(d->isVisible());
            QCOMPARE(messages.lastText(), u"Θέλετε να αντικαταστήσετε το υπάρχον πρότυπο με αυτό που θα αποθηκεύσετε;"_s);
            QCOMPARE(messages.shown().last().title, u"Αποθήκευση Προτύπου ως..."_s);
            ok->click();
        });
        QCOMPARE(TemplateDialog::SaveTemplate(u"πρώτο"_s), QString());
        messages.expect(MsgResult::Ok);
        driver.then<TemplateDialog>([&messages](TemplateDialog* d) {
            auto* title = d->findChild<QLineEdit*>(u"txtTitle"_s);
            title->clear();
            d->findChild<QPushButton*>(u"cmdOK"_s)->click();
            QCOMPARE(messages.lastText(),
                     u"Θα πρέπει να πληκτρολογήσετε ένα όνομα για το πρότυπο αγγελίας που θέλετε να\nαποθηκεύσετε."_s);
            QVERIFY(d->isVisible());
            // Three blanks are not an empty title, so OK goes through, but trimming leaves nothing
            // and the caller sees the same as after a cancel.
            title->setText(u"   "_s);
            d->findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        QCOMPARE(TemplateDialog::SaveTemplate(QString()), QString());
        // The close box is Cancel.
        driver.then<TemplateDialog>([](TemplateDialog* d) {
            d->findChild<QLineEdit*>(u"txtTitle"_s)->setText(u"άλλο"_s);
            d->close();
        });
        QCOMPARE(TemplateDialog::SaveTemplate(QString()), QString());
        QCOMPARE(driver.pending(), 0);
        QVERIFY(!messages.unexpected());
    }

    void otherLanguagesDialog()
    {
        DialogDriver driver;
        const QString input = u"<UK> old \n</UK><GR> Ελληνικά </GR><XX>gone</XX>"_s;
        // Greek alone: nothing to edit, nothing shown.
        QCOMPARE(LangAdvertDialog::EditAdvertises(input), input);

        installLanguages({u"UK"_s});
        driver.then<LangAdvertDialog>([](LangAdvertDialog* d) {
            const auto boxes = d->findChildren<QPlainTextEdit*>(u"txtEdit"_s);
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0]->toPlainText(), u" old \n"_s);
            QCOMPARE(d->findChild<QScrollArea*>(u"picPanel"_s)->frameShape(), QFrame::NoFrame);
            d->findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        // OK builds the string anew: Greek first and untouched, then the installed languages,
        // trimmed. XX is not installed and is dropped.
        QCOMPARE(LangAdvertDialog::EditAdvertises(input), u"<GR> Ελληνικά </GR><UK>old</UK>"_s);

        LangList().Clear();
        dbMain->Execute(u"DELETE FROM languages"_s);
        installLanguages({u"UK"_s, u"DE"_s, u"IT"_s});
        driver.then<LangAdvertDialog>([](LangAdvertDialog* d) {
            const auto boxes = d->findChildren<QPlainTextEdit*>(u"txtEdit"_s);
            QCOMPARE(boxes.size(), 3);
            QCOMPARE(boxes[0]->property("Tag").toString(), u"DE"_s);
            // Blanks and line breaks go at both ends, while the break between the lines stays.
            // Greek was not in the input and still gets an empty entry, as does IT.
            boxes[0]->setPlainText(u"\n Zeile 1\nZeile 2 \n\n"_s);
            d->findChild<QPushButton*>(u"cmdOK"_s)->click();
        });
        QCOMPARE(LangAdvertDialog::EditAdvertises(u"<UK>u</UK>"_s),
                 u"<GR></GR><DE>Zeile 1\nZeile 2</DE><IT></IT><UK>u</UK>"_s);
        driver.then<LangAdvertDialog>([](LangAdvertDialog* d) {
            d->findChildren<QPlainTextEdit*>(u"txtEdit"_s)[0]->setPlainText(u"x"_s);
            d->findChild<QPushButton*>(u"cmdCancel"_s)->click();
        });
        // Cancel gives back the input itself, with XX and the blanks that OK would drop.
        QCOMPARE(LangAdvertDialog::EditAdvertises(input), input);
        QCOMPARE(driver.pending(), 0);
    }

    // PrintDocument() wraps the markup in a full page inside the caller's own string, which is why
    // data is set anew before the later calls. A window already open is used again, and a further
    // caption is added to its title.
    void previewShowsPagesModelessAndModal()
    {
        QString data = u"<p>πρώτο</p>"_s;
        PrintPreviewWindow::PrintDocument(data, u"ΚΑΤΑΛΟΓΟΣ"_s, 7, false);
        PrintPreviewWindow* w = PrintPreviewWindow::Instance();
        QVERIFY(w && w->isVisible());
        QVERIFY(!w->isModal());
        QVERIFY(data.startsWith(u"<html>"_s));
        QVERIFY(data.contains(u"<body bgcolor=\"#FFFFFF\" text=\"#000000\"><p>πρώτο</p></body>"_s));
        QCOMPARE(w->Document()->toPlainText(), u"πρώτο"_s);
        data = u"<p>δεύτερο</p>"_s;
        PrintPreviewWindow::PrintDocument(data, u"ΑΛΛΟΣ"_s, 7, false);
        QCOMPARE(PrintPreviewWindow::Instance(), w);
        QCOMPARE(w->windowTitle(), u"Εκτύπωση Εγγράφου: ΚΑΤΑΛΟΓΟΣ: ΑΛΛΟΣ"_s);
        QCOMPARE(w->Document()->toPlainText(), u"δεύτερο"_s);

        // Asked for modal while shown modeless: it turns modal and the call waits for the close.
        bool wasModal = false;
        // The timer fires inside the wait of the modal call. If that call returned at once,
        // wasModal would still be false at the check below. With w as context, the timer is
        // dropped should the window go first.
        QTimer::singleShot(50, w, [w, &wasModal] {
            wasModal = w->isVisible() && w->windowModality() == Qt::ApplicationModal;
            w->close();
        });
        data = u"<p>τρίτο</p>"_s;
        PrintPreviewWindow::PrintDocument(data, QString(), 8, true);
        QVERIFY(wasModal);
        // The window may be deleted some time after it closes, so events are run until Instance()
        // is null.
        QTRY_VERIFY(!PrintPreviewWindow::Instance());

        // After the close the caption starts again; a record page always waits.
        bool shown = false;
        // The window for the record does not exist yet, so the handler looks it up when it fires.
        // The title it expects has lost both ΚΑΤΑΛΟΓΟΣ and ΑΛΛΟΣ.
        QTimer::singleShot(50, [&shown] {
            PrintPreviewWindow* r = PrintPreviewWindow::Instance();
            shown = r && r->isVisible() && r->windowTitle() == u"Εκτύπωση Εγγράφου"_s;
            if (r)
                r->findChild<QAction*>(u"mnClose"_s)->trigger();
        });
        data = u"<b>x</b>"_s;
        PrintPreviewWindow::PrintRecord(data, u"ΦΑΚΕΛΟΣ"_s, 7, 10);
        QVERIFY(shown);
        QVERIFY(data.contains(u".text { color:black; font-weight:normal; text-decoration:none; font-size:10pt;"_s));
    }

    // Return looks for the next match. In "ένα δύο ένα" the matches start at 0 and 8, so the third
    // Return goes round to 0. A miss is reported on the bar and leaves the last match selected.
    void previewFindsText()
    {
        QString data = u"<p>ένα δύο ένα</p>"_s;
        PrintPreviewWindow::PrintDocument(data, QString(), 7, false);
        PrintPreviewWindow* w = PrintPreviewWindow::Instance();
        w->findChild<QAction*>(u"mnFind"_s)->trigger();
        auto* find = w->findChild<QLineEdit*>(u"txtFind"_s);
        QVERIFY(find->isVisible());
        find->setText(u"ένα"_s);
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(w->Document()->textCursor().selectionStart(), 0);
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(w->Document()->textCursor().selectionStart(), 8);
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(w->Document()->textCursor().selectionStart(), 0);
        find->setText(u"τρία"_s);
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(w->findChild<QLabel*>(u"lblResult"_s)->text(), u"Δεν βρέθηκε."_s);
        QCOMPARE(w->Document()->textCursor().selectedText(), u"ένα"_s);
    }

    void previewAndItsEditMenuSpeakGreek()
    {
        InstallQtGreekTexts();   // as the program's start does
        QString data = u"<p>ένα</p>"_s;
        PrintPreviewWindow::PrintDocument(data, u"ΚΑΤΑΛΟΓΟΣ"_s, 7, false);
        PrintPreviewWindow* w = PrintPreviewWindow::Instance();
        w->findChild<QAction*>(u"mnFind"_s)->trigger();
        QStringList left = EnglishLeft::Walk()(w);
        // The caller owns this menu, hence the unique_ptr. Its texts come from Qt itself, so the
        // Greek ones have to be installed before it is made.
        std::unique_ptr<QMenu> menu(w->Document()->createStandardContextMenu());
        left += EnglishLeft::Walk()(menu.get());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    void escClosesThePreviewOnceTheFindBarIsClosed()
    {
        QString data = u"<p>ένα</p>"_s;
        PrintPreviewWindow::PrintDocument(data, QString(), 7, false);
        // QPointer turns null when the window is deleted, which a plain pointer would not show.
        QPointer<PrintPreviewWindow> w = PrintPreviewWindow::Instance();
        w->findChild<QAction*>(u"mnFind"_s)->trigger();
        auto* find = w->findChild<QLineEdit*>(u"txtFind"_s);
        QTest::keyClick(find, Qt::Key_Escape);
        QVERIFY(!find->isVisible());
        QVERIFY(w->isVisible());
        QTest::keyClick(w->Document(), Qt::Key_Escape);
        QTRY_VERIFY(!w);

        // A modal preview hands the control back to its caller.
        QTimer::singleShot(50, [] {
            // PrintRecord() does not return until the preview closes, so the key has to come from
            // a timer.
            if (PrintPreviewWindow* r = PrintPreviewWindow::Instance())
                QTest::keyClick(r->Document(), Qt::Key_Escape);
        });
        PrintPreviewWindow::PrintRecord(data, u"ΦΑΚΕΛΟΣ"_s, 7, 10);
        QTRY_VERIFY(!PrintPreviewWindow::Instance());
    }

    // Tags read as markup would be missing from toPlainText(). Finding <b> and <i> in it shows
    // that the name and the notes were escaped.
    void clientSheetPrintsEscapedThroughThePreview()
    {
        Client c;
        c.LName = u"<b>Παπάς</b> & Σια"_s;
        c.Notes = u"γραμμή 1\n<i>2</i>"_s;
        QString page;
        QTimer::singleShot(50, [&page] {
            PrintPreviewWindow* w = PrintPreviewWindow::Instance();
            if (!w)
                return;
            page = w->Document()->toPlainText();
            w->close();
        });
        QVERIFY(c.PrintData());
        QVERIFY(page.contains(u"<b>Παπάς</b> & Σια"_s));
        QVERIFY(page.contains(u"γραμμή 1\n<i>2</i>"_s) || page.contains(u"γραμμή 1\u2028<i>2</i>"_s));
    }
};

// The class is declared in a .cpp, so moc's output is included after it, where the full definition
// is known.
QTEST_MAIN(tst_AdvertWindows)
#include "tst_advertwindows.moc"
