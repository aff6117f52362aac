// The users page of the options dialog.

#include "mainwindow/OptionsDialog.h"

#include "core/AppState.h"
#include "core/UserStore.h"
#include "core/User.h"
#include "core/UserEditor.h"
#include "core/SwitchUserDialog.h"
#include "core/LanJournal.h"
#include "core/Settings.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the key that LoadUsers stored on the row, such as "ID7". A null item gives an empty
// string, so the result of selectedUser() can be passed in unchecked.
QString keyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// Cuts the two letters off the key before reading the number: "ID7" gives 7. A null item has an
// empty key and gives 0.
qint32 idOf(const QTreeWidgetItem* item)
{
    return keyOf(item).mid(2).toInt();
}

// The bold font is the page's own record of who the default user is: the tick box is set from it
// and compared with it. The item must not be null.
bool isBold(const QTreeWidgetItem* item)
{
    return item->font(0).bold();
}

// font() returns a copy, so the changed font has to be set back on the item.
void setBold(QTreeWidgetItem* item, bool bold)
{
    QFont font = item->font(0);
    font.setBold(bold);
    item->setFont(0, font);
}

} // namespace

void OptionsDialog::buildUsersPage(QWidget* page)
{
    auto* frame = new QGroupBox(u"Χρήστες εφαρμογής"_s, page);
    usrList = new QTreeWidget(frame);
    // A reader takes a list's name from the list alone: the frame's caption.
    usrList->setAccessibleName(frame->title());
    usrList->setObjectName(u"usrList"_s);
    usrList->setColumnCount(1);
    usrList->setHeaderHidden(true);
    usrList->setRootIsDecorated(false);
    usrList->setSelectionMode(QAbstractItemView::SingleSelection);
    cmdUserAdd = new QPushButton(u"&Προσθήκη"_s, frame);
    cmdUserAdd->setObjectName(u"cmdUserAdd"_s);
    cmdUserEdit = new QPushButton(u"&Διόρθωση"_s, frame);
    cmdUserEdit->setObjectName(u"cmdUserEdit"_s);
    cmdUserRemove = new QPushButton(u"Δ&ιαγραφή"_s, frame);
    cmdUserRemove->setObjectName(u"cmdUserRemove"_s);
    // Enter in the options never removes a user.
    cmdUserRemove->setAutoDefault(false);
    chkUserDefault = new QCheckBox(u"Προεπιλογή χρήστη (αυτόματη σύνδεση κατά την εκκίνηση)"_s, frame);
    chkUserDefault->setObjectName(u"chkUserDefault"_s);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdUserAdd);
    buttons->addWidget(cmdUserEdit);
    buttons->addWidget(cmdUserRemove);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(usrList, 1);
    row->addLayout(buttons);
    auto* fl = new QVBoxLayout(frame);
    fl->addLayout(row);
    fl->addWidget(chkUserDefault);
    (new QVBoxLayout(page))->addWidget(frame);

    // A click on the row that is already current sends no currentItemChanged, so clicks are
    // connected separately.
    connect(usrList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { usrList_ItemClick(item); });
    // The new current item can be null; the buttons are then still brought up to date, but there
    // is no row to show in the box.
    connect(usrList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            usrList_ItemClick(item);
        EnableUserButtons();
    });
    // toggled also fires when the program itself sets the box, which chkUserDefault_Click has to
    // tell apart from a user's tick.
    connect(chkUserDefault, &QCheckBox::toggled, this, &OptionsDialog::chkUserDefault_Click);
    connect(cmdUserAdd, &QPushButton::clicked, this, &OptionsDialog::cmdUserAdd_Click);
    connect(cmdUserEdit, &QPushButton::clicked, this, &OptionsDialog::cmdUserEdit_Click);
    connect(cmdUserRemove, &QPushButton::clicked, this, &OptionsDialog::cmdUserRemove_Click);
}

