#include "webpublish/WebPublishRun.h"
#include "webpublish/ReportEntry.h"

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "images/ImageList.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "types/TypeCatalogue.h"
#include "webpublish/SiteList.h"
#include "webpublish/WebPost.h"
#include "webpublish/WebPublishStore.h"

#include <QDir>
#include <QMap>
#include <QScopeGuard>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// While a run goes, a box the user is shown (also one raised deep inside, such as a picture that can
// not be prepared) comes after the confirmations kept so far are stored.
class StoreBeforeBoxes final : public MessageService
{
public:
    explicit StoreBeforeBoxes(std::function<void()> store) : m_store(std::move(store)), m_previous(SetMessageService(this)) {}
    ~StoreBeforeBoxes() override { SetMessageService(m_previous); }
    StoreBeforeBoxes(const StoreBeforeBoxes&) = delete;
    StoreBeforeBoxes& operator=(const StoreBeforeBoxes&) = delete;

    MsgResult show(const MsgRequest& request) override
    {
        m_store();
        const Passed passed(this);
        return MsgBox(request.text, request.icon, request.buttons, request.title, request.kind);
    }
    std::optional<QString> input(const InputRequest& request) override
    {
        m_store();
        const Passed passed(this);
        return InputBox(request.prompt, request.title, request.defaultText);
    }

private:
    // The box itself goes to the service that was there before.
    struct Passed
    {
        explicit Passed(StoreBeforeBoxes* self) : self(self) { SetMessageService(self->m_previous); }
        ~Passed() { SetMessageService(self); }
        StoreBeforeBoxes* self;
    };
    std::function<void()> m_store;
    MessageService* m_previous;
};

// The pictures of the list that a reply confirms, each with its state when its post was built: the
// posts in the order of their chunks, the first at `first`, each answered by the result at its place.
QList<Confirmed> picturesConfirmed(const ImageList& list, const QString& reply, const QList<Confirmed>& posts, PostState action,
                                   int first = 1)
{
    QList<Confirmed> confirmed;
    for (qsizetype k = 0; k < posts.size(); ++k) {
        Confirmed c = posts.at(k);
        if (list.GetIndex(c.id) != 0
            && AnswerTo(reply, WebTable::Images, c.id, {first + int(k), action}) == PostAnswer::Taken) {
            c.day = Today();
            c.stamp = GetTimeStamp();
            confirmed << c;
        }
    }
    return confirmed;
}

} // namespace

WebPublishRun::WebPublishRun(QObject* parent) : QObject(parent), m_webPost(new WebPost(this))
{
    m_webPost->setObjectName(u"WebPost"_s);
}

WebPublishRun::~WebPublishRun()
{
    StoreConfirmations();
}

void WebPublishRun::SetLists(PublishList* estates, PublishList* requests)
{
    eList = estates;
    rList = requests;
}

bool WebPublishRun::StoreConfirmations()
{
    // A box shown while a group is being stored waits for later.
    if (m_storing || m_confirmations.IsEmpty())
        return !m_unstored;
    m_storing = true;
    try {
        m_confirmations.Store();
        m_storing = false;
    } catch (const std::exception& error) {
        // Nothing of the group shows as published; its things go again with the next run.
        m_storing = false;
        m_unstored = true;
        ShowUnexpectedError(error);
    }
    return !m_unstored;
}

void WebPublishRun::keep(const QList<Confirmed>& confirmed, std::function<void()> show)
{
    m_confirmations.Keep(confirmed, std::move(show));
    if (m_confirmations.Due())
        StoreConfirmations();
}

bool WebPublishRun::confirmReply(PublishList& list, const Confirmed& post, const PostPlace& where)
{
    QList<Confirmed> confirmed;
    std::function<void()> show;
    if (!confirmedOrNot(list.Confirmation(m_webPost->PostResult, post, confirmed, show, where)))
        return false;
    keep(confirmed, std::move(show));
    return true;
}

bool WebPublishRun::confirmedOrNot(bool confirmed)
{
    ++m_checked;
    if (!confirmed)
        ++m_unconfirmed;
    return confirmed;
}

QString WebPublishRun::replyFault(const Confirmed& post, const PostPlace& where) const
{
    if (m_webPost->PostError != WebPost::Ok)
        return m_webPost->PostInfo;
    // A refusal is the site's own word; an answer about something else is told as such.
    if (AnswerTo(m_webPost->PostResult, post.table, post.id, where) == PostAnswer::None)
        return u"Η απάντηση του web site δεν αφορούσε αυτή την αποστολή αλλά άλλο αντικείμενο· "
               "η αποστολή θα γίνει ξανά στην επόμενη δημοσίευση."_s;
    return QString();
}

