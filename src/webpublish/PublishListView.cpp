/*
 * Paints the publish list as rows of equal height and lets the user choose one by mouse, key or
 * code. Geometry is kept in twips and turned into pixels by px() when drawn. DrawList numbers the
 * rows' YPos, brings the scroll bar up to date and asks for a repaint; the paint events of the two
 * child widgets then come through eventFilter to paintHead and paintPanel, which calls DrawRow for
 * the rows in view. Selected is a 1-based position, 0 for none, so whatever changes the order must
 * find it again by id, and DrawList must run before EnsureVisible.
 */
#include "webpublish/PublishListView.h"

#include "catalogues/ScopeCatalogue.h"
#include "types/TypeCatalogue.h"

#include <QCollator>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// One pixel is fifteen twips here, whatever the screen: the row geometry stays the same everywhere.
constexpr int kTwipsPerPixel = 15;
// Rounds to a whole twip, then the integer division cuts towards zero: 1125 gives 75 pixels, but
// 44 gives 2, not 3.
constexpr int px(double tw)
{
    return int(tw + (tw >= 0 ? 0.5 : -0.5)) / kTwipsPerPixel;
}
constexpr int kFrame = 1125;
constexpr int kInset = 3 * kTwipsPerPixel;
constexpr int kHeadHeight = 315;
// Fifteen twips less than the head's height, so the panel, created later and thus on top, covers
// the head's last pixel row.
constexpr int kPanelTop = 300;

// All in twips; top counts from the top of the row, left from the edge of the panel.
struct Cell
{
    int left, top, width, height;
};

// The three left boxes share this left and width and end at 2475, which leaves 45 twips, three
// pixels, before the picture at 2520.
constexpr Cell shpCode{60, 30, 2415, 315};
// The caption and value places of the template; their sizes come from the font.
constexpr Cell lblCode{120, 90, 0, 0};
// The left of 1440 is a lower limit: cells() moves the value column right when the font's caption
// needs more room.
constexpr Cell txtCode{1440, 90, 0, 0};
constexpr Cell shpAction{60, 390, 2415, 285};
constexpr Cell lblAction{120, 450, 0, 0};
constexpr Cell txtAction{1440, 450, 0, 0};
constexpr Cell shpPost{60, 720, 2415, 315};
constexpr Cell lblPost{120, 780, 0, 0};
constexpr Cell txtPost{1440, 780, 0, 0};
constexpr Cell picThumb{2520, 30, 1035, 1005};

// States that are no action for a run give a null string.
QString actionWord(PostState action)
{
    switch (action) {
    case PostState::Add: return u"ΠΡΟΣΘΗΚΗ"_s;
    case PostState::Update: return u"ΑΝΑΝΕΩΣΗ"_s;
    case PostState::Remove: return u"ΚΑΤΑΡΓΗΣΗ"_s;
    default: return {};
    }
}

// An id missing from the catalogue gives an empty name, which sorts ahead of all others.
QString scopeName(qint32 id, const QString& lang)
{
    const ScopeItemPtr scope = ScopeList().List(u"ID"_s + QString::number(id));
    return scope ? scope->ScopeName(lang) : QString();
}

QString typeName(qint32 id, const QString& lang)
{
    const auto type = TypeList().List(u"ID"_s + QString::number(id));
    return type ? type->TypeName(lang) : QString();
}

} // namespace

// The template's cells at the control's width and in its font: the code column grows when the
// font's captions and values do not fit its designed width, and the cells to its right move along.
struct PublishListView::Cells
{
    // Worked out afresh by cells() for the head and for each row, so headings and boxes line up
    // after a change of width.
    Cell code, action, post, thumb, text, prom, view;
    int valueLeft = 0;
    int valueWidth = 0;
};

