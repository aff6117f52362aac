/*
 * Shows a FilterState as a tree and input boxes and passes the user's changes on to it. Ticks live
 * in the tree model that the state owns; the area, euro and date boxes write their bounds through
 * change signals, so presets and resets by code travel the same way as typing. Initialize must set
 * the filter type before the panel is used. Changing a bound reloads nothing: the owning list acts
 * on ApplyFilter and SwitchFilter. Criteria on a property type are edited in a modal window opened
 * by a right press on its node.
 */
#include "filter/FilterPanel.h"
#include "platform/desktop/ReadableColours.h"
#include "filter/FilterTreeView.h"
#include "filter/PricePair.h"
#include "platform/desktop/AppServices.h"
#include "platform/basics/Dates.h"
#include "types/FilterFieldsDialog.h"
#include "types/TypeCatalogue.h"
#include "widgets/MouseWheelControl.h"
#include "widgets/NumericBox.h"
#include "widgets/OptionalDateEdit.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The fixed width lets the boxes beside the label, added with a stretch of 1, take the rest of the
// row.
QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return l;
}

// The Ignored width policy keeps a long caption from widening the panel, and the three buttons
// share the row evenly. Without autoDefault, Enter in one of the boxes does not press a button
// when the panel sits in a dialog.
QPushButton* button(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    b->setMinimumWidth(0);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return b;
}

} // namespace

