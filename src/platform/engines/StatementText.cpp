#include "platform/engines/StatementText.h"
#include <atomic>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QFile>
#include <QSet>
#include <QHash>
#include <QMultiHash>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <algorithm>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace statement {

namespace {

// What the reading looks up lives as long as the process, destroyed by nothing: a database that a
// global closes at a program's exit, after the function statics went, still reads its last statement.
constexpr std::string_view kMainVerbs[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "VALUES"};
constexpr std::string_view kListEnds[] = {"FROM",  "WHERE",  "GROUP",     "ORDER",  "LIMIT",    "UNION",
                                          "EXCEPT", "INTERSECT", "WINDOW", "HAVING", "RETURNING"};
constexpr std::string_view kOrderEnds[] = {"LIMIT",  "OFFSET",    "ROWS",   "RANGE",     "GROUPS", "UNION",
                                           "EXCEPT", "INTERSECT", "WINDOW", "RETURNING", "ON",     "DO"};

template <std::size_t N>
bool oneOf(const QByteArray& word, const std::string_view (&words)[N])
{
    const std::string_view w(word.constData(), std::size_t(word.size()));
    return std::find(std::begin(words), std::end(words), w) != std::end(words);
}

// What the reading keeps for each depth of parentheses: the result list being read there, and
// the ORDER BY term being read there.
struct Frame
{
    bool inList = false;
    QByteArray items;           // as Shape::items, of the list last read here
    // The item or term being read: its tokens at this depth, whether they are a (qualified) name
    // only, what they say last, and where they start and end.
    int tokens = 0;
    bool bare = true;
    bool nested = false;
    bool expectName = true;
    QByteArray lastName;
    QByteArray alias;
    bool afterAs = false;
    bool star = false;
    bool pipes = false;         // a || among its tokens
    bool arithmetic = false;    // a + - * / % between two of its tokens
    bool closed = false;        // ASC, DESC, NULLS… or COLLATE said: the term's expression is done
    bool collated = false;
    qsizetype from = -1, to = -1;
    bool inOrder = false;
    bool orderWord = false;     // ORDER seen, BY awaited
    bool tables = false;        // in a FROM clause: after its FROM, before its WHERE, GROUP…
    // A scalar subquery's parentheses: where they open, and whether its first result gives a Greek
    // column (0 not read yet, 1 it does, 2 it does not).
    qsizetype scalarAt = -1;
    int scalarGreek = 0;

