/*
 * Drives one run of the synchronisation in a modal window, in one of two modes told apart by which
 * button is enabled; half a second after the first show a timer clicks that button. Synchronising
 * opens the office files, replays the local journal into them and then switches the program over
 * to them. Copying brings the office databases and photos home through CopyBack. Progress reports
 * go through showProgress, which also lets events run, so a click on the stop button reaches
 * m_stopAsked while the replay works. Both runs end in unload.
 */
#include "lansync/LanSyncWindow.h"
#include "platform/files/OwnFiles.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/StartupHooks.h"
#include "lansync/CopyBack.h"
#include "lansync/LanReplay.h"
#include "lansync/LanSync.h"
#include "lansync/LanSyncWaitDialog.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The same folder, also when written differently; the text when a folder does not exist.
bool sameFolder(const QString& a, const QString& b)
{
    // canonicalFilePath resolves links and is empty for a path that does not exist, so it decides
    // only when both folders are there.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    // With one of them missing only the text is left to compare: "/data/office/" and
    // "/data/./office" both clean to "/data/office" and count as the same.
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// An empty text leaves the label, a negative number what it stands for; then the window repaints.
// A replay reports every row: the window repaints some twenty times a second, and at each new step.
void showProgress(QLabel* label, QProgressBar* bar, const QString& text, int value, int maximum)
{
    // One clock serves both bars, so a repaint for either of them also puts off the next one for
    // the other.
    static QElapsedTimer lastPaint;
    if (!text.isEmpty())
        label->setText(text);
    // The maximum goes in before the value, because QProgressBar ignores a value outside its
    // range: with 0 to 100 still set, a value of 300 out of 500 would be lost.
    if (maximum >= 0)
        bar->setMaximum(maximum);
    if (value >= 0) {
        bar->setMinimum(0);
        bar->setValue(value);
    }
    // A report with a text, a new maximum or a full bar paints at once; a plain value waits until
    // 50 ms have passed since the last paint.
    if (!text.isEmpty() || maximum >= 0 || bar->value() >= bar->maximum() || !lastPaint.isValid()
        || lastPaint.elapsed() >= 50) {
        // Besides painting, this delivers the click on the stop button. Without it m_stopAsked
        // could not change during a replay, which is run from this same thread.
        QApplication::processEvents();
        lastPaint.start();
    }
}

} // namespace

bool CanReachMainDatabase()
{
    auto* wait = new LanSyncWaitDialog;
    wait->StartMessage();
    const bool reachable = OfficeFilesPresent();
    wait->StopMessage();
    QApplication::processEvents();
    return reachable;
}

void ShowLanSync()
{
    LanSyncWindow window;
    window.ShowSync();
}

void DisconnectFromMainDatabase()
{
    // The window is made inside the callback, so it exists only while LeaveMainDatabase has the
    // database handles closed and the local files may be replaced.
    LeaveMainDatabase([] {
        LanSyncWindow window;
        window.ReplicateRemoteDatabase();
    });
}

void InstallLanSync()
{
    StartupHooks& parts = StartupHooks::Get();
    parts.canReachMainDatabase = CanReachMainDatabase;
    parts.showLanSync = ShowLanSync;
}

