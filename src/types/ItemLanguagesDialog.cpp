/*
 * Shows the names of one catalogue's items in a grid, a column per installed language, and edits
 * them through a single line edit laid over the current cell. Choosing a group refills the grid.
 * Moving the current cell runs currentCellMoved, which has SaveRow store the row left behind
 * before ShowCellEditor opens at the new place. m_editRow, m_editColumn and m_editTag describe the
 * cell under the editor, m_edited says there is something to store, and m_busy silences the cell
 * signal while the code moves the cell itself.
 */
#include "types/ItemLanguagesDialog.h"
#include "core/LangTaggedText.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/DialogInput.h"
#include "core/Icons.h"
#include "core/ElementStrings.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/WindowRegistry.h"
#include "types/TypeServices.h"
#include "types/TypeCatalogue.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The item's id, kept on all cells of its row; 0 marks the filler row of an empty group.
constexpr int IdRole = Qt::UserRole;
// Set only on the first column of static items; their names in the other languages stay editable.
constexpr int ReadOnlyRole = Qt::UserRole + 1;

// One grid line before sorting; names follow the order of m_codes.
struct Row
{
    qint32 id = 0;
    QStringList names;
    bool isStatic = false;
};

// Catalogue key of an id: 12 gives "ID12".
QString keyOf(qint32 id)
{
    return u"ID"_s + QString::number(id);
}

} // namespace

