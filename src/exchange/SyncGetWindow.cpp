/*
 * Runs one receive from partners behind a progress dialog and, partway through it, lets the user
 * pick which received deletions to carry out. The first showing of the window queues a single call
 * that creates a local engine, ties its signals to the panel and stays inside the engine until the
 * receive ends. During that call the engine calls back into a second, modal dialog, which lists
 * the held deletions, deletes the ticked objects and empties the store as it is destroyed. The two
 * dialogs share no members; the deletions pass between engine and dialog through the store.
 */
#include "exchange/SyncGetWindow.h"

#include "catalogues/LocationCatalogue.h"
#include "core/ElementStrings.h"
#include "core/Icons.h"
#include "diary/History.h"
#include "estates/Estate.h"
#include "exchange/ReceivedDeletionStore.h"
#include "exchange/SyncEngine.h"
#include "exchange/SyncRunPanel.h"
#include "images/Image.h"
#include "parties/Client.h"
#include "parties/Coworker.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/Database.h"
#include "requests/Request.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/RunningJob.h"
#include "types/TypeCatalogue.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

SyncGetWindow::SyncGetWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"frmSync_Get"_s);
    setWindowTitle(u"Παραλαβή από συνεργάτες"_s);
    // Closing destroys the window, so it has to be created with new and no pointer to it may be
    // used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    Panel = new SyncRunPanel({QString(), u"Γίνεται παραλαβή αντικειμένων. παρακαλώ περιμένετε..."_s,
                              u"Παραλαβή αντικειμένου 1 από 1"_s, u"Ακύρωση παραλαβής"_s,
                              u"Θέλετε να ακυρώσετε την παραλαβή αντικειμένων;"_s},
                             this);
    (new QVBoxLayout(this))->addWidget(Panel);
    setFixedSize(twips(7785), twips(6285));
    // The panel's request goes through close(), so it meets the busy check in closeEvent like the
    // title bar button does.
    connect(Panel, &SyncRunPanel::CloseRequested, this, &QWidget::close);
}

SyncGetWindow::~SyncGetWindow() = default;

const QStringList& SyncGetWindow::ReportEntries() const
{
    return Panel->ReportEntries();
}

// A dialog can be shown more than once, for instance after being hidden; m_started keeps that to
// one receive per window.
void SyncGetWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The window paints before the receive starts.
    QMetaObject::invokeMethod(this, &SyncGetWindow::GetObjects, Qt::QueuedConnection);
}

// The engine lives on this stack frame and GetObjects() returns only when the receive is over, so
// the handlers below run during that call. The connections end with the engine, which is why one
// of them may capture it by reference.
void SyncGetWindow::GetObjects()
{
    // The main window, which owns this one and the databases, closes only after the receive.
    const RunningJob job;
    m_error = false;
    Panel->lblSync->setText(u"Προετοιμασία παραλαβής..."_s);
    SyncEngine sync;
    Panel->SetRun(&sync);
    // The dialog is a temporary: its destructor runs at the end of this statement, so the store is
    // emptied before the engine goes on to apply the other records.
    sync.ConfirmDeletions = [this] { SyncDelDialog(this).LoadItemsToRemove(); };
    connect(&sync, &SyncEngine::SyncPrepare, this, [this] {
        Panel->lblSyncTitle->setText(u"Γίνεται παραλαβή αντικειμένων..."_s);
        Panel->lblSync->setText(u"Προετοιμασία παραλαβής"_s);
        Panel->SetProgress(0, 1);
    });
    connect(&sync, &SyncEngine::SyncStart, this, [this] { Panel->lblSync->setText(u"Παραλαβή αντικειμένων"_s); });
    // The workgroup name and the cancel flag are left unused; whether the run was cancelled is
    // asked of the engine when it ends.
    connect(&sync, &SyncEngine::GettingObjects, this, [this](const QString&, qint32 count, qint32 max, bool&) {
        Panel->lblSync->setText(u"Παρακαλώ περιμένετε"_s);
        Panel->SetProgress(count, max);
    });
    connect(&sync, &SyncEngine::SyncError, this, [this](const QString& text) {
        Panel->ShowSyncError(u"Παραλαβή αντικειμένων"_s, u"Σφάλμα παραλαβής"_s, text);
        // Only remembered here; the run's closing words are chosen once SyncEnd arrives.
        m_error = true;
    });
    connect(&sync, &SyncEngine::SyncEnd, this, [this, &sync] {
        // Fills the bar however far the run came: stopped at 12 of 40, it still ends at 40 of 40.
        Panel->SetProgress(Panel->pBar->maximum(), Panel->pBar->maximum());
        // A cancel wins over an error: the run is then reported as interrupted, even if m_error
        // was set earlier.
        if (sync.Cancelled()) {
            Panel->ShowSyncError(u"Παραλαβή από συνεργάτες"_s, u"Η παραλαβή διακόπηκε από τον χρήστη."_s);
            return;
        }
        Panel->ShowEnd(m_error ? u"Σφάλμα παραλαβής!"_s : u"Η παραλαβή ολοκληρώθηκε."_s, u"Παραλαβή από συνεργάτες"_s,
                       m_error ? u"Η παραλαβή αντικειμένων αντιμετώπισε σφάλμα!"_s
                               : u"Η παραλαβή αντικειμένων από συνεργάτες ολοκληρώθηκε."_s,
                       u"Κλείσιμο φόρμας παραλαβής"_s);
    });
    sync.GetObjects();
    // The panel must let go of the engine before this function returns and destroys it.
    Panel->SetRun(nullptr);
}