// Builds the window in synchronise mode, the default; ReplicateRemoteDatabase turns a finished
// window into copy mode before it is shown.
LanSyncWindow::LanSyncWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(u"frmLANSync"_s);
    WindowRegistry::Register(this);
    setWindowTitle(u"Συγχρονισμός βάσης δεδομένων"_s);
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(8.25);
    setFont(font);
    setFixedSize(twips(7455), twips(3375));

    auto* upper = new QGroupBox(u"Πληροφορίες βάσης"_s, this);
    auto* dbLabel = new QLabel(u"Κύρια βάση δεδομένων:"_s, upper);
    txtRemDB = new QLineEdit(u"Φάκελος"_s, upper);
    txtRemDB->setObjectName(u"txtRemDB"_s);
    txtRemDB->setReadOnly(true);
    txtRemDB->setFrame(false);
    SetBoxFace(txtRemDB, QPalette::Button);
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(twips(120), twips(60), twips(120), twips(90));
    upperLayout->addWidget(dbLabel);
    upperLayout->addWidget(txtRemDB, 1);

    auto* lower = new QFrame(this);
    lower->setFrameShape(QFrame::StyledPanel);
    auto* heading = new QLabel(u"Παρακαλώ περιμένετε ...."_s, lower);
    QFont bold = font;
    bold.setBold(true);
    heading->setFont(bold);
    MarkCaption(heading, QColor(192, 0, 0));
    heading->setAlignment(Qt::AlignCenter);
    lblPart = new QLabel(u"Παρακαλώ περιμένετε ..."_s, lower);
    lblPart->setObjectName(u"lblPart"_s);
    prgPart = new QProgressBar(lower);
    prgPart->setObjectName(u"prgPart"_s);
    lblTotal = new QLabel(u"Παρακαλώ περιμένετε ..."_s, lower);
    lblTotal->setObjectName(u"lblTotal"_s);
    prgTotal = new QProgressBar(lower);
    prgTotal->setObjectName(u"prgTotal"_s);
    for (QProgressBar* bar : {prgPart, prgTotal}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setFixedHeight(twips(255));
    }
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(twips(120), twips(60), twips(120), twips(90));
    lowerLayout->setSpacing(twips(45));
    lowerLayout->addWidget(heading);
    lowerLayout->addWidget(lblPart);
    lowerLayout->addWidget(prgPart);
    lowerLayout->addWidget(lblTotal);
    lowerLayout->addWidget(prgTotal);

    cmdSync = new QPushButton(u"Συγχρονισμός"_s, this);
    cmdSync->setObjectName(u"cmdSync"_s);
    cmdReplicate = new QPushButton(u"Αντίγραφο Β.Δ."_s, this);
    cmdReplicate->setObjectName(u"cmdReplicate"_s);
    cmdReplicate->hide();
    cmdReplicate->setEnabled(false);
    cmdCancel = new QPushButton(u"Έξοδος"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    for (QPushButton* b : {cmdSync, cmdReplicate, cmdCancel}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(twips(1455));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSync);
    buttons->addWidget(cmdReplicate);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(twips(120), twips(90), twips(120), twips(120));
    layout->setSpacing(twips(90));
    layout->addWidget(upper);
    layout->addWidget(lower, 1);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &LanSyncWindow::Timer1_Timer);
    connect(cmdSync, &QPushButton::clicked, this, &LanSyncWindow::cmdSync_Click);
    connect(cmdReplicate, &QPushButton::clicked, this, &LanSyncWindow::cmdReplicate_Click);
    // One button with two jobs: outside a replay it closes the window, during one it only raises
    // the flag the replay polls. It is disabled after that, so a second click cannot come while
    // the replay winds down.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (!m_replaying)
            return unload();
        m_stopAsked = true;
        cmdCancel->setEnabled(false);
    });

    // Load.
    txtRemDB->setText(OfficeDatabaseFile(OwnFileName(OwnName::MainDatabase)));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

LanSyncWindow::~LanSyncWindow() = default;

void LanSyncWindow::ShowSync()
{
    exec();
}

void LanSyncWindow::ReplicateRemoteDatabase()
{
    // cmdSync has to be disabled and not just hidden: Timer1_Timer asks it first and would
    // otherwise start a synchronisation instead of the copy.
    cmdSync->setEnabled(false);
    cmdSync->hide();
    cmdReplicate->show();
    cmdReplicate->setEnabled(true);
    exec();
}

void LanSyncWindow::showEvent(QShowEvent* event)
{
    // The run starts by itself half a second after the window first shows.
    if (!m_shown) {
        // The flag keeps a later show event, such as after the window was hidden and shown again,
        // from starting another run.
        m_shown = true;
        Timer1->start();
    }
    QDialog::showEvent(event);
}

