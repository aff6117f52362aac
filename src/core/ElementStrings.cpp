#include "core/ElementStrings.h"
#include "platform/engines/Database.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <type_traits>
#include <QVarLengthArray>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

LanguageCodesSource g_languageCodes;

const std::array<QLatin1String, 11> WebTableNames = {
    QLatin1String("countries"), QLatin1String("regions"), QLatin1String("cities"),
    QLatin1String("territories"), QLatin1String("scopes"), QLatin1String("types"),
    QLatin1String("type_fields_def"), QLatin1String("images"), QLatin1String("objects"),
    QLatin1String("promotions"), QLatin1String("requests"),
};
const std::array<QLatin1String, 3> ActionNames = {
    QLatin1String("add"), QLatin1String("update"), QLatin1String("delete"),
};

QVariant missingValue(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Text:
        return QString();
    case ValueKind::Whole:
        return 0;
    case ValueKind::Amount:
        return 0.0;
    case ValueKind::YesNo:
        return false;
    }
    return QVariant();
}

// The characters between the first opening and the first closing tag; nothing when either is
// missing, or when the closing tag comes first (the callers never build such a text).
std::optional<QString> firstContent(const QVariant& text, const QString& tag)
{
    if (IsNull(text))
        return std::nullopt;
    const QString s = text.toString();
    // "<tag></tag>" in one buffer on the stack, each tag a view into it: asked for every element of
    // every received record, the tags cost no allocation.
    const qsizetype n = tag.size();
    QVarLengthArray<char16_t, 64> tags(2 * n + 5);
    char16_t* to = tags.data();
    // Read as a view: QString::utf16() copies a literal's text to end it with a 0.
    const char16_t* name = QStringView(tag).utf16();
    *to++ = u'<';
    to = std::copy(name, name + n, to);
    *to++ = u'>';
    *to++ = u'<';
    *to++ = u'/';
    to = std::copy(name, name + n, to);
    *to = u'>';
    const QStringView open(tags.constData(), n + 2), close(tags.constData() + n + 2, n + 3);
    const qsizetype p = s.indexOf(open);
    const qsizetype q = s.indexOf(close);
    if (p < 0 || q < 0 || q < p + open.size())
        return std::nullopt;
    return s.mid(p + open.size(), q - p - open.size());
}

// What a reader of that kind gets for an element's content (nothing when the element is missing).
QVariant valueOf(const std::optional<QString>& content, ValueKind kind)
{
    if (!content)
        return missingValue(kind);
    if (kind == ValueKind::Whole && std::all_of(content->cbegin(), content->cend(), [](QChar c) { return c == QLatin1Char(' '); }))
        return 0;
    return *content;
}

// Replaces in the given order, which matters wherever a replacement brings in a later pattern.
QString replaceInOrder(QString text, std::initializer_list<std::pair<QString, QString>> replacements)
{
    for (const auto& [from, to] : replacements)
        text.replace(from, to);
    return text;
}

// The entity that stands for the character in an escaped content; nothing for one that stays.
QLatin1StringView entityOf(char16_t c)
{
    switch (c) {
    case u'&': return QLatin1StringView("&amp;");
    case u'<': return QLatin1StringView("&lt;");
    case u'>': return QLatin1StringView("&gt;");
    case u'"': return QLatin1StringView("&quot;");
    case u'\'': return QLatin1StringView("&apos;");
    case u'\u20AC': return QLatin1StringView("&euro;");
    default: return {};
    }
}

// What each character below 256 writes escaped: its entity, or itself. Looked up, never branched
// on: a picture's UU text runs through here whole, and every twelfth of its characters is escaped
// at random. Every one writes its eight and steps by its own size.
struct Escaped
{
    char16_t text[8];
    qsizetype size;
};
const std::array<Escaped, 256> EscapedLatin1 = [] {
    std::array<Escaped, 256> escaped{};
    for (int c = 0; c < 256; ++c) {
        const QLatin1StringView entity = entityOf(char16_t(c));
        if (entity.isEmpty()) {
            escaped[c] = {{char16_t(c)}, 1};
            continue;
        }
        for (qsizetype i = 0; i < entity.size(); ++i)
            escaped[c].text[i] = char16_t(entity.at(i).unicode());
        escaped[c].size = entity.size();
    }
    return escaped;
}();
constexpr qsizetype EscapedSlack = 7;

