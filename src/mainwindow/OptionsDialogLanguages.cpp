// The languages page of the options dialog: which advertisement languages are installed.

#include "mainwindow/OptionsDialog.h"
#include "mainwindow/LanguageStore.h"

#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LanguageScripts.h"
#include "core/Settings.h"
#include "core/AppState.h"
#include "core/LanJournal.h"
#include "widgets/Progress.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lets the user choose the installed advertisement languages and carries the choice into the
// language list. One index ties the page together: box i, label i and kCodes[i] are the same
// language, so the order here must match the names in buildLanguagesPage. LoadLanguages ticks the
// boxes from LangList(), chkLanguage_Click asks about each change but stores nothing, and
// SaveLanguages compares boxes with list and installs, updates or uninstalls. Index 8, "UD", is
// the custom language and has a text box instead of a label.
const QString kCodes[9] = {u"GR"_s, u"UK"_s, u"IT"_s, u"ES"_s, u"FR"_s, u"DE"_s, u"AN"_s, u"RU"_s, u"UD"_s};

// Positions in LangList() count from 1, as the loop in LoadLanguages shows, so an index of 1 or
// more means the code is in the list.
bool IsLanguageInstalled(const QString& code)
{
    return LangList().GetIndex(code) > 0;
}

} // namespace

void OptionsDialog::buildLanguagesPage(QWidget* page)
{
    auto* layout = new QGridLayout(page);
    auto* heading = new QLabel(u"Επιλέξτε τις γλώσσες που θέλετε να εγκαταστήσετε για την εμφάνιση αγγελιών στο Web. "_s, page);
    heading->setWordWrap(true);
    layout->addWidget(heading, 0, 0, 1, 4);
    const QString names[8] = {u"Ελληνικά"_s, u"Αγγλικά"_s, u"Ιταλικά"_s, u"Ισπανικά"_s,
                              u"Γαλλικά"_s,  u"Γερμανικά"_s, u"Ολλανδικά"_s, u"Ρώσικα"_s};
    // Row 0 holds the heading, so box i sits in row i + 1. lblLang has only eight entries, so the
    // ninth box gets no label; its text box and font list go into row 9 below.
    for (int i = 0; i < 9; ++i) {
        chkLanguage[i] = new QCheckBox(page);
        chkLanguage[i]->setObjectName(u"chkLanguage(%1)"_s.arg(i));
        chkLanguage[i]->setProperty("Tag", kCodes[i]);
        layout->addWidget(chkLanguage[i], i + 1, 0);
        if (i < 8) {
            lblLang[i] = new QLabel(names[i], page);
            lblLang[i]->setObjectName(u"lblLang(%1)"_s.arg(i));
            layout->addWidget(lblLang[i], i + 1, 1, 1, 3);
            // The box has no text of its own: its language is the caption beside it.
            chkLanguage[i]->setAccessibleName(names[i]);
            lblLang[i]->setBuddy(chkLanguage[i]);
        }
    }
    // Greek is always installed.
    chkLanguage[0]->setChecked(true);
    chkLanguage[0]->setEnabled(false);

    txtCustomLanguage = new QLineEdit(page);
    txtCustomLanguage->setObjectName(u"txtCustomLanguage"_s);
    // Twenty characters limit what is typed; a stored name is shown whole.
    txtCustomLanguage->setValidator(new QRegularExpressionValidator(QRegularExpression(u".{0,20}"_s), txtCustomLanguage));
    txtCustomLanguage->setEnabled(false);
    cmbLangFont = new QComboBox(page);
    cmbLangFont->setObjectName(u"cmbLangFont"_s);
    cmbLangFont->setEnabled(false);
    // The ninth is the office's own language, named as its questions name it.
    chkLanguage[8]->setAccessibleName(u"Νέα Γλώσσα"_s);
    txtCustomLanguage->setAccessibleName(u"Νέα Γλώσσα"_s);
    layout->addWidget(txtCustomLanguage, 9, 1);
    layout->addWidget(new QLabel(u"Κωδικ."_s, page), 9, 2);
    layout->addWidget(cmbLangFont, 9, 3);
    layout->setRowStretch(10, 1);

    // Connected only after the Greek box was ticked above: m_loadingLanguages is false while the
    // page is built, so an earlier connection would have asked the user about that tick.
    for (int i = 0; i < 9; ++i)
        connect(chkLanguage[i], &QCheckBox::toggled, this, [this, i] { chkLanguage_Click(i); });
}