    void startPiece()
    {
        Frame fresh;
        fresh.inList = inList;
        fresh.items = items;
        fresh.inOrder = inOrder;
        fresh.tables = tables;
        fresh.scalarAt = scalarAt;
        fresh.scalarGreek = scalarGreek;
        *this = std::move(fresh);
    }
};

bool isNumber(const QByteArray& word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The kind of the item just read (Shape::items).
char itemKind(const Frame& f)
{
    if (f.star)
        return '*';
    if (f.alias.toLower() == "rowid" || (f.alias.isEmpty() && f.bare && f.lastName.toLower() == "rowid"))
        return 'r';
    return f.bare && f.tokens > 0 ? 'c' : 'x';
}

// A term of an ORDER BY that sorts alike on both engines: a column, a number, a collation it
// names, or an expression whose value is a number. An expression of text takes its column's
// collation on the server and none on the files, which sort it by code point.
bool sortsAlike(const Frame& f, QByteArrayView text, const QHash<QByteArray, char>& aliases)
{
    if (f.collated || f.tokens == 0)
        return true;
    if (f.bare && !f.nested) {
        if (f.tokens == 1 && isNumber(f.lastName)) {
            const int n = f.lastName.toInt();
            return n < 1 || n > f.items.size() || f.items.at(n - 1) != 'x';
        }
        return f.tokens > 1 || aliases.value(f.lastName.toLower()) != 'x';
    }
    if (f.pipes)
        return false;
    if (f.arithmetic)
        return true;
    static const QRegularExpression& number = *new QRegularExpression(
        QStringLiteral("^\\s*(CAST\\s*\\(.*\\bAS\\s+(INTEGER|INT|BIGINT|REAL|NUMERIC|DOUBLE PRECISION)\\s*\\)|"
                       "(count|length|instr|sum|total|avg|row_number|rank|dense_rank|julianday|unicode|abs)\\s*\\(.*\\))\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return number.match(QString::fromUtf8(text.sliced(f.from, f.to - f.from))).hasMatch();
}

// The columns of the office's views that are expressions of text (NoteView), lower case, with
// the views that have them.
struct ViewColumns
{
    QReadWriteLock lock;
    QMultiHash<QByteArray, QByteArray> views;
    QSet<QByteArray> greek;     // the tables' columns declared COLLATE GREEKCI, lower case
    std::atomic<quint64> noted{0};
};
ViewColumns& viewColumns()
{
    static ViewColumns& v = *new ViewColumns;
    return v;
}

// A CASE … END being read (ShapeOf): whether a THEN or ELSE of it gives a Greek column alone, and
// the collations written inside it.
struct CaseBeingRead
{
    int depth;                  // of the parentheses CASE stands in
    qsizetype at;
    bool inResult = false;      // after a THEN or ELSE, before the next WHEN, THEN, ELSE or END
    int pieces = 0;             // the result's pieces but parentheses
    bool bare = true;           // names and dots alone so far (a COLLATE after them too)
    bool expectName = true;
    int collate = 0;            // 1 after the name's COLLATE, 2 after its collation
    QByteArray lastName;
    bool greek = false;
    QByteArrayList collations;  // as written, in order

    void startResult(bool result)
    {
        if (inResult && bare && pieces > 0 && IsGreekColumn(lastName))
            greek = true;
        inResult = result;
        pieces = 0;
        bare = expectName = true;
        collate = 0;
        lastName.clear();
    }
};

bool isViewTextColumn(const QByteArray& column, QByteArrayView text)
{
    ViewColumns& v = viewColumns();
    QReadLocker lock(&v.lock);
    if (v.views.isEmpty())
        return false;
    const QList<QByteArray> views = v.views.values(column.toLower());
    if (views.isEmpty())
        return false;
    const QByteArray lower = text.toByteArray().toLower();
    return std::any_of(views.cbegin(), views.cend(), [&lower](const QByteArray& view) { return lower.contains(view); });
}

// A statement read for its shape (ShapeOf), token by token: its CASEs and scalar subqueries, its
// verb and an INSERT's table, and the result lists and ORDER BY terms at each depth, each by its
// own members in the order read() names.
class ShapeReading
{
public:
    explicit ShapeReading(QByteArrayView text) : text(text) {}

    Shape shape()
    {
        scan(text, [this](Token kind, QByteArrayView token) { read(kind, token); });
        for (qsizetype d = qsizetype(frames.size()) - 1; d >= 0; --d) {
            endList(frames[size_t(d)], int(d));
            if (frames[size_t(d)].inOrder)
                endTerm(frames[size_t(d)]);
        }
        s.rowidShownTimes = int(s.items.count('r'));
        s.rowidShown = s.rowidShownTimes > 0;
        if (mainVerb != "INSERT")
            s.insertTable.clear();
        if (s.refused.isEmpty()) {
            // A rowid between two stars: the server cannot tell it from a star's own.
            const qsizetype first = s.items.indexOf('*'), last = s.items.lastIndexOf('*');
            if (first >= 0 && s.items.mid(first, last - first).contains('r'))
                s.refused = QStringLiteral("rowid between two * of one result: name it before or after them: %1")
                                .arg(QString::fromUtf8(text));
        }
        return s;
    }

private:
    struct Piece
    {
        Token kind;
        QByteArrayView token;
        QByteArray word;          // a word, in upper case
        qsizetype at;             // where it starts in the text
        bool name;                // a word or a quoted name
        bool open, close, comma;
    };

    void read(Token kind, QByteArrayView token)
    {
        if (kind == Token::Blank || kind == Token::Comment)
            return;
        const bool other = kind == Token::Other;
        const Piece p{kind, token, kind == Token::Word ? token.toByteArray().toUpper() : QByteArray(),
                      token.data() - text.data(), kind == Token::Word || kind == Token::Name,
                      other && token == "(", other && token == ")", other && token == ","};
        if (!(other && token == ";"))
            s.end = p.at + token.size();
        readCases(p);
        Frame& f = frames.back();
        if (p.word == "FROM" || p.word == "JOIN")
            f.tables = true;
        else if (oneOf(p.word, kListEnds) || p.word == "SELECT" || p.word == "VALUES" || p.word == "SET")
            f.tables = false;
        readVerb(p);
        if (readListsAndOrders(f, p))
            lastWord = kind == Token::Word ? p.word : QByteArray(other ? "" : "\x01");
    }

    // The CASEs: their results, the collations written in them (the files' take none from a
    // subquery).
    void readCases(const Piece& p)
    {
        if (p.word == "SELECT" && afterOpen) {
            subqueries.push_back(depth);
            // A scalar subquery, not a FROM's table, an IN's or EXISTS's list or a WITH's table.
            static const QByteArrayList notScalar{"IN", "EXISTS", "FROM", "JOIN", "AS", "MATERIALIZED", "UNION",
                                                  "ALL", "EXCEPT", "INTERSECT", "LATERAL", "INTO"};
            const bool table = beforeOpen == "," && frames.size() > 1 && frames[frames.size() - 2].tables;
            if (frames.size() > 1 && !beforeOpen.isEmpty() && !notScalar.contains(beforeOpen) && !table)
                frames.back().scalarAt = openAt;
        }
        else if (p.close && !subqueries.empty() && subqueries.back() == depth)
            subqueries.pop_back();
        if (afterCollate && p.name) {
            const QByteArray collation = p.token.toByteArray();
            for (CaseBeingRead& c : cases)
                if (std::none_of(subqueries.cbegin(), subqueries.cend(), [&](int q) { return q > c.depth; }))
                    c.collations += collation;
        }
        const bool caseWord = p.word == "WHEN" || p.word == "THEN" || p.word == "ELSE" || p.word == "END";
        if (caseWord && !cases.empty() && cases.back().depth == depth) {
            cases.back().startResult(p.word == "THEN" || p.word == "ELSE");
            if (p.word == "END") {
                endCase(cases.back(), p.at);
                cases.pop_back();
            }
        } else {
            if (!cases.empty() && cases.back().inResult && !p.open && !p.close) {
                CaseBeingRead& c = cases.back();
                const bool dot = p.kind == Token::Other && p.token == ".";
                if (c.collate == 0 && p.word == "COLLATE" && !c.expectName)
                    c.collate = 1;
                else if (c.collate == 1 && p.name)
                    c.collate = 2;
                else if (c.collate == 0 && p.name && c.expectName && p.word != "CASE")
                    c.lastName = p.kind == Token::Name ? p.token.sliced(1, p.token.size() - 2).toByteArray() : p.token.toByteArray();
                else if (c.collate != 0 || !(dot && !c.expectName))
                    c.bare = false;
                c.expectName = dot;
                ++c.pieces;
            }
            if (p.word == "CASE")
                cases.push_back(CaseBeingRead{.depth = depth, .at = p.at});
        }
        afterOpen = p.open;
        if (afterOpen) {
            beforeOpen = previous;
            openAt = p.at;
        }
        previous = p.kind == Token::Word ? p.word : p.kind == Token::Other ? p.token.toByteArray() : QByteArray("\x01");
        afterCollate = p.word == "COLLATE";
    }

    // A CASE one of whose THEN or ELSE gives a Greek column: the files compare it by the first
    // collation written inside it, the server (closing it with that one) by that too, unless two
    // of its branches name each its own, which it refuses.
    void endCase(const CaseBeingRead& c, qsizetype endAt)
    {
        if (!c.greek)
            return;
        const auto differs = [&c](const QByteArray& other) { return other.toUpper() != c.collations.first().toUpper(); };
        if (!c.collations.isEmpty() && std::any_of(c.collations.cbegin(), c.collations.cend(), differs)) {
            if (s.refused.isEmpty())
                s.refused = QStringLiteral("a CASE that gives a Greek column (GREEKCI) with different COLLATEs written "
                                           "inside it compares by the first of them on the files, which the server does "
                                           "not follow: write one COLLATE after its END: %1")
                                 .arg(QString::fromUtf8(text.sliced(c.at, endAt + 3 - c.at)));
            return;
        }
        s.collatedAsFiles.push_back(Shape::Collated{c.at, endAt, c.collations.isEmpty() ? QByteArray() : c.collations.first()});
    }

    // The first word, the verb past a WITH's tables, an INSERT's table, RETURNING and an upsert.
    void readVerb(const Piece& p)
    {
        if (s.verb.isEmpty() && p.kind == Token::Word) {
            s.verb = p.word;
            s.definition = p.word == "CREATE" || p.word == "ALTER" || p.word == "DROP" || p.word == "COMMENT";
        } else if (insertStep > 0) {
            if (insertStep == 1 && p.word == "INTO")
                insertStep = 2;
            else if (insertStep == 1 && p.kind == Token::Word)
                ;   // OR REPLACE, OR IGNORE
            else if ((insertStep == 2 || insertStep == 4) && p.name) {
                s.insertTable += p.token;
                insertStep = insertStep == 2 ? 3 : 0;
            } else if (insertStep == 3 && p.kind == Token::Other && p.token == ".") {
                s.insertTable += '.';
                insertStep = 4;
            } else {
                insertStep = 0;
            }
        }

        if (depth == 0 && p.kind == Token::Word && mainVerb.isEmpty()) {
            if (oneOf(p.word, kMainVerbs)) {
                mainVerb = p.word;
                s.write = p.word != "SELECT" && p.word != "VALUES";
                if (p.word == "INSERT")
                    insertStep = 1;
            } else if (s.verb != "WITH") {
                mainVerb = s.verb;   // CREATE, PRAGMA, BEGIN…: none of the above
            }
        }
        if (depth == 0 && p.kind == Token::Word && p.word == "RETURNING")
            s.returning = true;
        if (depth == 0 && p.word == "UPDATE" && lastWord == "DO" && mainVerb == "INSERT")
            s.upsert = true;
    }

    // The result lists and ORDER BY terms at each depth of parentheses; false where the piece
    // leaves the last word as it set it.
    bool readListsAndOrders(Frame& f, const Piece& p)
    {
        // The end of a list or an ORDER BY at this depth.
        if (f.inList && (p.close || oneOf(p.word, kListEnds)))
            endList(f, depth);
        if (f.inOrder && (p.close || oneOf(p.word, kOrderEnds) || (p.kind == Token::Other && p.token == ";"))) {
            endTerm(f);
            f.inOrder = false;
        }
        if (p.close) {
            closeFrame(p.at);
            lastWord.clear();
            return false;
        }
        if (f.orderWord && p.word == "BY") {
            f.orderWord = false;
            f.inOrder = true;
            f.startPiece();
            lastWord = p.word;
            return false;
        }
        f.orderWord = p.word == "ORDER";
        if ((f.inList || f.inOrder) && p.comma) {
            if (f.inList)
                endItem(f);
            else
                endTerm(f);
            f.startPiece();
            lastWord.clear();
            return false;
        }
        if (f.inList || f.inOrder)
            readPiece(f, p);
        const bool busy = f.inList || f.inOrder;
        if (p.open) {
            ++depth;
            frames.emplace_back();   // f is no more
        }
        if (!busy && p.word == "SELECT") {
            // A list of a result: the statement's own is the first at its top (for a write, the
            // one after RETURNING).
            startList();
        } else if (depth == 0 && p.word == "RETURNING" && !busy) {
            // A write's result: an INSERT's own SELECT was no list of it.
            resultListDone = false;
            startList();
        }
        return true;
    }

    void startList()
    {
        frames.back().inList = true;
        frames.back().items.clear();
        frames.back().startPiece();
    }

    void closeFrame(qsizetype at)
    {
        if (frames.size() > 1) {
            if (frames.back().scalarAt >= 0 && frames.back().scalarGreek == 1)
                s.collatedAsFiles.push_back(Shape::Collated{frames.back().scalarAt, at, QByteArray()});
            frames.pop_back();
        }
        --depth;
        Frame& outer = frames.back();
        outer.tokens += 1;
        outer.nested = true;
        outer.bare = false;
        outer.to = at + 1;
    }

    // A piece of the item or the term at this depth.
    void readPiece(Frame& f, const Piece& p)
    {
        if (f.inList && p.word == "AS") {
            f.afterAs = true;
        } else if (f.inList && f.afterAs) {
            f.alias = p.kind == Token::Name ? p.token.sliced(1, p.token.size() - 2).toByteArray() : p.token.toByteArray();
            f.afterAs = false;
        } else if (f.inOrder && (p.word == "ASC" || p.word == "DESC" || p.word == "NULLS" || f.closed)) {
            f.closed = true;
            if (lastWord == "COLLATE")
                f.collated = true;
        } else if (f.inOrder && p.word == "COLLATE") {
            f.closed = true;
        } else if (f.inList && p.word == "COLLATE") {
            // The item keeps its tokens; its value sorts by the collation it names.
            f.collated = true;
            f.bare = false;
            ++f.tokens;
        } else {
            const bool other = p.kind == Token::Other;
            const bool dot = other && p.token == ".";
            if (other && p.token == "*" && (f.tokens == 0 || lastWord.isEmpty()) && f.expectName)
                f.star = f.inList;
            else if (other && p.token == "|")
                f.pipes = true;
            else if (other && f.tokens > 0 && QByteArrayView("+-*/%").contains(p.token.at(0)))
                f.arithmetic = true;
            if (p.name && f.expectName)
                f.lastName = p.kind == Token::Name ? p.token.sliced(1, p.token.size() - 2).toByteArray() : p.token.toByteArray();
            else if (!(dot && !f.expectName) && !(f.star && f.inList))
                f.bare = false;
            f.expectName = dot;
            if (f.from < 0)
                f.from = p.at;
            f.to = p.at + p.token.size();
            ++f.tokens;
        }
    }

    void endItem(Frame& f)
    {
        if (f.tokens == 0 && !f.star)
            return;
        const char kind = itemKind(f);
        // The files give a scalar subquery no collation; the server its result's, which is a
        // text where it is a Greek column or says its COLLATE.
        if (f.scalarAt >= 0 && f.scalarGreek == 0)
            f.scalarGreek = !f.star && (f.collated || (kind == 'c' && IsGreekColumn(f.lastName))) ? 1 : 2;
        f.items += kind;
        if (!f.alias.isEmpty())
            aliases.insert(f.alias.toLower(), kind);
        if (&f == &frames.front() && !resultListDone && kind == 'x' && !f.alias.isEmpty() && !sortsAlike(f, text, aliases))
            s.textItems += f.alias.toLower();
    }

    void endList(Frame& f, int at)
    {
        if (!f.inList)
            return;
        endItem(f);
        f.inList = false;
        if (at == 0 && !resultListDone) {
            resultListDone = true;
            s.items = f.items;
        }
    }

    void endTerm(const Frame& f)
    {
        // The files take `1 COLLATE …` for the first column; the server for the number one.
        if (f.inOrder && s.refused.isEmpty() && f.collated && f.bare && !f.nested && f.tokens == 1 && isNumber(f.lastName))
            s.refused = QStringLiteral("an ORDER BY of a column's place with a COLLATE sorts by that column on the files "
                                       "and by the number itself on the server: name the column: %1")
                            .arg(QString::fromUtf8(text.sliced(f.from, f.to - f.from)));
        if (f.inOrder && s.refused.isEmpty() && !f.collated && f.bare && !f.nested && f.tokens > 0
            && aliases.value(f.lastName.toLower()) == 0 && isViewTextColumn(f.lastName, text))
            s.refused = QStringLiteral("an ORDER BY over a view's column made of an expression of text sorts by the Greek "
                                       "collation on the server and by code point on the files: say its COLLATE "
                                       "(BINARY or GREEKCI): %1")
                            .arg(QString::fromUtf8(text.sliced(f.from, f.to - f.from)));
        if (f.inOrder && s.refused.isEmpty() && !sortsAlike(f, text, aliases))
            s.refused = QStringLiteral("an ORDER BY over an expression of text sorts by the Greek collation on the server "
                                       "and by code point on the files: say its COLLATE (BINARY or GREEKCI), or "
                                       "CAST(… AS INTEGER) for a number: %1")
                            .arg(QString::fromUtf8(text.sliced(f.from, f.to - f.from)));
    }

    const QByteArrayView text;
    Shape s;
    int depth = 0;
    // The INSERT's table: 1 awaits INTO, 2 the table's first name, 3 a dot or the end, 4 the name
    // after the dot.
    int insertStep = 0;
    QByteArray mainVerb;         // past a WITH's tables, the statement's own verb
    bool resultListDone = false; // the first result's list was read
    QByteArray lastWord;
    std::vector<Frame> frames = std::vector<Frame>(1);
    QHash<QByteArray, char> aliases;   // every alias of the statement, lower case, and its item's kind
    std::vector<CaseBeingRead> cases;
    std::vector<int> subqueries;       // the depths of parentheses that hold a SELECT
    bool afterOpen = false;
    bool afterCollate = false;
    QByteArray previous;               // the last word (upper case) or sign, \x01 for a name, text or value
    QByteArray beforeOpen;             // what came before the last (
    qsizetype openAt = -1;
};

} // namespace

void NoteView(const QByteArray& name, QByteArrayView select)
{
    const QByteArrayList items = ShapeOf(select).textItems;
    ViewColumns& v = viewColumns();
    QWriteLocker lock(&v.lock);
    for (const QByteArray& column : items)
        if (!v.views.contains(column, name.toLower())) {
            v.views.insert(column, name.toLower());
            ++v.noted;
        }
}

void NoteGreekColumn(const QByteArray& name)
{
    ViewColumns& v = viewColumns();
    QWriteLocker lock(&v.lock);
    if (!v.greek.contains(name.toLower())) {
        v.greek.insert(name.toLower());
        ++v.noted;
    }
}

bool IsGreekColumn(const QByteArray& name)
{
    ViewColumns& v = viewColumns();
    QReadLocker lock(&v.lock);
    return v.greek.contains(name.toLower());
}

quint64 NotedColumns()
{
    return viewColumns().noted;
}

Shape ShapeOf(QByteArrayView text)
{
    return ShapeReading(text).shape();
}

namespace {

struct Recorder
{
    QMutex mutex;
    QSet<QString> seen;
    int fd = -1;
    bool failed = false;
};

// Read once: a run that records nothing pays one test of a flag per statement.
const QString& recordPlace()
{
    static const QString& place = *new QString(qEnvironmentVariable("ORVALIS_STATEMENT_LOG"));
    return place;
}

// A statement per line, its line breaks and backslashes escaped; F or S before it for the engine.
QByteArray recordLine(const QString& sql, bool server)
{
    QByteArray line = server ? "S " : "F ";
    for (const char ch : sql.toUtf8()) {
        if (ch == '\\')
            line += "\\\\";
        else if (ch == '\n')
            line += "\\n";
        else if (ch == '\r')
            line += "\\r";
        else
            line += ch;
    }
    line += '\n';
    return line;
}

} // namespace

void Record(const QString& sql, bool server)
{
    const QString& place = recordPlace();
    if (place.isEmpty())
        return;
    static Recorder& recorder = *new Recorder;
    QMutexLocker lock(&recorder.mutex);
    const QString key = QLatin1Char(server ? 'S' : 'F') + sql;
    if (recorder.failed || recorder.seen.contains(key))
        return;
    if (recorder.fd < 0) {
        QString file = place;
        // Every program of a test run writes a file of its own into a folder: no two append to one.
        if (QFileInfo(place).isDir()) {
            const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
            file = QDir(place).filePath(QStringLiteral("%1-%2.sql").arg(program.isEmpty() ? QStringLiteral("program") : program)
                                            .arg(::getpid()));
        }
        recorder.fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (recorder.fd < 0) {
            recorder.failed = true;
            return;
        }
    }
    recorder.seen.insert(key);
    const QByteArray line = recordLine(sql, server);
    // One write per statement: lines of another program appending to the same file stay whole.
    if (::write(recorder.fd, line.constData(), size_t(line.size())) != line.size())
        recorder.failed = true;
}

} // namespace statement
