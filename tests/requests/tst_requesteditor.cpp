/*
 * Drives the RequestEditor window through its controls and compares what it shows, what it asks
 * and what it stores. Rows are mostly seeded by plain SQL, open() then builds a window and fills
 * it, and the test types, clicks or calls Save before reading the database again. Message boxes
 * are answered from a script, so expect() must come before the action that raises the box, and the
 * message count shows whether there was one too many. The language list and the hooks are global,
 * so they are set up and cleared around each test.
 */
#include "RequestFixture.h"
#include "adverts/Advert.h"
#include "catalogues/EstateScopes.h"
#include "catalogues/LanguageCatalogue.h"
#include "core/AppState.h"
#include "core/SystemHelpers.h"
#include "parties/PartyBox.h"
#include "parties/PartyHooks.h"
#include "platform/basics/Dates.h"
#include "requests/InstallRequestEditor.h"
#include "requests/Request.h"
#include "requests/RequestEditor.h"
#include "requests/RequestEditorHooks.h"
#include "support/DialogDriver.h"
#include "support/ServerCluster.h"
#include "support/ScriptedMessages.h"
#include "types/EstateTypes.h"
#include "widgets/NumericBox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

class tst_RequestEditor : public QObject
{
    Q_OBJECT

    std::optional<RequestWorld> world;
    std::optional<ScriptedMessages> messages;
    std::unique_ptr<RequestEditor> editor;
    qint32 client = 0;

