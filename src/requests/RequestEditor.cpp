/*
 * Shows one request in a window of two pages, its data and its advertisement, and stores it when
 * the user asks. Edit calls Fill and then runs the window until it is closed. Fill makes a Request
 * object, loads it and copies it into the controls; CopyControlsToRequest goes the other way, at
 * the start of a save. Between the two the controls hold what the user typed while the object
 * still holds the state last loaded or stored, and the publishing buttons are judged by the
 * object. Publishing itself goes out through a hook, which the window works without.
 */
#include "requests/RequestEditor.h"
#include "platform/desktop/ReadableColours.h"
#include "requests/Request.h"
#include "requests/RequestEditorHooks.h"
#include "adverts/Advert.h"
#include "catalogues/EstateScopes.h"
#include "catalogues/EstateScopesDialog.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/LocationPicker.h"
#include "core/DialogInput.h"
#include "core/User.h"
#include "filter/PricePair.h"
#include "parties/PartyBox.h"
#include "parties/PartyHooks.h"
#include "core/RecordSave.h"
#include "platform/desktop/AppServices.h"
#include "platform/basics/Dates.h"
#include "platform/desktop/MsgBox.h"
#include "types/EstateTypes.h"
#include "widgets/NumericBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace RecordForm;

namespace {

QLabel* Or()
{
    auto* l = new QLabel(u"ή"_s);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

const QString& PublishTip()
{
    // Static because the text is returned by reference and has to outlive the call.
    static const QString tip = u"Δημοσίευση ζήτησης στο web"_s;
    return tip;
}

} // namespace

// Builds the controls once, without a request: rItem is still empty here, and Fill supplies the
// values.
RequestEditor::RequestEditor(QWidget* parent) : RecordDialog(u"frmRequest_edit"_s, parent)
{
    setFont(QFont(font().family(), 8));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 0);

    TabStrip = new QTabWidget(this);
    TabStrip->setObjectName(u"TabStrip"_s);

