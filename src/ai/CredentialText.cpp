#include "ai/CredentialText.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <optional>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAlnum(char c) { return isDigit(c) || isLower(c) || isUpper(c); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isSpace(char c) { return isBlank(c) || c == '\n' || c == '\f' || c == '\v'; }
char lowered(char c) { return isUpper(c) ? char(c - 'A' + 'a') : c; }

QByteArray lowerCase(QByteArrayView text)
{
    QByteArray result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        result[i] = lowered(text[i]);
    return result;
}

struct Classes
{
    bool lower = false, upper = false, digit = false;
    bool letter() const { return lower || upper; }
};

Classes classesOf(QByteArrayView text)
{
    Classes classes;
    for (const char c : text) {
        classes.lower |= isLower(c);
        classes.upper |= isUpper(c);
        classes.digit |= isDigit(c);
    }
    return classes;
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

// A word that stands where a secret would, but says what belongs there instead.
bool isPlaceholder(QByteArrayView value, QByteArrayView keyLeaf = {})
{
    const QByteArray v = lowerCase(value);
    if (v.isEmpty())
        return true;
    static constexpr std::array words{"true",   "false",    "yes",       "no",        "on",        "off",
                                      "none",   "null",     "nil",       "undefined", "empty",     "string",
                                      "str",    "int",      "bool",      "required",  "optional",  "changeme",
                                      "change_me", "password", "passwd", "pass",      "secret",    "token",
                                      "redacted", "hidden", "masked",    "unset",     "todo",      "tbd",
                                      "fixme",  "test",     "default",   "user",      "username",  "admin"};
    for (const char *word : words) {
        if (v == word)
            return true;
    }
    static constexpr std::array placeholderWords{"example", "xxxx",   "****",     "...",       "\xe2\x80\xa6", "placeholder",
                                      "your_",   "your-",  "<",        ">",         "${",          "{{",
                                      "%(",      "replace", "insert_", "dummy",     "sample",      "changeit",
                                      "password", "passwd"};
    for (const char *word : placeholderWords) {
        if (v.contains(word))
            return true;
    }
    if (v.startsWith("your") || v.startsWith('$') || v.startsWith('%'))
        return true;
    if (!keyLeaf.isEmpty() && v == lowerCase(keyLeaf))
        return true;
    return v.count(v.front()) == v.size(); // "xxxxxxxx", "00000000"
}

// Looks like a random token rather than a word or a name in code, and is as long as the
// tokens of the tools are (a short one is an example in a document).
bool isTokenLike(QByteArrayView value, bool quoted, qsizetype minLength)
{
    if (value.size() < minLength)
        return false;
    const Classes classes = classesOf(value);
    return classes.letter() && (classes.digit || (quoted && classes.upper && classes.lower && value.size() >= 16));
}

// --- Tokens that name themselves -------------------------------------------------------

struct TokenForm
{
    const char *prefix;
    int minLength;       // characters after the prefix
    const char *extra;   // characters besides letters and digits that the token may hold
    bool mixedCase;      // random enough to hold both cases and a digit
};

constexpr TokenForm tokenForms[] = {
    {"ghp_", 30, "", false},         {"gho_", 30, "", false},        {"ghu_", 30, "", false},
    {"ghs_", 30, "", false},         {"ghr_", 30, "", false},        {"github_pat_", 40, "_", false},
    {"glpat-", 20, "-_", false},     {"xoxb-", 15, "-", false},      {"xoxp-", 15, "-", false},
    {"xoxa-", 15, "-", false},       {"xoxr-", 15, "-", false},      {"xoxs-", 15, "-", false},
    {"xoxe-", 15, "-", false},       {"sk-", 20, "-_", true},        {"sk_live_", 20, "", false},
    {"rk_live_", 20, "", false},     {"sk_test_", 20, "", false},    {"AIza", 35, "-_", false},
    {"npm_", 36, "", false},         {"pypi-", 50, "-_", false},     {"hvs.", 24, "-_", false},
    {"hf_", 30, "", true},           {"dckr_pat_", 20, "-_", false},
};

bool holdsNamedToken(QByteArrayView text)
{
    for (const TokenForm &form : tokenForms) {
        const QByteArrayView prefix(form.prefix);
        const QByteArrayView extra(form.extra);
        for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
            // Inside a longer word ("task-force", "pdf_...") is no token.
            if (at > 0) {
                const char before = text[at - 1];
                if (isAlnum(before) || before == '_' || before == '-' || before == '.')
                    continue;
            }
            qsizetype end = at + prefix.size();
            while (end < text.size() && (isAlnum(text[end]) || extra.contains(text[end])))
                ++end;
            const QByteArrayView body = text.sliced(at + prefix.size(), end - at - prefix.size());
            if (body.size() < form.minLength)
                continue;
            const Classes classes = classesOf(body);
            if (!classes.digit || !classes.letter() || (form.mixedCase && !(classes.upper && classes.lower)))
                continue;
            if (!isPlaceholder(body))
                return true;
        }
    }
    return false;
}

