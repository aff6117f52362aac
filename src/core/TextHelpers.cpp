/*
 * Trims, normalizes and escapes strings, each function returning a new one. TrimBlanks is the
 * base: TrimLines repeats it between cuts of line breaks, and JoinNonEmpty uses it to drop blank
 * values. It removes the space character alone, so a no-break space counts as content.
 */
#include "core/TextHelpers.h"

#include <QRegularExpression>
#include <QTextDocument>

QString TrimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    // For text of blanks alone both ends have met by now, and the result is empty.
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

QString HtmlText(const QString& text)
{
    // Escaping comes first; done after the replace, it would turn the break tags into visible
    // text.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

QString PlainTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QString NormalizeGreek(const QString& text)
{
    static const std::pair<char16_t, char16_t> map[] = {
        {u'\u0386', u'\u0391'}, {u'\u0388', u'\u0395'}, {u'\u038A', u'\u0399'}, {u'\u038C', u'\u039F'},
        {u'\u038E', u'\u03A5'}, {u'\u0389', u'\u0397'}, {u'\u038F', u'\u03A9'},
    };
    // Upper case first, as the map holds capitals only: ά becomes Ά, then Α.
    QString result = text.toUpper();
    for (const auto& [from, to] : map)
        result.replace(QChar(from), QChar(to));
    return result;
}

QString TrimLines(const QString& text)
{
    QString result = TrimBlanks(text);
    if (result.isEmpty())
        return result;
    const auto cutBreak = [&result](bool atStart) {
        // CRLF is tried before LF, or "a\r\n" would end as "a\r".
        for (const QLatin1String lineBreak : {QLatin1String("\r\n"), QLatin1String("\n")}) {
            if (atStart ? result.startsWith(lineBreak) : result.endsWith(lineBreak)) {
                if (atStart)
                    result.remove(0, lineBreak.size());
                else
                    result.chop(lineBreak.size());
                return true;
            }
        }
        return false;
    };
    for (;;) {
        // Cutting a break can bare blanks, and the reverse, so passes repeat until one changes
        // nothing: "\n \nx" becomes "\nx", then "x".
        const QString before = result;
        cutBreak(true);
        cutBreak(false);
        result = TrimBlanks(result);
        if (result == before)
            return result;
    }
}

QString JoinNonEmpty(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values) {
        const QString part = TrimBlanks(v.isNull() ? QString() : v.toString());
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(", "));
}
