// The pages of the estate editor and what they do while the window is open: the advertisement's
// keywords fed from the data controls, the question before a stored estate's type changes, the
// rental terms shown for rentals only, the drachma mirrors, the price per square metre, the
// toolbar of the advertisement, picture and history pages, and page switching.

#include "estates/EstateEditor.h"
#include "platform/desktop/ReadableColours.h"
#include "estates/Estate.h"
#include "estates/EstateEditorHooks.h"
#include "adverts/EstateAdvertise.h"
#include "catalogues/EstateLocations.h"
#include "catalogues/EstateScopes.h"
#include "catalogues/EstateScopesDialog.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "core/Icons.h"
#include "filter/PricePair.h"
#include "images/Image.h"
#include "images/ImageStrip.h"
#include "parties/PartyBox.h"
#include "parties/PartyHooks.h"
#include "platform/desktop/AppServices.h"
#include "platform/basics/Dates.h"
#include "platform/desktop/MsgBox.h"
#include "records/RecordListWindow.h"
#include "types/EstateFields.h"
#include "types/EstateTypes.h"
#include "widgets/NumericBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace RecordForm;

namespace {

// The captions of disposition, type, area, location and asking price.
QLabel* MarkedCaption(const QString& text)
{
    QLabel* label = Caption(text);
    MarkCaption(label, QColor(0x80, 0x00, 0x00));
    return label;
}

QLabel* Unit(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(u"lblUnit"_s);
    return label;
}

// A box made without a parent gets one when its row joins the grid of a frame. DataPage passes its
// frame all the same, because there the order of making sets the order of Tab.
NumericBox* Number(const char* name, int kind, bool thousands = false, QWidget* parent = nullptr)
{
    auto* box = new NumericBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFieldType(kind);
    box->setThousandSep(thousands);
    box->setAlignment(Qt::AlignRight);
    return box;
}

QDateEdit* DatePicker(const char* name, QWidget* parent = nullptr)
{
    auto* date = new QDateEdit(parent);
    date->setObjectName(QString::fromLatin1(name));
    date->setCalendarPopup(true);
    // Has to follow setCalendarPopup(true): until the popup is on, calendarWidget() returns null.
    KeepCalendarReadable(date->calendarWidget());
    date->setDisplayFormat(ShortDateFormat());
    return date;
}

// A page of the tab strip: borderless, outside the tab order, tagged with its tab's key; the first
// of its controls takes the room left by the others.
// Made inside the pages' stack from the start: a page moved there whole would have every one of its
// controls take the editor's font and colours a second time.
QWidget* Page(QWidget* pages, const char* key, std::initializer_list<QWidget*> controls = {}, const QMargins& margins = {})
{
    auto* page = new QWidget(pages);
    page->setObjectName(u"picTab"_s);
    page->setProperty("key", QString::fromLatin1(key));
    page->setFocusPolicy(Qt::NoFocus);
    // A page made without controls gets no layout here, because DataPage and OtherPage install
    // their own and a widget holds just one.
    if (controls.size() > 0) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(margins);
        // The first control gets stretch 1 and those after it 0: on the advertisement page Notice
        // grows with the window while the warning keeps its own height.
        int stretch = 1;
        for (QWidget* control : controls) {
            layout->addWidget(control, stretch);
            stretch = 0;
        }
    }
    return page;
}

// A row of boxes with their units, e.g. "[euro] € [drachma] Δρχ".
QHBoxLayout* Pair(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (QWidget* w : widgets)
        row->addWidget(w);
    // The stretch at the end takes the spare width, so the boxes stay together at the left.
    row->addStretch();
    return row;
}

} // namespace