void WebPublishRun::recordDone(std::function<void()> event)
{
    m_confirmations.RecordDone();
    keep({}, std::move(event));
}

bool WebPublishRun::openConfirmations()
{
    ConfirmationLog::Found found;
    try {
        m_confirmations.Open(ConfirmationLogPath(), found);
    } catch (const std::exception& error) {
        // What the log holds stays there for the next run.
        ShowUnexpectedError(error);
        return false;
    }
    m_epoch = WebPublishStore::WebEpoch();
    // What an earlier run left unstored shows in the items it names: an advertisement the site has
    // already is not sent again.
    QList<Confirmed> settled = found.unstored + settleEstatesInDoubt();
    QSet<qint32> estates, requests;
    for (const Confirmed& c : std::as_const(settled)) {
        PublishList* list = c.table == WebTable::Requests ? rList.data() : eList.data();
        if (c.table != WebTable::Images && list)
            if (const auto show = list->Shown(c))
                show();
        if (c.table == WebTable::Objects || c.table == WebTable::Promotions)
            estates.insert(c.id);
        else if (c.table == WebTable::Requests)
            requests.insert(c.id);
    }
    for (qint32 id : std::as_const(estates))
        DBEvents.RaiseEstateEvent(id, ChangeAction::Changed);
    for (qint32 id : std::as_const(requests))
        DBEvents.RaiseRequestEvent(id, ChangeAction::Changed);
    const QString file = u"<b>"_s + escaped(QDir::toNativeSeparators(ConfirmationLogPath())) + u"</b>"_s;
    const QString aside = found.keptAside.isEmpty()
        ? QString()
        : u" Φυλάχτηκε ως <b>"_s + escaped(QDir::toNativeSeparators(found.keptAside)) + u"</b>."_s;
    if (found.notAFile)
        AddReportEntry(u"Αρχείο επιβεβαιώσεων δημοσίευσης"_s,
                       u"Το αρχείο "_s + file
                           + u" δεν είναι κανονικό αρχείο (είναι σύνδεσμος ή ειδικό αρχείο) και δεν ακολουθήθηκε."_s
                           + (aside.isEmpty() ? u" Οι επιβεβαιώσεις αυτής της δημοσίευσης καταχωρούνται αμέσως."_s : aside),
                       QString());
    else if (found.foreign)
        AddReportEntry(u"Αρχείο επιβεβαιώσεων δημοσίευσης"_s,
                       u"Το αρχείο "_s + file
                           + u" δεν είναι αρχείο επιβεβαιώσεων αυτής της βάσης δεδομένων και δεν διαβάστηκε."_s + aside,
                       QString());
    else if (found.damaged)
        AddReportEntry(u"Αρχείο επιβεβαιώσεων δημοσίευσης"_s,
                       u"Το αρχείο επιβεβαιώσεων "_s + file
                           + u" είχε γραμμές που δεν διαβάζονται. Καταχωρήθηκαν όσες διαβάστηκαν."_s + aside,
                       QString());
    return true;
}

qint32 WebPublishRun::send(const QString& data)
{
    return send([&data](QByteArray& bytes, QString* unheld) { WebPost::AppendForm(bytes, data, unheld); });
}

qint32 WebPublishRun::send(const std::function<void(QByteArray& data, QString* unheld)>& write)
{
    m_confirmations.BeforePost();
    if (m_confirmations.Due())
        StoreConfirmations();
    const qint32 result = m_webPost->SendRequest(write);
    reportUnencodable();
    return result;
}

qint32 WebPublishRun::sendAdd(const QString& data, const Confirmed& post, const PostPlace& where)
{
    return sendAdd([&data](QByteArray& bytes, QString* unheld) { WebPost::AppendForm(bytes, data, unheld); }, post, where);
}

qint32 WebPublishRun::sendAdd(const std::function<void(QByteArray& data, QString* unheld)>& write, const Confirmed& post,
                              const PostPlace& where)
{
    m_confirmations.Posting(post);
    const qint32 result = send(write);
    // Without the site's reply the add may or may not have reached it; a reply about another item
    // is no reply to this add.
    m_confirmations.Answered(result == WebPost::Ok && AnswerTo(m_webPost->PostResult, post.table, post.id, where) != PostAnswer::None);
    return result;
}

Confirmed WebPublishRun::posted(WebTable table, qint32 id) const
{
    return posted(table, id, WebPublishStore::PostedState(table, id));
}