// The children are plain widgets without paint code; the event filter installed here is what draws
// them and takes their mouse input.
PublishListView::PublishListView(QWidget* parent) : QWidget(parent), pList(new PublishList(this))
{
    setObjectName(u"ctlPublishList"_s);
    // The row template's places hold the captions of a small font (8 points), as designed.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(px(6000), px(kPanelTop + 2 * RowPitch));
    picHead = new QWidget(this);
    picHead->setObjectName(u"picHead"_s);
    picPanel = new QWidget(this);
    picPanel->setObjectName(u"picPanel"_s);
    // Qt does not clear the panel before a paint, which holds only as long as paintPanel fills the
    // whole rectangle first.
    picPanel->setAttribute(Qt::WA_OpaquePaintEvent);
    VScroll = new QScrollBar(Qt::Vertical, this);
    VScroll->setObjectName(u"VScroll"_s);
    // The enabled state also tells EnsureVisible whether there is anything to scroll.
    VScroll->setEnabled(false);
    for (QWidget* w : {picHead, picPanel})
        w->installEventFilter(this);
    // DrawList touches the scroll bar again, but a QScrollBar emits valueChanged only when its
    // value differs, so this comes to rest.
    connect(VScroll, &QScrollBar::valueChanged, this, [this] { DrawList(); });
    connect(pList, &PublishList::Changed, this, [this](qint32 ID, ChangeAction) {
        // A selected row whose record changed is drawn without highlight until the next select()
        // or DrawList, so its new content shows in the normal colours.
        if (pList->GetListIndex(ID) == Selected)
            m_selectedPlain = true;
        picPanel->update();
    });
}

// Gives an empty item, not null, even after Clear has deleted the list.
PublishItemPtr PublishListView::List(const QVariant& index) const
{
    return pList ? pList->List(index) : PublishItemPtr::create();
}

// Null only after Clear; with a list but no selection, position 0 yields an empty item whose ID is
// 0.
PublishItemPtr PublishListView::SelectedItem() const
{
    if (!pList)
        return {};
    return pList->List(Selected);
}

// Matches by id, so the argument need not be the very object in the list. An item not in the list
// leaves the selection as it was.
void PublishListView::SetSelectedItem(const PublishItemPtr& item)
{
    if (!pList || !item)
        return;
    const int position = pList->GetListIndex(item->ID);
    if (position == 0)
        return;
    select(position);
}

// The position is not checked here; callers pass one they found in the list. ItemClick is not
// emitted, as that belongs to the mouse alone.
void PublishListView::select(int position)
{
    Selected = position;
    m_selectedPlain = false;
    EnsureVisible();
    picPanel->update();
}

// The left part grows with the font while the right boxes hang on the right edge, and the text
// column takes what is left between them.
PublishListView::Cells PublishListView::cells() const
{
    const int inner = (width() - VScroll->sizeHint().width()) * kTwipsPerPixel;
    const QFontMetrics metrics(font());
    Cells c;
    c.valueWidth = metrics.horizontalAdvance(u"XXXXXXXXXX"_s) * kTwipsPerPixel;
    // The value column begins 60 twips after the widest reckoned caption: a caption of 90 pixels
    // gives 120 + 1350 + 60 = 1530, more than 1440, so 1530 is used.
    c.valueLeft = qMax(txtCode.left, lblPost.left + (metrics.horizontalAdvance(u"Τελ. ενημέρωση:"_s) * kTwipsPerPixel) + 60);
    // How far the values overrun the designed box. With valueLeft 1530 and ten X's of 70 pixels
    // (1050), it is 1530 + 1050 + 60 - 2475 = 165, and the picture moves from 2520 to 2685.
    const int grow = qMax(0, c.valueLeft + c.valueWidth + 60 - (shpCode.left + shpCode.width));
    c.code = {shpCode.left, shpCode.top, shpCode.width + grow, shpCode.height};
    c.action = {shpAction.left, shpAction.top, shpAction.width + grow, shpAction.height};
    c.post = {shpPost.left, shpPost.top, shpPost.width + grow, shpPost.height};
    c.thumb = {picThumb.left + grow, picThumb.top, picThumb.width, picThumb.height};
    c.prom = {inner - (2295 + 60), 30, 2295, 645};
    c.view = {inner - (2295 + 60), 720, 2295, 315};
    // Requests have no picture, so their text starts where the picture would be.
    const int textLeft = (ListType == WebTable::Requests ? picThumb.left : 3600) + grow;
    // The 2415 twips taken off are the right box and a margin of 60 on each side of it; a control
    // too narrow for that gets width 0 rather than a negative one.
    c.text = {textLeft, 30, qMax(0, inner - (textLeft + 2295 + 120)), 1005};
    return c;
}