// Makes the controls first and places them afterwards, since the two orders serve different ends:
// making sets the order of Tab, placing sets the rows. The page returned has no shown function and
// no tools, so TabSwitch hides the tool bar for it.
EstateEditor::EditorPage EstateEditor::DataPage()
{
    QWidget* page = Page(Pages, "data");
    auto* frData = new QWidget(page);
    frData->setObjectName(u"frData"_s);
    auto* grid = new QGridLayout(frData);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);

    // Tab and Enter go from control to control in the order they are made here, which is the
    // order the form reads in: each is made inside the frame, row by row.
    txtCode = Box(frData, "txtCode", 10);
    chkAutoCode = new QCheckBox(u"Αυτόματη δημιουργία Α.Μ."_s, frData);
    chkAutoCode->setObjectName(u"chkAutoCode"_s);
    txtOwner = new ClientBox(frData);
    txtOwner->setObjectName(u"txtOwner"_s);
    txtClient = new ClientBox(frData);
    txtClient->setObjectName(u"txtClient"_s);
    txtCowork = new CoworkerBox(frData);
    txtCowork->setObjectName(u"txtCowork"_s);
    cmbScope = new EstateScopes(frData);
    cmbScope->setObjectName(u"cmbScope"_s);
    cmbType = new EstateTypes(frData);
    cmbType->setObjectName(u"cmbType"_s);
    nmSM = Number("nmSM", NumericBox::WholeNumber, false, frData);
    txtAddress = Box(frData, "txtAddress", 40);
    cmbLoc = new EstateLocations(frData);
    cmbLoc->setObjectName(u"cmbLoc"_s);
    cmbLoc->setMinimumHeight(twips(1100));
    nmPrice0 = Number("nmPrice0", NumericBox::Currency, true, frData);
    nmPrice1 = Number("nmPrice1", NumericBox::WholeNumber, true, frData);
    nmFinalPrice0 = Number("nmFinalPrice0", NumericBox::Currency, true, frData);
    nmFinalPrice1 = Number("nmFinalPrice1", NumericBox::WholeNumber, true, frData);
    txtSmPrice0 = new QLineEdit(frData);
    txtSmPrice0->setObjectName(u"txtSmPrice0"_s);
    txtSmPrice1 = new QLineEdit(frData);
    txtSmPrice1->setObjectName(u"txtSmPrice1"_s);
    // These two show what UpdateSmPrice works out. They can not be typed in or reached by Tab, and
    // they take the window's colour to look like text and not like a box to fill.
    for (QLineEdit* box : {txtSmPrice0, txtSmPrice1}) {
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->setAlignment(Qt::AlignRight);
        box->setBackgroundRole(QPalette::Window);
        SetBoxFace(box, QPalette::Window);
    }
    for (QLineEdit* box : std::initializer_list<QLineEdit*>{nmSM, nmPrice0, nmPrice1, nmFinalPrice0, nmFinalPrice1,
                                                            txtSmPrice0, txtSmPrice1})
        box->setFixedWidth(twips(1500));
    dtInDate = DatePicker("dtInDate", frData);
    cmbIsDone = new QComboBox(frData);
    cmbIsDone->setObjectName(u"cmbIsDone"_s);
    // The position of each item is the value stored in IsDone (0 open, 1 by the office, 2 by the
    // owner). Reordering them would change the meaning of stored estates, and a further item also
    // needs the upper bound in ShowEstate raised.
    cmbIsDone->addItems({u"Όχι"_s, u"από τον μεσίτη"_s, u"από τον ιδιοκτήτη"_s});
    lblDone = Caption(u"Ημ/νία ολοκ."_s);
    lblDone->setObjectName(u"lblDone"_s);
    dtDone = DatePicker("dtDone", frData);

    // Both helpers put a caption in column 0 and its control in column 1, then move row on; add
    // takes a row of several controls, addWidget a single one. Rows therefore appear in the order
    // of the calls.
    int row = 0;
    const auto add = [&](QLabel* caption, QLayout* layout) {
        grid->addWidget(caption, row, 0);
        grid->addLayout(layout, row++, 1);
    };
    const auto addWidget = [&](QLabel* caption, QWidget* widget) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(widget, row++, 1);
    };
    add(Caption(u"Αρ. Μητρώου"_s), Pair({txtCode, chkAutoCode}));
    addWidget(Caption(u"Ιδιοκτήτης"_s, true), txtOwner);
    addWidget(Caption(u"Τελικός πελάτης"_s), txtClient);
    addWidget(Caption(u"Από συνεργάτη"_s), txtCowork);
    addWidget(MarkedCaption(u"Διάθεση"_s), cmbScope);
    addWidget(MarkedCaption(u"Είδος"_s), cmbType);
    add(MarkedCaption(u"Τ.μ."_s), Pair({nmSM}));
    addWidget(Caption(u"Διεύθυνση"_s), txtAddress);
    QLabel* locCaption = MarkedCaption(u"Τοποθεσία"_s);
    // The caption leads to the list of places; a reader takes a list's name from the list alone.
    locCaption->setBuddy(cmbLoc->list());
    cmbLoc->list()->setAccessibleName(u"Τοποθεσία"_s);
    // Placed by hand because the list is several lines tall: the caption is kept at its top, where
    // the helpers would centre it.
    grid->addWidget(locCaption, row, 0, Qt::AlignTop);
    grid->addWidget(cmbLoc, row++, 1);
    add(MarkedCaption(u"Τιμή διάθεσης"_s), Pair({nmPrice0, Unit(u"€"_s), nmPrice1, Unit(u"Δρχ"_s)}));
    add(Caption(u"Τελική τιμή"_s), Pair({nmFinalPrice0, Unit(u"€"_s), nmFinalPrice1, Unit(u"Δρχ"_s)}));
    add(Caption(u"Τιμή / Τ.μ."_s), Pair({txtSmPrice0, Unit(u"€"_s), txtSmPrice1, Unit(u"Δρχ"_s)}));
    add(Caption(u"Ημ/νία καταχ."_s), Pair({dtInDate}));
    add(Caption(u"Ολοκληρώθηκε"_s), Pair({cmbIsDone, lblDone, dtDone}));
    grid->setColumnStretch(1, 1);

    Fields = new EstateFields(page);
    Fields->setObjectName(u"Fields"_s);
    // A text field's box with its caption.
    Fields->setMinimumWidth(twips(5000));
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    // Equal stretches above and below keep the form in the middle when the page is taller than the
    // form needs.
    left->addStretch(1);
    left->addWidget(frData);
    left->addStretch(1);
    // Form and type fields share the width 3 to 2, as far as the minimum width of Fields allows.
    layout->addLayout(left, 3);
    layout->addSpacing(8);
    layout->addWidget(Fields, 2);
    return {page, txtCode};
}