template <typename Char>
qsizetype escapedLength(const Char* text, qsizetype size)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto u = unsigned(std::make_unsigned_t<Char>(text[i]));
        if (sizeof(Char) == 1 || u < 256)
            length += EscapedLatin1[u].size;
        else
            length += u == 0x20AC ? entityOf(char16_t(u)).size() : 1;
    }
    return length;
}

// One pass, each character once: an entity's ampersand is never escaped again.
template <typename Char>
void appendEscaped(QString& out, const Char* text, qsizetype size)
{
    const qsizetype start = out.size();
    const qsizetype length = escapedLength(text, size);
    out.resize(start + length + EscapedSlack);
    char16_t* to = reinterpret_cast<char16_t*>(out.data()) + start;
    for (qsizetype i = 0; i < size; ++i) {
        const auto u = unsigned(std::make_unsigned_t<Char>(text[i]));
        if (sizeof(Char) == 1 || u < 256) {
            const Escaped& e = EscapedLatin1[u];
            std::memcpy(to, e.text, sizeof e.text);
            to += e.size;
        } else if (u == 0x20AC) {
            for (const char c : entityOf(char16_t(u)))
                *to++ = char16_t(c);
        } else {
            *to++ = char16_t(u);
        }
    }
    out.resize(start + length);
}

void appendOpening(QString& out, QStringView tag)
{
    out += QLatin1Char('<');
    out += tag;
    out += QLatin1Char('>');
}

void appendClosing(QString& out, QStringView tag)
{
    out += QLatin1StringView("</");
    out += tag;
    out += QLatin1Char('>');
}

qsizetype elementLength(QStringView tag, qsizetype contentLength)
{
    return 2 * tag.size() + 5 + contentLength;
}

// One "lang" element per installed language, numbered from 1; content gives the elements after "id".
QString langBlocks(const std::function<QString(const QString& code)>& content)
{
    QString result;
    const QStringList codes = InstalledLanguageCodes();
    for (qsizetype i = 0; i < codes.size(); ++i)
        result += MakeXMLElement(u"lang"_s, MakeXMLElement(u"id"_s, QString::number(i + 1)) + content(codes[i]));
    return result;
}

QString nameOf(int number, const auto& names)
{
    return number >= 1 && number <= int(names.size()) ? QString(names[number - 1]) : QString();
}

} // namespace

QVariant GetXMLValue(const QVariant& text, const QString& tag, ValueKind kind)
{
    return valueOf(firstContent(text, tag), kind);
}

QString MakeXMLElement(const QString& tag, const QVariant& value)
{
    const QString content = IsNull(value) ? QString() : value.toString();
    QString element;
    element.reserve(elementLength(tag, content.size()));
    AppendXMLElement(element, tag, content);
    return element;
}

QString MakeXMLElementEscaped(const QString& tag, const QVariant& value)
{
    const QString content = IsNull(value) ? QString() : value.toString();
    QString element;
    element.reserve(elementLength(tag, EscapedLength(content)) + EscapedSlack);
    AppendXMLElementEscaped(element, tag, content);
    return element;
}

void AppendXMLElement(QString& out, QStringView tag, QStringView content)
{
    appendOpening(out, tag);
    out += content;
    appendClosing(out, tag);
}

void AppendXMLElementEscaped(QString& out, QStringView tag, QStringView content)
{
    appendOpening(out, tag);
    appendEscaped(out, content.utf16(), content.size());
    appendClosing(out, tag);
}

void AppendXMLElementEscaped(QString& out, QStringView tag, QLatin1StringView content)
{
    appendOpening(out, tag);
    appendEscaped(out, content.data(), content.size());
    appendClosing(out, tag);
}

QLatin1StringView XMLEntity(char16_t c)
{
    return entityOf(c);
}

qsizetype EscapedLength(QStringView content)
{
    return escapedLength(content.utf16(), content.size());
}

qsizetype EscapedLength(QLatin1StringView content)
{
    return escapedLength(content.data(), content.size());
}

