/*
 * Shows the stored advertisement templates in a modal dialog and returns the one chosen, or a name
 * to save under. The two static calls build the dialog on the stack, which fills the list at once,
 * then preselect a row, set the mode and run it. Both modes share one OK handler, which branches
 * on m_openMode, so that flag has to be set before exec. How the dialog was left travels back in
 * m_cancelled, and the result is read from the widgets while the dialog still exists.
 */
#include "adverts/TemplateDialog.h"
#include "adverts/AdvertTemplateStore.h"
#include "core/DialogInput.h"
#include "core/TextHelpers.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/engines/SqlFunctions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int TextRole = Qt::UserRole;
constexpr int DefaultRole = Qt::UserRole + 1;

// Names are compared as the user database compares them: without regard to case.
bool sameName(const QString& a, const QString& b)
{
    // Blanks around either name are ignored too, so " abc" and "abc " count as one template.
    return GreekCompare(TrimBlanks(a), TrimBlanks(b)) == 0;
}

} // namespace

TemplateDialog::TemplateDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmTemplate_Dialog"_s);
    setWindowTitle(u"Άνοιγμα / Αποθήκευση Προτύπων"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(8.25);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    List = new QTreeWidget(this);
    List->setObjectName(u"List"_s);
    List->setColumnCount(1);
    List->setHeaderHidden(true);
    List->setRootIsDecorated(false);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(List, 1);
    layout->addWidget(new QLabel(u"Όνομα Προτύπου"_s, this));
    txtTitle = new QLineEdit(this);
    txtTitle->setObjectName(u"txtTitle"_s);
    LimitTyping(txtTitle, 50);
    layout->addWidget(txtTitle);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOK = new QPushButton(u"&ΟΚ"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdCancel = new QPushButton(u"&Ακύρωση"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in the name
    // field would then click it.
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    resize(300, 320);

    connect(cmdOK, &QPushButton::clicked, this, &TemplateDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &TemplateDialog::cmdCancel_Click);
    connect(List, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { txtTitle->setText(item->text(0)); });
    // In save mode a double click takes the row's own name, so the OK handler finds it in the list
    // and asks before replacing it.
    connect(List, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        txtTitle->setText(item->text(0));
        cmdOK_Click();
    });
    // The close box leaves the dialog as Cancel does.
    connect(this, &QDialog::rejected, this, [this] { m_cancelled = true; });
    // Runs last because it fills List, which must exist by then.
    Load();
}

void TemplateDialog::Load()
{
    // The member starts as true; from here on only the Cancel button or a rejected dialog sets it
    // again.
    m_cancelled = false;
    QFont bold = List->font();
    bold.setBold(true);
    for (const AdvertTemplate& stored : AdvertTemplateStore::All()) {
        const QString& title = stored.title;
        const bool isDefault = stored.isDefault;
        auto* item = new QTreeWidgetItem(List, {title});
        // The template's text travels with its row, so opening one needs no second read of the
        // store.
        item->setData(0, TextRole, stored.text);
        // The mark is kept apart from the tooltip, so a name that begins like the mark is no default.
        item->setData(0, DefaultRole, isDefault);
        item->setToolTip(0, PlainTip(isDefault ? u"(Προεπιλογή) "_s + title : title));
        if (isDefault) {
            item->setFont(0, bold);
            // The design's blue, on the white it was drawn for.
            SetItemColours(item, DesignText(Qt::blue), 0);
        }
    }
    // A row is current whenever the list has any; selectTitle and LoadTemplate rely on this.
    if (List->topLevelItemCount() > 0) {
        List->setCurrentItem(List->topLevelItem(0));
        List->scrollToItem(List->currentItem());
    }
}

// Makes the first row with a matching name current. Without a match the current row stays, which
// after Load is the first one.
void TemplateDialog::selectTitle(const QString& Title)
{
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = List->topLevelItem(i);
        if (sameName(item->text(0), Title)) {
            List->setCurrentItem(item);
            List->scrollToItem(item);
            return;
        }
    }
}

QString TemplateDialog::LoadTemplate(const QString& Title, QString& Text, bool& IsDefault, QWidget* parent)
{
    TemplateDialog dialog(parent);
    dialog.setWindowTitle(u"Επιλογή Προτύπου Αγγελίας"_s);
    dialog.selectTitle(Title);
    dialog.txtTitle->setEnabled(false);
    dialog.txtTitle->setText(Title);
    // No current row here means an empty list, as Load always selects one otherwise.
    dialog.cmdOK->setEnabled(dialog.List->currentItem() != nullptr);
    dialog.m_openMode = true;
    dialog.exec();
    QTreeWidgetItem* item = dialog.List->currentItem();
    // Text and IsDefault are left untouched on this path.
    if (dialog.m_cancelled || !item)
        return {};
    Text = item->data(0, TextRole).toString();
    IsDefault = item->data(0, DefaultRole).toBool();
    // The name as the list holds it, which may differ in case from the Title passed in.
    return item->text(0);
}

QString TemplateDialog::SaveTemplate(const QString& Title, QWidget* parent)
{
    TemplateDialog dialog(parent);
    dialog.setWindowTitle(u"Αποθήκευση Προτύπου ως..."_s);
    dialog.selectTitle(Title);
    dialog.txtTitle->setText(Title);
    dialog.m_openMode = false;
    dialog.exec();
    // Trimmed once here, so that the name stored and the name compared are the same.
    return dialog.m_cancelled ? QString() : TrimBlanks(dialog.txtTitle->text());
}

void TemplateDialog::cmdOK_Click()
{
    m_cancelled = false;
    if (m_openMode) {
        // In open mode the row decides, not the name field, and without a row the dialog stays
        // open.
        if (List->currentItem())
            accept();
        return;
    }
    const QString name = txtTitle->text();
    if (name.isEmpty()) {
        MsgBox(u"Θα πρέπει να πληκτρολογήσετε ένα όνομα για το πρότυπο αγγελίας που θέλετε να\nαποθηκεύσετε."_s,
               MsgIcon::Warning, MsgButtons::Ok, windowTitle());
        return;
    }
    // A name already listed needs consent before it is reused; one that matches no row goes
    // straight to accept. After Yes the caller still gets the name as typed: "villa" over a listed
    // "Villa" returns "villa".
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        if (!sameName(List->topLevelItem(i)->text(0), name))
            continue;
        switch (MsgBox(u"Θέλετε να αντικαταστήσετε το υπάρχον πρότυπο με αυτό που θα αποθηκεύσετε;"_s, MsgIcon::Question,
                       MsgButtons::YesNoCancel, windowTitle())) {
        case MsgResult::Yes:
            accept();
            return;
        // No keeps the dialog open for another name, while Cancel gives up the whole save.
        case MsgResult::No:
            return;
        default:
            cmdCancel_Click();
            return;
        }
    }
    accept();
}

void TemplateDialog::cmdCancel_Click()
{
    m_cancelled = true;
    reject();
}

// Neither button answers Esc or Enter by itself.
void TemplateDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
