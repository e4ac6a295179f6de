// The README and docs/ against the tree: a command line the README shows runs
// a script of the tree or a program the build makes (or cmake and ctest with
// options and tests the build defines), and every option it passes is one the
// script or the program's --help names; every path a document names exists,
// build products in the build folder that runs this test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
namespace docs_tests
{
namespace fs = std::filesystem;

// Both roots are macros the build must define: paths in the tree resolve against kSource, build
// products against kBuild.
const fs::path kSource = VR_DOCS_SOURCE_DIR;
const fs::path kBuild = VR_DOCS_BINARY_DIR;

// The build folders the documents name; their products are looked up in this build.
const char* const kBuildPrefixes[] = {"build-test/", "build/"};

// compare clamps the count to the text's length, so a text shorter than the prefix is unequal and
// does not throw.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The part after a build folder's prefix, or "" when `path` names no build product.
std::string BuildProduct(const std::string& path)
{
    // Either prefix leads to the same build: "build/tools/x" and "build-test/tools/x" both give
    // "tools/x". A bare "build/" gives "" and so counts as no product.
    for (const char* prefix : kBuildPrefixes)
        if (StartsWith(path, prefix)) return path.substr(std::string(prefix).size());
    return "";
}

// Whether `text` holds `option` as a whole word ("--data" is not in "--database").
bool NamesOption(const std::string& text, const std::string& option)
{
    // Goes on after a rejected hit, since a longer option may come before the one sought: in
    // "--database --data" the first hit fails and the second counts.
    for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1))
    {
        const size_t end = at + option.size();
        // '-' and '_' belong to a word as letters do, so "--data" is not found in "--data-dir".
        // The cast is needed because isalnum is undefined for negative char values.
        const bool wordEnds = end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-' || text[end] == '_');
        const bool wordStarts = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-' || text[at - 1] == '_');
        if (wordStarts && wordEnds) return true;
    }
    return false;
}

// Splits at whitespace alone; quotes mean nothing here, so a quoted argument with a space becomes
// two words.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

struct CommandLine
{
    // Counted from 1; for a command continued over several lines, the line it starts on.
    int line;
    std::vector<std::string> words;
};

// The lines of the fenced code blocks: continued lines joined, comments dropped.
std::vector<CommandLine> CodeBlockLines(const std::string& document)
{
    std::vector<CommandLine> lines;
    std::istringstream in(document);
    bool inBlock = false;
    std::string pending;
    int number = 0, first = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++number;
        // A fence toggles the state whatever follows the backticks ("```sh" too), but it has to
        // start in the first column.
        if (StartsWith(line, "```"))
        {
            inBlock = !inBlock;
            continue;
        }
        if (!inBlock) continue;
        // `pending` is empty just at the start of a command, so continuation lines do not move the
        // reported number.
        if (pending.empty()) first = number;
        const size_t comment = line.find('#');
        // As in a shell, '#' starts a comment at the line's start or after whitespace, so "a#b"
        // stays whole. The comment goes before the backslash test, so a backslash that ends a
        // comment does not continue the line.
        if (comment != std::string::npos && (comment == 0 || std::isspace(static_cast<unsigned char>(line[comment - 1])))) line.erase(comment);
        const bool continued = !line.empty() && line.back() == '\\';
        if (continued) line.pop_back();
        // The space keeps the last word of one line apart from the first of the next, and makes
        // `pending` non-empty even after a line holding just a backslash.
        pending += line + " ";
        if (continued) continue;
        // Blank lines and lines with nothing but a comment have no words and give no command, so a
        // CommandLine has at least one word.
        if (!Words(pending).empty()) lines.push_back({first, Words(pending)});
        pending.clear();
    }
    return lines;
}

// One text to search for setting names; the order in which the files are joined does not matter
// for that. The cmake folder is read without its subfolders and must exist, or the iterator
// throws.
std::string CMakeSources()
{
    std::string all = testsupport::readText((kSource / "CMakeLists.txt").string());
    for (const auto& entry : fs::directory_iterator(kSource / "cmake")) all += testsupport::readText(entry.path().string());
    return all;
}

// The test names and labels the tests' CMake files give (scene tests through
// their helpers too).
struct RegisteredTests
{
    std::set<std::string> names, labels;
};