FilterPanel::FilterPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"ctlFilter"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    sTitle = new QLabel(u"Φίλτρο εμφάνισης"_s, this);
    sTitle->setObjectName(u"sTitle"_s);
    sTitle->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    sTitle->setFixedHeight(twips(285));
    sTitle->setIndent(4);
    layout->addWidget(sTitle);

    Tree = new FilterTreeView(m_state.Tree(), this);
    // The title leads to the tree; a reader takes a list's name from the list alone.
    sTitle->setBuddy(Tree);
    Tree->setAccessibleName(sTitle->text());
    layout->addWidget(Tree, 1);

    frSM = new QGroupBox(u"Τ.μ."_s, this);
    frSM->setObjectName(u"frSM"_s);
    auto* sm = new QHBoxLayout(frSM);
    nmSMFrom = new NumericBox(frSM);
    nmSMFrom->setObjectName(u"nmSMFrom"_s);
    nmSMTo = new NumericBox(frSM);
    nmSMTo->setObjectName(u"nmSMTo"_s);
    sm->addWidget(label(u"από"_s, frSM));
    sm->addWidget(nmSMFrom, 1);
    sm->addWidget(label(u"έως"_s, frSM));
    sm->addWidget(nmSMTo, 1);
    layout->addWidget(frSM);

    frPrice = new QGroupBox(u"Τιμή"_s, this);
    frPrice->setObjectName(u"frPrice"_s);
    auto* price = new QHBoxLayout(frPrice);
    price->addWidget(label(u"έως"_s, frPrice));
    for (int i = 0; i < 2; ++i) {
        nmPrice[i] = new NumericBox(frPrice);
        nmPrice[i]->setObjectName(u"nmPrice(%1)"_s.arg(i));
        // KeyUp and not textChanged, because each conversion sets the other box's text. That
        // raises textChanged there, and the two boxes could go on rewriting each other while the
        // user types.
        connect(nmPrice[i], &NumericBox::KeyUp, this, [this, i](int&, int&) { nmPrice_KeyUp(i); });
    }
    lblCurrSymbol = label(u"€"_s, frPrice);
    lblCurrSymbol->setObjectName(u"lblCurrSymbol"_s);
    price->addWidget(nmPrice[0], 1);
    price->addWidget(lblCurrSymbol);
    price->addWidget(nmPrice[1], 1);
    price->addWidget(label(u"Δρχ"_s, frPrice));
    layout->addWidget(frPrice);

    // The two dates one above the other: side by side they do not fit the panel's width.
    frDate = new QGroupBox(u"Ημερομηνία καταχώρησης"_s, this);
    frDate->setObjectName(u"frDate"_s);
    auto* dates = new QGridLayout(frDate);
    dtDateFrom = new OptionalDateEdit(frDate);
    dtDateFrom->setObjectName(u"dtDateFrom"_s);
    dtDateTo = new OptionalDateEdit(frDate);
    dtDateTo->setObjectName(u"dtDateTo"_s);
    dates->addWidget(label(u"από"_s, frDate), 0, 0);
    dates->addWidget(dtDateFrom, 0, 1);
    dates->addWidget(label(u"έως"_s, frDate), 1, 0);
    dates->addWidget(dtDateTo, 1, 1);
    layout->addWidget(frDate);

    frButtons = new QWidget(this);
    frButtons->setObjectName(u"frButtons"_s);
    auto* buttons = new QHBoxLayout(frButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    cmdOK = button(u"cmdOK"_s, u"&Εφαρμογή"_s, u"εμφάνιση βάση τιμών του φίλτρου"_s, frButtons);
    cmdClear = button(u"cmdClear"_s, u"&Καθαρισμός"_s, u"Καθαρισμός των τιμών του φίλτρου"_s, frButtons);
    cmdHide = button(u"cmdHide"_s, u"Α&πόκρυψη"_s, u"Απόκρυψη του φίλτρου (F3)"_s, frButtons);
    for (QPushButton* b : {cmdOK, cmdClear, cmdHide})
        buttons->addWidget(b);
    layout->addWidget(frButtons);

    // Thin frames leave the height to the tree.
    for (QGroupBox* frame : {frSM, frPrice, frDate})
        frame->layout()->setContentsMargins(4, 2, 4, 2);

    // The design's width was measured for a smaller font: the panel grows until a price of 100,000
    // euro fits each price box (its drachmas too) and the longest view shows whole in the tree.
    const QFontMetrics metrics(font());
    nmPrice[0]->setMinimumWidth(metrics.horizontalAdvance(u"100.000,00"_s) + 2 * metrics.averageCharWidth() + 8);
    nmPrice[1]->setMinimumWidth(metrics.horizontalAdvance(u"34.075.000,00"_s) + 2 * metrics.averageCharWidth() + 8);
    const int longestView = Tree->indentation() + 16 + 8 + metrics.horizontalAdvance(u"Ολοκληρωμένα από τρίτους"_s)
        + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * Tree->frameWidth() + 8;
    // The layout's minimum is read only now, because it has to include the price box widths and
    // the frame margins set above. The widest of the three candidates wins.
    setFixedWidth(std::max({twips(3600), layout->minimumSize().width(), longestView}));

    ctMouse = new MouseWheelControl(this);
    ctMouse->setObjectName(u"ctMouse"_s);
    ctMouse->hide();

    // The boxes are the bounds: every change reaches the state at once.
    connect(nmSMFrom, &QLineEdit::textChanged, this, [this] { m_state.SMFrom = nmSMFrom->Number().toFloat(); });
    connect(nmSMTo, &QLineEdit::textChanged, this, [this] { m_state.SMTo = nmSMTo->Number().toFloat(); });
    // Only the euro box is connected. A drachma price gets here because nmPrice_KeyUp rewrites the
    // euro box.
    connect(nmPrice[0], &QLineEdit::textChanged, this, [this] { m_state.Price = nmPrice[0]->Number().toDouble(); });
    connect(dtDateFrom, &OptionalDateEdit::dateChanged, this, [this](const QDate& d) { m_state.DateFrom = d; });
    connect(dtDateTo, &OptionalDateEdit::dateChanged, this, [this](const QDate& d) { m_state.DateTo = d; });

    connect(cmdOK, &QPushButton::clicked, this, &FilterPanel::ApplyFilter);
    connect(cmdClear, &QPushButton::clicked, this, &FilterPanel::Clear);
    connect(cmdHide, &QPushButton::clicked, this, &FilterPanel::cmdHide_Click);
    // Node keys starting with T are the property types and their groups. The queued call carries
    // no index, so EditFieldFilter looks the node up again from the tree's current item.
    connect(Tree, &FilterTreeView::RightPressed, this, [this](const QModelIndex& index) {
        const FilterNode* node = m_state.Tree()->NodeAt(index);
        // The criteria window is modal: it opens once the press is over.
        if (node && node->key.startsWith(u'T'))
            QMetaObject::invokeMethod(this, &FilterPanel::EditFieldFilter, Qt::QueuedConnection);
    });
    connect(m_state.Tree(), &QAbstractItemModel::rowsInserted, this, &FilterPanel::expandAsCreated);
}

// Opens the new nodes whose model flag asks for it, since a tree view shows inserted rows
// collapsed. Both ends of the range are included, and a node without the flag is left as it is.
void FilterPanel::expandAsCreated(const QModelIndex& parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_state.Tree()->index(row, 0, parent);
        if (const FilterNode* node = m_state.Tree()->NodeAt(index); node && node->expanded)
            Tree->setExpanded(index, true);
    }
}

// Prepares state and boxes for one kind of list. The state comes first, because resetting the
// boxes afterwards writes into it through their signals. The panel counts as visible from here on,
// but SwitchFilter is not raised, so the caller has to show it itself.
void FilterPanel::Initialize(qint32 FilterType)
{
    m_visible = true;
    m_state.Initialize(FilterType);
    for (NumericBox* box : {nmSMFrom, nmSMTo}) {
        box->setFieldType(NumericBox::DecimalNumber);
        box->setNumber(0);
    }
    const bool estates = FilterType == FilterState::EstateFilter;
    // A request is matched against a single area, taken from the first box: 80 passes a request
    // for 60 to 100. The upper box has no meaning there, so it is disabled and given the button
    // colour.
    nmSMTo->setEnabled(estates);
    if (!estates)
        SetBoxFace(nmSMTo, QPalette::Button);
    for (NumericBox* box : nmPrice) {
        box->setFieldType(NumericBox::Currency);
        box->setNumber(0);
    }
    dtDateFrom->setDate(QDate());
    dtDateTo->setDate(QDate());
}