    // Finds a control by object name and type; a wrong type gives null just like a wrong name.
    // qFatal then ends the whole run, since QVERIFY returns without a value and cannot be used in
    // a function that has to return one. Where a control is expected to be absent, the tests call
    // findChild themselves.
    template <class T = QWidget>
    T* child(const QString& name) const
    {
        T* w = editor->findChild<T*>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    // Writes a request without going through Request, so a code can also be NULL. The client is 0,
    // and the editor refuses to save without one, so tests that save set client_id first. With
    // postAction at -1 there is no advertisement row, whereas 0 is a real value and gets one.
    static qint32 storedRequest(const QVariant& code, int postAction = -1)
    {
        dbMain->Execute(u"INSERT INTO requests (req_uid, user_id, client_id, req_code, req_scope, req_indate, req_done, "
                        "req_location1, req_location2, req_location3, req_type1, req_type2, req_type3) "
                        "VALUES (?, 1, 0, ?, 2, '01/02/2023', 0, 12, 13, 40, 3, 0, 6)"_qs,
                        {NewUID(), code});
        // The ID must be read before the advertisement is inserted, because that insert could
        // replace the last generated ID.
        const qint32 id = qint32(dbMain->LastInsertId());
        if (postAction >= 0)
            dbMain->Execute(u"INSERT INTO req_advertise (req_id, adv_text, adv_postaction) VALUES (?, ?, ?)"_qs,
                            {id, u"<GR>Ζητείται</GR>"_qs, postAction});
        return id;
    }
    // A request ID of 0 opens a new request for the given client. Each call destroys the previous
    // window, so control pointers taken before it must not be used afterwards.
    void open(qint32 reqID, qint32 clID)
    {
        editor = std::make_unique<RequestEditor>();
        editor->Fill(reqID, clID);
    }

private slots:
    void init()
    {
        world.emplace();
        messages.emplace();
        client = RequestWorld::addClient(u"Παπαδόπουλος Γιάννης"_qs);
        // Reads the languages from the database, so it has to follow world.emplace(). Tests that
        // add languages call it again before they open a window.
        LangList().InitLanguages();
    }
    void cleanup()
    {
        // The window goes first, while the messages, languages and database it works with still
        // exist. The hooks are then put back to empty because a test may have left a lambda there
        // that refers to its own local variables.
        editor.reset();
        RequestEditorHooks::Get() = RequestEditorHooks();
        LangList().Clear();
        messages.reset();
        world.reset();
    }

    void aNewRequestForAClient()
    {
        open(0, client);
        QCOMPARE(editor->windowTitle(), u"Προσθήκη ζήτησης ακινήτου (Παπαδόπουλος Γιάννης)"_qs);
        QCOMPARE(child<QLineEdit>(u"txtCode"_qs)->text(), QString());
        QVERIFY(child<QCheckBox>(u"chkAutoCode"_qs)->isChecked());
        // This is the day of the test clock, not that of the machine; the same day is expected in
        // the stored row further down.
        QCOMPARE(child<QDateEdit>(u"dtInDate"_qs)->date(), QDate(2024, 3, 5));
        QCOMPARE(child<EstateScopes>(u"cmbScope"_qs)->ScopeID(), 1);   // the first of the list
        QCOMPARE(child<ClientBox>(u"txtClient"_qs)->ID(), client);
    }

    void anExistingRequestFillsEveryControl()
    {
        const qint32 id = storedRequest(u"R-7"_qs);
        dbMain->Execute(u"UPDATE requests SET req_fromsm=80, req_tosm=120.5, req_price=2, req_notes='σημ', req_done=1 "
                        "WHERE req_id=?"_qs,
                        {id});
        open(id, client);   // the client is ignored for a stored request
        // No name in brackets: the stored request has client 0, and the client handed to open()
        // does not take its place.
        QCOMPARE(editor->windowTitle(), u"Επεξεργασία ζήτησης ακινήτου"_qs);
        QCOMPARE(child<QLineEdit>(u"txtCode"_qs)->text(), u"R-7"_qs);
        QVERIFY(!child<QCheckBox>(u"chkAutoCode"_qs)->isChecked());
        QCOMPARE(child<EstateScopes>(u"cmbScope"_qs)->ScopeID(), 2);
        QCOMPARE(child<EstateTypes>(u"cmbType(0)"_qs)->typeID(), 3);
        QCOMPARE(child<EstateTypes>(u"cmbType(1)"_qs)->typeID(), 0);
        QCOMPARE(child<EstateTypes>(u"cmbType(2)"_qs)->typeID(), 6);
        // A location box shows the full path and keeps the ID in its Tag property, so both have to
        // be right.
        QCOMPARE(child<QLineEdit>(u"txtLoc(2)"_qs)->text(), LocList().FullPath(40, u"GR"_qs));
        QCOMPARE(child<QLineEdit>(u"txtLoc(2)"_qs)->property("Tag").toString(), u"40"_qs);
        QCOMPARE(child<NumericBox>(u"nmSM(1)"_qs)->text(), u"120,5"_qs);
        // This box is calculated, not stored: the price 2 at 340.75 drachmas to the euro gives
        // 681.5, shown as 682.
        QCOMPARE(child<NumericBox>(u"nmPrice(1)"_qs)->text(), u"682"_qs);
        QCOMPARE(child<QPlainTextEdit>(u"txtNotes"_qs)->toPlainText(), u"σημ"_qs);
        QCOMPARE(child<QDateEdit>(u"dtInDate"_qs)->date(), QDate(2023, 2, 1));
        QVERIFY(child<QCheckBox>(u"chkDone"_qs)->isChecked());
    }

    void savingWithoutAClientIsRefused()
    {
        open(0, 0);
        messages->expect(MsgResult::Ok);
        // The refusal comes before anything is written: the table stays empty, and the warning
        // carries the caption of a new request without a client's name.
        QVERIFY(!editor->Save());
        QCOMPARE(messages->lastText(), u"Δεν μπορείτε να αποθηκεύσετε την ζήτηση αν δεν ορίσετε το\nόνομα του ενδιαφερόμενου."_qs);
        QCOMPARE(messages->shown().last().icon, MsgIcon::Warning);
        QCOMPARE(messages->shown().last().title, u"Προσθήκη ζήτησης ακινήτου"_qs);
        QCOMPARE(dbMain->Scalar(u"SELECT COUNT(*) FROM requests"_qs).toInt(), 0);
    }

    void aNewRequestGetsItsAutomaticCode_data()
    {
        // The stored form must not follow the locale, not even one the program would never run under.
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("Greek") << QLocale(QLocale::Greek, QLocale::Greece);
        QTest::newRow("C.UTF-8") << QLocale::c();
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    }
    void aNewRequestGetsItsAutomaticCode()
    {
        QFETCH(QLocale, locale);
        const QLocale before;
        // The locale is switched before open(), so that the window is built under it. The guard
        // puts the old one back even when a failed comparison leaves the function early; otherwise
        // the following tests would run under the wrong locale.
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        open(0, client);
        messages->expect(MsgResult::Ok);
        QVERIFY(editor->Save());
        QCOMPARE(messages->texts(), QStringList{u"Η νέα ζήτηση αποθηκεύτηκε επιτυχώς."_qs});
        QCOMPARE(messages->shown().last().icon, MsgIcon::Information);
        const qint32 id = editor->request()->ID;
        QVERIFY(id > 0);
        // The ID is filled up to four digits, so 7 would give 0007. A longer ID is kept whole,
        // since rightJustified does not cut unless told to.
        const QString code = QString::number(id).rightJustified(4, u'0');
        QCOMPARE(child<QLineEdit>(u"txtCode"_qs)->text(), code);
        QCOMPARE(RequestWorld::column(id, u"req_code"_qs).toString(), code);
        QCOMPARE(RequestWorld::column(id, u"client_id"_qs).toInt(), client);
        QCOMPARE(RequestWorld::column(id, u"req_scope"_qs).toInt(), 1);
        // The picker's date in the one stored form.
        QCOMPARE(RequestWorld::column(id, u"req_indate"_qs).toString(), u"05/03/2024"_qs);
        // The window goes on with the stored request, and says so.
        QCOMPARE(editor->windowTitle(), u"Επεξεργασία ζήτησης ακινήτου (Παπαδόπουλος Γιάννης)"_qs);
    }

    void anUnchangedRequestWithoutCodeIsSavedForItsCode()
    {
        const qint32 id = storedRequest(QVariant());
        // The client is added because the editor would refuse the save without one, and the test
        // would never reach the code.
        dbMain->Execute(u"UPDATE requests SET client_id=? WHERE req_id=?"_qs, {client, id});
        open(id, 0);
        QVERIFY(child<QCheckBox>(u"chkAutoCode"_qs)->isChecked());
        // Nothing has been edited, yet the save must write: the ticked automatic code on a request
        // without one is reason enough. It also passes without a message box.
        QVERIFY(editor->Save());
        QCOMPARE(RequestWorld::column(id, u"req_code"_qs).toString(), QString::number(id).rightJustified(4, u'0'));
        QCOMPARE(messages->count(), 0);
    }

    void thePricePairMirrorsAtTheFixedRate()
    {
        open(0, client);
        auto* euro = child<NumericBox>(u"nmPrice(0)"_qs);
        auto* drachma = child<NumericBox>(u"nmPrice(1)"_qs);
        euro->setFocus();
        euro->clear();
        // Typed key by key, as a user would, in one box and then in the other, because each box
        // has to drive its partner.
        QTest::keyClicks(euro, u"2"_qs);
        QCOMPARE(drachma->text(), u"682"_qs);   // 681.5 to the even neighbour
        drachma->clear();
        QTest::keyClicks(drachma, u"100"_qs);
        // 100 / 340.75 is 0.2935, shown as 0,29. The rounded figure is also what gets stored, as
        // the check on req_price shows.
        QCOMPARE(euro->text(), u"0,29"_qs);
        messages->expect(MsgResult::Ok);
        QVERIFY(editor->Save());
        QCOMPARE(RequestWorld::column(editor->request()->ID, u"req_price"_qs).toDouble(), 0.29);

        // Prices read grouped, as the estate editor shows them.
        euro->setFocus();
        euro->clear();
        // 150000 × 340.75 is 51112500. In the other direction 68150000 / 340.75 is exactly 200000,
        // so neither figure depends on rounding.
        QTest::keyClicks(euro, u"150000"_qs);
        QCOMPARE(drachma->text(), u"51.112.500"_qs);
        drachma->setFocus();
        drachma->clear();
        QTest::keyClicks(drachma, u"68150000"_qs);
        QCOMPARE(euro->text(), u"200.000,00"_qs);
        const qint32 stored = storedRequest(u"R-8"_qs);
        dbMain->Execute(u"UPDATE requests SET req_price=200000 WHERE req_id=?"_qs, {stored});
        // This replaces the window, so euro and drachma now point to destroyed controls and the
        // boxes are looked up again.
        open(stored, 0);
        QCOMPARE(child<NumericBox>(u"nmPrice(0)"_qs)->text(), u"200.000,00"_qs);
        QCOMPARE(child<NumericBox>(u"nmPrice(1)"_qs)->text(), u"68.150.000"_qs);
    }

    // Closing with changes asks first; a new request's caption follows it once saved.
    void closingWithChangesAsksAndTheCaptionFollowsTheSave()
    {
        open(0, client);
        editor->show();
        messages->expect(MsgResult::Ok);
        QVERIFY(editor->Save());
        QCOMPARE(editor->windowTitle(), u"Επεξεργασία ζήτησης ακινήτου (Παπαδόπουλος Γιάννης)"_qs);
        // Nothing has changed since the save, so closing asks nothing: the count stays at 1, the
        // notice of the save itself. The window is only hidden and can be shown again below.
        child<QPushButton>(u"cmdClose"_qs)->click();
        QVERIFY(!editor->isVisible());
        QCOMPARE(messages->count(), 1);

        editor->show();
        child<QPlainTextEdit>(u"txtNotes"_qs)->setPlainText(u"σημ"_qs);
        // The answer must be ready before close(), which asks and saves before it returns. Yes has
        // to do both, store the note and let the window close.
        messages->expect(MsgResult::Yes);
        editor->close();
        QVERIFY(!editor->isVisible());
        QCOMPARE(messages->lastText(), u"Έχετε κάνει αλλαγές που δεν έχουν αποθηκευτεί.\nΘέλετε να τις αποθηκεύσετε;"_qs);
        QCOMPARE(RequestWorld::column(editor->request()->ID, u"req_notes"_qs).toString(), u"σημ"_qs);
    }

    void theDeleteKeyEmptiesALocationSlotInPlace()
    {
        const qint32 id = storedRequest(u"R"_qs);
        dbMain->Execute(u"UPDATE requests SET client_id=? WHERE req_id=?"_qs, {client, id});
        open(id, 0);
        // Control names count from 0 and columns from 1, so txtLoc(1) belongs to req_location2.
        auto* middle = child<QLineEdit>(u"txtLoc(1)"_qs);
        QTest::keyClick(middle, Qt::Key_Delete);
        QCOMPARE(middle->text(), QString());
        QCOMPARE(middle->property("Tag").toString(), u"0"_qs);
        QVERIFY(editor->Save());
        QCOMPARE(RequestWorld::column(id, u"req_location1"_qs).toInt(), 12);
        // The emptied slot is stored as 0 and its neighbours 12 and 40 keep their columns. The
        // types are checked too: the gap in the middle of 3, 0, 6 must not close up on saving.
        QCOMPARE(RequestWorld::column(id, u"req_location2"_qs).toInt(), 0);
        QCOMPARE(RequestWorld::column(id, u"req_location3"_qs).toInt(), 40);
        QCOMPARE(RequestWorld::column(id, u"req_type2"_qs).toInt(), 0);
        QCOMPARE(RequestWorld::column(id, u"req_type3"_qs).toInt(), 6);
    }

    void enterMovesOnExceptInTheTexts()
    {
        open(0, client);
        editor->show();
        // Focus exists only in an active window. Without this wait the code box might never have
        // had it, and the check that it has lost the focus would pass without proving anything.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        auto* code = child<QLineEdit>(u"txtCode"_qs);
        code->setFocus();
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(!code->hasFocus());
        auto* notes = child<QPlainTextEdit>(u"txtNotes"_qs);
        notes->setFocus();
        QTest::keyClicks(notes, u"a"_qs);
        // In a text box Enter belongs to the text: it gives a line break and the focus stays, so
        // the b typed next lands on the second line.
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, u"b"_qs);
        QCOMPARE(notes->toPlainText(), u"a\nb"_qs);
        QVERIFY(notes->hasFocus());
        QPlainTextEdit* advert = editor->advertBoxes().first();
        advert->setFocus();
        QTest::keyClick(advert, Qt::Key_Return);
        QCOMPARE(advert->toPlainText(), u"\n"_qs);
    }

