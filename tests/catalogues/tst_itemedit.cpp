/*
 * Drives the name editor through its real widgets and checks the tagged text it returns, one
 * element per installed language with Greek first. Each test opens a temporary folder, fills the
 * languages table, reloads the shared language list and only then loads a dialog, because the
 * number of boxes follows that list. Refusals are checked through scripted message boxes, whose
 * answer has to be queued before the click that raises them.
 */
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/ItemEditor.h"
#include "core/Databases.h"
#include "core/LangTaggedText.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Delivers the event directly and synchronously, so the box needs no real keyboard focus or active
// window. setText does not emit textEdited, so a test follows it with this call to stand for a
// user who typed and moved on.
void leave(QLineEdit* box)
{
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(box, &out);
}

// Each row is "code|name|font class", and all three fields must be present because they are
// indexed unchecked. A TestFolder must already be alive.
void install(const QStringList& rows)
{
    for (const QString& row : rows) {
        const QStringList f = row.split(u'|');
        dbMain->Execute(QStringLiteral("INSERT INTO languages (lang_id, lang_name, lang_font) VALUES (?, ?, ?)"),
                        {f[0], f[1], f[2].toInt()});
    }
    // The reload has to follow the inserts. It also runs for an empty list, so languages installed
    // by an earlier test do not linger in the shared list.
    LangList().InitLanguages();
}
}

