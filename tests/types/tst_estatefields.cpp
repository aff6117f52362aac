/*
 * Drives the two places where a type's fields become input controls: EstateFields, which shows,
 * reads and saves an estate's values, and FilterFieldsDialog, which turns what is typed into
 * criteria held as fields of a type item. Each test builds the same category and type, finds the
 * controls by the field's key, types into them, and checks the result in the database or on the
 * holder. EstateFields needs LoadTypeFields before LoadEstateFields, since the first makes the
 * controls that the second fills.
 */
#include "TypeFixture.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "types/EstateFields.h"
#include "types/FilterFieldsDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// The field values of an estate in a small host window, and the field criteria window.
class tst_EstateFields : public QObject
{
    Q_OBJECT

private:
    // The category owns view and the type owns the other four. With the category's fields listed
    // first, the one-based positions are view 1, area 2, notes 3, price 4 and rooms 5.
    struct Setup
    {
        TypeItemPtr category, type;
        TypeFieldPtr view, area, notes, price, rooms;
    };
    static Setup build(TypeFixture& f)
    {
        Setup s;
        s.category = f.addType(u"Γη"_qs);
        s.type = f.addType(u"Χωράφι"_qs, s.category->ID);
        s.view = f.addField(s.category, u"Θέα"_qs, FieldYesNo);
        // The one field kept off the web, which is why its label is the black one among the
        // captions.
        s.area = f.addField(s.type, u"Εμβαδόν"_qs, FieldSingle, false);
        s.notes = f.addField(s.type, u"Σημείωση"_qs, FieldText);
        s.price = f.addField(s.type, u"Τιμή"_qs, FieldCurrency);
        s.rooms = f.addField(s.type, u"Δωμάτια"_qs, FieldLong);
        return s;
    }
    // Each input control carries its field's key as object name, so a test can find it without
    // knowing the layout.
    static QLineEdit* box(QWidget& host, const TypeFieldPtr& field) { return host.findChild<QLineEdit*>(field->Key()); }
    // A null value comes back as the text NULL, which keeps it apart from a stored empty string.
    static QString stored(const TypeFieldPtr& field, int estate)
    {
        const QVariant v = dbMain->Scalar(u"SELECT field_value FROM type_values WHERE field_id=? AND estate_id=?"_qs, {field->ID, estate});
        return IsNull(v) ? u"NULL"_qs : v.toString();
    }

private slots:
    void showsCategoryFieldsFirstWithTheirDefaults()
    {
        TypeFixture f;
        Setup s = build(f);
        s.view->Value = u"Όχι"_qs;
        s.view->dbUpdateField();
        QWidget host;
        auto* fields = new EstateFields(&host);
        fields->LoadTypeFields(s.type->ID);
        // Estate 0 has no stored values, so the controls show the fields' own defaults, here the
        // "Όχι" saved with the category's field.
        fields->LoadEstateFields(0);
        QCOMPARE(fields->ListCount(), 5);
        QCOMPARE(fields->Caption(1), u"Θέα"_qs);
        QVERIFY(fields->IsBoolean(1));
        QCOMPARE(host.findChild<QComboBox*>(s.view->Key())->currentText(), u"Όχι"_qs);
        // Positions start at 1, which leaves 0 free to mean that the field is not in the list, as
        // for id 999 below.
        QCOMPARE(fields->GetFieldIndex(s.price->ID), 4);
        QCOMPARE(fields->GetFieldIndex(999), 0);
        QCOMPARE(box(host, s.area)->alignment() & Qt::AlignRight, Qt::AlignRight);
        QVERIFY(!fields->IsDirty());
        // Web captions are red, others black, on the design's beige whatever the theme gives.
        const QList<QLabel*> labels = host.findChildren<QLabel*>();
        // The labels come in the order of the fields: the first belongs to view, a web field, the
        // second to area, which is not one.
        QCOMPARE(labels.at(0)->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0x00));
        QCOMPARE(labels.at(1)->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x00));
        QCOMPARE(labels.at(1)->palette().color(QPalette::Window), QColor(0xEC, 0xE9, 0xD8));
        // A category chosen as the type shows only its own fields.
        fields->LoadTypeFields(s.category->ID);
        // The second load replaces the controls of the first instead of adding to them: five
        // fields become one.
        QCOMPARE(fields->ListCount(), 1);
    }

    void valuesByKind_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("value");
        // Numbers are typed with the Greek decimal comma the fixture's locale sets, so "3,5" reads
        // as 3.5.
        QTest::newRow("single") << 2 << u"3,5"_qs << QVariant(3.5);
        QTest::newRow("single unreadable") << 2 << u"x"_qs << QVariant(0.0);
        QTest::newRow("text trimmed") << 3 << u"  κήπος "_qs << QVariant(u"κήπος"_qs);
        // An empty text is null, while an empty or unreadable number is 0; the rows for position 5
        // show the difference.
        QTest::newRow("text empty") << 3 << QString() << QVariant();
        QTest::newRow("currency grouped") << 4 << u"1234,5"_qs << QVariant(1234.5);
        QTest::newRow("long empty") << 5 << QString() << QVariant(0);
        // The digits before the letter are not kept: the result is 0, not 12.
        QTest::newRow("long unreadable") << 5 << u"12a"_qs << QVariant(0);
        // Above 32767, the top of a signed 16-bit number, so a conversion through a short integer
        // would fail this row.
        QTest::newRow("long big") << 5 << u"40000"_qs << QVariant(40000);
    }
    void valuesByKind()
    {
        QFETCH(int, position);
        QFETCH(QString, typed);
        QFETCH(QVariant, value);
        TypeFixture f;
        Setup s = build(f);
        QWidget host;
        auto* fields = new EstateFields(&host);
        fields->LoadTypeFields(s.type->ID);
        // In list order, so that the one-based position less 1 picks the field.
        const TypeFieldPtr field[] = {s.view, s.area, s.notes, s.price, s.rooms};
        box(host, field[position - 1])->setText(typed);
        const QVariant result = fields->Value(position);
        // Compared before the contents, because a null converts to 0 or to an empty string and
        // would pass as equal to either.
        QCOMPARE(IsNull(result), IsNull(value));
        if (value.typeId() == QMetaType::QString)
            QCOMPARE(result.toString(), value.toString());
        else if (!IsNull(value))
            QCOMPARE(result.toDouble(), value.toDouble());
        // The yes/no box has no blank entry here: index 0 reads as -1 for yes, index 1 as 0 for
        // no.
        host.findChild<QComboBox*>(s.view->Key())->setCurrentIndex(1);
        QCOMPARE(fields->Value(1).toInt(), 0);
    }

    void savesInOneTransactionAndReadsBack()
    {
        TypeFixture f;
        Setup s = build(f);
        // Starts from mode 2 and stamp 1, so that the 0 and the clock's stamp checked after the
        // save can only come from the save.
        dbMain->Execute(u"INSERT INTO estates (est_id, update_mode, last_update) VALUES(7, 2, 1)"_qs);
        // A stale row of a field the type no longer has goes with the next save.
        dbMain->Execute(u"INSERT INTO type_values VALUES(999, 1, 7, 'old')"_qs);
        QWidget host;
        auto* fields = new EstateFields(&host);
        fields->LoadTypeFields(s.type->ID);
        fields->LoadEstateFields(7);
        // Holds double quotes and an apostrophe, which must pass through the statement and back
        // unchanged.
        const QString quoted = u"Το \"Σπίτι\" του Γιάννη's"_qs;
        box(host, s.notes)->setText(quoted);
        box(host, s.price)->setText(u"1250000,75"_qs);
        box(host, s.rooms)->setText(u"12345678"_qs);
        QVERIFY(fields->IsDirty());
        // Drops the entries made while the fields were being built, leaving the save's own.
        f.log.clear();
        fields->SaveEstateFields(7);
        QVERIFY(!fields->IsDirty());
        QCOMPARE(stored(s.view, 7), u"-1"_qs);   // unanswered yes/no reads as the first option
        // The area box was never touched: an empty number is saved as 0, not as null.
        QCOMPARE(stored(s.area, 7), u"0"_qs);
        QCOMPARE(stored(s.notes, 7), quoted);
        // The value is kept as text with the decimal comma, so the box can show it again as it was
        // typed.
        QCOMPARE(stored(s.price, 7), u"1250000,75"_qs);
        QCOMPARE(stored(s.rooms, 7), u"12345678"_qs);
        // Each value row names the type that owns its field, so view's row carries the category's
        // id although the estate is of the type below it.
        QCOMPARE(f.value(u"SELECT type_id FROM type_values WHERE field_id=?"_qs, {s.view->ID}).toInt(), s.category->ID);
        QCOMPARE(f.value(u"SELECT type_id FROM type_values WHERE field_id=?"_qs, {s.area->ID}).toInt(), s.type->ID);
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM type_values WHERE field_id=999"_qs).toInt(), 0);
        QCOMPARE(f.value(u"SELECT update_mode FROM estates WHERE est_id=7"_qs).toInt(), 0);
        QCOMPARE(f.value(u"SELECT last_update FROM estates WHERE est_id=7"_qs).toLongLong(), TypeFixture::Stamp);
        // One journal entry for the estate as a whole, however many values were written, and no
        // notice or catalogue event.
        QCOMPARE(f.log, QStringList(u"Log 7 2 2"_qs));

        QWidget other;
        auto* again = new EstateFields(&other);
        // Attached before the loads, so a Change raised while the controls are being filled would
        // be counted.
        QSignalSpy changes(again, &EstateFields::Change);
        again->LoadTypeFields(s.type->ID);
        again->LoadEstateFields(7);
        QCOMPARE(box(other, s.notes)->text(), quoted);
        QCOMPARE(box(other, s.price)->text(), u"1250000,75"_qs);
        QVERIFY(!again->IsDirty());
        QCOMPARE(changes.count(), 0);
        QTest::keyClicks(box(other, s.area), u"5"_qs);
        QCOMPARE(changes.count(), 1);
        // The signal carries the one-based position of the edited field, 2 for area.
        QCOMPARE(changes.first().first().toInt(), 2);
        QVERIFY(again->IsDirty());
    }

    void failedSaveKeepsTheOldValues()
    {
        TypeFixture f;
        Setup s = build(f);
        dbMain->Execute(u"INSERT INTO type_values VALUES(?, ?, 7, 'παλιό')"_qs, {s.notes->ID, s.type->ID});
        // Refuses the value of rooms, the last in the list, while the check is on notes: a save
        // that kept what it wrote before the failure would show the new text.
        CreateRefusingTrigger(*dbMain, u"refuse"_qs, u"BEFORE INSERT ON type_values"_qs, u"NEW.field_id=%1"_qs.arg(s.rooms->ID));
        QWidget host;
        auto* fields = new EstateFields(&host);
        fields->LoadTypeFields(s.type->ID);
        fields->LoadEstateFields(7);
        box(host, s.notes)->setText(u"νέο"_qs);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, fields->SaveEstateFields(7));
        QCOMPARE(stored(s.notes, 7), u"παλιό"_qs);
        // The one row is the old note; the values of the other fields were not left behind either.
        QCOMPARE(f.value(u"SELECT COUNT(*) FROM type_values WHERE estate_id=7"_qs).toInt(), 1);
    }

    void criteria()
    {
        TypeFixture f;
        Setup s = build(f);
        auto yesNo = f.addField(s.type, u"Πισίνα"_qs, FieldYesNo);
        // A bare item with the type's id and name, separate from the one in the catalogue. The
        // window puts the criteria into it as fields, so the type's own fields stay as they are.
        auto holder = TypeItemPtr::create();
        holder->ID = s.type->ID;
        holder->setTypeName(u"GR"_qs, u"Χωράφι"_qs);

        FilterFieldsDialog window;
        window.Load(holder);
        QCOMPARE(window.windowTitle(), u"Κριτήρια είδους Χωράφι"_qs);
        QVERIFY(!window.findChild<QComboBox*>(s.view->Key()));   // the category's fields are not offered
        auto* pool = window.findChild<QComboBox*>(yesNo->Key());
        QCOMPARE(pool->currentText(), QString());
        // This window's yes/no box begins with a blank for no criterion, so yes is index 1 and no
        // is index 2, one more than in EstateFields.
        pool->setCurrentIndex(2);
        window.findChild<QLineEdit*>(s.area->Key())->setText(u"abc"_qs);
        window.findChild<QLineEdit*>(s.notes->Key())->setText(u" κήπ* "_qs);
        window.findChild<QLineEdit*>(s.price->Key())->setText(u"1500,5"_qs);
        window.findChild<QPushButton*>(u"cmdOK"_qs)->click();
        // Pool, notes and price. Rooms was left empty and "abc" is no number for area, so neither
        // becomes a criterion.
        QCOMPARE(holder->FieldCount(), 3);
        QCOMPARE(holder->Fields(yesNo->Key())->Value.toInt(), 0);
        // The spaces stay in a text criterion, whereas EstateFields trims the text it reads.
        QCOMPARE(holder->Fields(s.notes->Key())->Value.toString(), u" κήπ* "_qs);
        QCOMPARE(holder->Fields(s.price->Key())->Value.toDouble(), 1500.5);
        // Asking for a key the item lacks gives a field with ID 0, not a null pointer.
        QCOMPARE(holder->Fields(s.area->Key())->ID, 0);

        // Opening again shows the criteria; "Καθαρισμός" removes them all.
        FilterFieldsDialog second;
        second.Load(holder);
        QCOMPARE(second.findChild<QComboBox*>(yesNo->Key())->currentText(), u"Όχι"_qs);
        QCOMPARE(second.findChild<QLineEdit*>(s.price->Key())->text(), u"1500,5"_qs);
        // In this window cmdCancel clears the criteria; leaving them alone is what reject does
        // below.
        second.findChild<QPushButton*>(u"cmdCancel"_qs)->click();
        QCOMPARE(holder->FieldCount(), 0);

        // The close box leaves the holder as it was.
        holder->AddField(TypeFieldPtr::create());
        FilterFieldsDialog third;
        // Queued before SetFields, to run once the window's event loop turns; after the call it
        // would come too late to close it.
        QTimer::singleShot(0, &third, [&third] { third.reject(); });
        // True does not mean that the holder changed: the window was rejected, and the one blank
        // field is still there.
        QVERIFY(third.SetFields(holder));
        QCOMPARE(holder->FieldCount(), 1);
    }
};

QTEST_MAIN(tst_EstateFields)
#include "tst_estatefields.moc"
