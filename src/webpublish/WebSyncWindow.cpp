/*
 * Runs a two-step dialog in which a check fills eList with mismatches and a repair then works
 * through those rows. The rows are the only state passed between the steps: each holds the
 * estate's id under Qt::UserRole in column 0 and its RepairState in column 1. cmdSync_Click must
 * therefore run before cmdFix_Click, and showing only one of their two buttons at a time keeps
 * that order. Local repairs go through WebPublishStore one by one, while removals are gathered
 * into a single WebPost request. Closing is refused while either transfer is busy.
 */
#include "webpublish/WebSyncWindow.h"
#include "platform/desktop/ReadableColours.h"

#include "platform/engines/Database.h"
#include "core/ChangeKinds.h"
#include "core/DbEvents.h"
#include "core/ElementStrings.h"
#include "core/Icons.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "webpublish/WebPost.h"
#include "webpublish/SiteList.h"
#include "webpublish/WebPublishStore.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Builds the widgets, the two-step button column and the connections; nothing is read from the
// site or the database until cmdSync is clicked.
WebSyncWindow::WebSyncWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmWeb_Sync"_s);
    setWindowTitle(u"Συγχρονισμός με το web"_s);
    setWindowIcon(AppIcon(u"web"_s));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(7185), twips(6030));

    lblAction = new QLabel(u"Πατήστε το κουμπί \"Έλεγχος\" για να ξεκινήσετε την διαδικασία συγχρονισμού του "
                           "προγράμματος με το web"_s,
                           this);
    lblAction->setObjectName(u"lblAction"_s);
    lblAction->setAlignment(Qt::AlignCenter);
    lblAction->setWordWrap(true);
    auto* actionFrame = new QGroupBox(this);
    auto* actionLayout = new QVBoxLayout(actionFrame);
    actionLayout->addWidget(lblAction);

    cmdSync = new QPushButton(u"Έλεγχος"_s, this);
    cmdSync->setObjectName(u"cmdSync"_s);
    cmdSync->setToolTip(u"Έλεγχος δημοσιευμένων ακινήτων"_s);
    cmdFix = new QPushButton(u"Διόρθωση"_s, this);
    cmdFix->setObjectName(u"cmdFix"_s);
    cmdFix->setToolTip(u"Διόρθωση αντικειμένων"_s);
    // Hidden until a check has found something to repair; it then takes the place of cmdSync in
    // the column.
    cmdFix->hide();
    cmdClose = new QPushButton(u"Έξοδος"_s, this);
    cmdClose->setObjectName(u"cmdClose"_s);
    cmdClose->setToolTip(u"Έξοδος"_s);
    // Push buttons in a dialog are auto-default unless told otherwise, so without this Enter could
    // start a check or a repair.
    for (QPushButton* b : {cmdSync, cmdFix, cmdClose}) {
        b->setAutoDefault(false);
        b->setFixedWidth(twips(1335));
    }
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdSync);
    buttons->addWidget(cmdFix);
    buttons->addWidget(cmdClose);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(actionFrame, 1);
    top->addLayout(buttons);

    auto* listFrame = new QGroupBox(u"Αντικείμενα προς διόρθωση"_s, this);
    eList = new QTreeWidget(listFrame);
    eList->setObjectName(u"eList"_s);
    eList->setRootIsDecorated(false);
    eList->setHeaderLabels({u"Αρ. Μητρώου"_s, u"Ενέργεια"_s, u"Περιγραφή"_s});
    eList->header()->resizeSection(0, twips(1500));
    eList->header()->resizeSection(1, twips(1700));
    auto* listLayout = new QVBoxLayout(listFrame);
    listLayout->addWidget(eList);

    auto* descFrame = new QGroupBox(u"Περιγραφή ενέργειας"_s, this);
    txtDesc = new QPlainTextEdit(descFrame);
    txtDesc->setObjectName(u"txtDesc"_s);
    txtDesc->setReadOnly(true);
    txtDesc->setFrameShape(QFrame::NoFrame);
    SetBoxFace(txtDesc, QPalette::Button);
    txtDesc->setFixedHeight(twips(900));
    auto* descLayout = new QVBoxLayout(descFrame);
    descLayout->addWidget(txtDesc);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(listFrame, 1);
    layout->addWidget(descFrame);

    // Owned by the dialog as its child. It carries the removal requests, while the site list is
    // read through m_inet, so both have to be asked before closing.
    m_webPost = new WebPost(this);
    m_webPost->setObjectName(u"WebPost"_s);

    connect(cmdSync, &QPushButton::clicked, this, &WebSyncWindow::cmdSync_Click);
    connect(cmdFix, &QPushButton::clicked, this, &WebSyncWindow::cmdFix_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    // The selection signal also follows the keyboard, so moving with the arrow keys updates the
    // description as a click does.
    connect(eList, &QTreeWidget::itemSelectionChanged, this, &WebSyncWindow::eList_Click);
}