// Fills the page from the list and the settings. It only ticks boxes and never clears one, so it
// relies on boxes 1 to 8 starting unticked. On a LAN client everything ends up disabled.
void OptionsDialog::LoadLanguages()
{
    const bool lanClient = IsLanClient();
    cmbLangFont->clear();
    // The position in this list is the font number that is stored and later selected again, so
    // reordering the entries would change the meaning of saved values.
    cmbLangFont->addItems({u"Ελληνικά-Λατινικά"_s, u"Δυτική Ευρώπη"_s, u"Κεντρική Ευρώπη"_s, u"Κυριλλικά"_s});
    cmbLangFont->setCurrentIndex(0);
    cmbLangFont->setEnabled(!lanClient);
    for (QCheckBox* box : chkLanguage)
        box->setEnabled(!lanClient);

    // setChecked emits toggled, which runs chkLanguage_Click; the flag keeps it from asking about
    // languages that are already installed.
    m_loadingLanguages = true;
    // Starts at position 2 and box 1: the first list entry is passed over, and the Greek box was
    // already ticked when the page was built.
    for (int pos = 2; pos <= LangList().ListCount(); ++pos) {
        const QString key = LangList().List(pos)->Key;
        for (int i = 1; i < 9; ++i)
            if (kCodes[i] == key)
                chkLanguage[i]->setChecked(true);
    }
    // The loop over all boxes above may have enabled the Greek one again; it must stay locked.
    chkLanguage[0]->setEnabled(false);
    m_loadingLanguages = false;

    txtCustomLanguage->setText(settings().CustomLanguage);
    // Must follow the ticking: a ticked "UD" box made chkLanguage_Click enable both custom fields
    // even on a LAN client, and these two lines disable them there again.
    txtCustomLanguage->setEnabled(!lanClient);
    cmbLangFont->setEnabled(!lanClient);
    // The four entries have indexes 0 to 3. A larger stored number leaves the first entry
    // selected.
    if (settings().CustomLanguageFont <= 3)
        cmbLangFont->setCurrentIndex(settings().CustomLanguageFont);
}

// Runs after the box has already changed, so refusing means setting it back. Yes changes nothing
// in the list yet; that waits for SaveLanguages.
void OptionsDialog::chkLanguage_Click(int index)
{
    QCheckBox* box = chkLanguage[index];
    const bool ticked = box->isChecked();
    const bool custom = kCodes[index] == u"UD"_s;
    if (!m_loadingLanguages) {
        MsgResult answer;
        if (ticked) {
            // The custom language has no entry in lblLang, so index 8 must not reach the label
            // lookup.
            const QString name = custom ? u"Νέα Γλώσσα"_s : lblLang[index]->text();
            answer = MsgBox(u"Πρόκειται να ενεργοποιήσετε την γλώσσα \"%1\". Πριν εκτελέσετε αυτή την\n"
                            "ενέργεια θα πρέπει να επικοινωνήσετε με τον διαχειριστή του web site σας και\n"
                            "να τον ενημερώσετε για την προσθήκη της γλώσσας.\n"
                            "Θέλετε να συνεχίσετε;"_s.arg(name),
                            MsgIcon::Question, MsgButtons::YesNo, u"Εγκατάσταση γλώσσας"_s, MsgKind::Harmless);
        } else {
            const QString name = custom ? txtCustomLanguage->text() : lblLang[index]->text();
            answer = MsgBox(u"Πρόκειται να απενεργοποιήσετε την γλώσσα \"%1\".\n"
                            "Αν συνεχίσετε, όλα τα στοιχεία του προγράμματος που αφορούν αυτή την γλώσσα,\n"
                            "όπως ονόματα τοποθεσιών, ονόματα ειδών ακινήτων, διαθέσεις, αγγελίες κ.λ.π.\n"
                            "θα διαγραφούν οριστικά.\n"
                            "Πριν εκτελέσετε αυτή την ενέργεια, θα πρέπει να συμβουλευτείτε τον διαχειριστή του\n"
                            "Web site σας."_s.arg(name),
                            MsgIcon::Question, MsgButtons::YesNo, u"Απεγκατάσταση Γλώσσας"_s);
        }
        if (answer == MsgResult::No) {
            // Setting the box back emits toggled again and re-enters this method; with the flag
            // set, that inner call asks nothing.
            m_loadingLanguages = true;
            box->setChecked(!ticked);
            m_loadingLanguages = false;
        }
    }
    if (custom) {
        // Reads the box again because ticked is out of date after a refusal: ticking "UD" and
        // answering No leaves ticked true but the box clear, and the fields must then be disabled.
        txtCustomLanguage->setEnabled(box->isChecked());
        cmbLangFont->setEnabled(box->isChecked());
    }
}