// Two grids share the page: the lawyers and dates above, and frTerms with the rental terms below.
// ScopeSelected hides or shows that group as a whole, so a control that belongs to rentals alone
// should be placed inside it.
EstateEditor::EditorPage EstateEditor::OtherPage()
{
    QWidget* page = Page(Pages, "other");
    auto* frOther = new QWidget(page);
    frOther->setObjectName(u"frOther"_s);
    auto* form = new QGridLayout(frOther);
    form->setContentsMargins(0, 0, 0, 0);
    txtOwnerLowyer = new CoworkerBox(frOther);
    txtOwnerLowyer->setObjectName(u"txtOwnerLowyer"_s);
    txtClientLowyer = new CoworkerBox(frOther);
    txtClientLowyer->setObjectName(u"txtClientLowyer"_s);
    txtNotary = new CoworkerBox(frOther);
    txtNotary->setObjectName(u"txtNotary"_s);
    txtDeadLine = Box(frOther, "txtDeadLine", 20);
    txtDeadLine->setToolTip(u"Ημερομηνία λήξης εντολής"_s);
    txtBriefing = Box(frOther, "txtBriefing", 20);
    txtBriefing->setToolTip(u"Τελευταία ενημέρωση του ιδιοκτήτη για την κατάσταση του ακινήτου"_s);
    int row = 0;
    for (auto [caption, widget] : {std::pair<QString, QWidget*>{u"Δικ. ιδιοκτήτη"_s, txtOwnerLowyer},
                                   {u"Δικ. πελάτη"_s, txtClientLowyer}, {u"Συμβ/φος"_s, txtNotary},
                                   {u"Ημ/νία λήξης εντολής"_s, txtDeadLine},
                                   {u"Τελευταία ενημ. ιδιοκ."_s, txtBriefing}}) {
        form->addWidget(Caption(caption), row, 0);
        form->addWidget(widget, row++, 1);
    }
    txtDeadLine->setMaximumWidth(twips(2400));
    txtBriefing->setMaximumWidth(twips(2400));

    frTerms = new QGroupBox(u"Όροι μίσθωσης (μόνο για ενοικίαση)"_s, frOther);
    frTerms->setObjectName(u"frTerms"_s);
    auto* terms = new QGridLayout(frTerms);
    // Made without a parent: the box goes to frTerms when its row is added to the grid there.
    nmGuaranty = Number("nmGuaranty", NumericBox::Currency, true);
    nmStamp = Number("nmStamp", NumericBox::DecimalNumber);
    cmbIncType = new QComboBox(frTerms);
    cmbIncType->setObjectName(u"cmbIncType"_s);
    // The position is the value stored in IncType. ConnectPages shows the rate box and its percent
    // sign at 0 alone, so the percentage has to stay first.
    cmbIncType->addItems({u"ποσοστιαια"_s, u"τιμάριθμος"_s});
    nmIncrease = Number("nmIncrease", NumericBox::DecimalNumber);
    lblIncrease = Unit(u"%"_s);
    lblIncrease->setObjectName(u"lblIncrease"_s);
    nmIncRate = Number("nmIncRate", NumericBox::WholeNumber);
    chkIncStart = new QCheckBox(u"Διετία"_s, frTerms);
    chkIncStart->setObjectName(u"chkIncStart"_s);
    txtContract = new QLineEdit(frTerms);
    txtContract->setObjectName(u"txtContract"_s);
    txtTerms = new QPlainTextEdit(frTerms);
    txtTerms->setObjectName(u"txtTerms"_s);
    txtTerms->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character in the text.
    txtTerms->setTabChangesFocus(true);
    for (NumericBox* box : {nmGuaranty, nmStamp, nmIncrease})
        box->setFixedWidth(twips(1200));
    nmIncRate->setFixedWidth(twips(500));
    // The rate box stands between the two words of its caption.
    auto* lblEvery = new QLabel(u"ανά"_s);
    auto* lblYears = new QLabel(u"χρόνια"_s);
    // Counting starts again for the inner grid, which has rows of its own.
    row = 0;
    terms->addWidget(Caption(u"Εγγύηση"_s), row, 0);
    terms->addLayout(Pair({nmGuaranty, Unit(u"€"_s)}), row++, 1);
    terms->addWidget(Caption(u"Χαρτόσημο"_s), row, 0);
    terms->addLayout(Pair({nmStamp, Unit(u"%"_s)}), row++, 1);
    terms->addWidget(Caption(u"Αυξήσεις"_s), row, 0);
    terms->addLayout(Pair({cmbIncType, nmIncrease, lblIncrease, lblEvery, nmIncRate, lblYears, chkIncStart}), row++, 1);
    terms->addWidget(Caption(u"Διάρκεια συμφωνητικού"_s), row, 0);
    terms->addWidget(txtContract, row++, 1);
    terms->addWidget(Caption(u"Ειδικοί όροι"_s), row, 0, Qt::AlignTop);
    terms->addWidget(txtTerms, row++, 1);
    terms->setColumnStretch(1, 1);
    // By now row has counted the five rows of the terms (0 to 4) and stands at 5. The outer form
    // also has five rows above, so the group lands right below them. The two counts have to agree:
    // with a sixth row in the form alone, the group would be laid over it.
    form->addWidget(frTerms, row, 0, 1, 2);
    form->setRowStretch(row, 1);
    form->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frOther, 1);
    return {page, txtOwnerLowyer};
}