    void oneAdvertBoxPerLanguage()
    {
        open(0, client);
        QCOMPARE(editor->advertBoxes().size(), 1);
        QCOMPARE(editor->advertBoxes().first()->property("Tag").toString(), u"GR"_qs);
        // With a single language there is nothing to tell apart, so its box has no label.
        QVERIFY(!editor->findChild<QWidget*>(u"lblAdv(0)"_qs));

        // Added in the order UK, DE, FR, while the boxes must follow the names: Αγγλικά, Γαλλικά,
        // Γερμανικά, which gives UK, FR, DE after Greek.
        for (const auto& [code, name] : {std::pair{u"UK"_qs, u"Αγγλικά"_qs}, std::pair{u"DE"_qs, u"Γερμανικά"_qs},
                                         std::pair{u"FR"_qs, u"Γαλλικά"_qs}})
            dbMain->Execute(u"INSERT INTO languages (lang_id, lang_name, lang_font) VALUES (?, ?, 0)"_qs, {code, name});
        LangList().InitLanguages();
        const qint32 id = storedRequest(u"R"_qs, 1);
        // The texts share one column, each inside an element named after its language code. The
        // editor has to split them among the boxes and put them together again on saving.
        dbMain->Execute(u"UPDATE req_advertise SET adv_text=? WHERE req_id=?"_qs,
                        {u"<GR>Ζητείται</GR><UK>Wanted</UK>"_qs, id});
        dbMain->Execute(u"UPDATE requests SET client_id=? WHERE req_id=?"_qs, {client, id});
        open(id, 0);
        const QList<QPlainTextEdit*> boxes = editor->advertBoxes();
        QCOMPARE(boxes.size(), 4);
        QStringList tags;
        for (QPlainTextEdit* b : boxes)
            tags << b->property("Tag").toString();
        QCOMPARE(tags, (QStringList{u"GR"_qs, u"UK"_qs, u"FR"_qs, u"DE"_qs}));   // by name after Greek
        QCOMPARE(boxes.at(0)->toPlainText(), u"Ζητείται"_qs);
        QCOMPARE(boxes.at(1)->toPlainText(), u"Wanted"_qs);
        QCOMPARE(editor->findChild<QLabel*>(u"lblAdv(1)"_qs)->text(), u" Αγγλικά"_qs);
        boxes.at(1)->setPlainText(u"Wanted now"_qs);
        messages->expect(MsgResult::Ok);
        child<ClientBox>(u"txtClient"_qs)->setID(client);
        QVERIFY(editor->Save());
        QVERIFY(dbMain->Scalar(u"SELECT adv_text FROM req_advertise WHERE req_id=?"_qs, {id})
                    .toString()
                    .contains(u"<UK>Wanted now</UK>"_qs));

        // Boxes that do not fit the page scroll as one stack.
        for (const QString& code : {u"IT"_qs, u"ES"_qs, u"PT"_qs})
            dbMain->Execute(u"INSERT INTO languages (lang_id, lang_name, lang_font) VALUES (?, ?, 0)"_qs, {code, code});
        LangList().InitLanguages();
        open(id, 0);
        QCOMPARE(editor->advertBoxes().size(), 7);
        editor->show();
        editor->findChild<QTabWidget*>(u"TabStrip"_qs)->setCurrentIndex(1);
        // The scroll bar appears only once the page has been laid out, which takes some rounds of
        // the event loop, so the check is repeated until it holds or times out.
        QTRY_VERIFY(editor->advertArea()->verticalScrollBar()->isVisible());
        QVERIFY(editor->advertArea()->verticalScrollBar()->maximum() > 0);
    }