// The view keeps its own ListType beside the list's, and sets it first because the load processes
// events and a repaint may come in the middle.
void PublishListView::LoadEstates()
{
    ListType = WebTable::Objects;
    pList->LoadPublishedEstates();
    DrawList();
}

void PublishListView::LoadRequests()
{
    ListType = WebTable::Requests;
    pList->LoadPublishedRequests();
    DrawList();
}

// An item already in the list is only marked again, so no row appears twice. Returns its position,
// or 0 when the estate is gone. Nothing is laid out or drawn here: a new row gets its YPos at the
// next DrawList, so call Refresh afterwards.
int PublishListView::Add(qint32 id)
{
    int p = pList->GetListIndex(id);
    if (p == 0) {
        auto item = PublishItemPtr::create();
        if (ListType == WebTable::Objects) {
            if (!item->LoadEstate(id))
                return 0;   // an estate deleted meanwhile is not brought in
        } else {
            item->LoadRequest(id);
        }
        pList->Add(item);
        // The list appends, so the new item's position is the count.
        p = pList->ListCount();
    }
    const PublishItemPtr item = pList->List(p);
    item->markForPost();
    Selected = p;
    return p;
}

// The order matters: EnsureVisible measures with the YPos values and scroll range that DrawList
// sets.
void PublishListView::Refresh()
{
    DrawList();
    EnsureVisible();
}

// For a change of content only; the rows keep their places, so no new layout is needed.
void PublishListView::RefreshRow()
{
    m_selectedPlain = true;
    picPanel->update();
    EnsureVisible();
}

int PublishListView::panelHeight() const
{
    // From the control's own height: a hidden control gets its children's geometry only when shown.
    return qMax(0, height() - px(kPanelTop));
}

// The scroll value counts rows, not pixels: at value 2 row 3 stands at 0 and row 2 one pitch above
// the panel. This is exact while RowPitch is a multiple of fifteen twips.
int PublishListView::rowTop(int n) const
{
    return px(pList->List(n)->YPos) - VScroll->value() * px(RowPitch);
}

// Must follow any change in the number or order of items, since painting, hit testing and
// scrolling all rely on YPos. It also gives the selected row its highlight back.
void PublishListView::DrawList()
{
    if (!pList)
        return;
    // A list with rows always has a selection after this, which the keyboard needs to start from.
    if (Selected == 0 && pList->ListCount() > 0)
        Selected = 1;
    for (int n = 1; n <= pList->ListCount(); ++n)
        pList->List(n)->YPos = double(n - 1) * RowPitch;
    m_selectedPlain = false;
    UpdateScrollBar();
    picPanel->update();
}

// Only whole rows count as a page. With 10 rows and room for 4 the maximum is 6, and at 6 rows 7
// to 10 are shown.
void PublishListView::UpdateScrollBar()
{
    RowsPerPage = panelHeight() / px(RowPitch);
    const int count = ListCount();
    if (RowsPerPage < count) {
        VScroll->setEnabled(true);
        VScroll->setMaximum(count - RowsPerPage);
        VScroll->setSingleStep(1);
        // A panel lower than one row gives 0 rows, and the page step then keeps its earlier value.
        if (RowsPerPage > 0)
            VScroll->setPageStep(RowsPerPage);
    } else {
        VScroll->setEnabled(false);
        VScroll->setMaximum(0);
        VScroll->setValue(0);
    }
}

