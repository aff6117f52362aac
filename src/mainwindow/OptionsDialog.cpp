/*
 * Shows the options window, fills it from the stored settings and writes the user's choices back.
 * The constructor builds the tab pages, and Form_Load then copies settings() into their boxes and
 * remembers a few values as they were at load time. cmdOK_Click drives the way back: ApplyOptions
 * checks the input and takes it over in memory, the settings file is saved, then the backup page
 * and the languages follow, and last the program ends if a database place has changed. Moving the
 * office and resetting the web state are separate commands that act at once, without waiting for
 * that button.
 */
#include "mainwindow/OptionsDialog.h"
#include "mainwindow/BackupOptionsPage.h"
#include "webpublish/WebReset.h"

#include "core/AppState.h"
#include "core/LangTaggedText.h"
#include "core/LanJournal.h"
#include "core/WindowHelpers.h"
#include "core/SystemHelpers.h"
#include "core/OfficeServerBox.h"
#include "core/Settings.h"
#include "core/Databases.h"
#include "core/OfficeMove.h"
#include "core/User.h"
#include "widgets/GridLines.h"
#include "widgets/NumericBox.h"
#include "widgets/ChooseFolderDialog.h"
#include "widgets/AccessibleNames.h"
#include "platform/desktop/AppServices.h"
#include "platform/files/CodePage.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/ServerAddress.h"
#include "platform/desktop/WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCaption = u"Επιλογές Προγράμματος"_s;
const QString kSmoothScrollKey = u"Control Panel\\Desktop"_s;
const QString kSmoothScrollValue = u"SmoothScroll"_s;

// Every setting ApplyOptions takes over: a settings file that could not be written puts the
// running program back on what it had.
auto TakenOverSettings()
{
    // std::tie yields references, so one list serves both as the source of the snapshot and as the
    // target of the restore in cmdOK_Click. A setting that ApplyOptions newly writes must be added
    // here too, or a failed save would leave it changed in the running program.
    Settings& s = settings();
    return std::tie(s.WebServer, s.WebPort, s.WebUserName, s.WebPassword, s.UseProxy, s.Proxy, s.ProxyPort, s.DBFolder,
                    s.CustomLanguage, s.CustomLanguageFont, s.Gridlines, s.HideCountries, s.HideRegions, s.ViewCelebrations,
                    s.CreateLog, s.LanSync, s.LanDBFolder);
}

// Keyed by the object names the controls get when they are built; renaming a control without its
// entry here loses its hint. TipTimer_Timer looks up the focused control.
const QHash<QString, QString>& tips()
{
    static const QHash<QString, QString> table{
        {u"txtWebServer"_s, u"Διεύθυνση διακομιστή αγγελιών"_s},
        {u"nmWebPort"_s, u"Θύρα επικοινωνίας του διακομιστή αγγελιών"_s},
        {u"txtWebUserName"_s, u"Όνομα χρήστη για την σύνδεση"_s},
        {u"txtWebPassword"_s, u"Συνθηματικό χρήστη για την σύνδεση"_s},
        {u"chkProxy"_s, u"Χρήση διακομιστή μεσολάβησης (proxy) για την σύνδεση με το internet"_s},
        {u"txtProxy"_s, u"Διεύθυνση διακομιστή μεσολάβησης"_s},
        {u"nmProxyPort"_s, u"Θύρα επικοινωνίας του διακομιστή μεσολάβησης"_s},
        {u"usrList"_s, u"Λίστα χρηστών εφαρμογής"_s},
        {u"chkUserDefault"_s, u"Eπιλογή του χρήστη με τον οποίο θα ανοίγει η εφαρμογή"_s},
        {u"chkShowGrids"_s, u"Εμφάνιση οριζόντιων γραμμών στους καταλόγους"_s},
        {u"chkSmoothScroll"_s, u"Ομαλή κύλιση (Smooth Scroll)."_s},
        {u"txtDBFolder"_s, u"Ορισμός καταλόγου βάσης δεδομένων"_s},
        {u"cmdDBFolder"_s, u"Ορισμός καταλόγου βάσης δεδομένων"_s},
        {u"cmdResetWeb"_s, u"Αρχικοποίηση βάσης δεδομένων"_s}};
    return table;
}

// Returns the same pointer with its own type, so a control can be created, named and stored in one
// expression. The names matter at run time: the status bar hints are found by them.
template <typename W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QLineEdit* textBox(QWidget* parent, const QString& name)
{
    return named(new QLineEdit(parent), name);
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption)
{
    return named(new QCheckBox(caption, parent), name);
}

