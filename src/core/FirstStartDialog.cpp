/*
 * Asks where the office's data lies and acts on the answer before closing: it creates databases in
 * a new folder, joins an existing folder or joins a database server. Ask and AskAgain run the
 * dialog and return true only when the chosen way has succeeded to its end. Each way checks its
 * input, makes the files needed on this computer and writes the settings last, so the settings are
 * not touched when an earlier step fails. A failed step leaves the dialog open for another try.
 */
#include "core/FirstStartDialog.h"
#include "platform/files/OwnFiles.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Icons.h"
#include "core/OfficeServerBox.h"
#include "core/OfficeSetup.h"
#include "core/Settings.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/OfficePlace.h"
#include "platform/files/ProgramFolders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kCaption = QStringLiteral("Orvalis - Πρώτη εκκίνηση");

// mkpath makes missing parents too and succeeds on an existing folder, so this may be called again
// on every try. The failure is reported here; callers just stop.
bool makeFolder(const QString& folder)
{
    if (QDir().mkpath(folder))
        return true;
    MsgBox(QStringLiteral("Δεν ήταν δυνατή η δημιουργία του φακέλου «%1».\n"
                          "Ελέγξτε ότι έχετε δικαίωμα εγγραφής σε αυτόν.")
               .arg(folder),
           MsgIcon::Critical, MsgButtons::Ok, kCaption);
    return false;
}

// Gives a folder the one form the rest relies on, with "/" and a single one at the end, so that a
// file name can be appended directly: " /srv//office " gives "/srv/office/". The root keeps its
// own slash. A blank text would come out as "/", the root, so callers must deal with blank input
// first.
QString asFolder(const QString& text)
{
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(text.trimmed()));
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

