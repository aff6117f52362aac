// The statement as the server takes it: placeholders, names, LIKE and the place of Nulls in an
// order, read token by token; and the spellings a statement gives its result columns.
#include "platform/engines/ServerWire.h"
#include <QRegularExpression>
#include <QString>
#include <sqlite3.h>
#include <algorithm>
#include <optional>

namespace server {

namespace {


using statement::scan;
using statement::Token;

// A session's statements come back by the thousand (a receive runs the same few for each record):
// each text is read once per thread, and read again after a view was noted, which may change its
// shape. A thread that meets endless texts (values written into them) starts over now and then.
template<typename Key, typename Value>
class ReadOnce
{
public:
    const Value* find(const Key& key)
    {
        if (m_views != statement::NotedColumns()) {
            m_read.clear();
            m_views = statement::NotedColumns();
        }
        const auto it = m_read.constFind(key);
        return it == m_read.constEnd() ? nullptr : &*it;
    }
    const Value& keep(const Key& key, Value value)
    {
        if (m_read.size() >= 4096)
            m_read.clear();
        return *m_read.insert(key, std::move(value));
    }

private:
    QHash<Key, Value> m_read;
    quint64 m_views = ~quint64(0);
};

// What the files give no collation is closed with "C", the files' code-point order; else with the
// collation written.
QByteArray closingCollation(const QByteArray& written)
{
    return written.isEmpty() || written.toUpper() == "BINARY" ? QByteArray("\"C\"") : written;
}

// Compared with a column, what the files give no collation compares by the column's (by the
// COLLATE said after it, else by its declared one), where the server's "C" would win: such a
// text is closed with the column's instead. The column before it, read from what was written
// up to the comparison.
QByteArray columnBefore(const QByteArray& written)
{
    static const QRegularExpression& collated = *new QRegularExpression(
        QStringLiteral("\\bCOLLATE\\s+(\"[^\"]+\"|[A-Za-z_][\\w.]*)\\s*(==?|<>|!=|<=?|>=?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression& column = *new QRegularExpression(
        QStringLiteral("(?:^|[^\\w\".$])(?:(?:\"[^\"]+\"|[A-Za-z_]\\w*)\\.)?(?:\"([^\"]+)\"|([A-Za-z_]\\w*))\\s*(==?|<>|!=|<=?|>=?)\\s*$"));
    const QString text = QString::fromUtf8(written.right(400));
    if (const QRegularExpressionMatch m = collated.match(text); m.hasMatch())
        return m.captured(1).toUtf8();
    const QRegularExpressionMatch m = column.match(text);
    const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    return m.hasMatch() && statement::IsGreekColumn(name.toUtf8()) ? QByteArray("GREEKCI") : QByteArray();
}

// The statement written again, piece by piece, as the server takes it. Each shape the two engines
// answer apart has its own members. A piece first ends what it ends (the …Before members), is
// written, and then starts or goes on with what it starts (the …After members); read() keeps
// their order, as a shape that inserts into what was written moves the places the others noted.
class Translation
{
public:
    Translation(const QString& sql, const statement::Shape& shape) : in(sql.toUtf8()), shape(shape)
    {
        out.reserve(in.size() + 16);
    }

    QByteArray translated(int* parameterCount)
    {
        scan(in, [this](Token kind, QByteArrayView token) { read(kind, token); });
        finish();
        if (parameterCount)
            *parameterCount = highest;
        return out;
    }

private:
    struct Piece
    {
        Token kind;
        QByteArrayView token;
        QByteArray word;          // a word, in upper case
        bool significant = false; // neither a blank nor a comment
        bool other = false;
        qsizetype at = -1;        // where it starts in out
        int depth = 0;            // of the parentheses before it
    };

    void read(Token kind, QByteArrayView token)
    {
        tokenAt = token.data() - in.constData();
        Piece p{kind, token, kind == Token::Word ? token.toByteArray().toUpper() : QByteArray(),
                kind != Token::Blank && kind != Token::Comment, kind == Token::Other};
        if (p.significant) {
            concatBefore(p);
            limitEndsBefore(p);
            divisorsEndBefore(p);
            likesBefore(p);
            limitStartsBefore();
            divisorBefore(p);
            ordersBefore(p);
        }
        p.at = out.size();
        p.depth = depth;
        const bool like = write(p);
        if (!p.significant)
            return;
        textCallsAfter(p);
        divisorsAfter(p);
        limitAfter(p);
        ordersAfter(p);
        likesAfter(like);
        concatsAfter(p);
        afterDot = p.other && (token == "." || token == ":");   // a qualified name, the server's ::type
        lastWord = p.word;
        lastWordAt = kind == Token::Word ? p.at : -1;
    }

    void finish()
    {
        while (!divisors.empty()) {
            if (divisors.back().step == 2)
                endDivisor();
            else
                divisors.pop_back();
        }
        if (limit)
            endLimit();
        tokenAt = in.size();
        while (!concats.empty())
            endConcat();
        while (!orders.empty()) {
            endTerm();
            orders.pop_back();
        }
        endPatterns();
        while (!likes.empty()) {
            // Inside parentheses that never closed: the server refuses the statement anyway.
            depth = likes.back().depth;
            endPatterns();
        }
    }

    // Writes the piece as the server takes it: true for a LIKE, whose pattern starts after it.
    bool write(const Piece& p)
    {
        switch (p.kind) {
        case Token::Parameter:
            writeParameter(p);
            return false;
        case Token::Name:
            // Names are the same in any case on the files, quoted or not, and the server keeps the
            // program's in lower case; a collation's name is the server's own.
            if (lastWord == "COLLATE")
                out.append(p.token);
            else
                out.append(QString::fromUtf8(p.token).toLower().toUtf8());
            return false;
        case Token::Word:
            return writeWord(p);
        case Token::Other:
            writeOther(p);
            return false;
        default:
            out.append(p.token);
            return false;
        }
    }

    void writeParameter(const Piece& p)
    {
        // ?N names its parameter; a bare ? takes the one after the highest named so far.
        const int n = p.token.size() > 1 ? p.token.sliced(1).toInt() : highest + 1;
        highest = qMax(highest, n);
        out.append('$').append(QByteArray::number(n));
    }

    bool writeWord(const Piece& p)
    {
        if (p.word == "LIKE") {
            // The files' LIKE folds ASCII letters only, whatever the column's collation; the
            // server refuses LIKE under the Greek collation, which is not deterministic.
            if (lastWord == "NOT")
                insertAt(lastWordAt, "COLLATE \"C\" ");
            else
                out.append(" COLLATE \"C\" ");
            out.append("ILIKE");
            return true;
        }
        if ((p.word == "SUBSTR" || p.word == "SUBSTRING") && !out.endsWith('.')) {
            // The files' substr counts a start below zero from the end (InstallServerFunctions).
            out.append("main.substr_files");
        } else if (p.word == "BINARY" && lastWord == "COLLATE") {
            // The files' code-point order, which the server calls "C" (BINARY is its keyword).
            out.append("\"C\"");
        } else if (const auto* c = p.word == "CASE" ? collatedAt(tokenAt, false) : nullptr) {
            spansBefore.emplace_back(c->to, columnBefore(out));
            out.append("(").append(p.token);
        } else if (const auto* c = p.word == "END" ? collatedAt(tokenAt, true) : nullptr) {
            out.append(p.token).append(") COLLATE ").append(filesCollation(c->collation, spanBefore(c->to), tokenAt + p.token.size()));
        } else {
            out.append(p.token);
        }
        return false;
    }

    void writeOther(const Piece& p)
    {
        const QByteArrayView token = p.token;
        if (token == "(" && (lastWord == "UPPER" || lastWord == "LOWER")
            && (lastWordAt <= 0 || out.at(lastWordAt - 1) != '.')) {
            // Case changed as on the files, whatever collation the value or the server has.
            out.append("((");
            folds.push_back(depth + 1);
        } else if (token == ")" && !folds.empty() && folds.back() == depth) {
            out.append(") COLLATE \"und-x-icu\")");
            folds.pop_back();
        } else if (token == ")" && !plainTexts.empty() && plainTexts.back().depth == depth) {
            const TextCall& t = plainTexts.back();
            out.append(") COLLATE ").append(filesCollation(t.collation, t.before, tokenAt + 1));
            plainTexts.pop_back();
        } else if (token == ")" && !maybeTexts.empty() && maybeTexts.back().depth == depth) {
            const TextCall& m = maybeTexts.back();
            out.append(m.text || !m.collation.isEmpty() ? ") COLLATE " + filesCollation(m.collation, m.before, tokenAt + 1)
                                                        : QByteArray(")"));
            maybeTexts.pop_back();
        } else if (const auto* c = token == ")" ? collatedAt(tokenAt, true) : nullptr) {
            out.append(") COLLATE ").append(filesCollation(c->collation, spanBefore(c->to), tokenAt + 1));
        } else {
            const bool call = token == "(" && (lastWordAt <= 0 || out.at(lastWordAt - 1) != '.');
            static const QByteArrayList typedAsGiven{"IFNULL", "COALESCE", "NULLIF"};
            if (call && typedAsGiven.contains(lastWord))
                maybeTexts.push_back(TextCall{depth + 1, false, {}, columnBefore(out.left(lastWordAt))});
            static const QByteArrayList textFunctions{"TRIM", "LTRIM", "RTRIM", "REPLACE", "SUBSTR", "SUBSTRING", "GROUP_CONCAT"};
            if (call && textFunctions.contains(lastWord))
                plainTexts.push_back(TextCall{depth + 1, true, {}, columnBefore(out.left(lastWordAt))});
            if (const auto* c = token == "(" ? collatedAt(tokenAt, false) : nullptr)
                spansBefore.emplace_back(c->to, columnBefore(out));
            out.append(token);
        }
        if (token == ")" && !subqueryDepths.empty() && subqueryDepths.back() == depth)
            subqueryDepths.pop_back();
        if (token == "(")
            ++depth;
        else if (token == ")")
            --depth;
    }

    // Inserts text into what was written, moving every place noted after it.
    void insertAt(qsizetype at, const QByteArray& text)
    {
        out.insert(at, text);
        for (Like& l : likes) {
            if (l.start > at)
                l.start += text.size();
            if (l.end >= at)
                l.end += text.size();
        }
        for (Divisor& d : divisors) {
            if (d.at > at)
                d.at += text.size();
            if (d.end >= at)
                d.end += text.size();
        }
        if (limit && limit->at > at)
            limit->at += text.size();
        if (limit && limit->end >= at)
            limit->end += text.size();
        if (lastWordAt >= at)
            lastWordAt += text.size();
        for (Order& o : orders)
            if (o.end >= at)
                o.end += text.size();
        for (Concat& c : concats) {
            if (c.start > at)
                c.start += text.size();
            if (c.end >= at)
                c.end += text.size();
        }
        for (qsizetype& p : primaryAt)
            if (p > at)
                p += text.size();
        for (qsizetype& p : groupAt)
            if (p > at)
                p += text.size();
        for (auto& [d, p] : caseAt)
            if (p > at)
                p += text.size();
    }

    // The files' functions of text give a text of no collation, which compares, sorts, is the
    // greatest or least, and is told apart by code point; the server's take the collation of what
    // they are given, a Greek column's too. Their parentheses, by depth, are closed with "C".
    // A COLLATE written inside their parentheses (none in a subquery) gives the files' result its
    // collation: the first one closes them instead.
    struct TextCall
    {
        int depth;
        bool text = false;
        QByteArray collation;
        QByteArray before;        // the collation of a column it is compared with, before it
    };

    void textCallsAfter(const Piece& p)
    {
        const bool name = p.kind == Token::Word || p.kind == Token::Name;
        if (!maybeTexts.empty() && maybeTexts.back().depth == depth
            && (p.kind == Token::Text
                || (name && lastWord != "COLLATE"
                    && statement::IsGreekColumn(p.kind == Token::Name ? p.token.sliced(1, p.token.size() - 2).toByteArray()
                                                                      : p.token.toByteArray()))))
            maybeTexts.back().text = true;
        if (p.word == "SELECT" && afterOpen)
            subqueryDepths.push_back(depth);
        if (name && lastWord == "COLLATE") {
            // The files take a COLLATE up through every expression around it, but not out of a subquery.
            const int reached = subqueryDepths.empty() ? 0 : subqueryDepths.back();
            for (std::vector<TextCall>* calls : {&plainTexts, &maybeTexts})
                for (TextCall& c : *calls)
                    if (c.depth >= reached && c.collation.isEmpty())
                        c.collation = p.token.toByteArray();
        }
        afterOpen = p.other && p.token == "(";
    }

    // The column after a text of no collation, read ahead in the statement from where it ends.
    QByteArray columnAfter(qsizetype from) const
    {
        // 0 the comparison awaited, 1 in it, 2 after a name, 3 after its dot, 4 after its COLLATE,
        // 5 after the collation; -1 none there.
        int step = 0;
        QByteArray op, name, collation;
        bool decided = false;
        statement::scan(in.sliced(qMin(from, in.size())), [&](Token kind, QByteArrayView token) {
            if (decided || kind == Token::Blank || kind == Token::Comment)
                return;
            const bool sign = kind == Token::Other && QByteArrayView("=<>!").contains(token.at(0));
            const bool aName = kind == Token::Name || kind == Token::Word;
            if ((step == 0 || step == 1) && sign && op.size() < 2) {
                op += token;
                step = 1;
            } else if ((step == 1 || step == 3) && aName) {
                name = kind == Token::Name ? token.sliced(1, token.size() - 2).toByteArray() : token.toByteArray();
                step = 2;
            } else if (step == 2 && kind == Token::Other && token == ".") {
                step = 3;
            } else if (step == 2 && kind == Token::Word && token.compare("COLLATE", Qt::CaseInsensitive) == 0) {
                step = 4;
            } else if (step == 4 && aName) {
                collation = token.toByteArray();
                step = 5;
            } else {
                decided = true;
                if (step == 2 && kind == Token::Other && (token == "(" || token == "|"))
                    step = -1;
            }
        });
        static const QByteArrayList comparisons{"=", "==", "<>", "!=", "<", "<=", ">", ">="};
        if (!comparisons.contains(op) || (step != 2 && step != 5))
            return {};
        if (step == 5)
            return collation;
        return statement::IsGreekColumn(name) ? QByteArray("GREEKCI") : QByteArray();
    }

    // What a text of no collation on the files is closed with: that of a COLLATE written inside it,
    // else that of a column it is compared with, else "C".
    QByteArray filesCollation(const QByteArray& inside, const QByteArray& before, qsizetype afterAt) const
    {
        if (!inside.isEmpty())
            return closingCollation(inside);
        return closingCollation(before.isEmpty() ? columnAfter(afterAt) : before);
    }

    // A CASE or a scalar subquery that gives a Greek column takes the collation the files give it
    // (Shape::collatedAsFiles): it is closed with it, "C" where the files compare it by code point.
    const statement::Shape::Collated* collatedAt(qsizetype at, bool end) const
    {
        for (const statement::Shape::Collated& c : shape.collatedAsFiles)
            if ((end ? c.to : c.from) == at)
                return &c;
        return nullptr;
    }

    QByteArray spanBefore(qsizetype to) const
    {
        for (const auto& [end, before] : spansBefore)
            if (end == to)
                return before;
        return QByteArray();
    }

    // The files' LIKE has no escape character unless it names one; the server's has the backslash.
    // Each LIKE waits for the end of its pattern, where it says ESCAPE '' unless it said ESCAPE.
    struct Like
    {
        int depth;                // of the parentheses the LIKE stands in
        qsizetype start = -1;     // where its pattern starts in out
        qsizetype end = -1;       // where its pattern's last piece ends in out
    };

    bool likeHere() const { return !likes.empty() && likes.back().depth == depth; }

    // The pattern compares as the value does: a collation it brings (lower(?)'s) is no other.
    void collatePattern(const Like& l)
    {
        insertAt(l.end, ") COLLATE \"C\"");
        insertAt(l.start, "(");
    }

    void endPatterns()
    {
        while (likeHere()) {
            Like l = likes.back();
            likes.pop_back();
            if (l.start >= 0) {
                insertAt(l.end, " ESCAPE ''");
                collatePattern(l);
            }
        }
    }

    void likesBefore(const Piece& p)
    {
        if (p.kind == Token::Word && likeHere()) {
            static const QByteArrayList patternEnds{"AND",  "OR",     "THEN",  "ELSE",      "END",       "WHEN",
                                                    "FROM", "WHERE",  "GROUP", "HAVING",    "ORDER",     "LIMIT",
                                                    "OFFSET", "UNION", "EXCEPT", "INTERSECT", "WINDOW",   "ASC",
                                                    "DESC", "AS",     "ON",    "JOIN",      "RETURNING", "SET",
                                                    "IS",   "ISNULL", "NOTNULL", "BETWEEN", "IN"};
            if (p.word == "ESCAPE") {
                if (likes.back().start >= 0)
                    collatePattern(likes.back());
                likes.pop_back();
            }
            else if (patternEnds.contains(p.word))
                endPatterns();
        } else if (p.other && (p.token == ")" || p.token == "," || p.token == ";")) {
            endPatterns();
        } else if (p.other && (p.token == "=" || p.token == "<" || p.token == ">" || p.token == "!") && likeHere()) {
            // The server's LIKE binds tighter than a comparison, the files' as tight.
            endPatterns();
        }
        for (Like& l : likes)
            if (l.start < 0)
                l.start = out.size();
    }

    void likesAfter(bool like)
    {
        for (Like& l : likes)
            l.end = out.size();
        if (like)
            likes.push_back(Like{depth});
    }

    // The files' division by zero is Null; the server's an error. A divisor waits for its end to
    // be wrapped in nullif(…, 0).
    struct Divisor
    {
        int depth;                // where the / stands
        int step = 0;             // 0 before the divisor, 1 in its parentheses, 2 after a name or value, 3 after a
                                  // dot, 4 in a CASE
        int cases = 0;            // CASE … END open in it
        bool parameter = false;   // a ? alone
        qsizetype at = -1;        // where it starts in out
        qsizetype end = -1;       // and ends
    };

    void endDivisor()
    {
        const Divisor d = divisors.back();
        divisors.pop_back();
        // A bound divisor keeps the type the server gives it from the other side.
        if (d.parameter || d.end < 0)
            return;
        insertAt(d.end, ", 0)");
        insertAt(d.at, "nullif(");
    }

    void divisorsEndBefore(const Piece& p)
    {
        // A divisor after its name or value ends at anything but a call's parentheses or a dot.
        while (!divisors.empty() && divisors.back().step == 2 && !(p.other && (p.token == "(" || p.token == ".")))
            endDivisor();
    }

    void divisorBefore(const Piece& p)
    {
        if (divisors.empty() || divisors.back().step == 1)
            return;
        Divisor& d = divisors.back();
        if (d.at < 0)
            d.at = out.size();
        if (p.word == "CASE" || d.cases > 0) {
            d.cases += p.word == "CASE" ? 1 : p.word == "END" ? -1 : 0;
            d.step = d.cases > 0 ? 4 : 2;
            d.parameter = false;
        } else if (d.step == 0 && p.other && (p.token == "-" || p.token == "+")) {
            d.parameter = false;
        } else if (p.other && p.token == "(") {
            d.step = 1;
            d.depth = depth;
            d.parameter = false;
        } else if (d.step == 2 && p.other && p.token == ".") {
            d.step = 3;
        } else {
            d.parameter = d.step == 0 && p.kind == Token::Parameter;
            d.step = 2;
        }
    }

    void divisorsAfter(const Piece& p)
    {
        if (p.other && (p.token == "/" || p.token == "%"))
            divisors.push_back(Divisor{depth});
        for (Divisor& d : divisors)
            if (d.step != 0)
                d.end = out.size();
        // A divisor in parentheses ends with them.
        if (p.other && p.token == ")" && !divisors.empty() && divisors.back().step == 1 && divisors.back().depth == depth) {
            divisors.back().step = 2;
            endDivisor();
        }
    }

    // The files' LIMIT below zero is none, and OFFSET below zero none; the server refuses both.
    struct Limit
    {
        int depth;
        bool offset;
        int pieces = 0;
        bool number = false;      // a whole number as written
        qsizetype at = -1, end = -1;
    };

    void endLimit()
    {
        const Limit l = *limit;
        limit.reset();
        if (l.end < 0 || (l.pieces == 1 && l.number))
            return;
        insertAt(l.end, l.offset ? "), 0::bigint)" : "), -1::bigint), -1)");
        insertAt(l.at, l.offset ? "greatest((" : "nullif(greatest((");
    }

    void limitEndsBefore(const Piece& p)
    {
        if (limit && limit->depth == depth
            && ((p.other && (p.token == ")" || p.token == "," || p.token == ";")) || p.word == "OFFSET" || p.word == "LIMIT"))
            endLimit();
    }

    void limitStartsBefore()
    {
        if (limit && limit->pieces == 0)
            limit->at = out.size();
    }

    void limitAfter(const Piece& p)
    {
        if (limit) {
            limit->end = out.size();
            ++limit->pieces;
            limit->number = p.kind == Token::Word
                && std::all_of(p.word.begin(), p.word.end(), [](char c) { return c >= '0' && c <= '9'; });
        }
        if (p.kind == Token::Word && (p.word == "LIMIT" || p.word == "OFFSET"))
            limit = Limit{depth, p.word == "OFFSET"};
    }

    // The files sort Nulls first, and last when descending; the server the other way round. A term
    // of an ORDER BY that does not say NULLS is told the files' place at its end (but the hidden
    // rowid, never Null, whose index then still gives the order).
    struct Order
    {
        int depth;
        bool any = false, desc = false, nulls = false;
        bool plain = false;       // names and dots alone so far
        bool rowid = false;       // the last name is rowid
        qsizetype end = -1;       // where the term's last piece ends in out
    };

    void endTerm()
    {
        Order& o = orders.back();
        if (o.any && !o.nulls && !(o.plain && o.rowid))
            insertAt(o.end, o.desc ? " NULLS LAST" : " NULLS FIRST");
        o = Order{o.depth};
    }

    void ordersBefore(const Piece& p)
    {
        if (orders.empty() || orders.back().depth != depth)
            return;
        static const QByteArrayList orderEnds{"LIMIT", "OFFSET", "ROWS", "RANGE", "GROUPS", "UNION", "EXCEPT",
                                              "INTERSECT", "WINDOW", "RETURNING", "ON", "DO", "FOR"};
        if (p.other && p.token == ",") {
            endTerm();
        } else if ((p.other && (p.token == ")" || p.token == ";")) || orderEnds.contains(p.word)) {
            endTerm();
            orders.pop_back();
        }
    }

    void ordersAfter(const Piece& p)
    {
        if (!orders.empty() && orders.back().depth == depth && !(p.other && p.token == ",")) {
            Order& o = orders.back();
            const bool name = p.kind == Token::Word || p.kind == Token::Name;
            if (!o.any)
                o.plain = true;
            o.plain = o.plain && (name || (p.other && p.token == "."));
            if (name)
                o.rowid = QByteArrayView(p.token).compare("rowid", Qt::CaseInsensitive) == 0;
            o.any = true;
            o.desc = o.desc || p.word == "DESC";
            o.nulls = o.nulls || p.word == "NULLS";
            o.end = out.size();
        }
        if (p.word == "BY" && lastWord == "ORDER")
            orders.push_back(Order{depth});
    }

    // The files' || gives a text of no collation too: a run of || is put in parentheses closed
    // with "C". Its first operand is the last primary before it (a name, a value, a call, a
    // parenthesis, a CASE … END: || binds tightest on the files), where each depth's last began.
    struct Concat
    {
        int depth;
        qsizetype start;
        qsizetype end = -1;
        int state = 0;            // 0 an operand awaited, 1 after one, 2 after its dot, 3 after its COLLATE,
                                  // 4 in its CASE, 5 in its parentheses
        int cases = 0;
        QByteArray before;
    };

    void endConcat()
    {
        const Concat c = concats.back();
        concats.pop_back();
        if (c.state != 1 || c.start < 0)
            return;
        insertAt(c.end, ") COLLATE " + filesCollation({}, c.before, tokenAt));
        insertAt(c.start, "(");
    }

    void concatBefore(const Piece& p)
    {
        // A run of || ends before anything but its last operand's own pieces; first, as what the
        // others add after it (NULLS, ESCAPE) goes after its parentheses.
        if (concats.empty() || concats.back().depth != depth)
            return;
        const Concat& c = concats.back();
        const bool goesOn = (c.state == 1 && p.other && (p.token == "." || p.token == ":" || p.token == "(" || p.token == "|"))
            || (c.state == 1 && p.word == "COLLATE") || c.state != 1;
        if (!goesOn || (p.other && (p.token == ")" || p.token == "," || p.token == ";") && c.state != 5))
            endConcat();
    }

    void concatsAfter(const Piece& p)
    {
        // Where the last primary of this depth began, and the runs of || it may start.
        if (size_t(qMax(depth, p.depth)) >= primaryAt.size())
            primaryAt.resize(size_t(qMax(depth, p.depth)) + 1, -1);
        const bool pipe = p.other && p.token == "|";
        if (p.other && p.token == "(") {
            static const QByteArrayList notCalls{"IN", "AND", "OR", "NOT", "SELECT", "WHERE", "ON", "VALUES", "AS", "FROM",
                                                 "JOIN", "BY", "WHEN", "THEN", "ELSE", "EXISTS", "USING", "OVER", "INTO",
                                                 "SET", "RETURNING", "IS", "LIKE", "BETWEEN", "CASE"};
            const bool call = !lastWord.isEmpty() && !notCalls.contains(lastWord) && lastWordAt >= 0;
            groupAt.push_back(call ? lastWordAt : p.at);
        } else if (p.other && p.token == ")") {
            if (!groupAt.empty()) {
                primaryAt[size_t(depth)] = groupAt.back();
                groupAt.pop_back();
            }
        } else if (p.word == "CASE") {
            caseAt.emplace_back(depth, p.at);
        } else if (p.word == "END" && !caseAt.empty() && caseAt.back().first == depth) {
            primaryAt[size_t(depth)] = caseAt.back().second;
            caseAt.pop_back();
        } else if ((p.kind == Token::Word || p.kind == Token::Name || p.kind == Token::Text || p.kind == Token::Parameter)
                   && !afterDot && lastWord != "COLLATE") {
            primaryAt[size_t(depth)] = p.at;
        }
        if (pipe && afterPipe) {
            if (!concats.empty() && concats.back().depth == depth)
                concats.back().state = 0;
            else
                concats.push_back(Concat{depth, primaryAt[size_t(depth)], -1, 0, 0,
                                         primaryAt[size_t(depth)] < 0 ? QByteArray() : columnBefore(out.left(primaryAt[size_t(depth)]))});
        } else if (!concats.empty() && concats.back().depth == depth) {
            Concat& c = concats.back();
            if (p.other && p.token == ")" && c.state == 5)
                c.state = 1;
            else if (c.state == 4 || (c.state == 0 && p.word == "CASE")) {
                c.cases += p.word == "CASE" ? 1 : p.word == "END" ? -1 : 0;
                c.state = c.cases > 0 ? 4 : 1;
            } else if ((c.state == 0 || c.state == 1) && p.other && p.token == "(")
                c.state = 5;
            else if (c.state == 1 && p.other && (p.token == "." || p.token == ":"))
                c.state = 2;
            else if (c.state == 1 && p.word == "COLLATE")
                c.state = 3;
            else if (c.state != 1 && c.state != 5 && !p.other)
                c.state = 1;
            if (c.state != 0)
                c.end = out.size();
        }
        afterPipe = pipe;
    }

    const QByteArray in;
    const statement::Shape& shape;
    QByteArray out;
    int highest = 0;
    int depth = 0;
    qsizetype tokenAt = 0;        // where the piece being read starts in the statement
    QByteArray lastWord;          // the last word, in upper case, while only blanks followed it
    qsizetype lastWordAt = -1;    // where it starts in out
    bool afterOpen = false;
    bool afterPipe = false;       // the last significant piece was a |
    bool afterDot = false;
    std::vector<Like> likes;
    std::vector<int> folds;       // the parentheses of upper() and lower() calls, by depth
    std::vector<TextCall> plainTexts;
    // ifnull, coalesce and nullif give the type of what they are given: a text when one of them
    // is a text written in the statement or a Greek column, which then is closed with "C" as well.
    std::vector<TextCall> maybeTexts;
    std::vector<int> subqueryDepths;   // of the parentheses that hold a SELECT
    std::vector<std::pair<qsizetype, QByteArray>> spansBefore;   // a CASE's or subquery's end, the column before it
    std::vector<Divisor> divisors;
    std::optional<Limit> limit;
    std::vector<Order> orders;
    std::vector<Concat> concats;
    std::vector<qsizetype> primaryAt = std::vector<qsizetype>(1, -1);   // by depth
    std::vector<qsizetype> groupAt;            // where each open parenthesis's primary starts
    std::vector<std::pair<int, qsizetype>> caseAt;
};

} // namespace

QByteArray Translate(const QString& sql, int* parameterCount)
{
    struct Translated
    {
        QByteArray text;
        int parameters = 0;
        QString refused;   // a shape that answers apart on the engines, refused here as on the files (FileEngine)
    };
    thread_local ReadOnce<QString, Translated> read;
    const Translated* t = read.find(sql);
    if (!t) {
        Translated now;
        const statement::Shape shape = ShapeRead(sql.toUtf8());
        now.refused = shape.refused;
        if (now.refused.isEmpty())
            now.text = Translation(sql, shape).translated(&now.parameters);
        t = &read.keep(sql, std::move(now));
    }
    if (!t->refused.isEmpty())
        throw DatabaseError(SQLITE_MISUSE, t->refused);
    if (parameterCount)
        *parameterCount = t->parameters;
    return t->text;
}

statement::Shape ShapeRead(const QByteArray& text)
{
    thread_local ReadOnce<QByteArray, statement::Shape> read;
    if (const statement::Shape* shape = read.find(text))
        return *shape;
    return read.keep(text, statement::ShapeOf(text));
}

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

} // namespace server
