/*
 * Joins the entry into one HTML string and keeps no state; the closing tags are added with or
 * without a description.
 */
#include "webpublish/ReportEntry.h"

#include "core/TextHelpers.h"

using namespace Qt::Literals::StringLiterals;

QString ReportEntryHtml(const QString& title, const QString& message, const QString& description)
{
    QString entry = u"<table width = '100%'><tr><td width='1%' valign='top'>&#149;</td><td width='99%'>"
                    "<font size='3' color='#FF0000'><b>"_s
                    + title + u"</b></font></td></tr><tr><td width='1%'>&nbsp;</td><td width='99%'><font size='2'>"_s
                    + message;
    // CRLF is replaced before lone CR, so "a\r\nb" gets one break; the other order would give two.
    if (!description.isEmpty())
        entry += u"<hr noshade size='1'>Περιγραφή σφάλματος:<br>"_s
                 + HtmlText(QString(description).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n'));
    return entry + u"</font></td></tr></table>"_s;
}