// Null when nothing is selected; single selection means there is never a second row to consider.
QTreeWidgetItem* OptionsDialog::selectedUser() const
{
    const auto selected = usrList->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Rebuilds the rows from the store and selects the same user again. The selection is remembered by
// key, because clear() deletes the items and a kept pointer would dangle.
void OptionsDialog::LoadUsers()
{
    const QString remembered = keyOf(selectedUser());
    usrList->header()->resizeSection(0, std::max(0, usrList->viewport()->width() - 8));
    {
        // Keeps the handlers from running while the rows go away. The block ends before the
        // selection is restored, so setCurrentItem below does reach them.
        const QSignalBlocker blocker(usrList);
        usrList->clear();
    }
    try {
        for (const UserRow& user : UserStore::All()) {
            // Whoever is not an administrator sees only their own row.
            if (user.ID != CurrentUser.ID && !CurrentUser.IsAdmin)
                continue;
            auto* item = new QTreeWidgetItem(usrList, {user.UserName});
            item->setData(0, Qt::UserRole, u"ID%1"_s.arg(user.ID));
            setBold(item, user.IsDefault);
        }
    } catch (const DatabaseError&) {
        // Users that can not be read are not listed; the buttons that need one stay disabled.
    }
    // A user who is no longer listed matches no row, so nothing is selected and the edit and
    // remove buttons go grey.
    if (!remembered.isEmpty()) {
        for (int i = 0; i < usrList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = usrList->topLevelItem(i);
            if (keyOf(item) == remembered) {
                usrList->setCurrentItem(item);
                usrList->scrollToItem(item);
                break;
            }
        }
    }
    if (QTreeWidgetItem* item = selectedUser())
        usrList_ItemClick(item);
    // Needed here as well as in the signal handler, since a list left without a selection sends no
    // signal after the refill.
    EnableUserButtons();
}

void OptionsDialog::EnableUserButtons()
{
    // Adding a user or choosing the default needs the users table, which is gone while the databases are.
    const bool allowed = CurrentUser.IsAdmin && !IsLanClient() && !settings().DBUnavailable;
    cmdUserAdd->setEnabled(allowed);
    chkUserDefault->setEnabled(allowed);
    const bool selected = selectedUser() != nullptr;
    cmdUserEdit->setEnabled(allowed && selected);
    cmdUserRemove->setEnabled(allowed && selected);
}

// Setting the box may fire toggled, but the box then equals the row's bold state, so
// chkUserDefault_Click returns without writing to the store.
void OptionsDialog::usrList_ItemClick(QTreeWidgetItem* item)
{
    chkUserDefault->setChecked(isBold(item));
}

void OptionsDialog::chkUserDefault_Click()
{
    QTreeWidgetItem* selected = selectedUser();
    if (!selected)
        return;
    const bool ticked = chkUserDefault->isChecked();
    // Equal states mean the box only followed the selection; a real tick differs from the row's
    // font.
    if (ticked == isBold(selected))
        return;
    // The right to choose the default user is checked here too, not only by the disabled box.
    if (!CurrentUser.IsAdmin || IsLanClient())
        return;
    try {
        // Unticking passes 0 in place of a user's id.
        UserStore::SetDefault(ticked ? idOf(selected) : 0);
    } catch (const DatabaseError& e) {
        TellDatabaseError(QString(), e, MsgIcon::Critical);
        // The rows are read again, which also puts the box back to the stored state.
        LoadUsers();
        return;
    }
    // The fonts change only after the store accepted the choice. If user 3 was the default and 5
    // is ticked, 3 loses its bold first and then 5 gets it.
    for (int i = 0; i < usrList->topLevelItemCount(); ++i)
        setBold(usrList->topLevelItem(i), false);
    setBold(selected, ticked);
}

// Id 0 stands for a user that does not exist yet; the list is read again only when the editor
// returns true.
void OptionsDialog::cmdUserAdd_Click()
{
    if (UserEditor::EditUser(0, this))
        LoadUsers();
}

void OptionsDialog::cmdUserEdit_Click()
{
    if (QTreeWidgetItem* item = selectedUser())
        if (UserEditor::EditUser(idOf(item), this))
            LoadUsers();
}

void OptionsDialog::cmdUserRemove_Click()
{
    QTreeWidgetItem* item = selectedUser();
    if (!item || !CurrentUser.IsAdmin || IsLanClient())
        return;
    // Read once, so the checks, the count and the removal all concern the same user.
    const qint32 id = idOf(item);
    if (id == 1) {
        MsgBox(u"Δεν επιτρέπεται η διαγραφή αυτού του χρήστη."_s, MsgIcon::Warning);
        return;
    }
    if (id == CurrentUser.ID) {
        MsgBox(u"Δεν μπορείτε να διαγράψετε τον συνδεμένο χρήστη."_s, MsgIcon::Warning);
        return;
    }
    if (MsgBox(u"Πρόκειται να διαγράψετε τον χρήστη "_s + item->text(0) + u".\nΘέλετε να συνεχίσετε;"_s,
               MsgIcon::Question, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;

    try {
        const qint64 total = UserStore::CountOwned(id);
        // Stays 0 when the user owns nothing, and is then passed to Remove as it is.
        qint32 heir = 0;
        if (total > 0) {
            const MsgResult answer =
                MsgBox(u"Βρέθηκαν συνολικά %1 αντικείμενα (ακίνητα, ζητήσεις ή συνεργάτες) που ανήκουν\n"
                       "σε αυτό τον χρήστη. Για να γίνει η διαγραφή θα πρέπει να επιλέξετε τον χρήστη στον\n"
                       "οποίο θα μεταφέρετε αυτά τα αντικείμενα.\n"
                       "Πατήστε \"OK\" για επιλογή χρήστη ή \"Ακύρωση\" για ακύρωση της διαγραφής."_s.arg(total),
                       MsgIcon::Information, MsgButtons::OkCancel);
            if (answer == MsgResult::Ok)
                heir = SwitchUserDialog::SwitchUser(id, this);
            // Covers both Cancel and a user choice that returned 0. With 12 owned objects, Remove
            // is reached only with a non-zero heir.
            if (heir == 0) {
                MsgBox(u"Η διαγραφή του χρήστη ακυρώθηκε."_s, MsgIcon::Information);
                return;
            }
        }
        UserStore::Remove(id, heir);
    } catch (const DatabaseError& e) {
        TellDatabaseError(QString(), e, MsgIcon::Critical);
        LoadUsers();
        return;
    }
    MsgBox(u"Η διαγραφή του χρήστη ολοκληρώθηκε."_s, MsgIcon::Information);
    LoadUsers();
}
