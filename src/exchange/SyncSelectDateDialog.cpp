/*
 * Holds two dialogs of the send side. The first lets the user choose a day and kinds of record,
 * and on request asks SyncPostStore which records match. The second lists the stored sends and
 * takes one back: the row's stamp goes to SyncEngine::CancelSend, and the send is dropped from the
 * log only after that succeeds. While an undo runs, the disabled close button is also the flag
 * that keeps the window open.
 */
#include "exchange/SyncSelectDateDialog.h"
#include "platform/desktop/ReadableColours.h"

#include "exchange/SyncEngine.h"
#include "exchange/SyncLogStore.h"
#include "exchange/SyncPostStore.h"
#include "exchange/WorkGroup.h"
#include "platform/desktop/AppServices.h"
#include "platform/basics/Dates.h"
#include "platform/desktop/MsgBox.h"
#include "webpublish/WebPost.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

SyncSelectDateDialog::SyncSelectDateDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"frmSync_SelectDate"_s);
    setWindowTitle(u"Ενημέρωση συνεργατών"_s);
    auto* label = new QLabel(u"Επιλέξτε την ημερομηνία τελευταίας ενημέρωσης των έγγραφων και τα αντικείμενα που θέλετε να προσθέσετε"_s, this);
    label->setObjectName(u"Label1"_s);
    label->setWordWrap(true);
    auto* first = new QGroupBox(this);
    dtDate = new QDateEdit(Today(), first);
    dtDate->setObjectName(u"dtDate"_s);
    dtDate->setCalendarPopup(true);
    KeepCalendarReadable(dtDate->calendarWidget());
    dtDate->setDisplayFormat(ShortDateFormat());
    // The date field would otherwise get Enter and Escape first; eventFilter turns them into the
    // dialog's own buttons.
    dtDate->installEventFilter(this);
    auto* firstLayout = new QHBoxLayout(first);
    firstLayout->addWidget(new QLabel(u"Hμερομηνία"_s, first));
    firstLayout->addWidget(dtDate, 1);
    auto* second = new QGroupBox(this);
    auto* grid = new QGridLayout(second);
    grid->addWidget(new QLabel(u"Ενημέρωση από:"_s, second), 0, 0, Qt::AlignTop);
    const QString captions[5] = {u"Πελάτες"_s, u"Ακίνητα"_s, u"Ζητήσεις"_s, u"Ιστορικό"_s, u"Συνεργάτες"_s};
    for (int i = 0; i < 5; ++i) {
        chkObject[i] = new QCheckBox(captions[i], second);
        chkObject[i]->setObjectName(u"chkObject(%1)"_s.arg(i));
        chkObject[i]->setChecked(true);
        grid->addWidget(chkObject[i], i, 1);
    }
    auto* third = new QGroupBox(this);
    chkMode = new QCheckBox(u"Να μην συμπεριλαμβάνονται τα ήδη απεσταλμένα αντικείμενα"_s, third);
    chkMode->setObjectName(u"chkMode"_s);
    chkMode->setChecked(true);
    (new QVBoxLayout(third))->addWidget(chkMode);
    auto* ok = new QPushButton(u"&OK"_s, this);
    ok->setObjectName(u"cmdOK"_s);
    auto* cancel = new QPushButton(u"&Ακύρωση"_s, this);
    cancel->setObjectName(u"cmdCancel"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(third);
    layout->addLayout(buttons);
    // The window follows the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Enter and Escape typed in the date field click OK and Cancel, and returning true keeps the key
// from the field itself. The buttons are found by object name, so the names given in the
// constructor must stay as they are, or findChild returns null and the click fails.
bool SyncSelectDateDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dtDate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            findChild<QPushButton*>(u"cmdOK"_s)->click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            findChild<QPushButton*>(u"cmdCancel"_s)->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs one query per kind, with the same day and the same chkMode setting, and joins the results
// in table order. The box numbers are indexes into chkObject and must keep the order of the
// captions in the constructor: 1 is both the estates' caption and ObjectKind::Estate. A box of -1
// marks a kind that has no check box.
QList<SyncSelectDateDialog::ChangedObject> SyncSelectDateDialog::ChangedObjects() const
{
    // The property types and locations of the day always go, whatever is ticked.
    const struct { int box; ObjectKind kind; } kinds[] = {
        {0, ObjectKind::Client}, {1, ObjectKind::Estate},   {2, ObjectKind::Request},  {3, ObjectKind::History},
        {4, ObjectKind::Coworker}, {-1, ObjectKind::Type}, {-1, ObjectKind::Location},
    };
    QList<ChangedObject> changed;
    for (const auto& k : kinds) {
        // The test for k.box >= 0 must stand first, since it keeps -1 from being used as an index.
        if (k.box >= 0 && !chkObject[k.box]->isChecked())
            continue;
        for (qint32 id : SyncPostStore::ChangedOn(k.kind, dtDate->date(), chkMode->isChecked()))
            changed.append({id, k.kind});
    }
    return changed;
}

// ---- send history

SyncLogDialog::SyncLogDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"frmSync_Log"_s);
    setWindowTitle(u"Ιστορικό συγχρονισμού"_s);
    auto* label = new QLabel(u"Επιλέξτε μια ημερομηνία. Πατήστε το κουμπί \"Αναίρεση\" για να αναιρέσετε την αποστόλη της ημερομηνίας."_s, this);
    label->setObjectName(u"Label1"_s);
    label->setWordWrap(true);
    List = new QTreeWidget(this);
    List->setObjectName(u"List"_s);
    List->setRootIsDecorated(false);
    List->setHeaderLabels({u"Ημερομηνία"_s, u"Ώρα"_s});
    List->setColumnWidth(0, twips(2400));
    cmdUndo = new QPushButton(u"&Αναίρεση"_s, this);
    cmdUndo->setObjectName(u"cmdUndo"_s);
    cmdClose = new QPushButton(u"&Κλείσιμο"_s, this);
    cmdClose->setObjectName(u"cmdClose"_s);
    // In a QDialog a push button is auto-default, so Enter in the list would otherwise press one
    // of these.
    for (QPushButton* b : {cmdUndo, cmdClose})
        b->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdUndo);
    buttons->addWidget(cmdClose);
    buttons->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(List, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(body, 1);
    resize(twips(4935), twips(5820));
    connect(cmdUndo, &QPushButton::clicked, this, &SyncLogDialog::Undo);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    LoadSyncLog();
}

