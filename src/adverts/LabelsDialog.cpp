/*
 * Collects labels in a single window and turns them into a printable sheet. AddLabel reads a
 * record through LabelStore and appends it to the tree, which is the only store of the gathered
 * labels: rows() rebuilds the label records from its cells when CreateLabels writes the sheet.
 * Whatever changes the tree calls refreshStatus afterwards to keep the label and page counts
 * right. The window deletes itself when closed, so the gathered labels go with it.
 */
#include "adverts/LabelsDialog.h"
#include "adverts/LabelStore.h"
#include "widgets/WaitCursor.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/RunningJob.h"
#include "platform/desktop/WindowRegistry.h"
#include "widgets/Progress.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// A QPointer turns null by itself when the closed window is deleted, so no dangling pointer
// remains.
QPointer<LabelsDialog> g_labels;
enum Column { NameColumn, OccupationColumn, AddressColumn, PhoneColumn, MobileColumn };

} // namespace

LabelsDialog* LabelsDialog::Instance()
{
    // Null while no window is open; unlike shared(), this does not create one.
    return g_labels;
}

LabelsDialog& LabelsDialog::shared()
{
    // After a close the pointer is null again, and the next call starts with a fresh, empty list.
    if (!g_labels)
        g_labels = new LabelsDialog;
    return *g_labels;
}

LabelsDialog::LabelsDialog() : QDialog(nullptr)
{
    setObjectName(u"frmLabels"_s);
    // Closing destroys the window instead of hiding it, which is what resets g_labels.
    setAttribute(Qt::WA_DeleteOnClose);
    CloseAfterJobs(this);
    setWindowTitle(u"Εκτύπωση ετικετών"_s);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(8.25);
    setFont(font);
    WindowRegistry::Register(this);

    auto* fields = new QGroupBox(u"Εμφάνιση πεδίων"_s, this);
    auto* fieldsLayout = new QVBoxLayout(fields);
    auto* Label2 = new QLabel(u"Επιλέξτε τα πεδία που θέλετε να εμφανίζονται στις ετικέτες."_s, fields);
    Label2->setWordWrap(true);
    fieldsLayout->addWidget(Label2);
    // Creates one ticked option box, so a new window prints all the fields until the user unticks
    // some.
    const auto check = [&](const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, fields);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(true);
        fieldsLayout->addWidget(box);
        return box;
    };
    chkOccup = check("chkOccup", u"Επάγγελμα"_s);
    chkAddress = check("chkAddress", u"Διεύθυνση"_s);
    chkPhone = check("chkPhone", u"1o τηλέφωνο"_s);
    chkMobile = check("chkMobile", u"Κινητό τηλέφωνο"_s);
    fieldsLayout->setSpacing(2);
    fieldsLayout->addStretch(1);

    auto* titleBox = new QGroupBox(u"Τίτλος ετικέτας"_s, this);
    auto* titleLayout = new QVBoxLayout(titleBox);
    auto* Label3 = new QLabel(u"Πληκτρολογήστε τον τίτλο που θέλετε να εμφανίζεται στην αρχή κάθε ετικέτας."_s, titleBox);
    Label3->setWordWrap(true);
    txtTitle = new QPlainTextEdit(titleBox);
    txtTitle->setObjectName(u"txtTitle"_s);
    txtTitle->setFixedHeight(twips(975));
    titleLayout->addWidget(Label3);
    titleLayout->addWidget(txtTitle);

    auto* frList = new QGroupBox(u"Ονόματα"_s, this);
    frList->setObjectName(u"frList"_s);
    auto* listLayout = new QVBoxLayout(frList);
    List = new QTreeWidget(frList);
    List->setObjectName(u"List"_s);
    List->setRootIsDecorated(false);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setHeaderLabels({u"Όνομα"_s, u"Επάγγελμα"_s, u"Διεύθυνση"_s, u"Τηλέφωνο"_s, u"Κινητό τηλέφωνο"_s});
    for (auto [column, width] : {std::pair{0, 2685}, {1, 2145}, {2, 3810}, {3, 1440}, {4, 1440}})
        List->setColumnWidth(column, twips(width));
    // With this policy the tree emits customContextMenuRequested, handled below, instead of
    // opening a menu itself.
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    listLayout->addWidget(List);

    auto* cmdPrint = new QPushButton(u"&Εκτύπωση"_s, this);
    cmdPrint->setObjectName(u"cmdPrint"_s);
    auto* cmdClose = new QPushButton(u"Έξοδος"_s, this);
    cmdClose->setObjectName(u"cmdClose"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdClose);

    auto* sBar = new QStatusBar(this);
    sBar->setObjectName(u"sBar"_s);
    lblCount = new QLabel(sBar);
    lblPages = new QLabel(sBar);
    sBar->addWidget(lblCount, 1);
    sBar->addWidget(lblPages, 1);

    // The names take the height the window gains.
    fields->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    titleBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    titleLayout->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(fields, 1);
    top->addWidget(titleBox, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 0);
    layout->addLayout(top);
    layout->addWidget(frList, 1);
    layout->addLayout(buttons);
    layout->addWidget(sBar);

    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        // The test for an empty list sits here, not in CreateLabels, which would write a sheet
        // without tables.
        if (List->topLevelItemCount() == 0)
            MsgBox(u"Δεν υπάρχουν ετικέτες για εκτύπωση."_s, MsgIcon::Warning);
        else
            CreateLabels();
    });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(List, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = List->itemAt(pos);
        if (!item)
            return;
        // A right click on an unselected label selects that one alone, so the command does not act
        // on labels selected elsewhere in the list.
        if (!item->isSelected()) {
            List->clearSelection();
            item->setSelected(true);
        }
        List->setCurrentItem(item);
        List->scrollToItem(item);
        QMenu mnPopup(this);
        QAction* mnRemove = mnPopup.addAction(u"Αφαίρεση επιλεγμένων ετικετών"_s);
        mnRemove->setObjectName(u"mnRemove"_s);
        connect(mnRemove, &QAction::triggered, this, &LabelsDialog::RemoveSelected);
        // The position is in the viewport's coordinates, so the viewport, not the tree with its
        // header, has to convert it.
        mnPopup.exec(List->viewport()->mapToGlobal(pos));
    });

    refreshStatus();
    // Opened wide enough for every column, the address's two lines included; narrower on request.
    int columns = 0;
    for (int column = 0; column < List->columnCount(); ++column)
        columns += List->columnWidth(column);
    // The opening width is the sum of the columns plus four scroll bar widths for the frames and
    // margins, but not below the minimum set next.
    resize(std::max(twips(9435), columns + 4 * style()->pixelMetric(QStyle::PM_ScrollBarExtent)), twips(5895 + 450));
    setMinimumWidth(twips(9435));
}

