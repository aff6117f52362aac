/*
 * Checks that the type catalogue's cache, its tables and its outgoing queues stay in step through
 * local edits, removals, other stations' notices, web posting and records from partners. Most
 * tests change something through TypeList, then compare the cached objects, the rows in dbMain,
 * the queues in dbUser and the fixture's log. In the log, kind 11 is a type and 12 a field, and
 * actions 1, 2 and 3 are add, change and delete. Posting states follow another scale: 1 to add, 2
 * to update, 4 published.
 */
#include "TypeFixture.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "support/ReadLock.h"
#include "support/ScriptedMessages.h"

#include <QTest>

// The type catalogue: cache, writes with their notices, journal and events, web chunks and
// replies, and types received from partners.
class tst_TypeCatalogue : public QObject
{
    Q_OBJECT

private:
    // Builds a partner's record of a type. The parent is named by its uid, since ids differ
    // between offices, and is empty for a category; update is a stamp in the same digits as the
    // fixture's, and fields is a run of fieldRecord results, or empty when the record says nothing
    // about fields.
    static QString typeRecord(const QString& name, const QString& parent, qint64 update, const QString& fields,
                              int postAction = 4)
    {
        return MakeXMLElement(u"name"_qs, name) + MakeXMLElement(u"parent"_qs, parent) + MakeXMLElement(u"isstatic"_qs, 0)
            + MakeXMLElement(u"postaction"_qs, postAction) + MakeXMLElement(u"order"_qs, 3)
            + MakeXMLElement(u"update"_qs, update) + MakeXMLElement(u"fields"_qs, fields);
    }
    // The fixed values are ones receivedTypes looks for: ftype 6 arrives as FieldSingle, fstatic 1
    // as a static field, and fprint 0 as one that is not printed.
    static QString fieldRecord(const QString& uid, qint64 update, const QString& caption)
    {
        return MakeXMLElement(u"field"_qs, MakeXMLElement(u"fuid"_qs, uid) + MakeXMLElement(u"fcaption"_qs, caption)
                                               + MakeXMLElement(u"ftype"_qs, 6) + MakeXMLElement(u"fstatic"_qs, 1)
                                               + MakeXMLElement(u"fdef"_qs, QString()) + MakeXMLElement(u"forder"_qs, 2)
                                               + MakeXMLElement(u"faction"_qs, 1) + MakeXMLElement(u"fweb"_qs, 1)
                                               + MakeXMLElement(u"fprint"_qs, 0) + MakeXMLElement(u"fupdate"_qs, update));
    }
    // Puts a record in the queue of received items, as waiting to be handled. SyncUpdate is given
    // the contents directly, so the row's own data can be a dummy; what matters is whether the row
    // is still there afterwards.
    static void queueReceived(const QString& uid)
    {
        dbUser->Execute(u"INSERT INTO sync_get (obj_uid, obj_type, obj_action, obj_data, st_id) VALUES(?, 11, 2, 'x', 1)"_qs, {uid});
    }
    // 0 means the record was consumed, 1 that it stays for another try.
    static int waiting(const QString& uid)
    {
        return dbUser->Scalar(u"SELECT COUNT(*) FROM sync_get WHERE obj_uid=?"_qs, {uid}).toInt();
    }

private slots:
    void loadsTheBuiltInCatalogueInOrder()
    {
        TypeFixture f;
        QCOMPARE(TypeList().ListCount(), 10);
        // With an id, the count is of the types under that category: three under category 1.
        QCOMPARE(TypeList().ListCount(1), 3);
        // A number asks by one-based position and a string such as "ID2" by key; among the
        // built-in types looked up here the two agree.
        QCOMPARE(TypeList().List(2)->TypeName(), u"Διαμέρισμα"_qs);
        QCOMPARE(TypeList().FullPath(2), u"Κατοικία \u203A Διαμέρισμα"_qs);
        QCOMPARE(TypeList().FullPath(1), u"Κατοικία"_qs);
        QCOMPARE(TypeList().FullPath(0), QString());
        // Neither name has an English text, so both sides are empty and the separator alone
        // remains.
        QCOMPARE(TypeList().FullPath(2, u"UK"_qs), u" \u203A "_qs);
        QVERIFY(!TypeList().List(u"ID999"_qs));
        // Counted again because looking up an unknown key must not add an entry for it.
        QCOMPARE(TypeList().ListCount(), 10);
        // Positions begin at 1, so 0 gives null, not the first type.
        QVERIFY(!TypeList().List(0));
        QCOMPARE(TypeList().FullPath(999), QString());
    }

