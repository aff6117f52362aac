#pragma once
// The backups of the office, newest first, with what each holds and whether it still passes its
// check (counted from the copies themselves); one chosen is checked whole and brought back in place
// of the current files, and the program starts again on it. A backup of this moment may be taken
// from here first. For administrators; where the databases can not be opened and nobody can log in,
// for whoever gives the password of an administrator of the backup being restored.

#include "backup/Backup.h"

#include <optional>

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

class RestoreDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RestoreDialog(QWidget* parent = nullptr);
    static void ShowRestore(QWidget* owner);

private:
    void LoadBackups();
    void cmdRestore_Click();
    void cmdBackupNow_Click();

    QLabel* lblFolder;
    QLabel* lblChecked;   // the chosen backup's check in full, whatever the width of its column
    QTreeWidget* lstBackups;
    QPushButton* cmdRestore;
    QPushButton* cmdCancel;
    QPushButton* cmdBackupNow;
    std::vector<BackupEntry> m_entries;
    std::vector<bool> m_whole;
    std::vector<std::optional<BackupCounts>> m_counts;
};