ItemLanguagesDialog::ItemLanguagesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmItem_Languages"_s);
    WindowRegistry::Register(this);
    setWindowTitle(u"Μεταφράσεις Αντικειμένων για τις Εγκατεστημένες Γλώσσες "_s);
    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    QMenu* mnMatrix = menuBar->addMenu(u"&Πίνακας"_s);
    mnMatrix->setObjectName(u"mnMatrix"_s);
    auto add = [](QMenu* menu, const char* name, const QString& text, const QString& shortcut) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(QKeySequence(shortcut));
        return a;
    };
    QAction* mnCopyFromGreek = add(mnMatrix, "mnCopyFromGreek", u"Εισαγωγή &τιμής από Ελληνικά"_s, u"Ctrl+E"_s);
    QAction* mnCopyAllFromGreek = add(mnMatrix, "mnCopyAllFromGreek", u"Εισαγωγή ό&λων από Ελληνικά"_s, u"Ctrl+O"_s);
    mnMatrix->addSeparator();
    QAction* mnFindNextBlank = add(mnMatrix, "mnFindNextBlank", u"Εύρεση επόμενου &κενού κελιού"_s, u"F3"_s);
    mnMatrix->addSeparator();
    QAction* mnExit = add(mnMatrix, "mnExit", u"Έ&ξοδος"_s, u"Ctrl+F4"_s);

    auto* tBar = new QToolBar(this);
    tBar->setObjectName(u"tBar"_s);
    auto button = [this, tBar](const char* name, const QString& tip, const QString& icon) {
        QAction* a = tBar->addAction(AppIcon(icon), tip);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(tip);
        // Only toolbar actions are collected, so currentCellMoved enables and disables these and
        // leaves the menu entries alone.
        m_buttons.append(a);
        return a;
    };
    QAction* btnGetFromGreek = button("btnGetFromGreek", u"Εισαγωγή τιμής του κελιού από Ελληνικά"_s, u"fromgreek"_s);
    QAction* btnGetAllFromGreek = button("btnGetAllFromGreek", u"Εισαγωγή τιμών όλης της γραμμής από Ελληνικά"_s, u"rowfromgreek"_s);
    QAction* btnFindNextBlank = button("btnFindNextBlank", u"Εύρεση επόμενου κενού κελιού"_s, u"nextblank"_s);
    layout->addWidget(tBar);
    auto* group = new QHBoxLayout;
    group->addWidget(new QLabel(u"Επιλογή Ομάδας"_s, this));
    cmbGroup = new QComboBox(this);
    cmbGroup->setObjectName(u"cmbGroup"_s);
    // The position of an entry is the group number that fillRows, statusText and storeRow branch
    // on. The entries are added before the signal is connected, so filling the combo does not load
    // a group.
    cmbGroup->addItems({u"Τοποθεσίες"_s, u"Διαθέσεις Ακινήτων"_s, u"Είδη Ακινήτων"_s, u"Χαρακτηριστικά Ειδών Ακινήτων"_s});
    group->addWidget(cmbGroup, 1);
    layout->addLayout(group);
    auto* lblInfo = new QLabel(u"Επιλέξτε την ομάδα των στοιχείων που έχετε καταχωρήσει στην εφαρμογή για να δείτε το όνομα του κάθε στοιχείου ανάλογα με την γλώσσα. "_s, this);
    lblInfo->setObjectName(u"lblInfo"_s);
    lblInfo->setWordWrap(true);
    layout->addWidget(lblInfo);
    Grid = new QTableWidget(this);
    Grid->setObjectName(u"Grid"_s);
    // The grid's own editors stay off because txtEdit does the editing.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    layout->addWidget(Grid, 1);
    // A child of the viewport, so that rectangles from visualItemRect fit it without conversion.
    txtEdit = new QLineEdit(Grid->viewport());
    txtEdit->setObjectName(u"txtEdit"_s);
    txtEdit->hide();
    LimitTyping(txtEdit, 30);
    txtEdit->installEventFilter(this);
    sBar = new QStatusBar(this);
    sBar->setObjectName(u"sBar"_s);
    layout->addWidget(sBar);
    resize(417, 501);

    // Grid column c belongs to m_codes[c]; the list must be filled before ChooseGroup runs below.
    for (const auto& language : TypeServices::Languages())
        m_codes.append(language.code);

    // Also fires for setText from code, which is why ShowCellEditor clears m_edited at its end.
    connect(txtEdit, &QLineEdit::textChanged, this, [this] { m_edited = true; });
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_busy)
            currentCellMoved();
    });
    connect(cmbGroup, &QComboBox::currentIndexChanged, this, &ItemLanguagesDialog::ChooseGroup);
    for (QAction* a : {btnGetFromGreek, mnCopyFromGreek})
        connect(a, &QAction::triggered, this, [this] { CopyFromGreek(false); });
    for (QAction* a : {btnGetAllFromGreek, mnCopyAllFromGreek})
        connect(a, &QAction::triggered, this, [this] { CopyFromGreek(true); });
    for (QAction* a : {btnFindNextBlank, mnFindNextBlank})
        connect(a, &QAction::triggered, this, &ItemLanguagesDialog::FindNextBlank);
    connect(mnExit, &QAction::triggered, this, &QDialog::close);
    // The combo already stands at 0, so no signal will come and the first group is loaded by hand.
    ChooseGroup(0);
}

void ItemLanguagesDialog::ChooseGroup(int index)
{
    // A pending edit of the previous group is dropped.
    m_busy = true;
    m_edited = false;
    // With no edited row, SaveRow has nothing to write into the new group's catalogue.
    m_editRow = -1;
    txtEdit->hide();
    Grid->clear();
    Grid->setColumnCount(int(m_codes.size()));
    QStringList headers;
    for (const auto& language : TypeServices::Languages())
        headers << language.name;
    Grid->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < Grid->columnCount(); ++c)
        Grid->setColumnWidth(c, 133);
    // After a user's choice the combo already shows the group. A call from code has to set it,
    // since fillRows reads the group from the combo and not from index.
    if (cmbGroup->currentIndex() != index)
        cmbGroup->setCurrentIndex(index);
    fillRows();
    m_busy = false;
    if (Grid->rowCount() > 0 && Grid->item(0, 0)->data(IdRole).toInt() != 0)
        ShowCellEditor(0, 0);
    // The cell signal was held back, so the status text and the buttons are brought up to date
    // here; for a filler row this disables the buttons.
    currentCellMoved();
}

