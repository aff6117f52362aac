/*
 * Runs a modal folder picker in which the read-only txtFolder holds the answer. GetFolder
 * positions the drive list and the tree on the old folder, runs the dialog and returns that text.
 * Picking a volume, activating a tree row and creating a folder all go through moveTo, which
 * updates tree and text together or changes neither. OK leaves the text as it is, while reject
 * empties it.
 */
#include "widgets/ChooseFolderDialog.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <cerrno>
#include <sys/stat.h>

ChooseFolderDialog::ChooseFolderDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmChooseFolder"));
    setWindowTitle(QStringLiteral("Επιλογή καταλόγου"));

    lstDrive = new QComboBox(this);
    lstDrive->setObjectName(QStringLiteral("lstDrive"));
    // The root volume, and a home folder mounted on its own, turn up again among the mounted
    // volumes; the contains test keeps each path listed once.
    QStringList roots{QStringLiteral("/"), QDir::homePath()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    lstDrive->addItems(roots);
    // A long mount path must not widen the window.
    lstDrive->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lstDrive->setMinimumContentsLength(12);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QStringLiteral("/"));
    lstDir = new QTreeView(this);
    lstDir->setObjectName(QStringLiteral("lstDir"));
    lstDir->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        lstDir->hideColumn(column);
    lstDir->header()->hide();
    // A double click also activates the row, and moveTo expands it; the tree's own toggle would
    // work against that.
    lstDir->setExpandsOnDoubleClick(false);

    txtFolder = new QLineEdit(this);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    txtFolder->setReadOnly(true);
    SetBoxFace(txtFolder, QPalette::Button);

    cmdNew = new QPushButton(QStringLiteral("Νέος κατάλογος"), this);
    cmdNew->setObjectName(QStringLiteral("cmdNew"));
    cmdNew->setToolTip(QStringLiteral("Δημιουργία νέου καταλόγου"));
    cmdOK = new QPushButton(QStringLiteral("&ΟΚ"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Επλογή καταλόγου"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Ακύρωση επιλογής καταλόγου"));
    // Enter in the tree activates a folder. An auto-default button would take the same key press
    // and could close the dialog.
    for (QPushButton* button : {cmdNew, cmdOK, cmdCancel})
        button->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(lstDrive, 0, 0);
    layout->addWidget(lstDir, 1, 0, 4, 1);
    layout->addWidget(cmdNew, 0, 1);
    layout->addWidget(cmdOK, 1, 1);
    layout->addWidget(cmdCancel, 2, 1);
    layout->setRowStretch(4, 1);
    layout->addWidget(txtFolder, 5, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    // The design's size, grown where our fonts need more room for the captions.
    setFixedSize(QSize(twips(5430), twips(5340)).expandedTo(minimumSizeHint()));

    // Connected only now: filling the list makes its first item current and emits this signal, at
    // a time when moveTo had no model or tree to work on.
    connect(lstDrive, &QComboBox::currentIndexChanged, this, &ChooseFolderDialog::driveChanged);
    connect(lstDir, &QTreeView::activated, this, [this](const QModelIndex& index) { moveTo(m_model->filePath(index)); });
    connect(cmdNew, &QPushButton::clicked, this, &ChooseFolderDialog::newFolder);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &ChooseFolderDialog::reject);
}

bool ChooseFolderDialog::moveTo(const QString& path)
{
    const QFileInfo info(path);
    // A folder needs read permission to be listed and execute permission to be entered.
    if (path.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    const QModelIndex index = m_model->index(info.absoluteFilePath());
    if (!index.isValid())
        return false;
    lstDir->setCurrentIndex(index);
    lstDir->expand(index);
    lstDir->scrollTo(index);
    txtFolder->setText(m_model->filePath(index));
    return true;
}

void ChooseFolderDialog::driveChanged()
{
    // A volume that can not be read leaves the folder list where it was.
    moveTo(lstDrive->currentText());
}

QString ChooseFolderDialog::GetFolder(const QString& oldDir)
{
    // Finds the longest listed root that holds oldDir. With "/" and "/mnt/data" listed,
    // "/mnt/data/docs" matches both and the second wins. The slash added to the root keeps
    // "/mnt/data2" from matching "/mnt/data". An empty oldDir matches none, and best stays -1.
    int best = -1;
    for (int i = 0; i < lstDrive->count(); ++i) {
        QString root = lstDrive->itemText(i);
        if (!root.endsWith(u'/'))
            root += u'/';
        const bool under = oldDir == lstDrive->itemText(i) || oldDir.startsWith(root);
        if (under && (best < 0 || lstDrive->itemText(i).size() > lstDrive->itemText(best).size()))
            best = i;
    }
    // Changing the index reaches driveChanged through the signal; an unchanged index emits
    // nothing, so the call is made directly.
    if (best >= 0 && best != lstDrive->currentIndex())
        lstDrive->setCurrentIndex(best);
    else if (best >= 0)
        driveChanged();
    moveTo(oldDir);
    // Overwrites what moveTo wrote, so OK without a move returns oldDir exactly as it was passed,
    // even if it can not be opened.
    txtFolder->setText(oldDir);
    exec();
    return txtFolder->text();
}

void ChooseFolderDialog::reject()
{
    // GetFolder returns this text whichever way the dialog ends, so emptying it is what reports
    // the cancel.
    txtFolder->clear();
    QDialog::reject();
}

void ChooseFolderDialog::newFolder()
{
    const QString name = InputBox(QStringLiteral("Παρακαλώ πληκτρολογήστε το όνομα του νέου καταλόγου"),
                                  QStringLiteral("Δημιουργία καταλόγου")).value_or(QString()).trimmed();
    if (name.isEmpty())
        return;
    QString parent = txtFolder->text();
    if (!parent.isEmpty() && !parent.endsWith(u'/'))
        parent += u'/';
    const QString path = parent + name;
    // Creates one level only, with the mode narrowed by the process umask. An existing name fails
    // too, and errno supplies the reason shown.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
        MsgBox(qt_error_string(errno), MsgIcon::Warning);
        return;
    }
    moveTo(QFileInfo(path).absoluteFilePath());
}