// The default branch serves Ok, which is what a row shows once its repair has succeeded.
QString WebSyncWindow::GetFixActionName(int state)
{
    switch (state) {
    case Reset: return u"ΑΡΧΙΚΟΠΟΙΗΣΗ"_s;
    case MarkPublished: return u"ΔΙΟΡΘΩΣΗ"_s;
    case RemoveFromSite: return u"ΚΑΤΑΡΓΗΣΗ"_s;
    default: return u"OK"_s;
    }
}

QString WebSyncWindow::ShowFixDescription(int state)
{
    switch (state) {
    case Reset:
        return u"Το αντικείμενο υπάρχει στην βάση του προγράμματος και φαίνεται να είναι δημοσιευμένο αλλά δεν υπάρχει στο site.\n"
               "Το αντικείμενο θα σημανθεί ως μη δημοσιευμένο."_s;
    case MarkPublished:
        return u"Το αντικείμενο υπάρχει στην βάση του προγράμματος αλλά δεν φαίνεται να είναι δημοσιευμένο στο site.\n"
               "Το αντικείμενο θα σημανθεί ως δημοσιευμένο."_s;
    case RemoveFromSite:
        return u"Το αντικείμενο είναι δημοσιευμένο στο site αλλά δεν υπάρχει στην βάση του προγράμματος.\n"
               "Το αντικείμενο θα καταργηθεί από το site."_s;
    default:
        return {};
    }
}

// Returns a position counted from 1, so that 0 can mean not found: an id in the third row gives 3.
// setState and stateOf count from 0, so the result must be lowered by one before it is passed to
// them.
int WebSyncWindow::FindRowByID(qint32 id) const
{
    for (int i = 0; i < eList->topLevelItemCount(); ++i)
        if (eList->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id)
            return i + 1;
    return 0;
}

// Constructing the item with eList as parent appends it and gives the tree ownership. The id and
// state are stored as data because the visible texts are only for reading; later steps work from
// the data.
void WebSyncWindow::addRow(qint32 id, const QString& code, int state)
{
    auto* row = new QTreeWidgetItem(eList, {code, GetFixActionName(state), QString()});
    row->setData(0, Qt::UserRole, id);
    row->setData(1, Qt::UserRole, state);
}

// Text and stored state change together, since stateOf reads only the stored one.
void WebSyncWindow::setState(int row, int state)
{
    QTreeWidgetItem* item = eList->topLevelItem(row);
    item->setText(1, GetFixActionName(state));
    item->setData(1, Qt::UserRole, state);
}

int WebSyncWindow::stateOf(int row) const
{
    return eList->topLevelItem(row)->data(1, Qt::UserRole).toInt();
}

// With no current item the description stays as it was; a row in state Ok empties it.
void WebSyncWindow::eList_Click()
{
    if (QTreeWidgetItem* item = eList->currentItem())
        txtDesc->setPlainText(ShowFixDescription(item->data(1, Qt::UserRole).toInt()));
}

// Rebuilds the list in two passes, first from the site's estates and then from the adverts the
// database holds as published, and offers the repair only if mismatched rows remain.
void WebSyncWindow::cmdSync_Click()
{
    cmdSync->setEnabled(false);
    cmdClose->setEnabled(false);
    eList->clear();
    txtDesc->clear();
    lblAction->setText(u"Γίνεται σύνδεση με τον server..."_s);
    // The wait cursor covers only the reading and is restored before any message box can appear.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const SiteList site = ReadSiteList(m_inet);
    QGuiApplication::restoreOverrideCursor();
    if (!site.read) {
        // The check ends usable, with what went wrong in words the user can act on.
        lblAction->setText(QString());
        cmdSync->setEnabled(true);
        cmdClose->setEnabled(true);
        MsgBox(WebPost::DescribeFailure(site.failure, site.reason, settings().WebServer, false), MsgIcon::Warning);
        return;
    }
    lblAction->setText(u"Δημιουργία λίστας δημοσιευμένων ακινήτων..."_s);
    // With no content both passes are skipped, so an empty answer does not turn every published
    // advert into a Reset row.
    if (!site.content.isEmpty()) {
        for (const auto& [id, code] : site.estates) {
            int state = Ok;
            // Three outcomes are told apart: no value at all means the database lacks the advert,
            // a null action leaves the row Ok, and an action whose state is not on the site gives
            // MarkPublished.
            const std::optional<QVariant> action = WebPublishStore::AdvertPostAction(id);
            if (!action)
                state = RemoveFromSite;
            else if (!action->isNull() && !IsPostOnSite(PostStateOf(action->toInt())))
                state = MarkPublished;
            // Matching estates get a row too, because the second pass uses the rows to know which
            // ids the site listed.
            addRow(id, code, state);
        }
        lblAction->setText(u"Έλεγχος για μη δημοσιευμένα ακίνητα..."_s);
        for (const auto& [id, code] : WebPublishStore::AdvertsOnSite())
            if (FindRowByID(id) == 0)
                addRow(id, code, Reset);
    }
    // Ok rows have served the lookup and can go. Walking from the end keeps the remaining indexes
    // valid, and takeTopLevelItem hands over ownership, hence the delete.
    for (int i = eList->topLevelItemCount() - 1; i >= 0; --i)
        if (stateOf(i) == Ok)
            delete eList->takeTopLevelItem(i);
    cmdClose->setEnabled(true);
    cmdSync->setEnabled(true);
    const int rows = eList->topLevelItemCount();
    if (rows == 0) {
        lblAction->setText(u"Δεν βρέθηκαν λανθασμένες δημοσιεύσεις αντικειμένων στο web."_s);
        return;
    }
    int removals = 0;
    int repairs = 0;
    // The conditional picks which counter to raise: states 3, 3, 1, 2 give 2 removals and 2
    // repairs, with Reset and MarkPublished counted together.
    for (int i = 0; i < rows; ++i)
        (stateOf(i) == RemoveFromSite ? removals : repairs) += 1;
    lblAction->setText(u"Βρέθηκαν συνολικά "_s + QString::number(rows) + u" αντικείμενα προς διόρθωση."_s);
    MsgBox(QStringList{u"Βρέθηκαν συνολικά:"_s,
                       u"  - "_s + QString::number(removals) + u" αντικείμενα προς κατάργηση από το web"_s,
                       u"  - "_s + QString::number(repairs) + u" αντικείμενα προς διόρθωση της κατάστασης δημοσίευσής τους"_s,
                       QString(),
                       u"Κάντε κλικ με το ποντίκι πάνω στα αντικείμενα που εμφανίζονται στην λίστα για να δείτε την"_s,
                       u"περιγραφή της ενέργειας που πρόκειται να εκτελεστεί για την διόρθωσή τους."_s,
                       u"Τέλος πατήστε το κουμπί \"Διόρθωση\" για να διορθώσετε τα αντικείμενα."_s}
               .join(u'\n'),
           MsgIcon::Information);
    cmdSync->hide();
    cmdFix->show();
}