void SyncGetWindow::closeEvent(QCloseEvent* event)
{
    if (Panel->IsBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a dialog as reject(), without passing the closeEvent above first, so the busy
// check is needed here as well.
void SyncGetWindow::reject()
{
    if (!Panel->IsBusy())
        QDialog::reject();
}

// ---- received deletions

namespace {

struct DeletionKind
{
    ObjectKind kind;
    QString prefix;
    const char* icon;
};

// Kinds are looked up by value, so the order of rows has no effect on the list. Keep the table in
// step with the switch in DeleteCheckedObjects: a kind only here would be listed and then skipped
// without a word, and a kind only there could never be ticked.
const DeletionKind DeletionKinds[] = {
    {ObjectKind::Client, u"[Πελάτης] "_s, "clients"},     {ObjectKind::Estate, u"[Ακίνητο] "_s, "estates"},
    {ObjectKind::Request, u"[Ζήτηση] "_s, "requests"},    {ObjectKind::History, u"[Ιστορικό] "_s, "book"},
    {ObjectKind::Coworker, u"[Συνεργάτης] "_s, "cowork"}, {ObjectKind::Image, u"[Εικόνα] "_s, "web"},
    {ObjectKind::Type, u"[Είδος] "_s, "type"},            {ObjectKind::Location, u"[Τοποθεσία] "_s, "dot4"},
};

} // namespace

SyncDelDialog::SyncDelDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"frmSync_Del"_s);
    setWindowTitle(u"Διαγραφή αντικειμένων από συνεργάτες"_s);
    auto* label = new QLabel(u"Τα παρακάτω αντικείμενα πρόκειται να διαγραφούν από την βάση του προγράμματος.\n"
                             "Μαρκάρετε τα αντικείμενα για τα οποία συμφωνείτε με την διαγραφή τους και πατήστε το κουμπί "
                             "\"Διαγραφή\". \n"_s, this);
    label->setObjectName(u"Label1"_s);
    label->setWordWrap(true);
    Tree = new QTreeWidget(this);
    Tree->setObjectName(u"Tree"_s);
    Tree->setHeaderHidden(true);
    Tree->setRootIsDecorated(false);
    cmdSelectAll = new QPushButton(u"Εππιλογή όλων"_s, this);
    cmdSelectAll->setObjectName(u"cmdSelectAll"_s);
    cmdSelectAll->setToolTip(u"Επιλογή όλων των αντικειμένων"_s);
    cmdClearAll = new QPushButton(u"Καθαρισμός όλων"_s, this);
    cmdClearAll->setObjectName(u"cmdClearAll"_s);
    cmdClearAll->setToolTip(u"Καθαρισμός όλων των αντικειμένων"_s);
    cmdDelete = new QPushButton(u"&Διαγραφή"_s, this);
    cmdDelete->setObjectName(u"cmdDelete"_s);
    cmdDelete->setToolTip(u"Διαγραφή αντικειμένων"_s);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdSelectAll, cmdClearAll, cmdDelete}) {
        // Push buttons in a dialog are auto-default, so Enter could press one of them; this keeps
        // a stray Enter from starting the deletion.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(Tree, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(body, 1);
    resize(twips(7275), twips(6255));
    // Captured by copy in both click handlers, since this local is gone when the constructor
    // returns.
    const auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            Tree->topLevelItem(i)->setCheckState(0, state);
    };
    connect(cmdSelectAll, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
    connect(cmdClearAll, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });
    connect(cmdDelete, &QPushButton::clicked, this, &SyncDelDialog::cmdDelete_Click);
}

