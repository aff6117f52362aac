#include "backup/BackupRestore.h"
#include "backup/BackupSchedule.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/User.h"
#include "mainwindow/OptionsDialog.h"
#include "mainwindow/RestoreDialog.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// The restore window and the backup options, as an administrator sees them.
class tst_RestoreWindow : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    std::optional<ScriptedMessages> messages;

private slots:
    void init()
    {
        folder.emplace();
        messages.emplace();
        QDir().mkpath(folder->file(u"PHOTOS"_s));
        CurrentUser.IsAdmin = true;
        BackupFolder.clear();
        BackupPeriod = 60;
        for (int hour = 0; hour < 2; ++hour) {
            // A change between the two, so that each backup holds a main file of its own rather than
            // a link to the other's.
            dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, 'Πελάτης')"_s, {u"c%1"_s.arg(hour)});
            BackupOptions o;
            o.now = QDateTime(QDate(2024, 3, 4), QTime(10 + hour, 0));
            QVERIFY(TakeBackup(CurrentBackupSources(), CurrentBackupFolder(), o).ok);
        }
    }
    void cleanup()
    {
        messages.reset();
        folder.reset();
    }

    // Newest first; a backup that no longer passes its check is marked and can not be chosen; a
    // second station still running stops the restore before anything is closed.
    void listsAndRefuses()
    {
        const std::vector<BackupEntry> list = ListBackups(CurrentBackupFolder());
        QFile(list[1].path + u"/"_s + list[1].manifest.file(u"main"_s)->name).resize(4096);
        RestoreDialog dialog;
        dialog.show();
        auto* rows = dialog.findChild<QTreeWidget*>(u"lstBackups"_s);
        auto* restore = dialog.findChild<QPushButton*>(u"cmdRestore"_s);
        QCOMPARE(rows->topLevelItemCount(), 2);
        QCOMPARE(rows->topLevelItem(0)->text(0), u"04/03/2024 11:00:00"_s);
        QCOMPARE(rows->topLevelItem(0)->text(8), u"Σωστό"_s);
        QVERIFY(rows->topLevelItem(1)->text(8).startsWith(u"Δεν περνά τον έλεγχο"_s));
        QVERIFY(restore->isEnabled());
        SCREEN_LOOK(&dialog, u"restore-window"_s);
        rows->setCurrentItem(rows->topLevelItem(1));
        QVERIFY(!restore->isEnabled());
        rows->setCurrentItem(rows->topLevelItem(0));

        StationPresence other(DatabaseFolder(), u"ΓΡΑΦΕΙΟ-2"_s);
        messages->expect(MsgResult::Ok);
        restore->click();
        QCOMPARE(messages->count(), 1);
        QVERIFY2(messages->lastText().contains(u"ΓΡΑΦΕΙΟ-2"_s), qPrintable(messages->lastText()));
        QVERIFY(dbMain);
        QCOMPARE(ListBackups(CurrentBackupFolder()).size(), size_t(2));
    }

    void refusedWithoutTheRight()
    {
        CurrentUser.IsAdmin = false;
        messages->expect(MsgResult::Ok);
        RestoreDialog::ShowRestore(nullptr);
        QCOMPARE(messages->count(), 1);
        QVERIFY(messages->lastText().contains(u"διαχειριστή"_s));
    }

    // The options page names the folder, says once that it lies on the database's disk, and
    // writes what the user chose.
    void optionsPage()
    {
        OptionsDialog dialog;
        dialog.show();
        auto* tabs = dialog.findChild<QTabWidget*>(u"TabStrip"_s);
        tabs->setCurrentIndex(tabs->count() - 1);
        auto* folderBox = dialog.findChild<QLineEdit*>(u"txtBackupFolder"_s);
        QCOMPARE(folderBox->text(), CurrentBackupFolder());
        auto* disk = dialog.findChild<QLabel*>(u"lblBackupDisk"_s);
        QVERIFY(disk->isVisible() && disk->text().contains(u"ίδιο δίσκο"_s));
        SCREEN_LOOK(&dialog, u"backup-options"_s);
        auto* period = dialog.findChild<QComboBox*>(u"cmbBackupPeriod"_s);
        period->setCurrentIndex(period->findData(0));
        folderBox->setText(folder->file(u"Αλλού"_s));
        messages->answerAllWith(MsgResult::Ok);
        dialog.findChild<QPushButton*>(u"cmdOK"_s)->click();
        QCOMPARE(BackupPeriod, 0);
        QCOMPARE(BackupFolder, folder->file(u"Αλλού"_s));
        QVERIFY(BackupSchedule::shared().StatusText().contains(u"απενεργοποιημένα"_s));
        BackupFolder.clear();
        BackupPeriod = 60;
    }

    // A user who is not an administrator sees the page and changes nothing on it: the controls are
    // off, and the options' own save refuses what a script of the controls would have changed.
    void optionsPageIsTheAdministrators()
    {
        CurrentUser.IsAdmin = false;
        OptionsDialog dialog;
        dialog.show();
        auto* folderBox = dialog.findChild<QLineEdit*>(u"txtBackupFolder"_s);
        auto* period = dialog.findChild<QComboBox*>(u"cmbBackupPeriod"_s);
        QVERIFY(!folderBox->isEnabled() && !period->isEnabled());
        QVERIFY(!dialog.findChild<QLabel*>(u"lblBackupRights"_s)->isHidden());
        folderBox->setText(folder->file(u"Δικός μου"_s));
        period->setCurrentIndex(period->findData(0));
        messages->answerAllWith(MsgResult::Ok);
        dialog.findChild<QPushButton*>(u"cmdOK"_s)->click();
        QVERIFY(BackupFolder.isEmpty());
        QCOMPARE(BackupPeriod, 60);
        QVERIFY(messages->lastText().contains(u"διαχειριστή"_s));
    }
};

QTEST_MAIN(tst_RestoreWindow)
#include "tst_restorewindow.moc"