    // Publishing needs the right and a post action other than 0. Withdrawing needs the right as
    // well, and of the values listed 2 and 4 allow it while 1 does not. The last row has the state
    // of a published request and differs only in the missing right.
    void publishAndWithdrawButtons_data()
    {
        QTest::addColumn<int>("postAction");   // -1: a new request
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("publish");
        QTest::addColumn<bool>("withdraw");
        QTest::newRow("new request") << -1 << true << false << false;
        QTest::newRow("never posted") << 0 << true << false << false;
        QTest::newRow("to add") << 1 << true << true << false;
        QTest::newRow("to update") << 2 << true << true << true;
        QTest::newRow("published") << 4 << true << true << true;
        QTest::newRow("without the right") << 4 << false << false << false;
    }
    void publishAndWithdrawButtons()
    {
        QFETCH(int, postAction);
        QFETCH(bool, right);
        QFETCH(bool, publish);
        QFETCH(bool, withdraw);
        QList<std::pair<qint32, bool>> posted;
        // Takes the place of the real posting and notes the request and whether it is to be
        // removed. It and the right are set before open(), so they are in place while the window
        // fills and sets its buttons.
        RequestEditorHooks::Get().postRequest = [&](qint32 id, bool remove) {
            posted.append({id, remove});
            return true;
        };
        CurrentUser.CanPublish = right;
        const qint32 id = postAction < 0 ? 0 : storedRequest(u"R"_qs, postAction);
        open(id, client);
        auto* cmdPublish = child<QPushButton>(u"cmdPublish"_qs);
        auto* cmdRemove = child<QPushButton>(u"cmdRemove"_qs);
        QCOMPARE(cmdPublish->isEnabled(), publish);
        QCOMPARE(cmdRemove->isEnabled(), withdraw);
        QCOMPARE(cmdPublish->toolTip(), u"Δημοσίευση ζήτησης στο web"_qs);
        if (publish)
            cmdPublish->click();
        if (withdraw)
            cmdRemove->click();
        QList<std::pair<qint32, bool>> expected;
        if (publish)
            expected.append({id, false});
        if (withdraw)
            expected.append({id, true});
        // The order counts as well. Where both buttons are enabled, publishing must leave the
        // second one usable, and the list reads {id, false}, then {id, true}.
        QCOMPARE(posted, expected);
    }