// --- An AWS key id with its secret ------------------------------------------------------

bool isSecretCharacter(char c) { return isAlnum(c) || c == '/' || c == '+'; }

bool holdsAwsKeyPair(QByteArrayView text)
{
    bool keyId = false;
    for (const QByteArrayView prefix : {QByteArrayView("AKIA"), QByteArrayView("ASIA")}) {
        for (qsizetype at = text.indexOf(prefix); at >= 0 && !keyId; at = text.indexOf(prefix, at + 1)) {
            if (at > 0 && isAlnum(text[at - 1]))
                continue;
            qsizetype end = at + prefix.size();
            while (end < text.size() && (isUpper(text[end]) || isDigit(text[end])))
                ++end;
            keyId = end - at == 20 && (end == text.size() || !isAlnum(text[end]))
                    && !text.sliced(at, 20).contains(QByteArrayView("EXAMPLE"));
        }
    }
    if (!keyId)
        return false;
    // The secret: forty characters of base 64, alone.
    for (qsizetype at = 0; at < text.size();) {
        if (!isSecretCharacter(text[at])) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && isSecretCharacter(text[end]))
            ++end;
        const bool alone = (at == 0 || text[at - 1] != '=') && (end == text.size() || text[end] != '=');
        const QByteArrayView run = text.sliced(at, end - at);
        if (run.size() == 40 && alone) {
            const Classes classes = classesOf(run);
            if (classes.lower && classes.upper && classes.digit && !run.contains(QByteArrayView("EXAMPLE")))
                return true;
        }
        at = end;
    }
    return false;
}

// --- Assignments ------------------------------------------------------------------------

enum class KeyKind { none, strong, password, secret, dockerAuth };

struct Value
{
    QByteArrayView text;
    bool quoted = false;
};

// The last part of a key: npm's "//registry/:_authToken" is "_authtoken", a dotted
// "spring.datasource.password" is "password"; lower case, '-' as '_'.
QByteArray keyLeaf(QByteArrayView key)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key[i] == ':' || key[i] == '/' || key[i] == '.')
            start = i + 1;
    }
    QByteArray leaf = lowerCase(key.sliced(start));
    leaf.replace('-', '_');
    return leaf;
}

KeyKind kindOf(const QByteArray &leaf)
{
    static constexpr std::array strong{"aws_secret_access_key", "aws_session_token", "secret_access_key",
                                       "secretaccesskey",      "sessiontoken",      "_authtoken",
                                       "npmauthtoken",         "_auth",             "_password",
                                       "oauth_token",          "access_token",      "refresh_token",
                                       "client_secret",        "client_key_data",   "auth_token",
                                       "api_token",            "identitytoken",     "accesstoken",
                                       "refreshtoken",         "clientsecret"};
    for (const char *key : strong) {
        if (leaf == key)
            return KeyKind::strong;
    }
    if (leaf == "auth")
        return KeyKind::dockerAuth;
    // Not "pwd" alone: that is the working folder.
    if (leaf.endsWith("password") || leaf.endsWith("passwd") || leaf == "pass" || leaf.endsWith("_pass")
        || leaf.endsWith("_pwd"))
        return KeyKind::password;
    static constexpr std::array secret{"secret", "token", "api_key", "apikey", "secret_key", "private_token"};
    for (const char *key : secret) {
        if (leaf == key || (leaf.endsWith(key) && leaf.size() > qsizetype(qstrlen(key))
                            && leaf[leaf.size() - qsizetype(qstrlen(key)) - 1] == '_'))
            return KeyKind::secret;
    }
    return KeyKind::none;
}

// What may follow a value on its line: nothing, a comment, or the punctuation of a list.
bool endsCleanly(QByteArrayView rest)
{
    rest = trimmed(rest);
    return rest.isEmpty() || QByteArrayView(",;})#").contains(rest.front()) || rest.startsWith("//");
}

