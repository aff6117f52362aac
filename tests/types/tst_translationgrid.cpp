#include "TypeFixture.h"
#include "support/ScriptedMessages.h"
#include "types/ItemLanguagesDialog.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

// The translation grid on the property types and their fields.
class tst_TranslationGrid : public QObject
{
    Q_OBJECT

private slots:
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
        w.MoveTo(1, 1);
        QCOMPARE(TypeList().List(u"ID10"_qs)->NameTags, u"<GR>Αγροτεμάχιο</GR><UK>Farm</UK>"_qs);
        QCOMPARE(f.log.last(), u"Changed 10 2"_qs);

        // A name may change but not be emptied.
        w.MoveTo(0, 1);
        editor->setText(u" "_qs);
        msgs.expect(MsgResult::Ok);
        w.MoveTo(1, 1);
        QCOMPARE(msgs.lastText(), u"Δεν μπορείτε να αφήσετε αυτό το πεδίο κενό."_qs);
        QCOMPARE(editor->text(), u"Farm"_qs);
        QCOMPARE(grid->currentRow(), 0);

        // Copy-all fills every other language from the Greek name.
        w.MoveTo(2, 0);
        w.CopyFromGreek(true);
        w.MoveTo(3, 0);
        QCOMPARE(TypeList().List(u"ID7"_qs)->NameTags, u"<GR>Γραφείο</GR><UK>latin:Γραφείο</UK>"_qs);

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
        w.ChooseGroup(3);
        auto* editor = w.findChild<QLineEdit*>(u"txtEdit"_qs);
        w.MoveTo(0, 1);
        editor->setText(u"Slope"_qs);
        w.close();
        QCOMPARE(field->CaptionTags, u"<GR>Κλίση</GR><UK>Slope</UK>"_qs);
        QCOMPARE(f.value(u"SELECT field_caption FROM type_fields WHERE field_id=?"_qs, {field->ID}).toString(),
                 u"<GR>Κλίση</GR><UK>Slope</UK>"_qs);
    }
};

QTEST_MAIN(tst_TranslationGrid)
#include "tst_translationgrid.moc"
