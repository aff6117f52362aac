/*
 * Shows dialogs that let the user pick one client or coworker and hand the id and name back to the
 * caller. PartySelect builds the shared window: a search box that selects the first name starting
 * with the typed text, a two-column list, and the OK and Cancel buttons. ClearRows starts the list
 * with a "no choice" row of id 0, so 0 stands for nobody. SelectClient and SelectCoworker each
 * create a dialog, fill it, run it and read the selection once it has closed.
 */
#include "parties/PartySelect.h"
#include "parties/PartyStore.h"
#include "core/AppState.h"
#include "core/DbEvents.h"
#include "core/TextHelpers.h"
#include "core/Settings.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/WindowRegistry.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

PartySelect::PartySelect(const QString& name, const QString& title, const QString& caption, const QString& column2,
                         int heightTwips, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(name);
    WindowRegistry::Register(this);
    setWindowTitle(title);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(twips(4215), twips(heightTwips));
    auto* grid = new QGridLayout(this);
    lblTitle = new QLabel(caption);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setWordWrap(true);
    txtSearch = new QLineEdit;
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    cmdOK = new QPushButton(QStringLiteral("&OK"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Επιλογή ονόματος"));
    cmdCancel = new QPushButton(QStringLiteral("&Ακύρωση"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Ακύρωση"));
    // A button with autoDefault would take Enter itself while it has the focus. Without it the key
    // reaches keyPressEvent, which treats it as OK.
    for (QPushButton* b : {cmdOK, cmdCancel})
        b->setAutoDefault(false);
    List = new QTreeWidget;
    List->setObjectName(QStringLiteral("List"));
    List->setRootIsDecorated(false);
    List->setHeaderLabels({QStringLiteral("Όνομα"), column2});
    List->header()->resizeSection(0, twips(2400));
    // The box finds by the name the window picks; the caption above the list says what it lists.
    txtSearch->setAccessibleName(title);
    List->setAccessibleName(caption);
    lblTitle->setBuddy(List);
    grid->addWidget(lblTitle, 0, 0, 1, 3);
    grid->addWidget(txtSearch, 1, 0);
    grid->addWidget(cmdOK, 1, 1);
    grid->addWidget(cmdCancel, 1, 2);
    grid->addWidget(List, 2, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    txtSearch->installEventFilter(this);

    connect(txtSearch, &QLineEdit::textChanged, this, [this] {
        if (!m_quiet)
            Search();
    });
    // The box follows the clicked row, and the "no choice" row empties it. It is set quietly
    // because a search would select the first row with that name: clicking the second of two
    // namesakes would jump to the first.
    connect(List, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        SetSearchQuietly(item->data(0, Qt::UserRole).toInt() == 0 ? QString() : item->text(0));
    });
    connect(List, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        SetSearchQuietly(item->data(0, Qt::UserRole).toInt() == 0 ? QString() : item->text(0));
        OnOK();
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PartySelect::ClearRows(const QString& noChoice, const QString& noChoiceSub)
{
    List->clear();
    AddRow(0, noChoice, noChoiceSub);
}

QTreeWidgetItem* PartySelect::AddRow(qint32 id, const QString& name, const QString& sub)
{
    // The list owns the item from its construction on. The id travels in column 0 under
    // Qt::UserRole, where the selection functions read it back.
    auto* item = new QTreeWidgetItem(List, {name, sub});
    item->setData(0, Qt::UserRole, id);
    return item;
}

qint32 PartySelect::SelectedId() const
{
    // The current item may be unselected, and then it counts as no choice. A result of 0 therefore
    // means either that or the "no choice" row.
    const QTreeWidgetItem* item = List->currentItem();
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toInt() : 0;
}

QString PartySelect::SelectedText() const
{
    const QTreeWidgetItem* item = List->currentItem();
    return item && item->isSelected() && item->data(0, Qt::UserRole).toInt() != 0 ? item->text(0) : QString();
}

void PartySelect::SetSearchQuietly(const QString& text)
{
    // setText emits textChanged before it returns, so the flag has to be up just for this call.
    m_quiet = true;
    txtSearch->setText(text);
    m_quiet = false;
}

void PartySelect::Search()
{
    // Both sides go through NormalizeGreek before they are compared. An empty box, or a text that
    // no name starts with, leaves the selection alone.
    const QString wanted = NormalizeGreek(txtSearch->text().trimmed());
    if (wanted.isEmpty())
        return;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = List->topLevelItem(i);
        if (NormalizeGreek(item->text(0)).startsWith(wanted)) {
            List->setCurrentItem(item);
            List->scrollToItem(item);
            return;
        }
    }
}

void PartySelect::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    // Escape goes to OnEscape instead of QDialog's own handling, which would reject the dialog.
    if (event->key() == Qt::Key_Escape) {
        OnEscape();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool PartySelect::eventFilter(QObject* watched, QEvent* event)
{
    // Down moves from the search box into the list, so a name can be typed and the choice finished
    // with the arrow keys.
    if (watched == txtSearch && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        List->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

ClientPicker::ClientPicker(QWidget* parent)
    : PartySelect(QStringLiteral("frmClient_Select"), QStringLiteral("Επιλογή πελάτη"),
                  QStringLiteral("Επιλέξτε έναν απο τους παρακάτω πελάτες και πατήστε \"ΟΚ\" ή το πλήκτρο \"ENTER\" για επιστροφή."),
                  QStringLiteral("ΑΦΜ"), 4650, parent)
{
    // The list is filled again if this signal arrives while the dialog is open; FillList then
    // selects the row of m_resultId anew.
    connect(&DBEvents, &DbEvents::VisChanged, this, &ClientPicker::FillList);
    // The base class connected this button to reject first, but exec returns only after the click
    // has been handled, so the flag is set by the time SelectClient reads it.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
}

void ClientPicker::FillList()
{
    ClearRows(QStringLiteral("<Χωρίς Επιλογή>"), QString());
    for (const PartyRow& row : PartyStore::ClientsToPick(settings().ShowHidden)) {
        QTreeWidgetItem* item = AddRow(row.id, row.name, row.detail);
        if (row.id == m_resultId) {
            List->setCurrentItem(item);
            List->scrollToItem(item);
        }
    }
}

qint32 ClientPicker::SelectClient(qint32 CurrentID, QString& ClientName, QWidget* parent)
{
    ClientPicker dialog(parent);
    dialog.m_resultId = CurrentID;
    // The name is only displayed; FillList picks the row by id, which also tells namesakes apart.
    dialog.SetSearchQuietly(ClientName);
    dialog.FillList();
    dialog.exec();
    // Cancel keeps what the caller had; any other ending, Esc and the close box included, takes the selected row.
    if (dialog.m_cancelled)
        return CurrentID;
    // The "no choice" row, or no selected row, returns 0 and empties the caller's name.
    const qint32 id = dialog.SelectedId();
    ClientName = id > 0 ? dialog.SelectedText() : QString();
    return id;
}

CoworkerPicker::CoworkerPicker(QWidget* parent)
    : PartySelect(QStringLiteral("frmCoWork_Select"), QStringLiteral("Επιλογή Συνεργάτη"),
                  QStringLiteral("Επιλέξτε έναν απο τους παρακάτω συνεργάτες και πατήστε \"ΟΚ\" ή το πλήκτρο \"ENTER\" για επιστροφή."),
                  QStringLiteral("Επάγγελμα"), 4635, parent)
{
}

qint32 CoworkerPicker::SelectCoworker(qint32 CoworkID, QString& CoworkName, QWidget* parent)
{
    Q_UNUSED(CoworkID);
    CoworkerPicker dialog(parent);
    // The rows must be in before the name is set below, because that change of text runs Search at
    // once. An empty name changes nothing in the fresh box and so starts no search.
    dialog.ClearRows(QStringLiteral("<Χωρίς επιλογή>"), QStringLiteral(" "));
    for (const PartyRow& row : PartyStore::CoworkersToPick())
        dialog.AddRow(row.id, row.name, row.detail);
    // Only the name selects a row here.
    dialog.txtSearch->setText(CoworkName);
    if (dialog.exec() != QDialog::Accepted) {
        // Leaving without accepting gives -1 and clears the name, unlike SelectClient, which keeps
        // the caller's values on Cancel. The caller can thus tell -1 from 0, an accepted "no
        // choice".
        CoworkName.clear();
        return -1;
    }
    const qint32 id = dialog.SelectedId();
    CoworkName = id > 0 ? dialog.SelectedText() : QString();
    return id;
}
