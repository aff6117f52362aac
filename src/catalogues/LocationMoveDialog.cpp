/*
 * Shows the location tree so that the user can choose where the estates and requests of a source
 * location go; it moves nothing itself and hands back an id. SelectLocation runs it: Load fills
 * the tree and fixes the source path, each change of the current node passes through NodeClick,
 * and Result is read once the dialog has closed. NodeClick keeps the target path, m_result and the
 * state of cmdMove in step. Giving up sets m_result to 0.
 */
#include "catalogues/LocationMoveDialog.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/AppServices.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Read-only rather than disabled, so the path can still be selected and copied.
QLineEdit* PathBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFrame(false);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    SetBoxFace(box, QPalette::Button);
    return box;
}
}

// m_tree starts on null because the tree widget does not exist yet; it is bound once Tree is
// created, and Load may run only after that.
LocationMoveDialog::LocationMoveDialog(QWidget* parent) : QDialog(parent), m_tree(nullptr)
{
    setObjectName(QStringLiteral("frmLocation_Move"));
    setWindowTitle(QStringLiteral("Επιλογή τοποθεσίας"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(twips(7035), twips(6360));
    auto* layout = new QVBoxLayout(this);

    auto* frInfo = new QGroupBox(this);
    frInfo->setObjectName(QStringLiteral("frInfo"));
    auto* info = new QGridLayout(frInfo);
    auto* Label1 = new QLabel(
        QStringLiteral("Επιλέξτε την τοποθεσία στην οποία θέλετε να μεταφέρετε τα ακίνητα και τις ζητήσεις σας."), frInfo);
    Label1->setObjectName(QStringLiteral("Label1"));
    info->addWidget(Label1, 0, 0, 1, 2);
    auto* Label2 = new QLabel(QStringLiteral("Αρχική τοποθεσία"), frInfo);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtSrc = PathBox(frInfo, QStringLiteral("txtSrc"));
    info->addWidget(Label2, 1, 0);
    info->addWidget(txtSrc, 1, 1);
    auto* Label3 = new QLabel(QStringLiteral("Τελική τοποθεσία"), frInfo);
    Label3->setObjectName(QStringLiteral("Label3"));
    txtDst = PathBox(frInfo, QStringLiteral("txtDst"));
    info->addWidget(Label3, 2, 0);
    info->addWidget(txtDst, 2, 1);
    layout->addWidget(frInfo);

    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    m_tree = LocationTree(Tree);
    layout->addWidget(Tree, 1);

    auto* frButtons = new QWidget(this);
    frButtons->setObjectName(QStringLiteral("frButtons"));
    auto* buttons = new QHBoxLayout(frButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    cmdMove = new QPushButton(QStringLiteral("Μεταφορά"), frButtons);
    cmdMove->setObjectName(QStringLiteral("cmdMove"));
    // A push button in a QDialog is auto-default unless told otherwise; with this off on both
    // buttons, Enter in the tree cannot start the move.
    cmdMove->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("Ακύρωση"), frButtons);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdMove);
    buttons->addWidget(cmdCancel);
    layout->addWidget(frButtons);
    auto* sBar = new QStatusBar(this);
    sBar->setObjectName(QStringLiteral("sBar"));
    layout->addWidget(sBar);

    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { NodeClick(item); });
    connect(cmdMove, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &LocationMoveDialog::reject);
}

qint32 LocationMoveDialog::SelectLocation(qint32 sourceID, QWidget* parent)
{
    LocationMoveDialog dlg(parent);
    dlg.Load(sourceID);
    dlg.exec();
    // The return code of exec is not needed: reject has already set the result to 0.
    return dlg.Result();
}

void LocationMoveDialog::Load(qint32 sourceID)
{
    // Set before the tree is filled, because NodeClick compares against it as soon as a node
    // becomes current.
    m_source = sourceID;
    m_tree.Load();
    QTreeWidgetItem* source = m_tree.node(QStringLiteral("ID") + QString::number(sourceID));
    txtSrc->setText(LocationTree::FullPath(source));
    m_result = 0;
    m_tree.select(source);
    // Called directly as well, since Qt raises currentItemChanged only when the current item
    // really changes. With no source node it returns at once and m_result stays 0.
    NodeClick(source);
}

void LocationMoveDialog::NodeClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    txtDst->setText(LocationTree::FullPath(item));
    m_result = LocationTree::ID(item);
    // The source cannot be its own target: with source 12, node 12 disables the button and node 15
    // enables it.
    cmdMove->setEnabled(m_result != m_source);
}

// Esc, "Ακύρωση" and the close box all give up.
void LocationMoveDialog::reject()
{
    m_result = 0;
    QDialog::reject();
}
