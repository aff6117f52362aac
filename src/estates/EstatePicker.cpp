#include "estates/EstatePicker.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "platform/AppServices.h"
#include "platform/MsgBox.h"
#include "platform/WindowRegistry.h"
#include "types/TypeCatalogue.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The typed code as the start of a pattern: its wildcard characters stand for themselves.
QString CodePrefixPattern(const QString& code)
{
    QString pattern;
    for (const QChar c : code) {
        if (c == u'*' || c == u'?' || c == u'#' || c == u'[')
            pattern += u'[' + QString(c) + u']';
        else
            pattern += c;
    }
    return pattern + u'*';
}

} // namespace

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
    const int widths[] = {1500, 2200, 1300};
    for (int c = 0; c < 3; ++c)
        List->header()->resizeSection(c, twips(widths[c]));
    List->installEventFilter(this);
    top->addWidget(List, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cmdSelect = new QPushButton(u"&Επιλογή"_s);
    cmdSelect->setObjectName(u"cmdSelect"_s);
    auto* cmdCancel = new QPushButton(u"&Ακύρωση"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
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
    QTreeWidgetItem* item = List->currentItem();
    if (!item || !item->isSelected())
        return;
    m_chosen = item->data(0, Qt::UserRole).toInt();
    accept();
}

qint32 EstatePicker::SelectEstate(qint32 fClientID, const QString& estCode, QWidget* parent)
{
    const QString columns = u"SELECT est_id, est_code, est_type, est_scope, est_address FROM estates WHERE "_s;
    const auto rs = fClientID > 0
        ? dbMain->OpenRecordset(columns + u"est_clientid=?"_s, {fClientID})
        : dbMain->OpenRecordset(columns + u"jetlike(est_code, ?)"_s, {CodePrefixPattern(estCode)});
    const std::vector<QVariantList>& rows = rs->rows();
    if (rows.empty()) {
        MsgBox(fClientID > 0 ? u"Δεν βρέθηκαν ακίνητα που αντιστοιχούν στον τελικό πελάτη.\n"
                               "Ίσως τα ακίνητα στα οποία ο πελάτης έχει οριστεί ως τελικός να έχουν διαγραφεί."_s
                             : u"Δεν βρέθηκαν ακίνητα με τον αριθμό μητρώου που δώσατε."_s,
               MsgIcon::Information);
        return 0;
    }
    if (rows.size() == 1)
        return qint32(NullToZero(rows.front()[0]));

    EstatePicker dialog(parent);
    for (const QVariantList& r : rows) {
        const qint32 id = qint32(NullToZero(r[0]));
        const auto scope = ScopeList().List(u"ID"_s + QString::number(NullToZero(r[3])));
        const auto type = TypeList().List(u"ID"_s + QString::number(NullToZero(r[2])));
        auto* item = new QTreeWidgetItem(dialog.List, {NullToEmpty(r[1]).toString(),
                                                       type ? type->TypeName(u"GR"_s) : QString(),
                                                       scope ? scope->ScopeName(u"GR"_s) : QString(),
                                                       NullToEmpty(r[4]).toString()});
        item->setData(0, Qt::UserRole, id);
    }
    dialog.List->setCurrentItem(dialog.List->topLevelItem(0));
    dialog.List->setFocus();
    dialog.exec();
    return dialog.m_chosen;
}
