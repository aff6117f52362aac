/*
 * Builds complete HTML pages as strings for the preview window. Both public functions join the
 * same pieces in a fixed order: head, the style rules, then tail, which wraps the caller's body.
 * They differ in their rules and in where the text classes get their size.
 */
#include "adverts/PrintPage.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The font family is spelt as the pages have always had it; a viewer falls back to its own font.
QString styleRule(const QString& selector, bool bold, int size)
{
    return u"  "_s + selector + u" { color:black; font-weight:"_s + (bold ? u"bold"_s : u"normal"_s)
        + u"; text-decoration:none; font-size:"_s + QString::number(size) + u"pt; font-family:Tachoma; }"_s;
}

// Ends inside an open style element, so only style rules may follow until tail closes it.
QString head(const QString& PageTitle)
{
    return u"<html>"_s + u"  <head>"_s + u"  <title>"_s + PageTitle + u"</title>"_s
        + u"  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1253\">"_s + u"<style>"_s;
}

QString tail(const QString& Data)
{
    return u"</style>"_s + u" </head>"_s + u"<body bgcolor=\"#FFFFFF\" text=\"#000000\">"_s + Data + u"</body>"_s
        + u"</html>"_s;
}

} // namespace

QString DocumentPage(const QString& Data, const QString& PageTitle, int CellFont)
{
    // With CellFont 8, td, .cell and .cellb come out at 8pt, while .text and .textb stay at 10pt.
    return head(PageTitle) + styleRule(u"td"_s, false, CellFont)
        + u"  .btable { border-color: #666666 #666666 #666666 #666666; border-top-width: 1px; border-right-width: 1px; "
          u"border-bottom-width: 1px; border-left-width: 1px }"_s
        + styleRule(u".cell"_s, false, CellFont) + styleRule(u".cellb"_s, true, CellFont)
        + styleRule(u".text"_s, false, 10) + styleRule(u".textb"_s, true, 10) + tail(Data);
}

QString RecordPage(const QString& Data, const QString& PageTitle, int CellFont, int TextFont)
{
    // No td or .btable rule here: a cell takes CellFont only through its class.
    return head(PageTitle) + styleRule(u".cell"_s, false, CellFont) + styleRule(u".cellb"_s, true, CellFont)
        + styleRule(u".text"_s, false, TextFont) + styleRule(u".textb"_s, true, TextFont) + tail(Data);
}
