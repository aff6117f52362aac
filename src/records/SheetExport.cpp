#include "records/SheetExport.h"
#include "records/ExportFile.h"
#include "records/RecordListModel.h"
#include "platform/basics/Counted.h"
#include "platform/basics/Dates.h"
#include "platform/files/ZipWriter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QHeaderView>
#include <QIODevice>
#include <QLocale>
#include <QPointer>
#include <QStringEncoder>
#include <QTreeView>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The writing is handed to the device in pieces of about this size.
constexpr qsizetype PieceSize = 256 * 1024;
constexpr int ProgressStep = 1024;

// The bytes of a file being written, each cell's straight into them; the pieces go to put().
class Sink
{
public:
    explicit Sink(std::function<bool(QByteArrayView)> put) : m_put(std::move(put)), m_bytes(PieceSize + 64 * 1024) {}
    // Room for n more bytes; end() says how many of them were written.
    char* room(qsizetype n)
    {
        if (m_size + n > qsizetype(m_bytes.size()))
            m_bytes.resize(size_t(std::max(m_size + n, qsizetype(m_bytes.size()) * 2)));
        return m_bytes.data() + m_size;
    }
    void end(const char* at) { m_size = at - m_bytes.data(); }
    void add(std::string_view s)
    {
        char* p = room(qsizetype(s.size()));
        end(std::copy(s.begin(), s.end(), p));
    }
    void add(char c) { *room(1) = c, ++m_size; }
    bool maybeFlush() { return m_size < PieceSize || flush(); }
    bool flush()
    {
        const bool ok = m_size == 0 || m_put(QByteArrayView(m_bytes.data(), m_size));
        m_size = 0;
        return ok;
    }

private:
    std::function<bool(QByteArrayView)> m_put;
    std::vector<char> m_bytes;
    qsizetype m_size = 0;
};

// UTF-8 as QString::toUtf8 writes it, into room already made: three bytes a unit at most.
char* putUtf8(char* p, QStringView text)
{
    static thread_local QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return text.isEmpty() ? p : utf8.appendToBuffer(p, text);
}

QString slowNumberText(double v, QChar point)
{
    QString s = QString::number(v, 'g', 15);
    if (s.contains(u'e'))
        s = QString::number(v, 'f', 6);
    if (point != u'.')
        s.replace(u'.', point);
    return s;
}

// A number with as many digits as it needs (fifteen at most, as QString::number(v, 'g', 15) writes
// it) and no group separators: a spreadsheet reads it back whole. Where that form would take an
// exponent, six decimals instead.
char* putNumber(char* p, double v, char point)
{
    if (std::isfinite(v) && !(v == 0 && std::signbit(v))) {
        if (v == std::trunc(v) && std::fabs(v) < 1e15)
            return std::to_chars(p, p + 24, qint64(v)).ptr;
        char digits[32];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 15);
        if (error == std::errc() && std::find(digits, end, 'e') == end) {
            for (const char* d = digits; d != end; ++d)
                *p++ = *d == '.' ? point : *d;
            return p;
        }
    }
    const QString s = slowNumberText(v, QLatin1Char(point));
    return std::transform(s.cbegin(), s.cend(), p, [](QChar c) { return char(c.unicode()); });
}
// The longest: the largest double with six decimals.
constexpr qsizetype NumberRoom = 352;

char* putDigits(char* p, int v, int width)
{
    for (int i = width - 1; i >= 0; --i, v /= 10)
        p[i] = char('0' + v % 10);
    return p + width;
}

// yyyy-MM-dd, or dd/MM/yyyy with dayFirst; a year of nine digits and its sign at most.
constexpr qsizetype DateRoom = 24;
char* putDate(char* p, QDate d, bool dayFirst)
{
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    if (year < 1 || year > 9999) {
        const QByteArray s = (dayFirst ? d.toString(QStringLiteral("dd/MM/yyyy")) : d.toString(Qt::ISODate)).toLatin1();
        return std::copy(s.cbegin(), s.cend(), p);
    }
    const char separator = dayFirst ? '/' : '-';
    p = putDigits(p, dayFirst ? day : year, dayFirst ? 2 : 4);
    *p++ = separator;
    p = putDigits(p, month, 2);
    *p++ = separator;
    return putDigits(p, dayFirst ? year : day, dayFirst ? 4 : 2);
}