QString GetXMLText(const QVariant& text, const QString& tag)
{
    const std::optional<QString> content = firstContent(text, tag);
    return content ? XMLUnescape(*content) : QString();
}

QString XMLUnescape(const QString& text)
{
    qsizetype at = text.indexOf(u'&');
    if (at < 0)
        return text;
    // One pass gives what replacing one entity after the other in this order gives: no entity is
    // the start of another, and each leaves a character that no entity holds, so no replacement
    // makes or breaks a later one; "&amp;" last means "&amp;lt;" comes back as "&lt;".
    const QStringView in(text);
    const auto entityAt = [&in](qsizetype at) -> std::pair<qsizetype, char16_t> {
        const QStringView rest = in.sliced(at + 1);
        switch (rest.isEmpty() ? u'\0' : rest.front().unicode()) {
        case u'a':
            if (rest.startsWith(u"apos;"))
                return {6, u'\''};
            if (rest.startsWith(u"amp;"))
                return {5, u'&'};
            break;
        case u'l':
            if (rest.startsWith(u"lt;"))
                return {4, u'<'};
            break;
        case u'g':
            if (rest.startsWith(u"gt;"))
                return {4, u'>'};
            break;
        case u'q':
            if (rest.startsWith(u"quot;"))
                return {6, u'"'};
            break;
        }
        return {1, u'&'};
    };
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    qsizetype from = 0;
    for (; at >= 0; at = in.indexOf(u'&', from)) {
        to = std::copy(in.begin() + from, in.begin() + at, to);
        const auto [length, character] = entityAt(at);
        *to++ = QChar(character);
        from = at + length;
    }
    to = std::copy(in.begin() + from, in.end(), to);
    out.truncate(to - out.constData());
    return out;
}

QStringList SplitXMLElements(const QString& text, const QString& tag)
{
    if (text.isEmpty())
        return {};
    QStringList pieces;
    for (const QStringView piece : SplitXMLElementViews(text, tag))
        pieces << piece.toString();
    return pieces;
}

QList<QStringView> SplitXMLElementViews(QStringView text, QStringView tag)
{
    if (text.isEmpty())
        return {};
    QString close = u"</"_s;
    close += tag;
    close += u'>';
    QList<QStringView> pieces;
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(close, from)) >= 0; from = at + close.size())
        pieces << text.sliced(from, at + close.size() - from);
    pieces << text.sliced(from);
    return pieces;
}

QString URLEncode(const QString& text)
{
    // The percent sign first, so that the escapes added after it are not encoded again.
    return replaceInOrder(text, {{u"%"_s, u"%25"_s}, {u"&"_s, u"%26"_s}, {u"+"_s, u"%2B"_s},
                                 {u"="_s, u"%3D"_s}, {u" "_s, u"%20"_s}});
}

QString MakeChunk(WebTable table, PostState action, const QString& data)
{
    ChunkWriter chunk(table, action, data.size());
    chunk.Data() += data;
    return chunk.Take();
}

QString PostActionName(PostState action)
{
    return nameOf(StoredPost(action), ActionNames);
}

ChunkWriter::ChunkWriter(WebTable table, PostState action, qsizetype dataSize)
{
    const QString tableName = nameOf(StoredTable(table), WebTableNames), actionName = nameOf(StoredPost(action), ActionNames);
    m_text.reserve(elementLength(u"chunk", elementLength(u"table", tableName.size())
                                               + elementLength(u"action", actionName.size())
                                               + elementLength(u"data", dataSize)));
    appendOpening(m_text, u"chunk");
    AppendXMLElement(m_text, u"table", tableName);
    AppendXMLElement(m_text, u"action", actionName);
    appendOpening(m_text, u"data");
}

QString ChunkWriter::Take()
{
    appendClosing(m_text, u"data");
    appendClosing(m_text, u"chunk");
    return std::exchange(m_text, {});
}

WebTable IsPublishTable(const QString& name)
{
    for (std::size_t i = 0; i < WebTableNames.size(); ++i)
        if (name == WebTableNames[i])
            return WebTableOf(qint64(i) + 1);
    return WebTable::None;
}