Confirmed WebPublishRun::posted(WebTable table, qint32 id, qint64 state) const
{
    const QDateTime now = Now();
    return Confirmed{table, id, now.date(), TimeStampOf(now), state, m_epoch};
}

QList<Confirmed> WebPublishRun::settleEstatesInDoubt()
{
    QList<Confirmed> doubts;
    for (const Confirmed& d : m_confirmations.Doubts())
        if (d.table == WebTable::Objects)
            doubts << d;
    if (doubts.isEmpty())
        return {};
    mainAction(u"Γίνεται σύνδεση με τον server..."_s);
    const SiteList site = ReadSiteList(m_siteInet);
    if (!site.read || !site.listed) {
        // Asked again at the next run; meanwhile an add the site refuses is reported as such.
        QStringList codes;
        for (const Confirmed& d : std::as_const(doubts))
            codes << escaped(WebPublishStore::EstateCode(d.id).value_or(QString::number(d.id)));
        AddReportEntry(u"Αρχείο επιβεβαιώσεων δημοσίευσης"_s,
                       u"Η λίστα των ακινήτων του web site δεν διαβάστηκε. Για τα ακίνητα με αρ. μητρώου <b>"_s
                           + codes.join(u", "_s)
                           + u"</b> δεν είναι γνωστό αν τα πήρε ήδη το web site· θα ελεγχθούν ξανά στην επόμενη δημοσίευση."_s,
                       site.read ? QString() : WebPost::DescribeFailure(site.failure, site.reason, settings().WebServer, false));
        return {};
    }
    // The site holds the estate: its post went through, as a confirmation would have said.
    QList<Confirmed> held;
    for (Confirmed d : std::as_const(doubts))
        if (site.Holds(d.id)) {
            d.day = Today();
            d.stamp = GetTimeStamp();
            held << d;
        }
    try {
        WebPublishStore::StoreConfirmed(held);
    } catch (const std::exception& error) {
        ShowUnexpectedError(error);
        return {};
    }
    m_confirmations.Settled(doubts);
    return held;
}

void WebPublishRun::reportUnencodable()
{
    const QString unheld = m_webPost->Unencodable;
    if (unheld.isEmpty())
        return;
    AddReportEntry(u"Χαρακτήρες που δεν στάλθηκαν"_s,
                   u"Οι χαρακτήρες <b>"_s + escaped(unheld)
                       + u"</b> δεν υπάρχουν στην κωδικοσελίδα της γλώσσας τους και στάλθηκαν ως \"?\"."_s,
                   QString());
}

void WebPublishRun::Run()
{
    if (m_running || m_end != End::None)
        return;
    m_running = true;
    m_cancel = false;
    m_main = 0;
    setStep(0, 1);
    m_webPost->Initialize(true, true);
    const auto failed = [this] {
        end(End::Failed, u"Σφάλμα κατά την δημοσίευση αγγελιών"_s, u"Σφάλμα."_s,
            u"Η δημοσίευση αγγελιών στο web δεν ολοκληρώθηκε λόγο κάποιου σφάλματος."_s);
    };
    if (!openConfirmations())
        return failed();
    const StoreBeforeBoxes storeFirst([this] { StoreConfirmations(); });
    // An error that escapes the run still stores what the site confirmed, and ends the run so that
    // its window can be closed.
    const auto endOnError = qScopeGuard([this, failed] {
        StoreConfirmations();
        if (m_running)
            failed();
    });

    const auto ended = [this, failed] {
        if (!StoreConfirmations())
            failed();
        else if (m_cancel)
            end(End::Cancelled, u"Η δημοσίευση αγγελιών διακόπηκε."_s, u"Ολοκληρώθηκε."_s,
                u"Η δημοσίευση αγγελιών στο web διακόπηκε από τον χρήστη."_s);
        // Finished only when the site confirmed every post of the run.
        else if (m_unconfirmed > 0)
            failed();
        else
            end(End::Finished, u"Η δημοσίευση αγγελιών στο web ολοκληρώθηκε."_s, u"Ολοκληρώθηκε."_s,
                u"Η δημοσίευση αγγελιών στο web ολοκληρώθηκε."_s);
    };
    const auto stopped = [this, failed] {
        StoreConfirmations();
        failed();
    };
    for (bool (WebPublishRun::*stage)() :
         {&WebPublishRun::PostRemovals, &WebPublishRun::PostCatalogues, &WebPublishRun::PostEstates, &WebPublishRun::PostRequests}) {
        if (m_cancel)
            return ended();
        // A cancel given while the catalogue went out ends the run as cancelled, whatever the post did.
        if (!(this->*stage)())
            return m_cancel && stage == &WebPublishRun::PostCatalogues ? ended() : stopped();
    }
    ended();
}