    void aFailedSaveIsReportedAndKeepsTheWindow()
    {
        open(0, client);
        child<QLineEdit>(u"txtCode"_qs)->setText(u"ΝΕΟ-1"_qs);
        child<QPlainTextEdit>(u"txtNotes"_qs)->setPlainText(u"κρατήστε με"_qs);
        CreateRefusingTrigger(*dbMain, u"refuse"_qs, u"BEFORE INSERT ON requests"_qs);
        messages->expect(MsgResult::Ok);
        QVERIFY(!editor->Save());
        // Dropped before the remaining comparisons, since a failing one leaves the function at
        // once and the trigger would stay.
        DropRefusingTrigger(*dbMain, u"refuse"_qs, u"requests"_qs);
        QVERIFY(messages->lastText().startsWith(u"Η ζήτηση δεν αποθηκεύτηκε.\n"_qs));
        QCOMPARE(messages->shown().last().icon, MsgIcon::Warning);
        // The window must not reload or clear itself after a failure. What was typed is still
        // there, so the user can try again without entering it anew.
        QCOMPARE(child<QLineEdit>(u"txtCode"_qs)->text(), u"ΝΕΟ-1"_qs);
        QCOMPARE(child<QPlainTextEdit>(u"txtNotes"_qs)->toPlainText(), u"κρατήστε με"_qs);
        QCOMPARE(dbMain->Scalar(u"SELECT COUNT(*) FROM requests"_qs).toInt(), 0);
    }

