#include "mainwindow/RestoreDialog.h"
#include "mainwindow/BackupNow.h"
#include "core/OfficeIdentity.h"
#include "core/AppState.h"
#include "backup/BackupMend.h"
#include "backup/BackupRestore.h"
#include "backup/BackupSchedule.h"
#include "backup/BackupServer.h"
#include "core/Databases.h"
#include "core/MoveNotes.h"
#include "core/Settings.h"
#include "core/User.h"
#include "core/NewerOffice.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/ReadableColours.h"
#include "widgets/WaitCursor.h"

#include <QColor>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Greek).toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
}
// Where nobody can log in: the name and password of an administrator of the backup itself, whose
// users are the ones that will log in once it is restored. True when they match.
bool provesBackupAdministrator(QWidget* parent, const BackupEntry& entry)
{
    QDialog ask(parent);
    ask.setObjectName(u"RestoreAdministrator"_s);
    ask.setWindowTitle(u"Επαναφορά από αντίγραφο ασφαλείας"_s);
    auto* text = new QLabel(u"Η βάση δεδομένων δεν ανοίγει και κανείς δεν μπορεί να συνδεθεί. Για την επαναφορά δώστε το "
                            "όνομα και τον κωδικό ενός διαχειριστή όπως ήταν στο αντίγραφο ασφαλείας της %1."_s
                                .arg(BackupTimeText(entry.manifest.time)),
                            &ask);
    text->setWordWrap(true);
    auto* name = new QLineEdit(&ask);
    name->setObjectName(u"txtAdminName"_s);
    auto* password = new QLineEdit(&ask);
    password->setObjectName(u"txtAdminPassword"_s);
    password->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    buttons->button(QDialogButtonBox::Ok)->setText(u"&Εντάξει"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"&Άκυρο"_s);
    auto* form = new QFormLayout;
    form->addRow(u"Όνομα διαχειριστή:"_s, name);
    form->addRow(u"Κωδικός:"_s, password);
    auto* layout = new QVBoxLayout(&ask);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(buttons);
    ask.resize(460, ask.sizeHint().height());
    QObject::connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    if (ask.exec() != QDialog::Accepted)
        return false;
    if (IsBackupAdministrator(entry, name->text(), password->text()))
        return true;
    if (const QString gone = BackupGoneText(entry); !gone.isEmpty()) {
        MsgBox(gone, MsgIcon::Warning);
        return false;
    }
    MsgBox(u"Το όνομα ή ο κωδικός δεν είναι ενός διαχειριστή του αντιγράφου ασφαλείας: η επαναφορά δεν έγινε."_s, MsgIcon::Warning);
    return false;
}

// A backup dated after now, listed apart below the others: its date is a clock's mistake.
void markIfFuture(QTreeWidgetItem* item, const QDateTime& time, const QDateTime& now)
{
    if (time <= now)
        return;
    item->setText(0, item->text(0) + u" (!)"_s);
    item->setText(8, FutureBackupText() + u"· "_s + item->text(8));
    item->setToolTip(0, u"Αντίγραφο ασφαλείας "_s + FutureBackupText());
    item->setToolTip(8, item->text(8));
}

// A future backup's row in black on a pale yellow whatever the theme, a failing one's text red: each
// text kept readable on its ground.
void colourRow(QTreeWidgetItem* item, bool future, bool failing)
{
    if (!future && !failing)
        return;
    const QPalette theme = item->treeWidget()->palette();
    const ItemColours colours = ColoursOn(future ? QColor(0xfff3cd) : theme.color(QPalette::Base),
                                          failing ? QColor(Qt::red) : future ? QColor(Qt::black) : theme.color(QPalette::Text));
    for (int c = 0; c < item->columnCount(); ++c)
        SetItemColours(item, colours, c);
}

// As wide as its columns where the screen allows, so that the check is read without scrolling; what
// is still wider is told in full below the list.
void fitColumns(QDialog* dialog, QTreeWidget* list)
{
    int wanted = 2 * list->frameWidth() + dialog->width() - list->viewport()->width();
    for (int c = 0; c < list->columnCount(); ++c)
        wanted += list->columnWidth(c);
    const QScreen* screen = dialog->screen();
    const int room = screen ? screen->availableGeometry().width() - 40 : wanted;
    if (const int width = std::min(wanted, room); width > dialog->width())
        dialog->resize(width, dialog->height());
}

} // namespace

