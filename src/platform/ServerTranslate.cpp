// The statement as the server takes it: placeholders, names, LIKE and the place of Nulls in an
// order, read token by token; and the spellings a statement gives its result columns.
#include "platform/ServerWire.h"
#include <QString>

namespace server {

namespace {


using statement::scan;
using statement::Token;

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
    // The files' LIKE has no escape character unless it names one; the server's has the backslash.
    // Each LIKE waits for the end of its pattern, where it says ESCAPE '' unless it said ESCAPE.
    struct Like
    {
        int depth;                // of the parentheses the LIKE stands in
        qsizetype end = -1;       // where its pattern's last piece ends in out
    };
    std::vector<Like> likes;
    std::vector<int> folds;       // the parentheses of upper() and lower() calls, by depth
    int depth = 0;
    const auto likeHere = [&likes, &depth] { return !likes.empty() && likes.back().depth == depth; };
    const auto endPatterns = [&] {
        static const QByteArray none = " ESCAPE ''";
        while (likeHere()) {
            const Like l = likes.back();
            likes.pop_back();
            if (l.end < 0)
                continue;
            out.insert(l.end, none);
            for (Like& outer : likes)
                if (outer.end >= l.end)
                    outer.end += none.size();
        }
    };
    scan(in, [&](Token kind, QByteArrayView token) {
        const QByteArray word = kind == Token::Word ? token.toByteArray().toUpper() : QByteArray();
        if (kind == Token::Word && likeHere()) {
            static const QByteArrayList patternEnds{"AND",  "OR",     "THEN",  "ELSE",      "END",       "WHEN",
                                                    "FROM", "WHERE",  "GROUP", "HAVING",    "ORDER",     "LIMIT",
                                                    "OFFSET", "UNION", "EXCEPT", "INTERSECT", "WINDOW",   "ASC",
                                                    "DESC", "AS",     "ON",    "JOIN",      "RETURNING", "SET"};
            if (word == "ESCAPE")
                likes.pop_back();
            else if (patternEnds.contains(word))
                endPatterns();
        } else if (kind == Token::Other && (token == ")" || token == "," || token == ";")) {
            endPatterns();
        }
        bool like = false;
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
        case Token::Word:
            if (word == "LIKE") {
                // The files' LIKE folds ASCII letters only, whatever the column's collation; the
                // server refuses LIKE under the Greek collation, which is not deterministic.
                if (lastWord == "NOT")
                    out.insert(lastWordAt, "COLLATE \"C\" ");
                else
                    out.append(" COLLATE \"C\" ");
                out.append("ILIKE");
                like = true;
            } else if (word == "BINARY" && lastWord == "COLLATE") {
                // The files' code-point order, which the server calls "C" (BINARY is its keyword).
                out.append("\"C\"");
            } else {
                out.append(token);
            }
            break;
        case Token::Other:
            if (token == "(" && (lastWord == "UPPER" || lastWord == "LOWER")
                && (lastWordAt <= 0 || out.at(lastWordAt - 1) != '.')) {
                // Case changed as on the files, whatever collation the value or the server has.
                out.append("((");
                folds.push_back(depth + 1);
            } else if (token == ")" && !folds.empty() && folds.back() == depth) {
                out.append(") COLLATE \"und-x-icu\")");
                folds.pop_back();
            } else {
                out.append(token);
            }
            if (token == "(")
                ++depth;
            else if (token == ")")
                --depth;
            break;
        default:
            out.append(token);
            break;
        }
        if (kind == Token::Blank || kind == Token::Comment)
            return;
        for (Like& l : likes)
            l.end = out.size();
        if (like)
            likes.push_back(Like{depth});
        lastWord = word;
        lastWordAt = kind == Token::Word ? out.size() - token.size() : -1;
    });
    endPatterns();
    while (!likes.empty()) {
        // Inside parentheses that never closed: the server refuses the statement anyway.
        depth = likes.back().depth;
        endPatterns();
    }
    if (parameterCount)
        *parameterCount = highest;
    return out;
}

} // namespace server