    // Another station stored the request meanwhile: «Άκυρο» keeps what was typed, stores nothing
    // and has no failure to tell; the next save asks again.
    void aConflictCalledOffKeepsTheWindowAsTyped()
    {
        const qint32 id = storedRequest(u"Ζ-1"_qs);
        dbMain->Execute(u"UPDATE requests SET client_id=? WHERE req_id=?"_qs, {client, id});
        open(id, 0);
        // Plays the other station in plain SQL. last_update has to move as well, so that the row
        // carries another stamp than the one the window has loaded.
        dbMain->Execute(u"UPDATE requests SET req_notes='Του άλλου σταθμού', last_update=last_update+1 WHERE req_id=?"_qs, {id});
        child<QPlainTextEdit>(u"txtNotes"_qs)->setPlainText(u"Δικές μου σημειώσεις"_qs);
        messages->expect(MsgResult::Cancel);
        QVERIFY(!editor->Save());
        // One message, the question itself: calling off is the user's choice and must not be
        // followed by a report that the save failed.
        QCOMPARE(messages->count(), 1);
        QVERIFY2(messages->lastText().startsWith(u"Τα στοιχεία άλλαξαν από άλλο σταθμό εργασίας"_qs), qPrintable(messages->lastText()));
        QCOMPARE(child<QPlainTextEdit>(u"txtNotes"_qs)->toPlainText(), u"Δικές μου σημειώσεις"_qs);
        QCOMPARE(dbMain->Scalar(u"SELECT req_notes FROM requests WHERE req_id=?"_qs, {id}).toString(), u"Του άλλου σταθμού"_qs);
        // Cancelling has not given leave to overwrite, so the second save raises the question
        // again, and Yes then stores this station's text.
        messages->expect(MsgResult::Yes);
        QVERIFY(editor->Save());
        QCOMPARE(messages->count(), 2);
        QCOMPARE(dbMain->Scalar(u"SELECT req_notes FROM requests WHERE req_id=?"_qs, {id}).toString(), u"Δικές μου σημειώσεις"_qs);
    }

