#include "support/ScreenWalk.h"
#include "platform/desktop/ReadableColours.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMap>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QScreen>
#include <QSizeGrip>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <optional>

namespace ScreenWalk {

namespace {

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString pathOf(const QWidget* w, const QWidget* top)
{
    QStringList parts;
    for (const QWidget* p = w; p && p != top; p = p->parentWidget())
        parts.prepend(nameOf(p));
    parts.prepend(nameOf(top));
    return parts.join(u'/');
}

// Qt's own parts of a control (a spin box's edit, a scroll area's bars) are laid out by Qt.
bool internal(const QWidget* w)
{
    return w->objectName().startsWith(QLatin1String("qt_"));
}

// The width of the longest line, as drawn: without the mnemonics' marks.
int advance(const QFontMetrics& fm, QString text, bool mnemonics = false)
{
    if (mnemonics)
        text.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

// A label with nothing in it and no frame draws nothing: it lies under the others to catch the mouse.
bool drawsNothing(const QWidget* w)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    return label && label->text().isEmpty() && label->pixmap().isNull() && label->frameShape() == QFrame::NoFrame;
}

QString sizeText(int need, int has)
{
    return QStringLiteral("needs %1 px, has %2").arg(need).arg(has);
}

// The indexes of a view that show in its viewport, row by row.
QModelIndexList shownIndexes(QAbstractItemView* view)
{
    QModelIndexList shown;
    QAbstractItemModel* model = view->model();
    const QRect area = view->viewport()->rect();
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        for (QModelIndex row = tree->indexAt(QPoint(0, 0)).siblingAtColumn(0); row.isValid(); row = tree->indexBelow(row)) {
            if (tree->visualRect(row).top() > area.bottom())
                break;
            for (int c = 0; c < model->columnCount(row.parent()); ++c)
                if (!tree->isColumnHidden(c))
                    shown << row.siblingAtColumn(c);
        }
        return shown;
    }
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r)
        for (int c = 0; c < model->columnCount(root); ++c)
            if (const QModelIndex index = model->index(r, c, root); view->visualRect(index).intersects(area))
                shown << index;
    return shown;
}

// The cells of a view that show in its viewport and are narrower than their text.
void checkView(QAbstractItemView* view, const QWidget* top, const Look& look, QStringList& faults)
{
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    const QRect shown = view->viewport()->rect();
    QMap<int, std::pair<int, QString>> worst;   // by column: the cell cut most, and what it says
    const auto checkCell = [&](const QModelIndex& index) {
        const QRect cell = view->visualRect(index);
        if (cell.isEmpty() || !cell.intersects(shown))
            return;
        if (look.elidedColumns.contains(nameOf(view) + u':' + QString::number(index.column())))
            return;
        // Check boxes of rows one above the other need room between them, or they read as one.
        const auto* list = qobject_cast<const QListView*>(view);
        const int pitch = cell.height() + (list ? 2 * list->spacing() : 0);
        if (index.data(Qt::CheckStateRole).isValid()
            && pitch < view->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, view) + 4)
            faults << QStringLiteral("%1: the check boxes of its rows touch (a row every %2 px)")
                          .arg(pathOf(view, top)).arg(pitch);
        const QString text = index.data(Qt::DisplayRole).toString();
        const int need = view->sizeHintForIndex(index).width();
        if (!text.isEmpty() && need > cell.width() && need - cell.width() > worst.value(index.column()).first)
            worst[index.column()] = {need - cell.width(), QStringLiteral("%1: column %2 cuts \"%3\" (%4)")
                                                              .arg(pathOf(view, top)).arg(index.column())
                                                              .arg(text, sizeText(need, cell.width()))};
    };
    for (const QModelIndex& index : shownIndexes(view))
        checkCell(index);
    for (const auto& [by, fault] : std::as_const(worst))
        faults << fault;
    QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(view))
        header = tree->isHeaderHidden() ? nullptr : tree->header();
    else if (auto* table = qobject_cast<QTableView*>(view))
        header = table->horizontalHeader()->isHidden() ? nullptr : table->horizontalHeader();
    if (!header)
        return;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int s = 0; s < header->count(); ++s) {
        if (header->isSectionHidden(s) || header->sectionSize(s) == 0
            || header->sectionViewportPosition(s) > header->width())
            continue;
        const QString title = model->headerData(s, Qt::Horizontal).toString();
        int need = advance(header->fontMetrics(), title) + 2 * margin;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == s)
            need += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
        if (!title.isEmpty() && need > header->sectionSize(s))
            faults << QStringLiteral("%1: heading \"%2\" cut (%3)").arg(pathOf(header, top), title,
                                                                       sizeText(need, header->sectionSize(s)));
    }
}