// One trailing separator goes; the root folder keeps its only one.
QString trimFolder(const QString& text)
{
    // Blanks go first, so a separator followed by spaces is still seen as trailing. " /data/ "
    // becomes "/data" and "/" stays as it is, while "/data//" loses one separator only and becomes
    // "/data/".
    QString folder = text.trimmed();
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

// The folder a setting means: an empty database folder is the program folder, and a trailing
// separator names the same folder as none.
QString meantFolder(const QString& folder, const QString& whenEmpty)
{
    // Both the setting and its default go through trimFolder, so the results can be compared as
    // plain text. With "/opt/app/" as the default, an empty setting, "/opt/app" and "/opt/app/"
    // all come out as "/opt/app".
    const QString trimmed = trimFolder(folder);
    return trimmed.isEmpty() ? trimFolder(whenEmpty) : trimmed;
}

// A port is a whole number from 0 to 65535; an empty box means 0. Pasted text reaches a numeric
// box unfiltered, so the text itself is checked, never what a lenient conversion makes of it.
std::optional<int> portNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // The length limit keeps the conversion below far from overflow, as five digits reach 99999 at
    // most. "00080" passes and gives 80; "000080" is refused for its length, "+80" for its sign,
    // and "65536" passes here but fails the range test.
    if (t.size() > 5 || !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int port = t.toInt();
    if (port > 65535)
        return std::nullopt;
    return port;
}

// Each call guards one step by itself: an exception drops the rest of that step, and the next call
// still runs. Statements that must succeed or fail together therefore belong in the same step.
template <typename F>
void skipOnFailure(F&& step)
{
    try {
        step();
    } catch (...) {
        // From the smooth-scroll step on, loading goes on whatever one step does.
    }
}

} // namespace

// The order matters: Form_Load touches controls of every page as well as the backup page, so all
// of them must exist before it runs. The hint timer starts last, on a finished window.
OptionsDialog::OptionsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    WindowRegistry::Register(this);
    setObjectName(u"frmOptions"_s);
    setWindowTitle(kCaption);

    TabStrip = named(new QTabWidget(this), u"TabStrip"_s);
    // Every page must show its tab: the design's narrow size was measured for a smaller font.
    TabStrip->setUsesScrollButtons(false);
    // captions, keys and picTab run in parallel by index. Other methods use the same positions as
    // bare numbers: ApplyOptions turns to tabs 0, 3 and 4 to show a refused entry, and Form_Load
    // closes page 3, so a reordering must be carried through there.
    const QString captions[] = {u"Δημοσίευση Αγγελιών"_s, u"Ασφάλεια"_s, u"Εμφάνιση"_s, u"Γλώσσες"_s, u"Βάση δεδομένων"_s};
    const QString keys[] = {u"tabweb"_s, u"tabsequrity"_s, u"btnview"_s, u"btnLanguages"_s, u"btnDatabase"_s};
    for (int i = 0; i < 5; ++i) {
        picTab[i] = named(new QWidget(TabStrip), u"picTab(%1)"_s.arg(i));
        TabStrip->addTab(picTab[i], captions[i]);
        TabStrip->tabBar()->setTabData(i, keys[i]);
    }
    buildWebPage(picTab[0]);
    buildUsersPage(picTab[1]);
    buildViewPage(picTab[2]);
    buildLanguagesPage(picTab[3]);
    buildDatabasePage(picTab[4]);
    // Added after the loop, so it takes tab index 5 and has no place in picTab. It loads and
    // applies its own values through Load and Apply.
    m_backupPage = new BackupOptionsPage(TabStrip);
    TabStrip->addTab(m_backupPage, u"Αντίγραφα ασφαλείας"_s);

    cmdOK = named(new QPushButton(u"&Εφαρμογή"_s, this), u"cmdOK"_s);
    cmdOK->setToolTip(u"Εφαρμογή των ρυθμίσεων"_s);
    cmdCancel = named(new QPushButton(u"Έ&ξοδος"_s, this), u"cmdCancel"_s);
    cmdCancel->setToolTip(u"Έξοδος από τις επιλογές προγράμματος"_s);
    sBar = named(new QStatusBar(this), u"sBar"_s);
    sBar->setSizeGripEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabStrip, 1);
    layout->addLayout(buttons);
    layout->addWidget(sBar);

    connect(cmdOK, &QPushButton::clicked, this, &OptionsDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    TipTimer = new QTimer(this);
    TipTimer->setObjectName(u"TipTimer"_s);
    TipTimer->setInterval(100);
    connect(TipTimer, &QTimer::timeout, this, &OptionsDialog::TipTimer_Timer);

    Form_Load();
    // Every box of every page said by its caption.
    NameControls(this);
    TipTimer->start();
}

// Runs the dialog modally and returns when it closes. The callback is called from cmdOK_Click
// while the dialog is still open, and not at all if the user leaves without applying. An empty
// callback is not connected, because calling an empty std::function throws.
void OptionsDialog::ShowOptions(QWidget* owner, const std::function<void()>& applied)
{
    OptionsDialog dialog(owner);
    if (applied)
        connect(&dialog, &OptionsDialog::applied, &dialog, applied);
    dialog.exec();
}