void LanSyncWindow::closeEvent(QCloseEvent* event)
{
    // The close box never closes it; the program does, when a run ends or Exit is pressed.
    if (event->spontaneous()) {
        // A spontaneous event comes from the window system, that is from the user. The close()
        // called by unload is not spontaneous and passes on to the lines below.
        event->ignore();
        return;
    }
    // Ends the exec loop of ShowSync or ReplicateRemoteDatabase. The base class's closeEvent is
    // not called, as it would go through reject, which is overridden here to press Exit.
    QDialog::done(QDialog::Rejected);
    event->accept();
}

void LanSyncWindow::reject()
{
    // Escape acts as Exit, and only while Exit may be pressed.
    if (cmdCancel->isEnabled())
        cmdCancel->click();
}

void LanSyncWindow::unload()
{
    // Matters when Exit is pressed within the first half second: the run must not start in a
    // window that is closing.
    Timer1->stop();
    close();
}

void LanSyncWindow::Timer1_Timer()
{
    // The timer repeats, so stopping it makes this a single start. Clicking the enabled button
    // takes the same path as the user's own click.
    Timer1->stop();
    if (cmdSync->isEnabled())
        cmdSync->click();
    else if (cmdReplicate->isEnabled())
        cmdReplicate->click();
}

void LanSyncWindow::cmdSync_Click()
{
    SyncWithMainDatabase();
}

void LanSyncWindow::cmdReplicate_Click()
{
    StartCopy();
}

void LanSyncWindow::SetPartProgress(const QString& text, int value, int maximum)
{
    showProgress(lblPart, prgPart, text, value, maximum);
}

void LanSyncWindow::SetTotalProgress(const QString& text, int value, int maximum)
{
    showProgress(lblTotal, prgTotal, text, value, maximum);
}

// Counts three steps on the total bar: 1 is set by the callback given to the replay, 2 once the
// replay is through and 3 once connected. With no journal waiting the bar goes from 0 straight to
// 2. After a failure the window closes and the program stays on its local databases; the user was
// told where the failure arose.
void LanSyncWindow::SyncWithMainDatabase()
{
    setCursor(Qt::WaitCursor);
    Timer1->stop();
    cmdSync->setEnabled(false);
    cmdCancel->setEnabled(false);
    SetTotalProgress(u"Γίνεται συγρονισμός με την κύρια βάση δεδομένων ..."_s, 0, 3);
    SetPartProgress(u"Σύνδεση με την κύρια βάση δεδομένων..."_s, 0, 1);
    bool connected = false;
    // The order in the condition counts: replayJournal needs the office files that
    // OpenMainDatabase opens, and is not called when that failed.
    if (OpenMainDatabase() && replayJournal()) {
        SetTotalProgress(QString(), 2, -1);
        SetPartProgress(u"Σύνδεση με την κύρια Β.Δ. ..."_s, 0, 1);
        // The replay's own handles are done with once dbMain is the office file.
        m_office.Close();
        connected = ConnectToMainDatabase();
    }
    m_office.Close();
    if (connected) {
        SetTotalProgress(QString(), 3, -1);
        MsgBox(u"Ο συγχρονισμός με την κύρια βάση δεδομένων ολοκληρώθηκε.\nΤο πρόγραμα έχει συνδεθεί με την κύρια Β.Δ."_s,
               MsgIcon::Information);
    }
    unsetCursor();
    unload();
}