void WebPublishRun::end(End end, const QString& main, const QString& action, const QString& report)
{
    m_running = false;
    m_end = end;
    mainAction(main);
    this->action(action);
    setMain(3);
    if (end != End::Failed)
        setStep(m_stepMaximum, m_stepMaximum);
    QString told = report;
    if (m_unconfirmed > 0)
        told += u" Το web site δεν επιβεβαίωσε %1 από τις %2 αποστολές· θα σταλούν ξανά στην επόμενη δημοσίευση."_s.arg(m_unconfirmed).arg(m_checked);
    AddReportEntry(u"Δημοσίευση αγγελιών"_s, told, QString());
    m_webPost->Terminate();
    emit Ended(end);
}

void WebPublishRun::setMain(int value)
{
    m_main = value;
    emit ProgressChanged(m_main, 3, m_step, m_stepMaximum);
}

void WebPublishRun::setStep(int value, int maximum)
{
    m_stepMaximum = maximum;
    m_step = qMin(value, maximum);
    emit ProgressChanged(m_main, 3, m_step, m_stepMaximum);
}

bool WebPublishRun::PostRemovals()
{
    if (!StoreConfirmations())
        return false;
    mainAction(u"Γίνεται συλλογή αντικειμένων προς κατάργηση..."_s);
    QString data;
    QList<WebPublishStore::QueuedRemoval> sentRows;
    QList<qint32> fields;
    for (const WebPublishStore::QueuedRemoval& row : WebPublishStore::QueuedRemovals()) {
        // Advertisements are withdrawn through their items, never through the queue; such a row
        // is only cleared.
        sentRows << row;
        if (row.table == WebTable::Objects || row.table == WebTable::Requests)
            continue;
        data += MakeChunk(row.table, PostState::Remove, MakeXMLElement(u"id"_s, row.itemID));
        if (row.table == WebTable::TypeFields)
            fields << row.id;
    }
    QList<PublishItemPtr> withdrawn[2];
    QString withdrawals;
    PublishList* lists[2] = {eList.data(), rList.data()};
    for (int k = 0; k < 2; ++k) {
        if (!lists[k])
            continue;
        for (int i = 1; i <= lists[k]->ListCount(); ++i) {
            const PublishItemPtr item = lists[k]->List(i);
            if (item->WebAction == PostState::Remove) {
                withdrawals += MakeChunk(k == 0 ? WebTable::Objects : WebTable::Requests, PostState::Remove, MakeXMLElement(u"id"_s, item->ID));
                withdrawn[k] << item;
            }
        }
    }
    // A picture or request whose add may or may not have reached the site is taken off it; what
    // the site answers to such a removal is not looked at. One to put back goes with its add after
    // the removals (addAgain); the others are taken off here.
    QList<Confirmed> doubts, gone;
    for (const Confirmed& d : m_confirmations.Doubts()) {
        const auto withdrawnHere = [&](qint32 id) {
            return std::any_of(withdrawn[1].cbegin(), withdrawn[1].cend(), [id](const PublishItemPtr& item) { return item->ID == id; });
        };
        if (d.table == WebTable::Images ? WebPublishStore::PictureToAddAgain(d.id) != 0
                                        : d.table == WebTable::Requests && !withdrawnHere(d.id) && WebPublishStore::RequestToAddAgain(d.id)) {
            doubts << d;
        } else if (d.table == WebTable::Images || d.table == WebTable::Requests) {
            gone << d;
            data += MakeChunk(d.table, PostState::Remove, MakeXMLElement(u"id"_s, d.id));
        }
    }
    data += withdrawals;
    bool ok = true;
    if (!data.isEmpty()) {
        mainAction(u"Γίνεται κατάργηση αντικειμένων ..."_s);
        ok = send(data) == WebPost::Ok;
        if (ok) {
            // A removal the site refused is still on the site: it stays queued (or withdrawn
            // advertisement stays published) for the next run.
            // So is one the reply says nothing of: only its own answer takes it off the queue.
            const auto key = [](WebTable table, qint32 id) { return QString::number(StoredTable(table)) + u'/' + QString::number(id); };
            QSet<QString> answered, refused;
            ForEachPublished(
                m_webPost->PostResult, [](WebTable) { return true; }, [&](WebTable table, qint32 id) { answered.insert(key(table, id)); },
                [&](WebTable table, qint32 id) { refused.insert(key(table, id)); });
            for (const QString& no : std::as_const(refused))
                answered.remove(no);
            refused.clear();
            int asked = 0;
            const auto unanswered = [&](WebTable table, qint32 id) {
                ++asked;
                if (id > 0 && !answered.contains(key(table, id)))
                    refused.insert(key(table, id));
            };
            for (const WebPublishStore::QueuedRemoval& row : std::as_const(sentRows))
                if (row.table != WebTable::Objects && row.table != WebTable::Requests)
                    unanswered(row.table, row.id);
            for (int k = 0; k < 2; ++k)
                for (const PublishItemPtr& item : std::as_const(withdrawn[k]))
                    unanswered(k == 0 ? WebTable::Objects : WebTable::Requests, item->ID);
            const auto isRefused = [&](WebTable table, qint32 id) { return refused.contains(key(table, id)); };
            m_checked += asked;
            m_unconfirmed += int(refused.size());
            fields.removeIf([&](qint32 field) { return isRefused(WebTable::TypeFields, field); });
            for (int k = 0; k < 2; ++k)
                withdrawn[k].removeIf([&](const PublishItemPtr& item) { return isRefused(k == 0 ? WebTable::Objects : WebTable::Requests, item->ID); });
            if (!refused.isEmpty())
                AddReportEntry(u"Σφάλμα κατάργησης αντικειμένων"_s,
                               u"Ο διακομιστής δεν δέχτηκε την κατάργηση "_s + QString::number(refused.size())
                                   + u" αντικειμένων. Θα σταλούν ξανά στην επόμενη δημοσίευση."_s,
                               QString());
            // Exactly the rows that went: a removal queued while the post waited goes next time.
            QList<QVariant> taken;
            for (const WebPublishStore::QueuedRemoval& row : std::as_const(sentRows))
                if (row.table == WebTable::Objects || row.table == WebTable::Requests || !isRefused(row.table, row.id))
                    taken << row.row;
            QList<qint32> withdrawnIDs[2];
            for (int k = 0; k < 2; ++k)
                for (const PublishItemPtr& item : std::as_const(withdrawn[k]))
                    withdrawnIDs[k] << item->ID;
            WebPublishStore::RemovalsTaken(fields, taken, withdrawnIDs[0], withdrawnIDs[1]);
            // Gone, no longer for the web, or waiting for its estate's add: nothing to put back.
            if (!gone.isEmpty()) {
                WebPublishStore::SettleRemoved(gone);
                m_confirmations.Settled(gone);
                for (const Confirmed& d : std::as_const(gone))
                    if (d.table == WebTable::Requests)
                        DBEvents.RaiseRequestEvent(d.id, ChangeAction::Changed);
            }
            for (qint32 field : std::as_const(fields)) {
                const qint32 type = TypeList().GetFieldTypeID(field);
                if (type > 0)
                    if (const auto typeItem = TypeList().List(u"ID"_s + QString::number(type)))
                        if (const auto fieldItem = typeItem->Fields(u"ID"_s + QString::number(field)))
                            fieldItem->PostAction = PostState::Add;
            }
            for (int k = 0; k < 2; ++k)
                for (const PublishItemPtr& item : std::as_const(withdrawn[k])) {
                    item->PostDate.clear();
                    item->AdvPostAction = PostState::Add;
                    if (k == 0)
                        DBEvents.RaiseEstateEvent(item->ID, ChangeAction::Changed);
                    else
                        DBEvents.RaiseRequestEvent(item->ID, ChangeAction::Changed);
                }
        }
    }
    if (ok && !doubts.isEmpty())
        ok = addAgain(doubts);
    setMain(1);
    return ok;
}

