/*
 * Lists the dispositions and turns the buttons into calls on the shared catalogue. The add, edit
 * and delete handlers do not alter the rows themselves: they call Update or Remove, and
 * scpList_Changed adjusts the list when the catalogue signals Changed. Each row stores just the
 * disposition's id, and the handlers look the item up again by the key "ID" plus that id.
 * ReloadAll rebuilds the whole list through fillRows.
 */
#include "catalogues/EstateScopesDialog.h"
#include "catalogues/ScopeCatalogue.h"
#include "catalogues/ItemEditor.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ReadableColours.h"
#include "widgets/WindowTitle.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

namespace {
QPushButton* Button(QWidget* parent, const QString& name, const QString& caption, const QString& tip)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    // Qt makes push buttons in a dialog auto-default, so Enter could press one of them. Switched
    // off, Enter is left to the list, where eventFilter opens the editor.
    b->setAutoDefault(false);
    b->setMinimumSize(twips(1335), twips(345));
    return b;
}
}

EstateScopesDialog::EstateScopesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEstate_Scopes"));
    setWindowTitle(QStringLiteral("Κατάλογος διαθέσεων ακινήτων"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QGridLayout(this);
    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setHeaderLabels({QStringLiteral("Διάθεση")});
    List->setRootIsDecorated(false);
    // The list spans five grid rows and the buttons take the first four; the fifth takes the spare
    // height and keeps the buttons at the top.
    layout->addWidget(List, 0, 0, 5, 1);
    cmdAdd = Button(this, QStringLiteral("cmdAdd"), QStringLiteral("&Νέα διάθεση"), QStringLiteral("Προσθήκη νέας διάθεσης"));
    cmdEdit = Button(this, QStringLiteral("cmdEdit"), QStringLiteral("&Διόρθωση"), QStringLiteral("Διόρθωση διάθεσης"));
    cmdDelete = Button(this, QStringLiteral("cmdDelete"), QStringLiteral("Δ&ιαγραφή"), QStringLiteral("Διαγραφή διάθεσης"));
    cmdClose = Button(this, QStringLiteral("cmdClose"), QStringLiteral("Έ&ξοδος"), QStringLiteral("Έξοδος (Alt+F4)"));
    layout->addWidget(cmdAdd, 0, 1);
    layout->addWidget(cmdEdit, 1, 1);
    layout->addWidget(cmdDelete, 2, 1);
    layout->addWidget(cmdClose, 3, 1);
    layout->setRowStretch(4, 1);
    // The design's size, grown where our fonts need more room for the captions.
    KeepTitleWhole(this);
    // The minimum sizes are read once every widget is in the layout, since the hint depends on
    // their captions. Width and height each take the largest of the three values.
    setFixedSize(QSize(twips(4065), twips(3840)).expandedTo(minimumSizeHint()).expandedTo(minimumSize()));
    // Must follow the creation of the buttons: fillRows ends in SetButtons, which uses cmdEdit and
    // cmdDelete, and those pointers have no value before that.
    fillRows();
    connect(cmdAdd, &QPushButton::clicked, this, &EstateScopesDialog::cmdAdd_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &EstateScopesDialog::cmdEdit_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &EstateScopesDialog::cmdDelete_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(List, &QTreeWidget::itemDoubleClicked, this, &EstateScopesDialog::cmdEdit_Click);
    connect(List, &QTreeWidget::itemSelectionChanged, this, &EstateScopesDialog::SetButtons);
    List->installEventFilter(this);
    connect(&ScopeList(), &ScopeCatalogue::Changed, this, &EstateScopesDialog::scpList_Changed);
    // Connected after the catalogue's own reload, so the rows are read from the new cache.
    connect(&DBEvents, &DbEvents::ReloadAll, this, &EstateScopesDialog::fillRows);
    SetButtons();
}

void EstateScopesDialog::fillRows()
{
    const QTreeWidgetItem* current = List->currentItem();
    // The id is read before clear() destroys the items, as the old row pointer is useless
    // afterwards. With disposition 7 current, the new row of 7 is looked up and made current; if 7
    // is gone, no row is.
    const qint32 remembered = current ? current->data(0, Qt::UserRole).toInt() : 0;
    List->clear();
    for (int pos = 1; pos <= ScopeList().ListCount(); ++pos)
        addRow(ScopeList().List(pos)->ID);
    if (QTreeWidgetItem* r = row(remembered))
        List->setCurrentItem(r);
    SetButtons();
}

// Appends at the end of the list, and does nothing when the id is no longer in the catalogue.
void EstateScopesDialog::addRow(qint32 ID)
{
    const ScopeItemPtr item = ScopeList().List(QStringLiteral("ID") + QString::number(ID));
    if (!item)
        return;
    auto* r = new QTreeWidgetItem(List, QStringList{item->ScopeName(QStringLiteral("GR"))});
    r->setData(0, Qt::UserRole, ID);
    // A built-in disposition shows muted, yet readable on the list's ground.
    if (item->IsStatic)
        SetItemColours(r, ColoursOn(List->palette().color(QPalette::Base),
                                    palette().color(QPalette::Inactive, QPalette::WindowText).lighter(160)),
                       0);
}

// Gives null for an id without a row; the callers count on that when a notice names a disposition
// that is not listed.
QTreeWidgetItem* EstateScopesDialog::row(qint32 ID) const
{
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->data(0, Qt::UserRole).toInt() == ID)
            return List->topLevelItem(i);
    return nullptr;
}

void EstateScopesDialog::SetButtons()
{
    // A tree can have a current item that is not selected, so both are checked.
    const bool selected = List->currentItem() != nullptr && List->currentItem()->isSelected();
    cmdEdit->setEnabled(selected);
    // A LAN client may rename but not delete. Built-in dispositions keep both buttons enabled;
    // cmdDelete_Click turns them down with a message.
    cmdDelete->setEnabled(selected && !IsLanClient());
}

void EstateScopesDialog::cmdAdd_Click()
{
    const QString result = ItemEditor::EditItem(QStringLiteral("Προσθήκη διάθεσης"), QStringLiteral("Νέα διάθεση"), false, false, this);
    // An empty name ends the action with nothing stored.
    if (result.isEmpty())
        return;
    auto item = ScopeItemPtr::create();
    item->NameTags = result;
    // Set for a new disposition here, whereas an edit keeps the state of the item it copies.
    item->PostAction = PostState::Add;
    item->IsStatic = false;
    ScopeList().Update(item, false);
}

void EstateScopesDialog::cmdEdit_Click()
{
    QTreeWidgetItem* r = List->currentItem();
    if (!r)
        return;
    const QString key = QStringLiteral("ID") + QString::number(r->data(0, Qt::UserRole).toInt());
    const ScopeItemPtr item = ScopeList().List(key);
    if (!item)
        return;
    // The editor receives the whole NameTags text and not just the GR name shown in the row,
    // because its result replaces NameTags entirely.
    const QString result = ItemEditor::EditItem(QStringLiteral("Διόρθωση Διάθεσης"), item->NameTags, false, item->IsStatic, this);
    // A disposition another station removed meanwhile is not stored again; the cache takes the new
    // name only with the committed row.
    const ScopeItemPtr current = ScopeList().List(key);
    if (result.isEmpty() || !current)
        return;
    // Copied from the second lookup and not from the item read before the editor opened, so the
    // other fields are as the cache holds them now and just the name comes from the editor.
    const auto changed = ScopeItemPtr::create(*current);
    changed->NameTags = result;
    ScopeList().Update(changed, false);
}

// Refuses a built-in disposition first, then one still in use, and asks for confirmation last, so
// the question appears only when neither obstacle was found.
void EstateScopesDialog::cmdDelete_Click()
{
    QTreeWidgetItem* r = List->currentItem();
    if (!r)
        return;
    // Name and id are taken from the row up front. A Changed signal can delete the row while a
    // message box is open, so r is not used after this point.
    const QString name = r->text(0);
    const qint32 id = r->data(0, Qt::UserRole).toInt();
    const ScopeItemPtr item = ScopeList().List(QStringLiteral("ID") + QString::number(id));
    if (!item)
        return;
    if (item->IsStatic) {
        MsgBox(QStringLiteral("Δεν μπορείτε να διορθώσετε ή να διαγράψετε την διάθεση \"") + name + QStringLiteral("\"."),
               MsgIcon::Information, MsgButtons::Ok, windowTitle());
        return;
    }
    // One use is enough to refuse: removing the disposition would leave estates or requests
    // pointing at an id that no longer exists.
    const qint64 uses = ScopeList().CountUses(id);
    if (uses >= 1) {
        MsgBox(QStringLiteral("Η διαγραφή της διάθεσης \"") + name + QStringLiteral("\" δεν είναι δυνατή.\n")
                   + QStringLiteral("Υπάρχουν ακίνητα ή ζητήσεις ακινήτων που έχουν συσχετιστεί με αυτή την διάθεση."),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("Διαγραφή Διάθεσης"));
        return;
    }
    if (MsgBox(QStringLiteral("Πρόκειται να διαγράψετε τη διάθεση ακινήτων \"") + name + QStringLiteral("\".\nΘέλετε να συνεχίσετε;"),
               MsgIcon::Question, MsgButtons::YesNo, windowTitle())
        != MsgResult::Yes)
        return;
    // The row is not removed here; scpList_Changed does that when the catalogue reports the
    // deletion.
    ScopeList().Remove(id);
    List->setFocus();
    SetButtons();
}

void EstateScopesDialog::scpList_Changed(qint32 ID, ChangeAction Action)
{
    if (Action == ChangeAction::Added) {
        addRow(ID);
    } else if (Action == ChangeAction::Changed) {
        // The text is replaced only if both the item and its row exist; otherwise the notice
        // changes nothing in the list.
        const ScopeItemPtr item = ScopeList().List(QStringLiteral("ID") + QString::number(ID));
        if (QTreeWidgetItem* r = row(ID); r && item)
            r->setText(0, item->ScopeName(QStringLiteral("GR")));
    } else if (Action == ChangeAction::Deleted) {
        // Deleting a tree item also takes it out of its tree, and deleting the null that row()
        // gives for an unlisted id has no effect.
        delete row(ID);
    }
    // A deletion can move or clear the current row, so the buttons are set again after every
    // notice.
    SetButtons();
}

bool EstateScopesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == List && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and the keypad's Enter are separate keys in Qt. Either one opens the editor for
        // the current row and is consumed; with no current row it passes on to the usual handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && List->currentItem()) {
            cmdEdit_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