// Scrolls no further than needed: a row above the panel becomes the first, one below it the last.
// Row 8 with 4 rows to a page gives value 4, which shows rows 5 to 8.
void PublishListView::EnsureVisible()
{
    if (!VScroll->isEnabled() || Selected <= 0 || !pList)
        return;
    const int t = rowTop(Selected);
    if (t < 0)
        VScroll->setValue(Selected - 1);
    else if (t + px(RowPitch) > panelHeight())
        VScroll->setValue(qMin(Selected - RowsPerPage, VScroll->maximum()));
}

// Takes y in panel pixels. The lower bound is included and the upper is not, so a y on the border
// belongs to the row beneath; below the last row the answer is 0.
int PublishListView::HitTest(int y) const
{
    for (int n = 1; n <= ListCount(); ++n) {
        const int top = rowTop(n);
        if (top <= y && y < top + px(RowPitch))
            return n;
    }
    return 0;
}

// Selects the first row, in the present order, whose code begins with the text, ignoring case:
// "a1" finds "A12". Without a match the selection stays.
void PublishListView::FindCode(const QString& text)
{
    if (text.isEmpty() || !pList)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString wanted = text.toUpper();
    for (int n = 1; n <= pList->ListCount(); ++n) {
        if (pList->List(n)->Code.toUpper().startsWith(wanted)) {
            if (n != Selected)
                select(n);
            break;
        }
    }
    QGuiApplication::restoreOverrideCursor();
}

// Each key is computed once before sorting, not at every comparison. The kind is kept because
// DrawRow prints the scope or type name for kinds 3 and 4.
void PublishListView::reorder(const std::function<QString(const PublishItem&)>& key, int kind)
{
    SortKind = kind;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Positions change in the sort, so the selection is carried over by id.
    const qint32 selectedId = Selected > 0 ? pList->List(Selected)->ID : 0;
    QCollator collator{QLocale(QLocale::Greek)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as characters, so "10" comes before "9".
    collator.setNumericMode(false);
    QList<QPair<QString, PublishItemPtr>> entries;
    for (int n = 1; n <= pList->ListCount(); ++n) {
        const PublishItemPtr item = pList->List(n);
        entries.append({key(*item), item});
    }
    // Equal keys keep their former order: sorting by scope and then by action leaves the scopes in
    // order within each action.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    QList<PublishItemPtr> items;
    for (const auto& entry : std::as_const(entries))
        items << entry.second;
    // These are the list's own pointers, each once, as Reorder requires.
    pList->Reorder(items);
    Selected = pList->GetListIndex(selectedId);
    DrawList();
    QGuiApplication::restoreOverrideCursor();
    EnsureVisible();
}

void PublishListView::SortByCode()
{
    reorder([](const PublishItem& item) { return item.Code; }, 1);
}

void PublishListView::SortByAction()
{
    // The keys are numbers compared as text, so the "1000" of unmarked items comes before "2" but
    // after "10".
    reorder([](const PublishItem& item) { return item.WebAction == PostState::None ? u"1000"_s : QString::number(StoredPost(item.WebAction)); }, 2);
}

// Sorts by the Greek name whatever language is shown, so SwitchLang needs no new sort.
void PublishListView::SortByScope()
{
    reorder([](const PublishItem& item) { return scopeName(item.ScopeID, u"GR"_s); }, 3);
}

// The full path is the key, while the row itself shows only the type's own name.
void PublishListView::SortByType()
{
    reorder([](const PublishItem& item) {
        // A type missing from the catalogue sorts as an empty name.
        return TypeList().List(u"ID"_s + QString::number(item.typeID)) ? TypeList().FullPath(item.typeID, u"GR"_s) : QString();
    }, 4);
}

void PublishListView::SwitchLang(const QString& lang)
{
    Language = lang;
    DrawList();
}

// Ends the control's use: the list is deleted and none is made again, so loading, adding and
// sorting, which use pList unchecked, must not follow.
void PublishListView::Clear()
{
    if (!pList)
        return;
    pList->Clear();
    delete pList;
    pList = nullptr;
    Selected = 0;
}

// Breaks between characters, not words, and after the character that leaves less than a W of room.
// At width 100, with W 10 and letters of 8, eleven letters need 88 + 10 and go on; the twelfth
// makes 96 + 10, so the line ends there.
QString PublishListView::WrapText(const QString& text, int width, const std::function<int(const QString&)>& measure)
{
    QString result, segment;
    const int w = measure(u"W"_s);
    for (const QChar c : text) {
        segment += c;
        if (measure(segment) + w > width) {
            result += segment + u'\n';
            segment.clear();
        }
    }
    return result + segment;
}

// The panel runs the full width beneath the scroll bar, and cells() leaves that strip out.
// DrawList comes last because the rows per page depend on the new height.
void PublishListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    picHead->setGeometry(0, 0, w, px(kHeadHeight));
    picPanel->setGeometry(0, px(kPanelTop), w, panelHeight());
    VScroll->setGeometry(w - VScroll->sizeHint().width(), px(kPanelTop), VScroll->sizeHint().width(), panelHeight());
    picHead->update();
    DrawList();
}

