/*
 * Tests the dialog that edits one notice template per property type and language, checking both
 * its cells and the rows it leaves in notice_templates. Before each test and each data row Qt Test
 * runs init(), which builds a fresh type tree and language list; cleanup() takes them down. The
 * tests pick a type through node(), type through edit() or the open cell editor, then compare
 * TemplateText() with what stored() reads from the database. Questions to the user are answered by
 * a ScriptedMessages object, which has to exist before the action that asks.
 */
#include "adverts/AdvertKeywords.h"
#include "adverts/KeywordTextEdit.h"
#include "adverts/NoticeTemplatesDialog.h"
#include "catalogues/LanguageCatalogue.h"
#include "support/ScriptedMessages.h"
#include "support/ServerCluster.h"
#include "types/TypeFixture.h"

#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

class tst_NoticeTemplates : public QObject
{
    Q_OBJECT

    std::optional<TypeFixture> f;
    // IDs assigned in init(): houses is a child of flats, while land is a top-level type with no
    // child.
    qint32 flats = 0, houses = 0, land = 0;
    // Compared character for character, so the double spaces around <Τ_Μ_> and the two line breaks
    // count.
    const QString defaultText = u"<ΠΟΛΗ> <ΠΕΡΙΟΧΗ>\n<ΔΙΑΘΕΣΗ> <ΕΙΔΟΣ>  <Τ_Μ_>  τ.μ.\nΤιμή <ΤΙΜΗ>"_s;

    // Reads the table directly, so a test sees what was saved and not what the dialog holds. Each
    // row becomes "language=text", such as "GR=νέο"; the ORDER BY keeps list comparisons stable,
    // and no rows give an empty list.
    QStringList stored(qint32 id)
    {
        QStringList rows;
        for (auto rs = dbUser->OpenRecordset(u"SELECT tpl_lang, tpl_text FROM notice_templates WHERE tpl_id=? ORDER BY tpl_lang"_s, {id});
             !rs->isEOF(); rs->MoveNext())
            rows << rs->Fields(0).toString() + u"="_s + rs->Fields(1).toString();
        return rows;
    }
    // Walks child nodes as well as top-level ones, since houses lies under flats. An ID not in the
    // tree gives nullptr.
    static QTreeWidgetItem* node(NoticeTemplatesDialog& d, qint32 id)
    {
        auto* tree = d.findChild<QTreeWidget*>(u"Tree"_s);
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == id)
                return *it;
        return nullptr;
    }
    // Replaces the whole text of a cell through its editor, as a full start-to-end edit. Row 1 is
    // the Greek template and row 2 the English one.
    static void edit(NoticeTemplatesDialog& d, int row, const QString& text)
    {
        d.StartCellEdit(row);
        d.CellEditor()->setPlainText(text);
        d.EndCellEdit();
    }