RestoreDialog::RestoreDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"RestoreDialog"_s);
    setWindowTitle(u"Επαναφορά από αντίγραφο ασφαλείας"_s);
    lblFolder = new QLabel(this);
    lblFolder->setObjectName(u"lblFolder"_s);
    lblFolder->setWordWrap(true);
    lstBackups = new QTreeWidget(this);
    lstBackups->setObjectName(u"lstBackups"_s);
    lstBackups->setRootIsDecorated(false);
    lstBackups->setUniformRowHeights(true);
    lstBackups->setHeaderLabels({u"Ημερομηνία και ώρα"_s, u"Σταθμός και χρήστης"_s, u"Μέγεθος"_s, u"Ακίνητα"_s, u"Ζητήσεις"_s,
                                 u"Πελάτες"_s, u"Ραντεβού"_s, u"Φωτογραφίες"_s, u"Έλεγχος"_s});
    lblChecked = new QLabel(this);
    lblChecked->setObjectName(u"lblChecked"_s);
    lblChecked->setWordWrap(true);
    lblChecked->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdRestore = new QPushButton(u"&Επαναφορά"_s, this);
    cmdRestore->setObjectName(u"cmdRestore"_s);
    cmdCancel = new QPushButton(u"&Κλείσιμο"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    // Before something large, a backup of this moment: listed here once it is checked.
    cmdBackupNow = new QPushButton(u"&Λήψη αντιγράφου ασφαλείας τώρα"_s, this);
    cmdBackupNow->setObjectName(u"cmdBackupNow"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdBackupNow);
    buttons->addStretch();
    buttons->addWidget(cmdRestore);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFolder);
    layout->addWidget(lstBackups, 1);
    layout->addWidget(lblChecked);
    layout->addLayout(buttons);
    resize(1000, 480);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdRestore, &QPushButton::clicked, this, &RestoreDialog::cmdRestore_Click);
    connect(cmdBackupNow, &QPushButton::clicked, this, &RestoreDialog::cmdBackupNow_Click);
    connect(lstBackups, &QTreeWidget::currentItemChanged, this, [this] {
        const int row = lstBackups->indexOfTopLevelItem(lstBackups->currentItem());
        cmdRestore->setEnabled(row >= 0 && m_whole[size_t(row)] && cmdBackupNow->isEnabled());
        lblChecked->setText(row >= 0 ? u"Έλεγχος: "_s + lstBackups->currentItem()->text(8) : QString());
    });
    LoadBackups();
}

void RestoreDialog::ShowRestore(QWidget* owner)
{
    // Without databases nobody can log in: the restore asks for the backup's administrator instead.
    if (!settings().DBUnavailable && !CurrentUser.IsAdmin) {
        MsgBox(u"Η επαναφορά από αντίγραφο ασφαλείας επιτρέπεται μόνο σε χρήστες με δικαιώματα διαχειριστή."_s, MsgIcon::Warning);
        return;
    }
    RestoreDialog dialog(owner);
    dialog.exec();
}

