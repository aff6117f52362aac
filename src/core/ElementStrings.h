#pragma once
// Element strings: runs of "<tag>content</tag>" side by side, with no root, no attributes and no
// parser behind them. The language-tagged names, the web-publishing chunks and replies and the
// exchange records are all built and read with these functions.

#include "core/ChangeKinds.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

// What a missing element reads as, by the kind of value it holds.
enum class ValueKind { Text = 1, Whole = 2, Amount = 3, YesNo = 4 };

// The content of the first "<tag>" up to the first "</tag>", untrimmed, as text. A Null text, a
// missing tag or a closing tag before the opening one gives the kind's missing value: "" for a text,
// 0 for a whole number, 0.0 for an amount, false for a yes/no. A whole number also gives 0 for a
// content of blanks.
QVariant GetXMLValue(const QVariant& text, const QString& tag, ValueKind kind);
// "<tag>value</tag>", the value as it stands (Null counts as "").
QString MakeXMLElement(const QString& tag, const QVariant& value);
// The same with the content escaped: & < > " ' and the euro sign become entities.
QString MakeXMLElementEscaped(const QString& tag, const QVariant& value);
// The same elements appended to a text: a large content (a picture's UU text) is copied once,
// into a buffer sized ahead, and makes no text of its own.
void AppendXMLElement(QString& out, QStringView tag, QStringView content);
void AppendXMLElementEscaped(QString& out, QStringView tag, QStringView content);
void AppendXMLElementEscaped(QString& out, QStringView tag, QLatin1StringView content);
// The entity that stands for the character in an escaped content; "" for one that stays as it is.
QLatin1StringView XMLEntity(char16_t c);
// The characters the content takes once escaped.
qsizetype EscapedLength(QStringView content);
qsizetype EscapedLength(QLatin1StringView content);
// The content of the first tag element, unescaped; "" when missing.
QString GetXMLText(const QVariant& text, const QString& tag);
// Turns back &apos; &lt; &gt; &quot; and &amp;, in that order. "&euro;" stays as it is.
QString XMLUnescape(const QString& text);
// The text cut after every "</tag>": each element keeps its closing tag, and the last item is what
// follows the last one (normally ""). "" gives no items.
QStringList SplitXMLElements(const QString& text, const QString& tag);
// The same pieces seen in place, valid while text is: a receive's answer is megabytes of them.
QList<QStringView> SplitXMLElementViews(QStringView text, QStringView tag);
// A form value: only % & + = and the blank are encoded.
QString URLEncode(const QString& text);

// One publishing chunk: its web table, its action (add, update or remove: "delete") and the data
// (placed as it is: the caller built its elements). Any other table or action (a number read from a
// file) gives an empty table or action element.
QString MakeChunk(WebTable table, PostState action, const QString& data);
// The word a chunk names its action by ("add", "update", "delete"); "" for any other state.
QString PostActionName(PostState action);
// The same chunk written in place: its data's elements are appended to Data(), in a buffer that
// holds dataSize characters of them without growing.
class ChunkWriter
{
public:
    ChunkWriter(WebTable table, PostState action, qsizetype dataSize);
    QString& Data() { return m_text; }
    QString Take();

private:
    QString m_text;
};
// The web table of a table name (exact case); WebTable::None for any other name.
WebTable IsPublishTable(const QString& name);
// True when a publishing <result> reports an error: its "error" element holds anything but a whole
// number 0 ("1.5", "E12" or twenty digits are errors too). A missing or empty element is no error.
bool IsPublishError(const QString& result);
// Walks the server's reply to a publishing post: each <result> whose table `wanted` accepts and that
// carries no error hands its table and id (above 0) to `published`; one that carries an error
// hands them to `refused`, when given. False when one of the accepted results carries an error.
bool ForEachPublished(const QString& reply, const std::function<bool(WebTable table)>& wanted,
                      const std::function<void(WebTable table, qint32 id)>& published,
                      const std::function<void(WebTable table, qint32 id)>& refused = {});
// One "lang" block per installed language: its 1-based position as "id" and its part of the
// language-tagged value, escaped, as "text". Null gives "".
QString MakeLangXML(const QVariant& value);
// The same with a "title" before the "text". A Null text gives ""; a Null title gives empty titles.
QString MakeLangXML2(const QVariant& title, const QVariant& text);

// The codes of the installed languages in the order of the language list, Greek first. The
// language catalogue installs its source at start-up; until then no language is installed.
using LanguageCodesSource = std::function<QStringList()>;
LanguageCodesSource SetLanguageCodesSource(LanguageCodesSource source);   // returns the previous one
QStringList InstalledLanguageCodes();

// An element string read once, for a reader that asks it for many elements (a received record):
// the first opening and the first closing tag of every name are found in one pass, and each
// Value is then a lookup. Value gives exactly what GetXMLValue gives on the same text and tag.
class ElementIndex
{
public:
    explicit ElementIndex(const QString& text);
    ElementIndex(const ElementIndex&) = delete;
    ElementIndex& operator=(const ElementIndex&) = delete;

    QVariant Value(const QString& tag, ValueKind kind) const;
    // True when the text holds "<tag>", closed or not.
    bool Has(const QString& tag) const;
    const QString& Text() const { return m_text; }

private:
    // A tag that the pass cannot have seen whole ("<" or ">" inside it, or a leading "/").
    static bool unindexed(const QString& tag);

    // Every tag in the order of the text, its name a view into m_text between "<" and ">" without
    // the closing tag's "/". A record holds a few dozen: a scan from the start finds the first of a
    // name sooner than a hash is built, and with no allocation per name.
    struct Tag
    {
        QStringView name;
        qsizetype at;
        bool closing;
    };
    qsizetype first(QStringView name, bool closing) const;

    const QString m_text;
    std::vector<Tag> m_tags;
};