// The fixtures' folders lie in the machine's temporary folder, whose length is the machine's, not the
// window's: a path there is measured as it reads under /tmp, where a machine as installed keeps them.
QString asUnderTmp(const QString& text)
{
    const QString temp = QDir::tempPath();
    if (temp != QLatin1String("/tmp") && text.startsWith(temp + u'/'))
        return QStringLiteral("/tmp") + text.mid(temp.size());
    return text;
}

// A text that needs more room than its control gives it.
void checkText(QWidget* w, const QWidget* top, const Look& look, QStringList& faults)
{
    const auto cut = [&](const QString& text, int need, int has) {
        faults << QStringLiteral("%1: \"%2\" cut (%3)").arg(pathOf(w, top), text, sizeText(need, has));
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty())
            return;
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (need > label->height())
                cut(label->text(), need, label->height());
        } else {
            const QSize need = label->sizeHint();
            if (need.width() > label->width())
                cut(label->text(), need.width(), label->width());
            else if (need.height() > label->height())
                cut(label->text(), need.height(), label->height());
        }
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* box = static_cast<QAbstractButton*>(w);
        const QSize need = box->sizeHint();
        if (!box->text().isEmpty() && (need.width() > box->width() || need.height() > box->height()))
            cut(box->text(), need.width(), box->width());
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (button->text().isEmpty())
            return;
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        if (button->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        if (button->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        int need = advance(button->fontMetrics(), button->text(), true);
        if (!button->icon().isNull())
            need += button->iconSize().width() + 4;
        if (button->menu())
            need += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, button);
        if (need > room.width())
            cut(button->text(), need, room.width());
    } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
        if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly || internal(tool))
            return;
        if (tool->sizeHint().width() > tool->width())
            cut(tool->text(), tool->sizeHint().width(), tool->width());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable() || combo->currentText().isEmpty())
            return;   // the edit inside is checked as a line edit
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = false;
        opt.frame = combo->hasFrame();
        opt.currentText = combo->currentText();
        opt.currentIcon = combo->itemIcon(combo->currentIndex());
        opt.iconSize = combo->iconSize();
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        int need = advance(combo->fontMetrics(), asUnderTmp(combo->currentText())) + 2;
        if (!opt.currentIcon.isNull())
            need += combo->iconSize().width() + 4;
        if (need > room.width())
            cut(combo->currentText(), need, room.width());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        const QString text = edit->displayText();
        if (text.isEmpty())
            return;
        // What the edit keeps beside its text: the frame, the margins, the side buttons.
        const int kept = edit->sizeHint().width() - edit->fontMetrics().horizontalAdvance(u'x') * 17;
        const int need = advance(edit->fontMetrics(), asUnderTmp(text));
        if (need > edit->width() - kept)
            cut(text, need, edit->width() - kept);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->title().isEmpty())
            return;
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.lineWidth = 1;
        opt.textAlignment = group->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (group->isCheckable())
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (group->isFlat())
            opt.features |= QStyleOptionFrame::Flat;
        const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        if (title.right() > group->rect().right())
            cut(group->title(), title.right() + 1, group->width());
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        checkView(view, top, look, faults);
    }
}

// The contents of a scroll area may be larger than what shows of them: that is what the bars are for.
bool scrolls(const QWidget* parent)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area && area->viewport() == parent;
}

// What lies over its neighbours by its nature: Qt's own parts, an empty label that catches the
// mouse, list windows cascading in their area, a rubber band, a size grip.
bool mayOverlap(const QWidget* w)
{
    return internal(w) || drawsNothing(w) || qobject_cast<const QMdiSubWindow*>(w)
           || qobject_cast<const QRubberBand*>(w) || qobject_cast<const QSizeGrip*>(w);
}

// A bare frame drawn round another control is its border (the design's shapes).
bool bordersOther(const QWidget* frame, const QWidget* other)
{
    return frame->metaObject() == &QFrame::staticMetaObject && frame->geometry().contains(other->geometry());
}