bool WebPublishRun::addAgain(const QList<Confirmed>& doubts)
{
    // What is taken off the site only to be sure goes back on it now, whichever estates and
    // requests this run holds: later runs need not hold them. Each such doubt stays in the log until
    // the site confirms the add, so a run that ends before that takes it off and adds it again.
    // Its delete and its add go in one post: a site whose results name no action answers both
    // alike, and only the order tells the add's answer from the delete's.
    mainAction(u"Γίνεται κατάργηση αντικειμένων ..."_s);
    WebPublishStore::SettleRemoved(doubts);
    QMap<qint32, QSet<qint32>> pictures;
    QList<qint32> requests;
    for (const Confirmed& d : doubts) {
        if (d.table == WebTable::Images) {
            if (const qint32 estate = WebPublishStore::PictureToAddAgain(d.id))
                pictures[estate].insert(d.id);
        } else {
            requests << d.id;
            DBEvents.RaiseRequestEvent(d.id, ChangeAction::Changed);
        }
    }
    int n = 0;
    const qsizetype k = doubts.size() - requests.size();
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        const QHash<qint32, qint64> states = WebPublishStore::PostedPictureStates(it.key());
        const QString code = WebPublishStore::EstateCode(it.key()).value_or(QString());
        ImageList additions;
        additions.LoadImagesToPost(it.key(), PostState::Add);
        for (int j = 1; j <= additions.ListCount(); ++j) {
            Image& image = additions.List(j);
            if (!it.value().contains(image.imgID))
                continue;
            action(u"Αποστολή εικόνας %1 από %2 ..."_s.arg(++n).arg(k));
            postPicture(additions, image, code, posted(WebTable::Images, image.imgID, states.value(image.imgID)), true);
        }
    }
    const PostPlace second{2, PostState::Add};
    for (qint32 id : std::as_const(requests)) {
        PublishList one;
        one.ListType = WebTable::Requests;
        auto item = PublishItemPtr::create();
        item->LoadRequest(id);
        item->WebAction = PostState::Add;
        one.Add(item);
        const Confirmed requestPost = posted(WebTable::Requests, id);
        action(u"Δημοσίευση αγγελίας ζήτησης ..."_s);
        QList<Confirmed> confirmed;
        std::function<void()> shown;
        const QString pair = MakeChunk(WebTable::Requests, PostState::Remove, MakeXMLElement(u"id"_s, id)) + item->GetRequestChunk();
        if (!confirmedOrNot(sendAdd(pair, requestPost, second) == WebPost::Ok
                            && one.Confirmation(m_webPost->PostResult, requestPost, confirmed, shown, second))) {
            requestError(item->Code, requestPost, second);
            continue;
        }
        keep(confirmed, [id] { DBEvents.RaiseRequestEvent(id, ChangeAction::Changed); });
    }
    // Stored before the estates go: an estate of this run loads its pictures to add from the database.
    return StoreConfirmations();
}

