// The statement as the server takes it: placeholders, names, LIKE and the place of Nulls in an
// order, read token by token; and the spellings a statement gives its result columns.
#include "platform/ServerWire.h"
#include <QString>

namespace server {

namespace {


enum class Token { Text, Name, Comment, Parameter, Word, Blank, Other };

// Walks a statement in the files' dialect and hands fn each piece: texts and quoted names with
// their doubled quotes, comments, parameters (? and ?N), words, blanks, and every other byte.
template <typename Fn>
void scan(const QByteArray& in, Fn&& fn)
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
            j = in.indexOf("*/", i + 2);
            j = j < 0 ? in.size() : j + 2;
            kind = Token::Comment;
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
        fn(kind, QByteArrayView(in).sliced(i, j - i));
        i = j;
    }
}

} // namespace

Spellings::Spellings(const QString& sql)
{
    bool afterAs = false;
    scan(sql.toUtf8(), [&](Token kind, QByteArrayView token) {
        if (kind == Token::Blank || kind == Token::Comment)
            return;
        QString name;
        if (kind == Token::Word)
            name = QString::fromUtf8(token);
        else if (kind == Token::Name && token.size() >= 2)
            name = QString::fromUtf8(token.sliced(1, token.size() - 2)).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        if (!name.isEmpty()) {
            const QString lower = name.toLower();
            if (afterAs && !aliases.contains(lower))
                aliases.insert(lower, name);
            if (name != lower && !words.contains(lower))
                words.insert(lower, name);
        }
        afterAs = kind == Token::Word && name.compare(QStringLiteral("AS"), Qt::CaseInsensitive) == 0;
    });
}

QByteArray Translate(const QString& sql, int* parameterCount)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int highest = 0;
    QByteArray lastWord;          // the last word, in upper case, while only blanks followed it
    qsizetype lastWordAt = -1;    // where it starts in out
    // The files put Nulls first in an ascending order and last in a descending one, the server the
    // other way round: each term of an ORDER BY that does not say where its Nulls go is told the
    // files' place. A function body of the server's own (quoted in $, which the files' dialect
    // has only inside texts) is left as written.
    struct OrderTerm
    {
        int depth;                // of the parentheses the ORDER BY stands in
        qsizetype end = -1;       // where the term's last piece ends in out
        bool descending = false;
        bool saysNulls = false;
    };
    std::vector<OrderTerm> orders;
    int depth = 0;
    bool placeNulls = true;
    const auto endTerm = [&out, &orders](bool clauseEnds) {
        OrderTerm& t = orders.back();
        if (!t.saysNulls && t.end >= 0)
            out.insert(t.end, t.descending ? " NULLS LAST" : " NULLS FIRST");
        if (clauseEnds)
            orders.pop_back();
        else
            t = OrderTerm{t.depth};
    };
    const auto inOrderHere = [&orders, &depth] { return !orders.empty() && orders.back().depth == depth; };
    scan(in, [&](Token kind, QByteArrayView token) {
        switch (kind) {
        case Token::Parameter: {
            // ?N names its parameter; a bare ? takes the one after the highest named so far.
            const int n = token.size() > 1 ? token.sliced(1).toInt() : highest + 1;
            highest = qMax(highest, n);
            out.append('$').append(QByteArray::number(n));
            break;
        }
        case Token::Name:
            // Names are the same in any case on the files, quoted or not, and the server keeps the
            // program's in lower case; a collation's name is the server's own.
            if (lastWord == "COLLATE")
                out.append(token);
            else
                out.append(QString::fromUtf8(token).toLower().toUtf8());
            break;
        case Token::Word: {
            const QByteArray word = token.toByteArray().toUpper();
            if (inOrderHere()) {
                static const QByteArrayList clauseEnds{"LIMIT", "OFFSET", "FOR",    "FETCH",     "ROWS",  "RANGE",
                                                       "GROUPS", "UNION", "EXCEPT", "INTERSECT", "WINDOW"};
                if (clauseEnds.contains(word))
                    endTerm(true);
                else if (word == "ASC" || word == "DESC")
                    orders.back().descending = word == "DESC";
                else if (word == "NULLS")
                    orders.back().saysNulls = true;
            }
            if (word == "LIKE") {
                // The files' LIKE folds ASCII letters only, whatever the column's collation; the
                // server refuses LIKE under the Greek collation, which is not deterministic.
                if (lastWord == "NOT")
                    out.insert(lastWordAt, "COLLATE \"C\" ");
                else
                    out.append(" COLLATE \"C\" ");
                out.append("ILIKE");
            } else if (word == "BINARY" && lastWord == "COLLATE") {
                // The files' code-point order, which the server calls "C" (BINARY is its keyword).
                out.append("\"C\"");
            } else {
                out.append(token);
            }
            if (placeNulls && word == "BY" && lastWord == "ORDER")
                orders.push_back(OrderTerm{depth});
            else if (!orders.empty() && depth >= orders.back().depth)
                orders.back().end = out.size();
            lastWord = word;
            lastWordAt = out.size() - token.size();
            return;
        }
        case Token::Other:
            if (token == "$") {
                placeNulls = false;
                orders.clear();
            } else if (token == "," && inOrderHere())
                endTerm(false);
            else if (token == ";")
                while (!orders.empty())
                    endTerm(true);
            else if (token == ")" && inOrderHere())
                endTerm(true);
            out.append(token);
            if (token == "(")
                ++depth;
            else if (token == ")")
                --depth;
            break;
        default:
            out.append(token);
            break;
        }
        if (kind != Token::Blank && kind != Token::Comment) {
            lastWord.clear();
            if (!orders.empty() && depth >= orders.back().depth && token != "," && token != ";")
                orders.back().end = out.size();
        }
    });
    while (!orders.empty())
        endTerm(true);
    if (parameterCount)
        *parameterCount = highest;
    return out;
}

} // namespace server
