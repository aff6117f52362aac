#pragma once
// The options page of the backups: where they go, how often, and how many are kept.

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class BackupOptionsPage : public QWidget
{
    Q_OBJECT

public:
    explicit BackupOptionsPage(QWidget* parent = nullptr);
    // The settings into the fields, and back; Apply writes the options file and starts the schedule
    // again. False, after a message, when the file could not be written.
    void Load();
    bool Apply(bool maximized);

private:
    void showDisk();

    QLineEdit* txtBackupFolder;
    QPushButton* cmdBackupFolder;
    QComboBox* cmbBackupPeriod;
    QSpinBox* nmKeepDays;
    QSpinBox* nmKeepWeeks;
    QSpinBox* nmKeepMonths;
    QLabel* lblBackupDisk;
    QLabel* lblBackupRights;
    QString m_folderAtLoad;
};
