/*
 * Turns a search string into a tree of nodes and tests entries against it. SearchQuery::parse
 * picks one of three readings: an attribute expression, a whole text that begins with a dash, or
 * plain words, which also take in expressions the Parser refuses. Patterns, type lists and dates
 * are worked out while parsing, so matches has just to walk the finished tree. The walk stops as
 * soon as the answer is known, which matters because SearchEntry may have to go to the disk for
 * each new fact it is asked for.
 */
#include "core/SearchQuery.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QLocale>
#include <QtNumeric>

#include <limits>

namespace {

// Describes the accepted forms to people and callers. The parser does not read this list, so a
// form added to or dropped from parseComparison or timeValue has to be changed here by hand.
const std::vector<SearchForm> forms = {
    {"invoice 2024", "plain words: every word in the name or, for text files under 1 MB, in the contents; case and accents ignored"},
    {"-draft notes", "a query starting with \"-\": the whole text, dash included, in the name or the contents"},
    {"kMDItemFSName == \"*invoice*\"cd", "the file name, with * (any text) and ? (one character); c ignores case, d ignores accents"},
    {"kMDItemDisplayName == \"Report*\"c", "the same as the file name"},
    {"kMDItemTextContent == \"*quarterly*\"cd", "the contents of text files under 1 MB"},
    {"kMDItemContentType == com.adobe.pdf", "exactly this type, as a type identifier or a MIME type (application/pdf, image/*)"},
    {"kMDItemContentTypeTree == public.image", "this type or any type within it: public.image, public.movie, public.audio, public.text, "
                                               "public.source-code, public.archive, public.folder, public.item …, or a MIME type"},
    {"kMDItemFSSize > 100000000", "the size in bytes, with == != < <= > >=; folders have none"},
    {"kMDItemFSContentChangeDate >= $time.today(-7)", "the modification date (also kMDItemContentModificationDate); "
                                                      "kMDItemLastUsedDate is the last access, kMDItemFSCreationDate the creation"},
    {"$time.now(-3600), $time.today(-30), $time.yesterday, $time.this_week(-1), $time.this_month, $time.this_year, "
     "$time.iso(2024-05-01)", "dates: now and the starts of today, this week, month or year, moved by seconds, days, "
                              "weeks, months or years"},
    {"kMDItemUserTags == 'Red'", "a tag, with * wildcards and the c/d flags; != means no such tag"},
    {"kMDItemIsScreenCapture == 1", "images whose name marks them as screenshots"},
    {"A && (B || C)", "any of the forms above joined with && and ||, grouped with parentheses; != is the opposite of =="},
};

// Type identifiers in queries, as MIME types. "@folder", "@any" and "@file" are the
// conformances that no MIME type expresses.
const QHash<QString, QStringList> &typeIdentifiers()
{
    static const QHash<QString, QStringList> table = {
        {"public.item", {"@any"}},
        {"public.content", {"@file"}},
        {"public.data", {"@file"}},
        {"public.folder", {"@folder"}},
        {"public.directory", {"@folder"}},
        {"public.image", {"image/*"}},
        {"public.movie", {"video/*"}},
        {"public.video", {"video/*"}},
        {"public.audio", {"audio/*"}},
        {"public.audiovisual-content", {"video/*", "audio/*"}},
        {"public.text", {"text/plain"}},
        {"public.plain-text", {"text/plain"}},
        {"public.utf8-plain-text", {"text/plain"}},
        {"public.source-code", {"text/x-csrc", "text/x-chdr", "text/x-c++src", "text/x-c++hdr", "text/x-python",
                                "text/x-python3", "text/x-java", "application/javascript", "text/x-go", "text/rust",
                                "application/x-shellscript", "text/x-makefile", "text/x-cmake"}},
        {"public.html", {"text/html"}},
        {"public.xml", {"application/xml"}},
        {"public.json", {"application/json"}},
        {"com.adobe.pdf", {"application/pdf"}},
        {"public.jpeg", {"image/jpeg"}},
        {"public.png", {"image/png"}},
        {"public.tiff", {"image/tiff"}},
        {"com.compuserve.gif", {"image/gif"}},
        {"public.heic", {"image/heif", "image/heic"}},
        {"public.svg-image", {"image/svg+xml"}},
        {"public.mp3", {"audio/mpeg"}},
        {"public.mpeg-4", {"video/mp4"}},
        {"public.mpeg-4-audio", {"audio/mp4"}},
        {"com.apple.quicktime-movie", {"video/quicktime"}},
        {"public.zip-archive", {"application/zip"}},
        {"com.pkware.zip-archive", {"application/zip"}},
        {"public.archive", {"application/zip", "application/x-tar", "application/gzip", "application/x-7z-compressed",
                            "application/vnd.rar", "application/x-bzip2", "application/x-xz", "application/zstd",
                            "application/x-compressed-tar"}},
        {"public.spreadsheet", {"application/vnd.oasis.opendocument.spreadsheet",
                                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                                "application/vnd.ms-excel", "text/csv"}},
        {"public.presentation", {"application/vnd.oasis.opendocument.presentation",
                                 "application/vnd.openxmlformats-officedocument.presentationml.presentation",
                                 "application/vnd.ms-powerpoint"}},
        {"com.microsoft.word.doc", {"application/msword"}},
        {"org.openxmlformats.wordprocessingml.document",
         {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
        {"public.rtf", {"text/rtf"}},
    };
    return table;
}

// '*' any run of characters, '?' one character; everything else literally.
bool globMatch(QStringView pattern, QStringView text)
{
    // `star` is the position of the last '*' met and `mark` the place in the text up to which that
    // star has taken characters. For "*ab" against "aab", the star first takes nothing, "a"
    // matches, "b" fails on the second "a"; the star then takes one character and "ab" matches the
    // rest.
    qsizetype p = 0, t = 0, star = -1, mark = 0;
    while (t < text.size()) {
        // Asked before the literal comparison, so a '*' in the pattern stays a wildcard even when
        // the text has a '*' at that place.
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star >= 0) {
            // Only the last star is widened. Letting an earlier one take more could not help, as
            // the last star can take any characters itself. This keeps the search free of
            // recursion.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so what remains of the pattern may only be stars, which match nothing:
    // "abc*" takes "abc".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    // The pattern has to cover the whole text: "invoice" does not match "invoice.pdf", while
    // "invoice*" does.
    return p == pattern.size();
}

// The pieces between '*' must appear in order: the contents form of a wildcard pattern.
bool piecesInOrder(const QStringList &pieces, QStringView text)
{
    // Each search begins after the previous piece, so pieces do not share characters: "ab" and
    // "ba" are not both found in "aba". With no pieces, as from the pattern "*", every text
    // matches.
    qsizetype from = 0;
    for (const QString &piece : pieces) {
        const qsizetype at = text.indexOf(piece, from);
        if (at < 0)
            return false;
        from = at + piece.size();
    }
    return true;
}

} // namespace

const std::vector<SearchForm> &acceptedSearchForms()
{
    return forms;
}

QString acceptedSearchFormsText()
{
    QStringList lines;
    for (const SearchForm &form : forms)
        lines.append(QString::fromUtf8(form.example) + QStringLiteral(": ") + QString::fromUtf8(form.meaning));
    return lines.join(QLatin1Char('\n'));
}

// ---- predicates ------------------------------------------------------------------------

struct SearchQuery::Node
{
    // The kind decides which fields below count: `children` for all, any and negate; `words` for
    // words and nameOrText; `pattern` for name and tag; `pieces` for text; `types` for type and
    // typeTree; `number` for size, date and screenshot. The default, nothing, matches no entry.
    enum class Kind { all, any, negate, words, nameOrText, name, text, type, typeTree, size, date, tag, screenshot, nothing };
    enum class Op { eq, ne, lt, le, gt, ge };
    enum class DateField { modified, accessed, created };

    Kind kind = Kind::nothing;
    std::vector<std::unique_ptr<Node>> children;
    Op op = Op::eq;
    QString pattern;          // glob, folded as the flags say
    QStringList pieces;       // the pattern split at '*', for contents
    QStringList words;        // folded
    bool ignoreCase = false;
    bool ignoreAccents = false;
    QStringList types;
    // Bytes for a size, seconds since the epoch for a date, zero or not for a screenshot. A double
    // holds whole numbers exactly up to 2^53; the saturated dates lie far beyond that, where
    // rounding does not alter a comparison with a real file time.
    double number = 0;
    DateField dateField = DateField::modified;

    static bool compare(double left, Op op, double right)
    {
        switch (op) {
        case Op::eq: return left == right;
        case Op::ne: return left != right;
        case Op::lt: return left < right;
        case Op::le: return left <= right;
        case Op::gt: return left > right;
        case Op::ge: return left >= right;
        }
        return false;
    }

    // Applied to the pattern while parsing and to the entry's value while matching. Both sides
    // need the same flags, or a folded pattern would be held against an unfolded name.
    QString folded(const QString &text) const
    {
        return ignoreCase || ignoreAccents ? foldForSearch(text, ignoreCase, ignoreAccents) : text;
    }

    bool nameMatches(SearchEntry &entry) const
    {
        return globMatch(pattern, folded(entry.name()));
    }

    bool textMatches(SearchEntry &entry) const
    {
        // No searchable contents means no match, so a "!=" on the contents holds for folders and
        // binary files.
        if (!entry.text())
            return false;
        if (ignoreCase && ignoreAccents)
            return piecesInOrder(pieces, entry.foldedText());
        return piecesInOrder(pieces, folded(QString::fromUtf8(*entry.text())));
    }

    bool typeMatches(SearchEntry &entry, bool tree) const
    {
        for (const QString &type : types) {
            if (type == QLatin1String("@any"))
                return true;
            if (type == QLatin1String("@folder")) {
                if (entry.isDirectory())
                    return true;
                continue;
            }
            if (type == QLatin1String("@file")) {
                if (!entry.isDirectory())
                    return true;
                continue;
            }
            if (type.endsWith(QLatin1String("/*"))) {
                if (entry.mimeName().startsWith(type.chopped(1)))
                    return true;
                continue;
            }
            // For a C source file, the exact form with text/plain is false and the tree form is
            // true, because text/x-csrc inherits text/plain.
            if (tree ? entry.mimeInherits(type) : entry.mimeName() == type)
                return true;
        }
        return false;
    }

    bool eval(SearchEntry &entry) const
    {
        switch (kind) {
        case Kind::all:
            // Children are asked in the order they were written, and the first that fails ends the
            // test. A name condition put before a contents condition therefore spares reading the
            // files it rules out.
            for (const auto &child : children) {
                if (!child->eval(entry))
                    return false;
            }
            return true;
        case Kind::any:
            for (const auto &child : children) {
                if (child->eval(entry))
                    return true;
            }
            return false;
        case Kind::negate:
            // parseUnary gives a negate node exactly one child, so front() has something to refer
            // to.
            return !children.front()->eval(entry);
        case Kind::words: {
            // The name is folded once for all words and asked first for each, so contents are
            // needed only for a word the name lacks.
            const QString name = foldForSearch(entry.name());
            for (const QString &word : words) {
                if (!name.contains(word) && !(entry.text() && entry.foldedText().contains(word)))
                    return false;
            }
            return true;
        }
        case Kind::nameOrText:
            return foldForSearch(entry.name()).contains(words.front())
                || (entry.text() && entry.foldedText().contains(words.front()));
        case Kind::name:
            // Comparing with (op == eq) turns the result round for "!=". This is enough because
            // parseComparison lets just "==" and "!=" through for names, contents, types and tags.
            return nameMatches(entry) == (op == Op::eq);
        case Kind::text:
            return textMatches(entry) == (op == Op::eq);
        case Kind::type:
            return typeMatches(entry, false) == (op == Op::eq);
        case Kind::typeTree:
            return typeMatches(entry, true) == (op == Op::eq);
        case Kind::size: {
            // A folder answers false to every size comparison, "!=" included. Negating the whole
            // comparison with "!" therefore does take in folders.
            if (entry.isDirectory())
                return false;
            const auto &facts = entry.facts();
            return facts && compare(double(facts->size), op, number);
        }
        case Kind::date: {
            const auto &facts = entry.facts();
            if (!facts)
                return false;
            // Stays empty when the file system gives no creation time; the comparison is then
            // false whatever the operator.
            std::optional<qint64> when;
            switch (dateField) {
            case DateField::modified: when = facts->modified; break;
            // Last use: the access time, which relatime keeps no older than the last change.
            case DateField::accessed: when = std::max(facts->accessed, facts->modified); break;
            case DateField::created: when = facts->created; break;
            }
            return when && compare(double(*when), op, number);
        }
        // Equality asks for at least one matching tag and "!=" for none, so an entry without tags
        // satisfies any "!=".
        case Kind::tag: {
            bool any = false;
            for (const QString &tag : entry.tags()) {
                if (globMatch(pattern, folded(tag))) {
                    any = true;
                    break;
                }
            }
            return any == (op == Op::eq);
        }
        case Kind::screenshot: {
            bool is = false;
            if (!entry.isDirectory() && entry.mimeName().startsWith(QLatin1String("image/"))) {
                const QString name = foldForSearch(entry.name());
                is = name.startsWith(QLatin1String("screenshot")) || name.startsWith(QLatin1String("screen shot"));
            }
            // The right side says which answer is wanted. "== 1" gives true == true and "!= 0"
            // gives false == false, so both want screenshots; "== 0" and "!= 1" give false and
            // want everything else, folders too.
            return is == ((op == Op::eq) == (number != 0));
        }
        case Kind::nothing:
            return false;
        }
        return false;
    }
};

// ---- parsing ---------------------------------------------------------------------------

namespace {

using Node = SearchQuery::Node;

struct Token
{
    // `end` is the default, so a Token made without arguments is the end mark that tokenize puts
    // last.
    enum class Type { end, open, close, andOp, orOp, notOp, compare, word, string, time } type = Type::end;
    QString text;      // word, string contents, operator, or the whole $time form
    QString flags;     // letters after a quoted string
};

// A recursive descent parser with a method for each level of binding: "||" is the loosest, then
// "&&", then "!" and parentheses, then a single comparison. A null result at any level means the
// text is not an expression and is handed up unchanged. An object parses once, as its tokens and
// position are not reset.
class Parser
{
public:
    Parser(const QString &text, const QDateTime &now) : m_text(text), m_now(now) {}

    std::unique_ptr<Node> parse()
    {
        if (!tokenize())
            return nullptr;
        auto node = parseOr();
        // Anything left over refuses the query: "kMDItemFSSize > 5 foo" parses up to "foo" and is
        // then given up.
        if (!node || m_tokens[m_pos].type != Token::Type::end)
            return nullptr;
        return node;
    }

private:
    bool tokenize()
    {
        qsizetype i = 0;
        const qsizetype n = m_text.size();
        // Gives a null character past the end, so looking one character ahead needs no check of
        // its own.
        auto at = [&](qsizetype k) { return k < n ? m_text[k] : QChar(); };
        while (i < n) {
            const QChar c = m_text[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token token;
            if (c == QLatin1Char('(')) {
                token.type = Token::Type::open;
                ++i;
            } else if (c == QLatin1Char(')')) {
                token.type = Token::Type::close;
                ++i;
            } else if (c == QLatin1Char('&') && at(i + 1) == QLatin1Char('&')) {
                token.type = Token::Type::andOp;
                i += 2;
            } else if (c == QLatin1Char('|') && at(i + 1) == QLatin1Char('|')) {
                token.type = Token::Type::orOp;
                i += 2;
            } else if (QStringLiteral("=!<>").contains(c)) {
                token.type = Token::Type::compare;
                token.text = c;
                ++i;
                // An "=" right after the first character joins it, giving "==", "!=", "<=" or
                // ">=".
                if (at(i) == QLatin1Char('=')) {
                    token.text += QLatin1Char('=');
                    ++i;
                }
                // A "!" without "=" is the negation; a single "=" is no operator of this language
                // and refuses the query.
                if (token.text == QLatin1String("!")) {
                    token.type = Token::Type::notOp;
                } else if (token.text == QLatin1String("=")) {
                    return false;
                }
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                token.type = Token::Type::string;
                ++i;
                bool closed = false;
                while (i < n) {
                    // A backslash lets the next character through as it is, so \" does not close
                    // the string. Otherwise only the kind of quote that opened it does: 'a"b' is
                    // one string.
                    if (m_text[i] == QLatin1Char('\\') && i + 1 < n) {
                        token.text += m_text[i + 1];
                        i += 2;
                    } else if (m_text[i] == c) {
                        ++i;
                        closed = true;
                        break;
                    } else {
                        token.text += m_text[i++];
                    }
                }
                if (!closed)
                    return false;
                // Letters directly after the closing quote are its flags: "x"cd gives the text x
                // and the flags cd.
                while (i < n && m_text[i].isLetter())
                    token.flags += m_text[i++];
            } else if (c == QLatin1Char('$')) {
                token.type = Token::Type::time;
                const qsizetype start = i;
                while (i < n && (m_text[i].isLetterOrNumber() || QStringLiteral("$._").contains(m_text[i])))
                    ++i;
                // The parentheses of a form such as $time.today(-7) are taken into the token here;
                // left outside, they would be read as grouping.
                if (at(i) == QLatin1Char('(')) {
                    const qsizetype close = m_text.indexOf(QLatin1Char(')'), i);
                    if (close < 0)
                        return false;
                    i = close + 1;
                }
                token.text = m_text.mid(start, i - start);
            } else {
                token.type = Token::Type::word;
                const qsizetype start = i;
                while (i < n && !m_text[i].isSpace() && !QStringLiteral("()=!<>&|\"'").contains(m_text[i]))
                    ++i;
                token.text = m_text.mid(start, i - start);
            }
            m_tokens.push_back(token);
        }
        // Ends every token list, so peek has a token to return even for an empty text.
        m_tokens.push_back(Token());
        return true;
    }

    const Token &peek() const { return m_tokens[m_pos]; }
    // Stays on the end mark once it is reached. parseComparison relies on this, as it takes three
    // tokens before it checks any of them.
    const Token &take() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }

    std::unique_ptr<Node> parseOr()
    {
        auto first = parseAnd();
        if (!first)
            return nullptr;
        // A lone operand is returned as it is, without a node around it.
        if (peek().type != Token::Type::orOp)
            return first;
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::any;
        node->children.push_back(std::move(first));
        // The operands of a chain become children of one node: "A || B || C" has three children
        // side by side, so a long chain adds no depth to the tree.
        while (peek().type == Token::Type::orOp) {
            take();
            auto next = parseAnd();
            if (!next)
                return nullptr;
            node->children.push_back(std::move(next));
        }
        return node;
    }

    // Called for each operand of "||", which makes "&&" bind tighter: "A || B && C" means "A || (B
    // && C)".
    std::unique_ptr<Node> parseAnd()
    {
        auto first = parseUnary();
        if (!first)
            return nullptr;
        if (peek().type != Token::Type::andOp)
            return first;
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::all;
        node->children.push_back(std::move(first));
        while (peek().type == Token::Type::andOp) {
            take();
            auto next = parseUnary();
            if (!next)
                return nullptr;
            node->children.push_back(std::move(next));
        }
        return node;
    }

    // Each "!" and "(" goes one level deeper; past maxDepth the query is plain words, so a
    // long run of them (from the AI endpoint, say) never exhausts the stack.
    struct Deeper
    {
        explicit Deeper(int &depth) : m_depth(depth) { ++m_depth; }
        ~Deeper() { --m_depth; }
        bool tooDeep() const { return m_depth > SearchQuery::maxDepth; }
        int &m_depth;
    };

    std::unique_ptr<Node> parseUnary()
    {
        const bool nests = peek().type == Token::Type::notOp || peek().type == Token::Type::open;
        if (!nests)
            return parseComparison();
        // Counts this level until the method returns, on every path, so nested calls see the true
        // depth. The expression "!(A)" uses two levels, one for each sign.
        const Deeper level(m_depth);
        if (level.tooDeep())
            return nullptr;
        if (peek().type == Token::Type::notOp) {
            take();
            // Takes only the next unary part, so "!A && B" negates A alone, while "!!A" and "!(A
            // || B)" work by calling this method again.
            auto inner = parseUnary();
            if (!inner)
                return nullptr;
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::negate;
            node->children.push_back(std::move(inner));
            return node;
        }
        if (peek().type == Token::Type::open) {
            take();
            auto inner = parseOr();
            // The matching ")" has to follow directly; an end mark in its place refuses the query.
            if (!inner || take().type != Token::Type::close)
                return nullptr;
            return inner;
        }
        return parseComparison();
    }

    std::unique_ptr<Node> parseComparison()
    {
        // Taken without looking first. Where tokens are missing, end marks come instead and fail
        // the type checks below.
        const Token attribute = take();
        const Token op = take();
        const Token value = take();
        if (attribute.type != Token::Type::word || op.type != Token::Type::compare)
            return nullptr;
        auto node = std::make_unique<Node>();
        static const QHash<QString, Node::Op> ops = {{"==", Node::Op::eq}, {"!=", Node::Op::ne}, {"<", Node::Op::lt},
                                                    {"<=", Node::Op::le}, {">", Node::Op::gt}, {">=", Node::Op::ge}};
        // tokenize makes compare tokens with just these six texts, so the fallback value is not
        // reached.
        node->op = ops.value(op.text, Node::Op::eq);
        const bool equality = node->op == Node::Op::eq || node->op == Node::Op::ne;
        const QString &name = attribute.text;

        if (name == QLatin1String("kMDItemFSName") || name == QLatin1String("kMDItemDisplayName")
            || name == QLatin1String("kMDItemTextContent") || name == QLatin1String("kMDItemUserTags")) {
            if (!equality || (value.type != Token::Type::string && value.type != Token::Type::word))
                return nullptr;
            // An unknown letter refuses the whole query; "w" is accepted and changes nothing. A
            // value without quotes has no flags and is compared exactly, case and accents
            // included.
            for (const QChar flag : value.flags) {
                if (flag == QLatin1Char('c'))
                    node->ignoreCase = true;
                else if (flag == QLatin1Char('d'))
                    node->ignoreAccents = true;
                else if (flag != QLatin1Char('w'))
                    return nullptr;
            }
            // Has to come after the flags are read, since folded() goes by them.
            node->pattern = node->folded(value.text);
            if (name == QLatin1String("kMDItemTextContent")) {
                node->kind = Node::Kind::text;
                // The pieces may lie anywhere in the contents, so "quarterly" and "*quarterly*"
                // ask the same, unlike in a name. A '?' has no special meaning here; it is looked
                // for as a character.
                node->pieces = node->pattern.split(QLatin1Char('*'), Qt::SkipEmptyParts);
            } else {
                node->kind = name == QLatin1String("kMDItemUserTags") ? Node::Kind::tag : Node::Kind::name;
            }
            return node;
        }
        if (name == QLatin1String("kMDItemContentType") || name == QLatin1String("kMDItemContentTypeTree")) {
            if (!equality || (value.type != Token::Type::string && value.type != Token::Type::word))
                return nullptr;
            node->kind = name == QLatin1String("kMDItemContentType") ? Node::Kind::type : Node::Kind::typeTree;
            // A slash marks a MIME type, put in lower case because the comparison later is exact:
            // "Image/PNG" becomes "image/png". It is not looked up, so a type nobody knows parses
            // and matches nothing.
            if (value.text.contains(QLatin1Char('/')))
                node->types = {value.text.toLower()};
            else
                node->types = typeIdentifiers().value(value.text);
            if (node->types.isEmpty())
                return nullptr;
            return node;
        }
        if (name == QLatin1String("kMDItemFSSize") || name == QLatin1String("kMDItemLogicalSize")) {
            bool ok = false;
            node->number = value.text.toDouble(&ok);
            if (value.type == Token::Type::time || !ok)
                return nullptr;
            node->kind = Node::Kind::size;
            return node;
        }
        static const QHash<QString, Node::DateField> dates = {
            {"kMDItemFSContentChangeDate", Node::DateField::modified},
            {"kMDItemContentModificationDate", Node::DateField::modified},
            {"kMDItemLastUsedDate", Node::DateField::accessed},
            {"kMDItemFSCreationDate", Node::DateField::created},
            {"kMDItemContentCreationDate", Node::DateField::created},
        };
        if (dates.contains(name)) {
            // Dates have to be given in a $time form; a bare number or a quoted date refuses the
            // query.
            const std::optional<qint64> when = value.type == Token::Type::time ? timeValue(value.text) : std::nullopt;
            if (!when)
                return nullptr;
            node->kind = Node::Kind::date;
            node->dateField = dates.value(name);
            node->number = double(*when);
            return node;
        }
        if (name == QLatin1String("kMDItemIsScreenCapture")) {
            bool ok = false;
            node->number = value.text.toDouble(&ok);
            if (!equality || !ok)
                return nullptr;
            node->kind = Node::Kind::screenshot;
            return node;
        }
        // An attribute that is not handled above refuses the whole expression, even if its other
        // parts are sound.
        return nullptr;
    }

    // Dates saturate: an offset past any calendar gives the first or last representable
    // moment rather than an overflow.
    static constexpr qint64 distantPast = std::numeric_limits<qint64>::min();
    static constexpr qint64 distantFuture = std::numeric_limits<qint64>::max();
    // Even counted in months this is 12,000,000, which fits an int, so the casts in timeValue lose
    // nothing once beyond() has passed the offset.
    static constexpr qint64 maxYears = 1'000'000;

    // Compares with -limit rather than taking the offset's absolute value, which does not exist
    // for the lowest qint64.
    static bool beyond(qint64 offset, qint64 limit) { return offset > limit || offset < -limit; }

    static qint64 saturatingAdd(qint64 a, qint64 b)
    {
        qint64 sum = 0;
        // A sum overflows only when both numbers have the same sign, so the sign of `b` tells at
        // which end.
        if (qAddOverflow(a, b, &sum))
            return b < 0 ? distantPast : distantFuture;
        return sum;
    }

    // Midnight of `day` moved by `count` steps of `days` days, as seconds since the epoch.
    static qint64 startOfDay(const QDate &day, qint64 count, int days)
    {
        // The limit is counted in steps and checked before multiplying: 366,000,000 steps of a day
        // or 52,285,714 of a week. count * days then stays far from overflow.
        if (beyond(count, maxYears * 366 / days))
            return count < 0 ? distantPast : distantFuture;
        return secondsOf(day.addDays(count * days), count);
    }

    static qint64 secondsOf(const QDate &day, qint64 direction)
    {
        const QDateTime start = day.startOfDay();
        // A day outside the range of QDate is invalid; the sign of `direction` says at which end.
        // startOfDay is the first moment of the local day, also where a clock change skips
        // midnight.
        if (!start.isValid())
            return direction < 0 ? distantPast : distantFuture;
        return start.toSecsSinceEpoch();
    }

    // $time.now(±seconds), $time.today(±days), $time.yesterday, $time.this_week(±weeks),
    // $time.this_month(±months), $time.this_year(±years), $time.iso(DATE): seconds since the epoch.
    std::optional<qint64> timeValue(const QString &text) const
    {
        // Captures the form's name and its argument without surrounding spaces: "$time.today( -7
        // )" gives "today" and "-7". Missing and empty parentheses both give an empty argument.
        static const QRegularExpression form(QStringLiteral(R"(^\$time\.([a-z_]+)(?:\(\s*([^)]*?)\s*\))?$)"));
        const QRegularExpressionMatch match = form.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        const QString kind = match.captured(1);
        const QString argument = match.captured(2);
        if (kind == QLatin1String("iso")) {
            // A time given with the date is kept: 2024-05-01T12:00:00Z is noon UTC. A date alone
            // means the start of that day in local time.
            QDateTime date = QDateTime::fromString(argument, Qt::ISODate);
            if (!date.isValid()) {
                const QDate day = QDate::fromString(argument, Qt::ISODate);
                if (!day.isValid())
                    return std::nullopt;
                date = day.startOfDay();
            }
            return date.toSecsSinceEpoch();
        }
        qint64 offset = 0;
        if (!argument.isEmpty()) {
            bool ok = false;
            // Offsets are whole numbers; "1.5" refuses the query.
            offset = argument.toLongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        // Counted from the moment handed to the parser, not from the clock, so every date in one
        // query has the same base.
        const QDate today = m_now.date();
        if (kind == QLatin1String("now"))
            return saturatingAdd(m_now.toSecsSinceEpoch(), offset);
        if (kind == QLatin1String("today"))
            return startOfDay(today, offset, 1);
        // With an argument this form is not accepted and falls through to the refusal at the end.
        if (kind == QLatin1String("yesterday") && argument.isEmpty())
            return startOfDay(today, -1, 1);
        if (kind == QLatin1String("this_week")) {
            // Days since the week began, where Monday is 1 and Sunday 7. On a Wednesday with weeks
            // from Sunday, (3 - 7 + 7) % 7 = 3 days back; with weeks from Monday, (3 - 1 + 7) % 7
            // = 2. The added 7 keeps the remainder from being negative.
            const int back = (today.dayOfWeek() - int(QLocale().firstDayOfWeek()) + 7) % 7;
            return startOfDay(today.addDays(-back), offset, 7);
        }
        if (kind == QLatin1String("this_month")) {
            if (beyond(offset, maxYears * 12))
                return offset < 0 ? distantPast : distantFuture;
            // Goes to the 1st before moving, as every month has one. On 31 March, an offset of -1
            // gives 1 February.
            return secondsOf(QDate(today.year(), today.month(), 1).addMonths(int(offset)), offset);
        }
        if (kind == QLatin1String("this_year")) {
            if (beyond(offset, maxYears))
                return offset < 0 ? distantPast : distantFuture;
            return secondsOf(QDate(today.year(), 1, 1).addYears(int(offset)), offset);
        }
        return std::nullopt;
    }

    // A reference, so the string given to the constructor has to outlive the parser.
    const QString &m_text;
    const QDateTime m_now;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

// Words split at white space; "quoted phrases" stay whole.
QStringList plainWords(const QString &query)
{
    QStringList words;
    QString current;
    bool quoted = false;
    for (const QChar c : query) {
        if (c == QLatin1Char('"')) {
            // A quote mark switches the mode and is dropped without ending the word: foo"bar baz"
            // is the one word "foobar baz". A quote left open runs to the end of the query.
            quoted = !quoted;
        } else if (c.isSpace() && !quoted) {
            if (!current.isEmpty())
                words.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        words.append(current);
    for (QString &word : words)
        word = foldForSearch(word);
    // Some words fold to nothing, and an empty word is contained in every name, so it would add no
    // condition.
    words.removeAll(QString());
    return words;
}

} // namespace

SearchQuery::SearchQuery() = default;
SearchQuery::SearchQuery(SearchQuery &&) noexcept = default;
SearchQuery &SearchQuery::operator=(SearchQuery &&) noexcept = default;
SearchQuery::~SearchQuery() = default;

SearchQuery SearchQuery::parse(const QString &query, const QDateTime &now)
{
    SearchQuery result;
    const QString trimmed = query.trimmed();
    // The marker alone does not make an expression. When the parser refuses, control goes on to
    // the plain words below, even if the text begins with a dash, since the dash branch belongs to
    // the same if chain.
    if (trimmed.contains(QLatin1String("kMD"))) {
        Parser parser(trimmed, now);
        if (auto node = parser.parse()) {
            result.m_root = std::move(node);
            result.m_expression = true;
            return result;
        }
    } else if (trimmed.startsWith(QLatin1Char('-'))) {
        QString whole = trimmed;
        whole.remove(QLatin1Char('"'));
        result.m_root = std::make_unique<Node>();
        result.m_root->kind = Node::Kind::nameOrText;
        // Exactly one word, which eval relies on when it takes words.front().
        result.m_root->words = {foldForSearch(whole)};
        return result;
    }
    result.m_root = std::make_unique<Node>();
    result.m_root->words = plainWords(trimmed);
    // Without this case a blank query would match every entry, as a words node with no words has
    // nothing that could fail.
    result.m_root->kind = result.m_root->words.isEmpty() ? Node::Kind::nothing : Node::Kind::words;
    return result;
}

bool SearchQuery::isExpression() const
{
    return m_expression;
}

bool SearchQuery::isEmpty() const
{
    // The root is null in a query that was made by default and not parsed; it counts as empty, and
    // matches() finds nothing with it.
    return !m_root || m_root->kind == Node::Kind::nothing;
}

bool SearchQuery::matches(SearchEntry &entry) const
{
    return m_root && m_root->eval(entry);
}