// Repairs the database rows first, then sends all removals at once. A row becomes Ok only after
// its own step succeeded, so the states left at the end tell whether the work is complete.
void WebSyncWindow::cmdFix_Click()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    cmdFix->setEnabled(false);
    cmdClose->setEnabled(false);
    lblAction->setText(u"Γίνεται διόρθωση των αντικειμένων..."_s);
    QString chunks;
    for (int i = 0; i < eList->topLevelItemCount(); ++i) {
        const qint32 id = eList->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        const int state = stateOf(i);
        // Only collected here; the row keeps its state until the site has accepted the request.
        if (state == RemoveFromSite) {
            chunks += MakeChunk(WebTable::Objects, PostState::Remove, MakeXMLElement(u"id"_s, id));
            continue;
        }
        if (state != Reset && state != MarkPublished)
            continue;
        try {
            // The flag is true for MarkPublished and false for Reset, the two states that get this
            // far.
            WebPublishStore::RepairAdvert(id, state == MarkPublished);
        } catch (const DatabaseError&) {
            continue;   // the row keeps its state, and the end line says the repair is not complete
        }
        // Reached only when the repair did not throw, so listeners are told of a change only for
        // adverts that were really updated.
        setState(i, Ok);
        DBEvents.RaiseEstateEvent(id, ChangeAction::Changed);
    }
    // One request carries every removal, so they succeed or stay pending together. The result is
    // compared with WebPost::Ok by its full name, because plain Ok here is the RepairState value
    // 4.
    if (!chunks.isEmpty()) {
        m_webPost->Initialize(true, true);
        if (m_webPost->SendRequest(chunks) == WebPost::Ok)
            for (int i = 0; i < eList->topLevelItemCount(); ++i)
                if (stateOf(i) == RemoveFromSite)
                    setState(i, Ok);
        m_webPost->Terminate();
    }
    // A single row not in state Ok, from a database error or a refused request, makes the whole
    // repair incomplete.
    bool complete = true;
    for (int i = 0; i < eList->topLevelItemCount(); ++i)
        complete = complete && stateOf(i) == Ok;
    lblAction->setText(complete ? u"Η διόρθωση των αντικειμένων ολοκληρώθηκε."_s
                                : u"Η διόρθωση των αντικειμένων δεν ολοκληρώθηκε."_s);
    cmdFix->setEnabled(true);
    // The check returns as the next step even after a partial repair; running it again rebuilds
    // the list, so what is still wrong is found anew.
    cmdFix->hide();
    cmdSync->show();
    cmdClose->setEnabled(true);
    QGuiApplication::restoreOverrideCursor();
}

// Disabling cmdClose does not stop the title bar's close button, so the event itself is refused
// during a transfer.
void WebSyncWindow::closeEvent(QCloseEvent* event)
{
    if (m_inet.IsBusy() || m_webPost->IsBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a dialog through reject without a close event, so the same test is needed here.
void WebSyncWindow::reject()
{
    if (!m_inet.IsBusy() && !m_webPost->IsBusy())
        QDialog::reject();
}
