/*
 * Checks how field values are formatted, parsed and converted, and how a field record and its
 * owning type stay in step with the database. The early tests call the free conversion functions
 * directly, the middle ones go through a TypeFixture and compare rows, log entries and in-memory
 * records after a save or removal, and the last two work on a TypeItem purely in memory. Tests
 * that use dbMain or dbUser construct the fixture first. Slots ending in _data supply the rows for
 * the slot of the same name, which runs once per row.
 */
#include "TypeFixture.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"

#include <QTest>

// Field kinds, stored value forms, the field record and the type record's field collection.
class tst_TypeFields : public QObject
{
    Q_OBJECT

private slots:
    // Expected texts use a decimal comma, no thousands separator and no trailing zeros. Currency
    // keeps at most four decimals, so 1234.56789 becomes 1234,5679, while a single keeps seven
    // significant digits, so 12345678 becomes 12345680 written out in full.
    void numberTextsRoundTrip_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("currency keeps its cents") << 1250000.75 << int(FieldCurrency) << QStringLiteral("1250000,75");
        QTest::newRow("currency rounds to 4 decimals") << 1234.56789 << int(FieldCurrency) << QStringLiteral("1234,5679");
        QTest::newRow("currency whole") << 40000.0 << int(FieldCurrency) << QStringLiteral("40000");
        QTest::newRow("long without grouping") << 12345678.0 << int(FieldLong) << QStringLiteral("12345678");
        QTest::newRow("long above 32767") << 40000.0 << int(FieldLongAlias) << QStringLiteral("40000");
        QTest::newRow("single decimal") << 3.5 << int(FieldSingle) << QStringLiteral("3,5");
        QTest::newRow("single 7 digits, no exponent") << 12345678.0 << int(FieldSingle) << QStringLiteral("12345680");
        QTest::newRow("single small") << 0.1 << int(FieldSingle) << QStringLiteral("0,1");
        QTest::newRow("negative currency") << -2.5 << int(FieldCurrency) << QStringLiteral("-2,5");
    }
    // The round trip is compared as text, not as a number, because formatting may drop digits:
    // 1234.56789 gives 1234,5679, which parses to 1234.5679 and must format to 1234,5679 again.
    void numberTextsRoundTrip()
    {
        TypeFixture f;
        QFETCH(double, number);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QCOMPARE(FieldNumberText(number, kind), text);
        const auto back = ParseFieldNumber(text);
        QVERIFY(back.has_value());
        QCOMPARE(FieldNumberText(*back, kind), text);
    }

    // A null expectation means the value cannot be represented in the new kind; the conversion
    // reports that by returning null rather than by throwing or keeping the old text.
    void convertFieldValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("expected");
        const QVariant null;
        // Yes is stored as -1, so a stored 1 has to be normalised, while -1 and 0 pass through
        // unchanged.
        QTest::newRow("1 to yes/no") << QVariant(u"1"_qs) << int(FieldYesNo) << QVariant(u"-1"_qs);
        QTest::newRow("-1 to yes/no") << QVariant(u"-1"_qs) << int(FieldYesNo) << QVariant(u"-1"_qs);
        QTest::newRow("0 to yes/no") << QVariant(u"0"_qs) << int(FieldYesNo) << QVariant(u"0"_qs);
        QTest::newRow("word to yes/no") << QVariant(u"abc"_qs) << int(FieldYesNo) << null;
        QTest::newRow("Όχι to yes/no") << QVariant(u"όχι"_qs) << int(FieldYesNo) << QVariant(u"0"_qs);
        QTest::newRow("decimal to long rounds") << QVariant(u"12,6"_qs) << int(FieldLong) << QVariant(u"13"_qs);
        // 99999999999 is beyond the 32-bit limit of 2147483647, and the result is null instead of
        // a clamped or wrapped number.
        QTest::newRow("too big for long") << QVariant(u"99999999999"_qs) << int(FieldLong) << null;
        // The dot is read as a thousands separator and the comma as the decimal mark, so 1.234,5
        // is stored as 1234,5 without the grouping.
        QTest::newRow("grouped to currency") << QVariant(u"1.234,5"_qs) << int(FieldCurrency) << QVariant(u"1234,5"_qs);
        QTest::newRow("text to single") << QVariant(u"x"_qs) << int(FieldSingle) << null;
        QTest::newRow("date stays") << QVariant(u"5/3/2024"_qs) << int(FieldDate) << QVariant(u"5/3/2024"_qs);
        QTest::newRow("no date") << QVariant(u"soon"_qs) << int(FieldDate) << null;
        QTest::newRow("to text keeps") << QVariant(u"-1"_qs) << int(FieldText) << QVariant(u"-1"_qs);
        QTest::newRow("null stays") << null << int(FieldText) << null;
    }
    void convertFieldValue()
    {
        TypeFixture f;
        QFETCH(QVariant, stored);
        QFETCH(int, kind);
        QFETCH(QVariant, expected);
        const QVariant result = ConvertFieldValue(stored, kind);
        // Nullness is compared first because a null QVariant also gives an empty string from
        // toString(), so the text comparison alone could not tell null from empty text.
        QCOMPARE(IsNull(result), IsNull(expected));
        if (!IsNull(expected))
            QCOMPARE(result.toString(), expected.toString());
    }

    // Setting a caption removes that language's existing tag and appends the new one at the end,
    // which is why GR moves behind UK. An empty text just removes the tag, and asking for a
    // language that has no tag gives an empty string.
    void captionReplacesOneLanguage()
    {
        TypeFieldItem field;
        field.CaptionTags = QStringLiteral("<GR>Όροφος</GR><UK>Floor</UK>");
        field.setCaption(QStringLiteral("GR"), QStringLiteral("Επίπεδο"));
        QCOMPARE(field.CaptionTags, QStringLiteral("<UK>Floor</UK><GR>Επίπεδο</GR>"));
        field.setCaption(QStringLiteral("UK"), QString());
        QCOMPARE(field.CaptionTags, QStringLiteral("<GR>Επίπεδο</GR>"));
        QCOMPARE(field.Caption(), QStringLiteral("Επίπεδο"));
        QCOMPARE(field.Caption(QStringLiteral("DE")), QString());
        // The key is the text ID followed by the numeric ID, so a record that was never stored has
        // the key ID0. RemoveField and the keyed Fields lookup rely on this form.
        QCOMPARE(field.Key(), QStringLiteral("ID0"));
        QCOMPARE(field.PostAction, PostState::Add);
        QVERIFY(field.WebField && field.PrintField);
    }

    void newFieldStampsAndJournalsItsType()
    {
        TypeFixture f;
        auto type = f.addType(QStringLiteral("Αποθήκη"));
        // Creating the type may already have logged entries, so the log is emptied to leave just
        // those caused by adding the field.
        f.log.clear();
        // The type row and the cached LastUpdate are both given stale values, so the later checks
        // can only pass if adding a field rewrites them: last_update from 1 to the fixture's stamp
        // and update_mode from 2 to 0.
        dbMain->Execute(QStringLiteral("UPDATE types SET update_mode=2, last_update=1 WHERE type_id=?"), {type->ID});
        type->LastUpdate = 1;
        auto field = f.addField(type, QStringLiteral("Όροφος"), FieldText, false);
        QVERIFY(field->ID > 0);
        // The order matters here: the field's entry comes first, then the entry of the type that
        // owns it.
        QCOMPARE(f.log, QStringList({QStringLiteral("Log %1 12 2").arg(field->ID), QStringLiteral("Log %1 11 2").arg(type->ID)}));
        QCOMPARE(f.value(QStringLiteral("SELECT last_update FROM types WHERE type_id=?"), {type->ID}).toLongLong(), TypeFixture::Stamp);
        QCOMPARE(f.value(QStringLiteral("SELECT update_mode FROM types WHERE type_id=?"), {type->ID}).toInt(), 0);
        QCOMPARE(type->LastUpdate, TypeFixture::Stamp);
        // The field holds its stamp as text while the type holds a number, hence the conversion
        // before comparing.
        QCOMPARE(field->LastUpdate, QString::number(TypeFixture::Stamp));
        QCOMPARE(field->PostAction, PostState::Add);
        QCOMPARE(f.userValue(QStringLiteral("SELECT COUNT(*) FROM removed_items")).toInt(), 0);
    }

    // The post numbers are the stored form of PostState: going by the row names, 4 is published, 2
    // is to be updated and 1 has not been posted yet. Saving moves 4 to 2 but leaves 1 alone. With
    // the web flag off, a queue row is expected for a published field or for one just switched off
    // in state 2.
    void webStateOfAnExistingField_data()
    {
        QTest::addColumn<bool>("storedWeb");
        QTest::addColumn<int>("storedPost");
        QTest::addColumn<bool>("web");
        QTest::addColumn<int>("expectedPost");
        QTest::addColumn<int>("queued");
        QTest::newRow("web on, published") << true << 4 << true << 2 << 0;
        QTest::newRow("web on, waiting") << true << 1 << true << 1 << 0;
        QTest::newRow("web off, published") << false << 4 << false << 2 << 1;
        QTest::newRow("switched off, to update") << true << 2 << false << 2 << 1;
        QTest::newRow("web off, to update, was off") << false << 2 << false << 2 << 0;
        QTest::newRow("web off, never posted") << false << 1 << false << 1 << 0;
    }
    void webStateOfAnExistingField()
    {
        QFETCH(bool, storedWeb);
        QFETCH(int, storedPost);
        QFETCH(bool, web);
        QFETCH(int, expectedPost);
        QFETCH(int, queued);
        TypeFixture f;
        auto type = f.addType(QStringLiteral("Αποθήκη"));
        auto field = f.addField(type, QStringLiteral("Όροφος"), FieldSingle, storedWeb);
        // The post state is set in the row and in the cached record alike, so the update starts
        // from a consistent pair.
        dbMain->Execute(QStringLiteral("UPDATE type_fields SET field_postaction=? WHERE field_id=?"), {storedPost, field->ID});
        field->PostAction = PostStateOf(storedPost);
        // An earlier queue row of the field is replaced, never doubled.
        dbUser->Execute(QStringLiteral("INSERT INTO removed_items(item_id, item_type) VALUES(?, 7)"), {field->ID});
        // This changes the flag in memory alone. The two cases that go from 2 to 2 with web off
        // differ just in the flag saved earlier, so the update has to take that earlier flag into
        // account to queue one and not the other.
        field->WebField = web;
        field->dbUpdateField();
        QCOMPARE(StoredPost(field->PostAction), expectedPost);
        QCOMPARE(f.value(QStringLiteral("SELECT field_postaction FROM type_fields WHERE field_id=?"), {field->ID}).toInt(), expectedPost);
        const int rows = f.userValue(QStringLiteral("SELECT COUNT(*) FROM removed_items WHERE item_id=? AND item_type=7"), {field->ID}).toInt();
        // When web is off, the post state does not change and nothing is to be queued, the update
        // leaves the queue alone and the row inserted above survives, giving a count of 1.
        // Otherwise the old row is gone: for web on and published the count is 0, for web off and
        // published it is 1 through the replacement.
        const bool untouched = !web && expectedPost == storedPost && queued == 0;
        QCOMPARE(rows, untouched ? 1 : queued);
    }

    // Saving a field with a different kind also rewrites its values in type_values. The four texts
    // go to estates 100 to 103 and should become -1, -1, 0 and null.
    void kindChangeConvertsStoredValuesOnce()
    {
        TypeFixture f;
        auto type = f.addType(QStringLiteral("Αποθήκη"));
        auto field = f.addField(type, QStringLiteral("Θέα"));
        const QStringList values{QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("abc")};
        for (int i = 0; i < values.size(); ++i)
            dbMain->Execute(QStringLiteral("INSERT INTO type_values VALUES(?, ?, ?, ?)"), {field->ID, type->ID, 100 + i, values[i]});
        field->FieldType = FieldYesNo;
        field->dbUpdateField();
        auto read = [&f, &field](int estate) {
            return f.value(QStringLiteral("SELECT field_value FROM type_values WHERE field_id=? AND estate_id=?"), {field->ID, estate});
        };
        QCOMPARE(read(100).toString(), QStringLiteral("-1"));
        QCOMPARE(read(101).toString(), QStringLiteral("-1"));
        QCOMPARE(read(102).toString(), QStringLiteral("0"));
        QVERIFY(IsNull(read(103)));
        // The same kind again converts nothing.
        dbMain->Execute(QStringLiteral("UPDATE type_values SET field_value='ok' WHERE estate_id=100"));
        // The text ok is not a valid yes/no value, so a second conversion would turn it into null.
        // Its survival shows that an unchanged kind leaves the values alone.
        field->dbUpdateField();
        QCOMPARE(read(100).toString(), QStringLiteral("ok"));
    }

    void failedUpdateRollsBackAndRestoresTheRecord()
    {
        TypeFixture f;
        auto type = f.addType(QStringLiteral("Αποθήκη"));
        auto field = f.addField(type, QStringLiteral("Θέα"));
        // The conversion needs a stored value to update, otherwise the refusing trigger would have
        // nothing to stop and the save would succeed.
        dbMain->Execute(QStringLiteral("INSERT INTO type_values VALUES(?, ?, 1, 'x')"), {field->ID, type->ID});
        CreateRefusingTrigger(*dbMain, QStringLiteral("refuse"), QStringLiteral("BEFORE UPDATE ON type_values"));
        field->FieldType = FieldSingle;
        field->setCaption(QStringLiteral("GR"), QStringLiteral("Άλλη"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, field->dbUpdateField());
        // The kind and caption belong to type_fields, not to the table with the trigger, yet they
        // must keep their old content: the field row and its values are saved together or not at
        // all.
        QCOMPARE(f.value(QStringLiteral("SELECT field_type FROM type_fields WHERE field_id=?"), {field->ID}).toInt(), int(FieldText));
        QCOMPARE(f.value(QStringLiteral("SELECT field_caption FROM type_fields WHERE field_id=?"), {field->ID}).toString(),
                 QStringLiteral("<GR>Θέα</GR>"));
        QCOMPARE(field->FieldType, int(FieldSingle));   // what the user chose stays in memory

        // A changed copy reaches the cached field only once it is stored.
        field->FieldType = FieldText;
        // The cached field is put back to match its row, so the next part starts from a clean
        // state and can tell whether the failed save touched it.
        field->setCaption(QStringLiteral("GR"), QStringLiteral("Θέα"));
        // This is a copy by value, so editing it leaves the cached field unchanged. Passing it to
        // dbUpdateField differs from the call without arguments, where the edits are already in
        // the cached record before the save and remain there after a failure.
        TypeFieldItem changed = *field;
        changed.FieldType = FieldSingle;
        changed.setCaption(QStringLiteral("GR"), QStringLiteral("Άλλη"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, field->dbUpdateField(changed));
        QCOMPARE(field->FieldType, int(FieldText));
        QCOMPARE(field->Caption(), QStringLiteral("Θέα"));
        // With the trigger gone, the same copy is saved again, and now both the cached field and
        // the row take over its kind and caption.
        DropRefusingTrigger(*dbMain, QStringLiteral("refuse"), QStringLiteral("type_values"));
        field->dbUpdateField(changed);
        QCOMPARE(field->FieldType, int(FieldSingle));
        QCOMPARE(f.value(QStringLiteral("SELECT field_caption FROM type_fields WHERE field_id=?"), {field->ID}).toString(),
                 QStringLiteral("<GR>Άλλη</GR>"));
    }

    // A published field is queued on removal when its web flag is on and not when it is off, but a
    // field in state 2 is queued even with the flag off. One that was never posted leaves nothing
    // to queue.
    void removeFieldDeletesValuesAndQueuesPublishedOnes_data()
    {
        QTest::addColumn<bool>("web");
        QTest::addColumn<int>("post");
        QTest::addColumn<int>("queued");
        QTest::newRow("web, published") << true << 4 << 1;
        QTest::newRow("not web, published") << false << 4 << 0;
        QTest::newRow("to update") << false << 2 << 1;
        QTest::newRow("never posted") << true << 1 << 0;
    }
    void removeFieldDeletesValuesAndQueuesPublishedOnes()
    {
        QFETCH(bool, web);
        QFETCH(int, post);
        QFETCH(int, queued);
        TypeFixture f;
        auto type = f.addType(QStringLiteral("Αποθήκη"));
        auto keep = f.addField(type, QStringLiteral("Μένει"));
        auto field = f.addField(type, QStringLiteral("Φεύγει"), FieldText, web);
        // The state is set in memory alone and the row is not touched, so the expected queue count
        // depends on removal reading the cached record.
        field->PostAction = PostStateOf(post);
        // Two fields with values in two estates give four rows; removing one field must delete its
        // two and leave the other two.
        for (int estate : {1, 2})
            for (const auto& fld : {keep, field})
                dbMain->Execute(QStringLiteral("INSERT INTO type_values VALUES(?, ?, ?, 'v')"), {fld->ID, type->ID, estate});
        f.log.clear();
        const qint32 id = field->ID;
        type->RemoveField(field->Key());
        QCOMPARE(type->FieldCount(), 1);
        // As with adding, the field is logged before its type, but with 3 as the last number
        // instead of 2, while the type still gets 2.
        QCOMPARE(f.log, QStringList({QStringLiteral("Log %1 12 3").arg(id), QStringLiteral("Log %1 11 2").arg(type->ID)}));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM type_values WHERE field_id=?"), {id}).toInt(), 0);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM type_values WHERE field_id=?"), {keep->ID}).toInt(), 2);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM type_fields WHERE field_id=?"), {id}).toInt(), 0);
        QCOMPARE(f.userValue(QStringLiteral("SELECT COUNT(*) FROM removed_items WHERE item_id=? AND item_type=7"), {id}).toInt(), queued);
        // Removing an unknown key is silently ignored: nothing is thrown and the remaining field
        // stays.
        type->RemoveField(QStringLiteral("ID999"));
        QCOMPARE(type->FieldCount(), 1);
    }

    // Loading turns a stored yes/no default into its display word, -1 to Ναι and 0 to Όχι. A
    // default already stored as a word stays, null stays null, and a text field keeps -1 as plain
    // text.
    void loadedYesNoDefaults_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("loaded");
        QTest::newRow("-1") << int(FieldYesNo) << QVariant(u"-1"_qs) << QVariant(u"Ναι"_qs);
        QTest::newRow("0") << int(FieldYesNo) << QVariant(u"0"_qs) << QVariant(u"Όχι"_qs);
        QTest::newRow("word") << int(FieldYesNo) << QVariant(u"Ναι"_qs) << QVariant(u"Ναι"_qs);
        QTest::newRow("null") << int(FieldYesNo) << QVariant() << QVariant();
        QTest::newRow("text field keeps -1") << int(FieldText) << QVariant(u"-1"_qs) << QVariant(u"-1"_qs);
    }
    void loadedYesNoDefaults()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, loaded);
        TypeFixture f;
        auto type = f.addType(QStringLiteral("Αποθήκη"));
        auto field = f.addField(type, QStringLiteral("Θέα"), kind);
        // The default is written straight to the row, bypassing the record, so it becomes visible
        // only through the reload that follows.
        dbMain->Execute(QStringLiteral("UPDATE type_fields SET field_defaultvalue=? WHERE field_id=?"), {stored, field->ID});
        type->LoadTypeFields();
        // Positions are counted from 1. The field is fetched again from the type because the
        // pointer obtained before the reload need not be the record now in the collection.
        const QVariant value = type->Fields(1)->Value;
        QCOMPARE(IsNull(value), IsNull(loaded));
        QCOMPARE(value.toString(), loaded.toString());
    }

    // AddField gives a number to a field whose ViewOrder was not set. With fields numbered 0, 1
    // and 2 present, the new one gets 2 and so shares the last field's number; with a single field
    // numbered 5 it gets 0, not 6.
    void addFieldTakesTheNextToLastNumber()
    {
        TypeItem type;
        for (int i = 0; i < 3; ++i) {
            auto field = TypeFieldPtr::create();
            field->ID = i + 1;
            field->ViewOrder = qint16(i);
            type.AddField(field);
        }
        auto added = TypeFieldPtr::create();
        added->ID = 9;
        type.AddField(added);
        QCOMPARE(added->ViewOrder, qint16(2));
        // Comparing the pointers shows that the collection holds the very object passed in, placed
        // at the end.
        QCOMPARE(type.Fields(4), added);

        TypeItem single;
        auto first = TypeFieldPtr::create();
        first->ID = 1;
        first->ViewOrder = 5;
        single.AddField(first);
        auto second = TypeFieldPtr::create();
        second->ID = 2;
        single.AddField(second);
        QCOMPARE(second->ViewOrder, qint16(0));
        // The same ID means the same key, so the add is rejected with an exception and the
        // collection keeps its two fields.
        auto duplicate = TypeFieldPtr::create();
        duplicate->ID = 2;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, single.AddField(duplicate));
        QCOMPARE(single.FieldCount(), 2);
    }

    // IDs 10 to 13 carry the orders 2, 0, 1 and 1, which sorts to 11, 12, 13, 10. Fields 12 and 13
    // tie on 1 and keep the order in which they were added.
    void sortIsStableAndKeepsKeys()
    {
        TypeItem type;
        const int orders[] = {2, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            auto field = TypeFieldPtr::create();
            field->ID = 10 + i;
            field->ViewOrder = qint16(orders[i]);
            type.AddField(field);
        }
        type.SortFields();
        QList<qint32> ids;
        for (int p = 1; p <= type.FieldCount(); ++p)
            ids << type.Fields(p)->ID;
        QCOMPARE(ids, QList<qint32>({11, 12, 13, 10}));
        // Sorting changes positions, so a lookup by key must still find the right record: ID10 is
        // now last but keeps its order of 2.
        QCOMPARE(type.Fields(QStringLiteral("ID10"))->ViewOrder, qint16(2));
        // A missed lookup returns an empty record with ID 0 instead of a null pointer. Each miss
        // creates a separate object that is not added to the type, so callers must check the ID to
        // detect a miss, and edits to such a record are lost.
        const auto miss = type.Fields(QStringLiteral("ID77"));
        QCOMPARE(miss->ID, 0);
        QVERIFY(miss != type.Fields(QStringLiteral("ID77")));
        QCOMPARE(type.FieldCount(), 4);
    }
};

// Generates the main function that runs the private slots. Because the Q_OBJECT class is defined
// in a .cpp file, its moc output has to be included after the class, or the program will not link.
QTEST_MAIN(tst_TypeFields)
#include "tst_typefields.moc"