SyncLogDialog::~SyncLogDialog() = default;

std::pair<QString, QString> SyncLogDialog::StampTexts(qint64 stamp)
{
    // A stamp is read as yyMMddHHmm. As a number it loses the leading zero of the years 2000 to
    // 2009, so it is padded back to ten digits: 903051407 becomes 0903051407, which gives 5 March
    // 2009 and 14:07.
    const QString s = QString::number(stamp).rightJustified(10, u'0');
    const QDate day(2000 + s.mid(0, 2).toInt(), s.mid(2, 2).toInt(), s.mid(4, 2).toInt());
    return {QLocale().toString(day, u"dddd, d MMM."_s), s.mid(6, 2) + u':' + s.mid(8, 2)};
}

void SyncLogDialog::LoadSyncLog()
{
    List->clear();
    for (const qint64 stamp : SyncLogStore::Sends()) {
        const auto [date, time] = StampTexts(stamp);
        auto* row = new QTreeWidgetItem(List, {date, time});
        // The row carries the raw stamp, because the shown texts leave out the year and could not
        // be turned back into it for Undo.
        row->setData(0, Qt::UserRole, stamp);
    }
    // The list selects its first row, so an undo can start at once.
    if (List->topLevelItemCount() > 0)
        List->setCurrentItem(List->topLevelItem(0));
    cmdUndo->setEnabled(List->currentItem() != nullptr);
}

// Takes back the selected send after a confirmation. The stamp is read from the row before the
// engine starts, and both buttons stay disabled until the result has been shown.
void SyncLogDialog::Undo()
{
    QTreeWidgetItem* row = List->currentItem();
    if (!row)
        return;
    if (MsgBox(u"Πρόκειται να αναιρέσετε την αποστόλη αντικειμένων που έγινε την "_s + row->text(0) + u" - "_s + row->text(1)
                   + u".\r\nΘέλετε να συνεχίσετε;"_s,
               MsgIcon::Question, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    const qint64 stamp = row->data(0, Qt::UserRole).toLongLong();
    WorkGroup group;
    group.Load(1, true);
    // Disabling this button also makes closeEvent and reject refuse, so the dialog cannot be
    // closed while the engine works for it.
    cmdClose->setEnabled(false);
    cmdUndo->setEnabled(false);
    SyncEngine engine;
    const qint32 result = engine.CancelSend(group, stamp);
    // Zero is success. Any other result leaves both the log entry and the row in place, so the
    // same undo can be tried again.
    if (result == 0) {
        MsgBox(u"Η αναίρεση ολοκληρώθηκε."_s, MsgIcon::Information);
        SyncLogStore::Forget(stamp);
        // Deleting the item also takes it out of the tree. The current row may then be another one
        // or none, which is why the undo button's state is worked out again below.
        delete row;
    } else {
        MsgBox(engine.Post().PostInfo, MsgIcon::Warning);
    }
    cmdClose->setEnabled(true);
    cmdUndo->setEnabled(List->currentItem() != nullptr);
    group.ClearStations();
}

// Handles the title bar's close button and the click on cmdClose, which both arrive here through
// close().
void SyncLogDialog::closeEvent(QCloseEvent* event)
{
    if (!cmdClose->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a QDialog through reject() without a close event, so it needs the same check as
// closeEvent.
void SyncLogDialog::reject()
{
    if (cmdClose->isEnabled())
        QDialog::reject();
}
