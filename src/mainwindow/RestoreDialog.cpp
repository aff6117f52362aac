#include "mainwindow/RestoreDialog.h"
#include "core/AppState.h"
#include "backup/BackupRestore.h"
#include "backup/BackupSchedule.h"
#include "core/Databases.h"
#include "core/User.h"
#include "platform/AppServices.h"
#include "platform/MsgBox.h"
#include "widgets/WaitCursor.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Greek).toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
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
    lstBackups->setHeaderLabels({u"Ημερομηνία και ώρα"_s, u"Σταθμός"_s, u"Μέγεθος"_s, u"Ακίνητα"_s, u"Ζητήσεις"_s,
                                 u"Πελάτες"_s, u"Ραντεβού"_s, u"Φωτογραφίες"_s, u"Έλεγχος"_s});
    cmdRestore = new QPushButton(u"&Επαναφορά"_s, this);
    cmdRestore->setObjectName(u"cmdRestore"_s);
    cmdCancel = new QPushButton(u"&Κλείσιμο"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRestore);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFolder);
    layout->addWidget(lstBackups, 1);
    layout->addLayout(buttons);
    resize(1000, 480);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdRestore, &QPushButton::clicked, this, &RestoreDialog::cmdRestore_Click);
    connect(lstBackups, &QTreeWidget::currentItemChanged, this, [this] {
        const int row = lstBackups->indexOfTopLevelItem(lstBackups->currentItem());
        cmdRestore->setEnabled(row >= 0 && m_whole[size_t(row)]);
    });
    LoadBackups();
}

void RestoreDialog::ShowRestore(QWidget* owner)
{
    // Without databases there is no user to ask about: whoever is at the station may bring them back.
    if (!DBUnavailable && !CurrentUser.IsAdmin) {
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
                       "αρχείων· τα τρέχοντα αρχεία φυλάγονται πρώτα ως ένα ακόμη αντίγραφο."_s.arg(folder));
    lstBackups->clear();
    m_entries = ListBackups(folder);
    m_whole.clear();
    for (const BackupEntry& e : m_entries) {
        const QString fault = CheckBackup(e);
        m_whole.push_back(fault.isEmpty());
        const BackupManifest& m = e.manifest;
        const QString station = m.kind == u"before-restore"_s ? m.station + u" (πριν από επαναφορά)"_s : m.station;
        auto* item = new QTreeWidgetItem(lstBackups, {m.time.toString(u"dd/MM/yyyy HH:mm:ss"_s), station, megabytes(m.totalSize()),
                                                      QString::number(m.estates), QString::number(m.requests),
                                                      QString::number(m.clients), QString::number(m.appointments),
                                                      QString::number(m.photos.size()),
                                                      fault.isEmpty() ? u"Σωστό"_s : u"Δεν περνά τον έλεγχο: "_s + fault});
        for (int c = 2; c < 8; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(8, item->text(8));
        if (!fault.isEmpty())
            for (int c = 0; c < item->columnCount(); ++c)
                item->setForeground(c, Qt::red);
    }
    for (int c = 0; c < lstBackups->columnCount(); ++c)
        lstBackups->resizeColumnToContents(c);
    if (lstBackups->topLevelItemCount() > 0)
        lstBackups->setCurrentItem(lstBackups->topLevelItem(0));
    cmdRestore->setEnabled(!m_whole.empty() && m_whole.front());
}

void RestoreDialog::cmdRestore_Click()
{
    const int row = lstBackups->indexOfTopLevelItem(lstBackups->currentItem());
    if (row < 0 || !m_whole[size_t(row)])
        return;
    const BackupEntry& entry = m_entries[size_t(row)];
    const BackupSources sources = CurrentBackupSources();
    // Asked before anything is closed: a refusal leaves the program as it was.
    if (const QStringList others = OtherStations(sources.databaseFolder, sources.station); !others.isEmpty()) {
        MsgBox(u"Η επαναφορά δεν είναι δυνατή όσο το πρόγραμμα είναι ανοιχτό σε άλλους σταθμούς: %1.\n"
               "Κλείστε το πρόγραμμα σε αυτούς και δοκιμάστε ξανά."_s.arg(others.join(u", "_s)),
               MsgIcon::Warning);
        return;
    }
    const QString taken = entry.manifest.time.toString(u"dd/MM/yyyy HH:mm:ss"_s);
    if (MsgBox(u"Τα τρέχοντα αρχεία θα φυλαχτούν ως αντίγραφο ασφαλείας και στη θέση τους θα μπουν τα αρχεία της %1.\n"
               "Το πρόγραμμα θα ξεκινήσει ξανά. Να γίνει η επαναφορά;"_s.arg(taken),
               MsgIcon::Question, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    RestoreResult result;
    {
        WaitCursor wait;
        CloseDatabases();
        dbAppointments.reset();
        result = RestoreBackup(entry, sources, CurrentBackupFolder(), Now());
    }
    if (!result.ok) {
        MsgBox(result.text, MsgIcon::Critical);
        OpenAppointmentsDatabase();
        OpenDatabases();
        LoadBackups();
        return;
    }
    NoteRestore(result.text);
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    AppExit(0);
}
