#pragma once
// The publishing window: shows a publishing run (what it does, how far it is, its report), lets the
// user cancel it, and can not be closed until it has ended. The run starts when the window is
// first shown.

#include "webpublish/WebPublishRun.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;

class WebPostWindow : public QDialog
{
    Q_OBJECT
public:
    explicit WebPostWindow(QWidget* parent = nullptr);
    ~WebPostWindow() override;

    // The manager's two lists (either may be null); they stay the caller's.
    void Initialize(PublishList* eList, PublishList* rList);
    // A run for a single estate or request, in a list of its own.
    void PostItem(const PublishItemPtr& pItem);
    void DoPost();

    using End = WebPublishRun::End;
    End RunEnd() const { return m_run->RunEnd(); }
    bool Cancelled() const { return m_run->Cancelled(); }
    // The report's entries as HTML, oldest first.
    const QStringList& ReportEntries() const { return m_run->ReportEntries(); }
    WebPost& Post() const { return m_run->Post(); }
    WebPublishRun& Run() const { return *m_run; }
    void SetConfirmationGroup(int records, qint64 millis) { m_run->SetConfirmationGroup(records, millis); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showEnd(End end);
    void cmdCancel_Click();
    void MovieTimer_Timer();

    QLabel* lblMainAction;
    QProgressBar* pBarMain;
    QLabel* lblAction;
    QProgressBar* pBar;
    QLabel* picImage;
    QPushButton* cmdClose;
    QPushButton* cmdCancel;
    QTextBrowser* dErr;
    QTimer* MovieTimer;
    WebPublishRun* m_run;

    QPointer<PublishList> eList;
    QPointer<PublishList> rList;
    PublishList* m_ownList = nullptr;
    int m_frame = 0;
    bool m_started = false;
};
