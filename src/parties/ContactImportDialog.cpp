#include "parties/ContactImportDialog.h"
#include "platform/basics/TextControls.h"
#include "records/ExportFile.h"
#include "platform/basics/Counted.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/RunningJob.h"
#include "widgets/Progress.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QScopeGuard>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString Title = QStringLiteral("Εισαγωγή επαφών (vCard)");
// Below these a stage ends before a bar would be read.
constexpr qint64 ProgressBytes = 256 * 1024;
constexpr qsizetype ProgressEntries = 500;
constexpr int EntryRole = Qt::UserRole;

// A text from a card shown on its own: a direction control in it (U+202E) must not turn round what
// the row shows after it.
QString isolated(const QString& text)
{
    for (QChar c : text)
        if (IsDirectionControl(c.unicode()))
            return QChar(0x2068) + text + QChar(0x2069);
    return text;
}

// Each field of a card in its own isolate: an override at the end of the last name must not turn
// the first name round, as it would inside one isolate around both.
QString isolatedName(const ContactImportEntry& e)
{
    const VCardContact& c = e.contact;
    if ((c.lastName + c.firstName).trimmed().isEmpty())
        return isolated(e.name());
    QStringList parts{isolated(c.lastName.trimmed()), isolated(c.firstName.trimmed())};
    parts.removeAll(QString());
    return parts.join(u' ');
}

// The card's texts a sentence quotes («…»), each isolated on its own.
QString isolatedQuotes(const QString& text)
{
    QString out;
    qsizetype from = 0;
    for (qsizetype open; (open = text.indexOf(u'«', from)) >= 0;) {
        const qsizetype close = text.indexOf(u'»', open + 1);
        if (close < 0)
            break;
        out += text.sliced(from, open + 1 - from) + isolated(text.sliced(open + 1, close - open - 1)) + u'»';
        from = close + 1;
    }
    return out + text.sliced(from);
}

} // namespace

