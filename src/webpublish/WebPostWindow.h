#pragma once
// One publishing run: the removal queue and the withdrawn advertisements, then the new or changed
// catalogue items, then the estates with their promotions and pictures, then the requests, each
// posted through the post control; the site's confirmations are recorded and every failure goes
// into the report. The run starts when the window is first shown and the window can not be closed
// until it has ended.

#include "webpublish/ConfirmationStore.h"
#include "webpublish/PublishList.h"
#include "platform/HttpTransfer.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;
class WebPost;

// The confirmation log of the publishing runs: beside the databases, whose state it completes.
QString ConfirmationLogPath();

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

    enum class End { None, Finished, Cancelled, Failed };
    End RunEnd() const { return m_end; }
    bool Cancelled() const { return m_cancel; }
    // The report's entries as HTML, oldest first.
    const QStringList& ReportEntries() const { return m_report; }
    WebPost& Post() const { return *m_webPost; }
    // The site's confirmations are stored a group at a time: after this many estates or requests,
    // or when the group is this old (and before anything the user is shown).
    void SetConfirmationGroup(int records, qint64 millis) { m_confirmations.SetGroup(records, millis); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool PostRemovals();
    bool PostCatalogues();
    bool PostEstates();
    bool PostRequests();
    void ShowFinished();
    void ShowCancelled();
    void ShowFailed();
    void endState(const QString& main, const QString& action, const QString& report, bool failed);
    void AddReportEntry(const QString& title, const QString& message, const QString& errorText);
    void reportUnencodable();
    qint32 send(const QString& data);
    // The post of an add, which the site would refuse to take twice: in doubt until its reply.
    qint32 sendAdd(const QString& data, const Confirmed& post);
    // The thing as a post of it carries it now.
    Confirmed posted(WebTable table, qint32 id) const;
    // Estates whose add may or may not have reached the site, settled by the site's list; what
    // that stored, to show.
    QList<Confirmed> settleEstatesInDoubt();
    // Stores what an earlier run left in the confirmation log; false (the user told) when it could
    // not be stored.
    bool openConfirmations();
    // False when the group could not be stored; the user has been told and the run is to fail.
    bool storeConfirmations();
    void keep(const QList<Confirmed>& confirmed, std::function<void()> show = {});
    // Keeps what the last reply confirms of the list's items; false when the reply reports an error.
    bool confirmReply(PublishList& list, const Confirmed& post);
    void recordDone(std::function<void()> event);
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
    WebPost* m_webPost;

    QPointer<PublishList> eList;
    QPointer<PublishList> rList;
    PublishList* m_ownList = nullptr;
    int m_frame = 0;
    QPixmap m_frames[14];   // the animation's frames, each drawn once
    bool m_started = false;
    bool m_cancel = false;
    bool m_running = false;
    End m_end = End::None;
    ConfirmationStore m_confirmations;
    qint64 m_epoch = 0;
    HttpTransfer m_siteInet;   // the site's list
    bool m_storing = false;
    bool m_unstored = false;
    QStringList m_report;
};
