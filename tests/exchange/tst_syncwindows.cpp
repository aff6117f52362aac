/*
 * Runs the windows that take in objects from partner stations, over a database and server made
 * afresh for each test. One test queues objects on the server, lets SyncGetWindow fetch them and
 * then reads its report, its panel and the estates table. The other writes rows straight into
 * sync_get and drives SyncDelDialog over them. ScriptedMessages is created first in both, so that
 * it is in place before a window can ask anything.
 */
#include "exchange/ExchangeFixture.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"
#include "exchange/SyncGetWindow.h"
#include "exchange/SyncRunPanel.h"
#include "exchange/WorkGroup.h"
#include "parties/Client.h"
#include "support/ExchangeServer.h"
#include "support/ScriptedMessages.h"
#include "types/TypeCatalogue.h"

#include <QLabel>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

class tst_SyncWindows : public QObject
{
    Q_OBJECT

    std::optional<ExchangeFixture> fx;

    static void received(const QString& uid, ObjectKind kind, ChangeAction action, const QString& data)
    {
        dbUser->Execute(u"INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES (?, ?, ?, ?, 12)"_s,
                        {uid, qint32(kind), qint32(action), data});
    }
    void queueOnServer(const QString& uid, ObjectKind kind, ChangeAction action, const QString& data)
    {
        ExchangeServer::Object o;
        o.recipient = 3;
        o.sender = 12;
        o.uid = uid;
        o.type = QString::number(qint32(kind));
        o.action = QString::number(qint32(action));
        // Escapes the payload as the content of a throwaway element x, then cuts off the wrapper:
        // 3 characters of opening tag and 4 of closing tag.
        o.objdata = MakeXMLElementEscaped(u"x"_s, data).mid(3).chopped(4);
        fx->server.objects << o;
    }

private slots:
    void init()
    {
        fx.emplace();
        fx->StoreWorkgroup();
    }
    void cleanup()
    {
        fx.reset();
    }

    // Entry 0 of the report carries the estate's warning and entry 1 the verdict on the whole run.
    // An unknown owner does not stop the estate from being stored, and no message box interrupts
    // the run.
    void receiveListsEachWarningAndHowItEnded()
    {
        ScriptedMessages messages;
        queueOnServer(NewUID(), ObjectKind::Estate, ChangeAction::Added,
                      u"<code>Κ1</code><owner><uid>%1</uid><name>Άγνωστος</name></owner><update>2401010000</update>"_s.arg(NewUID()));
        queueOnServer(NewUID(), ObjectKind::Client, ChangeAction::Deleted, u"<desc>Κανείς</desc>"_s);
        auto* window = new SyncGetWindow;
        window->GetObjects();
        QCOMPARE(messages.count(), 0);
        QCOMPARE(window->ReportEntries().size(), 2);
        QVERIFY(window->ReportEntries()[0].contains(u"Σφάλμα παραλαβής"_s));
        QVERIFY(window->ReportEntries()[0].contains(u"- Ο ιδιοκτήτης &quot;Άγνωστος&quot; δεν βρέθηκε."_s));
        QVERIFY(window->ReportEntries()[0].contains(u"ελλιπής.<br>- Ο"_s));
        QVERIFY(window->ReportEntries()[1].contains(u"Η παραλαβή αντικειμένων αντιμετώπισε σφάλμα!"_s));
        QCOMPARE(window->Panel->lblSyncTitle->text(), u"Σφάλμα παραλαβής!"_s);
        QCOMPARE(window->Panel->cmdCancel->text(), u"Κλείσιμο"_s);
        QCOMPARE(window->Panel->pBar->value(), window->Panel->pBar->maximum());
        QCOMPARE(dbMain->Scalar(u"SELECT est_code FROM estates"_s).toString(), u"Κ1"_s);
        // Both objects have left the server, including the estate that came in with a warning.
        QVERIFY(fx->server.objects.isEmpty());
        delete window;
    }

    void deletionsNeedTheUsersTick()
    {
        ScriptedMessages messages;
        Client c;
        c.LName = u"Παλιός"_s;
        QVERIFY(c.Save());
        received(c.UID, ObjectKind::Client, ChangeAction::Deleted, u"<desc></desc><update>1</update>"_s);
        received(NewUID(), ObjectKind::Client, ChangeAction::Deleted, u"<desc>Αλλού</desc>"_s);
        received(NewUID(), ObjectKind::Client, ChangeAction::Added, u"<lname>Νέος</lname>"_s);
        {
            SyncDelDialog dialog;
            // Of the three rows just one is listed: the addition is no deletion, and the other
            // deletion names a client that is not in the database.
            QCOMPARE(dialog.FillItems(), 1);
            // The label takes the description that was received, here empty, and not the stored
            // name Παλιός.
            QCOMPARE(dialog.Tree->topLevelItem(0)->text(0), u"[Πελάτης] "_s);
            dialog.cmdClearAll->click();
            // The answer has to be scripted before the click, because the message opens while the
            // click is being handled.
            messages.expect(MsgResult::Ok);
            dialog.cmdDelete->click();
            QVERIFY(messages.lastText().startsWith(u"Δεν έχετε επιλέξει αντικείμενα για διαγραφή."_s));
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 1);
            dialog.cmdSelectAll->click();
            dialog.cmdDelete->click();
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 0);
        }
        // Sync mode: nothing is queued back for partners.
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_removed"_s).toInt(), 0);
        // Three rows went in and one is left, so more than the single listed deletion has been
        // cleared.
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_get"_s).toInt(), 1);
    }
};

QTEST_MAIN(tst_SyncWindows)
#include "tst_syncwindows.moc"