// A text that a spreadsheet would take for a formula (or a formula's sign) gets an apostrophe before
// it, which every spreadsheet shows as the mark of a text, so that a record can never run a formula.
bool looksLikeFormula(QStringView text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r':
        return true;
    default:
        return false;
    }
}

// Quoted, its quotes doubled: two bytes for a quote, at most three for any other unit.
void appendQuoted(Sink& to, QStringView text, bool apostrophe)
{
    char* p = to.room(3 * text.size() + 3);
    *p++ = '"';
    if (apostrophe)
        *p++ = '\'';
    for (qsizetype quote; (quote = text.indexOf(u'"')) >= 0; text = text.sliced(quote + 1)) {
        p = putUtf8(p, text.first(quote));
        *p++ = '"';
        *p++ = '"';
    }
    p = putUtf8(p, text);
    *p++ = '"';
    to.end(p);
}

// Every text is quoted, whatever it holds: a spreadsheet that keeps quoted fields as text then keeps
// a code's or a tax number's leading zeros, and a reader that splits on both "," and ";" (the
// spreadsheets' first offer) keeps each field whole.
void appendCsvText(Sink& to, QStringView text)
{
    if (!text.isEmpty())
        appendQuoted(to, text, looksLikeFormula(text));
}

// A number is written bare, to be read as a number. A decimal comma would split it, since a
// spreadsheet's first offer splits a CSV file at commas as well as at semicolons, and quotes would make
// it a text where quoted fields are kept as texts (the setting that keeps codes' leading zeros): a
// fraction goes without its comma, as whole digits and a power of ten (1250000,5 as 12500005E-1),
// which every spreadsheet reads as the same number whatever its separators or language.
void appendCsvNumber(Sink& to, double v, char point)
{
    char n[NumberRoom];
    const char* const end = putNumber(n, v, point);
    const char* const comma = point == ',' ? std::find(static_cast<const char*>(n), end, ',') : end;
    if (comma == end) {
        to.end(std::copy<const char*>(n, end, to.room(end - n)));
        return;
    }
    const char* fractionEnd = end;
    while (fractionEnd > comma + 1 && fractionEnd[-1] == '0')
        --fractionEnd;
    char* p = to.room(end - n + 8);
    const char* d = n;
    if (*d == '-')
        *p++ = *d++;
    char* const digits = p;
    for (; d != fractionEnd; ++d) {
        if (*d != ',' && (*d != '0' || p != digits))
            *p++ = *d;
    }
    if (p == digits)
        *p++ = '0';
    const auto places = int(fractionEnd - comma - 1);
    if (places > 0) {
        *p++ = 'E';
        *p++ = '-';
        p = std::to_chars(p, p + 4, places).ptr;
    }
    to.end(p);
}

bool writeCsv(QIODevice& out, const SheetTable& table, char separator, char point, const SheetProgress& progress)
{
    Sink sink([&out](QByteArrayView b) { return out.write(b.data(), b.size()) == b.size(); });
    sink.add("\xEF\xBB\xBF");
    const QStringList headings = table.headings();
    for (int c = 0; c < headings.size(); ++c) {
        if (c)
            sink.add(separator);
        appendCsvText(sink, headings.at(c));
    }
    sink.add("\r\n");
    const int rows = table.rowCount(), columns = table.columnCount();
    SheetValue v;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c)
                sink.add(separator);
            table.cell(r, c, v);
            if (v.kind == SheetValue::Number)
                appendCsvNumber(sink, v.number, point);
            else if (v.kind == SheetValue::Date)
                sink.end(putDate(sink.room(DateRoom), v.date, false));
            else
                appendCsvText(sink, v.text);
        }
        sink.add("\r\n");
        if (!sink.maybeFlush())
            return false;
        if (progress && (r + 1) % ProgressStep == 0 && !progress(r + 1))
            return false;
    }
    return sink.flush();
}

