#include "webpublish/WebPostWindow.h"
#include "widgets/ReportEntry.h"

#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "core/Icons.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "images/ImageList.h"
#include "platform/AppServices.h"
#include "platform/Application.h"
#include "platform/MsgBox.h"
#include "types/TypeCatalogue.h"
#include "webpublish/SiteList.h"
#include "webpublish/WebPost.h"
#include "webpublish/WebPublishStore.h"

#include <QCloseEvent>
#include <QDir>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSet>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kFrames = 14;

// The animation: a ring of dots whose bright one goes round once in fourteen frames.
QPixmap movieFrame(int frame)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kFrames; ++i) {
        const double angle = 2 * M_PI * i / kFrames - M_PI / 2;
        const int age = (frame - 1 - i + kFrames) % kFrames;
        p.setBrush(QColor(0x1f, 0x5f, 0xbf, qMax(40, 255 - age * 40)));
        p.drawEllipse(QPointF(16 + 12 * std::cos(angle), 16 + 12 * std::sin(angle)), 2.4, 2.4);
    }
    return pixmap;
}

QPixmap exclamation()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0x1e, 0x1e));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(22);
    p.setFont(font);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, u"!"_s);
    return pixmap;
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

void yield()
{
    QCoreApplication::processEvents();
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
        return MsgBox(request.text, request.icon, request.buttons, request.title, request.defaultButton);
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

// The pictures of the list that a reply confirms, each with its state when its post was built.
QList<Confirmed> picturesConfirmed(const ImageList& list, const QString& reply, const QHash<qint32, Confirmed>& posted)
{
    QList<Confirmed> confirmed;
    ForEachPublished(
        GetXMLValue(reply, u"xml"_s, ValueKind::Text).toString(), [](int) { return true; },
        [&](int, qint32 id) {
            if (list.GetIndex(id) != 0 && posted.contains(id)) {
                Confirmed c = posted.value(id);
                c.day = Today();
                c.stamp = GetTimeStamp();
                confirmed << c;
            }
        });
    return confirmed;
}

} // namespace

QString ConfirmationLogPath()
{
    return DatabaseFolder() + u"/WebPosted.log"_s;
}

WebPostWindow::WebPostWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmWEB_Post"_s);
    setWindowTitle(u"Δημοσίευση αγγελιών στο web"_s);
    setWindowIcon(AppIcon(u"publish"_s));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(twips(8115), twips(5160) - 24);

    auto named = [](auto* w, const QString& name) {
        w->setObjectName(name);
        return w;
    };
    lblMainAction = named(new QLabel(u"Δημοσίευση αγγελιών"_s, this), u"lblMainAction"_s);
    lblMainAction->setAlignment(Qt::AlignCenter);
    pBarMain = named(new QProgressBar(this), u"pBarMain"_s);
    lblAction = named(new QLabel(this), u"lblAction"_s);
    lblAction->setAlignment(Qt::AlignCenter);
    pBar = named(new QProgressBar(this), u"pBar"_s);
    for (QProgressBar* bar : {pBarMain, pBar}) {
        bar->setTextVisible(false);
        bar->setValue(0);
    }
    picImage = named(new QLabel(this), u"picImage"_s);
    picImage->setFixedSize(32, 32);
    picImage->setPixmap(movieFrame(1));
    cmdClose = named(new QPushButton(u"Κλείσιμο"_s, this), u"cmdClose"_s);
    cmdClose->setToolTip(u"Κλείσιμο"_s);
    cmdCancel = named(new QPushButton(u"Ακύρωση"_s, this), u"cmdCancel"_s);
    cmdCancel->setToolTip(u"Ακύρωση διαδικασίας δημοσίευσης"_s);
    cmdCancel->setEnabled(false);
    for (QPushButton* b : {cmdClose, cmdCancel}) {
        b->setAutoDefault(false);
        b->setFixedWidth(twips(1335));
    }
    auto* details = new QGroupBox(u"Λεπτομέριες"_s, this);
    dErr = named(new QTextBrowser(details), u"dErr"_s);
    dErr->setOpenLinks(false);
    dErr->setOpenExternalLinks(false);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->addWidget(dErr);

    auto* progress = new QVBoxLayout;
    progress->addWidget(lblMainAction);
    progress->addWidget(pBarMain);
    progress->addWidget(lblAction);
    progress->addWidget(pBar);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdClose);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picImage, 0, Qt::AlignTop);
    top->addLayout(progress, 1);
    top->addSpacing(8);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(details, 1);

    m_webPost = new WebPost(this);
    m_webPost->setObjectName(u"WebPost"_s);

    MovieTimer = new QTimer(this);
    MovieTimer->setObjectName(u"MovieTimer"_s);
    MovieTimer->setInterval(100);
    connect(MovieTimer, &QTimer::timeout, this, &WebPostWindow::MovieTimer_Timer);
    MovieTimer->start();

    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdCancel, &QPushButton::clicked, this, &WebPostWindow::cmdCancel_Click);
}