RegisteredTests ReadRegisteredTests()
{
    RegisteredTests found;
    // `test` is not anchored at the front, so any helper whose name ends in "_scene_test" matches
    // as well; "add_test(NAME foo" and "vr_test(foo" both give "foo". `labels` takes lower-case
    // words up to the first other character, such as a bracket or line end: "LABELS long slow)"
    // gives "long" and "slow".
    const std::regex test(R"((?:vr_test|add_test|_scene_test)\(\s*(?:NAME\s+)?([A-Za-z0-9_]+))"), labels(R"(LABELS\s+([a-z ]+))");
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "tests"))
    {
        if (entry.path().filename() != "CMakeLists.txt") continue;
        // Kept in a variable because the regex iterators point into it while they run.
        const std::string text = testsupport::readText(entry.path().string());
        for (std::sregex_iterator m(text.begin(), text.end(), test), end; m != end; ++m) found.names.insert((*m)[1]);
        for (std::sregex_iterator m(text.begin(), text.end(), labels), end; m != end; ++m)
            for (const std::string& label : Words((*m)[1])) found.labels.insert(label);
    }
    return found;
}

// Collects problems as text instead of failing at the first, so one run shows all of a document's
// faults. The problem list starts afresh with each public call, while the help texts, CMake text
// and test names are kept for the checker's lifetime.
class Checker
{
public:
    std::vector<std::string> CommandProblems(const std::string& document)
    {
        problems_.clear();
        for (const CommandLine& c : CodeBlockLines(document)) CheckCommand(c);
        return problems_;
    }

    std::vector<std::string> PathProblems(const std::string& document)
    {
        problems_.clear();
        // Names at the root of the tree. A word counts as a tree path when its first folder is one
        // of these. Names starting with "build" are left out, as build products are recognised by
        // their prefix.
        std::set<std::string> tops;
        for (const auto& entry : fs::directory_iterator(kSource))
            if (!StartsWith(entry.path().filename().string(), "build")) tops.insert(entry.path().filename().string());
        std::istringstream in(document);
        int number = 0;
        for (std::string line; std::getline(in, line);)
        {
            ++number;
            // Markdown and sentence punctuation become spaces, so "[notes](docs/a.md)" yields the
            // words "notes" and "docs/a.md".
            for (char& c : line)
                if (std::string("`()[],;\"'|").find(c) != std::string::npos) c = ' ';
            // A copy, because the full stops and colons that end a sentence are trimmed from it:
            // "docs/a.md." is looked up as "docs/a.md".
            for (std::string word : Words(line))
            {
                while (!word.empty() && std::string(".:").find(word.back()) != std::string::npos) word.pop_back();
                CheckPath(number, word, tops);
            }
        }
        return problems_;
    }

private:
    void Problem(int line, const std::string& text) { problems_.push_back("line " + std::to_string(line) + ": " + text); }

    void CheckPath(int line, const std::string& word, const std::set<std::string>& tops)
    {
        // Words without a slash are not taken for paths. Those starting outside the tree, such as
        // "/tmp/x" (first part "") or "~/x", drop out at the test of `tops`.
        const size_t slash = word.find('/');
        if (slash == std::string::npos) return;
        const std::string product = BuildProduct(word);
        if (product.empty() && !tops.count(word.substr(0, slash))) return;
        // A placeholder (`Runtime/<Module>/`, `fragments/*.txt.in`) leaves the folders before it to check.
        std::string path = product.empty() ? word : product;
        // Cuts back to the last slash before the placeholder: "Runtime/<Module>/" becomes
        // "Runtime/". With no slash before it, rfind gives npos, npos + 1 wraps to 0 and the whole
        // path is erased, which leaves nothing to check.
        const size_t placeholder = path.find_first_of("<*{$…");
        if (placeholder != std::string::npos) path.erase(path.rfind('/', placeholder) + 1);
        if (path.empty()) return;
        const fs::path where = (product.empty() ? kSource : kBuild) / path;
        if (!fs::exists(where)) Problem(line, word + " is not " + (product.empty() ? "in the tree" : "in the build folder") + " (" + where.string() + ")");
    }

    // Picks the check by the command's first word after any environment settings. In "HOME=/tmp/x
    // nowhere --help" that word is "nowhere", which fits no branch and is reported.
    void CheckCommand(const CommandLine& c)
    {
        size_t first = 0;
        // NAME=value words set the environment.
        while (first < c.words.size() && std::regex_match(c.words[first], std::regex("[A-Za-z_][A-Za-z0-9_]*=.*"))) ++first;
        // A line that just sets variables runs no program.
        if (first == c.words.size()) return;
        const std::string program = c.words[first];
        const std::vector<std::string> args(c.words.begin() + long(first) + 1, c.words.end());
        if (program == "cmake")
            CheckCMake(c.line, args);
        else if (program == "ctest")
            CheckCTest(c.line, args);
        else if (!BuildProduct(program).empty())
            CheckOptions(c.line, program, args, BuiltHelp(c.line, program));
        else if (StartsWith(program, "scripts/") || StartsWith(program, ".ci/"))
            CheckOptions(c.line, program, args, Script(c.line, program));
        else
            Problem(c.line, program + " is neither a script of the tree nor a program the build makes");
    }