// XML's escapes, and no other control character than the tab, which XML has no place for; with
// paragraphs, each line its own paragraph, as the format keeps a line break.
void appendXmlText(Sink& to, QStringView text, bool paragraphs = false)
{
    // A line break, a new paragraph, is the most one unit takes: 17 bytes.
    char* p = to.room((paragraphs ? 17 : 6) * text.size() + 32);
    const auto put = [&p](std::string_view s) { p = std::copy(s.begin(), s.end(), p); };
    if (paragraphs)
        put("<text:p>");
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch > u'>' || (ch >= 0x20 && ch != u'&' && ch != u'<' && ch != u'>' && ch != u'"'))
            continue;
        p = putUtf8(p, text.sliced(from, i - from));
        from = i + 1;
        switch (ch) {
        case u'&': put("&amp;"); break;
        case u'<': put("&lt;"); break;
        case u'>': put("&gt;"); break;
        case u'"': put("&quot;"); break;
        case u'\t': *p++ = '\t'; break;
        case u'\n':
            if (paragraphs)
                put("</text:p><text:p>");
            break;
        default:
            break;
        }
    }
    p = putUtf8(p, text.sliced(from));
    if (paragraphs)
        put("</text:p>");
    to.end(p);
}

const char* const OdsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content"
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:xsl:fo-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " office:version=\"1.2\">"
    "<office:automatic-styles>"
    "<number:date-style style:name=\"N1\"><number:day number:style=\"long\"/><number:text>/</number:text>"
    "<number:month number:style=\"long\"/><number:text>/</number:text><number:year number:style=\"long\"/>"
    "</number:date-style>"
    "<style:style style:name=\"date\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
    "<style:style style:name=\"head\" style:family=\"table-cell\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
    "</office:automatic-styles>"
    "<office:body><office:spreadsheet>";