// The value after a separator; `spaces` lets a bare value hold blanks (an INI file's).
std::optional<Value> valueOf(QByteArrayView rest, bool spaces)
{
    rest = trimmed(rest);
    if (rest.isEmpty())
        return std::nullopt;
    const char quote = rest.front();
    if (quote == '"' || quote == '\'' || quote == '`') {
        const qsizetype close = rest.indexOf(quote, 1);
        if (close < 0 || !endsCleanly(rest.sliced(close + 1)))
            return std::nullopt;
        return Value{rest.sliced(1, close - 1), true};
    }
    QByteArrayView value = rest;
    if (spaces) {
        for (const QByteArrayView comment : {QByteArrayView(" #"), QByteArrayView(" ;"), QByteArrayView("\t#")}) {
            const qsizetype at = value.indexOf(comment);
            if (at >= 0)
                value = value.first(at);
        }
        value = trimmed(value);
    } else {
        qsizetype end = 0;
        while (end < value.size() && !isBlank(value[end]))
            ++end;
        if (!endsCleanly(value.sliced(end)))
            return std::nullopt; // words follow: a sentence, not a setting
        value = value.first(end);
    }
    while (!value.isEmpty() && (value.back() == ',' || value.back() == ';'))
        value.chop(1);
    // Code that passes a value along: calls, indexing, templates, references, YAML tags.
    for (const char c : value) {
        if (QByteArrayView("()[]{}<>$`\"'").contains(c))
            return std::nullopt;
    }
    if (value.isEmpty() || QByteArrayView("*&!@%|^").contains(value.front()))
        return std::nullopt;
    // A dotted name ("form.password", "self.token") is a reference, not a secret.
    bool dottedName = value.contains('.');
    qsizetype segment = 0;
    for (qsizetype i = 0; i < value.size() && dottedName; ++i) {
        const char c = value[i];
        if (c == '.') {
            dottedName = segment > 0;
            segment = 0;
        } else if (isAlnum(c) || c == '_') {
            dottedName = !(segment == 0 && isDigit(c)) && ++segment <= 24;
        } else {
            dottedName = false;
        }
    }
    if (dottedName && segment > 0)
        return std::nullopt;
    return Value{value, false};
}

// An upper-case name with an underscore ("BUFFER_SIZE", "USER_NAME+1"): a constant of code.
bool looksLikeConstant(QByteArrayView value)
{
    const Classes classes = classesOf(value);
    return value.contains('_') && classes.upper && !classes.lower;
}

bool isJwt(QByteArrayView value)
{
    return value.startsWith("eyJ") && value.count('.') == 2 && value.size() >= 30;
}

struct Assignment
{
    QByteArrayView key;
    bool quotedKey = false;
    char separator = 0;
    QByteArrayView rest;
};

// "key = value", "key: value", "\"key\": value", "//registry/:_authToken=value".
std::optional<Assignment> assignmentIn(QByteArrayView line)
{
    Assignment found;
    qsizetype at = 0;
    if (line.front() == '"' || line.front() == '\'') {
        const qsizetype close = line.indexOf(line.front(), 1);
        if (close < 2 || close > 64)
            return std::nullopt;
        found.key = line.sliced(1, close - 1);
        found.quotedKey = true;
        at = close + 1;
    } else {
        while (at < line.size() && (isAlnum(line[at]) || QByteArrayView("_.-/:@").contains(line[at])))
            ++at;
        found.key = line.first(at);
        if (found.key.endsWith(':') && (at == line.size() || isBlank(line[at]))) {
            found.key.chop(1);
            found.separator = ':';
            found.rest = line.sliced(at);
            return found.key.isEmpty() ? std::nullopt : std::optional(found);
        }
    }
    while (at < line.size() && isBlank(line[at]))
        ++at;
    if (at == line.size() || found.key.isEmpty() || (line[at] != '=' && line[at] != ':'))
        return std::nullopt;
    found.separator = line[at++];
    if (found.separator == '=' && at < line.size() && line[at] == '>')
        ++at; // "'password' => 'x'"
    found.rest = line.sliced(at);
    return found;
}

bool isEnvironmentName(QByteArrayView key)
{
    if (key.isEmpty() || !isUpper(key.front()))
        return false;
    for (const char c : key) {
        if (!isUpper(c) && !isDigit(c) && c != '_')
            return false;
    }
    return true;
}

