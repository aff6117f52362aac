#pragma once
// Colours that stay readable under the user's theme, light or dark: a caption's own colour or a pick
// field's yellow are taken from the theme's palette and moved only as far as reading needs.

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QVariant>

class QCalendarWidget;
class QWidget;

// The contrast of two colours as the accessibility guidelines reckon it, from 1 (none) to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// The least contrast a text keeps against its background.
inline constexpr double kReadableContrast = 4.5;
// The colour itself where it reads on that background, else the same hue made lighter on a dark
// background or darker on a light one until it does.
QColor ReadableOn(const QColor& wanted, const QColor& background);
// A caption in that colour (the required fields' blue, the marked ones' dark red) over the window.
void MarkCaption(QWidget* label, const QColor& wanted);
// A box on that background (a pick field on the theme's tool tip colour), its text kept readable on it.
void SetBoxBackground(QWidget* box, const QColor& background);
// A box on another of the theme's backgrounds (a button's face, the window's, a tool tip's), with the
// text the theme draws on that background: both from one palette, the text moved only as far as
// reading needs.
void SetBoxFace(QWidget* box, QPalette::ColorRole background);
// A panel in the pair of colours the design gives it whatever the theme (its background and the text
// of its captions); the boxes on it keep the theme's own. Marked, so a look at its colours tells it apart.
void SetFixedColours(QWidget* panel, const QColor& background, const QColor& text);
// A caption on such a panel in a colour of the design's own.
void SetFixedTextColour(QWidget* caption, const QColor& text);
// The property that marks a widget whose colours the design fixes.
inline constexpr char kFixedColours[] = "fixedColours";

// A calendar whose every day reads: the day names in the text the theme draws on their ground, the
// weekend's red and the neighbouring months' faded days moved only as far as reading needs.
void KeepCalendarReadable(QCalendarWidget* calendar);

// The colours of an item of a list, tree or table: its ground and its text, taken from one source,
// so that a theme never gives one of them without the other.
struct ItemColours
{
    QColor background;
    QColor text;
    // The design's own pair, kept whatever the theme.
    bool fixed = false;
};
// The item data role that marks an item whose colours the design fixes.
inline constexpr int kFixedColoursRole = Qt::UserRole + 0x7a00;
// The design's ground with the design's text on it (black where it gives a ground alone).
ItemColours DesignColours(const QColor& background, const QColor& text = Qt::black);
// A text colour the design gives alone, on the design's ground: the white of its lists.
ItemColours DesignText(const QColor& text);
// One of the theme's grounds with the text the theme draws on it.
ItemColours ThemeColours(const QPalette& palette, QPalette::ColorRole background);
// A ground (the program's own, or the theme's) with a wanted text colour moved only as far as reading needs.
ItemColours ColoursOn(const QColor& background, const QColor& text);
// Gives an item (of a QTreeWidget: with its column; of a QTableWidget or QListWidget: without) its colours.
template <class Item, class... Column>
void SetItemColours(Item* item, const ItemColours& colours, Column... column)
{
    item->setData(column..., Qt::BackgroundRole, QBrush(colours.background));
    item->setData(column..., Qt::ForegroundRole, QBrush(colours.text));
    item->setData(column..., kFixedColoursRole, colours.fixed ? QVariant(true) : QVariant());
}