void FilterPanel::Terminate()
{
    m_state.Terminate();
}

// Clears the state, ticks included, and then the boxes, so that what is shown agrees with it. The
// lower price bound has no box, so only the state's own Clear can reach it.
void FilterPanel::Clear()
{
    m_state.Clear();
    nmSMFrom->setText(QString());
    nmSMTo->setText(QString());
    nmPrice[0]->setText(QString());
    nmPrice[1]->setText(u"0"_s);
    dtDateFrom->setDate(QDate());
    dtDateTo->setDate(QDate());
}

// The value goes to the box alone, so the state ends up with the number the box reads back from
// its text.
void FilterPanel::setFltSMFrom(float value)
{
    nmSMFrom->setNumber(double(value));
}

void FilterPanel::setFltSMTo(float value)
{
    nmSMTo->setNumber(double(value));
}

void FilterPanel::setFltPrice(double value)
{
    nmPrice[0]->setNumber(value);
}

QString FilterPanel::fltDateFrom() const
{
    return dtDateFrom->isEmpty() ? QString() : StoredDateText(dtDateFrom->date());
}

// A text that gives no valid date empties the box, and dateInRange then treats that side of the
// range as open.
void FilterPanel::setFltDateFrom(const QString& text)
{
    dtDateFrom->setDate(ParseUserDate(text));
}

QString FilterPanel::fltDateTo() const
{
    return dtDateTo->isEmpty() ? QString() : StoredDateText(dtDateTo->date());
}

void FilterPanel::setFltDateTo(const QString& text)
{
    dtDateTo->setDate(ParseUserDate(text));
}

// The flag is set before the signal because the window reads IsVisible while handling it.
void FilterPanel::setIsVisible(bool visible)
{
    m_visible = visible;
    emit SwitchFilter();
}

void FilterPanel::cmdHide_Click()
{
    setIsVisible(false);
}

void FilterPanel::nmPrice_KeyUp(int Index)
{
    // Only the euro box feeds the filter; the drachma box is there to type and read old prices.
    if (Index == 0)
        nmPrice[1]->setText(PricePair::DrachmaText(nmPrice[0]->Number().toDouble()));
    else
        nmPrice[0]->setText(PricePair::EuroText(nmPrice[1]->Number().toDouble()));
}

// Edits the criteria of the current type node and stores them as that type's field filter.
// Cancelling returns before the filter or the node is replaced. Accepting an empty set removes the
// filter and restores the plain name, leaving the tick alone.
void FilterPanel::EditFieldFilter()
{
    const FilterNode* node = m_state.Tree()->NodeAt(Tree->currentIndex());
    if (!node || !node->key.startsWith(u'T'))
        return;
    // Key and type id are copied now because the node pointer may no longer be valid after the
    // modal window; later steps find the node by key.
    const QString nodeKey = node->key;
    const qint32 typeID = node->tag.value_or(0);
    TypeItemPtr holder = m_state.FieldFilter(typeID);
    if (!holder) {
        // A holder of its own, never the catalogue's item; the group's root finds no item and stays empty.
        holder = TypeItemPtr::create();
        if (const TypeItemPtr item = TypeList().List(u"ID"_s + QString::number(typeID))) {
            holder->ID = item->ID;
            holder->parentID = item->parentID;
            holder->setTypeName(u"GR"_s, item->TypeName(u"GR"_s));
        }
    }

    FilterFieldsDialog window(this);
    window.move(ctMouse->GetMouseX() + 50, ctMouse->GetMouseY());
    if (!window.SetFields(holder))
        return;

    // The window was modal: a catalogue change may have removed the node meanwhile.
    m_state.RemoveFieldFilter(holder->ID);
    // The plain catalogue name goes back first, because FieldFilterText builds on the node's
    // current text and would otherwise start from one that already shows the old criteria.
    if (const TypeItemPtr item = typeID > 0 ? TypeList().List(u"ID"_s + QString::number(typeID)) : TypeItemPtr())
        m_state.Tree()->SetText(nodeKey, item->TypeName(u"GR"_s));
    // A group's root found no catalogue item, so its holder keeps ID 0 and is not stored as a
    // filter.
    if (holder->FieldCount() > 0 && holder->ID > 0) {
        m_state.SetFieldFilter(holder);
        const FilterNode* shown = m_state.Tree()->Node(nodeKey);
        if (shown)
            m_state.Tree()->SetText(nodeKey, FilterState::FieldFilterText(shown->text, holder));
        // MatchEstate looks at criteria only after the type itself has passed as ticked, so the
        // node is ticked along with them.
        m_state.Tree()->SetChecked(nodeKey, true);
    }
}