void WebPublishRun::postPicture(const ImageList& list, Image& image, const QString& code, const Confirmed& post, bool deleteFirst)
{
    // An add's UU text, the bulk of the post, goes straight into the post's bytes: no text of its
    // own, escaped, then put in its code page.
    const bool add = image.imgPostAction != PostState::Update;
    Image::AddChunk parts;
    QString chunk;
    if (add)
        parts = image.GetAddChunk();
    else
        chunk = image.GetChunk();
    if (add ? parts.text.isEmpty() : chunk.isEmpty())
        return;
    const PostPlace where{deleteFirst ? 2 : 1, PostState::Add};
    const QString removal = deleteFirst ? MakeChunk(WebTable::Images, PostState::Remove, MakeXMLElement(u"id"_s, image.imgID)) : QString();
    const bool sent = sendAdd(
                          [&](QByteArray& data, QString* unheld) {
                              WebPost::AppendForm(data, removal, unheld);
                              if (!add) {
                                  WebPost::AppendForm(data, chunk, unheld);
                                  return;
                              }
                              WebPost::AppendForm(data, parts.before, unheld);
                              WebPost::AppendEscapedLatin1Element(data, "filedata"_L1, parts.text, unheld);
                              WebPost::AppendForm(data, parts.after, unheld);
                          },
                          post, where)
        == WebPost::Ok;
    const QList<Confirmed> confirmed =
        sent ? picturesConfirmed(list, m_webPost->PostResult, {post}, PostState::Add, where.place) : QList<Confirmed>();
    if (!confirmedOrNot(!confirmed.isEmpty()))
        pictureError(image, code, post, where);
    else
        keep(confirmed);
}

void WebPublishRun::pictureError(const Image& image, const QString& code, const Confirmed& post, const PostPlace& where)
{
    AddReportEntry(u"Σφάλμα αποστολής εικόνας"_s,
                   u"Η εικόνα <b>"_s + escaped(image.imgDesc) + u"</b> του ακινήτου με αρ. μητρώου <b>"_s + escaped(code)
                       + u"</b> δεν δημοσιεύτηκε λόγο κάποιου σφάλματος."_s,
                   replyFault(post, where));
}

void WebPublishRun::requestError(const QString& code, const Confirmed& post, const PostPlace& where)
{
    AddReportEntry(u"Σφάλμα δημοσίευσης ζήτησης"_s,
                   u"Η ζήτηση με αριθμό μητρώου <b>"_s + escaped(code) + u"</b> δεν δημοσιεύτηκε λόγο κάποιου σφάλματος."_s,
                   replyFault(post, where));
}