void LabelsDialog::AddLabel(qint32 ID, ObjectKind LabelType)
{
    // Adding a label that is already listed, or one whose row is gone, changes nothing in the
    // list, but the window still comes to the front.
    const bool client = LabelType == ObjectKind::Client;
    const std::optional<LabelRow> row = LabelStore::Row(ID, LabelType);
    bool listed = false;
    // The key in the first column's user data identifies a label, so two people with the same name
    // can both be listed. The loop does not run at all when no row was found.
    for (int i = 0; row && i < List->topLevelItemCount(); ++i)
        listed = listed || List->topLevelItem(i)->data(0, Qt::UserRole).toString() == row->key;
    if (row && !listed) {
        auto* item = new QTreeWidgetItem(List);
        item->setData(0, Qt::UserRole, row->key);
        item->setIcon(0, style()->standardIcon(client ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
        item->setText(NameColumn, row->name);
        item->setText(OccupationColumn, row->occupation);
        item->setText(AddressColumn, row->address);
        item->setText(PhoneColumn, row->phone);
        item->setText(MobileColumn, row->mobile);
    }
    refreshStatus();
    show();
    raise();
    activateWindow();
}

int LabelsDialog::LabelCount() const
{
    return List->topLevelItemCount();
}

void LabelsDialog::refreshStatus()
{
    // Both figures come from the tree's item count: 25 labels show as 25 and 2 pages.
    lblCount->setText(QString::number(LabelCount()) + u" Ετικέτες"_s);
    lblPages->setText(QString::number(LabelPageCount(LabelCount())) + u" Σελίδες"_s);
}

void LabelsDialog::RemoveSelected()
{
    const int n = int(List->selectedItems().size());
    if (n == 0)
        return;
    const QString question = n == 1 ? u"Θέλετε να αφαιρέσετε την επιλεγμένη ετικέτα;"_s
                                    : u"Θέλετε να αφαιρέσετε τις "_s + QString::number(n) + u" επιλεγμένες ετικέτες;"_s;
    if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) == MsgResult::No)
        return;
    // Walks backwards because taking an item shifts the later ones down: after removing index 1,
    // the old index 2 becomes 1 and a forward loop would skip it. Taking an item hands it over to
    // the caller, hence the delete.
    for (int i = List->topLevelItemCount() - 1; i >= 0; --i)
        if (List->topLevelItem(i)->isSelected())
            delete List->takeTopLevelItem(i);
    refreshStatus();
}

QList<LabelRow> LabelsDialog::rows() const
{
    QList<LabelRow> out;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = List->topLevelItem(i);
        // Filled by position, so the order has to match the fields of LabelRow; they are all
        // strings, and a swap would still compile. The labels keep the order of the list.
        out.append({item->data(0, Qt::UserRole).toString(), item->text(NameColumn), item->text(OccupationColumn),
                    item->text(AddressColumn), item->text(PhoneColumn), item->text(MobileColumn)});
    }
    return out;
}

QString LabelsDialog::CreateLabels()
{
    // Lives until the function returns, so the job covers the messages as well as the writing.
    const RunningJob job;
    // LabelPages reports the placed labels plus one, so 5 labels need a maximum of 6.
    int maxValue = LabelCount() + 1;
    ShowProgress(windowTitle(), u"Δημιουργία εγγράφου..."_s, maxValue, true);
    QString error, path;
    {
        WaitCursor wait;
        // Four booleans by position: the order has to follow LabelOptions, occupation first and
        // mobile last.
        const LabelOptions options{chkOccup->isChecked(), chkAddress->isChecked(), chkPhone->isChecked(), chkMobile->isChecked()};
        path = WriteLabelSheet(rows(), txtTitle->toPlainText(), options, error, [](int i) { UpdateProgress(i); });
        if (!path.isEmpty()) {
            // Blank cells have already brought the value to the maximum or the last label has;
            // this call is there for the new caption.
            UpdateProgress(maxValue, u"Άνοιγμα του word.."_s);
            OpenLabelSheet(path);
        }
    }
    // The progress window goes before any message, also when the sheet could not be written.
    CloseProgress();
    if (path.isEmpty())
        MsgBox(error, MsgIcon::Critical);
    return path;
}
