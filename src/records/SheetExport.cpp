#include "records/SheetExport.h"
#include "records/ExportFile.h"
#include "records/RecordListModel.h"
#include "platform/Dates.h"
#include "platform/ZipWriter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QHeaderView>
#include <QIODevice>
#include <QLocale>
#include <QPointer>
#include <QTreeView>

namespace {

// The writing is handed to the device in pieces of about this size.
constexpr qsizetype PieceSize = 256 * 1024;
constexpr int ProgressStep = 1024;

class Sink
{
public:
    explicit Sink(const std::function<bool(QByteArrayView)>& put) : m_put(put) { m_buffer.reserve(PieceSize + 4096); }
    QByteArray& buffer() { return m_buffer; }
    bool maybeFlush() { return m_buffer.size() < PieceSize || flush(); }
    bool flush()
    {
        const bool ok = m_buffer.isEmpty() || m_put(m_buffer);
        m_buffer.clear();
        return ok;
    }

private:
    std::function<bool(QByteArrayView)> m_put;
    QByteArray m_buffer;
};

QString numberText(double v, QChar point)
{
    // As many digits as the value needs and no group separators: a spreadsheet reads it back whole.
    QString s = QString::number(v, 'g', 15);
    if (s.contains(u'e'))
        s = QString::number(v, 'f', 6);
    if (point != u'.')
        s.replace(u'.', point);
    return s;
}

// A text that a spreadsheet would take for a formula (or a formula's sign) gets an apostrophe before
// it, which every spreadsheet shows as the mark of a text, so that a record can never run a formula.
bool looksLikeFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.at(0).unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r':
        return true;
    default:
        return false;
    }
}

void appendQuoted(QByteArray& to, const QString& text)
{
    to += '"';
    if (looksLikeFormula(text))
        to += '\'';
    QString doubled = text;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    to += doubled.toUtf8();
    to += '"';
}

// Every text is quoted, whatever it holds: a spreadsheet that keeps quoted fields as text then keeps
// a code's or a tax number's leading zeros, and a reader that splits on both "," and ";" (the
// spreadsheets' first offer) keeps each field whole.
void appendCsvText(QByteArray& to, const QString& text)
{
    if (!text.isEmpty())
        appendQuoted(to, text);
}

// A number is written bare, to be read as a number, unless its decimal comma would split it.
void appendCsvNumber(QByteArray& to, double v, QChar point)
{
    const QString n = numberText(v, point);
    if (n.contains(u','))
        appendQuoted(to, n);
    else
        to += n.toLatin1();
}

bool writeCsv(QIODevice& out, const SheetTable& table, char separator, QChar point, const SheetProgress& progress)
{
    Sink sink([&out](QByteArrayView b) { return out.write(b.data(), b.size()) == b.size(); });
    QByteArray& b = sink.buffer();
    b += "\xEF\xBB\xBF";
    const QStringList headings = table.headings();
    for (int c = 0; c < headings.size(); ++c) {
        if (c)
            b += separator;
        appendCsvText(b, headings.at(c));
    }
    b += "\r\n";
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            if (c)
                b += separator;
            const QVariant v = table.cell(r, c);
            if (v.typeId() == QMetaType::Double)
                appendCsvNumber(b, v.toDouble(), point);
            else if (v.typeId() == QMetaType::QDate)
                b += v.toDate().toString(Qt::ISODate).toLatin1();
            else
                appendCsvText(b, v.toString());
        }
        b += "\r\n";
        if (!sink.maybeFlush())
            return false;
        if (progress && (r + 1) % ProgressStep == 0 && !progress(r + 1))
            return false;
    }
    return sink.flush();
}

void appendXmlText(QByteArray& to, QStringView text)
{
    QString s;
    s.reserve(text.size());
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case u'&': s += QStringLiteral("&amp;"); break;
        case u'<': s += QStringLiteral("&lt;"); break;
        case u'>': s += QStringLiteral("&gt;"); break;
        case u'"': s += QStringLiteral("&quot;"); break;
        default:
            // XML has no place for the other control characters.
            if (ch.unicode() >= 0x20 || ch == u'\t')
                s += ch;
        }
    }
    to += s.toUtf8();
}