    void updateTypeOrdersNoticeJournalAndEvent()
    {
        TypeFixture f;
        auto item = TypeItemPtr::create();
        item->NameTags = u"<GR>Αποθήκη</GR>"_qs;
        // Set on purpose to a state a new item cannot have: storing it must bring it back to Add.
        item->PostAction = PostState::Published;
        // The key is made from the id, and an item not yet stored has id 0. A key taken before the
        // store therefore does not find the item afterwards.
        QVERIFY(item->Key() == u"ID0"_qs);
        TypeList().UpdateType(item);
        const QString id = QString::number(item->ID);
        // Notice first, then journal, then event. The order is part of the contract, so the three
        // are compared as one list.
        QCOMPARE(f.log, QStringList({u"Notify 11 "_qs + id + u" 1"_qs, u"Log "_qs + id + u" 11 1"_qs, u"Changed "_qs + id + u" 1"_qs}));
        QCOMPARE(item->PostAction, PostState::Add);
        QCOMPARE(item->LastUpdate, TypeFixture::Stamp);
        // The list appends the very object it was given, not a copy, so later changes through item
        // are changes to the cache.
        QCOMPARE(TypeList().List(TypeList().ListCount()), item);
        // A plain store writes mode 0; compare the mode 2 of the edit test, which passes true as
        // second argument.
        QCOMPARE(f.value(u"SELECT update_mode FROM types WHERE type_id=?"_qs, {item->ID}).toInt(), 0);
    }

    void editKeepsOrderAndMovesPublishedToUpdate_data()
    {
        // Only a published type changes state on an edit, from 4 to 2, so that it is posted again.
        // One still waiting to be added stays at 1, because the web does not have it yet.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("after");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("4") << 4 << 2;
    }
    void editKeepsOrderAndMovesPublishedToUpdate()
    {
        QFETCH(int, stored);
        QFETCH(int, after);
        TypeFixture f;
        auto cached = TypeList().List(u"ID3"_qs);
        cached->PostAction = PostStateOf(stored);
        // A copy stored through the list reaches the cached object.
        auto copy = TypeItemPtr::create();
        // The id marks the copy as an existing type; with 0 it would be stored as a new one.
        copy->ID = 3;
        copy->UID = cached->UID;
        copy->NameTags = u"<GR>Μονοκατοικία</GR><UK>House</UK>"_qs;
        copy->parentID = 1;
        copy->IsStatic = true;
        copy->PostAction = PostStateOf(stored);
        TypeList().UpdateType(copy, true);
        // Read from the cached object, not from the copy that was passed in.
        QCOMPARE(StoredPost(cached->PostAction), after);
        QCOMPARE(cached->TypeName(u"UK"_qs), u"House"_qs);
        QCOMPARE(f.value(u"SELECT type_postaction FROM types WHERE type_id=3"_qs).toInt(), after);
        // The copy was given no order, yet the row keeps its 3: an edit leaves the stored order
        // alone.
        QCOMPARE(f.value(u"SELECT type_order FROM types WHERE type_id=3"_qs).toInt(), 3);
        // The mode that comes with the true passed to UpdateType.
        QCOMPARE(f.value(u"SELECT update_mode FROM types WHERE type_id=3"_qs).toInt(), 2);
        QCOMPARE(f.log.last(), u"Changed 3 2"_qs);
    }

    void removeCategoryRemovesItsTypesInOrder()
    {
        TypeFixture f;
        // On for the sync_removed checks at the end, and switched off again right after the
        // removal, because the fixture does not reset it.
        settings().HasWorkgroup = true;
        // The quotation marks in the name must reach the description in the removal queue
        // unchanged.
        auto category = f.addType(u"Γη \"Α\""_qs, 0, 4);
        auto first = f.addType(u"Χωράφι"_qs, category->ID, 1);
        auto second = f.addType(u"Νησί"_qs, category->ID, 2);
        auto field = f.addField(first, u"Εμβαδόν"_qs);
        f.log.clear();
        QStringList seenCached;
        // The handler looks the item up by key and uses it at once, so it also proves that a
        // removed type is still cached while its event is raised; a null here would crash.
        auto probe = connect(&TypeList(), &TypeCatalogue::Changed, [&seenCached](qint32 id, ChangeAction) {
            seenCached << QString::number(TypeList().List(u"ID"_qs + QString::number(id))->ID);
        });
        QVERIFY(TypeList().RemoveType(category->ID, false));
        // The handler refers to a list local to this test, so the connection must not live longer
        // than that.
        disconnect(probe);
        settings().HasWorkgroup = false;
        const QString c = QString::number(category->ID), a = QString::number(first->ID), b = QString::number(second->ID);
        // The types go before their category, and the field's entry falls within those of its own
        // type. All the events come last, after every journal entry and notice, so a listener
        // never hears of a removal that is only half done.
        QCOMPARE(f.log, QStringList({u"Log "_qs + a + u" 11 3"_qs, u"Log "_qs + QString::number(field->ID) + u" 12 3"_qs,
                                     u"Log "_qs + a + u" 11 2"_qs, u"Notify 11 "_qs + a + u" 3"_qs,
                                     u"Log "_qs + b + u" 11 3"_qs, u"Notify 11 "_qs + b + u" 3"_qs,
                                     u"Log "_qs + c + u" 11 3"_qs, u"Notify 11 "_qs + c + u" 3"_qs,
                                     u"Changed "_qs + a + u" 3"_qs, u"Changed "_qs + b + u" 3"_qs, u"Changed "_qs + c + u" 3"_qs}));
        QCOMPARE(seenCached, QStringList({a, b, c}));
        QCOMPARE(TypeList().ListCount(), 10);
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM types WHERE type_id IN (?, ?, ?)"_qs, {category->ID, first->ID, second->ID}).toInt(), 0);
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM type_fields WHERE field_id=?"_qs, {field->ID}).toInt(), 0);
        // Never posted (1) is not queued; the category (4) and the type at 2 are.
        QCOMPARE(f.userValue(u"SELECT COUNT(*) FROM removed_items WHERE item_type=6"_qs).toInt(), 2);
        QCOMPARE(f.userValue(u"SELECT item_desc FROM sync_removed WHERE item_id=?"_qs, {category->ID}).toString(), u"Γη \"Α\""_qs);
        // Three rows where the web's queue has two: the posting state does not keep a removal from
        // the partners.
        QCOMPARE(f.userValue(u"SELECT COUNT(*) FROM sync_removed"_qs).toInt(), 3);
    }