private slots:
    void init()
    {
        f.emplace();
        // The language goes in before InitLanguages(), so that the list built there can include
        // it; the tests use it as row 2.
        dbMain->Execute(u"INSERT INTO languages (lang_id, lang_name, lang_font) VALUES ('UK', 'English', 0)"_s);
        LangList().InitLanguages();
        flats = f->addType(u"Κατοικίες"_s)->ID;
        houses = f->addType(u"Μονοκατοικία"_s, flats)->ID;
        land = f->addType(u"Οικόπεδα"_s)->ID;
    }
    void cleanup()
    {
        // The language list is shared beyond this object, so it is emptied here for the next
        // init() to fill again.
        LangList().Clear();
        f.reset();
    }

    void firstCategoryOpensWithTheDefaultGreekTemplate()
    {
        NoticeTemplatesDialog d;
        // The expected ID is read from the tree, so the test does not depend on how the top-level
        // types are sorted.
        const qint32 first = d.findChild<QTreeWidget*>(u"Tree"_s)->topLevelItem(0)->data(0, Qt::UserRole).toInt();
        QCOMPARE(d.CurrentTypeID(), first);
        d.NodeClick(node(d, flats));
        QCOMPARE(d.TemplateText(1), defaultText);
        QCOMPARE(d.TemplateText(2), QString());
        // Saved unchanged, the default becomes the category's Greek row.
        QVERIFY(d.SaveTypeTemplates(flats));
        QCOMPARE(stored(flats), QStringList{u"GR="_s + defaultText});
    }

    void templatesAreTrimmedAndStoredPerLanguage()
    {
        dbUser->Execute(u"INSERT INTO notice_templates (tpl_id, tpl_text, tpl_lang) VALUES (?, 'Alt', 'DE')"_s, {houses});
        NoticeTemplatesDialog d;
        d.NodeClick(node(d, houses));
        // Trimming takes the leading spaces and line break and the trailing space and two line
        // breaks, but keeps the break between the two lines.
        edit(d, 1, u"  \n\"Σπίτι\" <ΠΟΛΗ>\nγραμμή 2 \n\n"_s);
        edit(d, 2, u" \n  \n"_s);
        QVERIFY(d.IsChanged());
        QVERIFY(d.SaveTypeTemplates(houses));
        QVERIFY(!d.IsChanged());
        // The row of a language not installed goes with the save; a blank cell stores nothing.
        QCOMPARE(stored(houses), QStringList{u"GR=\"Σπίτι\" <ΠΟΛΗ>\nγραμμή 2"_s});

        // A second dialog has to load the text from the database, which shows that the saved form
        // reads back unchanged.
        NoticeTemplatesDialog again;
        again.NodeClick(node(again, houses));
        QCOMPARE(again.TemplateText(1), u"\"Σπίτι\" <ΠΟΛΗ>\nγραμμή 2"_s);

        // Clear alone asks nothing at the next node and keeps the rows; clear and save removes them.
        again.ClearTemplateGrid();
        ScriptedMessages messages;
        again.NodeClick(node(again, land));
        QCOMPARE(messages.count(), 0);
        QCOMPARE(stored(houses).size(), 1);
        again.NodeClick(node(again, houses));
        again.ClearTemplateGrid();
        QVERIFY(again.SaveTypeTemplates(houses));
        QCOMPARE(stored(houses), QStringList());
    }

    // "rows" is what land holds afterwards. It starts with none, so No and Cancel both expect an
    // empty list and are told apart by the type that is current at the end.
    void changedTypeAsksBeforeTheNextOne_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("yes saves") << int(MsgResult::Yes) << QStringList{u"GR=νέο"_s};
        QTest::newRow("no drops") << int(MsgResult::No) << QStringList();
        QTest::newRow("cancel stays") << int(MsgResult::Cancel) << QStringList();
    }
    void changedTypeAsksBeforeTheNextOne()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, rows);
        NoticeTemplatesDialog d;
        d.NodeClick(node(d, land));
        edit(d, 1, u"νέο"_s);
        ScriptedMessages messages;
        messages.expect(MsgResult(answer));
        d.NodeClick(node(d, land));   // the current node again changes nothing
        QCOMPARE(messages.count(), 0);
        d.NodeClick(node(d, houses));
        // The question names the type being left, land, and not the one clicked.
        QCOMPARE(messages.lastText(), u"Έχετε κάνει αλλαγές στο πρότυπο αγγελίας του είδους \"Οικόπεδα\".\nΘέλετε να τις αποθηκεύσετε;"_s);
        QCOMPARE(stored(land), rows);
        if (MsgResult(answer) == MsgResult::Cancel) {
            // The edits and the type they were made on stay, in the tree too.
            QCOMPARE(d.CurrentTypeID(), land);
            QCOMPARE(d.findChild<QTreeWidget*>(u"Tree"_s)->currentItem(), node(d, land));
            QVERIFY(d.IsChanged());
            QCOMPARE(d.TemplateText(1), u"νέο"_s);
        } else {
            QCOMPARE(d.CurrentTypeID(), houses);
        }
    }

    // The window has no Cancel: Esc (typed in the cell editor) and the close box ask as a new node does.
    void leavingTheWindowAsksAboutTyping_data()
    {
        // Cancel is tried by both ways out, Yes by Esc and No by the close box. "stays" is whether
        // the window is still visible afterwards.
        QTest::addColumn<bool>("byEsc");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("stays");
        QTest::newRow("esc, cancel stays") << true << int(MsgResult::Cancel) << QStringList() << true;
        QTest::newRow("esc, yes saves") << true << int(MsgResult::Yes) << QStringList{u"GR=νέο"_s} << false;
        QTest::newRow("close box, no drops") << false << int(MsgResult::No) << QStringList() << false;
        QTest::newRow("close box, cancel stays") << false << int(MsgResult::Cancel) << QStringList() << true;
    }
    void leavingTheWindowAsksAboutTyping()
    {
        QFETCH(bool, byEsc);
        QFETCH(int, answer);
        QFETCH(QStringList, rows);
        QFETCH(bool, stays);
        NoticeTemplatesDialog d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.NodeClick(node(d, land));
        d.StartCellEdit(1);
        // setPlainText() removes the default text but also resets Qt's modified flag and undo
        // history; the insertPlainText() that follows changes the document as typing would.
        d.CellEditor()->setPlainText(QString());
        d.CellEditor()->insertPlainText(u"νέο"_s);   // typed, the editor still open
        ScriptedMessages messages;
        messages.expect(MsgResult(answer));
        if (byEsc)
            QTest::keyClick(d.CellEditor(), Qt::Key_Escape);
        else
            d.close();
        // Exactly one question: a second one on the same way out would fail here.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.lastText(), u"Έχετε κάνει αλλαγές στο πρότυπο αγγελίας του είδους \"Οικόπεδα\".\nΘέλετε να τις αποθηκεύσετε;"_s);
        QCOMPARE(d.isVisible(), stays);
        QCOMPARE(stored(land), rows);
        // The test has not called EndCellEdit(), so this shows that text from the still open
        // editor survives a cancelled exit.
        if (stays)
            QCOMPARE(d.TemplateText(1), u"νέο"_s);
    }
    void leavingUnchangedAsksNothing()
    {
        NoticeTemplatesDialog d;
        d.show();
        ScriptedMessages messages;
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(messages.count(), 0);
        QVERIFY(!d.isVisible());
    }

    void failingSaveKeepsTheStoredRows()
    {
        // An older Greek row gives the failed save something to lose.
        dbUser->Execute(u"INSERT INTO notice_templates (tpl_id, tpl_text, tpl_lang) VALUES (?, 'παλιό', 'GR')"_s, {land});
        // The user file is attached to the main connection: the trigger names its schema.
        CreateRefusingTrigger(*dbUser, dbUser->IsServer() ? u"refuse"_s : dbUser->Qualified(u"refuse"_s),
                              u"BEFORE INSERT ON notice_templates"_s, u"NEW.tpl_lang='UK'"_s);
        NoticeTemplatesDialog d;
        d.NodeClick(node(d, land));
        edit(d, 1, u"νέο"_s);
        // The trigger refuses just the UK row, so the Greek text alone would have been accepted.
        // That the old Greek row is still there at the end shows the save is all or nothing.
        edit(d, 2, u"new"_s);
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        QVERIFY(!d.SaveTypeTemplates(land));
        QCOMPARE(messages.count(), 1);
        // Still marked as changed, so the edits are not taken for saved after the failure.
        QVERIFY(d.IsChanged());
        QCOMPARE(stored(land), QStringList{u"GR=παλιό"_s});
    }

    void keywordsGoInAtTheCaret()
    {
        NoticeTemplatesDialog d;
        d.show();
        d.StartCellEdit(2);
        d.CellEditor()->setPlainText(u"Τιμή "_s);
        // setPlainText() leaves the caret at the start; without this move the keyword would land
        // before "Τιμή ".
        d.CellEditor()->moveCursor(QTextCursor::End);
        auto* list = d.findChild<QTreeWidget*>(u"List"_s);
        QTreeWidgetItem* price = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == u"<ΤΙΜΗ>"_s)
                price = list->topLevelItem(i);
        QVERIFY(price);
        // The signal is emitted while the cell editor is still open, because the keyword goes in
        // at that editor's caret.
        emit list->itemClicked(price, 0);
        d.EndCellEdit();
        // The expected text comes from KeywordInsertion() itself, so this checks where the keyword
        // lands and leaves its exact form to that function.
        QCOMPARE(d.TemplateText(2), u"Τιμή "_s + KeywordInsertion(u"<ΤΙΜΗ>"_s, true, true));
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_NoticeTemplates)
#include "tst_noticetemplates.moc"