void OptionsDialog::buildWebPage(QWidget* page)
{
    txtWebServer = textBox(page, u"txtWebServer"_s);
    nmWebPort = named(new NumericBox(page), u"nmWebPort"_s);
    auto* server = new QGroupBox(u"Διακομιστής (Server)"_s, page);
    auto* sl = new QGridLayout(server);
    sl->addWidget(new QLabel(u"Διεύθυνση"_s, server), 0, 0);
    sl->addWidget(txtWebServer, 0, 1);
    sl->addWidget(new QLabel(u"Θύρα Επικοιν."_s, server), 1, 0);
    sl->addWidget(nmWebPort, 1, 1);

    txtWebUserName = textBox(page, u"txtWebUserName"_s);
    txtWebPassword = textBox(page, u"txtWebPassword"_s);
    txtWebPassword->setEchoMode(QLineEdit::Password);
    // Qt takes the mask character as a Unicode number; 42 is the asterisk.
    txtWebPassword->setStyleSheet(u"lineedit-password-character: 42"_s);
    auto* user = new QGroupBox(u"Χρήστης"_s, page);
    auto* ul = new QGridLayout(user);
    ul->addWidget(new QLabel(u"Όνομα Χρήστη"_s, user), 0, 0);
    ul->addWidget(txtWebUserName, 0, 1);
    ul->addWidget(new QLabel(u"Συνθηματικό"_s, user), 1, 0);
    ul->addWidget(txtWebPassword, 1, 1);

    // The check box is the title of the proxy frame, and it is ticked as designed.
    chkProxy = checkBox(page, u"chkProxy"_s, u"Διακομιστής Μεσολάβησης (Proxy)"_s);
    chkProxy->setChecked(true);
    txtProxy = textBox(page, u"txtProxy"_s);
    nmProxyPort = named(new NumericBox(page), u"nmProxyPort"_s);
    auto* proxy = new QGroupBox(page);
    auto* pl = new QGridLayout(proxy);
    pl->addWidget(chkProxy, 0, 0, 1, 2);
    pl->addWidget(new QLabel(u"Διεύθυνση"_s, proxy), 1, 0);
    pl->addWidget(txtProxy, 1, 1);
    pl->addWidget(new QLabel(u"Θύρα Επικοιν."_s, proxy), 2, 0);
    pl->addWidget(nmProxyPort, 2, 1);
    // Connected only after both proxy boxes exist and the initial tick is set, so chkProxy_Click
    // can't run on boxes that have not been created yet.
    connect(chkProxy, &QCheckBox::toggled, this, &OptionsDialog::chkProxy_Click);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(server);
    layout->addWidget(user);
    layout->addWidget(proxy);
    layout->addStretch();
}

void OptionsDialog::buildViewPage(QWidget* page)
{
    chkShowGrids = checkBox(page, u"chkShowGrids"_s, u"Εμφάνιση οριζόντιων γραμμών στους καταλόγους"_s);
    // Unlike the other boxes of this page, this one reflects a registry value of the desktop and
    // not a field of settings(), so it is loaded and stored by separate, guarded steps.
    chkSmoothScroll = checkBox(page, u"chkSmoothScroll"_s, u"Ομαλή κύλιση (Smooth scroll)."_s);
    auto* note = new QLabel(
        u"Απενεργοποιήστε αυτή την επιλογή αν έχετε πρόβλημα με την ταχύτητα που γίνεται η κύλιση κατά την εξάπλωση ή συρρίκνωση των υποπεριοχών του δένδρου που υπάρχει στη φόρμα \"Διαχείριση Τοποθεσιών\". Για να ισχύσει η αλλαγή θα πρέπει να επανεκκινήσετε τον υπολογιστή σας."_s,
        page);
    note->setWordWrap(true);
    note->setIndent(20);

    chkHideCountry = checkBox(page, u"chkHideCountry"_s, u"Απόκρυψη χώρας από τα ονόματα τοποθεσιών"_s);
    chkHideRegion = checkBox(page, u"chkHideRegion"_s, u"Απόκρυψη νομού/δήμου από τα ονόματα τοποθεσιών"_s);
    auto* locations = new QGroupBox(u"Τοποθεσίες"_s, page);
    auto* ll = new QVBoxLayout(locations);
    ll->addWidget(chkHideCountry);
    ll->addWidget(chkHideRegion);

    chkCalendar = checkBox(page, u"chkCalendar"_s, u"Εμφάνιση εορτών ημέρας"_s);
    auto* calendar = new QGroupBox(u"Εορτολόγιο"_s, page);
    (new QVBoxLayout(calendar))->addWidget(chkCalendar);

    chkCreateLog = checkBox(page, u"chkCreateLog"_s, u"Δημιουργία αρχείου καταγραφής"_s);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chkShowGrids);
    layout->addWidget(chkSmoothScroll);
    layout->addWidget(note);
    layout->addWidget(locations);
    layout->addWidget(calendar);
    layout->addWidget(chkCreateLog);
    layout->addStretch();
}

