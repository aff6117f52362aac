/*
 * Edits the advertisement templates of property types: a tree picks the type, a grid shows one row
 * per language, and a keyword list feeds the text. The grid cells are not editable themselves; one
 * text box, txtGrid, is laid over the cell in use, and its text reaches the grid only through
 * EndCellEdit. Code that reads, replaces or saves the templates therefore calls EndCellEdit first.
 * That call also sets m_changed, on which settleChanges decides whether to ask before another type
 * is loaded or the window closes.
 */
#include "adverts/NoticeTemplatesDialog.h"
#include "platform/desktop/ReadableColours.h"
#include "core/DialogInput.h"
#include "adverts/AdvertKeywords.h"
#include "adverts/KeywordTextEdit.h"
#include "adverts/NoticeTemplateStore.h"
#include "catalogues/LanguageCatalogue.h"
#include "core/Icons.h"
#include "core/TextHelpers.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "types/TypeCatalogue.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int KeyRole = Qt::UserRole;
const QString kDefaultTemplate = u"<ΠΟΛΗ> <ΠΕΡΙΟΧΗ>\n<ΔΙΑΘΕΣΗ> <ΕΙΔΟΣ>  <Τ_Μ_>  τ.μ.\nΤιμή <ΤΙΜΗ>"_s;

} // namespace

NoticeTemplatesDialog::NoticeTemplatesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmNotice_Templates"_s);
    setWindowTitle(u"Πρότυπα αγγελιών"_s);
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(8.25);
    setFont(font);

    auto* tBar = new QToolBar(this);
    tBar->setObjectName(u"tBar"_s);
    tBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto button = [&](const char* key, const QIcon& icon, const QString& text) {
        QAction* a = tBar->addAction(icon, text);
        a->setObjectName(QString::fromLatin1(key));
        return a;
    };
    connect(button("clear", style()->standardIcon(QStyle::SP_DialogResetButton), u"Καθαρισμός"_s), &QAction::triggered,
            this, &NoticeTemplatesDialog::ClearTemplateGrid);
    connect(button("save", style()->standardIcon(QStyle::SP_DialogSaveButton), u"Αποθήκευση"_s), &QAction::triggered, this,
            [this] {
                // Without a chosen type there is no id to save under.
                if (m_typeID > 0)
                    SaveTypeTemplates(m_typeID);
            });
    tBar->addSeparator();
    QAction* euro = button("euro", QIcon(), u"€"_s);
    euro->setCheckable(true);
    euro->setChecked(AddEuro);
    connect(euro, &QAction::toggled, this, [this](bool on) { AddEuro = on; });
    QAction* space = button("space", QIcon(), u"Κενό"_s);
    space->setCheckable(true);
    space->setChecked(AddSpace);
    connect(space, &QAction::toggled, this, [this](bool on) { AddSpace = on; });

    Tree = new QTreeWidget(this);
    Tree->setObjectName(u"Tree"_s);
    Tree->setHeaderHidden(true);
    Tree->setFixedWidth(twips(3000));

    auto* frData = new QWidget(this);
    frData->setObjectName(u"frData"_s);
    Grid = new QTableWidget(0, 2, frData);
    Grid->setObjectName(u"Grid"_s);
    Grid->setHorizontalHeaderLabels({u"Γλώσσα"_s, u"Πρότυπο αγγελίας"_s});
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setColumnWidth(0, twips(1500));
    Grid->setSelectionMode(QAbstractItemView::NoSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setWordWrap(true);
    // A child of the viewport, so it shares the coordinates of the cells and is clipped where they
    // are.
    txtGrid = new KeywordTextEdit(Grid->viewport());
    txtGrid->setObjectName(u"txtGrid"_s);
    txtGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetBoxBackground(txtGrid, Qt::cyan);
    txtGrid->hide();
    List = new QTreeWidget(frData);
    List->setObjectName(u"List"_s);
    List->setHeaderLabels({u"Χαρακτηριστικά"_s});
    List->setRootIsDecorated(false);
    List->setFixedWidth(170);
    // Enter on a keyword does the same as a click on it.
    EnterRuns(List, [this] { insertKeyword(List->currentItem()); });
    auto* data = new QHBoxLayout(frData);
    data->setContentsMargins(0, 0, 0, 0);
    data->addWidget(Grid, 1);
    data->addWidget(List);

    auto* body = new QHBoxLayout;
    body->addWidget(Tree);
    body->addWidget(frData, 1);
    auto* sBar = new QStatusBar(this);
    sBar->setObjectName(u"sBar"_s);
    sBar->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(tBar);
    layout->addLayout(body, 1);
    layout->addWidget(sBar);

    connect(Tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { NodeClick(node); });
    // The column is ignored, so a click on the language name opens its template too. Grid rows
    // count from 0, StartCellEdit from 1 like the language list.
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int) { StartCellEdit(row + 1); });
    // The text box is not part of the grid's layout and has to be moved along when the cells
    // scroll or the columns change width.
    connect(Grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceCellEditor(); });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PlaceCellEditor(); });
    connect(List, &QTreeWidget::itemClicked, this, &NoticeTemplatesDialog::insertKeyword);

    LoadKeywordList();
    // The rows have to exist before the NodeClick below, which loads templates into them.
    InitTemplateGrid();
    LoadTypeTree();
    if (QTreeWidgetItem* first = Tree->topLevelItem(0)) {
        Tree->setCurrentItem(first);
        Tree->scrollToItem(first);
        // Making an item current does not emit itemClicked, so the first type is loaded by hand.
        NodeClick(first);
    }
    resize(twips(11000), twips(7000));
}