FirstStartDialog::FirstStartDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmFirstStart"));
    setWindowTitle(kCaption);
    // The first window a new user sees carries the program's own picture, as the menu entry does.
    setWindowIcon(AppIcon(QStringLiteral("app")));

    lblQuestion = new QLabel(
        QStringLiteral("Το πρόγραμμα ξεκινά για πρώτη φορά σε αυτόν τον υπολογιστή.\n"
                       "Πού βρίσκονται τα δεδομένα του γραφείου σας;"),
        this);
    lblQuestion->setObjectName(QStringLiteral("lblQuestion"));

    // The three radio buttons share this dialog as parent, which is what makes them exclude one
    // another.
    optNewOffice = new QRadioButton(QStringLiteral("Νέο γραφείο σε αυτόν τον υπολογιστή"), this);
    optNewOffice->setObjectName(QStringLiteral("optNewOffice"));
    auto* newNote = new QLabel(QStringLiteral("Οι βάσεις δεδομένων του γραφείου θα δημιουργηθούν στον φάκελο:"), this);
    txtNewFolder = new QLineEdit(ProposedFolder(), this);
    txtNewFolder->setObjectName(QStringLiteral("txtNewFolder"));
    cmdNewFolder = new QPushButton(QStringLiteral("Αναζήτηση..."), this);
    cmdNewFolder->setObjectName(QStringLiteral("cmdNewFolder"));

    optJoinOffice = new QRadioButton(QStringLiteral("Σύνδεση με γραφείο που υπάρχει ήδη"), this);
    optJoinOffice->setObjectName(QStringLiteral("optJoinOffice"));
    auto* joinNote = new QLabel(QStringLiteral("Ο φάκελος της βάσης δεδομένων του γραφείου (για παράδειγμα ένας\n"
                                               "κοινόχρηστος φάκελος του δικτύου):"),
                                this);
    txtJoinFolder = new QLineEdit(this);
    txtJoinFolder->setObjectName(QStringLiteral("txtJoinFolder"));
    cmdJoinFolder = new QPushButton(QStringLiteral("Αναζήτηση..."), this);
    cmdJoinFolder->setObjectName(QStringLiteral("cmdJoinFolder"));

    optOfficeServer = new QRadioButton(QStringLiteral("Σύνδεση με τον διακομιστή βάσης δεδομένων του γραφείου"), this);
    optOfficeServer->setObjectName(QStringLiteral("optOfficeServer"));
    serverBox = new OfficeServerBox(this);

    cmdOK = new QPushButton(QStringLiteral("Συνέχεια"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Έξοδος"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    // Both folder boxes must exist by now, and the first already holds the proposed folder that is
    // measured.
    fitFolderBoxes();

    auto* grid = new QGridLayout;
    // Column 0 is as wide as the round indicator plus a gap, so notes and boxes stand indented
    // under the text of their radio button, which itself spans all three columns.
    const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + 8;
    grid->setColumnMinimumWidth(0, indent);
    grid->addWidget(optNewOffice, 0, 0, 1, 3);
    grid->addWidget(newNote, 1, 1, 1, 2);
    grid->addWidget(txtNewFolder, 2, 1);
    grid->addWidget(cmdNewFolder, 2, 2);
    grid->setRowMinimumHeight(3, 12);
    grid->addWidget(optJoinOffice, 4, 0, 1, 3);
    grid->addWidget(joinNote, 5, 1, 1, 2);
    grid->addWidget(txtJoinFolder, 6, 1);
    grid->addWidget(cmdJoinFolder, 6, 2);
    grid->setRowMinimumHeight(7, 12);
    grid->addWidget(optOfficeServer, 8, 0, 1, 3);
    grid->addWidget(serverBox, 9, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblQuestion);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog keeps to the size its contents ask for: it grows when AskAgain sets a longer
    // question or wider boxes, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Checked before the signals are connected, so followChoice has to be called by hand once to
    // set the first state.
    optNewOffice->setChecked(true);
    followChoice();
    // Two of the three buttons are enough: a move to or from the join choice also toggles one of
    // these. A move between these two runs followChoice twice, which is harmless because it works
    // out the whole state afresh.
    connect(optNewOffice, &QRadioButton::toggled, this, &FirstStartDialog::followChoice);
    connect(optOfficeServer, &QRadioButton::toggled, this, &FirstStartDialog::followChoice);
    connect(cmdNewFolder, &QPushButton::clicked, this, [this] { chooseFolder(txtNewFolder); });
    connect(cmdJoinFolder, &QPushButton::clicked, this, [this] { chooseFolder(txtJoinFolder); });
    connect(cmdOK, &QPushButton::clicked, this, &FirstStartDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool FirstStartDialog::Ask()
{
    FirstStartDialog dialog;
    return dialog.exec() == QDialog::Accepted;
}

// Runs the same dialog for a station that already has settings: the fault is put into the question
// and the present place is filled in under its matching choice. m_again must be set before the
// dialog runs, since writeSettings reads it when OK is clicked.
bool FirstStartDialog::AskAgain(const QString& fault)
{
    FirstStartDialog dialog;
    dialog.m_again = true;
    dialog.lblQuestion->setText(QStringLiteral("Ο φάκελος της βάσης δεδομένων του γραφείου δεν μπορεί να χρησιμοποιηθεί.\n")
                                + fault + QStringLiteral("\n\nΠού βρίσκονται τα δεδομένα του γραφείου σας;"));
    // The database folder setting may hold a server's address instead of a path, so the place
    // itself is asked which it is. Checking the button fires its signal, and followChoice then
    // enables the matching boxes.
    if (OfficePlace::Of(DatabaseFolder())->NamedAsServer()) {
        dialog.optOfficeServer->setChecked(true);
        dialog.serverBox->Show(DatabaseFolder());
    } else {
        dialog.optJoinOffice->setChecked(true);
        dialog.txtJoinFolder->setText(DatabaseFolder());
    }
    // The constructor measured the boxes before the join folder was filled in, so they are fitted
    // once more.
    dialog.fitFolderBoxes();
    return dialog.exec() == QDialog::Accepted;
}

QString FirstStartDialog::ProposedFolder()
{
    // Joined without a separator: UserDataFolder has to end in "/".
    return UserDataFolder() + QStringLiteral("Office/");
}

void FirstStartDialog::fitFolderBoxes()
{
    // Room for a whole path of a home folder without scrolling the box, and for the folders shown.
    const QFontMetrics metrics = txtNewFolder->fontMetrics();
    // With an average character of 7 pixels the least width is 420; a text 500 pixels wide raises
    // both boxes to 514.
    int width = metrics.averageCharWidth() * 60;
    for (const QLineEdit* box : {txtNewFolder, txtJoinFolder})
        width = std::max(width, metrics.horizontalAdvance(box->text()) + metrics.averageCharWidth() * 2);
    txtNewFolder->setMinimumWidth(width);
    txtJoinFolder->setMinimumWidth(width);
}

// Only the boxes of the checked choice can be used. The join choice is taken as neither of the
// other two, so its own button is not asked.
void FirstStartDialog::followChoice()
{
    const bool makeNew = optNewOffice->isChecked();
    const bool onServer = optOfficeServer->isChecked();
    txtNewFolder->setEnabled(makeNew);
    cmdNewFolder->setEnabled(makeNew);
    txtJoinFolder->setEnabled(!makeNew && !onServer);
    cmdJoinFolder->setEnabled(!makeNew && !onServer);
    serverBox->setEnabled(onServer);
}

void FirstStartDialog::chooseFolder(QLineEdit* box)
{
    // A blank box starts the search in the home folder.
    const QString start = box->text().trimmed().isEmpty() ? QDir::homePath() : box->text();
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Επιλογή φακέλου"), start);
    // A cancelled search returns an empty text, and the box keeps what it held.
    if (!folder.isEmpty())
        box->setText(asFolder(folder));
}

void FirstStartDialog::cmdOK_Click()
{
    // One button is checked from the constructor on, so the last branch means the join choice.
    // Each call does its whole work here, and its result decides whether the dialog closes.
    const bool done = optNewOffice->isChecked()      ? makeNewOffice(txtNewFolder->text())
                      : optOfficeServer->isChecked() ? joinServer()
                                                     : joinOffice(txtJoinFolder->text());
    if (done)
        accept();
}

bool FirstStartDialog::makeNewOffice(const QString& text)
{
    // Has to come before asFolder, which would turn a blank text into the root folder.
    if (text.trimmed().isEmpty()) {
        MsgBox(QStringLiteral("Ορίστε τον φάκελο στον οποίο θα δημιουργηθούν οι βάσεις δεδομένων του γραφείου."),
               MsgIcon::Warning, MsgButtons::Ok, kCaption);
        return false;
    }
    const QString folder = asFolder(text);
    // An office's files already there are never taken over as new: they belong to the other choice.
    for (const QString& name : {OwnFileName(OwnName::MainDatabase), OwnFileName(OwnName::UserDatabase)}) {
        // One of the two files is enough to refuse the folder, and this is checked before anything
        // is created.
        if (QFileInfo::exists(folder + name)) {
            MsgBox(QStringLiteral("Ο φάκελος «%1» περιέχει ήδη βάση δεδομένων του προγράμματος.\n"
                                  "Επιλέξτε «Σύνδεση με γραφείο που υπάρχει ήδη» ή έναν άλλο φάκελο.")
                       .arg(folder),
                   MsgIcon::Warning, MsgButtons::Ok, kCaption);
            return false;
        }
    }
    // The office's folder and this computer's own data folder must both exist before the databases
    // are created in them.
    if (!makeFolder(folder) || !makeFolder(DataFolder()))
        return false;
    try {
        // A database error is turned into a message here, so it does not leave the click handler
        // and the user can choose another folder.
        CreateMissingDatabases(folder, DataFolder());
    } catch (const DatabaseError& e) {
        MsgBox(QStringLiteral("Δεν ήταν δυνατή η δημιουργία των βάσεων δεδομένων στον φάκελο «%1».\n").arg(folder)
                   + DescribeForUser(e),
               MsgIcon::Critical, MsgButtons::Ok, kCaption);
        return false;
    }
    // Reached only with the databases in place, so the settings do not name a folder whose
    // creation failed.
    return writeSettings(folder);
}

bool FirstStartDialog::joinOffice(const QString& text)
{
    // A blank text is passed on as empty, not as the "/" asFolder would make of it, so the check
    // below does not judge the root folder.
    const QString folder = text.trimmed().isEmpty() ? QString() : asFolder(text);
    // An empty answer means the folder can be used; anything else is the reason shown to the user.
    const QString fault = OfficeFolderFault(folder);
    if (!fault.isEmpty()) {
        MsgBox(QStringLiteral("Ο φάκελος δεν μπορεί να χρησιμοποιηθεί ως φάκελος της βάσης δεδομένων του γραφείου.\n")
                   + fault,
               MsgIcon::Warning, MsgButtons::Ok, kCaption);
        return false;
    }
    // The order matters: when the station's files cannot be made, && stops and the settings stay
    // as they were.
    return makeStationFiles() && writeSettings(folder);
}

// The address goes where a folder would go, into the same setting; AskAgain tells the two apart
// later. An empty address ends the try with nothing made or written.
bool FirstStartDialog::joinServer()
{
    const QString address = serverBox->CheckedAddress(kCaption);
    return !address.isEmpty() && makeStationFiles() && writeSettings(address);
}

bool FirstStartDialog::makeStationFiles()
{
    // The appointments are this computer's own: its file is made here, whatever the office holds.
    if (!makeFolder(DataFolder()))
        return false;
    try {
        // The office folder is left empty because a joining station finds the office's databases
        // already in their place; just its own data folder is given.
        CreateMissingDatabases(QString(), DataFolder());
    } catch (const DatabaseError& e) {
        MsgBox(QStringLiteral("Δεν ήταν δυνατή η δημιουργία του αρχείου των υπενθυμίσεων στον φάκελο «%1».\n")
                       .arg(DataFolder())
                   + DescribeForUser(e),
               MsgIcon::Critical, MsgButtons::Ok, kCaption);
        return false;
    }
    return true;
}

// Takes a folder or a server's address and stores it as it stands. The configuration folder is
// made first because the settings file needs it.
bool FirstStartDialog::writeSettings(const QString& folder)
{
    if (!makeFolder(ConfigFolder()))
        return false;
    // Asked again, the station keeps its code and the rest of its settings.
    if (m_again) {
        // Changes this one value in the settings already loaded and saves them all, whereas a
        // first start has WriteNewSettings make them.
        settings().DBFolder = folder;
        if (SaveSettings())
            return true;
    } else if (WriteNewSettings(folder)) {
        return true;
    }
    // Both ways of saving end here when they fail. A configuration folder that could not be made
    // was already reported by makeFolder and returned above, so the user sees one message, not
    // two.
    MsgBox(QStringLiteral("Δεν ήταν δυνατή η αποθήκευση των ρυθμίσεων στο αρχείο \"%1\".").arg(SettingsFilePath()),
           MsgIcon::Critical, MsgButtons::Ok, kCaption);
    return false;
}