    void CheckOptions(int line, const std::string& program, const std::vector<std::string>& args, const std::string& named)
    {
        // Without a text there is nothing to compare with. A program that is missing or cannot run
        // thus gives one problem, from Script or BuiltHelp, and not another for each of its
        // options.
        if (named.empty()) return;
        for (const std::string& arg : args)
        {
            // Values, single-dash options and the bare "--" separator are passed over.
            if (!StartsWith(arg, "--") || arg == "--") continue;
            // "--frames=5" is looked up as "--frames"; without '=' find gives npos and substr
            // keeps the whole word.
            const std::string option = arg.substr(0, arg.find('='));
            if (!NamesOption(named, option)) Problem(line, program + " does not name " + option);
        }
    }

    // The script's text, "" (with a problem) when it is not an executable of the tree.
    std::string Script(int line, const std::string& program)
    {
        // The documents call scripts directly, without naming an interpreter, so being readable is
        // not enough: the file needs its execute permission.
        const fs::path path = kSource / program;
        if (!fs::is_regular_file(path) || ::access(path.c_str(), X_OK) != 0)
        {
            Problem(line, program + " is not an executable script of the tree");
            return "";
        }
        return testsupport::readText(path.string());
    }

    // What the built program's --help prints, "" (with a problem) when it cannot say.
    std::string BuiltHelp(int line, const std::string& program)
    {
        const fs::path path = kBuild / BuildProduct(program);
        // Each program is run at most once per checker, however many commands use it.
        if (auto known = help_.find(path.string()); known != help_.end()) return known->second;
        // The entry is made before the checks, so a failure is remembered as "" and reported at
        // the first use. The reference stays valid because map elements do not move.
        std::string& text = help_[path.string()];
        if (!fs::is_regular_file(path) || ::access(path.c_str(), X_OK) != 0)
        {
            Problem(line, program + " is not built (" + path.string() + ")");
            return text;
        }
        // Declared before the process that writes to it, so it is destroyed after that process
        // object.
        testsupport::TempFile output("docs-help-" + path.filename().string());
        testsupport::Process run(path.string(), {"--help"}, output.path());
        // A safety net only: --help answers at once.
        const int status = run.wait(60);
        if (status != 0)
            Problem(line, program + " --help ended with status " + std::to_string(status) + ": " + run.output());
        else
            text = run.output();
        return text;
    }

    void CheckCMake(int line, const std::vector<std::string>& args)
    {
        // Read at the first cmake command and reused afterwards.
        if (cmake_.empty()) cmake_ = CMakeSources();
        for (const std::string& arg : args)
        {
            if (!StartsWith(arg, "-D")) continue;
            // Takes the name between "-D" and the first '=' or ':'. In "-DVR_WERROR:BOOL=ON" the
            // colon is at 11, so 9 characters from position 2 give "VR_WERROR". Without either
            // sign the count is huge and substr stops at the end.
            const std::string name = arg.substr(2, arg.find_first_of("=:") - 2);
            // CMAKE_ settings are CMake's own and need not appear in the tree's files. Others pass
            // when the CMake text holds the name as a whole word.
            if (!StartsWith(name, "CMAKE_") && !NamesOption(cmake_, name)) Problem(line, "the build has no setting " + name);
        }
    }

    void CheckCTest(int line, const std::vector<std::string>& args)
    {
        if (tests_.names.empty()) tests_ = ReadRegisteredTests();
        // Looks at an option together with the word after it, so the bound is i + 1; written this
        // way it also holds for an empty list, where size() - 1 would wrap.
        for (size_t i = 0; i + 1 < args.size(); ++i)
        {
            const std::string& value = args[i + 1];
            // ctest reads -R as a regular expression, but here the value has to be a complete test
            // name. One with '<' is a placeholder for the reader to fill in.
            if (args[i] == "-R" && !tests_.names.count(value) && value.find('<') == std::string::npos)
                Problem(line, "no test is named " + value);
            if (args[i] == "-L" && !tests_.labels.count(value)) Problem(line, "no test has the label " + value);
        }
    }

    std::vector<std::string> problems_;
    // Keyed by the path in kBuild, so the "build/" and "build-test/" spellings of a program share
    // an entry.
    std::map<std::string, std::string> help_;
    std::string cmake_;
    RegisteredTests tests_;
};

// Gives "" for no problems, so comparing with "" prints the full list when a test fails.
std::string Joined(const std::vector<std::string>& problems)
{
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    return all;
}

TEST(Documents, TheReadmesCommandLinesRunWhatTheTreeAndTheBuildHold)
{
    const std::string readme = testsupport::readText((kSource / "README.md").string());
    // An empty README, or one whose code blocks are not recognised, would have no problems and
    // pass; these two checks prevent that.
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(CodeBlockLines(readme).empty());
    Checker checker;
    EXPECT_EQ(Joined(checker.CommandProblems(readme)), "");
}

