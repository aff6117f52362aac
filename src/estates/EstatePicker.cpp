/*
 * Finds the estates that match a client or a code and lets the user settle on one. SelectEstate is
 * the way in: it asks EstateStore for the candidates and answers at once for none or one. For more
 * it fills the dialog's list and runs it modally. Enter, a double click and the select button all
 * lead to Choose, which stores the id in m_chosen and closes the dialog. That field stays 0
 * however else the dialog ends, and SelectEstate returns it.
 */
#include "estates/EstatePicker.h"
#include "catalogues/ScopeCatalogue.h"
#include "estates/EstateStore.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"
#include "types/TypeCatalogue.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

EstatePicker::EstatePicker(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmEstate_Select"_s);
    WindowRegistry::Register(this);
    setWindowTitle(u"Επιλογή ακινήτου"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(twips(7800), twips(4200));
    auto* top = new QVBoxLayout(this);
    auto* Label1 = new QLabel(u"Επιλέξτε ένα από τα ακίνητα που εμφανίζονται στην λίστα και πατήστε ENTER ή το κουμπί "_s
                              + u"\"Επιλογή\"."_s);
    Label1->setObjectName(u"Label1"_s);
    Label1->setWordWrap(true);
    top->addWidget(Label1);
    List = new QTreeWidget;
    List->setObjectName(u"List"_s);
    List->setRootIsDecorated(false);
    List->setAllColumnsShowFocus(true);
    List->setHeaderLabels({u"Αρ. Μητρώου"_s, u"Είδος"_s, u"Διάθεση"_s, u"Διεύθυνση"_s});
    // Widths in twips for the first three columns. The address is last and takes the room that is
    // left, as a tree view stretches its last section.
    const int widths[] = {1500, 2200, 1300};
    for (int c = 0; c < 3; ++c)
        List->header()->resizeSection(c, twips(widths[c]));
    // The list has the focus while the dialog is open, so its key presses must be caught before
    // the list handles them.
    List->installEventFilter(this);
    top->addWidget(List, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cmdSelect = new QPushButton(u"&Επιλογή"_s);
    cmdSelect->setObjectName(u"cmdSelect"_s);
    auto* cmdCancel = new QPushButton(u"&Ακύρωση"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    // Push buttons in a dialog are auto-default in Qt, so Enter could press one of them. Switching
    // that off leaves Enter to the event filter.
    for (QPushButton* b : {cmdSelect, cmdCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);

    connect(cmdSelect, &QPushButton::clicked, this, &EstatePicker::Choose);
    connect(List, &QTreeWidget::itemDoubleClicked, this, &EstatePicker::Choose);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        m_chosen = 0;
        reject();
    });
}

// Takes Return and the keypad's Enter from the list as a choice. Returning true stops the key
// there, so neither the list nor the dialog acts on it again.
bool EstatePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == List && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void EstatePicker::Choose()
{
    // A tree can have a current item that is not selected, for instance after a Ctrl click. Such a
    // row is not taken as a choice, and the dialog stays open.
    QTreeWidgetItem* item = List->currentItem();
    if (!item || !item->isSelected())
        return;
    m_chosen = item->data(0, Qt::UserRole).toInt();
    accept();
}

qint32 EstatePicker::SelectEstate(qint32 fClientID, const QString& estCode, QWidget* parent)
{
    // The client id decides which search was meant, and the message for an empty result follows
    // the same test.
    const QList<EstateCandidate> candidates = EstateStore::PickCandidates(fClientID, estCode);
    if (candidates.isEmpty()) {
        MsgBox(fClientID > 0 ? u"Δεν βρέθηκαν ακίνητα που αντιστοιχούν στον τελικό πελάτη.\n"
                               "Ίσως τα ακίνητα στα οποία ο πελάτης έχει οριστεί ως τελικός να έχουν διαγραφεί."_s
                             : u"Δεν βρέθηκαν ακίνητα με τον αριθμό μητρώου που δώσατε."_s,
               MsgIcon::Information);
        return 0;
    }
    if (candidates.size() == 1)
        return candidates.front().id;

    EstatePicker dialog(parent);
    for (const EstateCandidate& c : candidates) {
        // The catalogues are searched by a text key, so id 7 is looked up as "ID7". An id they do
        // not know gives an empty cell, and the estate can still be picked.
        const auto scope = ScopeList().List(u"ID"_s + QString::number(c.scopeID));
        const auto type = TypeList().List(u"ID"_s + QString::number(c.typeID));
        auto* item = new QTreeWidgetItem(dialog.List, {c.code,
                                                       type ? type->TypeName(u"GR"_s) : QString(),
                                                       scope ? scope->ScopeName(u"GR"_s) : QString(),
                                                       c.address});
        // The id travels in the first column's user data, where Choose reads it back; both must
        // use the same column and role.
        item->setData(0, Qt::UserRole, c.id);
    }
    // Making the first row current also selects it, so Enter works at once without a click.
    dialog.List->setCurrentItem(dialog.List->topLevelItem(0));
    dialog.List->setFocus();
    dialog.exec();
    return dialog.m_chosen;
}
