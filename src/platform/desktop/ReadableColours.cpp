#include "platform/desktop/ReadableColours.h"

#include <QCalendarWidget>
#include <QPalette>
#include <QTextCharFormat>
#include <QWidget>
#include <cmath>

namespace {

double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background)
{
    if (ContrastRatio(wanted, background) >= kReadableContrast)
        return wanted;
    // Black and white each read on half of the backgrounds; the hue goes the way of the one that does.
    const bool darken = luminance(background) > 0.179;
    QColor c = wanted.toHsl();
    float h = 0, s = 0, l = 0, a = 0;
    c.getHslF(&h, &s, &l, &a);
    for (int step = 0; step < 50; ++step) {
        l = darken ? std::max(0.0f, l - 0.02f) : std::min(1.0f, l + 0.02f);
        c.setHslF(h, s, l, a);
        if (ContrastRatio(c, background) >= kReadableContrast)
            return c.toRgb();
    }
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

void MarkCaption(QWidget* label, const QColor& wanted)
{
    // A palette, not a style sheet, which would give each caption a style of its own to polish.
    QPalette palette = label->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, ReadableOn(wanted, palette.color(group, QPalette::Window)));
    label->setPalette(palette);
}

void SetBoxBackground(QWidget* box, const QColor& background)
{
    // The theme's text colour, not one moved by an earlier call.
    const QPalette theme = box->parentWidget() ? box->parentWidget()->palette() : box->palette();
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, background);
    for (auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Text, ReadableOn(theme.color(group, QPalette::Text), background));
    box->setPalette(palette);
}

namespace {

QPalette::ColorRole textOn(QPalette::ColorRole background)
{
    switch (background) {
    case QPalette::Button: return QPalette::ButtonText;
    case QPalette::Window: return QPalette::WindowText;
    case QPalette::ToolTipBase: return QPalette::ToolTipText;
    case QPalette::Highlight: return QPalette::HighlightedText;
    default: return QPalette::Text;
    }
}

} // namespace

ItemColours DesignColours(const QColor& background, const QColor& text)
{
    return {background, text, true};
}

ItemColours DesignText(const QColor& text)
{
    return DesignColours(Qt::white, text);
}

ItemColours ThemeColours(const QPalette& palette, QPalette::ColorRole background)
{
    // A theme's own pair may not read (a dark theme's white tool tip text on its pale yellow).
    return ColoursOn(palette.color(background), palette.color(textOn(background)));
}

ItemColours ColoursOn(const QColor& background, const QColor& text)
{
    return {background, ReadableOn(text, background), false};
}

void SetBoxFace(QWidget* box, QPalette::ColorRole background)
{
    QPalette palette = box->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, palette.color(group, background));
        // A theme's own pair may not read (a dark theme's white tool tip text on its pale yellow).
        palette.setColor(group, QPalette::Text,
                         ReadableOn(palette.color(group, textOn(background)), palette.color(group, background)));
    }
    box->setPalette(palette);
}

void SetFixedColours(QWidget* panel, const QColor& background, const QColor& text)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    panel->setPalette(palette);
    panel->setBackgroundRole(QPalette::Window);
    panel->setAutoFillBackground(true);
    panel->setProperty(kFixedColours, true);
}

void SetFixedTextColour(QWidget* caption, const QColor& text)
{
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, text);
    caption->setPalette(palette);
    caption->setProperty(kFixedColours, true);
}

void KeepCalendarReadable(QCalendarWidget* calendar)
{
    const QPalette theme = calendar->palette();
    const QColor days = theme.color(QPalette::Base);
    // Qt draws the day names in the days' text on another ground: they take the window's pair.
    const QColor names = theme.color(QPalette::Window);
    QTextCharFormat header = calendar->headerTextFormat();
    header.setBackground(names);
    header.setForeground(ReadableOn(theme.color(QPalette::WindowText), names));
    calendar->setHeaderTextFormat(header);
    // The weekend's colour marks its days and their names alike.
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
        QTextCharFormat format = calendar->weekdayTextFormat(day);
        if (format.hasProperty(QTextFormat::ForegroundBrush))
            format.setForeground(ReadableOn(ReadableOn(format.foreground().color(), days), names));
        calendar->setWeekdayTextFormat(day, format);
    }
    // The days of the months around the shown one, which Qt draws in the disabled text.
    QPalette faded = calendar->palette();
    faded.setColor(QPalette::Disabled, QPalette::Text, ReadableOn(theme.color(QPalette::Disabled, QPalette::Text), days));
    calendar->setPalette(faded);
}