void walk(QWidget* parent, const QWidget* top, const Look& look, QStringList& faults)
{
    QList<QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        shown << w;
        checkText(w, top, look, faults);
        if (!scrolls(parent) && !parent->rect().contains(w->geometry()))
            faults << QStringLiteral("%1: reaches out of its parent (%2 in %3 x %4)")
                          .arg(pathOf(w, top))
                          .arg(QStringLiteral("%1,%2 %3 x %4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height()))
                          .arg(parent->width()).arg(parent->height());
        walk(w, top, look, faults);
    }
    // A tab widget's page frame runs under its tabs' foot by design.
    if (qobject_cast<QTabWidget*>(parent))
        return;
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (!mayOverlap(shown[i]) && !mayOverlap(shown[j]) && !bordersOther(shown[i], shown[j])
                && !bordersOther(shown[j], shown[i])
                && shown[i]->geometry().intersects(shown[j]->geometry()))
                faults << QStringLiteral("%1 and %2 overlap").arg(pathOf(shown[i], top), nameOf(shown[j]));
}

} // namespace

QString Folder()
{
    QString base = qEnvironmentVariable("ORVALIS_SHOTS");
    if (base.isEmpty())
        base = QStringLiteral(ORVALIS_SHOT_FOLDER);
    // A folder of its own for each scale the walk runs at, too.
    QString folder = base + u'/' + QLocale::system().name();
    // And for each theme.
    if (const QString theme = qEnvironmentVariable("ORVALIS_WALK_THEME"); !theme.isEmpty())
        folder += u'-' + theme;
    if (const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR"); !scale.isEmpty())
        folder += QStringLiteral("-x") + scale;
    QDir().mkpath(folder);
    return folder;
}

QStringList Shoot(QWidget* window, const QString& name, const Look& look)
{
    window->ensurePolished();
    // A display shows a window a moment after the program asks.
    if (window->isWindow())
        (void)QTest::qWaitForWindowExposed(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QStringList faults;
    const QString file = Folder() + u'/' + name + QStringLiteral(".png");
    if (!window->grab().save(file))
        faults << QStringLiteral("%1 not written").arg(file);
    // On a real display the whole screen shows too: the window's frame, and where it lies.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window->screen())
        window->screen()->grabWindow(0).save(Folder() + u'/' + name + QStringLiteral("-screen.png"));
    if (window->isWindow()) {
        const QRect frame = window->frameGeometry();
        // The screen as the program sees it: a scaled desktop leaves fewer of its points.
        const QSize screen = window->screen() ? window->screen()->geometry().size().boundedTo(Screen) : Screen;
        if (frame.width() > screen.width() || frame.height() > screen.height())
            faults << QStringLiteral("%1 is %2 x %3, larger than the screen").arg(nameOf(window)).arg(frame.width()).arg(frame.height());
        // Qt places a popup list itself, and lets a long one run to the screen's edge.
        else if (window->windowType() != Qt::Popup && window->screen() && !window->screen()->geometry().contains(frame))
            faults << QStringLiteral("%1 reaches out of the screen (%2,%3 %4 x %5)")
                          .arg(nameOf(window)).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    } else if (QWidget* parent = window->parentWidget(); parent && !parent->rect().contains(window->geometry())) {
        faults << QStringLiteral("%1 reaches out of %2").arg(nameOf(window), nameOf(parent));
    }
    checkText(window, window, look, faults);
    walk(window, window, look, faults);
    // The design's own colours are told, not failed.
    QStringList fixed;
    faults << Contrast(window, &fixed);
    for (const QString& line : std::as_const(fixed))
        qInfo().noquote() << "fixed by the design:" << line;
    faults.removeDuplicates();
    return faults;
}

namespace {

// What is drawn behind a control's text: the background of the nearest widget that paints one.
QColor backgroundBehind(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (p->autoFillBackground() || p->isWindow() || (area && area->viewport() == p))
            return p->palette().color(p->backgroundRole());
    }
    return w->palette().color(QPalette::Window);
}

bool fixedColours(const QWidget* w, const QWidget* top)
{
    for (const QWidget* p = w; p; p = p == top ? nullptr : p->parentWidget())
        if (p->property(kFixedColours).toBool())
            return true;
    return false;
}

// The colour an item's text or ground is drawn in: its own, where its model gives one.
std::optional<QColor> itemColour(const QModelIndex& index, int role)
{
    const QVariant value = index.data(role);
    if (!value.isValid() || !value.canConvert<QBrush>())
        return std::nullopt;
    const QBrush brush = qvariant_cast<QBrush>(value);
    if (brush.style() == Qt::NoBrush)
        return std::nullopt;
    return brush.color();
}

// Each item of a list, tree or table that shows and reads below 4.5 : 1 on its own ground, as drawn
// when not chosen (the theme's pair of a chosen row is the theme's): one line for each pair of
// colours of a view. An item the design's pair colours goes to `fixed`.
void itemContrast(QAbstractItemView* view, const QWidget* window, QStringList& faults, QStringList* fixed)
{
    if (!view->model() || qobject_cast<QHeaderView*>(view))
        return;
    const QPalette p = view->palette();
    QWidget* viewport = view->viewport();
    QSet<QString> told;
    for (const QModelIndex& index : shownIndexes(view)) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty() || !(index.flags() & Qt::ItemIsEnabled))
            continue;
        const QColor fore = itemColour(index, Qt::ForegroundRole).value_or(p.color(QPalette::Text));
        QColor back = viewport->palette().color(viewport->backgroundRole());
        if (view->alternatingRowColors() && index.row() % 2 == 1)
            back = p.color(QPalette::AlternateBase);
        back = itemColour(index, Qt::BackgroundRole).value_or(back);
        const double ratio = ContrastRatio(fore, back);
        const QString pair = fore.name() + back.name();
        if (ratio >= kReadableContrast || told.contains(pair))
            continue;
        told.insert(pair);
        const QString line = QStringLiteral("%1: item \"%2\" reads %3 : 1 (%4 on %5)")
                                 .arg(pathOf(view, window), text.left(40), QString::number(ratio, 'f', 2), fore.name(), back.name());
        if (index.data(kFixedColoursRole).toBool() || fixedColours(view, window)) {
            if (fixed)
                *fixed << line;
        } else {
            faults << line;
        }
    }
}

} // namespace