ContactImportDialog::ContactImportDialog(const ContactImportPlan& plan, QWidget* parent)
    : QDialog(parent), m_entries(plan.entries)
{
    setObjectName(QStringLiteral("frmContactImport"));
    setWindowTitle(Title);
    auto* top = new QVBoxLayout(this);
    lblSummary = new QLabel;
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    top->addWidget(lblSummary);

    lstContacts = new QTreeWidget;
    lstContacts->setObjectName(QStringLiteral("lstContacts"));
    lstContacts->setHeaderLabels({QStringLiteral("Επαφή"), QStringLiteral("Κινητό"), QStringLiteral("Email"),
                                  QStringLiteral("Τι θα γίνει")});
    lstContacts->setUniformRowHeights(true);
    lstContacts->setAlternatingRowColors(true);
    top->addWidget(lstContacts, 1);

    int counts[3] = {};
    for (const ContactImportEntry& e : m_entries)
        ++counts[int(e.kind)];
    const QString groups[3] = {QStringLiteral("Νέοι πελάτες (%1)"), QStringLiteral("Υπάρχοντες πελάτες (%1)"),
                               QStringLiteral("Δεν εισάγονται (%1)")};
    // The rows are made apart from the list and given to it whole: a row added to a shown list has it
    // lay out its rows again, every one of them, which 100,000 cards would do 100,000 times.
    QTreeWidgetItem* group[3];
    QList<QTreeWidgetItem*> rows[3];
    for (int g = 0; g < 3; ++g) {
        group[g] = new QTreeWidgetItem(QStringList{groups[g].arg(counts[g])});
        QFont bold = group[g]->font(0);
        bold.setBold(true);
        group[g]->setFont(0, bold);
        rows[g].reserve(counts[g]);
    }
    for (int i = 0; i < m_entries.size(); ++i) {
        const ContactImportEntry& e = m_entries.at(i);
        QString what;
        switch (e.kind) {
        case ContactImportEntry::Kind::New:
            what = QStringLiteral("Νέος πελάτης");
            // Another client with this card's number stays another client: the user sees who.
            if (!e.shares.isEmpty())
                what += QStringLiteral("· ") + e.shares.join(QStringLiteral(", "));
            break;
        case ContactImportEntry::Kind::Existing:
            what = e.fills.isEmpty() ? QStringLiteral("Ο πελάτης «%1» έχει ήδη όλα τα στοιχεία").arg(e.clientName)
                                     : QStringLiteral("Συμπλήρωση στον πελάτη «%1»: %2").arg(e.clientName, e.fills.join(QStringLiteral(", ")));
            break;
        case ContactImportEntry::Kind::Refused:
            what = e.reason;
            break;
        }
        // What the card holds that no field keeps is said on its row, not lost without a word.
        if (e.kind != ContactImportEntry::Kind::Refused && !e.contact.ignored.isEmpty())
            what += QStringLiteral("· θα αγνοηθούν: ") + e.contact.ignored.join(QStringLiteral(", "));
        what = isolatedQuotes(what);
        auto* item = new QTreeWidgetItem(QStringList{isolatedName(e), isolated(e.contact.mobile),
                                                     isolated(e.contact.email), what});
        rows[int(e.kind)] << item;
        item->setData(0, EntryRole, i);
        item->setToolTip(3, what);
        const bool takeable = e.kind == ContactImportEntry::Kind::New || (e.kind == ContactImportEntry::Kind::Existing && !e.fills.isEmpty());
        if (takeable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A merge changes a client the office has: it is done only where the user asks.
            item->setCheckState(0, e.kind == ContactImportEntry::Kind::New ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        }
    }
    for (int g = 0; g < 3; ++g) {
        group[g]->addChildren(rows[g]);
        if (g < 2 && counts[g] > 0) {
            group[g]->setFlags(group[g]->flags() | Qt::ItemIsAutoTristate | Qt::ItemIsUserCheckable);
            group[g]->setCheckState(0, g == 0 ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The rows are as high as the first (uniform heights): high enough that their check boxes stand apart.
    const int rowHeight = std::max(lstContacts->fontMetrics().height(),
                                   lstContacts->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, lstContacts)) + 6;
    for (QTreeWidgetItem* g : group) {
        QFont bold = lstContacts->font();
        bold.setBold(true);
        const int width = QFontMetrics(bold).horizontalAdvance(g->text(0))
            + lstContacts->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, lstContacts) + 16;
        g->setSizeHint(0, QSize(width, rowHeight));
    }
    lstContacts->addTopLevelItems({group[0], group[1], group[2]});
    for (QTreeWidgetItem* g : group) {
        g->setFirstColumnSpanned(true);
        g->setExpanded(true);
    }
    lstContacts->header()->setStretchLastSection(true);
    lstContacts->setColumnWidth(0, 230);
    lstContacts->setColumnWidth(1, 130);
    lstContacts->setColumnWidth(2, 190);

    lblSummary->setText(QStringLiteral("Αρχείο: %1\nΣημειώστε τις επαφές που θα εισαχθούν. Στους πελάτες που υπάρχουν ήδη "
                                       "συμπληρώνονται μόνο τα στοιχεία που λείπουν· κανένα στοιχείο δεν αντικαθίσταται.")
                            .arg(QDir::toNativeSeparators(plan.path)));

    auto* buttons = new QDialogButtonBox;
    cmdImport = buttons->addButton(QStringLiteral("&Εισαγωγή"), QDialogButtonBox::AcceptRole);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdCancel = buttons->addButton(QStringLiteral("&Άκυρο"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lstContacts, &QTreeWidget::itemChanged, this, &ContactImportDialog::UpdateCommandsLater);
    UpdateCommands();
    // The merge's fields and the reasons are long: the window takes the width a small screen has.
    resize(1180, 560);
}

QList<ContactImportEntry> ContactImportDialog::chosen() const
{
    QList<ContactImportEntry> out;
    for (int g = 0; g < lstContacts->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = lstContacts->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            const QTreeWidgetItem* item = group->child(i);
            if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == Qt::Checked)
                out << m_entries.at(item->data(0, EntryRole).toInt());
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    return out;
}

void ContactImportDialog::UpdateCommands()
{
    const qsizetype n = chosen().size();
    cmdImport->setEnabled(n > 0);
    cmdImport->setText(n > 0 ? QStringLiteral("&Εισαγωγή (%1)").arg(n) : QStringLiteral("&Εισαγωγή"));
}

void ContactImportDialog::UpdateCommandsLater()
{
    if (std::exchange(m_updateDue, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_updateDue = false;
        UpdateCommands();
    }, Qt::QueuedConnection);
}

namespace {

// A stage under the shared progress window, with its cancel, once it is long enough to be waited for.
template <class Stage>
auto WithProgress(bool shown, const QString& text, int steps, Stage stage)
{
    if (!shown)
        return stage(ContactImportProgress{});
    ShowProgress(Title, text, steps, false);
    const auto close = qScopeGuard([] { CloseProgress(); });
    return stage([](int done, int) { return !ProgressStepCancelled(done); });
}

} // namespace

void ImportContactsFromFile(QWidget* owner, const QString& path)
{
    // The window that started the import closes only after it.
    const RunningJob job;
    ContactImportPlan plan;
    {
        WaitCursor wait;
        const qint64 size = QFileInfo(path).size();
        plan = WithProgress(size > ProgressBytes, QStringLiteral("Ανάγνωση επαφών ..."),
                            int(std::clamp<qint64>(size, 1, VCardLimits::FileBytes)),
                            [&path](const ContactImportProgress& progress) { return PlanContactImport(path, progress); });
    }
    if (plan.cancelled)
        return;
    if (!plan.error.isEmpty()) {
        MsgBox(plan.error, MsgIcon::Critical, MsgButtons::Ok, Title);
        return;
    }
    ContactImportDialog preview(plan, owner);
    if (preview.exec() != QDialog::Accepted)
        return;
    const QList<ContactImportEntry> chosen = preview.chosen();
    if (chosen.isEmpty())
        return;
    ContactImportResult result;
    {
        WaitCursor wait;
        const QString what =
            QStringLiteral("Εισαγωγή %1 ...").arg(Counted(chosen.size(), QStringLiteral("επαφής"), QStringLiteral("επαφών")));
        result = WithProgress(chosen.size() > ProgressEntries, what,
                              int(chosen.size()),
                              [&chosen](const ContactImportProgress& progress) { return ImportContacts(chosen, progress); });
    }
    if (result.cancelled)
        MsgBox(QStringLiteral("Η εισαγωγή διακόπηκε. Δεν εισήχθη καμία επαφή."), MsgIcon::Information, MsgButtons::Ok, Title);
    else if (!result.error.isEmpty())
        MsgBox(result.error, MsgIcon::Critical, MsgButtons::Ok, Title);
    else
        MsgBox(QStringLiteral("Νέοι πελάτες: %1\nΠελάτες που συμπληρώθηκαν: %2").arg(result.added).arg(result.merged),
               MsgIcon::Information, MsgButtons::Ok, Title);
}

QAction* ContactImportAction(QWidget* window)
{
    auto* a = new QAction(Title, window);
    a->setObjectName(QStringLiteral("mnVCardImport"));
    a->setToolTip(QStringLiteral("Επαφές από αρχείο vCard (π.χ. από το κινητό) ως πελάτες"));
    QObject::connect(a, &QAction::triggered, window, [window] { ImportContactsCommand(window); });
    return a;
}

void ImportContactsCommand(QWidget* owner)
{
    const QString path = ExportFile::ChooseFileToRead(owner, Title,
                                                      QStringLiteral("Επαφές vCard (*.vcf *.vcard);;Όλα τα αρχεία (*)"));
    if (!path.isEmpty())
        ImportContactsFromFile(owner, path);
}
