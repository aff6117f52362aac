#pragma once
// One publishing run, with no window of its own: the removal queue and the withdrawn
// advertisements, then the new or changed catalogue items, then the estates with their promotions
// and pictures, then the requests, each posted through the post control. The site's confirmations
// are recorded (the confirmation log first, the database a group at a time), adds left in doubt by
// an earlier run are settled by the site's list, and every failure goes into the report. What it
// does, how far it is, each report entry and how it ended go out as signals; the publishing window
// shows them, and tests run it as it is.

#include "core/OfficeFiles.h"
#include "webpublish/ConfirmationStore.h"
#include "webpublish/PublishList.h"
#include "platform/network/HttpTransfer.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class WebPost;
class Image;
class ImageList;

// The confirmation log of the publishing runs (ConfirmationLogPath) lies beside the databases, whose
// state it completes (on an office server, beside the photos folder the stations share).

class WebPublishRun : public QObject
{
    Q_OBJECT
public:
    enum class End { None, Finished, Cancelled, Failed };
    Q_ENUM(End)

    explicit WebPublishRun(QObject* parent = nullptr);
    // Stores whatever confirmations are still kept.
    ~WebPublishRun() override;

    // The estates and requests to publish (either may be null); they stay the caller's.
    void SetLists(PublishList* estates, PublishList* requests);
    // The whole run, returning when it has ended. A run goes once: a second call does nothing.
    void Run();
    // The post under way is finished, then the run ends as cancelled.
    void Cancel() { m_cancel = true; }

    bool IsRunning() const { return m_running; }
    bool Cancelled() const { return m_cancel; }
    End RunEnd() const { return m_end; }
    // The report's entries as HTML, oldest first.
    const QStringList& ReportEntries() const { return m_report; }
    WebPost& Post() const { return *m_webPost; }
    // The site's confirmations are stored a group at a time: after this many estates or requests,
    // or when the group is this old (and before anything the user is shown).
    void SetConfirmationGroup(int records, qint64 millis) { m_confirmations.SetGroup(records, millis); }
    // Stores the confirmations kept so far, as before a box the user is shown; false once a group
    // could not be stored (the user has been told and the run is to fail).
    bool StoreConfirmations();

signals:
    void MainActionChanged(const QString& text);
    void ActionChanged(const QString& text);
    // The run's three stages, and the posts of the estate or request under way.
    void ProgressChanged(int main, int mainMaximum, int step, int stepMaximum);
    void ReportEntryAdded(const QString& html);
    void Ended(WebPublishRun::End end);

private:
    bool PostRemovals();
    bool PostCatalogues();
    bool PostEstates();
    bool PostRequests();
    // Sends each item of the list still to send, "n of N" in the main action (counter's %1 and %2):
    // post sends one (false ends the run as failed), then the item counts as done. A cancel stops
    // the walk after the item under way.
    bool postEach(PublishList* list, WebTable table, const QString& counter,
                  const std::function<bool(const PublishItemPtr&)>& post);
    bool postEstate(const PublishItemPtr& item);
    bool postRequest(const PublishItemPtr& item);
    // Pictures and requests whose add was in doubt go on the site again, each as its delete and then
    // its add in one post, so that the add's answer is the reply's second result and the delete's
    // answer can never be taken for it; false when what that confirmed could not be stored.
    bool addAgain(const QList<Confirmed>& doubts);
    // One picture to add, alone, or after its delete (`deleteFirst`); a failure is reported and the
    // run goes on.
    void postPicture(const ImageList& list, Image& image, const QString& code, const Confirmed& post, bool deleteFirst = false);
    void end(End end, const QString& main, const QString& action, const QString& report);
    void AddReportEntry(const QString& title, const QString& message, const QString& errorText);
    void reportUnencodable();
    void mainAction(const QString& text) { emit MainActionChanged(text); }
    void action(const QString& text) { emit ActionChanged(text); }
    void setMain(int value);
    void setStep(int value, int maximum);
    qint32 send(const QString& data);
    // The same with the form text written in its code pages by the caller (WebPost::FormWriter).
    qint32 send(const std::function<void(QByteArray& data, QString* unheld)>& write);
    // The post of an add, which the site would refuse to take twice: in doubt until its reply, which
    // answers it at `where`.
    qint32 sendAdd(const QString& data, const Confirmed& post, const PostPlace& where);
    qint32 sendAdd(const std::function<void(QByteArray& data, QString* unheld)>& write, const Confirmed& post, const PostPlace& where);
    // The thing as a post of it carries it now.
    Confirmed posted(WebTable table, qint32 id) const;
    Confirmed posted(WebTable table, qint32 id, qint64 state) const;
    // Estates whose add may or may not have reached the site, settled by the site's list; what
    // that stored, to show.
    QList<Confirmed> settleEstatesInDoubt();
    // Stores what an earlier run left in the confirmation log; false (the user told) when it could
    // not be stored.
    bool openConfirmations();
    void keep(const QList<Confirmed>& confirmed, std::function<void()> show = {});
    // Keeps what the last reply confirms of the post; false when the reply refuses it or answers
    // about another item.
    bool confirmReply(PublishList& list, const Confirmed& post, const PostPlace& where);
    // One post checked against its answer: counted, and counted as unconfirmed unless it was.
    bool confirmedOrNot(bool confirmed);
    // What went wrong with the last post, for the report: the transfer's or the server's message,
    // or a reply that spoke of another item; nothing for the site's plain refusal.
    QString replyFault(const Confirmed& post, const PostPlace& where = {}) const;
    void pictureError(const Image& image, const QString& code, const Confirmed& post, const PostPlace& where);
    void requestError(const QString& code, const Confirmed& post, const PostPlace& where);
    void recordDone(std::function<void()> event);

    WebPost* m_webPost;
    QPointer<PublishList> eList;
    QPointer<PublishList> rList;
    int m_main = 0;
    int m_step = 0;
    int m_stepMaximum = 1;
    bool m_cancel = false;
    bool m_running = false;
    End m_end = End::None;
    ConfirmationStore m_confirmations;
    qint64 m_epoch = 0;
    HttpTransfer m_siteInet;   // the site's list
    bool m_storing = false;
    bool m_unstored = false;
    int m_checked = 0;       // posts checked against their answers
    int m_unconfirmed = 0;   // of which the site confirmed none
    QStringList m_report;
};
