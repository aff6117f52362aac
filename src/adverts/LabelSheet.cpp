/*
 * Turns a list of labels into HTML tables and saves them behind a template as a document for the
 * word processor. WriteLabelSheet drives the work: it reads the template, appends the lines
 * LabelPages builds around LabelContent, and stores the result under a free name, whose path
 * OpenLabelSheet takes. Text stays Unicode until sheetBytes encodes it on the way out. The row and
 * column constants rule both the layout and LabelPageCount, so the page count and the sheet agree.
 */
#include "adverts/LabelSheet.h"
#include "platform/files/OwnFiles.h"
#include "core/AppState.h"
#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "platform/desktop/AppServices.h"
#include "platform/files/CodePage.h"

#include <QFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 8;
constexpr int kColumns = 3;
constexpr int kPerPage = kRows * kColumns;

// The sheet's bytes in the Greek code page; a character it has no byte for becomes a numeric
// reference, which the word processor shows as the character.
QByteArray sheetBytes(const QString& line)
{
    if (const auto bytes = ToCodePage1253(line))
        return *bytes;
    // Only a line with a character outside the code page gets here. Going through UCS-4 keeps a
    // surrogate pair together, so U+1F600 becomes one reference with the number 128512 instead of
    // two halves.
    QByteArray out;
    for (const char32_t c : line.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        const auto b = ToCodePage1253(one);
        out += b ? *b : "&#" + QByteArray::number(uint(c)) + ';';
    }
    return out;
}

} // namespace

QString LabelAddress(const QVariant& address, const QVariant& zip, const QVariant& city)
{
    // Null and empty differ here: an empty zip that is not Null still adds its "T.K. ". With an
    // address, a Null zip and city X, the second line is " - X".
    QString text;
    if (!address.isNull())
        text = address.toString() + u"\n"_s;
    if (!zip.isNull())
        text += u"T.K. "_s + zip.toString();
    if (!city.isNull())
        text += u" - "_s + city.toString();
    return TrimBlanks(text);
}

int LabelPageCount(int labels)
{
    // Division rounded up: 24 labels give 47 / 24 = 1 page, 25 give 48 / 24 = 2, and none give 23
    // / 24 = 0.
    return (labels + kPerPage - 1) / kPerPage;
}

QString LabelContent(const LabelRow& row, const QString& title, const LabelOptions& options, bool eighthRow)
{
    QString text;
    const QString heading = TrimLines(title);
    if (!heading.isEmpty())
        text += HtmlText(heading) + u"<br>"_s;
    text += u"<b>"_s + HtmlText(row.name) + u"</b><br>"_s;
    if (options.occupation && !row.occupation.isEmpty())
        text += HtmlText(row.occupation) + u"<br>"_s;
    if (options.address && !row.address.isEmpty())
        text += HtmlText(row.address) + u"<br>"_s;
    // Phone and mobile are chosen independently: 111 and 222 give "111, 222", and with the phone
    // option off "222" stands alone without a comma. When neither is left, the whole line is
    // dropped.
    QString phones = options.phone ? row.phone : QString();
    if (options.mobile && !row.mobile.isEmpty())
        phones = phones.isEmpty() ? row.mobile : phones + u", "_s + row.mobile;
    if (!phones.isEmpty())
        text += u"Τηλ. "_s + HtmlText(phones);
    if (eighthRow)
        text += u"<br><br>"_s;
    return text;
}

