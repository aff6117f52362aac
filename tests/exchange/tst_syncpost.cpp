/*
 * Tests the sending side of the exchange: which records the send window lists and how they nest,
 * which stations are ticked, and how a run reports, is cancelled or is undone. Each test stores a
 * workgroup first and then its records; the send-window tests then take the shared window and
 * drive it directly or through actions found by name. Results are read from the trees, the
 * databases and the test server. Questions and the date dialog open inside the call that raises
 * them, so their answers are prepared beforehand.
 */
#include "exchange/ExchangeFixture.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"
#include "exchange/SyncEngine.h"
#include "exchange/SyncGetWindow.h"
#include "exchange/SyncPostWindow.h"
#include "exchange/SyncRunPanel.h"
#include "exchange/SyncSelectDateDialog.h"
#include "exchange/WorkGroup.h"
#include "parties/Client.h"
#include "support/ExchangeServer.h"
#include "support/ScriptedMessages.h"
#include "types/TypeCatalogue.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

class tst_SyncPost : public QObject
{
    Q_OBJECT

    std::optional<ExchangeFixture> fx;

    // Partners 12, 13, ... besides this station.
    void storeWorkgroup(int partners)
    {
        // Entry 0 is this station and stays; the rest are dropped and rebuilt, so
        // storeWorkgroup(2) gives this station plus 12 and 13.
        fx->server.stations.resize(1);
        for (int i = 0; i < partners; ++i)
            fx->server.stations.append({12 + i, u"P%1"_s.arg(12 + i), u"Σταθμός %1"_s.arg(12 + i)});
        fx->StoreWorkgroup(u"Ομάδα"_s);
    }
    static qint32 addClient(const QString& last, const QString& notes = {})
    {
        Client c;
        c.LName = last;
        c.Notes = notes;
        c.Save();
        return c.ID;
    }
    // Whether work turned the event loop: a queued call waiting when it starts runs only if it did.
    static bool turnsTheEventLoop(const std::function<void()>& work)
    {
        // The queued call can only be delivered by an event loop. If work never runs one, probe is
        // destroyed on return and the pending call goes with it, so nothing writes to turned after
        // its lifetime; hence probe is declared after turned.
        bool turned = false;
        QObject probe;
        QMetaObject::invokeMethod(&probe, [&turned] { turned = true; }, Qt::QueuedConnection);
        work();
        return turned;
    }
    static qint32 addEstate(const QString& code, qint32 owner)
    {
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code, est_ownerid, est_scope, est_type) VALUES (?, ?, ?, 1, 0)"_s,
                        {NewUID(), code, owner});
        return qint32(dbMain->LastInsertId());
    }