void OptionsDialog::buildDatabasePage(QWidget* page)
{
    txtDBFolder = textBox(page, u"txtDBFolder"_s);
    cmdDBFolder = named(new QPushButton(u"Εύ&ρεση"_s, page), u"cmdDBFolder"_s);
    cmdResetWeb = named(new QPushButton(u"Αρχικοποίηση βάσης"_s, page), u"cmdResetWeb"_s);
    cmdResetWeb->setToolTip(u"Αρχικοποίηση βάσης"_s);
    cmdMoveOffice = named(new QPushButton(u"Μεταφορά γραφείου..."_s, page), u"cmdMoveOffice"_s);
    cmdMoveOffice->setToolTip(u"Μεταφορά όλου του γραφείου σε άλλον κατάλογο ή στον διακομιστή του γραφείου"_s);
    auto* folder = new QGridLayout;
    folder->addWidget(new QLabel(u"Κατάλογος βάσης"_s, page), 0, 0, 1, 2);
    folder->addWidget(txtDBFolder, 1, 0);
    folder->addWidget(cmdDBFolder, 1, 1);

    chkLanSync = checkBox(page, u"chkLanSync"_s, u"Συγχρονισμός με βάση άλλου υπολογιστή στο τοπικό δίκτυο"_s);
    txtLanDBFolder = textBox(page, u"txtLanDBFolder"_s);
    cmdLanDBFolder = named(new QPushButton(u"Εύ&ρεση"_s, page), u"cmdLanDBFolder"_s);
    // Unticked as designed, so the LAN folder is closed until the box is ticked.
    txtLanDBFolder->setEnabled(false);
    cmdLanDBFolder->setEnabled(false);
    auto* lan = new QGroupBox(u"Συγχρονισμός βάσης τοπικού δικτύου"_s, page);
    auto* lanLayout = new QGridLayout(lan);
    lanLayout->addWidget(chkLanSync, 0, 0, 1, 2);
    lanLayout->addWidget(new QLabel(u"Κατάλογος βάσης"_s, lan), 1, 0, 1, 2);
    lanLayout->addWidget(txtLanDBFolder, 2, 0);
    lanLayout->addWidget(cmdLanDBFolder, 2, 1);

    connect(cmdDBFolder, &QPushButton::clicked, this, [this] { chooseFolder(txtDBFolder); });
    connect(cmdLanDBFolder, &QPushButton::clicked, this, [this] { chooseFolder(txtLanDBFolder); });
    connect(cmdResetWeb, &QPushButton::clicked, this, &OptionsDialog::cmdResetWeb_Click);
    connect(cmdMoveOffice, &QPushButton::clicked, this, &OptionsDialog::cmdMoveOffice_Click);
    connect(chkLanSync, &QCheckBox::toggled, this, &OptionsDialog::chkLanSync_Click);

    fraOfficeServer = named(new QGroupBox(u"Διακομιστής βάσης δεδομένων του γραφείου"_s, page), u"fraOfficeServer"_s);
    // The tick of the frame is the choice itself: ticked means the office works on a database
    // server, unticked means a folder. Qt disables the contents of an unticked checkable group,
    // and followOfficePlace does the opposite for the folder boxes.
    fraOfficeServer->setCheckable(true);
    m_serverBox = new OfficeServerBox(fraOfficeServer);
    (new QVBoxLayout(fraOfficeServer))->addWidget(m_serverBox);
    connect(fraOfficeServer, &QGroupBox::toggled, this, &OptionsDialog::followOfficePlace);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(folder);
    layout->addWidget(fraOfficeServer);
    auto* actions = new QHBoxLayout;
    actions->addWidget(cmdResetWeb);
    actions->addWidget(cmdMoveOffice);
    actions->addStretch();
    layout->addLayout(actions);
    layout->addWidget(lan);
    layout->addStretch();
}

