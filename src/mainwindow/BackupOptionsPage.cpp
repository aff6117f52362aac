/*
 * The options page for backups: it shows the folder, period and keeping numbers from the settings
 * and writes them back when they changed. Load has to run before Apply, because Apply compares the
 * typed folder with the one Load remembered. Each change of the folder's text also refreshes a
 * note that warns when backups and database share a disk. Users without administrator rights see
 * the values with the fields disabled, and Apply refuses a change from them as well.
 */
#include "mainwindow/BackupOptionsPage.h"
#include "backup/BackupSchedule.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/User.h"
#include "platform/basics/Counted.h"
#include "platform/desktop/MsgBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// Minutes between backups, with the text shown for them. The minutes become the item's data, which
// Load searches for and Apply reads back, so the order here is free.
const std::pair<int, QString> Periods[] = {{60, u"Κάθε ώρα"_s}, {120, u"Κάθε δύο ώρες"_s}, {240, u"Κάθε τέσσερις ώρες"_s},
                                           {1440, u"Μία φορά την ημέρα"_s}, {0, u"Ποτέ (δεν συνιστάται)"_s}};

// The disk a path lies on, or would once made: its nearest folder that exists.
std::optional<dev_t> diskOf(QString path)
{
    // Climbs one folder at a time until stat succeeds: for /mnt/disk/new/copies, with only
    // /mnt/disk there, the third try answers. An empty path gives no disk, and the count bounds
    // the climb.
    for (int i = 0; i < 64 && !path.isEmpty(); ++i) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            return st.st_dev;
        const QString up = QFileInfo(path).absolutePath();
        // The root is its own parent, so an unchanged path means there is nothing left to climb.
        if (up == path)
            break;
        path = up;
    }
    return std::nullopt;
}

QSpinBox* keepBox(QWidget* parent, const QString& name)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    // Set before Load gives the box a value: a QSpinBox stops at 99 by default and would cut a
    // larger number down to that.
    box->setRange(0, 999);
    return box;
}
} // namespace

BackupOptionsPage::BackupOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"picBackup"_s);
    txtBackupFolder = new QLineEdit(this);
    txtBackupFolder->setObjectName(u"txtBackupFolder"_s);
    cmdBackupFolder = new QPushButton(u"Εύ&ρεση"_s, this);
    cmdBackupFolder->setObjectName(u"cmdBackupFolder"_s);
    cmbBackupPeriod = new QComboBox(this);
    cmbBackupPeriod->setObjectName(u"cmbBackupPeriod"_s);
    for (const auto& [minutes, text] : Periods)
        cmbBackupPeriod->addItem(text, minutes);
    nmKeepDays = keepBox(this, u"nmKeepDays"_s);
    nmKeepWeeks = keepBox(this, u"nmKeepWeeks"_s);
    nmKeepMonths = keepBox(this, u"nmKeepMonths"_s);
    lblBackupDisk = new QLabel(this);
    lblBackupDisk->setObjectName(u"lblBackupDisk"_s);
    lblBackupDisk->setWordWrap(true);
    lblBackupRights = new QLabel(u"Τις ρυθμίσεις των αντιγράφων ασφαλείας τις αλλάζει μόνο ένας χρήστης με δικαιώματα "
                                 "διαχειριστή."_s, this);
    lblBackupRights->setObjectName(u"lblBackupRights"_s);
    lblBackupRights->setWordWrap(true);

    auto* folder = new QGridLayout;
    folder->addWidget(new QLabel(u"Κατάλογος αντιγράφων ασφαλείας"_s, this), 0, 0, 1, 2);
    folder->addWidget(txtBackupFolder, 1, 0);
    folder->addWidget(cmdBackupFolder, 1, 1);
    auto* form = new QFormLayout;
    form->addRow(u"Αυτόματο αντίγραφο"_s, cmbBackupPeriod);
    form->addRow(u"Ένα την ημέρα, για ημέρες"_s, nmKeepDays);
    form->addRow(u"Ένα την εβδομάδα, για εβδομάδες"_s, nmKeepWeeks);
    form->addRow(u"Ένα τον μήνα, για μήνες"_s, nmKeepMonths);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblBackupRights);
    layout->addLayout(folder);
    layout->addWidget(lblBackupDisk);
    layout->addLayout(form);
    layout->addWidget(new QLabel(u"Όλα τα αντίγραφα του τελευταίου εικοσιτετραώρου φυλάγονται πάντα."_s, this));
    layout->addStretch();

    // Connected once the disk label exists, since showDisk writes to it. Typing, the folder dialog
    // and Load all reach it through this signal.
    connect(txtBackupFolder, &QLineEdit::textChanged, this, &BackupOptionsPage::showDisk);
    connect(cmdBackupFolder, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, u"Κατάλογος αντιγράφων ασφαλείας"_s, txtBackupFolder->text());
        // A cancelled dialog returns an empty string, and the folder already in the box stays.
        if (!chosen.isEmpty())
            txtBackupFolder->setText(chosen);
    });
}