private slots:
    void init()
    {
        fx.emplace();
    }
    void cleanup()
    {
        // The window is shared, so without this its tree and ticks would carry over into the next
        // test. It is deleted while the fixture it was used with still exists.
        delete SyncPostWindow::shared();
        fx.reset();
    }

    void recordsHangUnderTheirParents()
    {
        storeWorkgroup(1);
        dbUser->Execute(u"INSERT INTO sync_removed VALUES ('DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD', 4, 'Κ1', 2, 1)"_s);
        const qint32 owner = addClient(u"Ιδιοκτήτης"_s);
        const qint32 estate = addEstate(u"Α7"_s, owner);
        SyncPostWindow* w = SyncPostWindow::shared();
        QCOMPARE(w->objTree->topLevelItemCount(), 1);
        QCOMPARE(w->objTree->topLevelItem(0)->text(0), u"[Ακίνητο: Κ1]"_s);
        // One partner: every node ticked, the send possible at once.
        QCOMPARE(w->Tree->topLevelItem(0)->checkState(0), Qt::Checked);
        QVERIFY(w->findChild<QAction*>(u"mnSync"_s)->isEnabled());

        w->AddObject(estate, ObjectKind::Estate, ChangeAction::Changed);
        // The repeated add must not make a second node: the top level holds the deletion and the
        // estate, 2 and not 3.
        w->AddObject(estate, ObjectKind::Estate, ChangeAction::Changed);
        QCOMPARE(w->objTree->topLevelItemCount(), 2);
        QVERIFY(w->objTree->topLevelItem(1)->text(0).startsWith(u"[Ακίνητο: Α7] "_s));
        // The owner arrives after its estate, so the estate has to move from the top level to
        // beneath it. The top level stays at 2, the deletion and the owner.
        w->AddObject(owner, ObjectKind::Client, ChangeAction::Changed);
        QCOMPARE(w->objTree->topLevelItemCount(), 2);
        QTreeWidgetItem* ownerNode = w->objTree->topLevelItem(1);
        QCOMPARE(ownerNode->text(0), u"[Πελάτης] Ιδιοκτήτης"_s);
        QCOMPARE(ownerNode->childCount(), 1);
        QCOMPARE(w->ObjectTags().size(), 3);

        w->objTree->setCurrentItem(ownerNode);
        // Removing the owner takes the estate off the list too; had it moved back to the top
        // level, the count would be 2.
        w->findChild<QAction*>(u"remove"_s)->trigger();
        QCOMPARE(w->objTree->topLevelItemCount(), 1);
    }

    void addAllBringsAnEstatesRecordsAlong()
    {
        storeWorkgroup(1);
        const qint32 owner = addClient(u"Ιδιοκτήτης"_s), buyer = addClient(u"Αγοραστής"_s);
        const qint32 estate = addEstate(u"Α7"_s, owner);
        // Co-workers are kept in dbUser and estates in dbMain, so the id for est_coworkerid comes
        // from dbUser, with no other insert there in between.
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES (?, 'Συνεργάτης')"_s, {NewUID()});
        // The partner agent is there; both lawyers and the notary are not, and add nothing.
        dbMain->Execute(u"UPDATE estates SET est_clientid=?, est_coworkerid=? WHERE est_id=?"_s,
                        {buyer, qint32(dbUser->LastInsertId()), estate});
        dbMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_descr) VALUES (?, ?, 'Πρόσοψη')"_s, {NewUID(), estate});
        dbMain->Execute(u"INSERT INTO est_history (hist_uid, est_id, hist_date, hist_time) VALUES (?, ?, '04/03/2026', '10:00')"_s,
                        {NewUID(), estate});
        SyncPostWindow* w = SyncPostWindow::shared();
        w->AddObject(estate, ObjectKind::Estate, ChangeAction::Changed);
        w->objTree->setCurrentItem(w->objTree->topLevelItem(0));
        w->findChild<QAction*>(u"mnPopupAddAll"_s)->trigger();
        QStringList kinds;
        for (const QString& tag : w->ObjectTags())
            kinds << GetXMLValue(tag, u"TYPE"_s, ValueKind::Whole).toString();
        // The types are sorted as text, which puts 15 and 17 ahead of 2. Type 1 comes twice
        // because the owner and the buyer are both clients.
        kinds.sort();
        QCOMPARE(kinds, (QStringList{u"1"_s, u"1"_s, u"15"_s, u"17"_s, u"2"_s, u"4"_s}));
        // The owner holds the estate, which holds its picture and its history entry.
        const QList<QTreeWidgetItem*> owners = w->objTree->findItems(u"[Πελάτης] Ιδιοκτήτης"_s, Qt::MatchExactly);
        QCOMPARE(owners.size(), 1);
        QTreeWidgetItem* estateNode = owners[0]->child(0);
        QVERIFY(estateNode->text(0).startsWith(u"[Ακίνητο: Α7] "_s));
        QStringList children = {estateNode->child(0)->text(0), estateNode->child(1)->text(0)};
        children.sort();
        QCOMPARE(children, (QStringList{u"[Εικόνα] Πρόσοψη"_s, u"[Ιστορικό ακινήτου: Α7] 04/03/2026 - 10:00"_s}));
    }

    void stationsAreTickedByTheUser()
    {
        // With two partners nothing is ticked in advance, unlike the single-partner case, and
        // sending stays off until a station is chosen.
        storeWorkgroup(2);
        SyncPostWindow* w = SyncPostWindow::shared();
        QTreeWidgetItem* group = w->Tree->topLevelItem(0);
        QCOMPARE(group->childCount(), 2);
        QCOMPARE(group->checkState(0), Qt::Unchecked);
        QVERIFY(!w->findChild<QAction*>(u"sync"_s)->isEnabled());
        // Ticking the group ticks its stations. Unticking one of the two leaves the group ticked,
        // because station 13 is still chosen, and sending stays possible.
        group->setCheckState(0, Qt::Checked);
        QCOMPARE(group->child(1)->checkState(0), Qt::Checked);
        group->child(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(group->checkState(0), Qt::Checked);
        QVERIFY(w->findChild<QAction*>(u"sync"_s)->isEnabled());
        w->findChild<QAction*>(u"checknone"_s)->trigger();
        QVERIFY(!w->findChild<QAction*>(u"mnSync"_s)->isEnabled());
    }

    void sendRunReportsItsEnd()
    {
        storeWorkgroup(1);
        const qint32 client = addClient(u"Πελάτης"_s);
        SyncPostWindow* w = SyncPostWindow::shared();
        w->AddObject(client, ObjectKind::Client, ChangeAction::Changed);
        w->SendRun();
        QCOMPARE(fx->server.objects.size(), 1);
        QCOMPARE(w->picSync->lblSyncTitle->text(), u"Η αποστολή ολοκληρώθηκε."_s);
        QCOMPARE(w->picSync->cmdCancel->text(), u"Κλείσιμο"_s);
        QCOMPARE(w->ReportEntries().size(), 2);
        QVERIFY(w->ReportEntries().last().contains(u"Η αποστολή αντικειμένων σε συνεργάτες ολοκληρώθηκε."_s));
        // A sent record is marked with update_mode 1, which is what the date dialog can later
        // skip.
        QCOMPARE(dbMain->Scalar(u"SELECT update_mode FROM clients"_s).toInt(), 1);
    }

    // The user's cancel goes to the engine, which finishes the batch under way and stops there; the
    // window shows how the run ended and gives the list back.
    void cancelStopsTheSendAfterTheBatchUnderWay()
    {
        storeWorkgroup(1);
        SyncPostWindow* w = SyncPostWindow::shared();
        // Each client fills a batch of its own.
        for (const QString& name : {u"Α"_s, u"Β"_s, u"Γ"_s})
            w->AddObject(addClient(name, QString(1100, u'χ')), ObjectKind::Client, ChangeAction::Changed);
        ScriptedMessages messages;
        messages.expect(MsgResult::Yes);
        int batches = 0;
        // The hook is called while a request is being served, which lets the test look at the
        // window in the middle of the run. It leaves the response alone.
        fx->server.damage = [&](const QString& request, LoopbackHttpServer::Response&) {
            // The short-circuit keeps other requests out of the count; each objects/add is
            // counted, but the checks and the click happen during the first.
            if (request == u"objects/add"_s && ++batches == 1) {
                QVERIFY(!w->tBar->isEnabled());
                QCOMPARE(w->picSync->pBar->value(), 1);
                QCOMPARE(w->picSync->pBar->maximum(), 3);
                w->picSync->cmdCancel->click();
            }
        };
        w->SendRun();
        QCOMPARE(messages.count(), 1);
        // Three clients make three batches; the cancel arrives during the first, so one client is
        // sent and marked and the other two stay unsent.
        QCOMPARE(batches, 1);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients WHERE update_mode=1"_s).toInt(), 1);
        QVERIFY(w->ReportEntries().last().contains(u"Η αποστολή διακόπηκε από τον χρήστη."_s));
        QVERIFY(w->tBar->isEnabled());
        QCOMPARE(w->picSync->cmdCancel->text(), u"&Ακύρωση"_s);
    }

    // The windows only show what the engine does: none of their own work turns the event loop,
    // where a second click could start another run or close the window under the first.
    void windowsWorkWithoutTurningTheEventLoop_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("deletions listed, records added under their parents") << 0;
        QTest::newRow("every station ticked and cleared") << 1;
        QTest::newRow("a busy run asked to cancel") << 2;
        QTest::newRow("received deletions listed and ticked") << 3;
    }
    void windowsWorkWithoutTurningTheEventLoop()
    {
        QFETCH(int, step);
        // Two partners are needed for step 1: with one, the stations would be ticked already and
        // checkall would have nothing to change.
        storeWorkgroup(2);
        dbUser->Execute(u"INSERT INTO sync_removed VALUES ('DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD', 4, 'Κ1', 2, 1)"_s);
        const qint32 owner = addClient(u"Ιδιοκτήτης"_s);
        const qint32 estate = addEstate(u"Α7"_s, owner);
        ScriptedMessages messages;
        switch (step) {
        case 0:
            // The window is first asked for inside the measured work, so building it and listing
            // the deletion count too.
            QVERIFY(!turnsTheEventLoop([&] {
                SyncPostWindow* w = SyncPostWindow::shared();
                w->AddObject(estate, ObjectKind::Estate, ChangeAction::Changed);
                w->AddObject(owner, ObjectKind::Client, ChangeAction::Changed);
            }));
            QCOMPARE(SyncPostWindow::shared()->ObjectTags().size(), 3);
            break;
        case 1: {
            SyncPostWindow* w = SyncPostWindow::shared();
            QVERIFY(!turnsTheEventLoop([&] { w->findChild<QAction*>(u"checkall"_s)->trigger(); }));
            QVERIFY(w->findChild<QAction*>(u"sync"_s)->isEnabled());
            QVERIFY(!turnsTheEventLoop([&] { w->findChild<QAction*>(u"checknone"_s)->trigger(); }));
            QVERIFY(!w->findChild<QAction*>(u"sync"_s)->isEnabled());
            break;
        }
        case 2: {
            SyncEngine engine;
            engine.IsBusy = true;
            SyncPostWindow* w = SyncPostWindow::shared();
            w->picSync->SetRun(&engine);
            // Answers are used in order: No leaves the engine uncancelled, Yes on the second click
            // cancels it.
            messages.expect(MsgResult::No);
            messages.expect(MsgResult::Yes);
            QVERIFY(!turnsTheEventLoop([&] { w->picSync->cmdCancel->click(); }));
            QVERIFY(!engine.Cancelled());
            QVERIFY(!turnsTheEventLoop([&] { w->picSync->cmdCancel->click(); }));
            QVERIFY(engine.Cancelled());
            // The engine is a local of this block while the window lives until cleanup, so the
            // panel has to let go of the pointer here.
            w->picSync->SetRun(nullptr);
            break;
        }
        case 3: {
            // Stands for a deletion received from station 12, the first partner; its uid is that
            // of the one client stored above.
            dbUser->Execute(u"INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES (?, ?, ?, ?, 12)"_s,
                            {dbMain->Scalar(u"SELECT cl_uid FROM clients"_s), qint32(ObjectKind::Client),
                             qint32(ChangeAction::Deleted), u"<desc>Ιδιοκτήτης</desc>"_s});
            SyncDelDialog dialog;
            QVERIFY(!turnsTheEventLoop([&] {
                dialog.FillItems();
                dialog.cmdClearAll->click();
            }));
            QCOMPARE(dialog.Tree->topLevelItemCount(), 1);
            QCOMPARE(dialog.Tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
            break;
        }
        }
    }

    void addByDateTakesTheDaysChanges()
    {
        storeWorkgroup(1);
        const qint32 late = addClient(u"Αργά"_s), next = addClient(u"Επόμενη"_s), sent = addClient(u"Σταλμένος"_s);
        // Stamps read as year, month, day, hour and minute in two digits each: 2603042359 is 4
        // March 2026 at 23:59, the last minute of the chosen day, and 2603050000 is the first
        // minute after it.
        dbMain->Execute(u"UPDATE clients SET last_update=2603042359, update_mode=0 WHERE cl_id=?"_s, {late});
        dbMain->Execute(u"UPDATE clients SET last_update=2603050000, update_mode=0 WHERE cl_id=?"_s, {next});
        dbMain->Execute(u"UPDATE clients SET last_update=2603041200, update_mode=1 WHERE cl_id=?"_s, {sent});
        SyncPostWindow* w = SyncPostWindow::shared();
        // The send window's command opens the dialog; what the dialog picked lands in that window.
        const auto pickDay = [w](bool skipSent, const char* button) {
            // trigger() does not return while the modal dialog is open, so the clicks are queued
            // first; the timer fires in the dialog's own event loop, where the dialog is the
            // active modal widget.
            QTimer::singleShot(0, w, [skipSent, button] {
                auto* dialog = qobject_cast<SyncSelectDateDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                dialog->dtDate->setDate(QDate(2026, 3, 4));
                dialog->chkMode->setChecked(skipSent);
                dialog->findChild<QPushButton*>(QLatin1String(button))->click();
            });
            w->findChild<QAction*>(u"mnAutoUpdate"_s)->trigger();
        };
        pickDay(false, "cmdCancel");
        QCOMPARE(w->objTree->topLevelItemCount(), 0);
        // Skipping sent records leaves one client. The next pick takes sent ones too and meets the
        // first client again, giving 2 rows and not 3.
        pickDay(true, "cmdOK");
        QCOMPARE(w->objTree->topLevelItemCount(), 1);
        QCOMPARE(w->objTree->topLevelItem(0)->text(0), u"[Πελάτης] Αργά"_s);
        pickDay(false, "cmdOK");
        QCOMPARE(w->objTree->topLevelItemCount(), 2);
    }

    void sendHistoryUndoesOneSend()
    {
        storeWorkgroup(1);
        // As a number the stamp loses its leading zero: 503051200 is 0503051200, so the year is 05
        // and the time 12:00.
        const auto [date, time] = SyncLogDialog::StampTexts(503051200);
        QCOMPARE(date, QLocale().toString(QDate(2005, 3, 5), u"dddd, d MMM."_s));
        QCOMPARE(time, u"12:00"_s);
        dbUser->Execute(u"INSERT INTO sync_log VALUES (2603041030)"_s);
        ScriptedMessages messages;
        SyncLogDialog log;
        QCOMPARE(log.List->topLevelItemCount(), 1);
        QVERIFY(log.cmdUndo->isEnabled());
        // Holds for one answer, so the first undo fails and the second, with nothing reset,
        // succeeds.
        fx->server.nextResult = u"-100"_s;
        messages.expect(MsgResult::Yes);
        messages.expect(MsgResult::Ok);
        log.cmdUndo->click();
        QCOMPARE(messages.shown().last().icon, MsgIcon::Warning);
        // A refused undo must keep its row, or it could not be tried again.
        QCOMPARE(log.List->topLevelItemCount(), 1);
        messages.expect(MsgResult::Yes);
        messages.expect(MsgResult::Ok);
        log.cmdUndo->click();
        QCOMPARE(messages.lastText(), u"Η αναίρεση ολοκληρώθηκε."_s);
        QCOMPARE(log.List->topLevelItemCount(), 0);
        QVERIFY(!log.cmdUndo->isEnabled());
        QVERIFY(log.cmdClose->isEnabled());
        // The row must go from the table as well as from the list, or the next dialog would offer
        // the same send again.
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_log"_s).toInt(), 0);
        QCOMPARE(fx->server.requests().last(), u"objects/cancel"_s);
    }
};

QTEST_MAIN(tst_SyncPost)
#include "tst_syncpost.moc"