// Returns true when there is nothing to replay or when all of it went over, and only then may the
// caller connect to the office. Missing, refused or set-aside photos are told to the user but do
// not hold the connection back; a photo that failed to copy does.
bool LanSyncWindow::replayJournal()
{
    const QString stopped = u"Ο συγχρονισμός με την κύρια βάση δεδομένων διακόπηκε.\n"_s;
    const QString kept = u"\n\nΟι αλλαγές που δεν μεταφέρθηκαν έμειναν στον υπολογιστή και θα μεταφερθούν στον επόμενο "
                         "συγχρονισμό.\nΤο πρόγραμμα θα συνεχίσει με την τοπική βάση δεδομένων."_s;
    // Declared outside the try block so that both handlers can still ask it for its photo lists.
    std::unique_ptr<LanReplay> replay;
    // Where the laptop's photos went aside, and which could not be compared, for a run that stopped
    // as for one that finished.
    const auto photosTold = [&replay] {
        QString text;
        if (replay && !replay->KeptAsidePhotos().isEmpty())
            text += u"\n\nΟι παρακάτω φωτογραφίες υπάρχουν ήδη στο γραφείο με το ίδιο όνομα αλλά άλλο περιεχόμενο· δεν "
                    "αντικαταστάθηκαν, και η φωτογραφία του υπολογιστή φυλάχτηκε χωριστά:\n"_s
                    + replay->KeptAsidePhotos().join(u'\n');
        if (replay && !replay->UnreadablePhotos().isEmpty())
            text += u"\n\nΟι παρακάτω φωτογραφίες δεν διαβάστηκαν και δεν συγκρίθηκαν:\n"_s + replay->UnreadablePhotos().join(u'\n');
        return text;
    };
    m_stopAsked = false;
    // Runs on every way out, the early return and both handlers included, so the button does not
    // stay a stop button after the replay.
    const auto ended = qScopeGuard([this] {
        m_replaying = false;
        cmdCancel->setText(u"Έξοδος"_s);
        cmdCancel->setEnabled(false);
    });
    try {
        if (!OfficeDatabases::JournalWaiting())
            return true;
        replay = m_office.Replay();
        replay->SetProgress([this](const QString& text, int value, int maximum) { SetPartProgress(text, value, maximum); });
        replay->StopAsked = [this] { return m_stopAsked; };
        m_replaying = true;
        cmdCancel->setText(u"Διακοπή"_s);
        cmdCancel->setEnabled(true);
        replay->Run([this] { SetTotalProgress(QString(), 1, -1); });
        m_replaying = false;
        cmdCancel->setEnabled(false);
        if (!replay->MissingPhotos().isEmpty())
            MsgBox(u"Οι παρακάτω φωτογραφίες δεν βρέθηκαν στον υπολογιστή και δεν μεταφέρθηκαν στην κύρια βάση "
                   "δεδομένων:\n"_s + replay->MissingPhotos().join(u'\n'),
                   MsgIcon::Warning);
        // The text of photosTold opens with two line breaks, because in the failure messages it
        // follows other text. Here it stands first, so mid(2) cuts them off.
        if (const QString photos = photosTold(); !photos.isEmpty())
            MsgBox(photos.mid(2), MsgIcon::Warning);
        if (!replay->RefusedPhotos().isEmpty())
            MsgBox(u"Τα παρακάτω ονόματα δεν είναι έγκυρα ονόματα αρχείων φωτογραφιών και τα αρχεία τους δεν "
                   "αντιγράφηκαν ούτε διαγράφηκαν:\n"_s + replay->RefusedPhotos().join(u'\n'),
                   MsgIcon::Warning);
        if (replay->FailedPhotos().isEmpty())
            return true;
        // Their images are still in the journal: a copy back from the office at the end of an
        // online run would put the laptop's files over them.
        MsgBox(u"Ο συγχρονισμός με την κύρια βάση δεδομένων δεν ολοκληρώθηκε: οι άλλες αλλαγές μεταφέρθηκαν, αλλά όχι "
               "οι παρακάτω φωτογραφίες.\n"_s
                   + replay->FailedPhotos().join(u'\n') + kept,
               MsgIcon::Warning);
        return false;
    } catch (const LanReplayError& e) {
        // Taken before the reset below, as photosTold returns nothing once replay is null.
        const QString photos = photosTold();
        replay.reset();   // nothing of the office held open while the message waits
        MsgBox(stopped + e.reason() + kept + photos, MsgIcon::Warning);
    } catch (const DatabaseError& e) {
        // The journal itself could not be read or emptied.
        const QString photos = photosTold();
        replay.reset();
        MsgBox(stopped + DescribeForUser(e) + u"\n\nΤο πρόγραμμα θα συνεχίσει με την τοπική βάση δεδομένων."_s + photos,
               MsgIcon::Warning);
    }
    return false;
}