// Whether one line, inside an INI or TOML section or not, assigns a secret.
bool lineAssignsSecret(QByteArrayView line, bool inSection)
{
    for (const QByteArrayView lead : {QByteArrayView("export "), QByteArrayView("- "), QByteArrayView("set ")}) {
        if (line.startsWith(lead))
            line = trimmed(line.sliced(lead.size()));
    }
    if (line.isEmpty())
        return false;
    const std::optional<Assignment> assignment = assignmentIn(line);
    if (!assignment)
        return false;
    const QByteArray leaf = keyLeaf(assignment->key);
    const KeyKind kind = kindOf(leaf);
    if (kind == KeyKind::none)
        return false;
    const bool environment = !assignment->quotedKey && isEnvironmentName(assignment->key);
    const bool ini = inSection && assignment->separator == '=' && !assignment->quotedKey;
    const std::optional<Value> value = valueOf(assignment->rest, ini);
    if (!value || isPlaceholder(value->text, leaf))
        return false;
    switch (kind) {
    case KeyKind::strong:
        if (assignment->quotedKey && !value->quoted)
            return false;
        return isTokenLike(value->text, value->quoted, 20) || (leaf == "_auth" && value->text.size() >= 8);
    case KeyKind::dockerAuth:
        return assignment->quotedKey && value->quoted && value->text.size() >= 8
               && std::all_of(value->text.begin(), value->text.end(),
                              [](char c) { return isAlnum(c) || c == '+' || c == '/' || c == '='; });
    case KeyKind::password:
        if (!(ini || environment || (assignment->quotedKey && value->quoted)))
            return false;
        // A path is where a password file lies, not the password; a number or a constant's
        // name is code ("ERROR_WRONG_PASSWORD = 1323", "PASSWD_MAX = BUFFER_SIZE").
        return value->text.size() >= 4 && !value->text.startsWith('/') && !value->text.startsWith("~/")
               && !value->text.startsWith("./") && classesOf(value->text).letter() && !looksLikeConstant(value->text);
    case KeyKind::secret:
        if (isJwt(value->text))
            return true;
        if (!(ini || environment || (assignment->quotedKey && value->quoted)))
            return false;
        return !looksLikeConstant(value->text) && isTokenLike(value->text, value->quoted, 16);
    case KeyKind::none: break;
    }
    return false;
}

bool isSectionHeader(QByteArrayView line)
{
    return line.size() >= 3 && line.size() <= 100 && line.front() == '[' && line.back() == ']'
           && !line.contains('=') && !line.contains(':');
}

// A .pgpass line: host:port:database:user:password.
bool isPgpassLine(QByteArrayView line)
{
    if (line.count(':') != 4)
        return false;
    QByteArrayView fields[5];
    qsizetype start = 0;
    for (int i = 0; i < 5; ++i) {
        const qsizetype end = i < 4 ? line.indexOf(':', start) : line.size();
        fields[i] = line.sliced(start, end - start);
        if (fields[i].isEmpty())
            return false;
        for (const char c : fields[i]) {
            if (isSpace(c))
                return false;
        }
        start = end + 1;
    }
    // A port (or "*") second and a user with a letter: not a time code or a MAC address.
    const bool port = fields[1] == "*" || std::all_of(fields[1].begin(), fields[1].end(), isDigit);
    const bool user = fields[3] == "*" || classesOf(fields[3]).letter();
    return port && user && fields[4].size() >= 4 && !isPlaceholder(fields[4], "password") && fields[4] != fields[3];
}

// JSON members ("access_token": "…") anywhere in a line: rclone writes its token as JSON
// inside an INI value.
bool holdsJsonSecret(QByteArrayView line)
{
    for (qsizetype at = line.indexOf('"'); at >= 0; at = line.indexOf('"', at + 1)) {
        const qsizetype close = line.indexOf('"', at + 1);
        if (close < 0)
            return false;
        if (close - at - 1 < 2 || close - at - 1 > 40)
            continue;
        // A member begins an object or follows another; `x ? "a" : "b"` is no member.
        qsizetype before = at;
        while (before > 0 && isBlank(line[before - 1]))
            --before;
        if (before > 0 && line[before - 1] != '{' && line[before - 1] != ',')
            continue;
        qsizetype next = close + 1;
        while (next < line.size() && isBlank(line[next]))
            ++next;
        if (next == line.size() || line[next] != ':')
            continue;
        // Only string members: each is read to its closing quote, so the scan stays linear.
        ++next;
        while (next < line.size() && isBlank(line[next]))
            ++next;
        if (next == line.size() || line[next] != '"')
            continue;
        if (lineAssignsSecret(line.sliced(at), false))
            return true;
    }
    return false;
}

// --- netrc, URLs and headers -------------------------------------------------------------