// Without a selection, and for keys not listed here, the event goes to the base class so that a
// parent may use it.
void PublishListView::keyPressEvent(QKeyEvent* event)
{
    if (Selected <= 0 || !pList) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int count = pList->ListCount();
    int position = Selected;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        if (Selected > 1)
            position = Selected - 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if (Selected < count)
            position = Selected + 1;
        break;
    // Held within the list: from row 3 with 4 rows to a page, Page Up gives row 1, not -1.
    case Qt::Key_PageUp: position = qMax(1, Selected - RowsPerPage); break;
    case Qt::Key_PageDown: position = qMin(count, Selected + RowsPerPage); break;
    case Qt::Key_Home: position = 1; break;
    case Qt::Key_End: position = count; break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (position != Selected)
        select(position);
}

// Returning true ends the event here; for the paint events that keeps the child's own handler from
// running after ours.
bool PublishListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picHead && event->type() == QEvent::Paint) {
        QPainter p(picHead);
        paintHead(p);
        return true;
    }
    if (watched != picPanel)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter p(picPanel);
        paintPanel(p);
        return true;
    }
    case QEvent::MouseButtonPress: {
        // The click lands on the panel, so the control has to take the focus itself for the keys
        // to work.
        setFocus();
        const int hit = HitTest(static_cast<QMouseEvent*>(event)->position().toPoint().y());
        if (hit > 0) {
            select(hit);
            emit ItemClick(pList->List(Selected));
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // Qt's Shift, Control and Alt bits start at bit 25, so the shift turns them into 1, 2 and
        // 4. The point goes out in twips, measured from the panel's corner.
        emit MouseUp(int(mouse->button()), int(mouse->modifiers() >> 25), at.x() * kTwipsPerPixel, at.y() * kTwipsPerPixel);
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // No hit test is needed, as the first press of the double click has already selected the
        // row.
        if (Selected > 0)
            emit DblClick(SelectedItem()->ID);
        return true;
    case QEvent::Wheel:
        // The bar turns the wheel into a new value, and its valueChanged redraws the rows.
        VScroll->event(event);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// The column positions come from cells(), as for the rows; the photo heading appears only for
// estates, whose rows have a picture.
void PublishListView::paintHead(QPainter& p)
{
    p.fillRect(picHead->rect(), palette().window());
    p.setPen(palette().color(QPalette::WindowText));
    const Cells c = cells();
    const auto heading = [&](int left, const QString& text) {
        p.drawText(QRect(px(left), px(kInset), px(4000), picHead->height()), Qt::AlignLeft | Qt::AlignTop, text);
    };
    heading(c.code.left, u"Ενέργεια"_s);
    if (ListType == WebTable::Objects)
        heading(c.thumb.left, u"Φωτογραφία"_s);
    heading(c.text.left, u"Κείμενο αγγελίας"_s);
    heading(c.view.left, u"Σημεία εμφάνισης"_s);
}

void PublishListView::paintPanel(QPainter& p)
{
    // Done before the test for a list, so a cleared control is painted empty instead of keeping
    // old pixels.
    p.fillRect(picPanel->rect(), palette().base());
    if (!pList)
        return;
    // At value 6 this starts with row 6, one above the first visible row; DrawRow leaves it out
    // because its lower edge is at 0.
    const int first = qMax(1, VScroll->value());
    for (int n = first; n <= pList->ListCount(); ++n) {
        // Row tops only increase, so the first one below the panel ends the loop.
        if (rowTop(n) >= panelHeight())
            break;
        DrawRow(p, n, n == Selected && !m_selectedPlain);
    }
}

// Draws a white frame, then filled boxes with their texts on top. Boxes are drawn even when they
// have nothing to say, so every row looks alike.
void PublishListView::DrawRow(QPainter& p, int n, bool selected)
{
    const PublishItemPtr item = pList->List(n);
    const int top = rowTop(n);
    if (top + px(RowPitch) <= 0 || top >= panelHeight())
        return;
    const QColor fore = palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText);
    const QColor fill = palette().color(selected ? QPalette::Highlight : QPalette::Button);
    // The text helpers take positions in twips from the panel's top, while cell() adds the row's
    // pixel top itself.
    const int topTw = top * kTwipsPerPixel;

    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawRect(QRect(0, top, picPanel->width() - 1, px(kFrame)));
    p.setPen(QPen(fill, 1));
    p.setBrush(fill);
    const auto cell = [&](const Cell& c) { p.drawRect(QRect(px(c.left), top + px(c.top), px(c.width), px(c.height))); };
    const auto cellText = [&](int x, int y, int w, int h, const QString& text, bool bold, bool inset) {
        QFont font = p.font();
        font.setBold(bold);
        p.setFont(font);
        p.setPen(fore);
        const int d = inset ? kInset : 0;
        p.drawText(QRect(px(x + d), px(y + d), px(w - d), px(h - d)), Qt::AlignLeft | Qt::AlignTop,
                   QString(text).replace(u"\r\n"_s, u"\n"_s));
    };
    // Bold is switched off before measuring, since the painter keeps the font of the last text and
    // the breaks must fit the font that is drawn.
    const auto wrappedText = [&](int x, int y, int w, int h, const QString& text, bool inset) {
        QFont font = p.font();
        font.setBold(false);
        p.setFont(font);
        p.setPen(fore);
        const QFontMetrics metrics(font);
        const int d = inset ? kInset : 0;
        const QString wrapped = WrapText(QString(text).replace(u"\r\n"_s, u"\n"_s), px(w),
                                         [&](const QString& s) { return metrics.boundingRect(QRect(), 0, s).width(); });
        // The size is the difference of two converted edges, so the right and bottom edges fall on
        // the same pixels as those of the area passed in.
        p.drawText(QRect(px(x + d), px(y + d), px(x + w) - px(x + d), px(y + h) - px(y + d)), Qt::AlignLeft | Qt::AlignTop,
                   wrapped);
    };

    // The captions size themselves to their text and every value box is as wide as ten capital X's,
    // in the control's font.
    const Cells c = cells();
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height() * kTwipsPerPixel;
    const auto captionWidth = [&](const QString& caption) { return metrics.horizontalAdvance(caption) * kTwipsPerPixel; };
    const int valueWidth = c.valueWidth;
    const int valueLeft = c.valueLeft;
    cell(c.code);
    cellText(lblCode.left, topTw + lblCode.top, captionWidth(u"Αρ. Μητρώου:"_s), lineHeight, u"Αρ. Μητρώου:"_s, false, false);
    cellText(valueLeft, topTw + txtCode.top, valueWidth, lineHeight, item->Code, false, false);
    // The text helpers leave the pen in the text colour, so it is set back before each box;
    // otherwise the box would get an outline in that colour.
    p.setPen(QPen(fill, 1));
    cell(c.action);
    if (item->WebAction != PostState::None) {
        cellText(lblAction.left, topTw + lblAction.top, captionWidth(u"Ενέργεια:"_s), lineHeight, u"Ενέργεια:"_s, false, false);
        cellText(valueLeft, topTw + txtAction.top, valueWidth, lineHeight, actionWord(item->WebAction), true, false);
    }
    p.setPen(QPen(fill, 1));
    cell(c.post);
    if (!item->PostDate.isEmpty()) {
        cellText(lblPost.left, topTw + lblPost.top, captionWidth(u"Τελ. ενημέρωση:"_s), lineHeight, u"Τελ. ενημέρωση:"_s, false,
                 false);
        cellText(valueLeft, topTw + txtPost.top, valueWidth, lineHeight, item->PostDate, false, false);
    }
    p.setPen(QPen(fill, 1));
    cell(c.text);
    const QString text = item->Text(Language);
    // Sorted by scope or type, the row shows that name in bold, and the text starts 200 twips
    // lower in a box 200 shorter: 805 instead of 1005.
    if (SortKind == 3 || SortKind == 4) {
        const QString name = SortKind == 3 ? scopeName(item->ScopeID, Language) : typeName(item->typeID, Language);
        cellText(c.text.left, topTw + c.text.top, c.text.width, c.text.height, name, true, true);
        wrappedText(c.text.left, topTw + c.text.top + 200, c.text.width, c.text.height - 200, text, true);
    } else {
        wrappedText(c.text.left, topTw + c.text.top, c.text.width, c.text.height, text, true);
    }
    if (ListType == WebTable::Objects) {
        p.setPen(QPen(fill, 1));
        cell(c.thumb);
        if (!item->BasicImage.isEmpty()) {
            // The thumbnail is made at the first request, so only rows that have been painted cost
            // the reading of a file.
            const QImage& thumb = item->image();
            if (!thumb.isNull())
                p.drawImage(QRect(px(c.thumb.left + 30), top + px(30), px(1035), px(1005)), thumb);
        }
    }
    p.setPen(QPen(fill, 1));
    cell(c.prom);
    // Each line has a fixed offset, 200 or 400 twips, so one that stands alone keeps its usual
    // place.
    if (item->OnFirstPage || item->OnAllPages) {
        cellText(c.prom.left + kInset, topTw + c.prom.top, c.prom.width, c.prom.height, u"Προτεινόμενο:"_s, false, false);
        if (item->OnFirstPage)
            cellText(c.prom.left, topTw + c.prom.top + 200, c.prom.width, c.prom.height - 200, u"• στην πρώτη σελίδα"_s,
                     false, true);
        if (item->OnAllPages)
            cellText(c.prom.left, topTw + c.prom.top + 400, c.prom.width, c.prom.height - 400,
                     u"• στις σχετικές σελίδες"_s, false, true);
    }
    p.setPen(QPen(fill, 1));
    cell(c.view);
    // Only one place is shown; the start of the list wins if both flags are set.
    const QString place = item->OnListStart ? u"• Αρχή της λίστας αγγελιών"_s
                                            : (item->OnListEnd ? u"• Τέλος της λίστας αγγελιών"_s : QString());
    if (!place.isEmpty())
        cellText(c.view.left, topTw + c.view.top, c.view.width, c.view.height, place, false, true);
}