    void removeCategoryIsSetWiseAndAllOrNothing_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("committed") << false;
        QTest::newRow("commit refused by a reader") << true;
    }

    // A category with many fields and values goes in a few statements; a refused commit keeps the
    // rows, the queues and the catalogue.
    void removeCategoryIsSetWiseAndAllOrNothing()
    {
        QFETCH(bool, refused);
        TypeFixture f;
        auto category = f.addType(u"Γη"_qs, 0, 4);
        QList<TypeItemPtr> types;
        // Two types of ten fields each, so 20 fields and, with three estates, 60 values to remove.
        for (int t = 0; t < 2; ++t)
            types << f.addType(u"Είδος %1"_qs.arg(t), category->ID, 2);
        for (const TypeItemPtr& type : types)
            for (int i = 0; i < 10; ++i)
                f.addField(type, u"Πεδίο %1"_qs.arg(i))->PostAction = PostState::Published;
        // The loop above set the state on the objects alone; this brings the rows into line with
        // them.
        dbMain->Execute(u"UPDATE type_fields SET field_postaction=4"_qs);
        // Three estates' values for each field.
        dbMain->Execute(u"INSERT INTO type_values (field_id, type_id, estate_id, field_value) "
                        "SELECT field_id, type_id, estate, 'x' FROM type_fields, "
                        "(SELECT 1 AS estate UNION SELECT 2 UNION SELECT 3) AS estates"_qs);
        // A type outside the category, with one field and one value. They must survive, which
        // shows that the wide deletes are bound to the category.
        auto kept = f.addType(u"Άλλο"_qs);
        f.addField(kept, u"Εμβαδόν"_qs);
        dbMain->Execute(u"INSERT INTO type_values (field_id, type_id, estate_id, field_value) "
                        "SELECT field_id, type_id, 9, 'y' FROM type_fields WHERE type_id=?"_qs, {kept->ID});
        // Fourteen at this point: the ten built in, the category, its two types and the one to
        // keep.
        const int typesBefore = TypeList().ListCount();
        const int fieldsBefore = f.value(u"SELECT COUNT(*) FROM type_fields"_qs).toInt();
        const int valuesBefore = f.value(u"SELECT COUNT(*) FROM type_values"_qs).toInt();

        std::unique_ptr<ReadLock> reader;
        // The reader holds its lock while RemoveType commits, so the commit is refused; the short
        // timeout keeps the wait brief.
        if (refused) {
            dbMain->SetBusyTimeout(50);
            reader = std::make_unique<ReadLock>(dbMain->Path());
            QVERIFY(reader->held());
        }
        const qint64 statements = dbMain->StatementCount();
        bool failed = false;
        try {
            TypeList().RemoveType(category->ID, false);
        } catch (const DatabaseError&) {
            failed = true;
        }
        // Read at once, before the queries of the checks add to the counter.
        const qint64 used = dbMain->StatementCount() - statements;
        // Lets the reader go before any check runs; when nothing was refused the pointer is empty
        // and this does nothing.
        reader.reset();
        dbMain->SetBusyTimeout(10000);
        QCOMPARE(failed, refused);
        if (refused) {
            QCOMPARE(TypeList().ListCount(), typesBefore);
            QCOMPARE(f.value(u"SELECT COUNT(*) FROM types WHERE type_id=?"_qs, {category->ID}).toInt(), 1);
            QCOMPARE(f.value(u"SELECT COUNT(*) FROM type_fields"_qs).toInt(), fieldsBefore);
            QCOMPARE(f.value(u"SELECT COUNT(*) FROM type_values"_qs).toInt(), valuesBefore);
            // The queue is in the other database, dbUser, and must be undone together with dbMain;
            // otherwise the web would be told to drop types that still exist.
            QCOMPARE(f.userValue(u"SELECT COUNT(*) FROM removed_items"_qs).toInt(), 0);
            // The objects are untouched too: the cached type still has its ten fields after the
            // refusal.
            QCOMPARE(TypeList().List(u"ID"_qs + QString::number(types.first()->ID))->FieldCount(), 10);
            return;
        }
        // Removing 3 types, 20 fields and 60 values row by row would take more than 80 statements,
        // so a limit of 20 fails as soon as the work grows with the rows.
        QVERIFY2(used < 20, qPrintable(QString::number(used)));
        QCOMPARE(TypeList().ListCount(), typesBefore - 3);
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM types"_qs).toInt(), typesBefore - 3);
        // The kept type's field, the one survivor of 21.
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM type_fields"_qs).toInt(), 1);
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM type_values"_qs).toInt(), 1);
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM type_values WHERE type_id<>?"_qs, {kept->ID}).toInt(), 0);
        // All three count here, the category at state 4 and the types at 2, as none is in state 1;
        // the 20 published fields follow under item type 7.
        QCOMPARE(f.userValue(u"SELECT COUNT(*) FROM removed_items WHERE item_type=6"_qs).toInt(), 3);
        QCOMPARE(f.userValue(u"SELECT COUNT(*) FROM removed_items WHERE item_type=7"_qs).toInt(), 20);
        // After a committed removal even an object still held by a caller has lost its fields,
        // unlike after the refusal above.
        QCOMPARE(types.first()->FieldCount(), 0);
    }

    void receivedDeletionOfATypeInUseIsRefused()
    {
        TypeFixture f;
        ScriptedMessages msgs;
        auto category = f.addType(u"Γη"_qs);
        auto type = f.addType(u"Χωράφι"_qs, category->ID);
        // The request names the type, while the removal is asked for its category: use of any type
        // below is enough to stop it.
        dbMain->Execute(u"INSERT INTO requests (req_type1) VALUES(?)"_qs, {type->ID});
        msgs.expect(MsgResult::Ok);
        // True marks the deletion as received from a partner. Being in use, the category stays and
        // the call returns false after telling the user.
        QVERIFY(!TypeList().RemoveType(category->ID, true));
        QCOMPARE(msgs.shown().first().title, u"Διαγραφή Είδους"_qs);
        QVERIFY(msgs.lastText().startsWith(u"Η διαγραφή του είδους  \"Γη\" δεν είναι δυνατή.\n"_qs));
        // The ten built in plus the two added here; nothing left the list.
        QCOMPARE(TypeList().ListCount(), 12);
        settings().HasWorkgroup = true;
        dbMain->Execute(u"DELETE FROM requests"_qs);
        QVERIFY(TypeList().RemoveType(category->ID, true));
        settings().HasWorkgroup = false;
        // Empty even with the workgroup on: a deletion that came from a partner is not queued to
        // go out to partners again.
        QCOMPARE(f.userValue(u"SELECT COUNT(*) FROM sync_removed"_qs).toInt(), 0);
    }

    void usageCounts()
    {
        TypeFixture f;
        auto category = f.addType(u"Γη"_qs);
        auto a = f.addType(u"Χωράφι"_qs, category->ID);
        auto b = f.addType(u"Νησί"_qs, category->ID);
        for (int i = 0; i < 3; ++i)
            dbMain->Execute(u"INSERT INTO estates (est_type) VALUES(?)"_qs, {a->ID});
        for (int i = 0; i < 4; ++i)
            dbMain->Execute(u"INSERT INTO estates (est_type) VALUES(?)"_qs, {b->ID});
        dbMain->Execute(u"INSERT INTO requests (req_type1, req_type2) VALUES(?, ?)"_qs, {category->ID, a->ID});
        // A category counts the estates of the types below it: 3 + 4 = 7.
        QCOMPARE(category->dbCountEstates(), 7);
        QCOMPARE(a->dbCountEstates(), 3);
        QCOMPARE(f.addType(u"Κενό"_qs)->dbCountEstates(), 0);
        // One request, counted twice: it names the category in its first type and one of the
        // category's types in its second.
        QCOMPARE(category->dbCountRequests(), 2);
    }

    void remoteUpdates()
    {
        TypeFixture f;
        TypeList().RemoteUpdate(5, ChangeAction::Changed);   // unchanged row: still raised
        // Written straight to the table, as another station would, so the cache learns of it only
        // through RemoteUpdate.
        dbMain->Execute(u"INSERT INTO types (type_uid, type_name, type_parentid, type_isstatic, type_postaction) "
                        "VALUES('AB000000000000000000000000000001', '<GR>Νέο</GR>', 5, 0, 1)"_qs);
        const qint32 id = qint32(dbMain->LastInsertId());
        // Announced as a change, but the id is not cached yet, so the row is loaded, appended, and
        // raised as an add.
        TypeList().RemoteUpdate(id, ChangeAction::Changed);
        QCOMPARE(TypeList().List(TypeList().ListCount())->UID, u"AB000000000000000000000000000001"_qs);
        dbMain->Execute(u"DELETE FROM types WHERE type_id=?"_qs, {id});
        // The row is gone by now. A change notice does not drop the cached type, so its path still
        // resolves; it takes the Deleted notice to remove it.
        TypeList().RemoteUpdate(id, ChangeAction::Changed);
        QCOMPARE(TypeList().FullPath(id), u"Επαγγελματικό \u203A Νέο"_qs);
        TypeList().RemoteUpdate(id, ChangeAction::Deleted);
        // The second deletion finds nothing to remove but still raises its event, hence the two
        // closing lines with action 3 in the log.
        TypeList().RemoteUpdate(id, ChangeAction::Deleted);
        QCOMPARE(TypeList().ListCount(), 10);
        const QString i = QString::number(id);
        QCOMPARE(f.log, QStringList({u"Changed 5 2"_qs, u"Changed "_qs + i + u" 1"_qs, u"Changed "_qs + i + u" 2"_qs,
                                     u"Changed "_qs + i + u" 3"_qs, u"Changed "_qs + i + u" 3"_qs}));
    }

    void chunksToPost()
    {
        TypeFixture f;
        auto type = f.addType(u"Σπίτι & κήπος"_qs, 0, 1);
        // Changed on the object and never stored, yet the chunk has it: what is posted comes from
        // the cache, not from the rows.
        type->NameTags += u"<UK>House</UK>"_qs;
        auto number = f.addField(type, u"Εμβαδόν"_qs, FieldSingle);
        auto published = f.addField(type, u"Θέα"_qs, FieldYesNo);
        published->PostAction = PostState::Published;
        // Not a web field, so it is missing from the chunks although it too is new.
        f.addField(type, u"Σημείωση"_qs, FieldText, false);
        auto yesNo = f.addField(type, u"Αποθήκη"_qs, FieldYesNo);
        yesNo->PostAction = PostState::Update;
        // The built-in types are marked published, which leaves the new one as the only type to
        // post.
        for (int i = 1; i <= 10; ++i)
            TypeList().List(i)->PostAction = PostState::Published;
        const QString t = QString::number(type->ID);
        // The type's own chunk comes before those of its fields. Language ids follow the order of
        // the codes, GR 1 and UK 2, with an empty text where a translation is missing; the
        // ampersand is escaped, and the ftype numbers are 1 for a single and 2 for a yes/no.
        const QString expected =
            u"<chunk><table>types</table><action>add</action><data><id>"_qs + t
            + u"</id><name><lang><id>1</id><text>Σπίτι &amp; κήπος</text></lang><lang><id>2</id><text>House</text></lang></name>"
              "<parent>0</parent><order>0</order></data></chunk>"_qs
            + u"<chunk><table>type_fields_def</table><action>add</action><data><id>"_qs + QString::number(number->ID)
            + u"</id><name><lang><id>1</id><text>Εμβαδόν</text></lang><lang><id>2</id><text></text></lang></name><parent>"_qs + t
            + u"</parent><ftype>1</ftype></data></chunk>"_qs
            + u"<chunk><table>type_fields_def</table><action>update</action><data><id>"_qs + QString::number(yesNo->ID)
            + u"</id><name><lang><id>1</id><text>Αποθήκη</text></lang><lang><id>2</id><text></text></lang></name><parent>"_qs + t
            + u"</parent><ftype>2</ftype></data></chunk>"_qs;
        QCOMPARE(TypeList().GetItemsToPost(), expected);
        // Empty while the type itself is waiting, because its fields travel with it; once the type
        // is published they come from here instead. Each field is thus posted by one of the two
        // calls, never both.
        QCOMPARE(TypeList().GetFieldsToPost(), QString());
        type->PostAction = PostState::Published;
        QCOMPARE(TypeList().GetItemsToPost(), QString());
        QVERIFY(TypeList().GetFieldsToPost().startsWith(u"<chunk><table>type_fields_def</table><action>add</action><data><id>"_qs
                                                          + QString::number(number->ID)));
    }

    void updatePostedReplies()
    {
        TypeFixture f;
        auto type = f.addType(u"Αποθήκη"_qs);
        auto field = f.addField(type, u"Εμβαδόν"_qs);
        auto failed = f.addType(u"Άλλο"_qs);
        // One answer of the web service; error 0 means the item was accepted.
        auto result = [](const QString& table, int error, qint32 id) {
            return MakeXMLElement(u"result"_qs, MakeXMLElement(u"table"_qs, table) + MakeXMLElement(u"error"_qs, error)
                                                    + MakeXMLElement(u"id"_qs, id));
        };
        // Answers for other tables are passed over and do not count as failures, even the one with
        // an error and this type's id.
        QVERIFY(TypeList().UpdatePosted(result(u"scopes"_qs, 1, type->ID) + result(u"cities"_qs, 0, 3)));
        QCOMPARE(type->PostAction, PostState::Add);
        // Ages the stamp in the row alone, so that the fresh one written for an accepted type can
        // be seen.
        dbMain->Execute(u"UPDATE types SET last_update=5 WHERE type_id=?"_qs, {type->ID});
        const qint64 cachedStamp = type->LastUpdate;
        // A mixed batch: an accepted type, an answer with id 0, an accepted field and a refused
        // type. The result is false, yet the accepted ones are marked published; one bad answer
        // does not hold back the others.
        QVERIFY(!TypeList().UpdatePosted(result(u"types"_qs, 0, type->ID) + result(u"types"_qs, 0, 0)
                                         + result(u"type_fields_def"_qs, 0, field->ID) + result(u"types"_qs, 3, failed->ID)));
        QCOMPARE(type->PostAction, PostState::Published);
        QCOMPARE(field->PostAction, PostState::Published);
        QCOMPARE(failed->PostAction, PostState::Add);
        QCOMPARE(type->LastUpdate, cachedStamp);
        QCOMPARE(f.value(u"SELECT last_update FROM types WHERE type_id=?"_qs, {type->ID}).toLongLong(), TypeFixture::Stamp);
        QCOMPARE(f.value(u"SELECT field_postaction FROM type_fields WHERE field_id=?"_qs, {field->ID}).toInt(), 4);
        // The refused type keeps state 1 in the row as well, so it is offered again at the next
        // posting.
        QCOMPARE(f.value(u"SELECT type_postaction FROM types WHERE type_id=?"_qs, {failed->ID}).toInt(), 1);
    }

    void receivedTypes()
    {
        TypeFixture f;
        ScriptedMessages msgs;
        const QString catUid = u"C0000000000000000000000000000001"_qs;
        const QString typeUid = u"D0000000000000000000000000000002"_qs;
        const QString fieldUid = u"E0000000000000000000000000000003"_qs;

        // A new category with stamp 0 is added, state 1.
        queueReceived(catUid);
        // The record says postaction 4, but the new category gets state 1: the partner's posting
        // state is not taken over, since this office has not posted it.
        TypeList().SyncUpdate(catUid, ChangeAction::Added, typeRecord(u"<GR>Νησιά</GR>"_qs, QString(), 0, QString()));
        QCOMPARE(waiting(catUid), 0);
        const auto category = TypeList().List(TypeList().ListCount());
        QCOMPARE(category->UID, catUid);
        QCOMPARE(category->PostAction, PostState::Add);
        // Mode 2, where a type stored locally with the plain call gets 0.
        QCOMPARE(f.value(u"SELECT update_mode FROM types WHERE type_id=?"_qs, {category->ID}).toInt(), 2);

        // A type under it with one field.
        queueReceived(typeUid);
        TypeList().SyncUpdate(typeUid, ChangeAction::Added, typeRecord(u"<GR>Νησίδα</GR>"_qs, catUid, 2401010000, fieldRecord(fieldUid, 2401010000, u"<GR>Ακτή</GR>"_qs)));
        const auto type = TypeList().List(TypeList().ListCount());
        // The parent's uid was resolved to this office's own id, so the category has to arrive
        // before its types.
        QCOMPARE(type->parentID, category->ID);
        // The partner's stamp is kept instead of the local clock's, so that later records are
        // compared with the time of the edit they carry.
        QCOMPARE(type->LastUpdate, 2401010000);
        QCOMPARE(type->FieldCount(), 1);
        QCOMPARE(type->Fields(1)->FieldType, int(FieldSingle));
        QVERIFY(type->Fields(1)->IsStatic);
        QVERIFY(!type->Fields(1)->PrintField);

        // Equal stamp: the type is not rewritten, a newer field still is.
        dbMain->Execute(u"UPDATE types SET type_name='<GR>Τοπικό</GR>' WHERE type_id=?"_qs, {type->ID});
        f.log.clear();
        // Type and field are judged each by its own stamp: the type's equals the stored one and is
        // skipped, the field's 2402020000 is above 2401010000 and is taken.
        TypeList().SyncUpdate(typeUid, ChangeAction::Changed, typeRecord(u"<GR>Άλλο</GR>"_qs, catUid, 2401010000, fieldRecord(fieldUid, 2402020000, u"<GR>Παραλία</GR>"_qs)));
        QCOMPARE(f.value(u"SELECT type_name FROM types WHERE type_id=?"_qs, {type->ID}).toString(), u"<GR>Τοπικό</GR>"_qs);
        QCOMPARE(type->Fields(1)->Caption(), u"Παραλία"_qs);
        // A change to a field alone, within a type that was not rewritten, leaves no notice,
        // journal entry or event.
        QVERIFY(f.log.isEmpty());

        // A local field the partner lacks: No keeps it, Yes deletes it with its values.
        auto local = f.addField(type, u"Δικό μας"_qs);
        dbMain->Execute(u"INSERT INTO type_values VALUES(?, ?, 1, 'x')"_qs, {local->ID, type->ID});
        const QString newer = typeRecord(u"<GR>Νησίδα</GR>"_qs, catUid, 2403010000, fieldRecord(fieldUid, 2402020000, u"<GR>Παραλία</GR>"_qs));
        msgs.expect(MsgResult::No);
        TypeList().SyncUpdate(typeUid, ChangeAction::Changed, newer);
        QCOMPARE(msgs.lastText(), u"Το χαρακτηριστικό \"Δικό μας\" δέν υπάρχει στο είδος \"Νησίδα\" που παραλείφθηκε από τον συνεργάτη σας.\n"
                                  "Θέλετε να διαγράψετε αυτό το χαρακτηριστικό;"_qs);
        QCOMPARE(type->FieldCount(), 2);
        msgs.expect(MsgResult::Yes);
        // The very same record again: after a No the question returns with the next delivery, and
        // is not remembered as settled.
        TypeList().SyncUpdate(typeUid, ChangeAction::Changed, newer);
        QCOMPARE(type->FieldCount(), 1);
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM type_values WHERE field_id=?"_qs, {local->ID}).toInt(), 0);

        // No "fields" at all: nothing is touched.
        TypeList().SyncUpdate(typeUid, ChangeAction::Changed, typeRecord(u"<GR>Νησίδα</GR>"_qs, catUid, 2404010000, QString()));
        // An empty fields part is not read as a type without fields, so the remaining field stays
        // and no question is asked.
        QCOMPARE(type->FieldCount(), 1);
        QCOMPARE(msgs.count(), 2);
    }

    void receivedTypesCompareWithTheStoredRow()
    {
        TypeFixture f;
        ScriptedMessages msgs;
        // Another station stored a newer edit that this cache has not heard of: an older record
        // from partners, though newer than the cache, does not overwrite it.
        const TypeItemPtr cached = TypeList().List(u"ID9"_qs);
        const QString uid = cached->UID;
        // Changed behind the cache's back, so the stored stamp is 2405010000 while the cached one
        // is older. The record at 2404010000 lies between the two, which tells a comparison with
        // the row from one with the cache.
        dbMain->Execute(u"UPDATE types SET type_name='<GR>Σταθμού Β</GR>', last_update=2405010000 WHERE type_id=9"_qs);
        queueReceived(uid);
        TypeList().SyncUpdate(uid, ChangeAction::Changed, typeRecord(u"<GR>Συνεργάτη</GR>"_qs, QString(), 2404010000, QString()));
        // A record passed over as too old is still consumed; left in the queue, it would be tried
        // again for nothing.
        QCOMPARE(waiting(uid), 0);
        QCOMPARE(f.value(u"SELECT type_name FROM types WHERE type_id=9"_qs).toString(), u"<GR>Σταθμού Β</GR>"_qs);
        QVERIFY(cached->NameTags != u"<GR>Συνεργάτη</GR>"_qs);
        // A newer one does.
        TypeList().SyncUpdate(uid, ChangeAction::Changed, typeRecord(u"<GR>Συνεργάτη</GR>"_qs, QString(), 2406010000, QString()));
        QCOMPARE(f.value(u"SELECT type_name FROM types WHERE type_id=9"_qs).toString(), u"<GR>Συνεργάτη</GR>"_qs);
        QCOMPARE(cached->NameTags, u"<GR>Συνεργάτη</GR>"_qs);

        // A row stored by another station but not yet cached here is not added a second time.
        const QString other = u"F0000000000000000000000000000004"_qs;
        // The row exists but the cache does not know its uid, so a check against the cache alone
        // would take the record for a new type.
        dbMain->Execute(u"INSERT INTO types (type_uid, type_name, type_parentid, type_isstatic, type_postaction, type_order, "
                        "last_update, update_mode) VALUES (?, '<GR>Σταθμού Β</GR>', 0, 0, 1, 20, 2405010000, 0)"_qs,
                        {other});
        const int rows = f.value(u"SELECT COUNT(*) FROM types"_qs).toInt();
        TypeList().SyncUpdate(other, ChangeAction::Added, typeRecord(u"<GR>Συνεργάτη</GR>"_qs, QString(), 2404010000, QString()));
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM types"_qs).toInt(), rows);
        QCOMPARE(f.value(u"SELECT type_name FROM types WHERE type_uid=?"_qs, {other}).toString(), u"<GR>Σταθμού Β</GR>"_qs);
        // Positions start at 1, so above 0 means found: handling the record also brought the other
        // station's row into the cache, under its stored name.
        const int pos = TypeList().GetIndexByUID(other);
        QVERIFY(pos > 0);
        QCOMPARE(TypeList().List(pos)->TypeName(), u"Σταθμού Β"_qs);
        QCOMPARE(msgs.count(), 0);
    }

    void receivedTypeErrors()
    {
        TypeFixture f;
        ScriptedMessages msgs;
        // An unknown category keeps the record for another try.
        const QString uid = u"F0000000000000000000000000000004"_qs;
        queueReceived(uid);
        msgs.expect(MsgResult::Ok);
        // The parent uid belongs to no known type. The user is told, nothing is added, and the
        // record waits, as its category may yet arrive.
        TypeList().SyncUpdate(uid, ChangeAction::Added, typeRecord(u"<GR>Χ</GR>"_qs, u"A0000000000000000000000000000009"_qs, 5, QString()));
        const QStringList lines = msgs.lastText().split(u'\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], u"Παρουσιάστηκε κάποιο σφάλμα κατά την καταχώρηση στοιχείων είδους από την παραλαβή."_qs);
        QCOMPARE(lines[1], u"Κωδικός αντικειμένου: "_qs + uid);
        QVERIFY(lines[2].startsWith(u"Αρ. σφάλματος: "_qs));
        QVERIFY(lines[4].startsWith(u"Πηγή σφάλματος: "_qs));
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
        QCOMPARE(waiting(uid), 1);
        QCOMPARE(TypeList().ListCount(), 10);

        // An injected uid is refused once, and consumes only its own row.
        const QString injected = u"x\" OR \"1\"=\"1"_qs;
        queueReceived(injected);
        // A uid spelled like the queue's own column; its row must stay when the one above is
        // consumed.
        queueReceived(u"obj_uid"_qs);
        msgs.expect(MsgResult::Ok);
        TypeList().SyncUpdate(injected, ChangeAction::Added, typeRecord(u"<GR>Χ</GR>"_qs, QString(), 5, QString()));
        QCOMPARE(waiting(injected), 0);
        QCOMPARE(waiting(u"obj_uid"_qs), 1);
        QCOMPARE(waiting(uid), 1);
        QCOMPARE(TypeList().ListCount(), 10);
        QCOMPARE(msgs.count(), 2);

        // A category under one of its own types, or a type under itself, is refused once and consumed:
        // stored, it could never be removed.
        const QString category = f.value(u"SELECT type_uid FROM types WHERE type_id=1"_qs).toString();
        const QString flat = f.value(u"SELECT type_uid FROM types WHERE type_id=2"_qs).toString();
        for (const auto& [received, parent] : {std::pair{category, flat}, std::pair{flat, flat}}) {
            queueReceived(received);
            msgs.expect(MsgResult::Ok);
            // The stamp is later than any other in use, so the record is refused for its parent
            // and not for its age.
            TypeList().SyncUpdate(received, ChangeAction::Changed, typeRecord(u"<GR>Βρόχος</GR>"_qs, parent, 9912310000, QString()));
            // Consumed, unlike the record with the unknown category: waiting cannot mend a loop.
            QCOMPARE(waiting(received), 0);
        }
        // One message for the unknown category, one for the odd uid and one for each loop.
        QCOMPARE(msgs.count(), 4);
        QCOMPARE(f.value(u"SELECT type_parentid FROM types WHERE type_id=1"_qs).toInt(), 0);
        QCOMPARE(f.value(u"SELECT type_parentid FROM types WHERE type_id=2"_qs).toInt(), 1);
        // The cached parents are checked as well as the rows: a loop left in memory alone would
        // still upset the paths and removals that follow them.
        QCOMPARE(TypeList().List(u"ID1"_qs)->parentID, 0);
        QCOMPARE(TypeList().FullPath(2), u"Κατοικία \u203A Διαμέρισμα"_qs);
    }
};

QTEST_MAIN(tst_TypeCatalogue)
#include "tst_typecatalogue.moc"
