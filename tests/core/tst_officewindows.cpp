#include "core/DbEvents.h"
#include "core/AboutDialog.h"
#include "core/OfficeDetailsDialog.h"
#include "core/Databases.h"
#include "platform/desktop/AppServices.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

// Finds an edit box by object name at any depth, so index 3 looks up "fldText(3)". The result is
// null when no such child exists, and callers dereference it unchecked.
QLineEdit* field(QWidget* w, int i)
{
    return w->findChild<QLineEdit*>(QStringLiteral("fldText(%1)").arg(i));
}

// The order matters: position i is the column edited by field i, so index 3 is comp_phones in both
// the dialog and the result of infoRow.
const QStringList infoColumns = {QStringLiteral("comp_name"),   QStringLiteral("comp_person"), QStringLiteral("comp_address"),
                                 QStringLiteral("comp_phones"), QStringLiteral("comp_fax"),    QStringLiteral("comp_url"),
                                 QStringLiteral("comp_email")};

// Returns the values in infoColumns order, or an empty list when no row has info_id 1. Indexing
// the result therefore relies on that row being present.
QVariantList infoRow()
{
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT * FROM info WHERE info_id=1"));
    QVariantList values;
    if (!rs->isEOF())
        for (const QString& c : infoColumns)
            values << rs->Fields(c);
    return values;
}

} // namespace

class tst_OfficeWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;

