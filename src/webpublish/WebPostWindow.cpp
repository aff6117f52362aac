/*
 * Builds the dialog by hand, draws its animation and ties both to one WebPublishRun, whose signals
 * fill the labels, bars and report. Lists are handed over first, through Initialize or PostItem;
 * the first show then queues DoPost, which passes them to the run and starts it. The animation
 * timer doubles as the lock on the window: it ticks from construction until showEnd stops it, and
 * while it is active neither closing nor rejecting gets through.
 */
#include "webpublish/WebPostWindow.h"

#include "core/Icons.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both the number of dots and the number of frames, so each tick moves the bright dot by exactly
// one place; at 100 ms a tick a round takes 1.4 seconds.
constexpr int kFrames = 14;

// The animation: a ring of dots whose bright one goes round once in fourteen frames. Each frame is
// drawn once while the program runs, not once for every window: the timer ticks all through a run,
// between its posts.
QPixmap movieFrame(int frame)
{
    const QString key = u"orvalis-publish-frame-"_s + QString::number(frame);
    QPixmap pixmap;
    // The cache may drop a pixmap when it needs room; the frame is then simply drawn again.
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < kFrames; ++i) {
            const double angle = 2 * M_PI * i / kFrames - M_PI / 2;
            // How many steps ago dot i was the bright one. For frame 1, dot 0 has age 0 and alpha
            // 255, dot 13 has age 1 and alpha 215; from age 6 on the alpha stays at 40, so the
            // ring never vanishes.
            const int age = (frame - 1 - i + kFrames) % kFrames;
            p.setBrush(QColor(0x1f, 0x5f, 0xbf, qMax(40, 255 - age * 40)));
            p.drawEllipse(QPointF(16 + 12 * std::cos(angle), 16 + 12 * std::sin(angle)), 2.4, 2.4);
        }
    }
    QPixmapCache::insert(key, pixmap);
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

} // namespace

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
        // In a dialog an auto-default button is pressed by Enter; neither closing nor cancelling
        // should happen that way.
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

    m_run = new WebPublishRun(this);
    connect(m_run, &WebPublishRun::MainActionChanged, lblMainAction, &QLabel::setText);
    connect(m_run, &WebPublishRun::ActionChanged, lblAction, &QLabel::setText);
    // Each maximum is set before its value, because QProgressBar ignores a value outside its
    // range: step 2 of 2 would be lost while the maximum is still 1.
    connect(m_run, &WebPublishRun::ProgressChanged, this, [this](int main, int mainMaximum, int step, int stepMaximum) {
        pBarMain->setMaximum(mainMaximum);
        pBarMain->setValue(main);
        pBar->setMaximum(stepMaximum);
        pBar->setValue(step);
    });
    // The whole report is set anew from the run's entries, so the signal's own argument is not
    // needed.
    connect(m_run, &WebPublishRun::ReportEntryAdded, this, [this] { dErr->setHtml(m_run->ReportEntries().join(QString())); });
    connect(m_run, &WebPublishRun::Ended, this, &WebPostWindow::showEnd);

    MovieTimer = new QTimer(this);
    MovieTimer->setObjectName(u"MovieTimer"_s);
    MovieTimer->setInterval(100);
    connect(MovieTimer, &QTimer::timeout, this, &WebPostWindow::MovieTimer_Timer);
    MovieTimer->start();

    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdCancel, &QPushButton::clicked, this, &WebPostWindow::cmdCancel_Click);
}

WebPostWindow::~WebPostWindow() = default;

void WebPostWindow::Initialize(PublishList* estates, PublishList* requests)
{
    eList = estates;
    rList = requests;
    m_started = false;
}

// The list made by an earlier call is deleted first, and a QPointer still on it turns null. Only
// the pointer for the item's type is then set.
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
        // Deferred to the event loop, since DoPost returns only when the run is over and would
        // otherwise hold up this show event.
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

// Escape reaches a dialog here without a close event, so the lock is needed in both places.
void WebPostWindow::reject()
{
    if (!MovieTimer->isActive())
        QDialog::reject();
}

void WebPostWindow::MovieTimer_Timer()
{
    // Frames count from 1 to 14; the initial 0 only leads to 1.
    m_frame = m_frame >= kFrames ? 1 : m_frame + 1;
    picImage->setPixmap(movieFrame(m_frame));
}

void WebPostWindow::cmdCancel_Click()
{
    // Stored before asking, as the question may stay open for long.
    m_run->StoreConfirmations();
    if (MsgBox(u"Θέλετε να ακυρώσετε την δημοσίευση αγγελιών στο web;"_s, MsgIcon::Question, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    // The run looks at the cancel between its stages and items, so a post already under way is
    // still waited for.
    m_run->Cancel();
    lblMainAction->setText(u"Ακύρωση δημοσίευσης. Περιμένετε να ολοκληρωθεί η τρέχουσα ενέργεια."_s);
}

void WebPostWindow::DoPost()
{
    // A window runs once: a second activation or call finds it running or ended.
    if (m_run->IsRunning() || m_run->RunEnd() != End::None)
        return;
    // The buttons change before Run, which returns only after showEnd has set them back; changed
    // afterwards, Close would stay disabled.
    cmdClose->setEnabled(false);
    cmdCancel->setEnabled(true);
    m_run->SetLists(eList, rList);
    m_run->Run();
}

void WebPostWindow::showEnd(End end)
{
    picImage->setPixmap(end == End::Failed ? exclamation() : movieFrame(1));
    // From here the window can be closed, and no further tick replaces the picture just set.
    MovieTimer->stop();
    cmdClose->setEnabled(true);
    cmdCancel->setEnabled(false);
}
