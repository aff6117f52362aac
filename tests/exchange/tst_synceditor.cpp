/*
 * Runs the workgroup editor and the workgroup list against a loopback exchange server, checking
 * what the widgets show, which requests reach the server and what ends up stored. An editor test
 * prepares the editor for a group id, types the server's address and credentials, clicks connect
 * and perhaps save, then reads the widgets or loads the group afresh. init gives each test its own
 * folder and server, and cleanup puts back the shared station code. Message boxes open inside a
 * click, so their answers are queued before it.
 */
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "exchange/SyncEditor.h"
#include "exchange/SyncListDialog.h"
#include "exchange/WorkGroup.h"
#include "support/ExchangeServer.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

class tst_SyncEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    // ExchangeServer is built on a reference to this object, so http is declared first and
    // destroyed last.
    std::unique_ptr<LoopbackHttpServer> http;
    std::unique_ptr<ExchangeServer> server;
    QString savedCode;

    void typeWorkgroup(SyncEditor& editor, const QString& password)
    {
        editor.txtServer->setText(server->address());
        editor.txtGroup->setText(server->wgName);
        editor.txtGroupPass->setText(password);
    }

private slots:
    void init()
    {
        // The proxy setting holds for the whole process; without this a proxy configured on the
        // machine could catch the requests meant for the loopback server.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        folder = std::make_unique<TestFolder>();
        http = std::make_unique<LoopbackHttpServer>();
        server = std::make_unique<ExchangeServer>(*http);
        savedCode = settings().StationCode;
        // The code carries a dash while the server knows the station as AA11; the connect test
        // expects the editor to show and store it without the dash.
        settings().StationCode = u"AA-11"_s;
        // Station 3 is this one, matched by its code. Station 15 ends in 0 and is expected to stay
        // out of the editor's list, yet to be saved with the group. That leaves one visible row,
        // station 12.
        server->stations = {{3, u"AA11"_s, u"Γραφείο"_s, u"Εμείς"_s},
                            {12, u"BB22"_s, u"Παπάς"_s, u"Νίκος"_s, u"Μεσίτης"_s, u"Ακίνητα Α"_s},
                            {15, u"CC33"_s, u"Κρυφός"_s, u"Σ"_s, {}, {}, 0}};
    }
    void cleanup()
    {
        settings().StationCode = savedCode;
        server.reset();
        http.reset();
        folder.reset();
    }

    void connectShowsTheVisibleStationsAndSaveStoresThemAll()
    {
        ScriptedMessages messages;
        SyncEditor editor;
        editor.Prepare(1);
        QCOMPARE(editor.windowTitle(), u"Επεξεργασία ομάδας εργασίας"_s);
        QCOMPARE(editor.txtServer->text(), u"http://"_s);
        QCOMPARE(editor.txtGroupType->text(), u"Συνεργασία"_s);
        QCOMPARE(editor.txtStation->text(), u"AA11"_s);
        QCOMPARE(editor.List->topLevelItemCount(), 0);
        QCOMPARE(editor.txtGroupPass->echoMode(), QLineEdit::Password);

        typeWorkgroup(editor, server->wgPass);
        editor.cmdConnect->click();
        QCOMPARE(server->requests(), QStringList{u"users/get"_s});
        QCOMPARE(editor.txtGroupDesc->text(), server->wgDesc);
        QCOMPARE(editor.txtGroupType->text(), u"Πλήρης"_s);
        QCOMPARE(editor.txtStationDesc->text(), u"Γραφείο Εμείς"_s);
        QCOMPARE(editor.List->topLevelItemCount(), 1);
        QCOMPARE(editor.List->topLevelItem(0)->text(0), u"Παπάς Νίκος"_s);
        QCOMPARE(editor.List->topLevelItem(0)->text(2), u"Ακίνητα Α"_s);
        QVERIFY(editor.cmdConnect->isEnabled() && editor.cmdSave->isEnabled() && editor.cmdClose->isEnabled());

        // What the boxes say after the connect is not what is saved.
        editor.txtServer->setText(u"http://elsewhere"_s);
        messages.expect(MsgResult::Ok);
        editor.cmdSave->click();
        QCOMPARE(messages.lastText(), u"Η ομάδα εργασίας αποθηκεύτηκε."_s);
        WorkGroup stored;
        // Read back into a new object, so the checks see what was stored and not the editor's own
        // copy.
        stored.Load(1, true);
        QCOMPARE(stored.wgServer, server->address());
        QCOMPARE(stored.wgPass, server->wgPass);
        QCOMPARE(stored.StationPass, u"AA11"_s);
        QCOMPARE(stored.GetStationXML(), u"<stid>12</stid><stid>15</stid>"_s);
    }

    void refusedConnectChangesNothingAndConnectComesBack()
    {
        ScriptedMessages messages;
        SyncEditor editor;
        editor.Prepare(0);
        QCOMPARE(editor.windowTitle(), u"Προσθήκη νέας ομάδας εργασίας"_s);
        typeWorkgroup(editor, u"λάθος"_s);
        messages.expect(MsgResult::Ok);
        editor.cmdConnect->click();
        // The log box is hidden: the refusal is told.
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.lastText().contains(u"Κάποια από τα στοιχεία που δώσατε δεν είναι σωστά."_s),
                 qPrintable(messages.lastText()));
        QCOMPARE(editor.List->topLevelItemCount(), 0);
        QCOMPARE(editor.txtGroupDesc->text(), QString());
        QVERIFY(editor.cmdConnect->isEnabled());
        QVERIFY(editor.cmdSave->isEnabled() && editor.cmdClose->isEnabled());
        QVERIFY(!editor.txtLog->toPlainText().isEmpty());
        // The typed values were taken over all the same.
        QCOMPARE(editor.Group().wgServer, server->address());
    }

    // An address without its port (so the wrong one), or without a server, is named in a message.
    void connectToAWrongAddressSaysWhy_data()
    {
        QTest::addColumn<QString>("address");   // empty: the test server's without its port
        QTest::newRow("no port") << QString();
        QTest::newRow("no server") << u"http://"_s;
        QTest::newRow("colon, no port") << u"http://:"_s;
    }
    void connectToAWrongAddressSaysWhy()
    {
        QFETCH(QString, address);
        if (address.isEmpty())
            address = server->address().section(u':', 0, 1);
        const QString said = u"Η σύνδεση με τον διακομιστή \"%1\" δεν είναι εφικτή."_s.arg(address);
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        SyncEditor editor;
        editor.Prepare(1);
        typeWorkgroup(editor, server->wgPass);
        editor.txtServer->setText(address);
        editor.cmdConnect->click();
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.lastText().startsWith(said), qPrintable(messages.lastText()));
        QCOMPARE(messages.shown().first().icon, MsgIcon::Warning);
        QVERIFY(server->requests().isEmpty());
        QVERIFY(editor.cmdConnect->isEnabled() && editor.cmdClose->isEnabled());
    }

    // The first group saved opens the exchange's menu items without a restart.
    void savingTheFirstGroupOpensTheExchange()
    {
        ScriptedMessages messages;
        settings().HasWorkgroup = false;
        QList<bool> told;
        // The handler that was set comes back as the return value. The new one writes to a local
        // list, so it must not stay installed after this test.
        const auto previous = SetWorkgroupMenuHandler([&told](bool has) { told << has; });
        SyncEditor editor;
        editor.Prepare(1);
        typeWorkgroup(editor, server->wgPass);
        editor.cmdConnect->click();
        messages.expect(MsgResult::Ok);
        editor.cmdSave->click();
        // Put back ahead of the checks, since a failing QVERIFY or QCOMPARE returns at once and
        // would skip it.
        SetWorkgroupMenuHandler(previous);
        QVERIFY(settings().HasWorkgroup);
        QCOMPARE(told, QList<bool>{true});
    }

    void closingWhileConnectingIsRefused()
    {
        ScriptedMessages messages;
        SyncEditor editor;
        editor.Prepare(0);
        editor.show();
        // No connect is running: the disabled close button alone makes the editor count as busy,
        // and enabling it again lets close() through.
        editor.cmdClose->setEnabled(false);
        messages.expect(MsgResult::Ok);
        editor.close();
        QCOMPARE(messages.lastText(), u"Δεν έχει τελειώσει η διαδικασία συγχρονισμού της ομάδας."_s);
        QVERIFY(editor.isVisible());
        editor.cmdClose->setEnabled(true);
        editor.close();
        QVERIFY(!editor.isVisible());
    }

    void listMarksTheDefault()
    {
        // Group 5 is saved before 9, but 9 has the description that sorts first, so row 0 shows
        // that the list goes by description and not by id or order of saving.
        for (const auto& [id, desc] : {std::pair{5, u"Β ομάδα"_s}, std::pair{9, u"Α ομάδα"_s}}) {
            WorkGroup g;
            g.wgID = id;
            g.wgDesc = desc;
            g.Save();
        }
        SyncListDialog list;
        QCOMPARE(list.List->topLevelItemCount(), 2);
        QCOMPARE(list.List->topLevelItem(0)->text(0), u"Α ομάδα"_s);
        QCOMPARE(list.List->topLevelItem(0)->text(1), u"Συνεργασία"_s);
        QVERIFY(!list.tBar->findChild<QAction*>(u"default"_s)->isEnabled());
        list.List->setCurrentItem(list.List->topLevelItem(0));
        list.SetDefaultGroup(9);
        QCOMPARE(list.List->currentItem()->text(0), u"Α ομάδα"_s);
        QVERIFY(list.tBar->findChild<QAction*>(u"default"_s)->isEnabled());
        QCOMPARE(dbUser->Scalar(u"SELECT wg_id FROM sync_workgroups WHERE wg_default=1"_s).toInt(), 9);
        // The query before this one reads a single value and could also pass if group 5 were
        // marked too, so the marks are counted.
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_workgroups WHERE wg_default=1"_s).toInt(), 1);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
QTEST_MAIN(tst_SyncEditor)
#include "tst_synceditor.moc"