bool WebPublishRun::PostCatalogues()
{
    if (!StoreConfirmations())
        return false;
    mainAction(u"Γίνεται συλλογή αντικειμένων προς δημοσίευση ..."_s);
    const QString data = ScopeList().GetItemsToPost() + LocList().GetItemsToPost() + TypeList().GetItemsToPost()
        + TypeList().GetFieldsToPost();
    bool ok = true;
    if (!data.isEmpty()) {
        mainAction(u"Γίνεται δημοσίευση αντικειμένων ..."_s);
        ok = send(data) == WebPost::Ok;
        if (ok) {
            const QString reply = GetXMLValue(m_webPost->PostResult, u"xml"_s, ValueKind::Text).toString();
            ScopeList().UpdatePosted(reply);
            LocList().UpdatePosted(reply);
            TypeList().UpdatePosted(reply);
        }
    }
    setMain(m_main + 1);
    return ok;
}

bool WebPublishRun::postEach(PublishList* list, WebTable table, const QString& counter,
                             const std::function<bool(const PublishItemPtr&)>& post)
{
    if (!list)
        return true;
    const int N = list->ItemsToPost();
    int n = 1;
    for (int i = 1; i <= list->ListCount(); ++i) {
        const PublishItemPtr item = list->List(i);
        if (IsPostPending(item->WebAction)) {
            mainAction(counter.arg(n).arg(N));
            setStep(0, 1);
            if (!post(item))
                return false;
            ++n;
            recordDone([id = item->ID, table] {
                if (table == WebTable::Objects)
                    DBEvents.RaiseEstateEvent(id, ChangeAction::Changed);
                else
                    DBEvents.RaiseRequestEvent(id, ChangeAction::Changed);
            });
            if (m_unstored)
                return false;
        }
        if (m_cancel)
            break;
    }
    setStep(m_stepMaximum, m_stepMaximum);
    return true;
}

bool WebPublishRun::PostEstates()
{
    if (!postEach(eList.data(), WebTable::Objects, u"Δημοσίευση ακινήτου %1 από %2"_s,
                  [this](const PublishItemPtr& item) { return postEstate(item); }))
        return false;
    setMain(m_main + 1);
    return true;
}