private slots:
    void init() { folder = std::make_unique<TestFolder>(); }
    // Qt Test runs this after each test function, so the old folder is destroyed before init
    // builds the next one.
    void cleanup() { folder.reset(); }

    // With the table emptied first, saving has to create the row with info_id 1 rather than update
    // it.
    void firstSaveAddsTheRow()
    {
        dbMain->Execute(QStringLiteral("DELETE FROM info"));
        QSignalSpy changed(&DBEvents, &DbEvents::OfficeInfoChanged);
        OfficeDetailsDialog w;
        auto* cmdSave = w.findChild<QPushButton*>(QStringLiteral("cmdSave"));
        QCOMPARE(cmdSave->text(), QStringLiteral("&ΟΚ"));
        for (int i = 0; i < 7; ++i)
            QVERIFY(field(&w, i)->text().isEmpty());
        QVERIFY(!cmdSave->isEnabled());
        QTest::keyClicks(field(&w, 0), QStringLiteral("Agency"));
        QTest::keyClicks(field(&w, 6), QStringLiteral("a@b.gr"));
        QVERIFY(cmdSave->isEnabled());
        QTest::mouseClick(cmdSave, Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(changed.count(), 1);
        const QVariantList row = infoRow();
        QCOMPARE(row.size(), 7);
        QCOMPARE(row[0].toString(), QStringLiteral("Agency"));
        QCOMPARE(row[6].toString(), QStringLiteral("a@b.gr"));
        // Fields 1 to 5 were never touched and must be stored as null, not as empty strings.
        for (int i = 1; i < 6; ++i)
            QVERIFY2(IsNull(row[i]), qPrintable(infoColumns[i]));
    }

    void emptiedFieldIsStoredAsNull()
    {
        dbMain->Execute(QStringLiteral("UPDATE info SET comp_name='Old', comp_phones='210 1234567' WHERE info_id=1"));
        QSignalSpy changed(&DBEvents, &DbEvents::OfficeInfoChanged);
        OfficeDetailsDialog w;
        QCOMPARE(field(&w, 3)->text(), QStringLiteral("210 1234567"));
        field(&w, 3)->selectAll();
        QTest::keyClick(field(&w, 3), Qt::Key_Delete);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        const QVariantList row = infoRow();
        QCOMPARE(row[0].toString(), QStringLiteral("Old"));
        QVERIFY(IsNull(row[3]));
    }

    void closeWritesNothing()
    {
        QSignalSpy changed(&DBEvents, &DbEvents::OfficeInfoChanged);
        dbMain->Execute(QStringLiteral("UPDATE info SET comp_name='Old' WHERE info_id=1"));
        OfficeDetailsDialog w;
        // Stored data alone does not enable saving; it takes an edit.
        QVERIFY(!w.findChild<QPushButton*>(QStringLiteral("cmdSave"))->isEnabled());
        QTest::keyClicks(field(&w, 0), QStringLiteral("New"));
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdClose")), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(infoRow()[0].toString(), QStringLiteral("Old"));
        QCOMPARE(changed.count(), 0);
    }

    // QDialog rejects and hides itself on Escape by default, so this pins down different
    // behaviour. The window must be shown first for the visibility check to mean anything.
    void escapeKeepsTheWindowAndItsEdits()
    {
        OfficeDetailsDialog w;
        w.show();
        QTest::keyClicks(field(&w, 0), QStringLiteral("New"));
        QTest::keyClick(field(&w, 0), Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QCOMPARE(field(&w, 0)->text(), QStringLiteral("New"));
    }

    // A plain QLineEdit maxLength would also cut text set by the program. Here 80 stored
    // characters stay whole and can shrink to 79, yet typing "xx" adds nothing.
    void longestInputLimitsTypingOnly()
    {
        const QString stored(80, QLatin1Char('s'));
        dbMain->Execute(QStringLiteral("UPDATE info SET comp_person=? WHERE info_id=1"), {stored});
        OfficeDetailsDialog w;
        QCOMPARE(field(&w, 1)->text(), stored);   // shown whole
        QTest::keyClick(field(&w, 1), Qt::Key_Backspace);
        QCOMPARE(field(&w, 1)->text().size(), 79);   // and can be shortened
        QTest::keyClicks(field(&w, 1), QStringLiteral("xx"));
        QCOMPARE(field(&w, 1)->text().size(), 79);
        field(&w, 2)->clear();
        // Typing 60 characters into the emptied field stops at 50; the name field below stops at
        // 100 of 120.
        QTest::keyClicks(field(&w, 2), QString(60, QLatin1Char('a')));
        QCOMPARE(field(&w, 2)->text().size(), 50);
        QTest::keyClicks(field(&w, 0), QString(120, QLatin1Char('a')));
        QCOMPARE(field(&w, 0)->text().size(), 100);
    }

    void unreadableDetailsAreNotOverwritten()
    {
        // Renaming the table makes reading info fail. The reply is queued before the dialog is
        // built because the message appears inside its constructor.
        dbMain->Execute(QStringLiteral("ALTER TABLE info RENAME TO info_gone"));
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        OfficeDetailsDialog w;
        QCOMPARE(msgs.count(), 1);
        QVERIFY(!field(&w, 0)->isEnabled());
        QVERIFY(!w.findChild<QPushButton*>(QStringLiteral("cmdSave"))->isEnabled());
    }

    void aboutShowsVersionAndLinks()
    {
        QList<QUrl> opened;
        const ShellOpenHandler previous = SetShellOpenHandler([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        AboutDialog w;
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), QStringLiteral("Έκδοση ") + ProgramVersion());
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Orvalis"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Πληροφορίες για το Orvalis"));
        QVERIFY(w.findChild<QLabel*>(QStringLiteral("lblDescription"))
                    ->text()
                    .startsWith(QStringLiteral("Εφαρμογή Διαχείρισης Μεσιτικού Γραφείου\n")));
        auto* web = w.findChild<QLabel*>(QStringLiteral("lblWebLink"));
        auto* mail = w.findChild<QLabel*>(QStringLiteral("lblMailLink"));
        QTest::mouseClick(web, Qt::LeftButton);
        QTest::mouseClick(mail, Qt::LeftButton);
        // The handler holds a reference to the local list, so it must not outlive this function.
        // It is put back ahead of the checks on the list because a failing QCOMPARE returns
        // immediately.
        SetShellOpenHandler(previous);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].host(), QUrl(web->text()).host());
        QCOMPARE(opened[1].scheme(), QStringLiteral("mailto"));
        // For a mailto URL the path is the bare address, which is why it can equal the label text.
        QCOMPARE(opened[1].path(), mail->text());

        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("System Information Is Unavailable At This Time")});
        QCOMPARE(msgs.shown().at(0).icon, MsgIcon::None);
    }

    // Qt Test pairs this with the test of the same name and runs that once per row, here for
    // Return and Escape.
    void aboutClosesWithEnterAndEscape_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("escape") << int(Qt::Key_Escape);
    }

    void aboutClosesWithEnterAndEscape()
    {
        QFETCH(int, key);
        AboutDialog w;
        w.show();
        // Waiting until the window is active proves it was open, so the final check shows that the
        // key closed it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key(key));
        QVERIFY(!w.isVisible());
    }
};

// Supplies main with the QApplication that widgets need. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_OfficeWindows)
#include "tst_officewindows.moc"
