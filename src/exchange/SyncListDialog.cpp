/*
 * Shows the stored workgroups as a two-column list under a toolbar. The constructor builds the
 * toolbar from a table of commands, then the list, and ends by filling it. Each row carries its
 * ids in data roles, and the commands read them from the current row when they run. A change of
 * default is written to WorkGroupStore first and the list is then read again, so what is shown
 * comes from the store.
 */
#include "exchange/SyncListDialog.h"

#include "core/Icons.h"
#include "exchange/SyncEditor.h"
#include "exchange/WorkGroupStore.h"

#include <QAction>
#include <QHeaderView>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A row holds two ids: the editor is opened with the entry id, while SetDefaultGroup takes the
// wgID.
constexpr int EntryRole = Qt::UserRole;
constexpr int GroupRole = Qt::UserRole + 1;
constexpr int KeyRole = Qt::UserRole + 2;

} // namespace

SyncListDialog::SyncListDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmSync_List"_s);
    setWindowTitle(u"Ομάδες εργασίας"_s);
    resize(553, 332);
    tBar = new QToolBar(this);
    tBar->setObjectName(u"tBar"_s);
    tBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The commands act on the selected workgroup; adding and removing one have none.
    const struct { const char* key; QString caption, tip; bool onRow; std::function<void(QTreeWidgetItem* row)> command; } buttons[] = {
        {"add", u"Προσθήκη"_s, u"Προσθήκη νέας ομάδας εργασίας"_s, false, {}},
        {"edit", u"Επεξεργασία"_s, u"Επεξεργασία στοιχείων ομάδας εργασίας"_s, true,
         [this](QTreeWidgetItem* row) { SyncEditor(this).Edit(row->data(0, EntryRole).toInt()); }},
        {"del", u"Διαγραφή"_s, u"Διαγραφή ομάδας εργασίας"_s, true, {}},
        {"default", u"Προεπιλογή"_s, u"Ορισμός προεπιλεγμένης ομάδας"_s, true,
         [this](QTreeWidgetItem* row) { SetDefaultGroup(row->data(0, GroupRole).toInt()); }},
    };
    for (const auto& b : buttons) {
        QAction* action = tBar->addAction(b.caption);
        action->setObjectName(QLatin1String(b.key));
        action->setToolTip(b.tip);
        action->setIcon(AppIcon(QLatin1String(b.key) == u"del"_s ? u"remove"_s : QLatin1String(b.key)));
        if (b.onRow)
            m_rowButtons.append(action);
        // The command is copied into the connection, because the table it comes from ends with the
        // constructor. List is made further down, which is fine as it is read only when the action
        // fires.
        if (b.command)
            connect(action, &QAction::triggered, this, [this, command = b.command] {
                if (QTreeWidgetItem* row = List->currentItem())
                    command(row);
            });
    }
    List = new QTreeWidget(this);
    List->setObjectName(u"List"_s);
    List->setRootIsDecorated(false);
    List->setHeaderLabels({u"Όνομα"_s, u"Είδος συνεργασίας"_s});
    List->header()->resizeSection(0, 300);
    sBar = new QStatusBar(this);
    sBar->setObjectName(u"sBar"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tBar);
    layout->addWidget(List, 1);
    layout->addWidget(sBar);
    LoadGroups();
}

void SyncListDialog::LoadGroups()
{
    // Clearing deletes the rows, so the key of the current one is kept as text and looked for
    // again among the new rows.
    const QString selected = List->currentItem() ? List->currentItem()->data(0, KeyRole).toString() : QString();
    List->clear();
    QTreeWidgetItem* reselect = nullptr;
    for (const WorkGroupStore::Row& group : WorkGroupStore::Rows()) {
        auto* row = new QTreeWidgetItem(List, {group.wgDesc, group.wgType == 0 ? u"Συνεργασία"_s : u"Πλήρης ανταλλαγή"_s});
        row->setIcon(0, group.wgDefault == 1 ? AppIcon(u"default"_s) : QIcon());
        row->setData(0, EntryRole, group.entryID);
        row->setData(0, GroupRole, group.wgID);
        const QString key = u"ID"_s + QString::number(group.wgID);
        row->setData(0, KeyRole, key);
        // Only the first match counts: two groups with wgID 0 share the key ID0, and the upper one
        // is selected.
        if (!selected.isEmpty() && key == selected && !reselect)
            reselect = row;
    }
    if (reselect) {
        List->setCurrentItem(reselect);
        List->scrollToItem(reselect);
    }
    SetButtons();
}

void SyncListDialog::SetButtons()
{
    const bool any = List->currentItem() != nullptr;
    for (QAction* action : std::as_const(m_rowButtons))
        action->setEnabled(any);
}

// An id of zero or less with a row selected falls back to the first row: called with 0 while the
// top row holds 7, it makes 7 the default. With no row selected nothing is written.
void SyncListDialog::SetDefaultGroup(qint32 wgID)
{
    if (wgID <= 0 && List->currentItem() && List->topLevelItemCount() > 0) {
        wgID = List->topLevelItem(0)->data(0, GroupRole).toInt();
        // A first row without a server id has nothing to mark: only the list is read again.
        if (wgID <= 0) {
            LoadGroups();
            return;
        }
    }
    if (wgID > 0)
        WorkGroupStore::SetDefault(wgID);
    LoadGroups();
}