void ItemLanguagesDialog::fillRows()
{
    QList<Row> rows;
    const int group = cmbGroup->currentIndex();
    // Collects one name per language code through the given getter, so the four groups can share
    // it.
    auto names = [this](const auto& nameOf) {
        QStringList result;
        for (const QString& code : std::as_const(m_codes))
            result << nameOf(code);
        return result;
    };
    if (group == 0) {
        for (int p = 1; p <= LocList().ListCount(-1); ++p) {
            const auto item = LocList().List(p);
            rows.append({item->ID, names([&item](const QString& c) { return item->LocName(c); }), false});
        }
    } else if (group == 1) {
        for (int p = 1; p <= ScopeList().ListCount(); ++p) {
            const auto item = ScopeList().List(p);
            rows.append({item->ID, names([&item](const QString& c) { return item->ScopeName(c); }), item->IsStatic});
        }
    } else if (group == 2) {
        for (int p = 1; p <= TypeList().ListCount(0); ++p) {
            const auto item = TypeList().List(p);
            rows.append({item->ID, names([&item](const QString& c) { return item->TypeName(c); }), item->IsStatic});
        }
    } else {
        // Fields of all types go into one list. Equal captions from different types stay separate
        // rows, and the status bar tells them apart by the type's path.
        for (int p = 1; p <= TypeList().ListCount(0); ++p) {
            const auto item = TypeList().List(p);
            for (int f = 1; f <= item->FieldCount(); ++f) {
                const auto field = item->Fields(f);
                rows.append({field->ID, names([&field](const QString& c) { return field->Caption(c); }), field->IsStatic});
            }
        }
    }
    // Sorted by the name in the first language, ignoring case; equal names keep their catalogue
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.names.value(0).compare(b.names.value(0), Qt::CaseInsensitive) < 0;
    });
    // The grid thus has at least one row, and ChooseGroup recognises the filler by its id 0.
    if (rows.isEmpty())
        rows.append(Row{0, QStringList(), false});
    Grid->setRowCount(int(rows.size()));
    const auto languages = TypeServices::Languages();
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < m_codes.size(); ++c) {
            auto* cell = new QTableWidgetItem(rows[r].names.value(c));
            QFont font = cell->font();
            if (!languages[c].fontName.isEmpty())
                font.setFamily(languages[c].fontName);
            font.setBold(c == 0);
            cell->setFont(font);
            cell->setData(IdRole, rows[r].id);
            if (c == 0 && rows[r].isStatic) {
                cell->setData(ReadOnlyRole, true);
                SetItemColours(cell, ThemeColours(Grid->palette(), QPalette::Button));
            }
            Grid->setItem(r, c, cell);
        }
    }
    Grid->setCurrentCell(0, 0);
}

void ItemLanguagesDialog::ShowCellEditor(int row, int column)
{
    // Keeps setCurrentCell from running currentCellMoved, which would come back here.
    m_busy = true;
    Grid->setCurrentCell(row, column);
    QTableWidgetItem* cell = Grid->item(row, column);
    txtEdit->setText(cell->text());
    // Built from family and size alone, so the bold of the first column is not carried into the
    // editor.
    txtEdit->setFont(QFont(cell->font().family(), cell->font().pointSize()));
    // The text before editing: SaveRow and Escape put it back, and it decides whether a blank is
    // allowed.
    m_editTag = cell->text();
    txtEdit->setGeometry(Grid->visualItemRect(cell));
    txtEdit->show();
    txtEdit->setEnabled(!cell->data(ReadOnlyRole).toBool());
    txtEdit->setFocus();
    txtEdit->selectAll();
    m_busy = false;
    m_editRow = row;
    m_editColumn = column;
    // Must come after setText above, which may have set the flag.
    m_edited = false;
}

