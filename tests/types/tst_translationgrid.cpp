/*
 * Edits names in the language grid and follows each edit to the stored row and to the catalogue's
 * cached record. A test picks a group, moves to a cell, puts text in the one shared edit box, and
 * saves by SaveRow, by moving to another row or by closing the window. Column 0 is the Greek name
 * and column 1 the English one. The refusal and removal tests run once for each of three
 * catalogues, with alpha supplying the item and the table and column names.
 */
#include "TypeFixture.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "support/ReadLock.h"
#include "support/ScriptedMessages.h"
#include "types/ItemLanguagesDialog.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <functional>

// The translation grid on the property types and their fields.
class tst_TranslationGrid : public QObject
{
    Q_OBJECT

private:
    // A location, a disposition and a type, each named "Άλφα" so it heads the grid of its group;
    // returns the cached name record of the group's item.
    struct Named
    {
        std::function<QString()> cachedTags;   // the name the catalogue now holds for the item
        std::function<QString()> heldTags;     // the name on the record the cache held before
        qint32 id = 0;
        QString table, idColumn, nameColumn;
    };
    // Takes the number that ChooseGroup takes: 0 locations, 1 scopes, 2 types. It loads the first
    // two lists itself but relies on a living TypeFixture for the databases and the type list.
    static Named alpha(int group)
    {
        const QString tags = u"<GR>Άλφα</GR>"_qs;
        if (group == 0) {
            LocList().LoadLocations();
            auto loc = LocItemPtr::create();
            loc->NameTags = tags;
            LocList().Update(loc);
            // Fetched from the list after the store, so it is the record the cache really holds,
            // whichever object that is. The returned function shares its ownership, which keeps it
            // readable even if the cache later replaces it.
            const LocItemPtr held = LocList().List(loc->Key());
            return {[key = loc->Key()] { return LocList().List(key)->NameTags; }, [held] { return held->NameTags; },
                    loc->ID, u"locations"_qs, u"loc_id"_qs, u"loc_name"_qs};
        }
        if (group == 1) {
            ScopeList().LoadScopes();
            auto scope = ScopeItemPtr::create();
            scope->NameTags = tags;
            ScopeList().Update(scope);
            const ScopeItemPtr held = ScopeList().List(scope->Key());
            return {[key = scope->Key()] { return ScopeList().List(key)->NameTags; }, [held] { return held->NameTags; },
                    scope->ID, u"scopes"_qs, u"scope_id"_qs, u"scope_name"_qs};
        }
        auto type = TypeItemPtr::create();
        type->NameTags = tags;
        TypeList().UpdateType(type);
        const TypeItemPtr held = TypeList().List(type->Key());
        return {[key = type->Key()] { return TypeList().List(key)->NameTags; }, [held] { return held->NameTags; },
                type->ID, u"types"_qs, u"type_id"_qs, u"type_name"_qs};
    }

private slots:
    void cleanup()
    {
        // Runs after each test function, when its fixture is already gone; the fixture clears the
        // type list alone, so the lists alpha may have loaded are emptied here.
        LocList().Clear();
        ScopeList().Clear();
    }

    void aRefusedCommitLeavesTheCachedNames_data()
    {
        QTest::addColumn<int>("group");
        QTest::newRow("locations") << 0;
        QTest::newRow("dispositions") << 1;
        QTest::newRow("types") << 2;
    }
    void aRefusedCommitLeavesTheCachedNames()
    {
        QFETCH(int, group);
        TypeFixture f;
        // A short wait, so that the commit blocked by the reader fails quickly.
        dbMain->SetBusyTimeout(50);
        const Named item = alpha(group);
        ItemLanguagesDialog w;
        w.ChooseGroup(group);
        auto* grid = w.findChild<QTableWidget*>(u"Grid"_qs);
        auto* editor = w.findChild<QLineEdit*>(u"txtEdit"_qs);
        QCOMPARE(grid->item(0, 0)->text(), u"Άλφα"_qs);
        w.MoveTo(0, 1);
        editor->setText(u"Alpha"_qs);
        // Only the table and column names are put into the text; the id stays a bound parameter.
        const QString stored = u"SELECT %1 FROM %2 WHERE %3=?"_qs.arg(item.nameColumn, item.table, item.idColumn);
        {
            // Lives in its own block, so the lock is gone before the retry that has to succeed.
            ReadLock reader(f.folder.file(u"Orvalis.MDB"_qs));
            QVERIFY(reader.held());
            QVERIFY_THROWS_EXCEPTION(DatabaseError, w.SaveRow());
        }
        // Both views are needed: the first would show a record replaced in the cache, the second
        // one that was edited in place before the commit failed.
        QCOMPARE(item.cachedTags(), u"<GR>Άλφα</GR>"_qs);
        QCOMPARE(item.heldTags(), u"<GR>Άλφα</GR>"_qs);
        QCOMPARE(f.value(stored, {item.id}).toString(), u"<GR>Άλφα</GR>"_qs);
        // The retry stores the name, and the cache takes it with the stored row.
        QVERIFY(w.SaveRow());
        // The text was not typed again: the failed save left the edit pending, and the second
        // SaveRow picked it up.
        QCOMPARE(item.cachedTags(), u"<GR>Άλφα</GR><UK>Alpha</UK>"_qs);
        QCOMPARE(f.value(stored, {item.id}).toString(), u"<GR>Άλφα</GR><UK>Alpha</UK>"_qs);
    }

