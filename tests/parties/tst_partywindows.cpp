/*
 * Drives the client and coworker windows of the program through simulated keys and clicks, then
 * compares what they show with what the database holds. A fresh PartyWorld and freshly installed
 * window hooks surround each test, and the windows left open are deleted before that world goes.
 * Modal dialogs are worked from a handler given to OnDialog before the call that opens them, while
 * ClientEditor objects built directly are used without one. Message boxes are answered by
 * ScriptedMessages, so a test lists its expected answers ahead of the click that causes them.
 * Rights, settings, clock and observers are global state that tests change, so the order in which
 * they are set and put back matters.
 */
#include "PartyFixture.h"
#include "core/DbEvents.h"
#include "parties/PartyEditors.h"
#include "core/SystemHelpers.h"
#include "parties/PartyBox.h"
#include "parties/PartySelect.h"
#include "parties/PartyWindows.h"
#include "records/RecordListWindow.h"
#include "records/MainWindowHooks.h"
#include "parties/Client.h"
#include "parties/ClientList.h"
#include "parties/Coworker.h"
#include "parties/ClientListWindow.h"
#include "parties/CoworkerListWindow.h"
#include "parties/ClientEditor.h"
#include "parties/FindPhoneDialog.h"
#include "support/ScriptedMessages.h"
#include "widgets/GridLines.h"
#include "widgets/OptionalDateEdit.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/OptionsDialog.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/WriterQueue.h"
#include "support/ScreenWalk.h"
#include "widgets/SaveWait.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

// Tests call the program's own entry points, such as EditClient or LoadClients, and find controls
// by object name. Renaming a control in a window therefore breaks tests here even when its
// behaviour is unchanged.
class tst_PartyWindows : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;
    // MissedRoutes is compared from this position on, so a name missed during an earlier test is
    // not reported again by the next one.
    qsizetype missedBefore = 0;

    // Stores a client through the record class, without any window or message, and returns the ID
    // that Save has filled in. The user argument is the owner: with VIEW_CLIENTS off, the tests
    // expect clients of user 1 to be seen and those of user 5 to be hidden.
    static qint32 client(const QString& last, const QString& first, qint32 user, const QString& phone = {})
    {
        Client c;
        c.LName = last;
        c.FName = first;
        c.UserID = user;
        c.SetPhone(0, phone);
        c.Save();
        return c.ID;
    }
    // The coworker counterpart takes no owner, because the tests expect coworkers to be found
    // whatever the VIEW_CLIENTS right says.
    static qint32 coworker(const QString& last, const QString& first, const QString& phone)
    {
        Coworker co;
        co.LName = last;
        co.FName = first;
        co.SetPhone(0, phone);
        co.Save();
        return co.ID;
    }
    // Looks the control up by type and name at any depth. A missing one ends the whole run through
    // qFatal, so callers can use the result without a null check, also inside dialog handlers and
    // other lambdas.
    template <typename T>
    static T* child(QWidget* w, const char* name)
    {
        auto* c = w->findChild<T*>(QString::fromLatin1(name));
        if (!c)
            qFatal("no child %s", name);
        return c;
    }