void ItemLanguagesDialog::currentCellMoved()
{
    const int row = Grid->currentRow();
    const bool hasItem = row >= 0 && Grid->item(row, 0) && Grid->item(row, 0)->data(IdRole).toInt() != 0;
    if (hasItem) {
        sBar->showMessage(statusText(Grid->item(row, 0)->data(IdRole).toInt()));
        // SaveRow works on m_editRow and not on the current row, so the row being left is stored
        // although the grid has already moved. If it refuses, it has moved the grid back and the
        // editor stays where it was.
        if (SaveRow())
            ShowCellEditor(row, Grid->currentColumn());
    }
    for (QAction* a : std::as_const(m_buttons))
        a->setEnabled(hasItem);
}

QString ItemLanguagesDialog::statusText(qint32 id) const
{
    switch (cmbGroup->currentIndex()) {
    case 0:
        return u"Τοποθεσία: "_s + LocList().FullPath(id, u"GR"_s);
    case 1:
        if (const auto item = ScopeList().List(keyOf(id)))
            return u"Διάθεση: "_s + item->ScopeName(u"GR"_s);
        return u"Διάθεση: "_s;
    case 2:
        return u"Είδος: "_s + TypeList().FullPath(id, u"GR"_s);
    default:
        // Gives the path of the type that owns the field, not the field's caption.
        return u"Χαρακτηριστικό είδους: "_s + TypeList().GetFieldPath(id);
    }
}

void ItemLanguagesDialog::MoveTo(int row, int column)
{
    Grid->setCurrentCell(row, column);
}

// True means stored or nothing to store. On false the text was refused and the old cell is current
// again, so the caller must not open another one.
bool ItemLanguagesDialog::SaveRow()
{
    if (m_editRow < 0 || !m_edited)
        return true;
    // A name may not be erased, but a cell that was empty may stay empty: "Flat" changed to "" is
    // refused here, "" left as "" is not.
    const bool blank = !m_editTag.trimmed().isEmpty() && txtEdit->text().trimmed().isEmpty();
    if (blank || !IsTaggableText(txtEdit->text())) {
        MsgBox(blank ? u"Δεν μπορείτε να αφήσετε αυτό το πεδίο κενό."_s : UntaggableTextMessage(), MsgIcon::Warning,
               MsgButtons::Ok, windowTitle());
        // Moved back silently; otherwise currentCellMoved would call SaveRow again in the middle
        // of this refusal.
        m_busy = true;
        Grid->setCurrentCell(m_editRow, m_editColumn);
        m_busy = false;
        txtEdit->setText(m_editTag);
        return false;
    }
    Grid->item(m_editRow, m_editColumn)->setText(txtEdit->text());
    m_editTag = txtEdit->text();
    // The tags replace the item's whole set of names, so all columns are gathered and not just the
    // edited one. Empty cells get no element.
    QString tags;
    for (int c = 0; c < Grid->columnCount(); ++c) {
        const QString text = Grid->item(m_editRow, c)->text();
        if (!text.isEmpty())
            tags += MakeXMLElement(m_codes[c], text);
    }
    storeRow(Grid->item(m_editRow, 0)->data(IdRole).toInt(), tags);
    // Cleared only after storeRow has returned, so a store that throws leaves the edit pending.
    m_edited = false;
    return true;
}