    // The request's data.
    auto* data = new QWidget;
    data->setObjectName(u"picTab(0)"_s);
    auto* grid = new QGridLayout(data);
    // The grid has six columns: captions in 0 and 3, boxes in 1 and 4, which share the spare
    // width, and the euro sign in 2. Controls that span five columns from column 1 reach the right
    // edge.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setVerticalSpacing(4);
    txtCode = Box(data, "txtCode", 10);
    chkAutoCode = new QCheckBox(u"Αυτόματη δημιουργία"_s, data);
    chkAutoCode->setObjectName(u"chkAutoCode"_s);
    chkAutoCode->setChecked(true);
    txtClient = new ClientBox(data);
    txtClient->setObjectName(u"txtClient"_s);
    cmbScope = new EstateScopes(data);
    cmbScope->setObjectName(u"cmbScope"_s);
    grid->addWidget(Caption(u"Αρ. Μητρώου"_s), 0, 0);
    grid->addWidget(txtCode, 0, 1);
    grid->addWidget(chkAutoCode, 0, 3, 1, 3);
    grid->addWidget(Caption(u"Πελάτης"_s, true), 1, 0);
    grid->addWidget(txtClient, 1, 1, 1, 5);
    grid->addWidget(Caption(u"Σκοπός"_s), 2, 0);
    grid->addWidget(cmbScope, 2, 1);
    // Types take rows 3 to 5 and locations rows 6 to 8: for i = 2 the rows are 5 and 8. The areas
    // follow in row 9, so a further slot would mean moving all the rows below.
    for (int i = 0; i < 3; ++i) {
        cmbType[i] = new EstateTypes(data);
        cmbType[i]->setObjectName(u"cmbType(%1)"_s.arg(i));
        txtLoc[i] = new QLineEdit(data);
        txtLoc[i]->setObjectName(u"txtLoc(%1)"_s.arg(i));
        txtLoc[i]->setReadOnly(true);
        // The tool-tip colour tells that the box is filled by its button, not by typing.
        SetBoxBackground(txtLoc[i], txtLoc[i]->palette().color(QPalette::ToolTipBase));
        // The Tag holds the chosen location's id as text, "0" for none. It is what gets saved; the
        // visible path is for reading only.
        txtLoc[i]->setProperty("Tag", u"0"_s);
        // A read-only box takes no typing, so eventFilter gives it a double click, the space bar
        // and Delete.
        txtLoc[i]->installEventFilter(this);
        cmdSelectLoc[i] = new QToolButton(data);
        cmdSelectLoc[i]->setObjectName(u"cmdSelectLoc(%1)"_s.arg(i));
        cmdSelectLoc[i]->setText(u"..."_s);
        cmdSelectLoc[i]->setToolTip(u"Επιλογή τοποθεσίας"_s);
        auto* loc = new QHBoxLayout;
        loc->setSpacing(1);
        loc->addWidget(txtLoc[i], 1);
        loc->addWidget(cmdSelectLoc[i]);
        // Whole rows: a type's category and a location's path read in full.
        grid->addWidget(i == 0 ? Caption(u"Τύπος"_s) : Or(), 3 + i, 0);
        grid->addWidget(cmbType[i], 3 + i, 1, 1, 5);
        grid->addWidget(i == 0 ? Caption(u"Τοποθεσία"_s) : Or(), 6 + i, 0);
        grid->addLayout(loc, 6 + i, 1, 1, 5);
        // The second and third are captioned "ή" alone: a screen reader says which they are.
        if (i > 0) {
            // The name goes to the line edit inside the type box, where there is one, since that
            // is the part that takes the keys.
            if (auto* type = cmbType[i]->findChild<QLineEdit*>())
                type->setAccessibleName(u"Τύπος %1"_s.arg(i + 1));
            txtLoc[i]->setAccessibleName(u"Τοποθεσία %1"_s.arg(i + 1));
        }
        connect(cmdSelectLoc[i], &QToolButton::clicked, this, [this, i] { SelectLocation(i); });
        // Keeps the end of a path longer than the box in view, whoever sets the text.
        connect(txtLoc[i], &QLineEdit::textChanged, this,
                [this, i](const QString& text) { txtLoc[i]->setCursorPosition(int(text.size())); });
    }
    // Index 0 is the lower area and the euro price, index 1 the upper area and the drachma price.
    for (int i = 0; i < 2; ++i) {
        nmSM[i] = new NumericBox(data);
        nmSM[i]->setObjectName(u"nmSM(%1)"_s.arg(i));
        nmSM[i]->setFieldType(NumericBox::DecimalNumber);
        nmPrice[i] = new NumericBox(data);
        nmPrice[i]->setObjectName(u"nmPrice(%1)"_s.arg(i));
        nmPrice[i]->setFieldType(i == 0 ? NumericBox::Currency : NumericBox::WholeNumber);
        // Grouped as the estate editor shows prices.
        nmPrice[i]->setThousandSep(true);
        nmPrice[i]->setAlignment(Qt::AlignRight);
        // Tied to keys and not to changes of value: a box filled by the program sends no key, so
        // the two prices do not keep converting each other back and forth.
        connect(nmPrice[i], &NumericBox::KeyUp, this, [this, i](int&, int&) {
            // Only the euro amount is kept; the drachmas are there to type and read old prices.
            if (i == 0)
                ShowDrachmas();
            else
                nmPrice[0]->setNumber(PricePair::Euros(nmPrice[1]->Number().toDouble()));
        });
    }
    grid->addWidget(Caption(u"Τ.μ. από"_s), 9, 0);
    grid->addWidget(nmSM[0], 9, 1);
    grid->addWidget(Caption(u"έως"_s), 9, 3);
    grid->addWidget(nmSM[1], 9, 4);
    grid->addWidget(Caption(u"Τιμή"_s), 10, 0);
    grid->addWidget(nmPrice[0], 10, 1);
    grid->addWidget(new QLabel(u"€"_s), 10, 2);
    grid->addWidget(Caption(u"Δρχ"_s), 10, 3);
    grid->addWidget(nmPrice[1], 10, 4);
    dtInDate = new QDateEdit(data);
    dtInDate->setObjectName(u"dtInDate"_s);
    dtInDate->setCalendarPopup(true);
    KeepCalendarReadable(dtInDate->calendarWidget());
    dtInDate->setDisplayFormat(ShortDateFormat());
    chkDone = new QCheckBox(u"Ολοκληρώθηκε"_s, data);
    chkDone->setObjectName(u"chkDone"_s);
    grid->addWidget(Caption(u"Ημερομηνία καταχώρησης"_s), 11, 0);
    grid->addWidget(dtInDate, 11, 1);
    grid->addWidget(chkDone, 11, 3, 1, 3);
    auto* frNotes = new QGroupBox(u"Σημειώσεις"_s, data);
    auto* notes = new QVBoxLayout(frNotes);
    txtNotes = new QPlainTextEdit(frNotes);
    txtNotes->setObjectName(u"txtNotes"_s);
    txtNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notes->addWidget(txtNotes);
    grid->addWidget(frNotes, 12, 0, 1, 6);
    // The notes row takes all the spare height, so it is also the one that shrinks in a low
    // window.
    grid->setRowStretch(12, 1);
    TabStrip->addTab(data, u"Στοιχεία ζήτησης"_s);

