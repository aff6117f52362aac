/*
 * Tests the shared scope catalogue on fresh databases: what it caches, what it writes and which
 * events it raises. Each test starts from two scopes, IDs 1 and 2, and drives the catalogue
 * through local edits, other stations' notices, the web post with its reply, or records received
 * by sync. Results are read back by SQL from dbMain, which holds the scopes and notices, and from
 * dbUser, which holds the removal and sync queues. The catalogue outlives each test, so init loads
 * it once the databases exist and cleanup empties it.
 */
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QSignalSpy>
#include <QTest>

class tst_ScopeList : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> folder;

private slots:
    void init()
    {
        // The folder comes first, as the insert and both loads below work on its databases.
        folder = std::make_unique<TestFolder>();
        dbMain->Execute(QStringLiteral("INSERT INTO languages (lang_id, lang_name, lang_font) VALUES ('UK', 'Αγγλικά', 0)"));
        LangList().InitLanguages();
        ScopeList().LoadScopes();
    }
    void cleanup()
    {
        ScopeList().Clear();
        folder.reset();
    }

    void namesAndMisses()
    {
        QCOMPARE(ScopeList().ListCount(), 2);
        // Positions run from 1 to ListCount(), so 0 is a miss. A miss gives null and leaves the
        // count as it was.
        QVERIFY(!ScopeList().List(0));
        QVERIFY(!ScopeList().List(QStringLiteral("ID9")));
        QCOMPARE(ScopeList().ListCount(), 2);
        ScopeItem item;
        item.NameTags = QStringLiteral("<GR>Πώληση</GR><UK>Sale</UK>");
        item.SetScopeName(QStringLiteral("Πώληση"));
        // Without a language the GR text is set. The rewritten tag goes to the end, so the order
        // changes though the text is the same.
        QCOMPARE(item.NameTags, QStringLiteral("<UK>Sale</UK><GR>Πώληση</GR>"));
        // An empty name takes the language's tag out altogether instead of leaving an empty one.
        item.SetScopeName(QString(), QStringLiteral("UK"));
        QCOMPARE(item.NameTags, QStringLiteral("<GR>Πώληση</GR>"));
    }

    void updateRaisesBeforeTheNotice()
    {
        QStringList log;
        // The handler counts the notice rows while the event runs, which shows whether they were
        // written before it.
        connect(&ScopeList(), &ScopeCatalogue::Changed, this, [&](qint32 id, ChangeAction action) {
            log << QStringLiteral("%1 %2 notices=%3").arg(id).arg(int(action))
                       .arg(dbMain->Scalar(QStringLiteral("SELECT count(*) FROM dbupdates WHERE obj_name=10")).toInt());
        });
        auto item = ScopeItemPtr::create();
        item->NameTags = QStringLiteral("<GR>Αντιπαροχή</GR>");
        ScopeList().Update(item);
        // Update gives the new item its ID, the next after 1 and 2, and puts this same object in
        // the cache.
        QCOMPARE(item->ID, 3);
        QCOMPARE(item->PostAction, PostState::Add);
        QVERIFY(ScopeList().List(QStringLiteral("ID3")) == item);
        const ScopeItemPtr sale = ScopeList().List(QStringLiteral("ID1"));
        sale->PostAction = PostState::Published;
        ScopeList().Update(sale);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT scope_postaction FROM scopes WHERE scope_id=1")).toInt(), 2);
        // The catalogue and this object both outlive the test, while the handler refers to the
        // local log, so the link must end here.
        disconnect(&ScopeList(), nullptr, this, nullptr);
        // The notice rows are written in the same transaction, so they are there when the event runs.
        QCOMPARE(log, (QStringList{"3 1 notices=1", "1 2 notices=2"}));
    }

    void removeClearsReferencesAndQueuesTheWebRemoval()
    {
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_id, est_scope) VALUES (1, 2), (2, 2)"));
        dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_postaction) VALUES (1, 4)"));
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_id, req_scope) VALUES (1, 2)"));
        ScopeList().List(QStringLiteral("ID2"))->PostAction = PostState::Published;
        QList<int> cachedWhenRaised;
        // The handler looks the item up by ID and dereferences it, so the event must come while
        // the removed scope is still cached.
        connect(&ScopeList(), &ScopeCatalogue::Changed, this,
                [&](qint32 id, ChangeAction) { cachedWhenRaised << ScopeList().List(QStringLiteral("ID") + QString::number(id))->ID; });
        ScopeList().Remove(2);
        disconnect(&ScopeList(), nullptr, this, nullptr);
        QCOMPARE(cachedWhenRaised, QList<int>{2});
        QCOMPARE(ScopeList().ListCount(), 1);
        // The sum covers both estates; one still pointing at scope 2 would make it 2.
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT sum(est_scope) FROM estates")).toInt(), 0);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT adv_postaction FROM est_advertise")).toInt(), 2);
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT req_scope FROM requests")).toInt(), 0);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT item_type FROM removed_items WHERE item_id=2")).toInt(), 5);
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_removed")).toInt(), 0);
        // A disposition never posted is not queued.
        ScopeList().List(QStringLiteral("ID1"))->PostAction = PostState::Add;
        ScopeList().Remove(1);
        // The single row is the one scope 2 left above; removing scope 1 added none.
        QCOMPARE(dbUser->Scalar(QStringLiteral("SELECT count(*) FROM removed_items")).toInt(), 1);
    }

    void remoteUpdateAndWeb()
    {
        QSignalSpy spy(&ScopeList(), &ScopeCatalogue::Changed);
        dbMain->Execute(QStringLiteral("INSERT INTO scopes (scope_id, scope_uid, scope_name, scope_postaction, scope_isstatic) "
                                       "VALUES (7, '0000000000000000000000000000000A', '<GR>Πώληση</GR><UK>Sale</UK>', 1, 0)"));
        ScopeList().RemoteUpdate(7, ChangeAction::Added);
        // Scope 8 has no row, so nothing joins the list, yet the event is still raised: three
        // items, two signals.
        ScopeList().RemoteUpdate(8, ChangeAction::Changed);
        QCOMPARE(ScopeList().ListCount(), 3);
        QCOMPARE(spy.size(), 2);
        // Neither of the first two scopes is now due for posting, which leaves scope 7 alone in
        // the chunk.
        ScopeList().List(1)->PostAction = PostState::Published;
        ScopeList().List(2)->PostAction = PostState::None;
        QCOMPARE(ScopeList().GetItemsToPost(),
                 QStringLiteral("<chunk><table>scopes</table><action>add</action><data><id>7</id><name><lang><id>1</id>"
                                "<text>Πώληση</text></lang><lang><id>2</id><text>Sale</text></lang></name></data></chunk>"));
        // The reply covers several tables. The error reported for types does not fail the scopes,
        // and scope 7 is no longer due afterwards.
        QVERIFY(ScopeList().UpdatePosted(QStringLiteral("<result><table>types</table><error>2</error></result>"
                                                        "<result><table>scopes</table><error>0</error><id>7</id></result>")));
        QCOMPARE(ScopeList().GetItemsToPost(), QString());
        QVERIFY(!ScopeList().UpdatePosted(QStringLiteral("<result><table>scopes</table><error>1</error><id>1</id></result>")));
    }

    void anOlderReceivedRecordNeverOverwritesANewerEdit()
    {
        // This has to be the uid the fresh database gives scope 1, since the queries below read
        // that row.
        const QString uid = QStringLiteral("50544A5D16BC42B9B7EE4BC24E183963");
        const QString older = QStringLiteral("<name><GR>Παλιό</GR></name><postaction>4</postaction><isstatic>1</isstatic>"
                                             "<type>1</type><update>%1</update>");
        ScriptedMessages msgs;
        // Another station's edit, heard through its notice: the cache takes the stamp with the name.
        dbMain->Execute(QStringLiteral("UPDATE scopes SET scope_name='<GR>Νεότερο</GR>', last_update=2503010000 WHERE scope_id=1"));
        ScopeList().RemoteUpdate(1, ChangeAction::Changed);
        QCOMPARE(ScopeList().List(QStringLiteral("ID1"))->LastUpdate, 2503010000);
        ScopeList().SyncUpdate(uid, ChangeAction::Changed, older.arg(2502010000LL));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT scope_name FROM scopes WHERE scope_id=1")).toString(),
                 QStringLiteral("<GR>Νεότερο</GR>"));
        // One not heard of yet: the stored row decides.
        dbMain->Execute(QStringLiteral("UPDATE scopes SET scope_name='<GR>Νεότατο</GR>', last_update=2505010000 WHERE scope_id=1"));
        // The stamp 2504010000 is newer than the cached 2503010000 but older than the row's
        // 2505010000, so a check against the cache alone would let the record through.
        ScopeList().SyncUpdate(uid, ChangeAction::Changed, older.arg(2504010000LL));
        QCOMPARE(dbMain->Scalar(QStringLiteral("SELECT scope_name FROM scopes WHERE scope_id=1")).toString(),
                 QStringLiteral("<GR>Νεότατο</GR>"));
        // An older record is passed over silently, with no message to the user.
        QCOMPARE(msgs.count(), 0);
    }

    void syncUpdate()
    {
        const QString uid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        const QString rec = QStringLiteral("<name><GR>Ανταλλαγή</GR></name><postaction>4</postaction><isstatic>1</isstatic>"
                                           "<type>%1</type><update>%2</update>");
        auto pending = [&] { return dbUser->Scalar(QStringLiteral("SELECT count(*) FROM sync_get WHERE obj_type=10")).toInt(); };
        auto queue = [&](const QString& u) {
            dbUser->Execute(QStringLiteral("INSERT INTO sync_get (obj_uid, obj_type, obj_action) VALUES (?, 10, 1)"), {u});
        };
        ScriptedMessages msgs;
        queue(uid);
        ScopeList().SyncUpdate(uid, ChangeAction::Added, rec.arg(3).arg(0));
        QCOMPARE(pending(), 0);
        // A new item is appended, so the last position holds it.
        const ScopeItemPtr added = ScopeList().List(ScopeList().ListCount());
        QCOMPARE(added->UID, uid);
        // The record carries postaction 4, but a scope new to this station starts as Add.
        QCOMPARE(added->PostAction, PostState::Add);
        QVERIFY(added->IsStatic);
        QCOMPARE(added->objType, quint8(3));
        // Equal stamp: consumed, not applied.
        queue(uid);
        ScopeList().SyncUpdate(uid, ChangeAction::Added, QStringLiteral("<name><GR>Άλλο</GR></name><update>0</update>"));
        QCOMPARE(pending(), 0);
        QCOMPARE(added->ScopeName(), QStringLiteral("Ανταλλαγή"));
        // A type beyond a byte fails with the warning and the record waits.
        queue(uid);
        msgs.expect(MsgResult::Ok);
        // The stamp is newer than the stored 0, so the record is not passed over as old and its
        // type 300, above the 255 a quint8 holds, is what fails.
        ScopeList().SyncUpdate(uid, ChangeAction::Added, rec.arg(300).arg(2501010000LL));
        QCOMPARE(msgs.lastText().split(u'\n').size(), 5);
        QCOMPARE(pending(), 1);
        // An injected uid touches no other row and is consumed.
        const QString evil = QStringLiteral("x\" OR \"1\"=\"1");
        queue(evil);
        msgs.expect(MsgResult::Ok);
        ScopeList().SyncUpdate(evil, ChangeAction::Added, rec.arg(1).arg(1));
        // Two records were waiting; this one is consumed and the failed type 300 record remains.
        QCOMPARE(pending(), 1);
        // The two scopes from the start and the one added above.
        QCOMPARE(ScopeList().ListCount(), 3);
    }
};

QTEST_MAIN(tst_ScopeList)
#include "tst_scopelist.moc"