QStringList LabelPages(const QList<LabelRow>& rows, const QString& title, const LabelOptions& options,
                       const std::function<void(int)>& progress)
{
    QStringList lines;
    int i = 0;
    // One pass lays out one full table of 24 cells, so 25 labels make two tables, the second with
    // 23 blank cells. An empty list yields the closing lines only.
    while (i < rows.size()) {
        lines << u"<table border=0 cellspacing=0 cellpadding=0 style='border-collapse:collapse;"_s
              << u"mso-padding-top-alt:0cm;mso-padding-bottom-alt:0cm'>"_s;
        for (int r = 0; r < kRows; ++r) {
            lines << u"<tr style='height:105.15pt'>"_s;
            for (int c = 0; c < kColumns; ++c) {
                // The labels are Greek, and the word processor checks their spelling and hyphenates
                // them in the language marked here.
                // Writer reads a cell's height from its attribute only (in pixels, 140 = 105 pt), never
                // from its style: without it the rows shrink to their text and the labels leave the stock.
                lines << u"<td width=265 height=140 style='width:7.0cm;padding:0cm .75pt 0cm .75pt;height:105.15pt'>"_s
                      << u"<p class=MsoNormal align=center style='margin-top:0cm;margin-right:9.3pt;"_s
                      << u"margin-bottom:0cm;margin-left:9.3pt;margin-bottom:.0001pt;text-align:center'><span"_s
                      << u"lang=el-GR style='font-size:9.0pt;mso-bidi-font-size:12.0pt;font-family:Arial;"_s;
                // Both branches have to finish the style attribute, the span and the paragraph
                // opened above.
                if (i < rows.size()) {
                    lines << u"mso-ansi-Language:EL'>"_s + LabelContent(rows[i], title, options, r == kRows - 1)
                                 + u"<o:p></o:p></span></p>"_s;
                    ++i;
                } else {
                    lines << u"mso-ansi-Language:EL'> <o:p></o:p></span></p>"_s;
                }
                lines << u"</td>"_s;
                // The callback gets the labels placed so far plus one: 5 labels report 2 to 6,
                // then 6 again for the 19 blank cells.
                if (progress)
                    progress(i + 1);
            }
            lines << u"</tr>"_s;
        }
        lines << u"</table>"_s
              << u"<p class=MsoNormal><span lang=el-GR style='display:none;mso-hide:all;mso-ansi-language:"_s
              << u"EL'><![if !supportEmptyParas]>&nbsp;<![endif]><o:p></o:p></span></p>"_s;
    }
    lines << u"</div>"_s << u"</body>"_s << u"</html>"_s;
    return lines;
}

QString WriteLabelSheet(const QList<LabelRow>& rows, const QString& title, const LabelOptions& options,
                        QString& error, const std::function<void(int)>& progress)
{
    QFile tpl(ShippedFile(OwnFileName(OwnName::TemplatesFolder) + u"/LABELS.TPL"_s));
    if (!tpl.open(QIODevice::ReadOnly)) {
        error = tpl.fileName() + u": "_s + tpl.errorString();
        return {};
    }
    QByteArray out;
    // Template lines may end in LF or CRLF; they leave with CRLF, their bytes otherwise untouched.
    for (QByteArray line : tpl.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        out += line + "\r\n";
    }
    // A template ending in a newline splits into a last empty piece, which would add a blank line
    // before the first table.
    if (out.endsWith("\r\n\r\n"))
        out.chop(2);
    for (const QString& line : LabelPages(rows, title, options, progress))
        out += sheetBytes(line) + "\r\n";

    EnsureTempFolder();
    // A sheet made in the same second does not replace one that may still be open.
    const QString stem = DataFolder() + OwnFileName(OwnName::WorkFolder) + u'/' + Now().toString(u"hhmmss"_s);
    QFile file;
    // NewOnly makes the open fail when the name is taken, so testing and claiming a name are one
    // step.
    for (int n = 1;; ++n) {
        file.setFileName(stem + (n > 1 ? u"-%1"_s.arg(n) : QString()) + u".htm"_s);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // If the name does not exist, the open failed for another reason, such as a missing
        // folder, and further numbers would not help.
        if (!file.exists() || n > 999) {
            error = file.fileName() + u": "_s + file.errorString();
            return {};
        }
    }
    // A half-written sheet is removed. The reason is read first, because closing and removing can
    // reset the file's error.
    if (file.write(out) != out.size()) {
        error = file.fileName() + u": "_s + file.errorString();
        file.close();
        file.remove();
        return {};
    }
    file.close();
    return file.fileName();
}

bool OpenLabelSheet(const QString& path)
{
    // A failed start of the writer also falls through to the default program.
    if (!QStandardPaths::findExecutable(u"soffice"_s).isEmpty() && StartProcess(u"soffice"_s, {u"--writer"_s, path}))
        return true;
    return ShellOpen(path);
}