class tst_ItemEdit : public QObject
{
    Q_OBJECT

private slots:
    void greekOnlyKeepsBlanksAndRefusesEmpty()
    {
        TestFolder folder;
        install({});
        ScriptedMessages msgs;
        ItemEditor dlg;
        dlg.Load(QStringLiteral("Προσθήκη διάθεσης"), QStringLiteral("Νέα διάθεση"), false, false);
        QCOMPARE(dlg.boxCount(), 1);
        QCOMPARE(dlg.box(0)->text(), QStringLiteral("Νέα διάθεση"));
        dlg.box(0)->setText(QStringLiteral("   "));
        msgs.expect(MsgResult::Ok);
        dlg.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QCOMPARE(msgs.lastText(), QStringLiteral("Πρέπει να πληκτρολογήσετε μια τιμή για το πεδίο."));
        // Rejected is also the value a QDialog starts with, so this shows that the click did not
        // accept the dialog. result() is Qt's code, while Result() is the tagged text.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        dlg.box(0)->setText(QStringLiteral("  x  "));
        // Enter accepts at once when Greek is the only language.
        QTest::keyClick(dlg.box(0), Qt::Key_Return);
        QCOMPARE(dlg.Result(), QStringLiteral("<GR>  x  </GR>"));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void latinNamesFollowGreekUntilTyped()
    {
        TestFolder folder;
        install({QStringLiteral("UK|Αγγλικά|0"), QStringLiteral("IT|Ιταλικά|1")});
        ItemEditor dlg;
        dlg.Load(QStringLiteral("Προσθήκη Νέας Πόλης"), QStringLiteral("Νέα Τοποθεσία"), true, false);
        QCOMPARE(dlg.boxCount(), 3);
        QCOMPARE(dlg.box(1)->text(), QStringLiteral("Nea Topothesia"));
        QCOMPARE(dlg.box(2)->text(), QStringLiteral("Nea Topothesia"));
        // Box 1 now holds a name of its own, so the next Greek change must reach box 2 alone:
        // "Αθήνα" gives "Athina" there while "Athens" stays.
        dlg.box(1)->setText(QStringLiteral("Athens"));
        leave(dlg.box(1));
        dlg.box(0)->setText(QStringLiteral("Αθήνα"));
        QCOMPARE(dlg.box(1)->text(), QStringLiteral("Athens"));
        QCOMPARE(dlg.box(2)->text(), QStringLiteral("Athina"));
        // A box the user empties follows the Greek name again.
        dlg.box(1)->clear();
        leave(dlg.box(1));
        dlg.box(0)->setText(QStringLiteral("Χίος"));
        QCOMPARE(dlg.box(1)->text(), QStringLiteral("Chios"));
        dlg.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QCOMPARE(dlg.Result(), QStringLiteral("<GR>Χίος</GR><UK>Chios</UK><IT>Chios</IT>"));
    }

    void renameChecksEveryLanguageAndDropsUninstalled()
    {
        TestFolder folder;
        install({QStringLiteral("UK|Αγγλικά|0")});
        ScriptedMessages msgs;
        ItemEditor dlg;
        // No English element, no transliteration: the accept names the missing language.
        dlg.Load(QStringLiteral("Διόρθωση Διάθεσης"), QStringLiteral("<RU>Продажа</RU><GR> Πώληση </GR>"), false, true);
        // This load passes true as its last argument, and the Greek box is then disabled, leaving
        // only the other language to fill in.
        QVERIFY(!dlg.box(0)->isEnabled());
        QCOMPARE(dlg.box(1)->text(), QString());
        msgs.expect(MsgResult::Ok);
        dlg.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QCOMPARE(msgs.lastText(), QStringLiteral("Δεν έχετε πληκτρολογήσει τιμή για την γλώσσα \"Αγγλικά\"."));
        QCOMPARE(msgs.shown().last().title, QStringLiteral("Διόρθωση Διάθεσης"));
        // The dialog stays usable after the refusal, and the second click expects no message. The
        // blanks round both names are trimmed here, unlike in the Greek-only case, and the RU
        // element is gone because that language is not installed.
        dlg.box(1)->setText(QStringLiteral(" Sale "));
        dlg.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QCOMPARE(dlg.Result(), QStringLiteral("<GR>Πώληση</GR><UK>Sale</UK>"));
    }

    // "<" or ">" in a name would break the tagged form that partners and the web site read.
    void namesWithTagCharactersAreRefused_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        // The box column indexes the dialog's boxes, 0 being Greek, so it may not exceed the
        // number of languages in the row. The rows cover a complete tag pair, a lone ">" and a tag
        // in a box other than the Greek one.
        QTest::newRow("Greek only") << QStringList{} << 0 << QStringLiteral("Αντιπαροχή 'Α' <GR>x</GR>");
        QTest::newRow("Greek of two") << QStringList{QStringLiteral("UK|Αγγλικά|0")} << 0 << QStringLiteral("Πώληση >");
        QTest::newRow("second language") << QStringList{QStringLiteral("UK|Αγγλικά|0")} << 1 << QStringLiteral("<b>Sale");
    }
    void namesWithTagCharactersAreRefused()
    {
        QFETCH(QStringList, languages);
        QFETCH(int, box);
        QFETCH(QString, text);
        TestFolder folder;
        install(languages);
        ScriptedMessages msgs;
        ItemEditor dlg;
        // Both loaded names are valid, so the text set in the next step is the sole cause of the
        // refusal.
        dlg.Load(QStringLiteral("Προσθήκη διάθεσης"), QStringLiteral("<GR>Πώληση</GR><UK>Sale</UK>"), false, false);
        dlg.box(box)->setText(text);
        msgs.expect(MsgResult::Ok);
        dlg.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        QCOMPARE(msgs.lastText(), UntaggableTextMessage());
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void cancelAndCloseBoxReturnEmpty()
    {
        TestFolder folder;
        install({});
        // EditItem blocks until its dialog ends, so the closing step must be queued first; the
        // timer fires inside the dialog's own event loop, where the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<ItemEditor*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->close();
        });
        QCOMPARE(ItemEditor::EditItem(QStringLiteral("t"), QStringLiteral("<GR>a</GR>"), false, false), QString());
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<ItemEditor*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QTest::keyClick(dlg->box(0), Qt::Key_Escape);
        });
        // The name passed in is not empty, so an empty return marks a cancelled edit. QCOMPARE
        // treats null and empty strings as equal, so the test does not tell them apart.
        QCOMPARE(ItemEditor::EditItem(QStringLiteral("t"), QStringLiteral("<GR>a</GR>"), false, false), QString());
    }
};

QTEST_MAIN(tst_ItemEdit)
#include "tst_itemedit.moc"