    // The same three groups, under the same column name, serve this test.
    void anItemRemovedElsewhereIsNotMadeAgain_data() { aRefusedCommitLeavesTheCachedNames_data(); }
    void anItemRemovedElsewhereIsNotMadeAgain()
    {
        QFETCH(int, group);
        TypeFixture f;
        const Named item = alpha(group);
        ItemLanguagesDialog w;
        w.ChooseGroup(group);
        auto* editor = w.findChild<QLineEdit*>(u"txtEdit"_qs);
        w.MoveTo(0, 1);
        editor->setText(u"Alpha"_qs);
        // Another station removes the row; its notice reaches this cache.
        const QString count = u"SELECT COUNT(*) FROM %1"_qs.arg(item.table);
        // Taken before the row is deleted, so one less at the end means that the save did not
        // insert it again.
        const int rows = f.value(count).toInt();
        dbMain->Execute(u"DELETE FROM %1 WHERE %2=?"_qs.arg(item.table, item.idColumn), {item.id});
        ChangeAction removed = ChangeAction::Deleted;
        if (group == 0)
            LocList().RemoteUpdate(item.id, removed);
        else if (group == 1)
            ScopeList().RemoteUpdate(item.id, ChangeAction::Deleted);
        else
            TypeList().RemoteUpdate(item.id, ChangeAction::Deleted);
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        // SaveRow answers true although it stored nothing, so a true result alone does not prove a
        // write.
        QVERIFY(w.SaveRow());
        QCOMPARE(msgs.lastText(), u"Το στοιχείο έχει διαγραφεί από άλλο σταθμό εργασίας. Η αλλαγή δεν αποθηκεύτηκε."_qs);
        QCOMPARE(f.value(count).toInt(), rows - 1);
        // The percent signs around Alpha are followed by no digit, so arg leaves them alone and
        // they reach the statement as wildcards.
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM %1 WHERE %2 LIKE '%Alpha%'"_qs.arg(item.table, item.nameColumn)).toInt(), 0);
    }

    void typesAreTranslatedRowByRow()
    {
        TypeFixture f;
        ScriptedMessages msgs;
        ItemLanguagesDialog w;
        w.ChooseGroup(2);
        auto* grid = w.findChild<QTableWidget*>(u"Grid"_qs);
        auto* editor = w.findChild<QLineEdit*>(u"txtEdit"_qs);
        QCOMPARE(grid->rowCount(), 10);
        QCOMPARE(grid->item(0, 0)->text(), u"Αγροτεμάχιο"_qs);   // sorted by the Greek name
        QVERIFY(!editor->isEnabled());                           // a built-in keeps its Greek name

        w.MoveTo(0, 1);
        QVERIFY(editor->isEnabled());
        editor->setText(u"Farm"_qs);
        // Leaving the row is what saves it; there is no SaveRow call in this test.
        w.MoveTo(1, 1);
        QCOMPARE(TypeList().List(u"ID10"_qs)->NameTags, u"<GR>Αγροτεμάχιο</GR><UK>Farm</UK>"_qs);
        QCOMPARE(f.log.last(), u"Changed 10 2"_qs);

        // A name may change but not be emptied.
        w.MoveTo(0, 1);
        editor->setText(u" "_qs);
        msgs.expect(MsgResult::Ok);
        // The move is refused: the grid stays on row 0 and the box gets its last saved text back.
        w.MoveTo(1, 1);
        QCOMPARE(msgs.lastText(), u"Δεν μπορείτε να αφήσετε αυτό το πεδίο κενό."_qs);
        QCOMPARE(editor->text(), u"Farm"_qs);
        QCOMPARE(grid->currentRow(), 0);

        // Copy-all fills every other language from the Greek name.
        w.MoveTo(2, 0);
        w.CopyFromGreek(true);
        w.MoveTo(3, 0);
        // The copy came from the fixture's latinName hook, hence the "latin:" prefix, and was
        // stored when the grid moved on to row 3.
        QCOMPARE(TypeList().List(u"ID7"_qs)->NameTags, u"<GR>Γραφείο</GR><UK>latin:Γραφείο</UK>"_qs);

        // The last of the ten rows. The search runs onward from here and does not wrap round to
        // the blanks above, so it reports that none is left.
        w.MoveTo(9, 1);
        msgs.expect(MsgResult::Ok);
        w.FindNextBlank();
        QCOMPARE(msgs.lastText(), u"Δεν βρέθηκε άλλο κενό πεδίο στην λίστα."_qs);
    }

    void fieldCaptionsGoThroughTheField()
    {
        TypeFixture f;
        auto type = TypeList().List(u"ID9"_qs);
        auto field = f.addField(type, u"Κλίση"_qs);
        ItemLanguagesDialog w;
        // Group 3 holds the field captions. The databases start with no fields of their own, so
        // the one just added is row 0.
        w.ChooseGroup(3);
        auto* editor = w.findChild<QLineEdit*>(u"txtEdit"_qs);
        w.MoveTo(0, 1);
        editor->setText(u"Slope"_qs);
        // Closing the window saves the pending edit, as moving to another row does.
        w.close();
        // The caller's own field object is updated, not just the row, so the item's collection
        // shows the new caption without a reload.
        QCOMPARE(field->CaptionTags, u"<GR>Κλίση</GR><UK>Slope</UK>"_qs);
        QCOMPARE(f.value(u"SELECT field_caption FROM type_fields WHERE field_id=?"_qs, {field->ID}).toString(),
                 u"<GR>Κλίση</GR><UK>Slope</UK>"_qs);
    }
};

QTEST_MAIN(tst_TranslationGrid)
#include "tst_translationgrid.moc"