QStringList Contrast(QWidget* window, QStringList* fixed)
{
    QStringList faults;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : std::as_const(widgets)) {
        // A calendar's days are a table of Qt's own: it is read as the others.
        if (!w->isVisibleTo(window) || !w->isEnabled()
            || (internal(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractItemView*>(w)))
            continue;
        QString text;
        QColor fore, back;
        const QPalette p = w->palette();
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            itemContrast(view, window, faults, fixed);
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            // A rich text's colours are its own markup's.
            if (text.isEmpty() || label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                continue;
            fore = p.color(label->foregroundRole());
            back = label->autoFillBackground() ? p.color(label->backgroundRole()) : backgroundBehind(label);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            text = static_cast<QAbstractButton*>(w)->text();
            if (text.isEmpty())
                continue;
            fore = p.color(QPalette::WindowText);
            back = backgroundBehind(w);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Empty, it is measured for what will be typed; a combo box's or spin box's edit is theirs.
            text = edit->displayText().isEmpty() ? QStringLiteral("(empty)") : edit->displayText();
            fore = p.color(QPalette::Text);
            back = p.color(QPalette::Base);
        } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
            text = combo->currentText();
            fore = p.color(QPalette::ButtonText);
            back = p.color(QPalette::Button);
        } else if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
            text = QStringLiteral("(text)");
            fore = p.color(QPalette::Text);
            back = p.color(QPalette::Base);
        } else {
            continue;
        }
        const double ratio = ContrastRatio(fore, back);
        if (ratio >= kReadableContrast)
            continue;
        const QString line = QStringLiteral("%1: \"%2\" reads %3 : 1 (%4 on %5)")
                                 .arg(pathOf(w, window), text.left(40), QString::number(ratio, 'f', 2), fore.name(), back.name());
        if (fixedColours(w, window)) {
            if (fixed)
                *fixed << line;
        } else {
            faults << line;
        }
    }
    return faults;
}