WebPostWindow::~WebPostWindow()
{
    storeConfirmations();
}

void WebPostWindow::Initialize(PublishList* estates, PublishList* requests)
{
    eList = estates;
    rList = requests;
    m_started = false;
}

void WebPostWindow::PostItem(const PublishItemPtr& pItem)
{
    delete m_ownList;
    m_ownList = new PublishList(this);
    m_ownList->Add(pItem);
    if (pItem->ItemType == WebTable::Objects)
        eList = m_ownList;
    else
        rList = m_ownList;
    m_started = false;
}

void WebPostWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, &WebPostWindow::DoPost);
    }
}

void WebPostWindow::closeEvent(QCloseEvent* event)
{
    if (MovieTimer->isActive()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WebPostWindow::reject()
{
    if (!MovieTimer->isActive())
        QDialog::reject();
}

void WebPostWindow::MovieTimer_Timer()
{
    m_frame = m_frame >= kFrames ? 1 : m_frame + 1;
    // Each frame is drawn once: the timer ticks all through a run, between its posts.
    QPixmap& frame = m_frames[m_frame - 1];
    if (frame.isNull())
        frame = movieFrame(m_frame);
    picImage->setPixmap(frame);
}

void WebPostWindow::cmdCancel_Click()
{
    storeConfirmations();
    if (MsgBox(u"Θέλετε να ακυρώσετε την δημοσίευση αγγελιών στο web;"_s, MsgIcon::Question, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    m_cancel = true;
    lblMainAction->setText(u"Ακύρωση δημοσίευσης. Περιμένετε να ολοκληρωθεί η τρέχουσα ενέργεια."_s);
}

bool WebPostWindow::storeConfirmations()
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

void WebPostWindow::keep(const QList<Confirmed>& confirmed, std::function<void()> show)
{
    m_confirmations.Keep(confirmed, std::move(show));
    if (m_confirmations.Due())
        storeConfirmations();
}

bool WebPostWindow::confirmReply(PublishList& list, const Confirmed& post)
{
    QList<Confirmed> confirmed;
    std::function<void()> show;
    if (!list.Confirmation(m_webPost->PostResult, confirmed, show, post.state, post.epoch))
        return false;
    keep(confirmed, std::move(show));
    return true;
}

void WebPostWindow::recordDone(std::function<void()> event)
{
    m_confirmations.RecordDone();
    keep({}, std::move(event));
}

bool WebPostWindow::openConfirmations()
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
        PublishList* list = c.table == qint32(WebTable::Requests) ? rList.data() : eList.data();
        if (c.table != qint32(WebTable::Images) && list)
            if (const auto show = list->Shown(c))
                show();
        if (c.table == qint32(WebTable::Objects) || c.table == qint32(WebTable::Promotions))
            estates.insert(c.id);
        else if (c.table == qint32(WebTable::Requests))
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

qint32 WebPostWindow::send(const QString& data)
{
    const qint32 result = m_webPost->SendRequest(data);
    reportUnencodable();
    return result;
}

qint32 WebPostWindow::sendAdd(const QString& data, const Confirmed& post)
{
    m_confirmations.Posting(post);
    const qint32 result = send(data);
    // Without the site's reply the add may or may not have reached it.
    m_confirmations.Answered(result == WebPost::Ok);
    return result;
}

Confirmed WebPostWindow::posted(WebTable table, qint32 id) const
{
    return Confirmed{qint32(table), id, Today(), GetTimeStamp(), WebPublishStore::PostedState(qint32(table), id), m_epoch};
}

QList<Confirmed> WebPostWindow::settleEstatesInDoubt()
{
    QList<Confirmed> doubts;
    for (const Confirmed& d : m_confirmations.Doubts())
        if (d.table == qint32(WebTable::Objects))
            doubts << d;
    if (doubts.isEmpty())
        return {};
    lblMainAction->setText(u"Γίνεται σύνδεση με τον server..."_s);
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
                       site.read ? QString() : WebPost::DescribeFailure(site.failure, site.reason, WebServer, false));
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

void WebPostWindow::reportUnencodable()
{
    const QString unheld = m_webPost->Unencodable;
    if (unheld.isEmpty())
        return;
    AddReportEntry(u"Χαρακτήρες που δεν στάλθηκαν"_s,
                   u"Οι χαρακτήρες <b>"_s + escaped(unheld)
                       + u"</b> δεν υπάρχουν στην κωδικοσελίδα της γλώσσας τους και στάλθηκαν ως \"?\"."_s,
                   QString());
}

void WebPostWindow::DoPost()
{
    // A window runs once: a second activation or call finds it running or ended.
    if (m_running || m_end != End::None)
        return;
    m_running = true;
    m_cancel = false;
    m_end = End::None;
    cmdClose->setEnabled(false);
    cmdCancel->setEnabled(true);
    pBarMain->setMaximum(3);
    pBarMain->setValue(0);
    pBar->setValue(0);
    m_webPost->Initialize(true, true);
    if (!openConfirmations()) {
        ShowFailed();
        m_webPost->Terminate();
        return;
    }
    const StoreBeforeBoxes storeFirst([this] { storeConfirmations(); });
    // An error that escapes the run still stores what the site confirmed, and ends the run so that
    // the window can be closed.
    const auto endOnError = qScopeGuard([this] {
        storeConfirmations();
        if (m_running) {
            ShowFailed();
            m_webPost->Terminate();
        }
    });

    const auto failed = [this] {
        storeConfirmations();
        ShowFailed();
        m_webPost->Terminate();
    };
    const auto ended = [this] {
        if (!storeConfirmations())
            ShowFailed();
        else if (m_cancel)
            ShowCancelled();
        else
            ShowFinished();
        m_webPost->Terminate();
    };
    if (m_cancel)
        return ended();
    if (!PostRemovals())
        return failed();
    if (m_cancel)
        return ended();
    // A cancel given while the catalogue went out ends the run as cancelled, whatever the post did.
    if (!PostCatalogues())
        return m_cancel ? ended() : failed();
    if (m_cancel)
        return ended();
    if (!PostEstates())
        return failed();
    if (m_cancel)
        return ended();
    if (!PostRequests())
        return failed();
    ended();
}

bool WebPostWindow::PostRemovals()
{
    if (!storeConfirmations())
        return false;
    lblMainAction->setText(u"Γίνεται συλλογή αντικειμένων προς κατάργηση..."_s);
    QString data;
    QList<WebPublishStore::QueuedRemoval> sentRows;
    QList<qint32> fields;
    for (const WebPublishStore::QueuedRemoval& row : WebPublishStore::QueuedRemovals()) {
        // Advertisements are withdrawn through their items, never through the queue; such a row
        // is only cleared.
        sentRows << row;
        if (row.table == qint32(WebTable::Objects) || row.table == qint32(WebTable::Requests))
            continue;
        data += MakeChunk(row.table, StoredPost(PostState::Remove), MakeXMLElement(u"id"_s, row.itemID));
        if (row.table == qint32(WebTable::TypeFields))
            fields << row.id;
        yield();
    }
    // A picture or request whose add may or may not have reached the site is taken off it, and
    // added again after; what the site answers to such a removal is not looked at.
    QList<Confirmed> doubts;
    for (const Confirmed& d : m_confirmations.Doubts())
        if (d.table == qint32(WebTable::Images) || d.table == qint32(WebTable::Requests)) {
            doubts << d;
            data += MakeChunk(d.table, StoredPost(PostState::Remove), MakeXMLElement(u"id"_s, d.id));
        }
    QList<PublishItemPtr> withdrawn[2];
    PublishList* lists[2] = {eList.data(), rList.data()};
    for (int k = 0; k < 2; ++k) {
        if (!lists[k])
            continue;
        for (int i = 1; i <= lists[k]->ListCount(); ++i) {
            const PublishItemPtr item = lists[k]->List(i);
            if (item->WebAction == PostState::Remove) {
                data += MakeChunk(k == 0 ? qint32(WebTable::Objects) : qint32(WebTable::Requests), StoredPost(PostState::Remove), MakeXMLElement(u"id"_s, item->ID));
                withdrawn[k] << item;
            }
            yield();
        }
    }
    bool ok = true;
    if (!data.isEmpty()) {
        lblMainAction->setText(u"Γίνεται κατάργηση αντικειμένων ..."_s);
        ok = send(data) == WebPost::Ok;
        if (ok) {
            // A removal the site refused is still on the site: it stays queued (or withdrawn
            // advertisement stays published) for the next run.
            QSet<QString> refused;
            ForEachPublished(
                m_webPost->PostResult, [](int) { return true; }, [](int, qint32) {},
                [&](int table, qint32 id) {
                    const bool inDoubt = std::any_of(doubts.cbegin(), doubts.cend(),
                                                     [&](const Confirmed& d) { return d.table == table && d.id == id; });
                    if (!inDoubt)
                        refused.insert(QString::number(table) + u'/' + QString::number(id));
                });
            const auto isRefused = [&](int table, qint32 id) {
                return refused.contains(QString::number(table) + u'/' + QString::number(id));
            };
            fields.removeIf([&](qint32 field) { return isRefused(qint32(WebTable::TypeFields), field); });
            for (int k = 0; k < 2; ++k)
                withdrawn[k].removeIf([&](const PublishItemPtr& item) { return isRefused(k == 0 ? qint32(WebTable::Objects) : qint32(WebTable::Requests), item->ID); });
            if (!refused.isEmpty())
                AddReportEntry(u"Σφάλμα κατάργησης αντικειμένων"_s,
                               u"Ο διακομιστής δεν δέχτηκε την κατάργηση "_s + QString::number(refused.size())
                                   + u" αντικειμένων. Θα σταλούν ξανά στην επόμενη δημοσίευση."_s,
                               QString());
            // Exactly the rows that went: a removal queued while the post waited goes next time.
            QList<QVariant> taken;
            for (const WebPublishStore::QueuedRemoval& row : std::as_const(sentRows))
                if (row.table == qint32(WebTable::Objects) || row.table == qint32(WebTable::Requests) || !isRefused(row.table, row.id))
                    taken << row.row;
            QList<qint32> withdrawnIDs[2];
            for (int k = 0; k < 2; ++k)
                for (const PublishItemPtr& item : std::as_const(withdrawn[k]))
                    withdrawnIDs[k] << item->ID;
            WebPublishStore::RemovalsTaken(fields, taken, withdrawnIDs[0], withdrawnIDs[1]);
            if (!doubts.isEmpty()) {
                WebPublishStore::SettleRemoved(doubts);
                m_confirmations.Settled(doubts);
                for (const Confirmed& d : std::as_const(doubts))
                    if (d.table == qint32(WebTable::Requests))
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
    pBarMain->setValue(1);
    return ok;
}

bool WebPostWindow::PostCatalogues()
{
    if (!storeConfirmations())
        return false;
    lblMainAction->setText(u"Γίνεται συλλογή αντικειμένων προς δημοσίευση ..."_s);
    const QString data = ScopeList().GetItemsToPost() + LocList().GetItemsToPost() + TypeList().GetItemsToPost()
        + TypeList().GetFieldsToPost();
    bool ok = true;
    if (!data.isEmpty()) {
        lblMainAction->setText(u"Γίνεται δημοσίευση αντικειμένων ..."_s);
        ok = send(data) == WebPost::Ok;
        for (int i = 0; i < 3; ++i)
            yield();
        if (ok) {
            const QString reply = GetXMLValue(m_webPost->PostResult, u"xml"_s, ValueKind::Text).toString();
            ScopeList().UpdatePosted(reply);
            LocList().UpdatePosted(reply);
            TypeList().UpdatePosted(reply);
        }
    }
    pBarMain->setValue(pBarMain->value() + 1);
    return ok;
}

bool WebPostWindow::PostEstates()
{
    if (!eList)
        return true;
    const int N = eList->ItemsToPost();
    int n = 1;
    for (int i = 1; i <= eList->ListCount(); ++i) {
        const PublishItemPtr item = eList->List(i);
        if (IsPostPending(item->WebAction)) {
            lblMainAction->setText(u"Δημοσίευση ακινήτου %1 από %2"_s.arg(n).arg(N));
            pBar->setValue(0);
            pBar->setMaximum(1);
            // The states are read before the chunks are built: whatever changes after goes again.
            const Confirmed estatePost = posted(WebTable::Objects, item->ID);
            const Confirmed promotionPost = posted(WebTable::Promotions, item->ID);
            const QString estate = item->GetEstateChunk();
            if (!estate.isEmpty())
                pBar->setMaximum(pBar->maximum() + 1);
            const QString promotion = item->GetPromotionChunk();
            if (!promotion.isEmpty())
                pBar->setMaximum(pBar->maximum() + 1);
            ImageList updates, additions;
            updates.LoadImagesToPost(item->ID, PostState::Update);
            QHash<qint32, Confirmed> picturePosts;
            QString updateChunks;
            for (int k = 1; k <= updates.ListCount(); ++k) {
                picturePosts.insert(updates.List(k).imgID, posted(WebTable::Images, updates.List(k).imgID));
                updateChunks += updates.List(k).GetChunk();
            }
            if (!updateChunks.isEmpty())
                pBar->setMaximum(pBar->maximum() + 1);
            additions.LoadImagesToPost(item->ID, PostState::Add);
            pBar->setMaximum(pBar->maximum() + additions.ListCount());

            const auto estateError = [&] {
                AddReportEntry(u"Σφάλμα δημοσίευσης ακινήτου"_s,
                               u"Το ακίνητο με αριθμό μητρώου <b>"_s + escaped(item->Code)
                                   + u"</b> δεν δημοσιεύτηκε λόγο κάποιου σφάλματος."_s,
                               m_webPost->PostError == WebPost::Ok ? QString() : m_webPost->PostInfo);
                return false;
            };
            if (!estate.isEmpty()) {
                lblAction->setText(u"Δημοσίευση αγγελίας ακινήτου ..."_s);
                const qint32 sent = item->WebAction == PostState::Add ? sendAdd(estate, estatePost) : send(estate);
                if (sent != WebPost::Ok || !confirmReply(*eList, estatePost))
                    return estateError();
                pBar->setValue(pBar->value() + 1);
            }
            if (!promotion.isEmpty() && !m_cancel) {
                lblAction->setText(u"Ρύθμιση εμφάνισης αγγελίας..."_s);
                if (send(promotion) != WebPost::Ok)
                    AddReportEntry(u"Σφάλμα ρύθμισης εμφάνισης αγγελίας"_s,
                                   u"Η ρύθμιση εμφάνισης αγγελίας του ακινήτου με αρ. μητρώου <b>"_s + escaped(item->Code)
                                       + u"</b> δεν ολοκληρώθηκε."_s,
                                   m_webPost->PostInfo);
                else
                    confirmReply(*eList, promotionPost);
                pBar->setValue(pBar->value() + 1);
            }
            if (!updateChunks.isEmpty() && !m_cancel) {
                lblAction->setText(u"Ανανέωση εικόνων αγγελίας..."_s);
                if (send(updateChunks) != WebPost::Ok)
                    return estateError();
                keep(picturesConfirmed(updates, m_webPost->PostResult, picturePosts));
                pBar->setValue(pBar->value() + 1);
            }
            const int k = additions.ListCount();
            for (int j = 1; j <= k; ++j) {
                lblAction->setText(u"Αποστολή εικόνας %1 από %2 ..."_s.arg(j).arg(k));
                Image& image = additions.List(j);
                const Confirmed picturePost = posted(WebTable::Images, image.imgID);
                const QString chunk = image.GetChunk();
                if (!chunk.isEmpty()) {
                    if (sendAdd(chunk, picturePost) != WebPost::Ok)
                        AddReportEntry(u"Σφάλμα αποστολής εικόνας"_s,
                                       u"Η εικόνα <b>"_s + escaped(image.imgDesc) + u"</b> του ακινήτου με αρ. μητρώου <b>"_s
                                           + escaped(item->Code) + u"</b> δεν δημοσιεύτηκε λόγο κάποιου σφάλματος."_s,
                                       m_webPost->PostInfo);
                    else
                        keep(picturesConfirmed(additions, m_webPost->PostResult, {{image.imgID, picturePost}}));
                }
                pBar->setValue(pBar->value() + 1);
                if (m_cancel)
                    break;
            }
            ++n;
            recordDone([id = item->ID] { DBEvents.RaiseEstateEvent(id, ChangeAction::Changed); });
            if (m_unstored)
                return false;
        }
        yield();
        if (m_cancel)
            break;
    }
    pBarMain->setValue(pBarMain->value() + 1);
    pBar->setValue(pBar->maximum());
    return true;
}

bool WebPostWindow::PostRequests()
{
    if (!rList)
        return true;
    const int N = rList->ItemsToPost();
    int n = 1;
    for (int i = 1; i <= rList->ListCount(); ++i) {
        const PublishItemPtr item = rList->List(i);
        if (IsPostPending(item->WebAction)) {
            lblMainAction->setText(u"Δημοσίευση ζήτησης %1 από %2"_s.arg(n).arg(N));
            pBar->setValue(0);
            pBar->setMaximum(1);
            const Confirmed requestPost = posted(WebTable::Requests, item->ID);
            const QString request = item->GetRequestChunk();
            if (!request.isEmpty()) {
                pBar->setMaximum(pBar->maximum() + 1);
                lblAction->setText(u"Δημοσίευση αγγελίας ζήτησης ..."_s);
                if ((item->WebAction == PostState::Add ? sendAdd(request, requestPost) : send(request)) != WebPost::Ok) {
                    AddReportEntry(u"Σφάλμα δημοσίευσης ζήτησης"_s,
                                   u"Η ζήτηση με αριθμό μητρώου <b>"_s + escaped(item->Code)
                                       + u"</b> δεν δημοσιεύτηκε λόγο κάποιου σφάλματος."_s,
                                   m_webPost->PostInfo);
                    return false;
                }
                // A reply that reports an error marks nothing and does not stop the run.
                confirmReply(*rList, requestPost);
                pBar->setValue(pBar->value() + 1);
            }
            ++n;
            recordDone([id = item->ID] { DBEvents.RaiseRequestEvent(id, ChangeAction::Changed); });
            if (m_unstored)
                return false;
        }
        yield();
        if (m_cancel)
            break;
    }
    pBarMain->setValue(pBarMain->maximum());
    pBar->setValue(pBar->maximum());
    return true;
}

void WebPostWindow::endState(const QString& main, const QString& action, const QString& report, bool failed)
{
    m_running = false;
    lblMainAction->setText(main);
    lblAction->setText(action);
    pBarMain->setValue(pBarMain->maximum());
    if (!failed)
        pBar->setValue(pBar->maximum());
    picImage->setPixmap(failed ? exclamation() : movieFrame(1));
    AddReportEntry(u"Δημοσίευση αγγελιών"_s, report, QString());
    MovieTimer->stop();
    cmdClose->setEnabled(true);
    cmdCancel->setEnabled(false);
}

void WebPostWindow::ShowFinished()
{
    m_end = End::Finished;
    endState(u"Η δημοσίευση αγγελιών στο web ολοκληρώθηκε."_s, u"Ολοκληρώθηκε."_s,
             u"Η δημοσίευση αγγελιών στο web ολοκληρώθηκε."_s, false);
}

void WebPostWindow::ShowCancelled()
{
    m_end = End::Cancelled;
    endState(u"Η δημοσίευση αγγελιών διακόπηκε."_s, u"Ολοκληρώθηκε."_s,
             u"Η δημοσίευση αγγελιών στο web διακόπηκε από τον χρήστη."_s, false);
}

void WebPostWindow::ShowFailed()
{
    m_end = End::Failed;
    endState(u"Σφάλμα κατά την δημοσίευση αγγελιών"_s, u"Σφάλμα."_s,
             u"Η δημοσίευση αγγελιών στο web δεν ολοκληρώθηκε λόγο κάποιου σφάλματος."_s, true);
}

void WebPostWindow::AddReportEntry(const QString& title, const QString& message, const QString& errorText)
{
    storeConfirmations();
    // The message is the program's own HTML with escaped values; the server's text is escaped there.
    m_report << ReportEntryHtml(title, message, errorText) + u"<br><br>"_s;
    dErr->setHtml(m_report.join(QString()));
}
