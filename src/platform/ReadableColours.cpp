#include "platform/ReadableColours.h"

#include <QPalette>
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