namespace {

QString plainCaption(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    text = text.simplified();
    while (text.endsWith(u':'))
        text.chop(1);
    return text;
}

bool isRangeEnd(const QString& caption)
{
    return caption == QStringLiteral("από") || caption == QStringLiteral("έως");
}

bool isUnitCaption(const QString& caption)
{
    const bool word = std::any_of(caption.cbegin(), caption.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    return !isRangeEnd(caption) && (!word || caption.size() <= 3);
}

const QGroupBox* groupOf(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* group = qobject_cast<const QGroupBox*>(p))
            return group;
    return nullptr;
}

// What the captions beside a box say of it, as a person reads them on the screen: the caption on
// its left on the same line, else the one just above it; "από"/"έως" after the caption of their
// group; a unit just after the box. Empty where no caption lies beside it.
QString labelsSay(const QWidget* box, const QWidget* window, const QList<QLabel*>& labels)
{
    const QRect at(box->mapTo(window, QPoint(0, 0)), box->size());
    const QGroupBox* group = groupOf(box);
    const QLabel *left = nullptr, *above = nullptr, *right = nullptr;
    QRect leftAt, aboveAt, rightAt;
    for (QLabel* label : labels) {
        // A caption that leads to another box is that one's.
        if (groupOf(label) != group || (label->buddy() && label->buddy() != box && !label->buddy()->isAncestorOf(box)))
            continue;
        const QRect l(label->mapTo(window, QPoint(0, 0)), label->size());
        const bool sameLine = l.top() < at.center().y() && l.bottom() > at.center().y();
        if (sameLine && l.right() <= at.left() + 2 && (!left || l.right() > leftAt.right())) {
            left = label;
            leftAt = l;
        } else if (sameLine && l.left() >= at.right() - 2 && l.left() - at.right() < 24 && (!right || l.left() < rightAt.left())) {
            right = label;
            rightAt = l;
        } else if (l.bottom() <= at.top() + 2 && at.top() - l.bottom() < at.height() && l.left() < at.right()
                   && l.right() > at.left() && (!above || l.bottom() > aboveAt.bottom())) {
            above = label;
            aboveAt = l;
        }
    }
    const QLabel* caption = left ? left : above;
    if (!caption)
        return {};
    QString says = plainCaption(caption->text());
    if (isRangeEnd(says)) {
        // What the range is of: a caption before it on its line, else its group's.
        const QRect end(caption->mapTo(window, QPoint(0, 0)), caption->size());
        QString of = group ? plainCaption(group->title()) : QString();
        int nearest = -1;
        for (QLabel* label : labels) {
            const QRect l(label->mapTo(window, QPoint(0, 0)), label->size());
            const QString text = plainCaption(label->text());
            if (groupOf(label) == group && l.top() < end.center().y() && l.bottom() > end.center().y()
                && l.right() <= end.left() && l.right() > nearest && !isRangeEnd(text) && !isUnitCaption(text)) {
                nearest = l.right();
                of = text;
            }
        }
        says = of.isEmpty() ? says : of + u' ' + says;
    } else if (isUnitCaption(says)) {
        return {};   // a unit after the box before: no caption of this one
    }
    if (right && isUnitCaption(plainCaption(right->text())))
        says += u' ' + plainCaption(right->text());
    return says;
}

} // namespace

QStringList Unnamed(QWidget* window)
{
    // The captions a person sees: one line of plain words each.
    QList<QLabel*> captions;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window) && !label->wordWrap() && label->textFormat() != Qt::RichText
            && std::any_of(label->text().cbegin(), label->text().cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            captions << label;
    QStringList faults;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(w)))
            continue;
        const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)
                           || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w)
                           || qobject_cast<QTextEdit*>(w);
        const bool button = qobject_cast<QAbstractButton*>(w);
        // A list, tree or table: a reader says its name before its rows. Its headings are its own.
        const bool view = qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w);
        // A box inside a date is said with it. The box of a drop-down one types in gets the focus
        // and is read on its own: it says the drop-down's name.
        if ((!input && !button && !view) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (!face)
            continue;
        // What a reader says: the name its interface gives, as the desktop's reader asks it.
        const QString name = face->text(QAccessible::Name);
        if (const auto* dropDown = qobject_cast<QComboBox*>(w->parentWidget())) {
            if (name != dropDown->accessibleName())
                faults << QStringLiteral("%1 is named \"%2\", its drop-down \"%3\"").arg(pathOf(w, window), name, dropDown->accessibleName());
            continue;
        }
        const bool labelled = !face->relations(QAccessible::Label).isEmpty();
        // A drop-down that says only what it shows names nothing.
        const bool onlyItsValue = qobject_cast<QComboBox*>(w) && w->accessibleName().isEmpty() && name == face->text(QAccessible::Value);
        const bool says = !onlyItsValue && std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        if (!says && !labelled) {
            faults << QStringLiteral("%1 has no name a screen reader can say%2")
                          .arg(pathOf(w, window), name.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(name));
            continue;
        }
        // A name present but other than its caption misleads: it is compared with what the captions say.
        if (input) {
            const QString caption = labelsSay(w, window, captions);
            if (!caption.isEmpty() && name != caption)
                faults << QStringLiteral("%1 is named \"%2\", its caption says \"%3\"").arg(pathOf(w, window), name, caption);
        }
    }
    return faults;
}

QByteArray Report(const QString& name, const QStringList& faults)
{
    for (const QString& fault : faults)
        qWarning().noquote() << fault;
    return (name + QStringLiteral(": %1 faults").arg(faults.size())).toUtf8();
}

} // namespace ScreenWalk
