#pragma once
// The themes a window's colours are looked at under: the style's own light palette and a dark one
// as GTK's dark theme gives it (light text everywhere, the tool tip's pale yellow left as it was).

#include "platform/desktop/ReadableColours.h"

#include <QApplication>
#include <QPalette>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QWidget>

// The dark theme: light text everywhere on dark grounds.
inline QPalette DarkTheme()
{
    QPalette dark = QApplication::style()->standardPalette();
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, QColor(0xff, 0xff, 0xff));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
    dark.setColor(QPalette::ToolTipText, QColor(0xff, 0xff, 0xff));
    return dark;
}

// The rows "light" and "dark" of a column "theme".
inline void AddThemeRows()
{
    QTest::addColumn<QPalette>("theme");
    QTest::newRow("light") << QApplication::style()->standardPalette();
    QTest::newRow("dark") << DarkTheme();
}

// The application's palette for as long as the returned guard lives.
[[nodiscard]] inline auto UseTheme(const QPalette& theme)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(theme);
    return qScopeGuard([before] { QApplication::setPalette(before); });
}

// A caption that reads on the window behind it, and keeps a colour of its own (a marked one).
inline bool ReadsInItsOwnColour(const QWidget* label)
{
    const QPalette p = label->palette();
    return p.color(QPalette::WindowText) != QApplication::palette().color(QPalette::WindowText)
           && ContrastRatio(p.color(QPalette::WindowText), p.color(QPalette::Window)) >= kReadableContrast;
}