void BackupOptionsPage::Load()
{
    const Settings& s = settings();
    m_folderAtLoad = CurrentBackupFolder();
    txtBackupFolder->setText(m_folderAtLoad);
    int index = cmbBackupPeriod->findData(s.BackupPeriod);
    // A period that is not in the list, say 90 minutes, gets an entry of its own. Without it the
    // box would have no current item, its data would read as 0, and Apply would take that for a
    // change to no automatic backups. A later Load finds the added entry again.
    if (index < 0) {
        cmbBackupPeriod->addItem(u"Κάθε %1"_s.arg(Counted(s.BackupPeriod, u"λεπτό"_s, u"λεπτά"_s)), s.BackupPeriod);
        index = cmbBackupPeriod->count() - 1;
    }
    cmbBackupPeriod->setCurrentIndex(index);
    nmKeepDays->setValue(s.BackupKeepDays);
    nmKeepWeeks->setValue(s.BackupKeepWeeks);
    nmKeepMonths->setValue(s.BackupKeepMonths);
    // Called directly too, because setText sends no textChanged when the text is the same, while
    // the database folder may have changed since.
    showDisk();
    // Where the backups go, how often and for how long is the office's decision: a user who could
    // move them into a folder of her own would hold every client of every user and the passwords.
    const bool admin = CurrentUser.IsAdmin;
    // The list's type is spelled out because the fields are pointers to different classes, from
    // which the compiler can't deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{txtBackupFolder, cmdBackupFolder, cmbBackupPeriod, nmKeepDays, nmKeepWeeks, nmKeepMonths})
        w->setEnabled(admin);
    lblBackupRights->setVisible(!admin);
}

void BackupOptionsPage::showDisk()
{
    const std::optional<dev_t> backups = diskOf(txtBackupFolder->text().trimmed());
    // Without the first test, two paths with no disk found would compare equal and show the
    // warning.
    const bool same = backups && backups == diskOf(DatabaseFolder());
    lblBackupDisk->setText(same ? u"Τα αντίγραφα βρίσκονται στον ίδιο δίσκο με τη βάση δεδομένων· ένας δεύτερος δίσκος ή "
                                  "ένας κοινόχρηστος φάκελος άλλου υπολογιστή τα προστατεύει και από βλάβη του δίσκου."_s
                                : QString());
    lblBackupDisk->setVisible(same);
}

bool BackupOptionsPage::Apply(bool maximized)
{
    // Three cases: the text as loaded keeps the setting as it is; the default folder, compared
    // after cleaning so that a trailing slash makes no difference, is stored as an empty name;
    // anything else is stored as typed.
    const QString typed = txtBackupFolder->text().trimmed();
    // The default folder stays unnamed, so that it follows the database folder when that moves.
    // An untouched box keeps the setting: the database folder may have changed on another page.
    const QString folder = typed == m_folderAtLoad ? settings().BackupFolder
                           : QDir::cleanPath(typed) == QDir::cleanPath(DefaultBackupFolder(DatabaseFolder())) ? QString()
                                                                                                               : typed;
    const auto chosen = std::make_tuple(folder, cmbBackupPeriod->currentData().toInt(), nmKeepDays->value(), nmKeepWeeks->value(),
                                        nmKeepMonths->value());
    Settings& s = settings();
    // `options` holds references, so assigning to it writes the five settings at once. `before`
    // holds copies, which keep the old values for the comparison and the way back. All three
    // tuples need the same order of fields.
    auto options = std::tie(s.BackupFolder, s.BackupPeriod, s.BackupKeepDays, s.BackupKeepWeeks, s.BackupKeepMonths);
    const auto before = std::make_tuple(s.BackupFolder, s.BackupPeriod, s.BackupKeepDays, s.BackupKeepWeeks, s.BackupKeepMonths);
    // The options file is otherwise written when the main window closes: only a change writes it now.
    if (chosen == before)
        return true;
    // Comes after the comparison, so a user without the rights can still confirm the options when
    // nothing here changed.
    if (!CurrentUser.IsAdmin) {
        MsgBox(u"Τις ρυθμίσεις των αντιγράφων ασφαλείας τις αλλάζει μόνο ένας χρήστης με δικαιώματα διαχειριστή."_s, MsgIcon::Warning);
        return false;
    }
    // The settings take the new values before the save, and a failed save puts the old ones back,
    // so that memory does not run ahead of the file.
    options = chosen;
    if (!SaveIniSettings(maximized)) {
        options = before;
        MsgBox(u"Δεν ήταν δυνατή η αποθήκευση των ρυθμίσεων στο αρχείο \"%1\"."_s.arg(OptionsFilePath()), MsgIcon::Critical);
        return false;
    }
    // Reached only after a successful save, so the schedule is not restarted on values that were
    // then taken back.
    BackupSchedule::shared().SettingsChanged();
    return true;
}
