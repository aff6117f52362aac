#pragma once
// The synchronisation window: replays the journal into the office databases and connects to them
// (synchronise mode), or copies them back at exit (copy mode). Its run starts by itself half a
// second after it shows; while it runs, nothing closes it.

#include "lansync/LanSync.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// Whether both office files are there, while a notice shows that the share is searched.
bool CanReachMainDatabase();
// Closes the splash window (which logs the user in), then runs the synchronisation window.
void ShowLanSync();
// The office databases are copied back over the local ones, which are then opened again.
void DisconnectFromMainDatabase();
// Registers the start-up steps.
void InstallLanSync();

class LanSyncWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LanSyncWindow(QWidget* parent = nullptr);
    ~LanSyncWindow() override;

    // Synchronise mode, modal.
    void ShowSync();
    // Copy mode, modal: the office databases are copied over the local ones (all handles closed).
    void ReplicateRemoteDatabase();

    void SetPartProgress(const QString& text, int value, int maximum);
    void SetTotalProgress(const QString& text, int value, int maximum);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Timer1_Timer();
    void cmdSync_Click();
    void cmdReplicate_Click();
    void SyncWithMainDatabase();
    bool OpenMainDatabase();
    // Replays the journal; false when a row failed (the user was told).
    bool replayJournal();
    void StartCopy();
    void unload();

    QLineEdit* txtRemDB;
    QLabel* lblPart;
    QProgressBar* prgPart;
    QLabel* lblTotal;
    QProgressBar* prgTotal;
    QPushButton* cmdSync;
    QPushButton* cmdReplicate;
    QPushButton* cmdCancel;
    QTimer* Timer1;
    OfficeDatabases m_office;
    bool m_shown = false;
    // While the journal is replayed, Exit is the run's stop: the replay asks between its groups
    // and during a photo's compare.
    bool m_replaying = false;
    bool m_stopAsked = false;
};