bool writeOds(QIODevice& out, const SheetTable& table, const QString& sheetName, const SheetProgress& progress)
{
    ZipWriter zip(&out);
    zip.addStored(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet");
    zip.addStored(QStringLiteral("META-INF/manifest.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
                  "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
                  "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                  "</manifest:manifest>");
    zip.begin(QStringLiteral("content.xml"));
    Sink sink([&zip](QByteArrayView b) { return zip.write(b); });
    sink.add(OdsHead);
    sink.add("<table:table table:name=\"");
    // A sheet's name may not hold these.
    QString name = sheetName.isEmpty() ? QStringLiteral("Φύλλο1") : sheetName.left(31);
    for (QChar bad : {u'[', u']', u'*', u'?', u':', u'/', u'\\', u'\''})
        name.replace(bad, u' ');
    appendXmlText(sink, name);
    sink.add("\">");
    sink.add("<table:table-column table:number-columns-repeated=\"");
    sink.add(QByteArray::number(std::max(1, table.columnCount())).toStdString());
    sink.add("\"/>");
    sink.add("<table:table-row>");
    for (const QString& h : table.headings()) {
        sink.add("<table:table-cell table:style-name=\"head\" office:value-type=\"string\">");
        appendXmlText(sink, h, true);
        sink.add("</table:table-cell>");
    }
    sink.add("</table:table-row>");
    const int rows = table.rowCount(), columns = table.columnCount();
    SheetValue v;
    for (int r = 0; r < rows; ++r) {
        sink.add("<table:table-row>");
        for (int c = 0; c < columns; ++c) {
            table.cell(r, c, v);
            if (v.kind == SheetValue::Number) {
                char n[NumberRoom];
                const std::string_view number(n, size_t(putNumber(n, v.number, '.') - n));
                sink.add("<table:table-cell office:value-type=\"float\" office:value=\"");
                sink.add(number);
                sink.add("\"><text:p>");
                sink.add(number);
                sink.add("</text:p></table:table-cell>");
            } else if (v.kind == SheetValue::Date) {
                sink.add("<table:table-cell table:style-name=\"date\" office:value-type=\"date\" office:date-value=\"");
                sink.end(putDate(sink.room(DateRoom), v.date, false));
                sink.add("\"><text:p>");
                sink.end(putDate(sink.room(DateRoom), v.date, true));
                sink.add("</text:p></table:table-cell>");
            } else if (v.text.isEmpty()) {
                sink.add("<table:table-cell/>");
            } else {
                sink.add("<table:table-cell office:value-type=\"string\">");
                appendXmlText(sink, v.text, true);
                sink.add("</table:table-cell>");
            }
        }
        sink.add("</table:table-row>");
        if (!sink.maybeFlush())
            return false;
        if (progress && (r + 1) % ProgressStep == 0 && !progress(r + 1))
            return false;
    }
    sink.add("</table:table></office:spreadsheet></office:body></office:document-content>");
    return sink.flush() && zip.end() && zip.finish();
}

} // namespace

namespace {

bool isAsciiDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

} // namespace

SheetTable::SheetTable(const QAbstractItemModel* model, QList<int> columns)
    : m_model(model), m_list(qobject_cast<const RecordListModel*>(model)), m_columns(std::move(columns)),
      m_dateFormat(ShortDateFormat())
{
    bool digits = true;
    for (qsizetype i = 0; i < m_dateFormat.size(); ++i) {
        const QChar ch = m_dateFormat.at(i);
        if (ch.isLetter()) {
            // "ddd" and "MMM" are names of days and months.
            const bool name = i >= 2 && m_dateFormat.at(i - 1) == ch && m_dateFormat.at(i - 2) == ch;
            digits = digits && (ch == u'd' || ch == u'M' || ch == u'y') && (ch == u'y' || !name);
        } else if (!m_dateSeparators.contains(ch)) {
            m_dateSeparators += ch;
        }
    }
    // A form with names of months or days: every candidate with a letter is tried.
    m_dateNames = !digits;
    if (!digits)
        m_dateSeparators.clear();
    // What each column holds is decided once, not for each of its cells.
    for (int c : std::as_const(m_columns)) {
        if (m_list && c == m_list->dateColumn())
            m_kinds.append(Column::ListDate);
        else if (m_model->headerData(c, Qt::Horizontal, RecordListModel::QuantityRole).toBool())
            m_kinds.append(Column::Quantity);
        else
            m_kinds.append(Column::Text);
    }

    // The date form by sections, each of d, M and y once, a variable width always before a separator.
    if (digits && m_locale.zeroDigit() == u"0"_s) {
        for (qsizetype i = 0; i < m_dateFormat.size();) {
            const QChar ch = m_dateFormat.at(i);
            qsizetype n = 1;
            while (ch.isLetter() && i + n < m_dateFormat.size() && m_dateFormat.at(i + n) == ch)
                ++n;
            if (!ch.isLetter())
                m_dateSections.append({ch.unicode(), 0});
            else if ((ch != u'y' && n <= 2) || (ch == u'y' && n == 4))
                m_dateSections.append({ch.unicode(), ch == u'y' ? 4 : int(n)});
            else
                m_dateSections.append({u'?', 0});
            i += n;
        }
        int d = 0, M = 0, y = 0;
        bool readable = true;
        for (qsizetype i = 0; i < m_dateSections.size(); ++i) {
            const DateSection& s = m_dateSections.at(i);
            d += s.what == u'd', M += s.what == u'M', y += s.what == u'y';
            const bool nextNumber = i + 1 < m_dateSections.size() && m_dateSections.at(i + 1).width > 0;
            if (s.what == u'?' || s.what == u'\'' || (s.width == 1 && nextNumber))
                readable = false;
        }
        if (!readable || d != 1 || M != 1 || y != 1)
            m_dateSections.clear();
    }
    // Trusted only where the sections read back what FormatShortDate writes.
    for (const QDate probe : {QDate(2024, 3, 5), QDate(1999, 12, 31), QDate(2031, 10, 7)}) {
        if (m_dateSections.isEmpty())
            break;
        QString shown;
        for (const DateSection& s : std::as_const(m_dateSections)) {
            const int v = s.what == u'd' ? probe.day() : s.what == u'M' ? probe.month() : probe.year();
            if (s.width == 0)
                shown += QChar(s.what);
            else
                shown += QString::number(v).rightJustified(s.width, u'0');
        }
        QDate read;
        if (shown != FormatShortDate(probe) || shortDate(shown, read) != 0 || read != probe)
            m_dateSections.clear();
    }

    // The locale's numbers by their digits, when they are written in ASCII digits with one-letter signs.
    const QString point = m_locale.decimalPoint(), group = m_locale.groupSeparator(), minus = m_locale.negativeSign();
    if (m_locale.zeroDigit() == u"0"_s && point.size() == 1 && minus.size() == 1 && group.size() <= 1 && point != group) {
        m_point = point.front().unicode();
        m_minus = minus.front().unicode();
        m_group = group.isEmpty() ? 0 : group.front().unicode();
    }
    // Trusted only where QLocale reads the same numbers the same way; group separators only where it
    // takes them.
    const auto agrees = [this](const QString& text) {
        bool ok = false;
        double fast = 0;
        const double slow = m_locale.toDouble(text, &ok);
        return plainNumber(text, fast) ? ok && fast == slow : true;
    };
    const auto form = [&](const char* digits) {
        QString s = QString::fromLatin1(digits);
        s.replace(u'G', group).replace(u'D', point).replace(u'-', minus);
        return s;
    };
    for (const char* probe : {"1234", "0D5", "-1234D25", "12345678901234D5"})
        if (m_point && !agrees(form(probe)))
            m_point = 0;
    for (const char* probe : {"1G234", "12G345G678D25", "-1G000", "999G999G999G999"})
        if (m_group && !agrees(form(probe)))
            m_group = 0;
}

SheetTable SheetTable::OfView(const QTreeView* view)
{
    const QHeaderView* header = view->header();
    QList<int> columns;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return SheetTable(view->model(), columns);
}

int SheetTable::rowCount() const
{
    return m_model->rowCount();
}

QStringList SheetTable::headings() const
{
    QStringList h;
    for (int c : m_columns)
        h << m_model->headerData(c, Qt::Horizontal).toString();
    return h;
}

bool SheetTable::plainNumber(QStringView text, double& v) const
{
    // [-] 0 | 1-9 digits | 1-9 up to two digits then groups of three, [point digits]; 17 digits at most,
    // which a double reads exactly as QLocale does.
    if (!m_point)
        return false;
    char ascii[40];
    char* a = ascii;
    const char16_t* p = text.utf16();
    const char16_t* const e = p + text.size();
    if (p != e && *p == m_minus)
        *a++ = '-', ++p;
    if (p == e || !isAsciiDigit(*p) || (*p == u'0' && p + 1 != e && (isAsciiDigit(p[1]) || p[1] == m_group)))
        return false;
    int run = 0, total = 0;
    bool grouped = false;
    for (; p != e; ++p) {
        if (isAsciiDigit(*p)) {
            *a++ = char(*p);
            ++run;
            if (++total > 17)
                return false;
        } else if (m_group && *p == m_group) {
            if (grouped ? run != 3 : run > 3)
                return false;
            grouped = true;
            run = 0;
        } else {
            break;
        }
    }
    if (grouped && run != 3)
        return false;
    if (p != e) {
        if (*p != m_point || ++p == e)
            return false;
        *a++ = '.';
        for (; p != e; ++p) {
            if (!isAsciiDigit(*p) || ++total > 17)
                return false;
            *a++ = char(*p);
        }
    }
    return std::from_chars(ascii, a, v).ec == std::errc();
}

int SheetTable::shortDate(QStringView text, QDate& date) const
{
    if (m_dateSections.isEmpty())
        return 1;
    int day = 0, month = 0, year = 0;
    qsizetype at = 0;
    for (const DateSection& s : m_dateSections) {
        if (s.width == 0) {
            if (at == text.size() || text[at] != s.what)
                return -1;
            ++at;
            continue;
        }
        // A width of one is one digit or two, the first not a zero: no other text is the form's.
        const qsizetype from = at;
        int v = 0;
        while (at < text.size() && at - from < (s.width == 1 ? 2 : s.width) && isAsciiDigit(text[at].unicode()))
            v = v * 10 + (text[at++].unicode() - u'0');
        const qsizetype n = at - from;
        // A year before 1000 or after 9999, or one before the era: QLocale writes those as it will.
        if (s.what == u'y' && ((n == 0 && at < text.size() && text[at] == u'-')
                               || (n == 4 && (v < 1000 || (at < text.size() && isAsciiDigit(text[at].unicode()))))))
            return 1;
        if (s.width == 1 ? (n == 0 || (n == 2 && text[from] == u'0')) : n != s.width)
            return -1;
        (s.what == u'd' ? day : s.what == u'M' ? month : year) = v;
    }
    if (at != text.size())
        return -1;
    date = QDate(year, month, day);
    return date.isValid() ? 0 : -1;
}

void SheetTable::cell(int row, int column, SheetValue& value) const
{
    const int c = m_columns.at(column);
    const Column kind = m_kinds.at(column);
    const bool listed = m_list && row < m_list->rowCount();
    value.kind = SheetValue::Text;
    if (kind == Column::ListDate && listed) {
        if (const QDate d = m_list->dateAt(row); d.isValid()) {
            value.kind = SheetValue::Date;
            value.date = d;
        } else {
            value.text = m_list->text(row, c).trimmed();
        }
        return;
    }
    // A record list's text is read from its rows, as its view reads it, without a value made for it.
    value.text = m_list ? (listed ? m_list->text(row, c) : QString()) : m_model->data(m_model->index(row, c)).toString();
    const QString& text = value.text;
    if (text.isEmpty())
        return;
    if (kind == Column::Quantity) {
        bool ok = plainNumber(text, value.number);
        if (!ok)
            value.number = m_locale.toDouble(QStringView(text).trimmed(), &ok);
        if (ok)
            value.kind = SheetValue::Number;
        return;
    }
    // Only a text in the very form the program shows its dates: a code that looks like a date stays a code.
    if (text.size() >= 8 && text.size() <= 10 && text.at(0).isDigit()) {
        if (text.size() == 10 && text.at(4) == u'-') {
            if (const QDate iso = QDate::fromString(text, Qt::ISODate); iso.isValid()) {
                value.kind = SheetValue::Date;
                value.date = iso;
                return;
            }
        }
        // Parsing a date is slow: a phone number or a code, digits alone, is no date in a form with separators.
        bool candidate = !m_dateNames || std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isLetter(); });
        if (!m_dateSeparators.isEmpty()) {
            bool separated = false;
            for (QChar ch : text) {
                const bool separator = m_dateSeparators.contains(ch);
                separated = separated || separator;
                if (!separator && !ch.isDigit()) {
                    candidate = false;
                    break;
                }
            }
            candidate = candidate && separated;
        }
        if (!candidate)
            return;
        QDate d;
        const int read = shortDate(text, d);
        if (read == 1) {
            d = m_locale.toDate(text, m_dateFormat);
            if (!d.isValid() || FormatShortDate(d) != text)
                return;
        } else if (read < 0) {
            return;
        }
        value.kind = SheetValue::Date;
        value.date = d;
    }
}