    void theOpenerShowsTheEditorModally()
    {
        // Installing the editor changes hooks that the whole program shares. The copy is put back
        // before the final comparisons, which could otherwise leave the test with the hook still
        // installed.
        const PartyHooks saved = PartyHooks::Get();
        InstallRequestEditor();
        QVERIFY(bool(PartyHooks::Get().editRequest));
        const qint32 id = storedRequest(u"R-9"_qs);
        QString caption, code;
        DialogDriver driver;
        // Has to be arranged beforehand, because editRequest does not return while the window is
        // open. The callback copies the texts into local variables, as the window may be gone
        // afterwards, and its click on cmdClose lets the call return.
        driver.then<RequestEditor>([&](RequestEditor* d) {
            caption = d->windowTitle();
            code = d->findChild<QLineEdit*>(u"txtCode"_qs)->text();
            d->findChild<QPushButton*>(u"cmdClose"_qs)->click();
        });
        qint32 reqID = id, clID = 0;
        PartyHooks::Get().editRequest(reqID, clID);
        PartyHooks::Get() = saved;
        QCOMPARE(caption, u"Επεξεργασία ζήτησης ακινήτου"_qs);
        QCOMPARE(code, u"R-9"_qs);
    }
};

QTEST_MAIN(tst_RequestEditor)
#include "tst_requesteditor.moc"