private slots:
    // The world has to exist first. The hooks are then emptied so that nothing set by an earlier
    // test survives, and only after that are the party windows installed.
    void init()
    {
        world.emplace();
        MainWindowHooks::Get() = {};
        InstallPartyWindows();
        missedBefore = MissedRoutes().size();
    }
    void cleanup()
    {
        // A window may take another down with it: each is deleted only while it still exists.
        QList<QPointer<QWidget>> windows;
        // Only windows whose name starts with frm are collected, which leaves alone the other
        // top-level widgets that Qt or a test may own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName().startsWith(QLatin1String("frm")))
                windows << w;
        // QPointer turns null when its widget dies, and deleting null does nothing, so a window
        // already destroyed along with another is skipped.
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        // The world goes last because the windows deleted above may still use its databases while
        // they close.
        world.reset();
        // Every button a list window borrowed by name was there.
        QCOMPARE(MissedRoutes().mid(missedBefore), QStringList());
    }

    // Under the main window the lists also borrow its items by name, the sending ones only while a
    // workgroup is stored: a misspelt name would leave its control out of the list's commands, unseen.
    void listsFindEveryControlTheyBorrow_data()
    {
        QTest::addColumn<bool>("workgroup");
        QTest::newRow("no workgroup") << false;
        QTest::newRow("workgroup") << true;
    }
    void listsFindEveryControlTheyBorrow()
    {
        QFETCH(bool, workgroup);
        // The old value is captured before the setting changes, and the guard also runs when a
        // failed QCOMPARE returns early. Being declared ahead of the main window and the lists, it
        // is destroyed after them, so they never see the settings and hooks put back under them.
        const auto restore = qScopeGuard([had = settings().HasWorkgroup] {
            settings().HasWorkgroup = had;
            MainWindowHooks::Get() = {};
        });
        settings().HasWorkgroup = workgroup;
        MainWindow main;
        // Counted after the main window is built, so that only names missed while the lists are
        // created can fail the comparisons below.
        const qsizetype before = MissedRoutes().size();
        std::unique_ptr<QWidget> clients(ClientListWindow::LoadClients(0));
        QCOMPARE(MissedRoutes().mid(before), QStringList());
        std::unique_ptr<QWidget> coworkers(CoworkerListWindow::ShowList());
        QCOMPARE(MissedRoutes().mid(before), QStringList());
    }

    // Walks a new client from a refused save to a stored row. EditClient returns only once the
    // dialog has closed, so all the steps inside the window stand in the handler, and the row is
    // read afterwards by the returned ID.
    void editorAddsAClientTypedByKeys()
    {
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);   // empty surname
        msgs.expect(MsgResult::Ok);   // saved
        qint32 id = 0;
        OnDialog([&](QDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("frmClient_Edit"));
            QCOMPARE(d->windowTitle(), QStringLiteral("Προσθήκη νέου πελάτη"));
            auto* lname = child<QLineEdit>(d, "txtLName");
            // A surname made of blanks alone has to count as empty and bring up the first scripted
            // message.
            QTest::keyClicks(lname, QStringLiteral("   "));
            QTest::mouseClick(child<QPushButton>(d, "cmdSave"), Qt::LeftButton);
            QCOMPARE(msgs.lastText(), QStringLiteral("Για να καταχωρήσετε τα στοιχεία του πελάτη θα πρέπει να πληκτρολογήσετε\n"
                                                     "τουλάχιστον το επίθετό του."));
            // The name follows the blanks typed before, yet the row read at the end starts with
            // the letter O: outer blanks are not stored. The apostrophe, quotes and asterisk must
            // come through the save unchanged.
            QTest::keyClicks(lname, QStringLiteral("O'Brien \"*\""));
            lname->setFocus();
            // Return in a field moves on to the next one. If it pressed a default button instead,
            // the dialog would save or close in the middle of typing.
            QTest::keyClick(lname, Qt::Key_Return);
            QCOMPARE(d->focusWidget(), child<QComboBox>(d, "cmbFName"));
            QTest::keyClicks(d->focusWidget(), QStringLiteral("Nikos"));
            auto* roles = child<QListWidget>(d, "lstType");
            // The third role, index 2, is the one stored in islessor, which the query below
            // expects to be 1.
            roles->item(2)->setCheckState(Qt::Checked);
            QTest::mouseClick(child<QPushButton>(d, "cmdSave"), Qt::LeftButton);
            QCOMPARE(msgs.lastText(), QStringLiteral("Ο νέος πελάτης καταχωρήθηκε επιτυχώς."));
            // Saving again without a change shows nothing.
            const int shown = msgs.count();
            QTest::mouseClick(child<QPushButton>(d, "cmdSave"), Qt::LeftButton);
            QCOMPARE(msgs.count(), shown);
            // The estate list becomes usable in the same window once the client has been saved,
            // without reopening it.
            QVERIFY(child<QTreeView>(d, "estList")->isEnabled());
            QTest::mouseClick(child<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
        });
        id = EditClient(0, QString(), true);
        QVERIFY(id > 0);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT cl_lastname || '|' || cl_firstname || '|' || islessor FROM clients WHERE cl_id=?"), {id})
                     .toString(),
                 QStringLiteral("O'Brien \"*\"|Nikos|1"));
        QVERIFY(!msgs.unexpected());
    }

    // Covers three cases in one editor session: long values left alone stay whole, a long value
    // that was edited is cut on saving, and typing stops at the limit.
    void editorKeepsStoredLongValuesAndLimitsTyping()
    {
        const qint32 id = client(QStringLiteral("Άλφα"), {}, 1);
        const QString email = QString(32, u'e') + QStringLiteral("@x.gr");
        // Written straight to the table to get past the editor's limits: 25 letters against 20 for
        // the first name, 45 against 40 for the occupation, 12 digits against 10 for the AFM, and
        // an email of 37 characters.
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_firstname=?, cl_occup=?, cl_afm=?, cl_email=? WHERE cl_id=?"),
                        {QString(25, u'φ'), QString(45, u'ο'), QStringLiteral("123456789012"), email, id});
        // Reads the row anew at each call, so the same lambda serves after the first save and
        // after the second.
        const auto stored = [id] {
            return dbMain->Scalar(QStringLiteral("SELECT cl_firstname || '|' || cl_occup || '|' || cl_afm || '|' || cl_email "
                                                 "|| '|' || cl_city FROM clients WHERE cl_id=?"), {id})
                .toString()
                .split(u'|');
        };
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        OnDialog([&](QDialog* d) {
            QCOMPARE(child<QComboBox>(d, "cmbFName")->currentText(), QString(25, u'φ'));
            QCOMPARE(child<QLineEdit>(d, "txtAFM")->text(), QStringLiteral("123456789012"));
            // Only the city changes, so this save must leave the four oversized columns exactly as
            // they were.
            QTest::keyClicks(child<QLineEdit>(d, "txtCity"), QStringLiteral("Patra"));
            QTest::mouseClick(child<QPushButton>(d, "cmdSave"), Qt::LeftButton);
            QCOMPARE(msgs.lastText(), QStringLiteral("Ο πελάτης καταχωρήθηκε επιτυχώς."));
            QCOMPARE(stored(), (QStringList{QString(25, u'φ'), QString(45, u'ο'), QStringLiteral("123456789012"), email,
                                            QStringLiteral("Patra")}));

            // Shortened but still too long: the save cuts it, and the window shows what was stored.
            auto* fname = child<QComboBox>(d, "cmbFName")->lineEdit();
            // The cursor goes to the end so that Backspace takes off one letter: 25 become 24,
            // which is still over 20, and the save then stores the first 20.
            fname->end(false);
            QTest::keyClick(fname, Qt::Key_Backspace);
            msgs.expect(MsgResult::Ok);
            QTest::mouseClick(child<QPushButton>(d, "cmdSave"), Qt::LeftButton);
            QCOMPARE(fname->text(), QString(20, u'φ'));
            QCOMPARE(stored().first(), QString(20, u'φ'));

            // What is typed stops at the width the save keeps.
            const struct { QLineEdit* box; int width; } limits[] = {
                {child<QComboBox>(d, "cmbFName")->lineEdit(), 20},
                {child<QComboBox>(d, "cmbOccup")->lineEdit(), 40},
                {child<QLineEdit>(d, "txtAFM"), 10},
            };
            // Five keystrokes more than the width are sent to each box. For the AFM that is 15
            // sevens, of which 10 remain.
            for (const auto& [box, width] : limits) {
                box->clear();
                QTest::keyClicks(box, QString(width + 5, u'7'));
                QCOMPARE(box->text().size(), width);
            }
            // The sevens typed above were not saved, so closing asks about them, and No leaves the
            // stored row as it was.
            msgs.expect(MsgResult::No);
            d->reject();
        });
        QCOMPARE(EditClient(id, QString(), true), id);
    }

    // Without the right, EditClient shows a message and returns 0 and no dialog handler is needed.
    // With the right, the same client opens and its ID comes back even though the dialog is
    // rejected.
    void editorRefusesAnotherUsersClientWithoutTheRight()
    {
        const qint32 other = client(QStringLiteral("Ξένος"), {}, 5);
        CurrentUser.VIEW_CLIENTS = false;
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        QCOMPARE(EditClient(other, QString(), true), 0);
        QCOMPARE(msgs.lastText(), QStringLiteral("Δέν έχετε το δικαίωμα να δείτε τα στοιχεία αυτού του πελάτη."));
        CurrentUser.VIEW_CLIENTS = true;
        OnDialog([](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Επεξεργασία στοιχείων πελάτη (Ξένος)"));
            d->reject();
        });
        QCOMPARE(EditClient(other, QString(), true), other);
    }

    // The read-only view has two tabs, while the editor has the list tabs as well. The history
    // argument opens the editor at index 4, where cmdNext is disabled.
    void viewHasNoListTabsAndHistoryTabOpensThere()
    {
        const qint32 id = client(QStringLiteral("Άλφα"), {}, 1);
        OnDialog([](QDialog* d) {
            auto* tabs = child<QTabWidget>(d, "TabStrip");
            QCOMPARE(tabs->count(), 2);
            QCOMPARE(tabs->tabText(1), QStringLiteral("Σημειώσεις"));
            d->reject();
        });
        QCOMPARE(ViewClient(id), id);
        OnDialog([](QDialog* d) {
            QCOMPARE(child<QTabWidget>(d, "TabStrip")->currentIndex(), 4);
            QVERIFY(!child<QPushButton>(d, "cmdNext")->isEnabled());
            d->reject();
        });
        QCOMPARE(EditClient(id, QStringLiteral("history"), true), id);
    }

    // The first-name box offers names already stored. The test follows that list through a full
    // reload and through an ordinary save made in this program.
    void editorNameListsFollowSavesAndReloads()
    {
        client(QStringLiteral("Άλφα"), QStringLiteral("Ζήσης"), 1);
        ScriptedMessages msgs;
        msgs.expect(MsgResult::No);   // the typed name is dropped on closing
        OnDialog([](QDialog* d) {
            auto* first = child<QComboBox>(d, "cmbFName");
            // findText gives -1 for a missing name, so a result below 0 means absent. A result
            // above 0 also says that the name does not stand in the first row.
            QVERIFY(first->findText(QStringLiteral("Ζήσης")) > 0);
            QVERIFY(first->findText(QStringLiteral("Ηλίας")) < 0);
            // A name another station stored while this one missed the notice.
            dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, cl_lastname, cl_firstname) VALUES (?, 'Βήτα', 'Ηλίας')"),
                            {NewUID()});
            // Half-typed text must outlive the refill of the list, since a reload can arrive while
            // the user is typing.
            first->setEditText(QStringLiteral("Θω"));
            DBEvents.RaiseReloadAllEvent();
            QVERIFY(first->findText(QStringLiteral("Ηλίας")) > 0);
            QCOMPARE(first->currentText(), QStringLiteral("Θω"));
            d->reject();
        });
        EditClient(0, QString(), true);
        // A client saved here reaches the next editor without the clients being read again.
        client(QStringLiteral("Γάμμα"), QStringLiteral("Ιάκωβος"), 1);
        OnDialog([](QDialog* d) {
            QVERIFY(child<QComboBox>(d, "cmbFName")->findText(QStringLiteral("Ιάκωβος")) > 0);
            d->reject();
        });
        EditClient(0, QString(), true);
    }

    // Until their subsystems fill them, the list tabs stand empty under Greek captions and commands.
    void listTabsShowNoEnglishPlaceholders()
    {
        const qint32 id = client(QStringLiteral("Άλφα"), {}, 1);
        OnDialog([](QDialog* d) {
            // Three Latin letters in a row count as an English word. Shorter runs are let through.
            static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
            auto* tabs = child<QTabWidget>(d, "TabStrip");
            QCOMPARE(tabs->tabText(2), QStringLiteral("Ακίνητα"));
            QCOMPARE(tabs->tabText(3), QStringLiteral("Ζητήσεις"));
            QCOMPARE(tabs->tabText(4), QStringLiteral("Ιστορικό"));
            for (const char* list : {"estList", "reqList", "hstList"})
                QCOMPARE(child<QTreeView>(d, list)->model() ? child<QTreeView>(d, list)->model()->rowCount() : 0, 0);
            for (QAction* a : child<QToolBar>(d, "tBar")->actions()) {
                QVERIFY2(!latinWord.match(a->text()).hasMatch(), qPrintable(a->text()));
                QVERIFY2(!latinWord.match(a->toolTip()).hasMatch(), qPrintable(a->toolTip()));
            }
            d->reject();
        });
        QCOMPARE(EditClient(id, QStringLiteral("estates"), true), id);
    }

    // The picker offers two rows here: the no-selection row and the user's own client. The other
    // user's client is left out for lack of the right, and the one whose name starts with an
    // underscore is left out although user 1 owns it.
    void clientPickDialogShowsOnlyVisibleClients()
    {
        const qint32 own = client(QStringLiteral("Άλφα"), {}, 1);
        client(QStringLiteral("Ξένος"), {}, 5);
        client(QStringLiteral("_Κρυφός"), {}, 1);
        CurrentUser.VIEW_CLIENTS = false;
        OnDialog([](QDialog* d) {
            auto* list = child<QTreeWidget>(d, "List");
            QCOMPARE(list->topLevelItemCount(), 2);
            QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("<Χωρίς Επιλογή>"));
            // The client passed in is the current row when the dialog opens, so leaving at once
            // gives back the same ID and name.
            QCOMPARE(list->currentItem(), list->topLevelItem(1));
            QTest::mouseClick(child<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
        });
        QString name = QStringLiteral("Άλφα");
        QCOMPARE(ClientPicker::SelectClient(own, name), own);
        QCOMPARE(name, QStringLiteral("Άλφα"));
        // With the no-selection row made current, leaving through Esc still returns 0, and the
        // name passed by reference is emptied.
        OnDialog([](QDialog* d) {
            auto* list = child<QTreeWidget>(d, "List");
            list->setCurrentItem(list->topLevelItem(0));
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QCOMPARE(ClientPicker::SelectClient(own, name), 0);
        QCOMPARE(name, QString());
    }

    // Follows one client field and one coworker field through loading, picking, clearing, free
    // typing and locking. The steps build on each other, so their order cannot be changed freely.
    void pickFieldsInAHostWindow()
    {
        const qint32 a = client(QStringLiteral("Άλφα"), QStringLiteral("Β"), 1, QStringLiteral("210"));
        const qint32 co = coworker(QStringLiteral("Lawyer"), {}, {});
        QWidget host;
        host.setObjectName(QStringLiteral("host"));
        auto* layout = new QVBoxLayout(&host);
        auto* cl = new ClientBox;
        auto* cw = new CoworkerBox;
        layout->addWidget(cl);
        layout->addWidget(cw);
        host.show();

        QSignalSpy changed(cl, &PartyBox::Changed), loaded(cl, &PartyBox::Loaded);
        // No client has this ID, so the field raises neither signal and its view button stays
        // disabled.
        cl->setID(9999);
        QCOMPARE(changed.count() + loaded.count(), 0);
        QVERIFY(!cl->findChild<QPushButton*>(QStringLiteral("cmdView"))->isEnabled());
        QStringList order;
        connect(cl, &PartyBox::Changed, &host, [&] { order << QStringLiteral("Changed:") + cl->Phones; });
        connect(cl, &PartyBox::Loaded, &host, [&] { order << QStringLiteral("Loaded:") + cl->Phones; });
        // The marker shows which signal comes first: Changed is raised while Phones still holds
        // the old text, and Loaded after the new number is in. A slot that needs the phones has to
        // listen to Loaded.
        cl->Phones = QStringLiteral("old");
        cl->setID(a);
        QCOMPARE(order, (QStringList{QStringLiteral("Changed:old"), QStringLiteral("Loaded:210")}));
        QCOMPARE(cl->Text(), QStringLiteral("Άλφα Β"));
        QVERIFY(cl->findChild<QPushButton*>(QStringLiteral("cmdView"))->isEnabled());

        // The no-selection row empties the field.
        OnDialog([](QDialog* d) {
            auto* list = child<QTreeWidget>(d, "List");
            list->setCurrentItem(list->topLevelItem(0));
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        // The click returns only after the dialog has closed, so the field can be checked on the
        // next line.
        QTest::mouseClick(cl->findChild<QPushButton*>(QStringLiteral("cmdSelect")), Qt::LeftButton);
        QCOMPARE(cl->ID(), 0);
        QCOMPARE(cl->Text(), QString());
        // Picking no client empties the ID and the text, but Phones keeps the number last loaded.
        QCOMPARE(cl->Phones, QStringLiteral("210"));

        // Partner field: a search by name, then Esc keeps the value.
        OnDialog([](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Επιλογή Συνεργάτη"));
            // The search ignores case, as law finds Lawyer, and Return then accepts the row found.
            QTest::keyClicks(child<QLineEdit>(d, "txtSearch"), QStringLiteral("law"));
            QTest::keyClick(d, Qt::Key_Return);
        });
        QTest::mouseClick(cw->findChild<QPushButton*>(QStringLiteral("cmdSelect")), Qt::LeftButton);
        QCOMPARE(cw->ID(), co);
        QCOMPARE(cw->Text(), QStringLiteral("Lawyer"));
        // Esc straight after opening leaves the current row on the coworker already chosen, so the
        // field keeps its ID.
        OnDialog([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        QTest::mouseClick(cw->findChild<QPushButton*>(QStringLiteral("cmdSelect")), Qt::LeftButton);
        QCOMPARE(cw->ID(), co);

        // Unlocked: typing makes it a free-text name.
        cl->setID(a);
        cl->setLocked(false);
        auto* name = cl->findChild<QLineEdit*>(QStringLiteral("txtName"));
        name->setFocus();
        // One typed letter is enough to cut the link to the stored client: the ID falls to 0 and
        // only the text counts.
        QTest::keyClicks(name, QStringLiteral("x"));
        QCOMPARE(cl->ID(), 0);
        // Far more letters are sent than fit, and the text ends at 40 characters.
        QTest::keyClicks(name, QString(45, u'y'));
        QCOMPARE(cl->Text().size(), 40);

        cl->LockClientForUser();
        QVERIFY(!name->isEnabled());
        QVERIFY(!cl->findChild<QPushButton*>(QStringLiteral("cmdSelect"))->isEnabled());
    }

    // The kept column says whether the chosen client must still be set after the key has been
    // pressed in an unlocked field.
    void pickFieldKeepsItsChoiceOnKeysThatTypeNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << true;
        QTest::newRow("Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << true;
        QTest::newRow("letter") << int(Qt::Key_X) << false;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << false;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << false;
    }
    void pickFieldKeepsItsChoiceOnKeysThatTypeNothing()
    {
        QFETCH(int, key);
        QFETCH(bool, kept);
        // The name has 44 letters, four more than can be typed, so that the typing limit meets a
        // longer stored value.
        const qint32 a = client(QString(44, u'Λ'), {}, 1);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* cl = new ClientBox;
        layout->addWidget(cl);
        // A second field gives Tab somewhere to move the focus to.
        layout->addWidget(new QLineEdit);
        host.show();
        cl->setLocked(false);
        cl->setID(a);
        // The typing limit leaves a longer stored name whole.
        QCOMPARE(cl->Text(), QString(44, u'Λ'));
        auto* name = cl->findChild<QLineEdit*>(QStringLiteral("txtName"));
        name->setFocus();
        // With the cursor at the end Delete has nothing to remove, yet its row expects the choice
        // to be dropped. It is the kind of key that decides, not whether the text changed.
        name->end(false);
        QTest::keyClick(name, Qt::Key(key));
        QCOMPARE(cl->ID(), kept ? a : 0);
    }

    // The field shows its buttons while the mouse is over it. The pointer position is supplied by
    // the test, so the result does not hang on where the real cursor happens to be.
    void hoverButtonsLeaveWithTheCursor()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* cl = new ClientBox;
        layout->addWidget(cl);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* buttons = cl->findChild<QWidget*>(QStringLiteral("frButtons"));
        // This point lies one pixel beyond the last one inside the field, whose pixels end at
        // width - 1 and height - 1. The test expects it still to count as on the edge.
        QPoint cursor = cl->mapToGlobal(QPoint(cl->width(), cl->height()));
        // The lambda reads the local variable by reference, so changing it later moves the pointer
        // as the field sees it.
        cl->cursorPos = [&] { return cursor; };
        QTest::mouseMove(cl->findChild<QLineEdit*>(QStringLiteral("txtName")), QPoint(5, 5));
        QTRY_VERIFY(buttons->isVisible());
        // Gives the field time to hide the buttons by mistake. Without the wait, the next check
        // could pass before the position had been looked at again.
        QTest::qWait(30);
        QVERIFY(buttons->isVisible());   // exactly on the edge
        cursor += QPoint(1, 0);
        QTRY_VERIFY(!buttons->isVisible());
    }

    // A search lists clients first and coworkers after them. The right to see other users' clients
    // limits the first group only.
    void phoneSearchListsVisibleClientsThenPartners()
    {
        client(QStringLiteral("Άλφα"), {}, 1, QStringLiteral("2101234"));
        client(QStringLiteral("Ξένος"), {}, 5, QStringLiteral("2109999"));
        coworker(QStringLiteral("Δικηγόρος"), {}, QStringLiteral("210\"5"));
        CurrentUser.VIEW_CLIENTS = false;
        auto* w = FindPhoneDialog::ShowWindow();
        auto* phone = child<QLineEdit>(w, "txtPhone");
        auto* find = child<QPushButton>(w, "cmdFind");
        auto* list = child<QTreeWidget>(w, "List");
        // Blanks alone do not enable the search button. The digits typed next follow them, and the
        // search then trims the box to 210.
        QTest::keyClicks(phone, QStringLiteral("   "));
        QVERIFY(!find->isEnabled());
        QTest::keyClicks(phone, QStringLiteral("210 "));
        QTest::mouseClick(find, Qt::LeftButton);
        QCOMPARE(phone->text(), QStringLiteral("210"));
        // The own client and the coworker match. The other user's client has a matching number
        // too, but is hidden.
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Άλφα"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("210\"5"));
        CurrentUser.VIEW_CLIENTS = true;
        // The right is looked at on each search, so the same window lists the third match without
        // being reopened.
        QTest::mouseClick(find, Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 3);

        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        // Quotes alone must be searched as plain text: they match nothing, the earlier rows go and
        // the message appears.
        phone->setText(QStringLiteral("\"'"));
        QTest::mouseClick(find, Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(msgs.lastText(), QStringLiteral("Δεν βρέθηκε πελάτης ή συνεργάτης με τον αριθμό τηλεφώνου που πληκτρολογήσατε."));
        // Asking for the window again gives back the one already open instead of a second.
        QCOMPARE(FindPhoneDialog::ShowWindow(), w);
    }

    // Printing follows the same visibility as the list on the screen, and names reach the document
    // as text, not as markup.
    void clientListPrintsOnlyVisibleClients()
    {
        client(QStringLiteral("Άλφα"), {}, 1, QStringLiteral("210"));
        client(QStringLiteral("Ξένος"), {}, 5);
        client(QStringLiteral("<b>Βήτα</b>"), {}, 1);
        CurrentUser.VIEW_CLIENTS = false;
        QString printed;
        // The capture hook receives the document in place of a preview. Title and body are joined
        // in that order so that one string can be checked from its heading onwards.
        PreviewCapture::Get().document = [&](const QString& body, const QString& title, int, bool) { printed = title + body; };
        auto* w = ClientListWindow::LoadClients(0);
        QCOMPARE(w->list()->ListCount(), 2);
        w->PrintList();
        QVERIFY(printed.startsWith(QStringLiteral("ΚΑΤΑΛΟΓΟΣ ΠΕΛΑΤΩΝ<table")));
        QVERIFY(printed.contains(QStringLiteral("Άλφα")));
        // A name holding tags has to be escaped, otherwise it would turn into formatting in the
        // printed table.
        QVERIFY(printed.contains(QStringLiteral("&lt;b&gt;Βήτα&lt;/b&gt;")));
        QVERIFY(!printed.contains(QStringLiteral("Ξένος")));
    }

    void clientListDatePickersStartEmptyAndEmptyAgain()
    {
        // The clock is held at 12 December 2026, so the day an empty picker proposes can be
        // compared with a fixed date. SetClock hands back the earlier source, which the end of the
        // test restores.
        const ClockSource before = SetClock([] { return QDateTime(QDate(2026, 12, 12), QTime(10, 0)); });
        for (const QDate& date : {QDate(2020, 3, 1), QDate(2026, 12, 1)}) {
            Client c;
            c.LName = QStringLiteral("Άλφα");
            c.InDate = date;
            c.Save();
        }
        auto* w = ClientListWindow::LoadClients(0);
        auto* from = child<OptionalDateEdit>(w, "dtFrom");
        auto* to = child<OptionalDateEdit>(w, "dtTo");
        auto* ok = child<QPushButton>(w, "cmdOK");
        // Empty means that no date is set, although the calendar already stands on today's date
        // for when it is opened.
        for (OptionalDateEdit* picker : {from, to}) {
            QVERIFY(picker->isEmpty());
            QCOMPARE(picker->dateEdit()->calendarWidget()->selectedDate(), QDate(2026, 12, 12));
        }
        from->checkBox()->click();
        QCOMPARE(from->date(), QDate(2026, 12, 12));
        // The lower bound includes its own day: with 1 December 2026 the client entered on that
        // date stays and the one of March 2020 drops out. The list is filtered when cmdOK is
        // clicked.
        from->dateEdit()->setDate(QDate(2026, 12, 1));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(w->list()->ListCount(), 1);
        // A date once set can be taken back.
        from->checkBox()->click();
        QVERIFY(from->date().isNull());
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(w->list()->ListCount(), 2);
        SetClock(before);
    }

    // Checks both ways a list gets its grid lines: from the setting when it is created, and from
    // ApplyGridLines when the setting changes while it is open.
    void gridLinesReachTheOpenLists()
    {
        settings().Gridlines = 1;
        auto* clients = ClientListWindow::LoadClients(0);
        // Nothing here deletes the editor. It is a top-level window, and cleanup takes it down by
        // its name.
        auto* editor = new ClientEditor;
        const QList<QTreeView*> lists{child<QTreeView>(clients, "List"), child<QTreeView>(editor, "estList"),
                                      child<QTreeView>(editor, "reqList")};
        for (QTreeView* list : lists)
            QVERIFY2(GridLinesShown(list), qPrintable(list->objectName()));
        // Changing the setting is only the first half. ApplyGridLines then carries it to the lists
        // that are already open.
        settings().Gridlines = 0;
        ApplyGridLines();
        for (QTreeView* list : lists)
            QVERIFY2(!GridLinesShown(list), qPrintable(list->objectName()));
        settings().Gridlines = 1;
        ApplyGridLines();
        for (QTreeView* list : lists)
            QVERIFY2(GridLinesShown(list), qPrintable(list->objectName()));
        settings().Gridlines = 0;
    }

    // A value longer than a line box takes by default (a partner's, another program's) survives a
    // save of another field whole, and the caption shows the name's beginning.
    void longStoredValuesSurviveASaveOfAnotherField()
    {
        const qint32 id = client(QStringLiteral("Παππάς"), QStringLiteral("Νίκος"), 1);
        // QLineEdit holds 32767 characters by default, so 100000 would be cut on loading, and
        // stored cut, if the boxes kept that limit.
        const QString name(100000, u'Π'), first(100000, u'Ν'), address(100000, u'Ο');
        dbMain->Execute(QStringLiteral("UPDATE clients SET cl_lastname=?, cl_firstname=?, cl_address=? WHERE cl_id=?"),
                        {name, first, address, id});
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        std::unique_ptr<ClientEditor> editor(new ClientEditor);
        editor->Edit(id, false, {});
        QVERIFY(editor->windowTitle().size() < 100);
        QVERIFY(editor->windowTitle().startsWith(QStringLiteral("Επεξεργασία στοιχείων πελάτη (ΠΠΠ")));
        child<QLineEdit>(editor.get(), "txtPhone0")->setText(QStringLiteral("2101234567"));
        child<QPushButton>(editor.get(), "cmdSave")->click();
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Ο πελάτης καταχωρήθηκε επιτυχώς.")});
        // A column name cannot be bound as a parameter, so it is put into the statement as text.
        // The callers here pass fixed names only.
        const auto stored = [id](const char* column) {
            return dbMain->Scalar(QStringLiteral("SELECT %1 FROM clients WHERE cl_id=?").arg(QLatin1String(column)), {id}).toString();
        };
        QCOMPARE(stored("cl_phone1"), QStringLiteral("2101234567"));
        QCOMPARE(stored("cl_lastname"), name);
        QCOMPARE(stored("cl_firstname"), first);
        QCOMPARE(stored("cl_address"), address);
    }

    // A surname of direction controls alone, or of letters drawn blank, is none, and is refused as a
    // missing one; the controls at the ends of a name or number typed (or pasted) are not stored, and
    // the window shows what is.
    void directionControlsAreNoName_data()
    {
        QTest::addColumn<QString>("unseen");
        QTest::newRow("direction controls") << QStringLiteral("\u202E\u202E\u2066\u200F");
        QTest::newRow("Hangul fillers") << QStringLiteral("\u3164\u3164");
        QTest::newRow("a halfwidth Hangul filler") << QStringLiteral("\uFFA0");
        QTest::newRow("Braille blanks") << QStringLiteral("\u2800 \u2800");
    }
    void directionControlsAreNoName()
    {
        // The refused save comes first and must insert nothing. The same editor then stores a
        // proper name, which shows that a refusal does not block it.
        QFETCH(QString, unseen);
        ScriptedMessages msgs;
        std::unique_ptr<ClientEditor> editor(new ClientEditor);
        editor->Edit(0, false, {});
        auto* lname = child<QLineEdit>(editor.get(), "txtLName");
        auto* mobile = child<QLineEdit>(editor.get(), "txtMobile");
        lname->setText(unseen);
        msgs.expect(MsgResult::Ok);
        child<QPushButton>(editor.get(), "cmdSave")->click();
        QCOMPARE(msgs.lastText(), QStringLiteral("Για να καταχωρήσετε τα στοιχεία του πελάτη θα πρέπει να πληκτρολογήσετε\n"
                                                 "τουλάχιστον το επίθετό του."));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toInt(), 0);
        lname->setText(QStringLiteral("\u200FΠαππάς\u200E"));
        // A thousand invisible marks stand before ten digits. The number survives whole only if
        // the marks are removed before any limit on its length is applied.
        mobile->setText(QString(1000, QChar(0x200F)) + QStringLiteral("6944123456"));
        msgs.expect(MsgResult::Ok);
        child<QPushButton>(editor.get(), "cmdSave")->click();
        // Read after the save, because a new client gets its ID only when it is stored.
        const qint32 id = editor->record()->ID;
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT cl_lastname FROM clients WHERE cl_id=?"), {id}).toString(), QStringLiteral("Παππάς"));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT cl_mobile FROM clients WHERE cl_id=?"), {id}).toString(), QStringLiteral("6944123456"));
        QCOMPARE(lname->text(), QStringLiteral("Παππάς"));
        QCOMPARE(mobile->text(), QStringLiteral("6944123456"));
    }

    // Closing with changes asks first (Cancel goes on editing, No drops them); a new client's caption
    // follows it once saved.
    void closingAClientWithChangesAsks()
    {
        ScriptedMessages msgs;
        std::unique_ptr<ClientEditor> editor(new ClientEditor);
        editor->Edit(0, false, {});
        QCOMPARE(editor->windowTitle(), QStringLiteral("Προσθήκη νέου πελάτη"));
        child<QLineEdit>(editor.get(), "txtLName")->setText(QStringLiteral("Παππάς"));
        msgs.expect(MsgResult::Ok);
        child<QPushButton>(editor.get(), "cmdSave")->click();
        QVERIFY(editor->windowTitle().startsWith(QStringLiteral("Επεξεργασία στοιχείων πελάτη (Παππάς")));
        const qint32 id = editor->record()->ID;
        // Ticking a role counts as a change just as typing does, so closing has to ask. The second
        // role is the one stored in isbuyer.
        child<QListWidget>(editor.get(), "lstType")->item(1)->setCheckState(Qt::Checked);
        msgs.expect(MsgResult::Cancel);
        child<QPushButton>(editor.get(), "cmdCancel")->click();
        QVERIFY(editor->isVisible());
        QCOMPARE(msgs.lastText(), QStringLiteral("Έχετε κάνει αλλαγές που δεν έχουν αποθηκευτεί.\nΘέλετε να τις αποθηκεύσετε;"));
        msgs.expect(MsgResult::No);
        // Esc is pressed inside a text box, not on the window, and must still reach the dialog and
        // close it the way cmdCancel does.
        QTest::keyClick(child<QLineEdit>(editor.get(), "txtCity"), Qt::Key_Escape);
        QVERIFY(!editor->isVisible());
        // The three messages are the successful save and the two questions. A fourth would mean
        // that a close asked twice.
        QCOMPARE(msgs.count(), 3);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT isbuyer FROM clients WHERE cl_id=?"), {id}).toInt(), 0);
    }

    // The five roles show whole, each with room of its own: boxes that touch read as one.
    void clientRolesDoNotTouch()
    {
        ScriptedMessages msgs;
        std::unique_ptr<ClientEditor> editor(new ClientEditor);
        editor->Edit(0, false, {});
        auto* roles = child<QListWidget>(editor.get(), "lstType");
        QCOMPARE(roles->count(), 5);
        for (int i = 0; i < roles->count(); ++i) {
            const QRect box = roles->visualItemRect(roles->item(i));
            // Every role has to lie inside the visible area, so none is reached only by scrolling.
            QVERIFY2(roles->viewport()->rect().contains(box), qPrintable(QString::number(i)));
            // QRect::bottom() is the last row inside the box, so a box that touches starts at
            // bottom + 1. If one ends at 19, the next fails at 20 and passes from 21 on.
            if (i > 0)
                QVERIFY(box.top() > roles->visualItemRect(roles->item(i - 1)).bottom() + 1);
        }
    }

    // The save is refused with the sentence that says why, and the window keeps what was typed.
    void aClientDeletedAtAnotherStationSaysSo()
    {
        const qint32 id = client(QStringLiteral("Παππάς"), QStringLiteral("Νίκος"), 1);
        ScriptedMessages msgs;
        std::unique_ptr<ClientEditor> editor(new ClientEditor);
        editor->Edit(id, false, {});
        // The row disappears behind the open editor, which still holds the record it loaded.
        dbMain->Execute(QStringLiteral("DELETE FROM clients WHERE cl_id=?"), {id});
        child<QLineEdit>(editor.get(), "txtCity")->setText(QStringLiteral("Πάτρα"));
        msgs.expect(MsgResult::Ok);
        child<QPushButton>(editor.get(), "cmdSave")->click();
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Η εγγραφή έχει διαγραφεί από άλλο σταθμό εργασίας και δεν αποθηκεύτηκε.")});
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
        QCOMPARE(child<QLineEdit>(editor.get(), "txtCity")->text(), QStringLiteral("Πάτρα"));
        QCOMPARE(child<QLineEdit>(editor.get(), "txtLName")->text(), QStringLiteral("Παππάς"));
        // The refused save must not bring the client back by inserting it again.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toInt(), 0);
    }

    // A save that waits for another station's lock says whose it is; its cancel ends the save as
    // a busy failure, and the editor keeps what was typed.
    void aSaveThatWaitsNamesTheStationAndCancelKeepsWhatWasTyped()
    {
        const qint32 id = client(QStringLiteral("Παππάς"), QStringLiteral("Νίκος"), 1);
        ScriptedMessages msgs;
        std::unique_ptr<ClientEditor> editor(new ClientEditor);
        editor->Edit(id, false, {});
        editor->show();
        child<QLineEdit>(editor.get(), "txtCity")->setText(QStringLiteral("Πάτρα"));
        child<QLineEdit>(editor.get(), "txtPhone0")->setText(QStringLiteral("2610 123456"));

        // Another station holds the office's write lock. On the files it named itself as it took
        // the lock in the queue that stations which waited before left; on the server, on its
        // connection as it opened the office (the server keeps ASCII of that name).
        const bool server = dbMain->IsServer();
        if (!server) {
            // Opening for writing creates the file, and the temporary object closes it at once, so
            // the queue file exists before the lock is taken.
            QVERIFY(QFile(dbMain->Path() + QStringLiteral("-queue")).open(QIODevice::WriteOnly));
            // Set before the transaction begins, since the name has to be in place when the lock
            // is taken.
            SetWriterStationName(QStringLiteral("ΓΡΑΦΕΙΟ-2 (χρήστης νίκος)"));
        }
        auto other = Database::Open(server ? world->folder.serverAddress() : dbMain->Path());
        if (server)
            other->Scalar(QStringLiteral("SELECT set_config('application_name', 'Orvalis/GRAFEIO-2/nikos/4242', false)"));
        // Held through a pointer so that the lock can be released in the middle of the test, ahead
        // of the second save.
        auto held = std::make_unique<Transaction>(*other);
        other->Execute(QStringLiteral("UPDATE clients SET cl_city = 'Βόλος' WHERE cl_id = ?"), {id});
        // Cleared once the lock is held, so that the editor's own save does not go under the other
        // station's name.
        SetWriterStationName({});

        const auto program = SaveWaitObserver();
        QString shownText;
        // Starts with an entry so that the emptiness check further down fails if the window never
        // appeared. Shoot replaces it with its own findings.
        QStringList looked{QStringLiteral("not shown")};
        int calls = 0;
        SetWriterWaitObserver(
            [&](const QString& station, int waitedMs) {
                // The program's observer runs first, because it is the one that puts the waiting
                // window up. The test only looks at the window afterwards.
                bool goOn = program(station, waitedMs);
                auto* window = qobject_cast<QDialog*>(
                    [] {
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (w->objectName() == u"frmSaveWait" && w->isVisible())
                                return w;
                        return static_cast<QWidget*>(nullptr);
                    }());
                // The counter rises only when the window is visible and the wait is not negative,
                // and it equals 2 just once. The window is therefore read and cancelled a single
                // time, on the second such call.
                if (waitedMs >= 0 && window && ++calls == 2) {
                    shownText = child<QLabel>(window, "lblWaitFor")->text();
                    looked = ScreenWalk::Shoot(window, QStringLiteral("frmSaveWait"));
                    // Grabbing the whole screen is tried only on the xcb platform, where there is
                    // a real X screen to take it from.
                    if (QGuiApplication::platformName() == u"xcb")
                        QGuiApplication::primaryScreen()->grabWindow(0).save(ScreenWalk::Folder() + QStringLiteral("/frmSaveWait-screen.png"));
                    QTest::mouseClick(child<QPushButton>(window, "cmdCancel"), Qt::LeftButton);
                    // Asked again after the click, so that the answer returned is the one that
                    // takes the cancel into account and ends the wait.
                    goOn = program(station, waitedMs);
                }
                return goOn;
            },
            100);
        // The observer refers to locals of this test. The guard is declared after them and so runs
        // before they are destroyed, also when a check returns early.
        const auto restore = qScopeGuard([] { SetWriterWaitObserver({}); });
        // The failed save comes out of click() as an exception. Going on past the click would mean
        // that the cancel had no effect, hence the failure on the next line.
        try {
            child<QPushButton>(editor.get(), "cmdSave")->click();
            QFAIL("the save went on after its wait was cancelled");
        } catch (const DatabaseError& e) {
            QVERIFY(e.isBusy());
        }
        QCOMPARE(shownText, QStringLiteral("Η βάση δεδομένων χρησιμοποιείται αυτή τη στιγμή από τον σταθμό εργασίας %1, "
                                           "που καταχωρεί στοιχεία. Η αποθήκευση θα γίνει μόλις τελειώσει.")
                                .arg(server ? QStringLiteral("GRAFEIO-2 (χρήστης nikos)") : QStringLiteral("ΓΡΑΦΕΙΟ-2 (χρήστης νίκος)")));
        QVERIFY2(looked.isEmpty(), ScreenWalk::Report(QStringLiteral("frmSaveWait"), looked).constData());
        // The window went with the wait; the editor and what was typed stay, and a later save stores it.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(w->objectName() != u"frmSaveWait");
        QVERIFY(editor->isVisible());
        QCOMPARE(child<QLineEdit>(editor.get(), "txtCity")->text(), QStringLiteral("Πάτρα"));
        QCOMPARE(child<QLineEdit>(editor.get(), "txtPhone0")->text(), QStringLiteral("2610 123456"));
        // Without this the second save would wait for the same lock again.
        held.reset();
        // From here on any message is answered with Yes, so the later save needs no script of its
        // own.
        msgs.answerAllWith(MsgResult::Yes);
        child<QPushButton>(editor.get(), "cmdSave")->click();
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT cl_city FROM clients WHERE cl_id = ?"), {id}).toString(), QStringLiteral("Πάτρα"));
    }

    // Received records are tried for a uid that is not well formed and for the order of their
    // stamps. Clients are looked up in dbMain, coworkers in dbUser.
    void receivedRecordsCheckUidAndStamp()
    {
        // A malformed uid is reported and its queue row consumed; nothing is written.
        const QString bad = QStringLiteral("x\" OR \"1\"=\"1");
        // The queue row is put there by hand so that its removal can be seen even though the
        // update itself is refused.
        dbUser->Execute(QStringLiteral("INSERT INTO sync_get (obj_uid, obj_type) VALUES (?, 1)"), {bad});
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        Client().SyncUpdate(bad, ChangeAction::Changed, QStringLiteral("<lname>Χ</lname><update>1001011200</update>"));
        QVERIFY(msgs.lastText().startsWith(QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων πελάτη από την παραλαβή.\n"
                                                          "Κωδικός αντικειμένου: ") + bad));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM clients")).toInt(), 0);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_get")).toInt(), 0);

        // A 2009 stamp (nine digits) is older than one of 2010, though larger as text.
        Coworker co;
        co.LName = QStringLiteral("Τοπικός");
        co.Save();
        // Sets the local stamp to a known value. As numbers 912311200 is below 1001011200 and is
        // ignored, while as text the leading 9 would make it the larger one.
        dbUser->Execute(QStringLiteral("UPDATE coworkers SET last_update=1001011200"));
        Coworker().SyncUpdate(co.UID, ChangeAction::Changed, QStringLiteral("<lname>Παλιός</lname><update>912311200</update>"));
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT co_lname FROM coworkers")).toString(), QStringLiteral("Τοπικός"));
        // One more than the local stamp is enough for the received name to replace the stored one.
        Coworker().SyncUpdate(co.UID, ChangeAction::Changed, QStringLiteral("<lname>Νέος</lname><update>1001011201</update>"));
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT co_lname || update_mode FROM coworkers")).toString(), QStringLiteral("Νέος2"));
        // The only message is the one about the malformed uid: neither the ignored nor the
        // accepted coworker update shows any.
        QCOMPARE(msgs.count(), 1);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_PartyWindows)
#include "tst_partywindows.moc"