EstateEditor::EditorPage EstateEditor::NotesPage()
{
    txtNotes = new QPlainTextEdit;
    txtNotes->setObjectName(u"txtNotes"_s);
    // A page of one box has no caption: the box is named as its tab.
    txtNotes->setAccessibleName(u"Σημειώσεις"_s);
    txtNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return {Page(Pages, "notes", {txtNotes}, QMargins(0, twips(30), 0, 0)), txtNotes};
}

EstateEditor::EditorPage EstateEditor::AdvertPage()
{
    Notice = new EstateAdvertise;
    Notice->setObjectName(u"Notice"_s);
    lblAdvWarning = new QLabel;
    lblAdvWarning->setObjectName(u"lblAdvWarning"_s);
    lblAdvWarning->setWordWrap(true);
    return {Page(Pages, "advert", {Notice, lblAdvWarning}, QMargins(4, 4, 4, 4)), Notice};
}

EstateEditor::EditorPage EstateEditor::ImagesPage()
{
    Photos = new ImageStrip;
    Photos->setObjectName(u"Photos"_s);
    // The pictures' own state tells of their changes: the strip's boxes follow the one selected.
    IgnoreForChanges(Photos);
    // Thumbnails of thirty large photos take most of a second: the image manager is bound when its
    // page is first shown, not while the window opens.
    return {Page(Pages, "images", {Photos}), Photos, [this] {
                // TabSwitch runs this each time the page comes to the front, and the flag keeps it
                // to one binding for each record. InitLists clears the flag when the record
                // changes; before the first load there is no eItem to bind.
                if (!m_photosBound && eItem)
                    BindPhotos();
            }};
}

EstateEditor::EditorPage EstateEditor::HistoryPage()
{
    // The viewings belong to the diary, which registers the page; without it the page stands empty.
    if (EstateEditorHooks::Get().historyPage) {
        // hList stays null without the diary, which is why its uses elsewhere are guarded; hstList
        // is set in both cases, so the page has something to lay out, name and focus.
        hList = EstateEditorHooks::Get().historyPage(nullptr);
        hstList = hList;
    } else {
        hstList = new QTreeView;
        hstList->setAccessibleName(u"Ιστορικό ακινήτου"_s);
    }
    hstList->setObjectName(u"hstList"_s);
    return {Page(Pages, "history", {hstList}), hstList};
}