// Runs too when nothing was listed and the dialog never appeared. A destructor is noexcept by
// default, so a DatabaseError leaving it would end the program.
SyncDelDialog::~SyncDelDialog()
{
    // However the window goes, a deletion not carried out now is not offered again.
    try {
        ReceivedDeletionStore::DiscardAll();
    } catch (const DatabaseError&) {
        // The receive empties the table at its end all the same.
    }
}

// Returns the rows listed, not the deletions held: with three held and one of a kind missing from
// DeletionKinds, the result is 2.
int SyncDelDialog::FillItems()
{
    Tree->clear();
    for (const ReceivedDeletionStore::Deletion& d : ReceivedDeletionStore::HeldHere()) {
        for (const DeletionKind& k : DeletionKinds) {
            if (k.kind != d.kind)
                continue;
            auto* node = new QTreeWidgetItem(Tree, {k.prefix + d.desc});
            node->setIcon(0, AppIcon(QLatin1String(k.icon)));
            // The row carries its own id and kind as tagged text, which DeleteCheckedObjects reads
            // back, so no list parallel to the tree is needed.
            node->setData(0, Qt::UserRole, MakeXMLElement(u"ID"_s, d.id) + MakeXMLElement(u"UID"_s, d.uid)
                                                + MakeXMLElement(u"TYPE"_s, qint32(d.kind)));
            // Rows start ticked, so pressing the delete button straight away removes everything
            // listed; the user unticks what is to stay.
            node->setCheckState(0, Qt::Checked);
            break;
        }
    }
    return Tree->topLevelItemCount();
}

// exec() blocks until the user decides, which holds the receive at this point. With no rows there
// is nothing to ask and the receive continues.
void SyncDelDialog::LoadItemsToRemove()
{
    if (FillItems() > 0)
        exec();
}

void SyncDelDialog::cmdDelete_Click()
{
    int ticked = 0;
    // Each comparison adds 0 or 1: five rows with two ticked give 2. At 0 the dialog stays open,
    // so the user can tick something or close it.
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        ticked += Tree->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (ticked == 0) {
        MsgBox(u"Δεν έχετε επιλέξει αντικείμενα για διαγραφή.\nΠρέπει να μαρκάρετε τουλάχιστον ένα αντικείμενο."_s,
               MsgIcon::Information);
        return;
    }
    // The deletion comes before accept() because it reads the ticks from the tree. The dialog
    // closes afterwards even if some objects could not be deleted.
    DeleteCheckedObjects();
    accept();
}

// Each row has its own try block, so one failure is shown to the user and the remaining rows are
// still handled.
void SyncDelDialog::DeleteCheckedObjects()
{
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = Tree->topLevelItem(i);
        if (node->checkState(0) != Qt::Checked)
            continue;
        const QString tag = node->data(0, Qt::UserRole).toString();
        const qint32 id = GetXMLValue(tag, u"ID"_s, ValueKind::Whole).toInt();
        // Empty means there is nothing to report. Clients, estates and requests return a text of
        // their own; for the other kinds only a DatabaseError fills it.
        QString result;
        try {
            switch (ObjectKind(GetXMLValue(tag, u"TYPE"_s, ValueKind::Whole).toInt())) {
            case ObjectKind::Client: {
                Client c;
                c.Load(id);
                // Set after loading and before deleting, so the flag is on while Delete runs; the
                // other loaded objects below follow the same order.
                c.SyncMode = true;
                result = c.Delete(false);
                break;
            }
            case ObjectKind::Estate: {
                Estate e;
                e.Load(id);
                e.SyncMode = true;
                result = e.Delete(id);
                break;
            }
            case ObjectKind::Request: {
                Request r;
                r.Load(id);
                r.SyncMode = true;
                result = r.Delete(id);
                break;
            }
            case ObjectKind::History: {
                History h;
                h.Load(id);
                h.SyncMode = true;
                h.Delete(0);
                break;
            }
            case ObjectKind::Coworker: {
                Coworker c;
                c.Load(id);
                c.SyncMode = true;
                c.Delete();
                break;
            }
            case ObjectKind::Image: {
                Image img;
                img.Load(id, QString());
                img.SyncMode = true;
                img.Delete();
                break;
            }
            // Types and locations are removed by id through their catalogues, with no object
            // loaded first.
            case ObjectKind::Type: TypeList().RemoveType(id, true); break;
            case ObjectKind::Location: LocList().Remove(id, true); break;
            default: break;
            }
        } catch (const DatabaseError& e) {
            result = u"Η διαγραφή δεν έγινε.\n"_s + e.message();
        }
        if (!result.isEmpty())
            MsgBox(result, MsgIcon::Warning);
    }
}