void ItemLanguagesDialog::storeRow(qint32 id, const QString& tags)
{
    // The names change on a copy: the cache takes them once the row is committed. An item another
    // station removed while the grid was open is not made again under a new uid.
    const auto removedElsewhere = [this] { TypeServices::RemovedElsewhere(windowTitle()); };
    switch (cmbGroup->currentIndex()) {
    case 0: {
        const auto item = LocList().List(keyOf(id));
        if (!item)
            return removedElsewhere();
        const auto copy = LocItemPtr::create(*item);
        copy->NameTags = tags;
        LocList().Update(copy, false);
        break;
    }
    case 1: {
        const auto item = ScopeList().List(keyOf(id));
        if (!item)
            return removedElsewhere();
        const auto copy = ScopeItemPtr::create(*item);
        copy->NameTags = tags;
        ScopeList().Update(copy, false);
        break;
    }
    case 2: {
        const auto item = TypeList().List(keyOf(id));
        if (!item)
            return removedElsewhere();
        const auto copy = item->CopyRow();
        copy->NameTags = tags;
        TypeList().UpdateType(copy, false);
        break;
    }
    default: {
        // A field is reached through its type: its id gives the owner, and the owner gives the
        // field. An ID of 0 counts as not found, like a null pointer.
        const auto owner = TypeList().List(keyOf(TypeList().GetFieldTypeID(id)));
        const auto field = owner ? owner->Fields(keyOf(id)) : TypeFieldPtr();
        if (!field || field->ID == 0)
            return removedElsewhere();
        TypeFieldItem changed = *field;
        changed.CaptionTags = tags;
        field->dbUpdateField(changed);
        break;
    }
    }
}

// Passes the first column's text through LatinName and uses the result for the current language,
// or for all languages after the first when all is set.
void ItemLanguagesDialog::CopyFromGreek(bool all)
{
    const int row = Grid->currentRow();
    if (row < 0 || !Grid->item(row, 0))
        return;
    const QString latin = TypeServices::LatinName(Grid->item(row, 0)->text());
    // The first column is the source and is not overwritten.
    if (m_editColumn != 0)
        txtEdit->setText(latin);
    // These go straight into the cells without being stored; m_edited below makes SaveRow gather
    // and store them when the editor leaves.
    if (all)
        for (int c = 1; c < Grid->columnCount(); ++c)
            Grid->item(row, c)->setText(latin);
    m_edited = true;
}

// Searches row by row from the cell after the current one and does not wrap round to the top.
void ItemLanguagesDialog::FindNextBlank()
{
    int row = Grid->currentRow();
    int column = Grid->currentColumn();
    while (true) {
        // With 3 columns, row 2 column 2 steps to row 3 column 0.
        if (++column >= Grid->columnCount()) {
            column = 0;
            ++row;
        }
        if (row >= Grid->rowCount()) {
            MsgBox(u"Δεν βρέθηκε άλλο κενό πεδίο στην λίστα."_s, MsgIcon::Information, MsgButtons::Ok, windowTitle());
            return;
        }
        QTableWidgetItem* cell = Grid->item(row, column);
        if (cell->text().isEmpty() && cell->data(IdRole).toInt() != 0)
            break;
    }
    // ShowCellEditor clears m_edited and silences the cell signal, so a pending edit has to be
    // stored first.
    if (SaveRow())
        ShowCellEditor(row, column);
}

// Lets the arrow keys move between cells while the editor has the focus. Left and Right do so only
// from the ends of the text; elsewhere they move the cursor as usual.
bool ItemLanguagesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = Grid->currentRow(), column = Grid->currentColumn();
        if (key == Qt::Key_Down && row + 1 < Grid->rowCount()) {
            MoveTo(row + 1, column);
            return true;
        }
        if (key == Qt::Key_Up && row > 0) {
            MoveTo(row - 1, column);
            return true;
        }
        if (key == Qt::Key_Left && txtEdit->cursorPosition() == 0 && column > 0) {
            MoveTo(row, column - 1);
            return true;
        }
        if (key == Qt::Key_Right && txtEdit->cursorPosition() == txtEdit->text().size() && column + 1 < Grid->columnCount()) {
            MoveTo(row, column + 1);
            return true;
        }
        // Swallowed here, so Escape undoes the edit and does not reach the dialog, which it would
        // close.
        if (key == Qt::Key_Escape) {
            txtEdit->setText(m_editTag);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A refused text keeps the window open once. SaveRow has put the old text back, and clearing
// m_edited lets the next close through unless the text is changed again.
void ItemLanguagesDialog::closeEvent(QCloseEvent* event)
{
    if (!SaveRow()) {
        m_edited = false;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