// The tools are rows of a table: a key of null makes a separator, the tag names the page the tool
// belongs to, action is the member that keeps the tool for enabling it later, and command is what
// a click runs. A new tool needs just a row, as long as its tag is the key of a page.
void EstateEditor::BuildToolbar()
{
    cBar = new QWidget;
    cBar->setObjectName(u"cBar"_s);
    auto* band = new QHBoxLayout(cBar);
    band->setContentsMargins(0, 0, 0, 0);
    tBar = new QToolBar(cBar);
    tBar->setObjectName(u"tBar"_s);
    tBar->setIconSize(QSize(16, 16));
    band->addWidget(tBar);
    struct Tool { const char* key; const char* tag; QString tip; QIcon icon; QString text; QAction** action = nullptr; std::function<void()> command = {}; };
    const Tool tools[] = {
        {"adv_new", "advert", u"Νέο πρότυπο αγγελίας"_s, StyleIcon(QStyle::SP_FileIcon), {}, nullptr,
         [this] { Notice->NewTemplate(); }},
        {"adv_open", "advert", u"Επιλογή προτύπου αγγελίας"_s, StyleIcon(QStyle::SP_DialogOpenButton), {}, nullptr,
         [this] { Notice->OpenTemplate(); }},
        {"adv_save", "advert", u"Αποθήκευση προτύπου αγγελίας"_s, StyleIcon(QStyle::SP_DialogSaveButton), {}, nullptr,
         [this] { Notice->SaveTemplate(); }},
        {"adv_del", "advert", u"Διαγραφή προτύπου αγγελίας"_s, AppIcon(u"remove"_s), {}, nullptr, [this] { Notice->RemoveTemplate(); }},
        {nullptr, "advert", {}, {}, {}},
        {"adv_euro", "advert", u"Προσθήκη του συμβόλου € μετά την εισαγωγή τιμής"_s, {}, u"€"_s, &advEuro},
        {"adv_space", "advert", u"Προσθήκη κενού χαρακτήρα μετά την εισαγωγή πεδίων"_s, {}, u"␣"_s, &advSpace},
        {nullptr, "advert", {}, {}, {}},
        {"adv_copy", "advert", u"Αντιγραφή αγγελίας στο πρόχειρο (Clipboard)"_s,
         QIcon::fromTheme(u"edit-copy"_s, StyleIcon(QStyle::SP_FileDialogContentsView)), {}, nullptr,
         [this] { Notice->CopyToClipboard(); }},
        {"adv_lang", "advert", u"Επεξεργασία αγγελίας για τις υπόλοιπες γλώσσες"_s, {}, u"GR"_s, &advLang,
         [this] { Notice->SwitchLang(u"GR"_s); }},
        {nullptr, "advert", {}, {}, {}},
        {"img_add", "images", u"Προσθήκη νέας εικόνας"_s, AppIcon(u"add"_s), {}, &imgAdd, [this] { Photos->OpenImage(); }},
        {"img_edit", "images", u"Διόρθωση περιγραφής εικόνας"_s, AppIcon(u"edit"_s), {}, &imgEdit, [this] { Photos->EditImage(); }},
        {"img_del", "images", u"Διαγραφή εικόνας"_s, AppIcon(u"remove"_s), {}, &imgDel, [this] { Photos->RemoveImage(); }},
        {nullptr, "images", {}, {}, {}},
        {"img_basic", "images", u"Πρώτη εικόνα αγγελίας (για το web)"_s, StyleIcon(QStyle::SP_DialogYesButton), {}, &imgBasic,
         [this] { Photos->SetBasicImage(); }},
        {"img_view", "images", u"Παρουσίαση εικόνων"_s, StyleIcon(QStyle::SP_MediaPlay), {}, &imgView,
         [this] { Photos->SlideShow(); }},
        {nullptr, "images", {}, {}, {}},
        {"hist_add", "history", u"Προσθήκη νέας καταχώρησης στο ιστορικό ακινήτου"_s, AppIcon(u"add"_s), {}, &histAdd,
         [this] {
             // The history tools are made with or without the diary, so the commands check for its
             // page themselves.
             if (hList)
                 hList->AddEntry();
         }},
        {"hist_edit", "history", u"Επεξεργασία καταχώρησης ιστορικού"_s, AppIcon(u"edit"_s), {}, &histEdit,
         [this] {
             if (hList)
                 hList->EditEntry();
         }},
        {"hist_del", "history", u"Διαγραφή καταχώρησης ιστορικού"_s, AppIcon(u"remove"_s), {}, &histDel,
         [this] {
             if (hList)
                 hList->DeleteEntries();
         }},
        {nullptr, "history", {}, {}, {}},
    };
    // Each tool, separators too, is shown with the page its tag names.
    const auto pageOf = [this](const char* tag) -> EditorPage& {
        // An unknown tag is a mistake in the table. Throwing while the window is built shows it at
        // once; otherwise the tool would belong to no page, and TabSwitch would keep it hidden.
        if (const int i = pageIndex(QString::fromLatin1(tag)); i >= 0)
            return m_pages[i];
        throw std::logic_error(std::string("Η φόρμα ακινήτου δεν έχει σελίδα για τα εργαλεία ") + tag);
    };
    for (const Tool& t : tools) {
        QAction* a = t.key ? tBar->addAction(t.icon, t.text) : tBar->addSeparator();
        // TabSwitch goes by this list alone when it shows or hides a tool, so separators are
        // entered too; one left out would vanish at the first page with tools.
        pageOf(t.tag).tools << a;
        if (!t.key)
            continue;
        a->setObjectName(QString::fromLatin1(t.key));
        a->setToolTip(t.tip);
        if (t.action)
            *t.action = a;
        // The euro and space tools have no command: they are switches, connected below through
        // toggled.
        if (t.command)
            connect(a, &QAction::triggered, this, t.command);
    }
    // The viewings to a spreadsheet or a calendar, as from the estate's history window.
    if (hList) {
        histExport = RecordListWindow::AddExportTool(tBar, hList->view(), u"Ιστορικό ακινήτου"_s,
                                                     {hList->CalendarExportAction(this)});
        // This tool is made outside the table, because it needs the view of hList, so it must be
        // entered in the page's tools by hand to be shown with them.
        pageOf("history").tools << histExport;
    }
    // They are checked before toggled is connected, so this first state is not sent to Notice; the
    // values AddEuro and AddSpace start with there have to agree with it.
    for (QAction* a : {advEuro, advSpace}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    connect(advEuro, &QAction::toggled, this, [this](bool on) { Notice->AddEuro = on; });
    connect(advSpace, &QAction::toggled, this, [this](bool on) { Notice->AddSpace = on; });
    // The tool bar makes the button itself when the action is added, so it can be asked for only
    // after the loop. A click on the button runs the tool's own command, its arrow opens the menu
    // that LoadLanguageMenu fills.
    m_langButton = qobject_cast<QToolButton*>(tBar->widgetForAction(advLang));
    m_langButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_langButton->setMenu(new QMenu(m_langButton));
}

void EstateEditor::SetToolTips()
{
    txtOwner->setToolTipText(u"Ιδιοκτήτης ακινήτου (Space ή διπλό κλικ για επιλογή από λίστα)"_s);
    txtClient->setToolTipText(u"Τελικός πελάτης (Διπλό κλικ για επιλογή από λίστα)"_s);
    txtCowork->setToolTipText(u"Συνεργάτης (Space ή διπλό κλικ για επιλογή από λίστα)"_s);
    txtOwnerLowyer->setToolTipText(u"Δικηγόρος ιδιοκτήτη (Διπλό κλικ για επιλογή από λίστα)"_s);
    txtClientLowyer->setToolTipText(u"Δικηγόρος πελάτη (Διπλό κλικ για επιλογή από λίστα)"_s);
    txtNotary->setToolTipText(u"Συμβολαιογράφος (Διπλό κλικ για επιλογή από λίστα"_s);
    // For these boxes CopyControlsToEstate takes the ID alone, so a typed name would be lost on
    // save. The final client's box is read for both its ID and its text.
    for (PartyBox* box : std::initializer_list<PartyBox*>{txtOwner, txtCowork, txtOwnerLowyer, txtClientLowyer, txtNotary})
        box->setLocked(true);
    // A final client who is not a registered client is typed.
    txtClient->setLocked(false);
}

// Runs once, in the constructor, when no estate is loaded yet. The connections outlive each
// record, so the handlers reach it through eItem at the time of the call and do not keep a pointer
// to it.
void EstateEditor::ConnectPages()
{
    connect(TabStrip, &QTabBar::currentChanged, this, [this] { TabSwitch(); });
    // No bounds are checked here: TabSwitch, reached through currentChanged, disables each button
    // at its end of the strip.
    connect(cmdPrev, &QPushButton::clicked, this, [this] { TabStrip->setCurrentIndex(TabStrip->currentIndex() - 1); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { TabStrip->setCurrentIndex(TabStrip->currentIndex() + 1); });
    connect(txtCode, &QLineEdit::textChanged, this, [this](const QString& text) { Notice->UpdateButton(u"Αρ. Μητρώου"_s, text); });
    connect(cmbScope, &EstateScopes::Click, this, [this] { ScopeSelected(); });
    connect(cmbScope, &EstateScopes::ButtonPressed, this, [this] { EstateScopesDialog(this).exec(); });
    // The answer goes back through the reference: Cancel is set while the signal is being
    // delivered, so this has to stay a direct connection.
    connect(cmbType, &EstateTypes::BeforeTypeChange, this, [this](bool& Cancel) { TypeQuestion(Cancel); });
    connect(cmbType, &EstateTypes::AfterTypeChange, this, [this] { AddFieldButtons(); });
    connect(cmbType, &EstateTypes::Change, this, [this] { TypeSet(); });
    connect(nmSM, &NumericBox::Change, this, [this] {
        Notice->UpdateButton(u"τ. μ."_s, nmSM->Number());
        UpdateSmPrice();
    });
    for (NumericBox* box : {nmPrice0, nmPrice1})
        connect(box, &NumericBox::Change, this, [this] {
            // Whichever box of the pair changed, the advertisement is given the euro price.
            Notice->UpdateButton(u"Τιμή"_s, nmPrice0->Number());
            UpdateSmPrice();
        });
    // Every key released in one box of a pair, Tab and the arrows too, brings the other box along.
    const struct { NumericBox *euro, *drachma; } pairs[] = {{nmPrice0, nmPrice1}, {nmFinalPrice0, nmFinalPrice1}};
    for (const auto& pair : pairs) {
        // Tied to released keys and not to Change: text written by MirrorPrice releases no key, so
        // the boxes can not keep rewriting each other, and the number being typed is not replaced
        // by its own conversion.
        connect(pair.euro, &NumericBox::KeyUp, this, [this, pair](int&, int&) { MirrorPrice(pair.euro, pair.drachma, true); });
        connect(pair.drachma, &NumericBox::KeyUp, this,
                [this, pair](int&, int&) { MirrorPrice(pair.drachma, pair.euro, false); });
    }
    connect(cmbLoc, &EstateLocations::Change, this, [this] { LocationSet(); });
    connect(Fields, &EstateFields::Change, this, [this](int Index) {
        // The same test as in AddFieldButtons, so a value is sent just for fields that were
        // offered as keywords. During a load nothing is sent, as the values are added together at
        // its end.
        if (IsLoading || !Fields->IsStatic(Index) || Fields->IsBoolean(Index))
            return;
        Notice->UpdateButton(Fields->Caption(Index), Fields->Value(Index));
    });
    connect(Photos, &ImageStrip::ImagesChanged, this, [this] { UpdateImageButtons(); });
    if (hList)
        connect(hList, &EstateHistoryPage::Changed, this, [this] { UpdateHistoryButtons(); });
    // Index 0 is an open estate, which has no completion date to show. Hiding the box does not
    // empty it.
    connect(cmbIsDone, &QComboBox::currentIndexChanged, this, [this](int index) {
        lblDone->setVisible(index > 0);
        dtDone->setVisible(index > 0);
    });
    // Just the first choice, the percentage, has a rate to type. ShowEstate passes through -1,
    // which hides both boxes until the real index follows.
    connect(cmbIncType, &QComboBox::currentIndexChanged, this, [this](int index) {
        nmIncrease->setVisible(index == 0);
        lblIncrease->setVisible(index == 0);
    });
}

// With no tab in front the data is an invalid variant, and the answer is an empty string.
QString EstateEditor::CurrentPage() const
{
    return TabStrip->tabData(TabStrip->currentIndex()).toString();
}

// Searches the strip and not m_pages, so a tab that was removed is not found. The result also
// serves as an index into m_pages, which holds while tabs are removed from the end alone.
int EstateEditor::pageIndex(QStringView key) const
{
    for (int i = 0; i < TabStrip->count(); ++i)
        if (TabStrip->tabData(i).toString() == key)
            return i;
    return -1;
}

// A key without a tab, such as history when the user may not see it, is passed over without a
// word. For the tab already in front there is no signal, so TabSwitch does not run again.
void EstateEditor::ShowPage(const QString& key)
{
    if (const int i = pageIndex(key); i >= 0)
        TabStrip->setCurrentIndex(i);
}

// The one place where the strip's index takes effect: it brings the page forward, runs what
// showing it needs, sets out its tools and then moves the focus. Open and the reload after a
// conflict call it directly, since their tab may not have changed.
void EstateEditor::TabSwitch()
{
    const int index = TabStrip->currentIndex();
    // An empty strip reports -1, which is no page.
    if (index < 0 || index >= m_pages.size())
        return;
    const EditorPage& page = m_pages.at(index);
    Pages->setCurrentWidget(page.widget);
    if (page.shown)
        page.shown();
    // A page without tools hides the bar and leaves the tools as they are: a hidden action is also
    // a disabled one.
    cBar->setVisible(!page.tools.isEmpty());
    if (!page.tools.isEmpty())
        for (QAction* a : tBar->actions())
            a->setVisible(page.tools.contains(a));
    // The end is counted on the strip: with the history tab removed five are left, and Next is
    // disabled at index 4, although m_pages still holds six pages.
    cmdPrev->setEnabled(index > 0);
    cmdNext->setEnabled(index < TabStrip->count() - 1);
    // A control that can not take the focus is passed over.
    if (page.focus && page.focus->isEnabled())
        page.focus->setFocus();
}

void EstateEditor::LoadLanguageMenu()
{
    // Hiding the action once would not last, because TabSwitch shows again whatever a page lists
    // among its tools; it is taken out of those lists as well.
    if (LangList().ListCount() == 0) {
        // Without languages no page shows the button.
        for (EditorPage& page : m_pages)
            page.tools.removeOne(advLang);
        advLang->setVisible(false);
        return;
    }
    QMenu* menu = m_langButton->menu();
    menu->clear();
    // The catalogue counts from 1, so the last index is ListCount() itself.
    for (int i = 1; i <= LangList().ListCount(); ++i) {
        const auto language = LangList().List(i);
        QAction* entry = menu->addAction(language->LangName);
        // The lambda keeps its own copy of the key, since the language taken from the list goes
        // out of scope with this turn of the loop.
        const QString key = language->Key;
        entry->setObjectName(key);
        connect(entry, &QAction::triggered, this, [this, key] { Notice->SwitchLang(key); });
    }
}

// Offers the type's fields to the advertisement as keywords, each with its present value. Fields
// has to hold the right type by then. Yes-or-no fields are left out, as are those that are not
// static; the fields are numbered from 1.
void EstateEditor::AddFieldButtons()
{
    for (int i = 1; i <= Fields->ListCount(); ++i)
        if (Fields->IsStatic(i) && !Fields->IsBoolean(i))
            Notice->AddButton(Fields->Caption(i), Fields->Value(i));
}

// Goes through the fields now in Fields without the filter of AddFieldButtons, so removal is also
// asked for captions that were not added.
void EstateEditor::RemoveFieldButtons()
{
    for (int i = 1; i <= Fields->ListCount(); ++i)
        Notice->RemoveButton(Fields->Caption(i));
}

void EstateEditor::TypeQuestion(bool& Cancel)
{
    // Without a chosen type, or for an estate not stored yet, no saved field values can be lost,
    // so the change goes ahead unasked.
    if (cmbType->typeID() <= 0 || eItem->ID <= 0)
        return;
    if (MsgBox(u"Αν επιλέξετε ένα διαφορετικό είδος ακινήτου από αυτό που είχατε επιλέξει αρχικά,\n"
               "θα χάσετε κάποια στοιχεία από τα πρόσθετα χαρακτηριστικά του.\n"
               "Θέλετε να συνεχίσετε;"_s,
               MsgIcon::Question, MsgButtons::YesNo, windowTitle())
        != MsgResult::Yes) {
        // Tells cmbType to give up the change. The keywords stay, as they are removed only after a
        // Yes.
        Cancel = true;
        return;
    }
    // Done while Fields still lists the old type: once TypeSet has loaded the new one, the old
    // captions could no longer be named.
    RemoveFieldButtons();
}

void EstateEditor::TypeSet()
{
    // Hidden while its content is replaced, so the user does not see the fields change one after
    // another.
    Fields->hide();
    Fields->LoadTypeFields(cmbType->typeID());
    // The type's fields come first, as the values need somewhere to go. The id is 0 for a new
    // estate and before the first load.
    Fields->LoadEstateFields(eItem ? eItem->ID : 0);
    Fields->show();
    Notice->UpdateButton(u"Είδος"_s, cmbType->TypeName());
}

void EstateEditor::ScopeSelected()
{
    Notice->UpdateButton(u"Διάθεση"_s, cmbScope->Text());
    // Hides the group without emptying it, so a switch to sale and back keeps what was typed.
    // CopyControlsToEstate copies the terms in either case, and Estate stores them for rentals
    // alone.
    frTerms->setVisible(cmbScope->ScopeID() == EstateScope::Rent);
}

void EstateEditor::LocationSet()
{
    // One chosen place feeds four keywords. With no place chosen each gets an empty text, so the
    // names of the place chosen before do not stay in the advertisement.
    const qint32 id = cmbLoc->LocationID();
    const LocationCatalogue& locations = LocList();
    Notice->UpdateButton(u"Χώρα"_s, id > 0 ? locations.GetCountry(id) : QString());
    Notice->UpdateButton(u"Δήμος"_s, id > 0 ? locations.GetRegion(id) : QString());
    Notice->UpdateButton(u"Πόλη"_s, id > 0 ? locations.GetCity(id) : QString());
    Notice->UpdateButton(u"Περιοχή"_s, id > 0 ? locations.GetTerritory(id) : QString());
}

void EstateEditor::UpdateSmPrice()
{
    const double sm = nmSM->Number().toDouble();
    // An empty or zero area can not be divided by; both boxes are cleared so that no earlier
    // result stays.
    if (sm <= 0) {
        txtSmPrice0->clear();
        txtSmPrice1->clear();
        return;
    }
    // Rounded to cents before it is written: 100000 for 85 square metres is 1176.4705..., times
    // 100 gives 117647.05..., rounded 117647, shown as 1176.47 with the separators of the user's
    // locale. An exact half goes to the even cent in the usual rounding mode, so 1 for 8 square
    // metres (0.125) gives 0.12.
    txtSmPrice0->setText(QLocale().toString(std::nearbyint(nmPrice0->Number().toDouble() / sm * 100.0) / 100.0, 'f', 2));
    // Worked out from the drachma box itself and not from the euro result above, so the rounding
    // to cents does not carry over into it.
    txtSmPrice1->setText(PricePair::GroupedDrachmaText(nmPrice1->Number().toDouble() / sm));
}

// Writes the value of one box, converted, into the other; toDrachma tells the direction and has to
// match the order of the boxes. A box whose text is no number counts as 0. The euro box is the one
// saved, so a price typed in drachmas is stored as the euro value written here.
void EstateEditor::MirrorPrice(NumericBox* from, NumericBox* to, bool toDrachma)
{
    const double value = from->Number().toDouble();
    if (toDrachma)
        to->setText(PricePair::GroupedDrachmaText(double(PricePair::Drachmas(value))));
    else
        to->setNumber(PricePair::Euros(value));
}

void EstateEditor::UpdateImageButtons()
{
    const bool stored = eItem && eItem->ID > 0;
    // The strip is asked for its selection only when the estate is stored; otherwise null turns
    // the tools that work on a picture off.
    const Image* selected = stored ? Photos->SelectedItem() : nullptr;
    imgAdd->setEnabled(stored);
    for (QAction* a : {imgEdit, imgDel, imgView})
        a->setEnabled(selected != nullptr);
    // The first picture of the advertisement is meant for the web, so just a picture marked for it
    // can be chosen.
    imgBasic->setEnabled(selected && selected->imgWeb);
}

void EstateEditor::UpdateHistoryButtons()
{
    // False without the diary, before a load and for a new estate, which turns the whole group
    // off; the && keeps hList from being used while it is null.
    const bool stored = hList && eItem && eItem->ID > 0;
    const bool selected = stored && hList->SelectedItemID() > 0;
    histAdd->setEnabled(stored);
    histEdit->setEnabled(selected);
    histDel->setEnabled(selected);
    // The export tool is made together with hList, so without the diary this pointer is null.
    if (histExport)
        histExport->setEnabled(stored);
}
