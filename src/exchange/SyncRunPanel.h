#pragma once
// The progress panel of a send or receive run: headline, step, progress bar, the cancel button
// that becomes a close button, and the report pane of the run's failures and warnings.

#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class SyncEngine;

class SyncRunPanel : public QWidget
{
    Q_OBJECT
public:
    struct Texts
    {
        QString frame, headline, step, cancelTip, question;
    };
    SyncRunPanel(const Texts& texts, QWidget* parent);

    QLabel *lblSyncTitle, *lblSync;
    QProgressBar* pBar;
    QPushButton* cmdCancel;
    QTextBrowser* dErr;

    // The run it shows, or none. The panel only shows it: the user's yes to the cancel question
    // goes to the run, which stops after the batch or kind under way.
    void SetRun(SyncEngine* sync) { m_sync = sync; }
    bool IsBusy() const;
    void SetProgress(qint32 value, qint32 max);
    void ShowSyncError(const QString& title, const QString& message, const QString& description = {});
    // The end of a run that was not cancelled: headline, closing entry, a close button.
    void ShowEnd(const QString& headline, const QString& title, const QString& message, const QString& closeTip);
    const QStringList& ReportEntries() const { return m_report; }

signals:
    // The button pressed while no run is going on.
    void CloseRequested();

private:
    SyncEngine* m_sync = nullptr;
    QString m_question;
    QStringList m_report;
};