// Fills every page from settings() and closes what this station or user may not change. Plain
// settings come first; the steps wrapped in skipOnFailure come last, so a failure in the registry,
// the users or the languages leaves the other boxes filled.
void OptionsDialog::Form_Load()
{
    resize(twips(5520), twips(5280));
    TabStrip->setCurrentIndex(0);

    const bool lanClient = IsLanClient();
    txtWebServer->setText(settings().WebServer);
    nmWebPort->setText(QString::number(settings().WebPort));
    txtWebUserName->setText(settings().WebUserName);
    txtWebPassword->setText(settings().WebPassword);
    for (QWidget* box : {static_cast<QWidget*>(txtWebServer), static_cast<QWidget*>(nmWebPort),
                         static_cast<QWidget*>(txtWebUserName), static_cast<QWidget*>(txtWebPassword)})
        box->setEnabled(!lanClient);

    // The database setting holds either a folder or a server address. For a server the folder box
    // is left blank, so unticking the server frame starts from an empty folder, which the restart
    // test reads as the program folder.
    const bool onServer = OfficePlace::Of(settings().DBFolder)->NamedAsServer();
    txtDBFolder->setText(onServer ? QString() : settings().DBFolder);
    fraOfficeServer->setChecked(onServer);
    m_serverBox->Show(settings().DBFolder);
    // Which server the office uses is an administrator's choice; with the databases unavailable
    // nobody is logged in, and the setting may be what needs mending.
    fraOfficeServer->setEnabled(CurrentUser.IsAdmin || settings().DBUnavailable);
    // Called directly because toggled is sent only on a change: a checkable group starts ticked,
    // so for an office on a server the setChecked above sends nothing and the folder boxes would
    // stay open.
    followOfficePlace();
    cmdMoveOffice->setEnabled(CurrentUser.IsAdmin);
    m_backupPage->Load();
    // The reference for two later decisions: whether the server address is unchanged and needs no
    // check, and whether applying calls for a restart.
    m_dbFolderAtLoad = settings().DBFolder;

    chkProxy->setChecked(settings().UseProxy != 0);
    chkProxy->setEnabled(!lanClient);
    // An unticked proxy keeps its boxes closed, as its click rule left them.
    txtProxy->setText(settings().Proxy);
    // The tick alone does not settle this. On a LAN client with the proxy in use the box was
    // already ticked, no signal is sent, and only this line and its twin for the port close the
    // two boxes.
    txtProxy->setEnabled(!lanClient && chkProxy->isChecked());
    nmProxyPort->setText(QString::number(settings().ProxyPort));
    nmProxyPort->setEnabled(!lanClient && chkProxy->isChecked());

    chkShowGrids->setChecked(settings().Gridlines != 0);
    chkHideCountry->setChecked(settings().HideCountries != 0);
    chkHideRegion->setChecked(settings().HideRegions != 0);

    picTab[3]->setEnabled(!settings().DBUnavailable);

    // The text is kept as read, so ApplyOptions can tell a missing value from a stored 0. When
    // nothing is read, the box stays unticked.
    skipOnFailure([this] {
        m_smoothScrollAtLoad = GetUserRegValue(kSmoothScrollKey, kSmoothScrollValue);
        if (!m_smoothScrollAtLoad.isEmpty())
            chkSmoothScroll->setChecked(m_smoothScrollAtLoad.toInt() == 1);
    });
    skipOnFailure([this] {
        chkCalendar->setChecked(settings().ViewCelebrations != 0);
        chkCreateLog->setChecked(settings().CreateLog != 0);
    });
    // Ticking the box here runs chkLanSync_Click, which opens the folder box and its button. With
    // LanSync at 0 there is no change and no signal, and they stay closed as built.
    skipOnFailure([this] {
        m_lanFolderAtLoad = settings().LanDBFolder;
        chkLanSync->setChecked(settings().LanSync != 0);
        txtLanDBFolder->setText(settings().LanDBFolder);
    });
    skipOnFailure([this, lanClient] { cmdResetWeb->setEnabled(!lanClient && !settings().DBUnavailable); });
    skipOnFailure([this] { LoadUsers(); });
    skipOnFailure([this] { LoadLanguages(); });
}

void OptionsDialog::chkProxy_Click()
{
    const bool on = chkProxy->isChecked();
    txtProxy->setEnabled(on);
    nmProxyPort->setEnabled(on);
}

void OptionsDialog::followOfficePlace()
{
    // A station that is not allowed to leave the server does not pick a folder either.
    const bool folder = !fraOfficeServer->isChecked();
    txtDBFolder->setEnabled(folder);
    cmdDBFolder->setEnabled(folder);
}

