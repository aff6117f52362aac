#include "exchange/SyncEditor.h"
#include "platform/desktop/ReadableColours.h"
#include "core/Settings.h"

#include "core/DialogInput.h"
#include "exchange/SyncEngine.h"
#include "exchange/WorkGroup.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "webpublish/WebPost.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QLineEdit* box(QWidget* parent, const char* name, bool editable)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    if (editable) {
        LimitTyping(b, 50);
    } else {
        b->setReadOnly(true);
        b->setBackgroundRole(QPalette::Button);
        SetBoxFace(b, QPalette::Button);
    }
    // Wide enough for the station code, 32 hexadecimal digits, shown whole.
    b->setMinimumWidth(std::max(b->fontMetrics().averageCharWidth() * 36,
                                b->fontMetrics().horizontalAdvance(QString(32, u'D')) + 16));
    return b;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

} // namespace

SyncEditor::SyncEditor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"frmSync_Edit"_s);
    auto* upper = new QGroupBox(u"Στοιχεία ομάδας εργασίας"_s, this);
    auto* form = new QFormLayout(upper);
    form->setLabelAlignment(Qt::AlignRight);
    txtServer = box(upper, "txtServer", true);
    txtGroup = box(upper, "txtGroup", true);
    txtGroupPass = box(upper, "txtGroupPass", true);
    // Typed as a password: the workgroup's secret is not shown on the screen.
    txtGroupPass->setEchoMode(QLineEdit::Password);
    txtGroupDesc = box(upper, "txtGroupDesc", false);
    txtGroupType = box(upper, "txtGroupType", false);
    txtStation = box(upper, "txtStation", false);
    txtStationDesc = box(upper, "txtStationDesc", false);
    form->addRow(u"Διακομιστής(Server)"_s, txtServer);
    form->addRow(u"Ομάδα εργασίας"_s, txtGroup);
    form->addRow(u"Κωδικός ομάδας"_s, txtGroupPass);
    form->addRow(u"Περιγραφή ομάδας"_s, txtGroupDesc);
    form->addRow(u"Είδος συνεργασίας"_s, txtGroupType);
    form->addRow(u"Κωδικός σταθμού"_s, txtStation);
    form->addRow(u"Αναγνωριστικό"_s, txtStationDesc);

    auto* lower = new QGroupBox(u"Σταθμοί εργασίας"_s, this);
    List = new QTreeWidget(lower);
    List->setObjectName(u"List"_s);
    List->setRootIsDecorated(false);
    List->setHeaderLabels({u"Όνομα"_s, u"Ιδιότητα"_s, u"Εταιρία"_s});
    List->header()->resizeSection(0, 150);
    List->header()->resizeSection(1, 90);
    List->setMinimumHeight(150);
    (new QVBoxLayout(lower))->addWidget(List);

    cmdConnect = button(this, "cmdConnect", u"&Σύνδεση"_s, u"Σύνδεση με την ομάδα εργασίας του διακομιστή"_s);
    cmdSave = button(this, "cmdSave", u"&Αποθήκευση"_s, u"Αποθήκευση στοιχείων ομάδας εργασίας"_s);
    cmdClose = button(this, "cmdClose", u"Έ&ξοδος"_s, u"Έξοδος"_s);
    txtLog = new QPlainTextEdit(this);
    txtLog->setObjectName(u"txtLog"_s);
    txtLog->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdConnect);
    buttons->addWidget(cmdSave);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(upper);
    layout->addWidget(lower, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdConnect, &QPushButton::clicked, this, &SyncEditor::Connect);
    connect(cmdSave, &QPushButton::clicked, this, &SyncEditor::SaveWorkgroup);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
}

SyncEditor::~SyncEditor() = default;

WorkGroup& SyncEditor::Group()
{
    if (!m_group)
        m_group = std::make_unique<WorkGroup>();
    return *m_group;
}