// After scripts/run every command the README runs from the build folder
// finds its program: scripts/run builds each program the README names there.
TEST(Documents, ScriptsRunBuildsEveryProgramTheReadmeRuns)
{
    const std::string readme = testsupport::readText((kSource / "README.md").string());
    // The app's build: the tools' list and the line that builds the app's targets with it.
    std::istringstream script(testsupport::readText((kSource / "scripts/run").string()));
    // Keeps just the lines of the script that decide what is built, so a program mentioned
    // elsewhere in it does not count. The tools' list has to stand on one line to be seen whole.
    std::string run;
    for (std::string line; std::getline(script, line);)
        if (StartsWith(line, "tools=(") || line.find("--target voror-player") != std::string::npos) run += line + "\n";
    // Shows that the list is really passed on; otherwise a name in it would prove nothing about
    // the build.
    ASSERT_NE(run.find("\"${tools[@]}\""), std::string::npos) << run;
    // A set, as the README may run the same tool several times. "build-test/tools/x/y" is stored
    // as "y".
    std::set<std::string> programs;
    for (const CommandLine& c : CodeBlockLines(readme))
        for (const std::string& word : c.words)
            if (StartsWith(BuildProduct(word), "tools/")) programs.insert(fs::path(word).filename().string());
    // Guards against a search that finds few or no tools, which would let the loop below pass with
    // little to check.
    ASSERT_GE(programs.size(), 10u) << "the README's tools";
    for (const std::string& program : programs) EXPECT_TRUE(NamesOption(run, program)) << "scripts/run does not build " << program;
}

TEST(Documents, ThePathsTheReadmeAndTheDocsNameExist)
{
    // The README and the .md files directly in docs/; subfolders are not searched.
    std::vector<fs::path> documents{kSource / "README.md"};
    for (const auto& entry : fs::directory_iterator(kSource / "docs"))
        if (entry.path().extension() == ".md") documents.push_back(entry.path());
    Checker checker;
    for (const fs::path& document : documents)
        EXPECT_EQ(Joined(checker.PathProblems(testsupport::readText(document.string()))), "") << document;
}

// The checks themselves: each fault below is one a document could carry.
TEST(Documents, TheChecksFindWhatIsWrong)
{
    // Each text goes through both checks with the number of problems expected from each. The cases
    // without problems rely on the real tree and build: their tools must be built, and their
    // paths, test name and label must exist.
    const struct
    {
        const char* text;
        // Counted apart because one fault can show in both: a missing tool is a command that
        // cannot run and also a path that does not exist.
        size_t commandProblems, pathProblems;
    } cases[] = {
        {"```sh\nbuild-test/tools/voror-player/voror-player --data build-test/AppData \\\n  --headless --frames 5\n```\n", 0, 0},
        {"```sh\nbuild-test/tools/voror-player/voror-player --no-such-option\n```\n", 1, 0},
        {"```sh\nbuild-test/tools/kavrim-server/kavrim-server --data x --database y\n```\n", 0, 0},
        {"```sh\nbuild-test/tools/no-such-tool/no-such-tool\n```\n", 1, 1},
        {"```\nscripts/run --emulator x   # --not-checked-in-a-comment\n```\n", 0, 0},
        {"```\nscripts/run --no-such-option\n```\n", 1, 0},
        {"```\nHOME=/tmp/x nowhere --help\n```\n", 1, 0},
        {"```\ncmake -S . -B build -DVR_WERROR=ON -DCMAKE_BUILD_TYPE=Release\n```\n", 0, 0},
        {"```\ncmake -S . -B build -DVR_NO_SUCH_SETTING=ON\n```\n", 1, 0},
        {"```\nctest --test-dir build -R docs_readme_test -L long\n```\n", 0, 0},
        {"```\nctest --test-dir build -R no_such_test -L no-such-label\n```\n", 2, 0},
        {"The player (tools/voror-player) and `Runtime/<Module>/`, `~/.config/x/y`, `voror3d/`.\n", 0, 0},
        {"See `tools/no-such-tool/README.md`.\n", 0, 1},
        {"Data in build-test/no-such-product/Data, and docs/no-such-note.md.\n", 0, 2},
    };
    Checker checker;
    for (const auto& c : cases)
    {
        // The streamed text is evaluated just on failure, so the second CommandProblems call does
        // not run for a passing case.
        EXPECT_EQ(checker.CommandProblems(c.text).size(), c.commandProblems) << c.text << Joined(checker.CommandProblems(c.text));
        EXPECT_EQ(checker.PathProblems(c.text).size(), c.pathProblems) << c.text << Joined(checker.PathProblems(c.text));
    }
}
} // namespace docs_tests
} // namespace