    // The advertisement, one box per installed language.
    auto* advert = new QWidget;
    advert->setObjectName(u"picTab(1)"_s);
    auto* advPage = new QVBoxLayout(advert);
    picAdv = new QScrollArea(advert);
    picAdv->setObjectName(u"picAdv"_s);
    // The boxes follow the width of the page, so a horizontal bar is not needed.
    picAdv->setWidgetResizable(true);
    picAdv->setFrameShape(QFrame::NoFrame);
    picAdv->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    picAdv->verticalScrollBar()->setObjectName(u"VScroll"_s);
    auto* stack = new QWidget;
    // Kept as a member because BuildAdvertBoxes fills it each time a request is shown.
    m_advLayout = new QVBoxLayout(stack);
    m_advLayout->setContentsMargins(0, 0, 0, 0);
    m_advLayout->setSpacing(0);
    picAdv->setWidget(stack);
    advPage->addWidget(picAdv, 1);
    cmdPublish = Button(advert, "cmdPublish", u"Δημοσίευση αγγελίας"_s, PublishTip());
    cmdRemove = Button(advert, "cmdRemove", u"Κατάργηση αγγελίας"_s, PublishTip());
    advPage->addLayout(ButtonRow({cmdPublish, cmdRemove}));
    TabStrip->addTab(advert, u"Αγγελία ζήτησης"_s);
    TabStrip->tabBar()->setTabData(0, u"data"_s);
    TabStrip->tabBar()->setTabData(1, u"advert"_s);
    top->addWidget(TabStrip, 1);

    cmdSave = Button(this, "cmdSave", u"&Αποθήκευση"_s, u"Αποθήκευση ζήτησης"_s);
    cmdClose = Button(this, "cmdClose", u"&Κλείσιμο"_s, u"Κλείσιμο"_s);
    top->addLayout(ButtonRow({cmdSave, cmdClose}));
    sBar = new QStatusBar(this);
    sBar->setObjectName(u"sBar"_s);
    sBar->setSizeGripEnabled(false);
    top->addWidget(sBar);