// Handles each language by box and list: ticked and absent is added, ticked and present is updated
// only for "UD", clear and present is uninstalled, clear and absent is left alone. Greek, index 0,
// is never touched.
void OptionsDialog::SaveLanguages()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The loop reports steps 1 to 8, so the last language reaches the maximum.
    int maxValue = 8;
    ShowProgress(u"Αποθήκευση Αλλαγών Γλώσσας"_s, u"Παρακαλώ περιμένετε ..."_s, maxValue, false);
    bool installed = false;
    try {
        for (int i = 1; i < 9; ++i) {
            const QString code = kCodes[i];
            const bool custom = code == u"UD"_s;
            if (chkLanguage[i]->isChecked()) {
                if (!IsLanguageInstalled(code)) {
                    auto item = LangItemPtr::create();
                    item->Key = code;
                    item->LangName = custom ? txtCustomLanguage->text() : lblLang[i]->text();
                    // The custom language takes the font number from its position in the combo
                    // box, 0 to 3; the others get theirs from their code.
                    item->LangFont = quint8(custom ? cmbLangFont->currentIndex() : GetLangFontClass(code));
                    LangList().AddItem(item);
                    installed = true;
                } else if (custom) {
                    // An installed custom language is written on every save, since its name or
                    // font may have been edited without touching the box. This does not count as a
                    // new installation.
                    const LangItemPtr item = LangList().List(code);
                    item->LangName = txtCustomLanguage->text();
                    item->LangFont = quint8(cmbLangFont->currentIndex());
                    LangList().UpdateItem(code);
                }
            } else if (IsLanguageInstalled(code)) {
                LanguageStore::Uninstall(code);
            }
            // Only after the language's transaction has ended may the progress window let events in.
            UpdateProgress(i, QString());
        }
    } catch (const DatabaseError& e) {
        // The first database error ends the loop, so later languages are not tried. Progress
        // window and wait cursor go before the message appears, and the return skips the
        // installation notice even if an earlier language was added.
        CloseProgress();
        QApplication::restoreOverrideCursor();
        LangList().InitLanguages();
        TellDatabaseError(QString(), e, MsgIcon::Critical);
        return;
    }
    CloseProgress();
    // Override cursors stack in Qt, so the one set at the start needs exactly one restore on each
    // way out.
    QApplication::restoreOverrideCursor();
    if (installed)
        MsgBox(u"Έχετε εγκαταστήσει μία ή περισσότερες νέες γλώσσες. Για να μπορέσετε να\n"
               "δημοσιεύσετε τις αγγελίες σας στο web, θα πρέπει πρώτα να ενημερώσετε όλα τα\n"
               "παρακάτω στοιχεία που έχετε καταχωρήσει στο πρόγραμμα, με την αντίστοιχη\n"
               "μετάφρασή τους για κάθε νέα γλώσσα που εγκαταστήσατε.\n"
               "Τα στοιχεία αυτά είναι:\n"
               "\n"
               "- Τοποθεσίες\n"
               "- Διαθέσεις\n"
               "- Είδη ακινήτων\n"
               "- Χαρακτηριστικά ειδών ακινήτων\n"
               "- Αγγελίες ακινήτων\n"
               "\n"
               "Για να δείτε συνοπτικά τα παραπάνω στοιχεία (εκτός από τις αγγελίες) και να\n"
               "μπορέσετε να εισάγετε την μετάφρασή τους, επιλέξτε \"Βοηθήματα - Μεταφράσεις\n"
               "Αντικειμένων\" από το κεντρικό μενού του προγράμματος."_s,
               MsgIcon::Information, MsgButtons::Ok, u"Εγκατάσταση Νέων Γλωσσών"_s);
}