QString MakeLangXML(const QVariant& value)
{
    if (IsNull(value))
        return QString();
    return langBlocks([&value](const QString& code) {
        return MakeXMLElementEscaped(u"text"_s, GetXMLValue(value, code, ValueKind::Text));
    });
}

QString MakeLangXML2(const QVariant& title, const QVariant& text)
{
    if (IsNull(text))
        return QString();
    return langBlocks([&title, &text](const QString& code) {
        return MakeXMLElementEscaped(u"title"_s, GetXMLValue(title, code, ValueKind::Text))
            + MakeXMLElementEscaped(u"text"_s, GetXMLValue(text, code, ValueKind::Text));
    });
}

LanguageCodesSource SetLanguageCodesSource(LanguageCodesSource source)
{
    auto old = std::move(g_languageCodes);
    g_languageCodes = std::move(source);
    return old;
}

QStringList InstalledLanguageCodes()
{
    return g_languageCodes ? g_languageCodes() : QStringList();
}

bool IsPublishError(const QString& result)
{
    const QString error = GetXMLValue(result, QStringLiteral("error"), ValueKind::Whole).toString().trimmed();
    bool whole = false;
    return !error.isEmpty() && (error.toLongLong(&whole) != 0 || !whole);
}

bool ForEachPublished(const QString& reply, const std::function<bool(WebTable table)>& wanted,
                      const std::function<void(WebTable table, qint32 id)>& published,
                      const std::function<void(WebTable table, qint32 id)>& refused)
{
    int errors = 0;
    QStringList pieces = SplitXMLElements(reply, QStringLiteral("result"));
    // The text after the last closing tag is no result.
    if (!pieces.isEmpty())
        pieces.removeLast();
    for (const QString& piece : std::as_const(pieces)) {
        const WebTable table = IsPublishTable(GetXMLValue(piece, QStringLiteral("table"), ValueKind::Text).toString());
        if (!wanted(table))
            continue;
        const qint32 id = GetXMLValue(piece, QStringLiteral("id"), ValueKind::Whole).toString().trimmed().toInt();
        if (IsPublishError(piece)) {
            ++errors;
            if (refused && id > 0)
                refused(table, id);
            continue;
        }
        if (id > 0)
            published(table, id);
    }
    return errors == 0;
}

ElementIndex::ElementIndex(const QString& text) : m_text(text)
{
    // "<name>" is a "<", then no "<" or ">", then ">": each ">" closes at most the "<" last seen
    // after the ">" before it. Every tag is kept; the first of a name is the one a lookup finds, as
    // indexOf would.
    qsizetype open = -1;
    const QChar* data = m_text.constData();
    const qsizetype n = m_text.size();
    m_tags.reserve(size_t(std::min<qsizetype>(n / 8, 64)));
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == u'<') {
            open = i;
        } else if (data[i] == u'>') {
            if (open >= 0) {
                const QStringView name(data + open + 1, i - open - 1);
                const bool closing = name.startsWith(u'/');
                m_tags.push_back({closing ? name.mid(1) : name, open, closing});
            }
            open = -1;
        }
    }
}

qsizetype ElementIndex::first(QStringView name, bool closing) const
{
    for (const Tag& tag : m_tags)
        if (tag.closing == closing && tag.name.size() == name.size() && tag.name == name)
            return tag.at;
    return -1;
}

bool ElementIndex::unindexed(const QString& tag)
{
    return tag.startsWith(u'/') || tag.contains(u'<') || tag.contains(u'>');
}

QVariant ElementIndex::Value(const QString& tag, ValueKind kind) const
{
    if (unindexed(tag))
        return GetXMLValue(m_text, tag, kind);
    const qsizetype p = first(tag, false);
    if (p < 0)
        return missingValue(kind);
    const qsizetype q = first(tag, true);
    const qsizetype start = p + tag.size() + 2;
    std::optional<QString> content;
    if (q >= start)
        content = m_text.mid(start, q - start);
    return valueOf(content, kind);
}

bool ElementIndex::Has(const QString& tag) const
{
    return unindexed(tag) ? m_text.contains(u'<' + tag + u'>') : first(tag, false) >= 0;
}