void NoticeTemplatesDialog::LoadKeywordList()
{
    for (const QString& caption : AdvertKeywordCaptions()) {
        auto* item = new QTreeWidgetItem(List, {caption});
        // The list shows the plain caption, while the inserted text comes from the keyword stored
        // beside it.
        item->setData(0, KeyRole, MakeKeyword(caption));
    }
    m_changed = false;
}

void NoticeTemplatesDialog::InitTemplateGrid()
{
    const int count = LangList().ListCount();
    Grid->setRowCount(count);
    // One remembered caret position per row, indexed like the grid from 0.
    m_caret = QList<int>(count, 0);
    for (int i = 1; i <= count; ++i) {
        auto* name = new QTableWidgetItem(LangList().List(i)->LangName);
        name->setFlags(Qt::ItemIsEnabled);
        Grid->setItem(i - 1, 0, name);
        auto* text = new QTableWidgetItem;
        // Enabled but not editable: typing goes through txtGrid alone.
        text->setFlags(Qt::ItemIsEnabled);
        text->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        Grid->setItem(i - 1, 1, text);
        Grid->setRowHeight(i - 1, twips(1725));
    }
}

void NoticeTemplatesDialog::LoadTypeTree()
{
    const int count = TypeList().ListCount(0);
    // Two passes, since a type may come before its category in the catalogue. This one creates the
    // categories, the entries with parent 0.
    for (int i = 1; i <= count; ++i) {
        const auto item = TypeList().List(i);
        if (item->parentID != 0)
            continue;
        auto* node = new QTreeWidgetItem(Tree, {item->TypeName(u"GR"_s)});
        node->setData(0, KeyRole, item->ID);
        node->setIcon(0, AppIcon(u"category"_s));
        QFont bold = node->font(0);
        bold.setBold(true);
        node->setFont(0, bold);
        node->setExpanded(true);
    }
    for (int i = 1; i <= count; ++i) {
        const auto item = TypeList().List(i);
        if (item->parentID <= 0)
            continue;
        // Looks for the parent among the top-level nodes only; a type whose category is not there
        // gets no node.
        for (int n = 0; n < Tree->topLevelItemCount(); ++n) {
            QTreeWidgetItem* parent = Tree->topLevelItem(n);
            if (parent->data(0, KeyRole).toInt() != item->parentID)
                continue;
            auto* node = new QTreeWidgetItem(parent, {item->TypeName(u"GR"_s)});
            node->setData(0, KeyRole, item->ID);
            node->setIcon(0, AppIcon(u"type"_s));
        }
    }
}

void NoticeTemplatesDialog::NodeClick(QTreeWidgetItem* node)
{
    // Brings m_changed up to date before it is looked at, and closes the editor even when the same
    // type is clicked again.
    EndCellEdit();
    const qint32 id = node->data(0, KeyRole).toInt();
    if (id == m_typeID)
        return;
    if (!settleChanges()) {
        // The click has already moved the highlight, so it goes back to the type whose edits are
        // still in the grid.
        Tree->setCurrentItem(typeNode(m_typeID));
        return;
    }
    // Set only now, because settleChanges may save the grid under the previous id.
    m_typeID = id;
    Tree->setCurrentItem(node);
    LoadTypeTemplates(id);
}

bool NoticeTemplatesDialog::settleChanges()
{
    // Returns true when the current templates may be left: nothing changed, the changes were
    // dropped, or they were saved.
    EndCellEdit();
    if (m_typeID <= 0 || !m_changed)
        return true;
    // The catalogue finds a type by a text key, "ID12" for id 12. A type no longer found is asked
    // about with an empty name.
    const auto type = TypeList().List(u"ID"_s + QString::number(m_typeID));
    const QString name = type ? type->TypeName(u"GR"_s) : QString();
    // "No" drops the edits: Esc and the close box answer «Άκυρο», which stays on them.
    const MsgResult answer = MsgBox(u"Έχετε κάνει αλλαγές στο πρότυπο αγγελίας του είδους \""_s + name
                                        + u"\".\nΘέλετε να τις αποθηκεύσετε;"_s,
                                    MsgIcon::Question, MsgButtons::YesNoCancel, {}, MsgKind::Harmless);
    // A save the database refused keeps the changes on the screen too.
    return answer == MsgResult::No || (answer == MsgResult::Yes && SaveTypeTemplates(m_typeID));
}

void NoticeTemplatesDialog::reject()
{
    // The window has no Cancel of its own: leaving it must not throw typing away unasked.
    if (settleChanges())
        QDialog::reject();
}

