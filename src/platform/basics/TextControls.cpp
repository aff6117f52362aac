#include "platform/basics/TextControls.h"

#include <QList>
#include <QStringView>

namespace {

// Letters that are drawn as a blank, though Unicode counts them letters or signs, not spaces: the
// Hangul fillers and the Braille pattern with no dots.
bool drawnBlank(char32_t c)
{
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800;
}

bool isHidden(char32_t c)
{
    const QChar::Category kind = QChar::category(c);
    return IsDirectionControl(c) || QChar::isSpace(c) || drawnBlank(c) || kind == QChar::Other_Control || kind == QChar::Other_Format;
}

bool isBlankOrDirection(char32_t c)
{
    return IsDirectionControl(c) || QChar::isSpace(c) || drawnBlank(c);
}

} // namespace

bool IsDirectionControl(char32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString TrimmedOfDirection(const QString& text)
{
    // No direction control lies outside the basic plane: the text's units are its characters here.
    qsizetype from = 0, to = text.size();
    while (from < to && isBlankOrDirection(text.at(from).unicode()))
        ++from;
    while (to > from && isBlankOrDirection(text.at(to - 1).unicode()))
        --to;
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}

bool ShowsNothing(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const char32_t c : QStringView(text).toUcs4())
        if (!isHidden(c))
            return false;
    return true;
}

QString EscapedControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : QStringView(text).toUcs4()) {
        const auto hex = [c](int digits) { return QString::number(uint(c), 16).toUpper().rightJustified(digits, u'0'); };
        if (QChar::category(c) == QChar::Other_Control)
            out += QStringLiteral("\\x") + hex(2);
        else if (IsDirectionControl(c))
            out += QStringLiteral("\\u") + hex(4);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}
