#pragma once
// A statement read as tokens: what the layer decides about a statement (is it an INSERT, which
// table, does it ask for RETURNING itself, does it name the hidden rowid, where it ends) is read
// from its words, never from a search of its text, where a comment or a value could say anything.
// Also the record of the statements a run sends, which the statement census tries on both engines.

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace statement {

enum class Token { Text, Name, Comment, Parameter, Word, Blank, Other };

// A dollar quote's tag ($$, $name$) at i: j is set past the quote's end.
inline bool dollarQuote(QByteArrayView in, qsizetype i, qsizetype& j)
{
    qsizetype k = i + 1;
    while (k < in.size() && ((in[k] >= 'a' && in[k] <= 'z') || (in[k] >= 'A' && in[k] <= 'Z') || in[k] == '_'
                             || (k > i + 1 && in[k] >= '0' && in[k] <= '9') || (in[k] & 0x80)))
        ++k;
    if (k >= in.size() || in[k] != '$')
        return false;
    const QByteArrayView tag = in.sliced(i, k + 1 - i);
    const qsizetype close = in.sliced(k + 1).indexOf(tag);
    j = close < 0 ? in.size() : k + 1 + close + tag.size();
    return true;
}

// Walks a statement in the files' dialect and hands fn each piece: texts and quoted names with
// their doubled quotes, comments, parameters (? and ?N), words, blanks, and every other byte.
template <typename Fn>
void scan(QByteArrayView in, Fn&& fn)
{
    const auto isWordByte = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
            || (ch & 0x80);
    };
    for (qsizetype i = 0; i < in.size();) {
        const char ch = in[i];
        qsizetype j = i + 1;
        Token kind = Token::Other;
        if (ch == '\'' || ch == '"') {
            while (j < in.size()) {
                if (in[j] == ch) {
                    if (j + 1 < in.size() && in[j + 1] == ch) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = qMin(j + 1, in.size());
            kind = ch == '"' ? Token::Name : Token::Text;
        } else if (ch == '-' && j < in.size() && in[j] == '-') {
            j = in.indexOf('\n', i);
            if (j < 0)
                j = in.size();
            kind = Token::Comment;
        } else if (ch == '/' && j < in.size() && in[j] == '*') {
            j = QByteArrayView(in).indexOf("*/", i + 2);
            j = j < 0 ? in.size() : j + 2;
            kind = Token::Comment;
        } else if (ch == '$' && dollarQuote(in, i, j)) {
            kind = Token::Text;   // the server's $tag$…$tag$, kept whole (the files have no such text)
        } else if (ch == '?') {
            while (j < in.size() && in[j] >= '0' && in[j] <= '9')
                ++j;
            kind = Token::Parameter;
        } else if (isWordByte(ch)) {
            while (j < in.size() && isWordByte(in[j]))
                ++j;
            kind = Token::Word;
        } else if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            kind = Token::Blank;
        }
        fn(kind, in.sliced(i, j - i));
        i = j;
    }
}

struct Shape
{
    QByteArray verb;            // the first word, in upper case
    bool write = false;         // INSERT, UPDATE, DELETE or REPLACE, also after a WITH
    bool definition = false;    // CREATE, ALTER, DROP or COMMENT
    QByteArray insertTable;     // an INSERT INTO's table as written (a schema too, when named)
    bool returning = false;     // says RETURNING itself
    bool rowidShown = false;    // names rowid among the columns of its (first) result
    int rowidShownTimes = 0;
    // The items of its result's list, one letter each: '*' a star (t.* too), 'r' a column shown as
    // rowid, 'c' another column, 'x' an expression.
    QByteArray items;
    // The names its result gives to expressions of text (lower case): each sorts by the Greek
    // collation on the server and by code point on the files.
    QByteArrayList textItems;
    bool upsert = false;        // an INSERT's ON CONFLICT … DO UPDATE
    // What gives a Greek column (NoteGreekColumn) where the files give a collation of their own,
    // for the server's reading to close with that one:
    // - each CASE … END one of whose THEN or ELSE gives a Greek column alone: the files give it the
    //   collation of the first COLLATE written inside it (a WHEN's too, none in a subquery), and
    //   none (code point) where it has none, whatever its branches give; the server the Greek
    //   column's. From its CASE to its END.
    // - each scalar subquery whose (first) result is a Greek column, or says its COLLATE: the files
    //   give it none, whatever it says inside; the server its column's. From its ( to its ).
    // Where each starts and ends in the text, and that collation as written (empty: code point).
    struct Collated
    {
        qsizetype from = 0;
        qsizetype to = 0;
        QByteArray collation;
    };
    std::vector<Collated> collatedAsFiles;
    // Why the layer refuses it on both engines, naming the shape; empty when it answers alike.
    QString refused;
    qsizetype end = 0;          // where its last word, name or sign ends: before a trailing comment or ;
};

Shape ShapeOf(QByteArrayView text);

// A view of the office, by its name and the SELECT it is made of: an ORDER BY over one of its
// columns that is an expression of text, in a statement that names the view, is refused unless it
// says its collation, as one over the expression itself is.
void NoteView(const QByteArray& name, QByteArrayView select);
// A column of the office's tables declared COLLATE GREEKCI, by its name (the program's columns
// have names of their own in every table): a CASE, an ifnull, coalesce or nullif or a subquery that
// gives it compares as on the files.
void NoteGreekColumn(const QByteArray& name);
bool IsGreekColumn(const QByteArray& name);
// How many view and Greek columns were noted so far: a shape read before a later note may have
// changed.
quint64 NotedColumns();

// Adds a statement's text to the record of this run when ORVALIS_STATEMENT_LOG names a file (each
// text once) or a folder (a file of this program's own there); does nothing otherwise.
// server: sent to an office server rather than to the files.
void Record(const QString& sql, bool server);

} // namespace statement