QTreeWidgetItem* NoticeTemplatesDialog::typeNode(qint32 TypeID) const
{
    // Visits categories and types alike, as both carry their id in the same role.
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if ((*it)->data(0, KeyRole).toInt() == TypeID)
            return *it;
    return nullptr;
}

void NoticeTemplatesDialog::LoadTypeTemplates(qint32 TypeID)
{
    EndCellEdit();
    // Clearing first removes the previous type's texts from languages that have no stored template
    // here.
    ClearTemplateGrid();
    // The default goes in before the stored templates, so a stored one for the first language
    // overwrites it. With only the second language stored, the first row shows the default.
    if (Grid->rowCount() > 0)
        Grid->item(0, 1)->setText(kDefaultTemplate);
    for (const NoticeTemplate& stored : NoticeTemplateStore::Load(TypeID)) {
        // The index counts from 1; a template whose language is not in the list is passed over.
        const int row = LangList().GetIndex(stored.lang);
        if (row > 0)
            Grid->item(row - 1, 1)->setText(stored.text);
    }
    Grid->setCurrentCell(0, 1);
    // Comes last: filling the grid is not an edit, so leaving an untouched default asks nothing.
    m_changed = false;
}

bool NoticeTemplatesDialog::SaveTypeTemplates(qint32 TypeID)
{
    // Without this the text still open in the editor would be missing from the save.
    EndCellEdit();
    QList<NoticeTemplate> templates;
    for (int i = 1; i <= LangList().ListCount(); ++i) {
        const QString text = TrimLines(TemplateText(i));
        // A template left empty is not sent, and as the store replaces the whole set, its earlier
        // row disappears.
        if (!text.isEmpty())
            templates.append({LangList().List(i)->Key, text});
    }
    QString error;
    if (!NoticeTemplateStore::Save(TypeID, templates, error)) {
        MsgBox(error, MsgIcon::Critical);
        return false;
    }
    // Reached only after a successful save, so a refused one still counts as unsaved changes.
    m_changed = false;
    return true;
}

QString NoticeTemplatesDialog::TemplateText(int row) const
{
    const QTableWidgetItem* item = Grid->item(row - 1, 1);
    return item ? item->text() : QString();
}

void NoticeTemplatesDialog::ClearTemplateGrid()
{
    // An editor left open would write its old text back into the cleared cell later.
    EndCellEdit();
    for (int i = 0; i < Grid->rowCount(); ++i) {
        Grid->item(i, 1)->setText(QString());
        m_caret[i] = 0;
    }
}

void NoticeTemplatesDialog::StartCellEdit(int row)
{
    if (row < 1 || row > Grid->rowCount())
        return;
    // Has to run before m_editRow changes, as it stores the open text in that row.
    EndCellEdit();
    Grid->setCurrentCell(row - 1, 1);
    // Set before PlaceCellEditor, which does nothing while no edit is open.
    m_editing = true;
    m_editRow = row - 1;
    PlaceCellEditor();
    txtGrid->setPlainText(TemplateText(row));
    txtGrid->show();
    txtGrid->setFocus();
    QTextCursor c = txtGrid->textCursor();
    // setPlainText puts the caret at the start, so the remembered one is restored, cut to the
    // text's length: 40 in a text of 25 becomes 25, as a position past the end would be refused.
    c.setPosition(std::min(m_caret.value(row - 1), int(txtGrid->toPlainText().size())));
    txtGrid->setTextCursor(c);
}

void NoticeTemplatesDialog::EndCellEdit()
{
    // Makes repeated calls harmless, which is why so many methods can begin with this one.
    if (!m_editing)
        return;
    const int row = m_editRow;
    QTableWidgetItem* cell = Grid->item(row, 1);
    const QString text = txtGrid->toPlainText();
    // Compared before the cell is overwritten; opening and closing an editor without typing is no
    // change.
    if (cell->text() != text)
        m_changed = true;
    m_caret[row] = txtGrid->textCursor().position();
    cell->setText(text);
    txtGrid->hide();
    m_editing = false;
}

void NoticeTemplatesDialog::PlaceCellEditor()
{
    if (!m_editing)
        return;
    const int row = m_editRow;
    // Both positions are relative to the viewport, the editor's parent, and may be negative when
    // the row is scrolled partly out.
    txtGrid->setGeometry(Grid->columnViewportPosition(1), Grid->rowViewportPosition(row), Grid->columnWidth(1),
                         Grid->rowHeight(row));
}

void NoticeTemplatesDialog::insertKeyword(QTreeWidgetItem* item)
{
    // The click on the list takes the focus but leaves the edit open, so the caret is still where
    // the user left it. With no open edit there is nowhere to insert.
    if (!item || !m_editing)
        return;
    // Inserting replaces a selection, so a keyword that is selected whole is exchanged for the
    // picked one.
    txtGrid->insertPlainText(KeywordInsertion(item->data(0, KeyRole).toString(), AddSpace, AddEuro));
    txtGrid->setFocus();
}


void NoticeTemplatesDialog::resizeEvent(QResizeEvent* event)
{
    // The base class goes first; the editor is then fitted to the cell again.
    QDialog::resizeEvent(event);
    PlaceCellEditor();
}