bool LanSyncWindow::OpenMainDatabase()
{
    // Comes before the folder is used, as it may change LanDBFolder; the field is filled again
    // after it for the same reason.
    if (!FollowMovedOffice(u"Ο συγχρονισμός με την κύρια βάση δεδομένων δεν έγινε"_s))
        return false;
    txtRemDB->setText(OfficeDatabaseFile(OwnFileName(OwnName::MainDatabase)));
    // Replaying into the program's own databases would copy them over themselves.
    if (settings().LanDBFolder.isEmpty() || sameFolder(settings().LanDBFolder, DataFolder()) || sameFolder(settings().LanDBFolder, DatabaseFolder())) {
        MsgBox(u"Δεν έχετε ορίσει τον φάκελο δικτύου που βρίσκεται η βάση δεδομένων\n"
               "με την οποία θα γίνει ο συγχρονισμός.\n"
               "Ο συγχρονισμός θα διακοπεί."_s,
               MsgIcon::Warning);
        return false;
    }
    QString file;
    try {
        m_office.Open(file);
    } catch (const DatabaseError& e) {
        MsgBox(u"Σφάλμα "_s + QString::number(e.code()) + u" από "_s + file + u".\nΠεριγrαφή:\n"_s + DescribeForUser(e)
                   + u"\n\nΗ διαδικασία συγχρονισμού θα τερματιστεί."_s,
               MsgIcon::Warning, MsgButtons::Ok, u"Άνοιγμα απομακρισμένης βάσης δεδομένων"_s);
        return false;
    }
    return true;
}

// Runs the copy and tells three outcomes apart: a failed copy, told with its reason; a complete
// one, which closes the window without a message; and databases that came home while some photos
// did not, which shows in Error or RefusedPhotos.
void LanSyncWindow::StartCopy()
{
    setCursor(Qt::WaitCursor);
    Timer1->stop();
    cmdSync->setEnabled(false);
    cmdReplicate->setEnabled(false);
    cmdCancel->setEnabled(false);
    m_office.Close();
    if (!FollowMovedOffice(u"Η κύρια βάση δεδομένων δεν μεταφέρθηκε στον υπολογιστή"_s)) {
        unsetCursor();
        unload();
        return;
    }
    txtRemDB->setText(OfficeDatabaseFile(OwnFileName(OwnName::MainDatabase)));
    CopyBack copy(settings().LanDBFolder, DatabaseFolder());
    copy.SetPartProgress([this](const QString& text, int value, int maximum) { SetPartProgress(text, value, maximum); });
    copy.SetTotalProgress([this](const QString& text, int value, int maximum) { SetTotalProgress(text, value, maximum); });
    const bool copied = copy.CopyMainDatabase();
    unsetCursor();
    if (!copied) {
        MsgBox(u"Η μεταφορά της κύριας βάσης δεδομένων στον υπολογιστή δεν ολοκληρώθηκε.\n"_s + copy.Error()
                   + u"\nΗ βάση δεδομένων του υπολογιστή έμεινε όπως ήταν."_s,
               MsgIcon::Warning);
    } else if (!copy.Error().isEmpty() || !copy.RefusedPhotos().isEmpty()) {
        // The databases are home; the user still hears of photos that did not come with them.
        QString text = u"Η βάση δεδομένων μεταφέρθηκε στον υπολογιστή, αλλά όχι όλες οι φωτογραφίες."_s;
        if (!copy.Error().isEmpty())
            text += u'\n' + copy.Error();
        if (!copy.RefusedPhotos().isEmpty())
            text += u"\nΤα παρακάτω ονόματα δεν είναι έγκυρα ονόματα αρχείων φωτογραφιών:\n"_s + copy.RefusedPhotos().join(u'\n');
        MsgBox(text, MsgIcon::Warning);
    }
    unload();
}
