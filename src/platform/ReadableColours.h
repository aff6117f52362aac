#pragma once
// Colours that stay readable under the user's theme, light or dark: a caption's own colour or a pick
// field's yellow are taken from the theme's palette and moved only as far as reading needs.

#include <QColor>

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