bool WriteSheet(QIODevice& out, SheetFormat format, const SheetTable& table, const QString& sheetName,
                const SheetProgress& progress)
{
    switch (format) {
    case SheetFormat::CsvSemicolon:
        return writeCsv(out, table, ';', ',', progress);
    case SheetFormat::CsvComma:
        return writeCsv(out, table, ',', '.', progress);
    case SheetFormat::Ods:
        break;
    }
    return writeOds(out, table, sheetName, progress);
}

QStringList SheetFilters()
{
    // gnumeric takes no separator but the comma from a CSV file, and makes its codes numbers: the
    // type that opens there in one step says so.
    return {QStringLiteral("Λογιστικό φύλλο OpenDocument, και για το gnumeric (*.ods)"),
            QStringLiteral("CSV, πεδία χωρισμένα με ; (*.csv)"),
            QStringLiteral("CSV, πεδία χωρισμένα με , (*.csv)")};
}

void ExportViewToSheet(QWidget* owner, const QTreeView* view, const QString& name)
{
    const QString title = QStringLiteral("Εξαγωγή σε λογιστικό φύλλο");
    const auto choice = ExportFile::ChooseFile(owner, title, name + QStringLiteral(".ods"), SheetFilters());
    if (!choice)
        return;
    const SheetTable table = SheetTable::OfView(view);
    const int rows = table.rowCount();
    const QString what = QStringLiteral("Εξαγωγή %1 ...").arg(Counted(rows, QStringLiteral("γραμμής"), QStringLiteral("γραμμών")));
    ExportFile::SaveWithProgress(owner, choice->path, title, what, rows,
                                 [&](QIODevice& out, const ExportFile::Progress& progress) {
        return WriteSheet(out, SheetFormat(choice->filter), table, name, progress);
    });
}

QAction* SheetExportAction(QObject* parent, const QTreeView* view, const QString& name)
{
    auto* a = new QAction(QStringLiteral("Εξαγωγή σε λογιστικό φύλλο"), parent);
    a->setObjectName(QStringLiteral("mnSheetExport"));
    QObject::connect(a, &QAction::triggered, a, [view = QPointer<const QTreeView>(view), name] {
        if (view && view->model())
            ExportViewToSheet(view->window(), view, name);
    });
    return a;
}