void appendOdsText(QByteArray& to, const QString& text)
{
    // Each line of a text its own paragraph, as the format keeps a line break.
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        to += "<text:p>";
        appendXmlText(to, line);
        to += "</text:p>";
    }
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
    QByteArray& b = sink.buffer();
    b += OdsHead;
    b += "<table:table table:name=\"";
    // A sheet's name may not hold these.
    QString name = sheetName.isEmpty() ? QStringLiteral("Φύλλο1") : sheetName.left(31);
    for (QChar bad : {u'[', u']', u'*', u'?', u':', u'/', u'\\', u'\''})
        name.replace(bad, u' ');
    appendXmlText(b, name);
    b += "\">";
    b += "<table:table-column table:number-columns-repeated=\"" + QByteArray::number(std::max(1, table.columnCount()))
        + "\"/>";
    b += "<table:table-row>";
    for (const QString& h : table.headings()) {
        b += "<table:table-cell table:style-name=\"head\" office:value-type=\"string\">";
        appendOdsText(b, h);
        b += "</table:table-cell>";
    }
    b += "</table:table-row>";
    const QLocale shown;
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) {
        b += "<table:table-row>";
        for (int c = 0; c < table.columnCount(); ++c) {
            const QVariant v = table.cell(r, c);
            if (v.typeId() == QMetaType::Double) {
                const QString n = numberText(v.toDouble(), u'.');
                b += "<table:table-cell office:value-type=\"float\" office:value=\"" + n.toLatin1() + "\"><text:p>";
                b += n.toLatin1();
                b += "</text:p></table:table-cell>";
            } else if (v.typeId() == QMetaType::QDate) {
                const QDate d = v.toDate();
                b += "<table:table-cell table:style-name=\"date\" office:value-type=\"date\" office:date-value=\""
                    + d.toString(Qt::ISODate).toLatin1() + "\"><text:p>";
                b += d.toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
                b += "</text:p></table:table-cell>";
            } else {
                const QString t = v.toString();
                if (t.isEmpty()) {
                    b += "<table:table-cell/>";
                } else {
                    b += "<table:table-cell office:value-type=\"string\">";
                    appendOdsText(b, t);
                    b += "</table:table-cell>";
                }
            }
        }
        b += "</table:table-row>";
        if (!sink.maybeFlush())
            return false;
        if (progress && (r + 1) % ProgressStep == 0 && !progress(r + 1))
            return false;
    }
    b += "</table:table></office:spreadsheet></office:body></office:document-content>";
    return sink.flush() && zip.end() && zip.finish();
}

} // namespace

SheetTable::SheetTable(const QAbstractItemModel* model, QList<int> columns)
    : m_model(model), m_list(qobject_cast<const RecordListModel*>(model)), m_columns(std::move(columns)),
      m_dateFormat(ShortDateFormat())
{
    bool digits = true;
    for (QChar ch : std::as_const(m_dateFormat)) {
        if (ch.isLetter())
            digits = digits && (ch == u'd' || ch == u'M' || ch == u'y');
        else if (!m_dateSeparators.contains(ch))
            m_dateSeparators += ch;
    }
    // A form with names of months or days: every candidate is tried.
    if (!digits)
        m_dateSeparators.clear();
    for (int c : std::as_const(m_columns))
        m_numeric.append(m_model->headerData(c, Qt::Horizontal, RecordListModel::QuantityRole).toBool());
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

QVariant SheetTable::cell(int row, int column) const
{
    const int c = m_columns.at(column);
    if (m_list && c == m_list->dateColumn() && row < m_list->rowCount()) {
        if (const QDate d = m_list->dateAt(row); d.isValid())
            return d;
        return m_list->text(row, c).trimmed();
    }
    // A record list's text is read from its rows, as its view reads it, without a value made for it.
    const QString text = m_list ? (row < m_list->rowCount() ? m_list->text(row, c) : QString())
                                : m_model->data(m_model->index(row, c)).toString();
    if (text.isEmpty())
        return text;
    if (m_numeric.at(column)) {
        bool ok = false;
        const double v = m_locale.toDouble(text.trimmed(), &ok);
        if (ok)
            return v;
        return text;
    }
    // Only a text in the very form the program shows its dates: a code that looks like a date stays a code.
    if (text.size() >= 8 && text.size() <= 10 && text.at(0).isDigit()) {
        if (text.size() == 10 && text.at(4) == u'-') {
            if (const QDate iso = QDate::fromString(text, Qt::ISODate); iso.isValid())
                return iso;
        }
        // Parsing a date is slow: a phone number or a code, digits alone, is no date in a form with separators.
        bool candidate = true;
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
        if (candidate) {
            const QDate d = m_locale.toDate(text, m_dateFormat);
            if (d.isValid() && FormatShortDate(d) == text)
                return d;
        }
    }
    return text;
}

bool WriteSheet(QIODevice& out, SheetFormat format, const SheetTable& table, const QString& sheetName,
                const SheetProgress& progress)
{
    switch (format) {
    case SheetFormat::CsvSemicolon:
        return writeCsv(out, table, ';', u',', progress);
    case SheetFormat::CsvComma:
        return writeCsv(out, table, ',', u'.', progress);
    case SheetFormat::Ods:
        break;
    }
    return writeOds(out, table, sheetName, progress);
}

QStringList SheetFilters()
{
    return {QStringLiteral("Λογιστικό φύλλο OpenDocument (*.ods)"),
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
    ExportFile::SaveWithProgress(owner, choice->path, title, QStringLiteral("Εξαγωγή %1 γραμμών ...").arg(rows), rows,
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