// The next word at or after `at`; `lineStart` says whether a line break or the text's
// start came before it.
QByteArrayView nextWord(QByteArrayView text, qsizetype &at, bool &lineStart)
{
    lineStart = at == 0;
    while (at < text.size() && isSpace(text[at])) {
        lineStart |= text[at] == '\n';
        ++at;
    }
    // A word is at most a few kilobytes: a longer run is judged in pieces, never rescanned.
    const qsizetype start = at;
    while (at < text.size() && !isSpace(text[at]) && at - start < 4096)
        ++at;
    return text.sliced(start, at - start);
}

bool holdsNetrcPassword(QByteArrayView text)
{
    static constexpr QByteArrayView machine("machine");
    for (qsizetype found = text.indexOf(machine); found >= 0; found = text.indexOf(machine, found + 1)) {
        qsizetype lineBegin = found;
        while (lineBegin > 0 && isBlank(text[lineBegin - 1]))
            --lineBegin;
        if (lineBegin > 0 && text[lineBegin - 1] != '\n')
            continue;
        qsizetype at = found + machine.size();
        bool lineStart = false;
        if (at < text.size() && !isSpace(text[at]))
            continue;
        if (nextWord(text, at, lineStart).isEmpty())
            return false; // the host
        for (;;) {
            const QByteArrayView keyword = nextWord(text, at, lineStart);
            if (keyword != "login" && keyword != "password" && keyword != "account" && keyword != "port")
                break;
            QByteArrayView value = nextWord(text, at, lineStart);
            if (value.isEmpty())
                break;
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.sliced(1, value.size() - 2);
            if (keyword == "password" && value.size() >= 4 && !isPlaceholder(value))
                return true;
        }
    }
    return false;
}

bool isUserInfoCharacter(char c)
{
    return isAlnum(c) || QByteArrayView("._~%!&*+,;=:-").contains(c);
}

// "scheme://user:password@host", as git's credential store and database URLs carry them.
bool holdsUrlPassword(QByteArrayView text)
{
    static constexpr QByteArrayView scheme("://");
    for (qsizetype found = text.indexOf(scheme); found >= 0; found = text.indexOf(scheme, found + 1)) {
        const qsizetype start = found + scheme.size();
        qsizetype end = start;
        while (end < text.size() && end - start < 256 && isUserInfoCharacter(text[end]))
            ++end;
        if (end == text.size() || text[end] != '@')
            continue;
        const QByteArrayView userInfo = text.sliced(start, end - start);
        const qsizetype colon = userInfo.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView user = userInfo.first(colon);
        const QByteArrayView password = userInfo.sliced(colon + 1);
        if (password.size() >= 4 && password != user && !isPlaceholder(password, "password"))
            return true;
    }
    return false;
}

bool holdsAuthorizationHeader(QByteArrayView text)
{
    static constexpr QByteArrayView header("authorization:");
    const QByteArray lower = lowerCase(text);
    for (qsizetype found = lower.indexOf(header); found >= 0; found = lower.indexOf(header, found + 1)) {
        qsizetype at = found + header.size();
        bool lineStart = false;
        const QByteArrayView scheme = nextWord(lower, at, lineStart);
        if (lineStart || (scheme != "bearer" && scheme != "basic" && scheme != "token"))
            continue;
        QByteArrayView token = nextWord(text, at, lineStart);
        if (lineStart)
            continue;
        qsizetype end = 0;
        while (end < token.size() && (isAlnum(token[end]) || QByteArrayView("._~+/=-").contains(token[end])))
            ++end;
        token = token.first(end);
        const Classes classes = classesOf(token);
        if (token.size() >= 16 && classes.letter() && (classes.digit || (classes.upper && classes.lower))
            && !isPlaceholder(token))
            return true;
    }
    return false;
}

} // namespace

bool holdsCredentials(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    if (holdsNamedToken(text) || holdsAwsKeyPair(text) || holdsNetrcPassword(text) || holdsUrlPassword(text)
        || holdsAuthorizationHeader(text))
        return true;
    bool inSection = false;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = trimmed(text.sliced(start, end - start));
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (isSectionHeader(line)) {
            inSection = true;
            continue;
        }
        if (lineAssignsSecret(line, inSection) || isPgpassLine(line) || holdsJsonSecret(line))
            return true;
        // A command line of a history: ": 1700000000:0;export TOKEN=…".
        static constexpr QByteArrayView exportWord("export ");
        for (qsizetype at = line.indexOf(exportWord, 1); at > 0; at = line.indexOf(exportWord, at + 1)) {
            if (!isAlnum(line[at - 1]) && lineAssignsSecret(line.sliced(at), false))
                return true;
        }
    }
    return false;
}