// Gives the value for the database setting. An empty text is a valid answer, the program folder,
// while nullopt means the server address was not accepted and nothing may be stored. Callers must
// therefore test the optional and not the text. In folder mode the trimmed text is also written
// back into the box.
std::optional<QString> OptionsDialog::chosenOfficePlace()
{
    if (!fraOfficeServer->isChecked()) {
        txtDBFolder->setText(trimFolder(txtDBFolder->text()));
        return txtDBFolder->text();
    }
    // The server as loaded, with no new password, needs no check: the station works on it now. Its
    // address stays as the settings spell it, with any option the boxes do not show; the same
    // place written another way is no change.
    const auto loaded = PlaceOf(m_dbFolderAtLoad);
    // The test of loaded has to stay first, since the address comparison dereferences it; it fails
    // when the setting at load time was no server address. A typed password always leads on to the
    // check, even for the same address.
    if (loaded && m_serverBox->Address() == AddressOf(*loaded) && !m_serverBox->PasswordTyped())
        return m_dbFolderAtLoad;
    const QString address = m_serverBox->CheckedAddress(kCaption);
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

void OptionsDialog::chkLanSync_Click()
{
    const bool on = chkLanSync->isChecked();
    txtLanDBFolder->setEnabled(on);
    cmdLanDBFolder->setEnabled(on);
}

void OptionsDialog::chooseFolder(QLineEdit* box)
{
    // A blank box starts the search at BrowseFolder(). An empty answer leaves the box untouched,
    // and a chosen folder reaches the settings only when the options are applied.
    const QString start = box->text().trimmed().isEmpty() ? BrowseFolder() : box->text();
    ChooseFolderDialog picker(this);
    const QString folder = picker.GetFolder(start);
    if (!folder.isEmpty())
        box->setText(folder);
}

// Works in two halves: every check comes first and returns false with settings() untouched, and
// only then are the values assigned. A new check belongs above the first assignment, because
// cmdOK_Click does not restore anything after a false result. The settings change in memory only;
// the caller saves the file.
bool OptionsDialog::ApplyOptions()
{
    // Entry 8 is the language whose name the user types. A blank name is refused only while that
    // language is ticked.
    if (chkLanguage[8]->isChecked() && txtCustomLanguage->text().trimmed().isEmpty()) {
        MsgBox(u"Πρέπει να πληκτρολογήσετε ένα όνομα για την γλώσσα που επιλέψατε."_s, MsgIcon::Warning, MsgButtons::Ok,
               kCaption);
        return false;
    }
    // The settings file holds its texts in the Greek code page: a text it can not hold is refused
    // here, before anything is taken over, rather than stored with substitute characters.
    const std::pair<QLineEdit*, QString> texts[] = {
        {txtWebServer, txtWebServer->text().trimmed()},   {txtWebUserName, txtWebUserName->text().trimmed()},
        {txtWebPassword, txtWebPassword->text().trimmed()}, {txtProxy, txtProxy->text().trimmed()},
        {txtDBFolder, trimFolder(txtDBFolder->text())},   {txtLanDBFolder, trimFolder(txtLanDBFolder->text())},
        {txtCustomLanguage, txtCustomLanguage->text()}};
    // Comes before the code page check, so a ticked custom language that fails both gets this
    // message and its own tab. An unticked one is still tested in the loop below, because its name
    // is stored either way.
    if (chkLanguage[8]->isChecked() && !IsTaggableText(txtCustomLanguage->text())) {
        MsgBox(UntaggableTextMessage(), MsgIcon::Warning, MsgButtons::Ok, kCaption);
        TabStrip->setCurrentIndex(3);
        txtCustomLanguage->setFocus();
        return false;
    }
    // This tests whether there is a number, not whether it is zero, so an empty box or "0" passes.
    // It is also what makes the unchecked dereferences of portNumber further down valid.
    for (NumericBox* box : {nmWebPort, nmProxyPort}) {
        if (!portNumber(box->text())) {
            MsgBox(u"Η θύρα επικοινωνίας πρέπει να είναι ακέραιος αριθμός από 0 έως 65535."_s, MsgIcon::Warning,
                   MsgButtons::Ok, kCaption);
            TabStrip->setCurrentIndex(0);
            box->setFocus();
            box->selectAll();
            return false;
        }
    }
    // The texts were trimmed in the table the same way as they are stored below, so what is tested
    // is what will be written. Boxes that are currently disabled are tested as well.
    for (const auto& [box, text] : texts) {
        if (!ToCodePage1253(text)) {
            MsgBox(u"Το κείμενο \"%1\" περιέχει χαρακτήρες που δεν μπορούν να αποθηκευτούν στις ρυθμίσεις του προγράμματος."_s
                       .arg(text),
                   MsgIcon::Warning, MsgButtons::Ok, kCaption);
            box->setFocus();
            return false;
        }
    }

    // The last check, placed after the simple ones so that a server address is examined only when
    // the other entries are acceptable.
    const std::optional<QString> officePlace = chosenOfficePlace();
    if (!officePlace) {
        TabStrip->setCurrentIndex(4);
        return false;
    }

    settings().WebServer = txtWebServer->text().trimmed();
    settings().WebPort = *portNumber(nmWebPort->text());
    settings().WebUserName = txtWebUserName->text().trimmed();
    settings().WebPassword = txtWebPassword->text().trimmed();
    settings().UseProxy = chkProxy->isChecked() ? 1 : 0;
    settings().Proxy = txtProxy->text().trimmed();
    settings().ProxyPort = *portNumber(nmProxyPort->text());

    settings().DBFolder = *officePlace;

    settings().CustomLanguage = txtCustomLanguage->text();
    // currentIndex is -1 when no font entry is selected; without the lower bound the cast to
    // quint8 would store 255 instead of 0.
    settings().CustomLanguageFont = quint8(std::max(0, cmbLangFont->currentIndex()));

    settings().Gridlines = chkShowGrids->isChecked() ? 1 : 0;

    try {
        const int state = chkSmoothScroll->isChecked() ? 1 : 0;
        bool isNumber = false;
        const int atLoad = m_smoothScrollAtLoad.toInt(&isNumber);
        // Writes only a real change. Loaded "1" and still ticked writes nothing; loaded "1" and
        // unticked writes 0. If no number was read, only a tick is written, so a missing value is
        // not created just by pressing the button.
        if (isNumber ? atLoad != state : state == 1)
            SetUserRegValue(kSmoothScrollKey, kSmoothScrollValue, state, REG_DWORD);
    } catch (...) {
        // The smooth-scroll value is a convenience of the desktop; a failed write changes nothing here.
    }

    settings().HideCountries = chkHideCountry->isChecked() ? 1 : 0;
    settings().HideRegions = chkHideRegion->isChecked() ? 1 : 0;
    settings().ViewCelebrations = chkCalendar->isChecked() ? 1 : 0;
    settings().CreateLog = chkCreateLog->isChecked() ? 1 : 0;

    txtLanDBFolder->setText(trimFolder(txtLanDBFolder->text()));
    settings().LanSync = chkLanSync->isChecked() ? 1 : 0;
    // Switching the LAN synchronisation off also forgets its folder. If "/lan/db" was loaded, the
    // stored folder becomes empty, differs from the one at load time and makes cmdOK_Click ask for
    // a restart.
    if (!chkLanSync->isChecked())
        txtLanDBFolder->clear();
    settings().LanDBFolder = txtLanDBFolder->text().trimmed();
    return true;
}

void OptionsDialog::cmdOK_Click()
{
    // make_tuple copies the values out of the references. Keeping the tied tuple itself would
    // follow every change ApplyOptions makes, and the restore below would assign the new values to
    // themselves.
    const auto before = std::apply([](const auto&... setting) { return std::make_tuple(setting...); }, TakenOverSettings());
    if (!ApplyOptions())
        return;
    if (!SaveSettings()) {
        // Assigns through the references, putting all the listed settings back in one step; the
        // dialog stays open with the user's entries still in its boxes.
        TakenOverSettings() = before;
        MsgBox(u"Δεν ήταν δυνατή η αποθήκευση των ρυθμίσεων στο αρχείο \"%1\"."_s.arg(SettingsFilePath()),
               MsgIcon::Critical, MsgButtons::Ok, kCaption);
        return;
    }
    // The settings are already in the file here. If the backup page refuses, the dialog stays open
    // and the languages, the signal and the restart test wait for the next press; that test
    // compares with the values from load time, so it still notices a folder saved on the first
    // press.
    if (!m_backupPage->Apply(parentWidget() && parentWidget()->window()->isMaximized()))
        return;
    // Only once the settings are stored: a removed language's texts are gone for good.
    SaveLanguages();
    emit applied();
    ApplyGridLines();
    // Only a folder that now means another place needs the restart: the program folder that an empty
    // setting stands for, or a trailing separator, changes nothing.
    if (meantFolder(settings().DBFolder, DataFolder()) != meantFolder(m_dbFolderAtLoad, DataFolder())
        || trimFolder(settings().LanDBFolder) != trimFolder(m_lanFolderAtLoad)) {
        // Going from an empty database folder to the program folder itself does not lead here, but
        // any other folder does. The LAN folder has no default behind it, so its two texts are
        // compared after trimming only.
        MsgBox(u"Για να ισχύσουν οι νέες ριθμύσεις θα πρέπει να γίνει επανεκκίνηση της εφαρμογής.\n"
               "Πατήστε το κουμπί \"ΟΚ\" για να τερματιστεί η εφαρμογή."_s,
               MsgIcon::Information);
        AppExit(0);
    }
    accept();
}

// Polls the focus instead of handling focus events. m_tipTag holds the last name handled, so the
// status bar is rewritten only when the focused name changes. A control without an entry, or no
// focus at all, yields an empty text and clears the previous hint.
void OptionsDialog::TipTimer_Timer()
{
    const QWidget* focused = focusWidget();
    const QString name = focused ? focused->objectName() : QString();
    if (name == m_tipTag)
        return;
    sBar->showMessage(tips().value(name));
    m_tipTag = name;
}

void OptionsDialog::cmdMoveOffice_Click()
{
    const QString title = u"Μεταφορά γραφείου"_s;
    // The move sends every station elsewhere: the administrator's alone, whatever the button shows.
    if (!CurrentUser.IsAdmin) {
        MsgBox(u"Μόνο ένας διαχειριστής μπορεί να μεταφέρει το γραφείο."_s, MsgIcon::Information, MsgButtons::Ok, title);
        return;
    }
    const std::optional<QString> answer =
        InputBox(u"Η νέα θέση του γραφείου: ένας κατάλογος χωρίς βάση δεδομένων, ή η διεύθυνση postgresql:// "
                 "του διακομιστή του γραφείου."_s,
                 title);
    // A cancelled box and a blank answer are treated alike: nothing is moved.
    const QString to = answer ? answer->trimmed() : QString();
    if (to.isEmpty())
        return;
    if (MsgBox(u"Όλοι οι πίνακες και οι εγγραφές του γραφείου θα αντιγραφούν στο \"%1\" και θα ελεγχθούν. "
               "Η τωρινή θέση θα μείνει όπως είναι και θα οδηγεί τους σταθμούς στη νέα. Να γίνει η μεταφορά;"_s
                   .arg(OfficePlace::Of(to)->Shown()),
               MsgIcon::Question, MsgButtons::YesNo, title, MsgKind::Harmless)
        != MsgResult::Yes)
        return;
    // The settings are switched only after a successful move. On failure this station's settings
    // still name the old place, and the user sees the text the move returned.
    const MoveResult moved = MoveOffice(DatabaseFolder(), to);
    if (!moved.ok) {
        MsgBox(moved.text, MsgIcon::Warning, MsgButtons::Ok, title);
        return;
    }
    settings().DBFolder = to;
    // Derived from the database folder assigned just above, so these two lines can't change
    // places. Both are saved before the program ends, so that the next start finds the new place.
    settings().PhotosFolder = PhotosFolderOf(settings().DBFolder);
    SaveSettings();
    MsgBox(moved.text + u"\nΤο πρόγραμμα θα τερματιστεί· ανοίξτε το ξανά για να συνεχίσετε από τη νέα θέση."_s,
           MsgIcon::Information, MsgButtons::Ok, title);
    AppExit(0);
}

void OptionsDialog::cmdResetWeb_Click()
{
    const QString title = u"Αρχικοποίηση βάσης"_s;
    if (MsgBox(u"Προσοχή.\n"
               "Αυτή η ενέργεια θα σημάνει όλα τα αντικείμενα (είδη, διαθέσεις, περιοχές, ακίνητα)\n"
               "που έχετε καταχωρήσει στο πρόγραμμα ως \"μη δημοσιευμένα\".\n"
               "Πριν εκτελέσετε αυτή την ενέργεια, συμβουλευτείτε τον διαχειριστή του web site σας.\n"
               "Θέλετε να αρχιποποιήσετε την βάση σας τώρα;"_s,
               MsgIcon::Question, MsgButtons::YesNo, title)
        != MsgResult::Yes)
        return;
    // Tested after the confirmation, immediately before the work starts. Either of these two
    // windows being loaded stops the reset with nothing changed.
    if (IsFormLoaded(u"frmEstate_List"_s) || IsFormLoaded(u"frmWEB_Publish"_s)) {
        MsgBox(u"Πριν εκτελέσετε αυτή την ενέργεια, θα πρέπει να κλείσετε οποιαδήποτε φόρμα του\n"
               "προγράμματος έχετε ανοίξει και είναι σχετική με ακίνητα όπως π.χ. τον κατάλογο\n"
               "ακινήτων ή την φόρμα δημοσίευσης.\n"
               "Η ενέργεια δεν θα ολοκληρωθεί."_s,
               MsgIcon::Information, MsgButtons::Ok, title);
        return;
    }
    // Only database errors are turned into a message here; other exceptions pass on to the caller.
    // The success message is reached only when the reset has returned normally.
    try {
        ResetWebPostStates();
    } catch (const DatabaseError& e) {
        MsgBox(DescribeForUser(e), MsgIcon::Critical, MsgButtons::Ok, title);
        return;
    }
    MsgBox(u"Η αρχικοποίηση της βάσης έγινε επιτυχώς."_s, MsgIcon::Information);
}

// Brings windows that are already open into line with the grid line setting. It reads settings(),
// so cmdOK_Click calls it after the new value has been taken over and saved.
void ApplyGridLines()
{
    const bool on = settings().Gridlines == 1;
    // The keys are in capitals because the object name is upper-cased before the lookup:
    // "frmEstate_List" is found as "FRMESTATE_LIST". The list names inside are passed to findChild
    // unchanged, so their case must match exactly.
    static const QHash<QString, QStringList> lists{{u"FRMCLIENT_LIST"_s, {u"List"_s}},
                                                   {u"FRMCLIENT_EDIT"_s, {u"estList"_s, u"reqList"_s}},
                                                   {u"FRMREQUEST_LIST"_s, {u"List"_s}},
                                                   {u"FRMESTATE_LIST"_s, {u"List"_s}},
                                                   {u"FRMCOWORK_LIST"_s, {u"List"_s}}};
    for (QWidget* window : WindowRegistry::Windows()) {
        const auto names = lists.constFind(window->objectName().toUpper());
        if (names == lists.constEnd())
            continue;
        // A name that matches no item view in the window is passed over, so a window need not
        // contain every list named for it.
        for (const QString& name : *names)
            if (auto* view = window->findChild<QAbstractItemView*>(name))
                ShowGridLines(view, on);
    }
}