    // The list has to be there before Fill picks the request's entry in it.
    cmbScope->LoadScopes(false);
    connect(cmbScope, &EstateScopes::ButtonPressed, this, [this] { EstateScopesDialog(this).exec(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { Save(); });
    // The same way out as the Escape key, which also ends in reject.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdPublish, &QPushButton::clicked, this, [this] { PostAdvert(false); });
    connect(cmdRemove, &QPushButton::clicked, this, [this] { PostAdvert(true); });
    // The advertisement boxes are made later, by language, and keep their Enter for new lines.
    EnterMovesFocus(this, u"txtNotes"_s);
    HoldWholeTexts(this);

    // No taller than a scaled screen leaves: the notes give up their room first.
    setFixedSize(FitScreen(this, QSize(twips(8700), twips(7095)).expandedTo(sizeHint())));
}

RequestEditor::~RequestEditor() = default;

void RequestEditor::Edit(qint32 reqID, qint32 clID)
{
    Fill(reqID, clID);
    exec();
}

// Also called a second time in the same window, when a conflict makes Save show the stored request
// again. The id is taken by value for that reason: Save passes the id of the very object that the
// next line replaces.
void RequestEditor::Fill(qint32 reqID, qint32 clID)
{
    rItem = std::make_unique<Request>();
    // Connected before the load, so that the signals Load sends arrive here.
    connect(rItem.get(), &Request::Changed, this, &RequestEditor::rItem_Changed);
    connect(rItem.get(), &Request::NewSaved, this, [this] {
        rItem_Changed();
        ShowCaption();
        MsgBox(u"Η νέα ζήτηση αποθηκεύτηκε επιτυχώς."_s, MsgIcon::Information);
    });
    // The client is preset for a new request alone; an existing one brings its own from the row.
    rItem->ID = reqID;
    if (reqID == 0)
        rItem->ClientID = clID;
    // Loads by the id just set. For a new request no row is found, and the object keeps its
    // defaults together with the preset client.
    rItem->Load(0);

    txtCode->setText(rItem->Code);
    chkAutoCode->setChecked(rItem->AutoSetCode != 0);
    // A request without a disposition shows the first of the list, and a save stores that one.
    cmbScope->setScopeID(rItem->ScopeID);
    txtClient->setID(rItem->ClientID);
    for (int i = 0; i < 3; ++i) {
        cmbType[i]->setTypeID(rItem->typeID(i));
        SetLocation(i, rItem->LocID(i));
    }
    nmSM[0]->setNumber(rItem->SMFrom);
    nmSM[1]->setNumber(rItem->SMTo);
    nmPrice[0]->setNumber(rItem->Price);
    ShowDrachmas();
    txtNotes->setPlainText(rItem->Notes);
    // The date is stored as text and may have come from a partner in another form. One that cannot
    // be read shows today's date, and the next save stores that.
    const QDate inDate = ParseUserDate(rItem->InDate);
    dtInDate->setDate(inDate.isValid() ? inDate : Now().date());
    chkDone->setChecked(rItem->IsDone != 0);
    BuildAdvertBoxes();

    // Follows the filling of the client box, from which the title takes the name.
    ShowCaption();
    TabStrip->setCurrentIndex(0);
    // The window opens with the keys in its first box, not on its page tabs.
    txtCode->setFocus();
    UpdateAdvertButtons();
    // Comes last, when the controls have their values, so that filling them does not count as the
    // user's change.
    MarkSaved();
}

void RequestEditor::ShowDrachmas()
{
    // The euro box is the source. Typing drachmas does not lead here, so the amount being typed is
    // not rewritten under the user's hands.
    nmPrice[1]->setText(PricePair::GroupedDrachmaText(double(PricePair::Drachmas(nmPrice[0]->Number().toDouble()))));
}

void RequestEditor::ShowCaption()
{
    // An id other than 0 means a stored request. The title is therefore set again after the first
    // save, which gives the request its id.
    QString caption = rItem->ID != 0 ? u"Επεξεργασία ζήτησης ακινήτου"_s : u"Προσθήκη ζήτησης ακινήτου"_s;
    if (rItem->ClientID > 0)
        caption += u" ("_s + txtClient->Text() + u')';
    setWindowTitle(caption);
}

void RequestEditor::BuildAdvertBoxes()
{
    // Boxes of an earlier Fill go first; deleting a widget also takes it out of its layout. The
    // lists are cleared with them, or they would keep pointers to deleted boxes and the next save
    // would read through them.
    qDeleteAll(lblAdv);
    qDeleteAll(txtAdv);
    lblAdv.clear();
    txtAdv.clear();
    const int count = LangList().ListCount();
    const auto addBox = [this](const QString& key) {
        auto* box = new QPlainTextEdit;
        // The size before the box is appended is its index, so the first one is named "txtAdv(0)".
        box->setObjectName(u"txtAdv(%1)"_s.arg(txtAdv.size()));
        // The language key, by which CopyControlsToRequest puts the text back under the right
        // language.
        box->setProperty("Tag", key);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setPlainText(rItem->Adv().Text(key));
        // Connected after the text is set, so that filling the box does not already refresh the
        // buttons.
        connect(box, &QPlainTextEdit::textChanged, this, &RequestEditor::UpdateAdvertButtons);
        txtAdv << box;
        return box;
    };
    if (count < 2) {
        // Greek alone: one box over the whole page, without its caption; named as its tab.
        QPlainTextEdit* box = addBox(u"GR"_s);
        box->setAccessibleName(u"Αγγελία ζήτησης"_s);
        m_advLayout->addWidget(box, 1);
        return;
    }
    // The language list counts from 1 and the object names from 0: language 2 gets "lblAdv(1)" and
    // "txtAdv(1)". The first place is treated as Greek, under the fixed key "GR".
    for (int p = 1; p <= count; ++p) {
        const LangItemPtr lang = LangList().List(p);
        auto* caption = new QLabel(p == 1 ? u" Ελληνικά"_s : u' ' + lang->LangName);
        caption->setObjectName(u"lblAdv(%1)"_s.arg(p - 1));
        caption->setTextFormat(Qt::PlainText);
        lblAdv << caption;
        QPlainTextEdit* box = addBox(p == 1 ? u"GR"_s : lang->Key);
        if (p > 1) {
            // Other languages may need a font of their own for their letters; the Greek box keeps
            // the window's font.
            QFont f = box->font();
            f.setFamily(lang->fontName());
            box->setFont(f);
        }
        // A fixed height lets many languages run past the page, where the scroll area takes over;
        // with few of them the stretch at the end keeps the boxes at the top.
        box->setFixedHeight(twips(1500));
        m_advLayout->addWidget(caption);
        m_advLayout->addWidget(box);
    }
    m_advLayout->addStretch(1);
}

void RequestEditor::CopyControlsToRequest()
{
    // After this the object differs from its snapshot wherever the user changed something, and
    // that is how Request::Save knows what to write. The drachma amount is not copied.
    Request& r = *rItem;
    r.AutoSetCode = chkAutoCode->isChecked() ? 1 : 0;
    r.Code = txtCode->text();
    r.ScopeID = cmbScope->ScopeID();
    r.ClientID = txtClient->ID();
    for (int i = 0; i < 3; ++i) {
        r.SetTypeID(i, cmbType[i]->typeID());
        // Back from text to number; an empty slot gives 0, the value the request uses for no
        // location.
        r.SetLocID(i, txtLoc[i]->property("Tag").toString().toInt());
    }
    r.SMFrom = nmSM[0]->Number().toFloat();
    r.SMTo = nmSM[1]->Number().toFloat();
    r.Price = nmPrice[0]->Number().toDouble();
    r.Notes = txtNotes->toPlainText();
    // Stored in the one stored form, whatever form the request came with.
    r.InDate = StoredDateText(dtInDate->date());
    r.IsDone = chkDone->isChecked() ? 1 : 0;
    for (QPlainTextEdit* box : std::as_const(txtAdv))
        r.Adv().SetText(box->property("Tag").toString(), box->toPlainText());
}

bool RequestEditor::Save()
{
    // Checked before anything is copied, so that a refused save leaves the object in its stored
    // state.
    if (txtClient->ID() == 0) {
        MsgBox(u"Δεν μπορείτε να αποθηκεύσετε την ζήτηση αν δεν ορίσετε το\nόνομα του ενδιαφερόμενου."_s,
               MsgIcon::Warning, MsgButtons::Ok, windowTitle());
        return false;
    }
    CopyControlsToRequest();
    // An empty code with the automatic code ticked is saved even when nothing else changed.
    const bool force = txtCode->text().isEmpty() && chkAutoCode->isChecked();
    // Another station's changes since the load are overwritten only when the user says so; else the
    // stored request is shown again, or the window stays as typed.
    bool reloaded = false;
    // The functions reach the request through `this` and not through a pointer of their own,
    // because Fill puts a new object into rItem. `reloaded` tells the code below that the false
    // answer means a fresh display and not a failed save.
    if (SaveAskingOnConflict([this, force] { return rItem->Save(force); }, rItem->OverwriteVersion, [this, &reloaded] {
            reloaded = true;
            Fill(rItem->ID, 0);
        })) {
        MarkSaved();
        return true;
    }
    // The window keeps what the user typed, so that the save can be tried again. A save the user
    // called off at the conflict question failed at nothing: it leaves no error to tell.
    if (!reloaded && !rItem->LastError.isEmpty())
        MsgBox(u"Η ζήτηση δεν αποθηκεύτηκε.\n"_s + rItem->LastError, MsgIcon::Warning, MsgButtons::Ok, windowTitle());
    return false;
}

bool RequestEditor::SaveBeforeClose()
{
    // Closing saves by the same rules as the button, so a missing client or a failed save answers
    // false here too.
    return Save();
}

void RequestEditor::rItem_Changed()
{
    // An automatic code comes into being during the save, so the box has to be filled from the
    // object again.
    txtCode->setText(rItem->Code);
    UpdateAdvertButtons();
}

void RequestEditor::UpdateAdvertButtons()
{
    // Nothing has been loaded before the first Fill, and there is no state to judge.
    if (!rItem)
        return;
    // Without the hook nobody would carry out the order, so both buttons stay off.
    const bool linked = bool(RequestEditorHooks::Get().postRequest);
    const bool may = linked && CurrentUser.CanPublish;
    const Advert& adv = rItem->Adv();
    // The objects take the window's values only when saving: the rule judges the last stored state.
    cmdPublish->setEnabled(may && adv.PostAction != PostState::None && rItem->ID > 0 && !rItem->IsDirty() && !adv.IsDirty());
    // Withdrawing sends no text, so unsaved edits do not stand in its way as they do for
    // publishing.
    cmdRemove->setEnabled(may && IsPostOnSite(adv.PostAction));
    cmdPublish->setToolTip(PublishTip());
    cmdRemove->setToolTip(PublishTip());
}

void RequestEditor::PostAdvert(bool withdraw)
{
    // Publishing is the publisher's right, whoever enabled the button.
    if (!RequestEditorHooks::Get().postRequest || !CurrentUser.CanPublish || rItem->ID <= 0)
        return;
    // The hook gets the id and not the object, so what the window holds unsaved does not reach it.
    RequestEditorHooks::Get().postRequest(rItem->ID, withdraw);
}

void RequestEditor::SelectLocation(int Index)
{
    // The chooser opens with the present location as its starting point, or with 0 for an empty
    // slot.
    const qint32 current = txtLoc[Index]->property("Tag").toString().toInt();
    SetLocation(Index, LocationPicker::SelectLocation(current, this));
    txtLoc[Index]->setFocus();
    txtLoc[Index]->setCursorPosition(int(txtLoc[Index]->text().size()));
}

void RequestEditor::SetLocation(int Index, qint32 id)
{
    // The id and the visible path change together here; Fill, the chooser and the Delete key all
    // come this way, so the two cannot drift apart. An id of 0 empties both.
    txtLoc[Index]->setProperty("Tag", QString::number(id));
    txtLoc[Index]->setText(id > 0 ? LocList().FullPath(id, u"GR"_s) : QString());
}

// A handled event answers true and goes no further; whatever is not handled here passes on to the
// base class.
bool RequestEditor::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 3; ++i) {
        if (watched != txtLoc[i])
            continue;
        if (event->type() == QEvent::MouseButtonDblClick) {
            SelectLocation(i);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space) {
                SelectLocation(i);
                return true;
            }
            if (key == Qt::Key_Delete) {
                // Empties this slot alone: clearing the first of three leaves the second and third
                // in their places.
                SetLocation(i, 0);
                return true;
            }
        }
    }
    return RecordDialog::eventFilter(watched, event);
}

void EditRequest(qint32& reqID, qint32& clID)
{
    // The window lives on the stack, since Edit returns only after it is closed. Both ids are
    // passed on by value, so the caller's variables keep what they held.
    RequestEditor editor(QApplication::activeWindow());
    editor.Edit(reqID, clID);
}