void RestoreDialog::LoadBackups()
{
    WaitCursor wait;
    const QString folder = CurrentBackupFolder();
    lblFolder->setText(u"Αντίγραφα ασφαλείας στον κατάλογο \"%1\". Επιλέξτε το αντίγραφο που θα πάρει τη θέση των τρεχόντων "
                       "αρχείων· τα τρέχοντα αρχεία φυλάγονται πρώτα ως ένα ακόμη αντίγραφο. Ένα κατεστραμμένο αρχείο δεν "
                       "μπαίνει σε αντίγραφο: μένει ανέγγιχτο στον φάκελό του με νέο όνομα (\"….damaged-before-restore-…\"), "
                       "και όταν το Orvalis.MDB ή το User.MDB είναι κατεστραμμένο ή λείπει, το άλλο φυλάγεται δίπλα του "
                       "(\"….kept-before-restore-…\"). Τα αρχεία αυτά φαίνονται στο τέλος του καταλόγου και διαγράφονται "
                       "με τους κανόνες διατήρησης όπως ένα αντίγραφο της ίδιας ώρας."_s.arg(folder));
    lstBackups->clear();
    const QDateTime now = Now();
    const std::vector<BackupEntry> all = ListBackups(folder);
    const BackupOffice office = CurrentOffice(CurrentBackupSources(), all);
    // This office's first; another office's apart after them, named, and never chosen first.
    m_entries = InListOrder(all, now, office);
    const BackupEntry* newest = NewestOfOffice(all, now, office);
    // None is chosen first for an office whose identity is in doubt: the administrator names it.
    if (const QString doubt = IdentityDoubtText(all, now, office, CurrentBackupSources().databaseFolder); !doubt.isEmpty())
        lblFolder->setText(lblFolder->text() + u"\n"_s + doubt);
    int first = -1;
    m_whole.clear();
    m_counts.clear();
    for (const BackupEntry& e : m_entries) {
        if (newest && e.path == newest->path)
            first = int(m_whole.size());
        const bool own = OfOffice(e, all, office);
        // What every backup can afford to be listed with: its files there with their sizes, and what
        // its copies hold, counted from them. The whole check runs for the one chosen.
        QString fault = QuickBackupFault(e);
        std::optional<BackupCounts> counts = fault.isEmpty() ? CountBackup(e) : std::nullopt;
        if (fault.isEmpty() && !counts)
            fault = u"τα αρχεία του δεν διαβάζονται"_s;
        m_whole.push_back(fault.isEmpty());
        m_counts.push_back(counts);
        const BackupManifest& m = e.manifest;
        QString station = TakenByAndKind(m);
        if (!own)
            station = u"Άλλο γραφείο (%1): "_s.arg(OfficeOf(m)) + station;
        const auto number = [&](qint64 BackupCounts::*field) { return counts ? QString::number((*counts).*field) : QString(); };
        auto* item = new QTreeWidgetItem(lstBackups, {BackupTimeText(m.time), station, megabytes(m.totalSize()),
                                                      number(&BackupCounts::estates), number(&BackupCounts::requests),
                                                      number(&BackupCounts::clients), number(&BackupCounts::appointments),
                                                      QString::number(m.photos.size()),
                                                      CheckedText(e, fault)});
        for (int c = 2; c < 8; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        markIfFuture(item, m.time, now);
        item->setToolTip(8, item->text(8));
        item->setToolTip(1, item->text(1));
        colourRow(item, m.time > now, !fault.isEmpty());
    }
    // What restores kept aside: listed to be known and found, restored by hand only.
    for (const KeptAside& k : FilesKeptAside(KeptAsideFolders(CurrentBackupSources()))) {
        QStringList names;
        for (const QString& file : k.files) {
            // "Orvalis.MDB.damaged-before-restore-…" shown as the file it was; its journal goes with it.
            const QString name = QFileInfo(file).fileName();
            const qsizetype label = name.lastIndexOf(u'.', name.indexOf(u"-before-restore-"_s));
            if (!name.endsWith(u"-journal"_s))
                names << name.left(label) + (name.mid(label + 1).startsWith(u"damaged"_s) ? u" (κατεστραμμένο)"_s : QString());
        }
        auto* item = new QTreeWidgetItem(lstBackups, {BackupTimeText(k.time), u"Φυλαγμένα πριν από επαναφορά"_s, megabytes(k.size),
                                                      {}, {}, {}, {}, {}, names.join(u", "_s)});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(8, k.files.join(u'\n'));
        m_whole.push_back(false);
        m_counts.push_back(std::nullopt);
    }
    for (int c = 0; c < lstBackups->columnCount(); ++c)
        lstBackups->resizeColumnToContents(c);
    fitColumns(this, lstBackups);
    // This office's newest sound one first; never one dated after now, nor another office's: those
    // are chosen only by hand.
    if (first >= 0)
        lstBackups->setCurrentItem(lstBackups->topLevelItem(first));
    cmdRestore->setEnabled(first >= 0 && m_whole[size_t(first)]);
}

void RestoreDialog::cmdBackupNow_Click()
{
    // No restore while the backup reads the files it would replace.
    const bool restorable = cmdRestore->isEnabled();
    cmdRestore->setEnabled(false);
    cmdBackupNow->setEnabled(false);
    const QPointer<RestoreDialog> self(this);
    const bool started = TakeBackupNow([self] {
        if (!self)
            return;
        self->cmdBackupNow->setEnabled(true);
        self->LoadBackups();
    });
    if (!started) {
        cmdRestore->setEnabled(restorable);
        cmdBackupNow->setEnabled(true);
    }
}

void RestoreDialog::cmdRestore_Click()
{
    const int row = lstBackups->indexOfTopLevelItem(lstBackups->currentItem());
    if (row < 0 || !m_whole[size_t(row)])
        return;
    const BackupEntry& entry = m_entries[size_t(row)];
    const BackupSources sources = CurrentBackupSources();
    // A place a move left is no office to restore into: told as the start tells it.
    if (const QString noted = MoveNoteRefusal(sources.databaseFolder); !noted.isEmpty()) {
        MsgBox(noted, MsgIcon::Warning);
        return;
    }
    // The other stations work on the office with their newer program: any backup would put an older
    // office over theirs.
    if (const QString newer = NewerOfficeRefusal(sources.databaseFolder); !newer.isEmpty()) {
        MsgBox(newer, MsgIcon::Warning);
        return;
    }
    // Asked before anything is closed: a refusal leaves the program as it was.
    if (const QStringList others = ProgramsInTheWay(entry, sources); !others.isEmpty()) {
        MsgBox(InTheWayText(others), MsgIcon::Warning);
        return;
    }
    QString fault;
    {
        WaitCursor wait;
        fault = CheckBackupDatabases(entry);
    }
    if (!fault.isEmpty()) {
        if (const QString mended = MarkRefused(entry, fault); !mended.isEmpty())
            MsgBox(mended, MsgIcon::Information);
        else
            MsgBox(u"Το αντίγραφο ασφαλείας δεν πέρασε τον έλεγχο (%1) και δεν μπορεί να επαναφερθεί."_s.arg(fault), MsgIcon::Warning);
        LoadBackups();
        return;
    }
    backup::noteProvenWhole(entry.path, Now());
    const BackupCounts& counts = *m_counts[size_t(row)];
    const BackupOffice here = CurrentOffice(sources, ListBackups(CurrentBackupFolder()));
    for (const QString& question :
         {OtherOfficeQuestion(entry, counts, here), LackingBackupQuestion(entry), EmptyBackupQuestion(entry, counts, here),
          OlderSchemaQuestion(entry, counts, here)})
        if (!question.isEmpty() && MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
            return;
    if (const QString here = NoOfficeHereQuestion(sources);
        !here.isEmpty() && MsgBox(here, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    if (settings().DBUnavailable && !provesBackupAdministrator(this, entry))
        return;
    // What others made on the server's tables is emptied or set off only on the administrator's «Ναι».
    std::vector<OthersLoss> losses;
    {
        WaitCursor wait;
        losses = backup::ServerRestoreLosses(entry, sources);
    }
    if (const QString stop = backup::OthersStopText(losses, sources.databaseFolder); !stop.isEmpty()) {
        MsgBox(stop, MsgIcon::Warning);
        return;
    }
    if (const QString others = backup::OthersLossQuestion(losses, sources.databaseFolder);
        !others.isEmpty() && MsgBox(others, MsgIcon::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    if (MsgBox(u"Τα τρέχοντα αρχεία θα φυλαχτούν και στη θέση τους θα μπουν τα αρχεία της %1.\n"
               "Το πρόγραμμα θα ξεκινήσει ξανά. Να γίνει η επαναφορά;"_s.arg(DescribeBackup(entry, counts)),
               MsgIcon::Question, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    const bool unavailable = settings().DBUnavailable;
    RestoreResult result;
    {
        WaitCursor wait;
        CloseDatabases();
        dbAppointments.reset();
        result = RestoreBackup(entry, sources, CurrentBackupFolder(), Now(), {}, backup::LossKeys(losses));
    }
    // Others' rows grown past what was agreed since the question: asked again, as counted now.
    while (!result.ok && !result.othersToAsk.empty()) {
        losses = result.othersToAsk;
        if (const QString stop = backup::OthersStopText(losses, sources.databaseFolder); !stop.isEmpty()) {
            result.text = stop;
            break;
        }
        if (MsgBox(backup::OthersLossQuestion(losses, sources.databaseFolder), MsgIcon::Warning, MsgButtons::YesNo) != MsgResult::Yes)
            break;
        WaitCursor wait;
        result = RestoreBackup(entry, sources, CurrentBackupFolder(), Now(), {}, backup::LossKeys(losses));
    }
    if (!result.ok) {
        MsgBox(result.text, MsgIcon::Critical);
        OpenAppointmentsDatabase();
        // Files that did not open before would only offer this window again.
        if (!unavailable)
            OpenDatabases();
        LoadBackups();
        return;
    }
    // The office named by hand is the one the place holds from now on: the question is settled.
    RememberIdentity(sources.databaseFolder, entry.manifest.identity);
    NoteRestore(result.text);
    StartProcess(QCoreApplication::applicationFilePath());
    AppExit(0);
}