bool WebPublishRun::postEstate(const PublishItemPtr& item)
{
    // The states are read before the chunks are built: whatever changes after goes again.
    const Confirmed estatePost = posted(WebTable::Objects, item->ID);
    const Confirmed promotionPost = posted(WebTable::Promotions, item->ID);
    const QHash<qint32, qint64> pictureStates = WebPublishStore::PostedPictureStates(item->ID);
    const auto picturePosted = [&](qint32 id) { return posted(WebTable::Images, id, pictureStates.value(id)); };
    const QString estate = item->GetEstateChunk();
    if (!estate.isEmpty())
        setStep(m_step, m_stepMaximum + 1);
    const QString promotion = item->GetPromotionChunk();
    if (!promotion.isEmpty())
        setStep(m_step, m_stepMaximum + 1);
    ImageList updates, additions;
    updates.LoadImagesToPost(item->ID, PostState::Update);
    QHash<qint32, Confirmed> picturePosts;
    QString updateChunks;
    for (int k = 1; k <= updates.ListCount(); ++k) {
        picturePosts.insert(updates.List(k).imgID, picturePosted(updates.List(k).imgID));
        updateChunks += updates.List(k).GetChunk();
    }
    if (!updateChunks.isEmpty())
        setStep(m_step, m_stepMaximum + 1);
    additions.LoadImagesToPost(item->ID, PostState::Add);
    setStep(m_step, m_stepMaximum + additions.ListCount());
    // The adds of the estate are noted together, ahead: their lines reach the disk while the
    // estate's own post waits for the site, not each before its own post. Those that do not go
    // after all are let go at the end.
    QList<Confirmed> adds;
    if (!estate.isEmpty() && item->WebAction == PostState::Add)
        adds << estatePost;
    QHash<qint32, Confirmed> additionPosts;
    for (int j = 1; j <= additions.ListCount(); ++j) {
        const Confirmed post = picturePosted(additions.List(j).imgID);
        additionPosts.insert(post.id, post);
        adds << post;
    }
    m_confirmations.Announce(adds);

    const PostPlace estatePlace{1, item->WebAction};
    const auto estateError = [&](const Confirmed& post, const PostPlace& where) {
        m_confirmations.Withdraw();
        AddReportEntry(u"Σφάλμα δημοσίευσης ακινήτου"_s,
                       u"Το ακίνητο με αριθμό μητρώου <b>"_s + escaped(item->Code)
                           + u"</b> δεν δημοσιεύτηκε λόγο κάποιου σφάλματος."_s,
                       replyFault(post, where));
        return false;
    };
    if (!estate.isEmpty()) {
        action(u"Δημοσίευση αγγελίας ακινήτου ..."_s);
        const qint32 sent = item->WebAction == PostState::Add ? sendAdd(estate, estatePost, estatePlace) : send(estate);
        if (sent != WebPost::Ok ? !confirmedOrNot(false) : !confirmReply(*eList, estatePost, estatePlace))
            return estateError(estatePost, estatePlace);
        setStep(m_step + 1, m_stepMaximum);
    }
    if (!promotion.isEmpty() && !m_cancel) {
        action(u"Ρύθμιση εμφάνισης αγγελίας..."_s);
        const PostPlace promotionPlace{1, PostState::Add};
        if (send(promotion) != WebPost::Ok ? !confirmedOrNot(false) : !confirmReply(*eList, promotionPost, promotionPlace))
            AddReportEntry(u"Σφάλμα ρύθμισης εμφάνισης αγγελίας"_s,
                           u"Η ρύθμιση εμφάνισης αγγελίας του ακινήτου με αρ. μητρώου <b>"_s + escaped(item->Code)
                               + u"</b> δεν ολοκληρώθηκε."_s,
                           replyFault(promotionPost, promotionPlace));
        setStep(m_step + 1, m_stepMaximum);
    }
    if (!updateChunks.isEmpty() && !m_cancel) {
        action(u"Ανανέωση εικόνων αγγελίας..."_s);
        if (send(updateChunks) != WebPost::Ok) {
            for (int k = 1; k <= updates.ListCount(); ++k)
                confirmedOrNot(false);
            return estateError(picturePosts.value(updates.List(1).imgID), {1, PostState::Update});
        }
        QList<Confirmed> inOrder;
        for (int k = 1; k <= updates.ListCount(); ++k)
            inOrder << picturePosts.value(updates.List(k).imgID);
        const QList<Confirmed> confirmed = picturesConfirmed(updates, m_webPost->PostResult, inOrder, PostState::Update);
        for (int k = 1; k <= updates.ListCount(); ++k) {
            const Confirmed post = inOrder.at(k - 1);
            if (!confirmedOrNot(std::any_of(confirmed.cbegin(), confirmed.cend(), [&](const Confirmed& c) { return c.id == post.id; })))
                pictureError(updates.List(k), item->Code, post, {k, PostState::Update});
        }
        keep(confirmed);
        setStep(m_step + 1, m_stepMaximum);
    }
    const int k = additions.ListCount();
    for (int j = 1; j <= k; ++j) {
        action(u"Αποστολή εικόνας %1 από %2 ..."_s.arg(j).arg(k));
        Image& image = additions.List(j);
        postPicture(additions, image, item->Code, additionPosts.value(image.imgID));
        setStep(m_step + 1, m_stepMaximum);
        if (m_cancel)
            break;
    }
    m_confirmations.Withdraw();
    return true;
}

bool WebPublishRun::PostRequests()
{
    if (!postEach(rList.data(), WebTable::Requests, u"Δημοσίευση ζήτησης %1 από %2"_s,
                  [this](const PublishItemPtr& item) { return postRequest(item); }))
        return false;
    setMain(3);
    return true;
}

bool WebPublishRun::postRequest(const PublishItemPtr& item)
{
    const Confirmed requestPost = posted(WebTable::Requests, item->ID);
    const QString request = item->GetRequestChunk();
    if (!request.isEmpty()) {
        setStep(m_step, m_stepMaximum + 1);
        action(u"Δημοσίευση αγγελίας ζήτησης ..."_s);
        const PostPlace requestPlace{1, item->WebAction};
        if ((item->WebAction == PostState::Add ? sendAdd(request, requestPost, requestPlace) : send(request)) != WebPost::Ok) {
            confirmedOrNot(false);
            requestError(item->Code, requestPost, requestPlace);
            return false;
        }
        // A reply that refuses the request, or speaks of another, marks nothing and does not stop
        // the run; the request goes again with the next one.
        if (!confirmReply(*rList, requestPost, requestPlace))
            requestError(item->Code, requestPost, requestPlace);
        setStep(m_step + 1, m_stepMaximum);
    }
    return true;
}

void WebPublishRun::AddReportEntry(const QString& title, const QString& message, const QString& errorText)
{
    StoreConfirmations();
    // The message is the program's own HTML with escaped values; the server's text is escaped there.
    m_report << ReportEntryHtml(title, message, errorText) + u"<br><br>"_s;
    emit ReportEntryAdded(m_report.last());
}
