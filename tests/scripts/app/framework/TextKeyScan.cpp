/*
 * Source files are cut into tokens, and the tokens are searched for calls that carry a text key,
 * without a real C++ parser. ScanCode reads the files, and Scanner first collects constants and
 * functions per file, then grows its set of key-taking functions until nothing new appears, and
 * then works out which strings each such call can receive. That order matters, because a call can
 * be recognised only once the function it names is in the set. ScanData is separate: it reads
 * description files into flat objects and joins scripts, components and game objects by reference
 * strings. Both return the keys together with the names of the files that use them.
 */
#include "tests/scripts/app/framework/TextKeyScan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace textkeys
{
namespace
{
namespace fs = std::filesystem;

// Text is kept apart from Word and Mark so that the contents of a string literal can never be
// taken for code; a literal holding a bracket does not disturb the bracket matching.
enum class Kind
{
    Word,
    Text,
    Mark
};
struct Token
{
    Kind kind;
    // For a Text token this is the literal's value, without quotes or prefix and with its escapes
    // resolved.
    std::string text;
};
using Tokens = std::vector<Token>;

// A file that cannot be opened reads as an empty string, which yields no tokens and no objects.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool WordPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Handles the newline and tab escapes; any other escaped character stands for itself, as a quote
// or a backslash does. A backslash at the very end has nothing to escape and is kept.
std::string Unescape(const std::string& body)
{
    std::string out;
    for (size_t i = 0; i < body.size(); ++i)
    {
        if (body[i] != '\\' || i + 1 == body.size())
        {
            out += body[i];
            continue;
        }
        const char c = body[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// C++ as words, string literals (adjacent ones joined) and marks; comments,
// character literals and preprocessor lines dropped.
Tokens Tokenize(const std::string& s)
{
    Tokens out;
    size_t i = 0;
    // True until the first token of a line, as a # starts a preprocessor line only there. Blanks
    // leave it unchanged, so an indented directive is recognised too.
    bool lineStart = true;
    // Appending to a preceding Text token joins adjacent literals as the language does: "menu."
    // "title" becomes one token, menu.title. Comments and line ends produce no token, so literals
    // split over several lines join as well.
    auto text = [&](std::string value) {
        if (!out.empty() && out.back().kind == Kind::Text)
            out.back().text += value;
        else
            out.push_back({Kind::Text, std::move(value)});
    };
    while (i < s.size())
    {
        const char c = s[i];
        if (c == '\n')
        {
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        // Dropping the directive keeps the file name of an #include from becoming a Text token. A
        // backslash steps over two characters, so a directive continued on the next line is
        // skipped with its continuation.
        if (lineStart && c == '#')
        {
            while (i < s.size() && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
            continue;
        }
        lineStart = false;
        if (s.compare(i, 2, "//") == 0)
        {
            i = s.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (s.compare(i, 2, "/*") == 0)
        {
            i = s.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
            continue;
        }
        // This has to come before the word branch, which would read the R as a word and the rest
        // as an ordinary literal. For R"x(a)x" the delimiter becomes )x" and the token is a, taken
        // without Unescape because raw strings have no escapes.
        if (s.compare(i, 2, "R\"") == 0 || s.compare(i, 4, "u8R\"") == 0)
        {
            const size_t open = s.find('(', i);
            const std::string delimiter = ")" + s.substr(s.find('"', i) + 1, open - s.find('"', i) - 1) + "\"";
            const size_t close = s.find(delimiter, open);
            if (open == std::string::npos || close == std::string::npos) break;
            text(s.substr(open + 1, close - open - 1));
            i = close + delimiter.size();
            continue;
        }
        if (c == '"' || c == '\'')
        {
            // Steps by two after a backslash so that an escaped quote does not end the literal.
            // Character literals are scanned the same way but give no token; otherwise a quoted
            // bracket or double quote would upset what follows.
            size_t j = i + 1;
            while (j < s.size() && s[j] != c) j += s[j] == '\\' ? 2 : 1;
            if (c == '"') text(Unescape(s.substr(i + 1, j - i - 1)));
            i = j + 1;
            continue;
        }
        if (WordStart(c) || std::isdigit(static_cast<unsigned char>(c)))
        {
            // A number must be taken whole: in 1'000 the separator would otherwise open a
            // character literal and swallow the code up to the next single quote.
            size_t j = i;
            // A number may hold points and digit separators.
            const bool number = std::isdigit(static_cast<unsigned char>(c));
            while (j < s.size() && (WordPart(s[j]) || (number && (s[j] == '.' || (s[j] == '\'' && j + 1 < s.size() && WordPart(s[j + 1])))))) ++j;
            // u"..." and friends are literals with a prefix.
            if (j < s.size() && s[j] == '"' && (s.compare(i, j - i, "u") == 0 || s.compare(i, j - i, "u8") == 0 || s.compare(i, j - i, "L") == 0))
            {
                // The prefix gives no token; the next round starts at the quote and reads an
                // ordinary literal.
                i = j;
                continue;
            }
            out.push_back({Kind::Word, s.substr(i, j - i)});
            i = j;
            continue;
        }
        // These three stay whole because later steps look for them. A split += would look like a
        // concatenation followed by an assignment. Other operators come out as single characters,
        // so == is two = marks.
        if (s.compare(i, 2, "::") == 0 || s.compare(i, 2, "->") == 0 || s.compare(i, 2, "+=") == 0)
        {
            out.push_back({Kind::Mark, s.substr(i, 2)});
            i += 2;
            continue;
        }
        out.push_back({Kind::Mark, std::string(1, c)});
        ++i;
    }
    return out;
}

// An index outside the tokens gives false, also when i - 1 wraps around at zero, so callers may
// look ahead and behind without checking bounds. A literal never matches, whatever it contains.
bool Is(const Tokens& t, size_t i, const char* text) { return i < t.size() && t[i].kind != Kind::Text && t[i].text == text; }

// The index of the bracket closing the one at `open`.
size_t Closing(const Tokens& t, size_t open)
{
    // Only the bracket kind found at open is counted. The token there must be an opening bracket,
    // as anything other than ( or [ is treated as a brace.
    const std::string o = t[open].text;
    const std::string c = o == "(" ? ")" : o == "[" ? "]" : "}";
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i)
    {
        if (t[i].kind != Kind::Mark) continue;
        if (t[i].text == o) ++depth;
        if (t[i].text == c && --depth == 0) return i;
    }
    // With no closing bracket the last token stands in, so that loops running up to the result
    // stay inside the tokens.
    return t.size() - 1;
}

struct Range
{
    size_t begin, end; // tokens [begin, end)
};

// The top-level comma-separated pieces between the bracket at `open` and its closing one.
std::vector<Range> Arguments(const Tokens& t, size_t open)
{
    const size_t close = Closing(t, open);
    std::vector<Range> out;
    size_t start = open + 1;
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i)
    {
        if (t[i].kind != Kind::Mark) continue;
        const std::string& m = t[i].text;
        if (m == "(" || m == "[" || m == "{") ++depth;
        if (m == ")" || m == "]" || m == "}") --depth;
        if (m == "," && depth == 0)
        {
            out.push_back({start, i});
            start = i + 1;
        }
    }
    // Empty brackets give no piece at all, so f() counts as zero arguments; this count is compared
    // with a function's number of parameters.
    if (start < close || !out.empty()) out.push_back({start, close});
    return out;
}

// A lower-case k followed by an upper-case letter, so kTitle is a constant and key is not.
bool IsConstantName(const std::string& w) { return w.size() > 1 && w[0] == 'k' && std::isupper(static_cast<unsigned char>(w[1])); }

// Words that stand before a bracket like a function name. Without this set, catch (const Error& e)
// { would be recorded as a function named catch with the parameter e.
const std::set<std::string> kNotFunctions = {"if", "while", "for", "switch", "catch", "return", "sizeof", "decltype", "static_assert", "alignof", "defined", "throw"};

struct Function
{
    std::string name;
    std::vector<std::string> parameters;
    size_t bodyBegin, bodyEnd; // the braces
};

struct File
{
    std::string path;
    Tokens tokens;
    // Constant name to its texts: one for a plain literal, one per element for an array.
    std::map<std::string, std::vector<std::string>> constants;
    std::vector<Function> functions;
    // Token index of the bracket opening each recognised function's parameters. ForEachSinkCall
    // needs it to tell a definition from a call of the same name.
    std::set<size_t> parameterOpens;
};

void ReadConstants(File& f)
{
    const Tokens& t = f.tokens;
    for (size_t i = 0; i < t.size(); ++i)
    {
        if (t[i].kind != Kind::Word || !IsConstantName(t[i].text)) continue;
        size_t j = i + 1;
        // Steps over an array's size, so kNames[2] = {"a", "b"} is read like kNames = {"a", "b"}
        // and gives a and b.
        if (Is(t, j, "[")) j = Closing(t, j) + 1;
        if (!Is(t, j, "=")) continue;
        ++j;
        // In a comparison such as kTitle == x, the token here is the second = mark, neither a
        // literal nor a brace, so the comparison is not taken for a definition.
        if (j < t.size() && t[j].kind == Kind::Text)
        {
            f.constants[t[i].text] = {t[j].text};
            continue;
        }
        if (!Is(t, j, "{")) continue;
        std::vector<std::string> values;
        bool allTexts = true;
        const size_t close = Closing(t, j);
        for (size_t k = j + 1; k < close; ++k)
        {
            if (t[k].kind == Kind::Text)
                values.push_back(t[k].text);
            else if (!Is(t, k, ","))
                allTexts = false;
        }
        // One element that is not a literal rejects the whole list, so a table of numbers or of
        // nested entries leaves no partial constant behind.
        if (allTexts && !values.empty()) f.constants[t[i].text] = values;
    }
}

// Tells a definition's parameters from a call's arguments by their shape. For (const Item& item,
// int count = 3) the names are item and count; for (a, b) each piece is a single token, so
// declaration becomes false. Empty brackets pass as a declaration without names.
std::vector<std::string> ParameterNames(const Tokens& t, size_t open, bool& declaration)
{
    std::vector<std::string> names;
    declaration = true;
    for (const Range& r : Arguments(t, open))
    {
        // A declared parameter is a type and a name: at least two tokens, a word last (a default value aside).
        size_t end = r.end;
        for (size_t k = r.begin; k < r.end; ++k)
            if (Is(t, k, "=")) end = k;
        if (end - r.begin < 2 || t[end - 1].kind != Kind::Word)
        {
            declaration = false;
            return {};
        }
        names.push_back(t[end - 1].text);
    }
    return names;
}

// A function is a name, a bracketed parameter list, optional qualifiers or a trailing return type,
// and then an opening brace. Prototypes and ordinary calls drop out because no brace follows.
// Starting at token 1 leaves room for the look at the token before the bracket.
void ReadFunctions(File& f)
{
    const Tokens& t = f.tokens;
    for (size_t i = 1; i < t.size(); ++i)
    {
        if (!Is(t, i, "(")) continue;
        size_t nameAt = std::string::npos;
        if (t[i - 1].kind == Kind::Word && !kNotFunctions.count(t[i - 1].text))
            nameAt = i - 1;
        // A lambda kept in a local: auto name = [...](...)
        else if (Is(t, i - 1, "]"))
        {
            size_t open = i - 1;
            // Walks backwards to the [ that matches the capture list's ], counting nested pairs,
            // so that the tokens before it can be checked for auto name =.
            int depth = 0;
            for (size_t k = i - 1; k > 0; --k)
            {
                if (Is(t, k, "]")) ++depth;
                if (Is(t, k, "[") && --depth == 0)
                {
                    open = k;
                    break;
                }
            }
            if (open >= 3 && Is(t, open - 1, "=") && t[open - 2].kind == Kind::Word && Is(t, open - 3, "auto")) nameAt = open - 2;
        }
        if (nameAt == std::string::npos) continue;
        size_t k = Closing(t, i) + 1;
        while (k < t.size() && (Is(t, k, "const") || Is(t, k, "noexcept") || Is(t, k, "override") || Is(t, k, "mutable"))) ++k;
        // A trailing return type can be several tokens long; everything up to the body is skipped,
        // and a semicolon means there is no body.
        if (Is(t, k, "->"))
            while (k < t.size() && !Is(t, k, "{") && !Is(t, k, ";")) ++k;
        if (!Is(t, k, "{")) continue;
        bool declaration = false;
        std::vector<std::string> names = ParameterNames(t, i, declaration);
        if (!declaration) continue;
        f.functions.push_back({t[nameAt].text, std::move(names), k, Closing(t, k)});
        f.parameterOpens.insert(i);
    }
}

// A function by name, arity and the parameter that carries the key, and the
// file whose calls it takes: a helper in a file's anonymous namespace is that
// file's alone, as another file may have a helper of that name that takes no
// key; empty for a function any file may call.
using Sink = std::tuple<std::string, size_t, size_t, std::string>;

class Scanner
{
public:
    // Functions and parameter lists of every file must be known before InferSinks runs, since it
    // looks at calls across all files. The two seeds are the calls that take a key directly, with
    // one argument at index 0 and no file restriction.
    explicit Scanner(std::vector<File> files) : m_Files(std::move(files))
    {
        for (File& f : m_Files)
        {
            ReadConstants(f);
            ReadFunctions(f);
        }
        m_Sinks.insert({"Get", 1, 0, ""});
        m_Sinks.insert({"TextKey", 1, 0, ""});
        InferSinks();
    }

    // Each argument is evaluated in the innermost function around it, where its locals are looked
    // up. Only the file name without its folder is recorded, so files of the same name in
    // different folders count as one.
    Scan Run()
    {
        Scan scan;
        for (const File& f : m_Files)
            ForEachSinkCall(f, 0, f.tokens.size(), [&](Range arg) {
                for (const std::string& key : Values(f, arg, Enclosing(f, arg.begin), 0)) scan.keys[key].insert(fs::path(f.path).filename().string());
            });
        return scan;
    }

private:
    template <typename F>
    void ForEachSinkCall(const File& f, size_t begin, size_t end, F&& found) const
    {
        const Tokens& t = f.tokens;
        // Starts no earlier than token 1 because the name is read from the token before the
        // bracket.
        for (size_t i = std::max<size_t>(begin, 1); i < end; ++i)
        {
            if (!Is(t, i, "(") || t[i - 1].kind != Kind::Word) continue;
            const std::string& name = t[i - 1].text;
            // Get is the localisation's alone.
            if (name == "Get" && !(i >= 3 && Is(t, i - 2, "::") && Is(t, i - 3, "Localization"))) continue;
            // A function's own parameters are no call.
            if (f.parameterOpens.count(i)) continue;
            // Matching on the number of arguments tells overloads apart and also guarantees that
            // args[index] exists, since a sink's index is always below its arity.
            const std::vector<Range> args = Arguments(t, i);
            // Collected first: finding may add sinks.
            std::vector<size_t> indices;
            for (const Sink& s : m_Sinks)
                if (std::get<0>(s) == name && std::get<1>(s) == args.size() && (std::get<3>(s).empty() || std::get<3>(s) == f.path))
                    indices.push_back(std::get<2>(s));
            for (size_t index : indices) found(args[index]);
        }
    }

    // Repeats until a full pass adds nothing. If Show(key) calls Localization::Get(key), Show
    // becomes a sink; Panel(titleKey) calling Show(titleKey) then becomes one too, in the same
    // pass or the next. It ends because there are only finitely many functions and parameters to
    // add.
    void InferSinks()
    {
        for (bool grew = true; grew;)
        {
            grew = false;
            for (const File& f : m_Files)
                for (const Function& fn : f.functions)
                    ForEachSinkCall(f, fn.bodyBegin, fn.bodyEnd, [&](Range arg) {
                        for (size_t x = 0; x < fn.parameters.size(); ++x)
                        {
                            // The name is compared in lower case, so key, labelKey and KEY all
                            // qualify. A parameter without "key" in its name is not followed, even
                            // when it is passed on.
                            std::string lower = fn.parameters[x];
                            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
                            if (lower.find("key") == std::string::npos || !Mentions(f.tokens, arg, fn.parameters[x])) continue;
                            const std::string scope = InAnonymousNamespace(f.tokens, fn.bodyBegin) ? f.path : std::string();
                            // The insertion stands before the || so that it happens even when grew
                            // is already true.
                            grew = m_Sinks.insert({fn.name, fn.parameters.size(), x, scope}).second || grew;
                        }
                    });
        }
    }

    // An unnamed namespace is the word namespace directly followed by a brace; the position counts
    // as inside when it comes before the matching closing brace.
    static bool InAnonymousNamespace(const Tokens& t, size_t at)
    {
        for (size_t i = 0; i + 1 < at; ++i)
            if (Is(t, i, "namespace") && Is(t, i + 1, "{") && at < Closing(t, i + 1)) return true;
        return false;
    }

    // The parameter may be just part of the argument, as in prefix + key. A member of the same
    // name, such as item.key, is something else and does not count.
    static bool Mentions(const Tokens& t, Range r, const std::string& name)
    {
        for (size_t i = r.begin; i < r.end; ++i)
            if (t[i].kind == Kind::Word && t[i].text == name && !(i > r.begin && (Is(t, i - 1, ".") || Is(t, i - 1, "->")))) return true;
        return false;
    }

    // Bodies nest when a lambda is stored in a local; of the bodies holding the token, the one
    // that begins last is the innermost. Null means the token lies outside every recognised body.
    const Function* Enclosing(const File& f, size_t at) const
    {
        const Function* best = nullptr;
        for (const Function& fn : f.functions)
            if (fn.bodyBegin < at && at < fn.bodyEnd && (!best || fn.bodyBegin > best->bodyBegin)) best = &fn;
        return best;
    }

    // A constant of this file, else of its header, else of any file.
    std::vector<std::string> Constant(const File& f, const std::string& name) const
    {
        // The same constant name may have different values in different files, so the nearest
        // definition wins: for Menu.cpp its own, then that of Menu.h in the same folder. Only
        // without either are the values of all files merged, which may report more keys than the
        // code uses.
        if (auto it = f.constants.find(name); it != f.constants.end()) return it->second;
        const fs::path header = fs::path(f.path).replace_extension(".h");
        std::set<std::string> any;
        for (const File& other : m_Files)
            if (auto it = other.constants.find(name); it != other.constants.end())
            {
                if (fs::path(other.path) == header) return it->second;
                any.insert(it->second.begin(), it->second.end());
            }
        return {any.begin(), any.end()};
    }

    // What a piece of an argument can hold; empty when some of it is not known here.
    std::vector<std::string> Values(const File& f, Range r, const Function* in, int depth) const
    {
        // Limits the recursion, as locals assigned from each other would otherwise never end. Run
        // starts at 0, and each step into a local or a returned value adds one.
        if (depth > 4) return {};
        const Tokens& t = f.tokens;
        std::vector<Range> pieces;
        size_t start = r.begin;
        for (size_t i = r.begin; i < r.end; ++i)
            if (Is(t, i, "+"))
            {
                pieces.push_back({start, i});
                start = i + 1;
            }
        pieces.push_back({start, r.end});
        if (pieces.size() == 1) return Alternatives(f, r, in, depth);
        // Builds every combination from left to right: "mode." + kNames, with kNames holding a and
        // b, gives mode.a and mode.b. A piece with no known value empties the whole result, so
        // that no half-built key is reported.
        std::vector<std::string> joined = {""};
        for (const Range& p : pieces)
        {
            const std::vector<std::string> values = Alternatives(f, p, in, depth);
            if (values.empty()) return {};
            std::vector<std::string> next;
            for (const std::string& a : joined)
                for (const std::string& b : values) next.push_back(a + b);
            joined = next;
        }
        return joined;
    }

    // Each literal, constant, local and same-file function result the piece names.
    std::vector<std::string> Alternatives(const File& f, Range r, const Function* in, int depth) const
    {
        const Tokens& t = f.tokens;
        std::vector<std::string> out;
        // A choice's condition is no value.
        for (size_t i = r.begin, nest = 0; i < r.end; ++i)
        {
            // Only a ? outside brackets belongs to this piece's own choice. For wide ? "a" : "b"
            // the start moves past the ?, wide is no longer looked at, and both a and b are
            // collected.
            if (Is(t, i, "(") || Is(t, i, "[")) ++nest;
            if (Is(t, i, ")") || Is(t, i, "]")) --nest;
            if (nest == 0 && Is(t, i, "?"))
            {
                r.begin = i + 1;
                break;
            }
        }
        for (size_t i = r.begin; i < r.end; ++i)
        {
            // What an object's method is given is not what it gives back.
            if (i > r.begin && (Is(t, i - 1, ".") || Is(t, i - 1, "->")) && Is(t, i + 1, "("))
            {
                i = Closing(t, i + 1);
                continue;
            }
            if (t[i].kind == Kind::Text)
            {
                if (!t[i].text.empty()) out.push_back(t[i].text);
                continue;
            }
            // A member and the object it belongs to hold what some other code put there.
            if (t[i].kind != Kind::Word || (i > r.begin && (Is(t, i - 1, ".") || Is(t, i - 1, "->"))) || Is(t, i + 1, ".") || Is(t, i + 1, "->"))
                continue;
            // A parameter of the enclosing function adds nothing here. Its values come from the
            // callers, whose arguments are read at their own calls once InferSinks has made the
            // function a sink.
            const std::string& w = t[i].text;
            if (IsConstantName(w))
            {
                const std::vector<std::string> c = Constant(f, w);
                out.insert(out.end(), c.begin(), c.end());
            }
            else if (Is(t, i + 1, "("))
            {
                // A function of this file that returns texts of its own gives those, whatever it is given.
                std::vector<std::string> returned;
                // The enclosing function itself is left out, so that a recursive call does not
                // evaluate its own returns again.
                for (const Function& fn : f.functions)
                    if (fn.name == w && &fn != in) Append(returned, Returns(f, fn, depth + 1));
                // When the function has no texts of its own, the scan goes on into its arguments,
                // so std::string("a") still gives a.
                if (!returned.empty())
                {
                    Append(out, returned);
                    i = Closing(t, i + 1);
                }
            }
            else if (in && std::find(in->parameters.begin(), in->parameters.end(), w) == in->parameters.end())
                Append(out, LocalValues(f, *in, w, depth + 1));
        }
        return out;
    }

    static void Append(std::vector<std::string>& out, const std::vector<std::string>& more) { out.insert(out.end(), more.begin(), more.end()); }

    // The texts a function returns as they are: literals and constants outside any call.
    std::vector<std::string> Returns(const File& f, const Function& fn, int depth) const
    {
        std::vector<std::string> out;
        const Tokens& t = f.tokens;
        for (size_t i = fn.bodyBegin; i < fn.bodyEnd; ++i)
        {
            if (!Is(t, i, "return")) continue;
            size_t end = i + 1;
            while (end < fn.bodyEnd && !Is(t, end, ";")) ++end;
            for (size_t k = i + 1; k < end; ++k)
            {
                // Jumping to the closing bracket leaves out whatever is passed to a call inside
                // the return statement, as that need not be what is returned.
                if (Is(t, k, "(")) k = Closing(t, k);
                else if (t[k].kind == Kind::Text || (t[k].kind == Kind::Word && IsConstantName(t[k].text)))
                    Append(out, Values(f, {k, k + 1}, &fn, depth));
            }
        }
        return out;
    }

    // The values a local is declared or assigned with in the function; none
    // when it is also appended to (its text is made at run time).
    std::vector<std::string> LocalValues(const File& f, const Function& fn, const std::string& name, int depth) const
    {
        const Tokens& t = f.tokens;
        std::vector<std::string> out;
        // Every assignment in the body counts, whatever its branch or its place relative to the
        // call: key = "a" followed by a conditional key = "b" gives both. An initialiser in
        // brackets or braces counts only after a type-like token, which tells std::string key("a")
        // from a call.
        for (size_t i = fn.bodyBegin; i < fn.bodyEnd; ++i)
        {
            if (t[i].kind != Kind::Word || t[i].text != name || (Is(t, i - 1, ".") || Is(t, i - 1, "->"))) continue;
            // Discards the values already gathered as well, since the assigned text is then only
            // the beginning of the key.
            if (Is(t, i + 1, "+=")) return {};
            if (Is(t, i + 1, "="))
            {
                // The value ends at a semicolon or comma outside brackets, or where a bracket
                // closes that was opened before it, as in if (auto key = Find()).
                size_t end = i + 2;
                int nest = 0;
                for (; end < fn.bodyEnd; ++end)
                {
                    if (Is(t, end, "(") || Is(t, end, "[") || Is(t, end, "{")) ++nest;
                    if (Is(t, end, ")") || Is(t, end, "]") || Is(t, end, "}")) --nest;
                    if (nest == 0 && (Is(t, end, ";") || Is(t, end, ","))) break;
                    if (nest < 0) break;
                }
                Append(out, Values(f, {i + 2, end}, &fn, depth));
            }
            else if ((Is(t, i + 1, "(") || Is(t, i + 1, "{")) && (t[i - 1].kind == Kind::Word || Is(t, i - 1, "*") || Is(t, i - 1, ">")))
                Append(out, Values(f, {i + 2, Closing(t, i + 1)}, &fn, depth));
        }
        return out;
    }

    // Enclosing returns pointers into these files and Alternatives compares such pointers, so the
    // vector must not change once the constructor has filled it.
    std::vector<File> m_Files;
    // Filled in the constructor and only read afterwards; Run relies on it being complete.
    std::set<Sink> m_Sinks;
};

// mkplayerdata lines: "object ID CLASS" starts an object, indented lines are its fields.
struct DataObject
{
    std::string file, id, type;
    // A multimap, because a field can occur several times in one object, as m_Component does for
    // each component of a game object.
    std::multimap<std::string, std::string> fields;
};

std::vector<DataObject> ReadObjects(const std::vector<std::string>& paths)
{
    std::vector<DataObject> out;
    for (const std::string& path : paths)
    {
        std::istringstream in(ReadFile(path));
        std::string line, file;
        while (std::getline(in, line))
        {
            // A # counts as a comment only as the first character after blanks; one inside a value
            // is kept.
            if (const size_t hash = line.find('#'); hash != std::string::npos && line.find_first_not_of(' ') == hash) continue;
            // Applies to all objects that follow until the next such line; their references are
            // built from this name, not from the path being read.
            if (line.rfind("file ", 0) == 0) file = line.substr(5);
            else if (line.rfind("object ", 0) == 0)
            {
                std::istringstream words(line.substr(7));
                DataObject o{file, "", "", {}};
                words >> o.id >> o.type;
                out.push_back(o);
            }
            else if (!out.empty() && line.rfind("  ", 0) == 0)
            {
                // Deeper indentation is ignored, so fields are flat. The name ends at the first
                // space and the rest is the value: "  m_TextValue main menu" gives m_TextValue
                // with main menu. A field without a value gets an empty one.
                const size_t start = line.find_first_not_of(' ');
                const size_t space = line.find(' ', start);
                out.back().fields.emplace(line.substr(start, space - start), space == std::string::npos ? "" : line.substr(space + 1));
            }
        }
    }
    return out;
}

// Returns the first value of a repeated field. A missing field and an empty one look the same to
// the caller.
std::string Field(const DataObject& o, const std::string& name)
{
    auto it = o.fields.find(name);
    return it == o.fields.end() ? std::string() : it->second;
}
} // namespace

Scan ScanCode(const std::string& folder)
{
    std::vector<File> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        files.push_back({entry.path().string(), Tokenize(ReadFile(entry.path().string())), {}, {}, {}});
    }
    // Directory iteration has no specified order; sorting by path gives the same file order on
    // every run.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
    return Scanner(std::move(files)).Run();
}

Scan ScanData(const std::vector<std::string>& paths, const std::string& mappingPrefix, const std::string& specialAction, const std::string& specialKey)
{
    // All paths are read before anything is resolved, since an object may refer to one in another
    // file. The loops below depend on each other in turn: scripts, then owners of components, then
    // localised objects, then the keys.
    const std::vector<DataObject> objects = ReadObjects(paths);
    // Script assets by their reference, and each game object's components.
    std::set<std::string> localizedScripts, textScripts;
    for (const DataObject& o : objects)
        if (o.type == "ScriptAsset")
        {
            const std::string ref = "@" + o.file + ":" + o.id;
            if (Field(o, "m_ClassName") == "LocalizedText") localizedScripts.insert(ref);
            if (Field(o, "m_ClassName") == "Text" && Field(o, "m_Namespace") == "VororEngine.UI") textScripts.insert(ref);
        }
    // A reference as "@file:id", also when it names an object of its own file.
    auto scriptOf = [](const DataObject& o) {
        // A reference without a colon names an object of the same file: in file ui, @12 becomes
        // @ui:12, the form used in the script sets. One that already has a colon is left as it is.
        const std::string s = Field(o, "m_Script");
        return s.find(':') == std::string::npos && !s.empty() ? "@" + o.file + ":" + s.substr(1) : s;
    };
    std::map<std::string, std::string> gameObjectOf; // "file:id" of a component -> "file:id" of its game object
    for (const DataObject& o : objects)
    {
        if (o.type == "GameObject")
            for (auto [it, end] = o.fields.equal_range("m_Component"); it != end; ++it) gameObjectOf[o.file + ":" + it->second.substr(1)] = o.file + ":" + o.id;
        // The link is recorded from either side, the game object's component list or the
        // component's own m_GameObject, so one of them is enough. substr(1) drops the leading @ so
        // that both sides give the same file:id form.
        if (std::string go = Field(o, "m_GameObject"); !go.empty()) gameObjectOf[o.file + ":" + o.id] = o.file + ":" + go.substr(1);
    }
    // Collected in a pass of its own because the label and its LocalizedText are separate
    // components of one game object and may appear in either order.
    std::set<std::string> localizedObjects;
    for (const DataObject& o : objects)
        if (o.type == "ScriptBehaviour" && localizedScripts.count(scriptOf(o))) localizedObjects.insert(gameObjectOf[o.file + ":" + o.id]);
    Scan scan;
    for (const DataObject& o : objects)
    {
        const std::string name = fs::path(o.file).filename().string();
        if (o.type == "ScriptBehaviour" && textScripts.count(scriptOf(o)) && localizedObjects.count(gameObjectOf[o.file + ":" + o.id]))
            scan.keys[Field(o, "m_TextValue")].insert(name);
        // A mode button's label.
        if (std::string key = Field(o, "labelKey"); !key.empty()) scan.keys[key].insert(name);
        // The control mapping's cells name "<action>-<column>"; the prompt shows the action's label key.
        for (const auto& [field, value] : o.fields)
        {
            if (field.find("m_MethodName") == std::string::npos || value != "OnCellClicked") continue;
            // Fields of one call share a prefix, which leads from the method's name to its
            // argument. A cell pad_jump-2 gives the action pad_jump and the short name jump, and
            // so the key mappingPrefix + jump. Only the first underscore splits, and an action
            // without one is used whole. Cells of several columns fall together in the set.
            const std::string prefix = field.substr(0, field.size() - std::string("m_MethodName").size());
            const std::string cell = Field(o, prefix + "m_Arguments.m_StringArgument");
            const std::string action = cell.substr(0, cell.find('-'));
            const size_t underscore = action.find('_');
            const std::string shortName = underscore == std::string::npos ? action : action.substr(underscore + 1);
            scan.keys[shortName == specialAction ? specialKey : mappingPrefix + shortName].insert(name);
        }
    }
    return scan;
}
} // namespace textkeys