void SyncEditor::Prepare(qint32 grpID)
{
    if (grpID != 0) {
        setWindowTitle(u"Επεξεργασία ομάδας εργασίας"_s);
        Group().Load(grpID, true);
    } else {
        setWindowTitle(u"Προσθήκη νέας ομάδας εργασίας"_s);
        Group();
    }
    ShowWorkgroup();
}

void SyncEditor::Edit(qint32 grpID)
{
    Prepare(grpID);
    exec();
}

void SyncEditor::ShowWorkgroup()
{
    WorkGroup& g = Group();
    txtServer->setText(g.wgServer);
    txtGroup->setText(g.wgName);
    txtGroupPass->setText(g.wgPass);
    txtGroupDesc->setText(g.wgDesc);
    txtGroupType->setText(g.wgType == 0 ? u"Συνεργασία"_s : u"Πλήρης"_s);
    txtStation->setText(g.wgStation);
    txtStationDesc->setText(g.StationDesc);
    List->clear();
    for (int i = 1; i <= g.StationsCount(); ++i) {
        if (!g.stVisible(i))
            continue;
        auto* row = new QTreeWidgetItem(List, {g.stLName(i) + u' ' + g.stFName(i), g.stOccup(i), g.stCompany(i)});
        row->setData(0, Qt::UserRole, u"ID"_s + QString::number(g.stID(i)));
    }
}

void SyncEditor::Connect()
{
    cmdSave->setEnabled(false);
    cmdClose->setEnabled(false);
    WorkGroup& g = Group();
    g.wgServer = txtServer->text();
    g.wgName = txtGroup->text();
    g.wgPass = txtGroupPass->text();
    txtLog->clear();
    SyncEngine engine;
    // After a failed post the control reports the end as well, so Connect comes back.
    connect(&engine.Post(), &WebPost::StateChange, this, [this](WebPost::TransferState state) {
        cmdConnect->setEnabled(state != WebPost::TransferState::Sending);
        cmdSave->setEnabled(state != WebPost::TransferState::Sending);
    });
    QString refused;
    const qint32 result = engine.AskWorkGroup(g, txtStation->text(), refused);
    if (result == 0) {
        if (refused.isEmpty())
            ShowWorkgroup();
        else
            MsgBox(refused, MsgIcon::Warning);
    }
    cmdSave->setEnabled(true);
    cmdClose->setEnabled(true);
    txtLog->setPlainText(engine.Post().PostResult + u"\r\n\r\n"_s + engine.Post().PostInfo);
    // The log box is hidden: a connection that failed says why, or the button would seem to do nothing.
    if (result != 0)
        MsgBox(engine.Post().PostInfo, MsgIcon::Warning);
}

void SyncEditor::SaveWorkgroup()
{
    try {
        Group().Save();
    } catch (const DatabaseError& e) {
        TellDatabaseError(u"Η ομάδα εργασίας δεν αποθηκεύτηκε.\n"_s, e, MsgIcon::Critical);
        return;
    } catch (const std::exception& e) {
        MsgBox(u"Η ομάδα εργασίας δεν αποθηκεύτηκε.\n"_s + QString::fromUtf8(e.what()), MsgIcon::Critical);
        return;
    }
    // The first group saved opens the exchange's menu items at once.
    CheckWorkgroups();
    MsgBox(u"Η ομάδα εργασίας αποθηκεύτηκε."_s, MsgIcon::Information);
}

bool SyncEditor::refuseClosing()
{
    if (cmdClose->isEnabled())
        return false;
    MsgBox(u"Δεν έχει τελειώσει η διαδικασία συγχρονισμού της ομάδας."_s, MsgIcon::Warning);
    return true;
}

void SyncEditor::closeEvent(QCloseEvent* event)
{
    if (refuseClosing()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SyncEditor::reject()
{
    // Escape closes as the title bar does, with the same rule while a connect runs.
    if (!refuseClosing())
        QDialog::reject();
}

void SyncEditor::done(int result)
{
    // Stations taken from a reply and not saved are dropped; the next Edit starts afresh.
    if (m_group)
        m_group->ClearStations();
    m_group.reset();
    QDialog::done(result);
}
