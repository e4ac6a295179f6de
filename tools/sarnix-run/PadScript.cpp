/*
 * Turns the text of a pad script into a list of PadEvents in file order, with frames that never
 * decrease, which lets the run loops walk it with a single index. ParsePadScript splits lines into
 * fields and checks them; parseButtons turns the last field into a record. The first bad line
 * stops the parse, and the events before it stay in the list.
 */
#include "tools/sarnix-run/PadScript.h"

#include <cctype>
#include <sstream>

namespace
{

// The position of a name is its index in a PadRecord, so the order here must match what the
// emulator expects of the 12 bytes.
constexpr const char* kButtonNames[12] = {"A",     "B",    "C",  "X",    "Y",    "Z",
                                          "START", "MODE", "UP", "DOWN", "LEFT", "RIGHT"};

// Works on its own copy of spec so that it can upper-case it. "a+start" sets entries 0 and 6; an
// empty name, as in "A++B", is refused as unknown.
bool parseButtons(std::string spec, PadRecord& record, std::string& error)
{
    // Starts from all released, since an event states everything held and not a change to the
    // previous event.
    record.fill(0);
    if (spec == "-") return true;
    for (char& c : spec)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::stringstream parts(spec);
    std::string name;
    while (std::getline(parts, name, '+'))
    {
        int found = -1;
        for (int i = 0; i < 12; ++i)
        {
            if (name == kButtonNames[i]) found = i;
        }
        if (found < 0)
        {
            error = "unknown button \"" + name + "\"";
            return false;
        }
        record[found] = 1;
    }
    return true;
}

} // namespace

bool ParsePadScript(const std::string& text, std::vector<PadEvent>& events, std::string& error)
{
    events.clear();
    std::stringstream lines(text);
    std::string line;
    int lineNumber = 0;
    int64_t lastFrame = 0;
    while (std::getline(lines, line))
    {
        // Counted before blank and comment lines are skipped, so messages match the line numbers
        // of an editor.
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::stringstream fields(line);
        std::string frameText, padText, buttons, rest;
        if (!(fields >> frameText)) continue;
        auto fail = [&](const std::string& reason)
        {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return false;
        };
        // Exactly three fields are required. Blanks around '+' therefore fail, because "A + B"
        // reads as extra fields.
        if (!(fields >> padText >> buttons) || (fields >> rest))
            return fail("expected <frame> <pad> <buttons>");
        PadEvent event{};
        size_t used = 0;
        try
        {
            event.frame = std::stoll(frameText, &used);
        }
        catch (...)
        {
            used = 0;
        }
        // stoll accepts leading digits, so "12x" gives used = 2 against a length of 3 and is
        // refused. Text that makes it throw, including an overflowing number, arrives here with
        // used = 0.
        if (used != frameText.size() || event.frame < 0) return fail("bad frame \"" + frameText + "\"");
        if (padText != "1" && padText != "2") return fail("the pad must be 1 or 2");
        event.pad = padText[0] - '0';
        // Equal frames are allowed, so both pads can change at the same frame. The order is
        // checked across both pads together.
        if (event.frame < lastFrame) return fail("events must not go back in time");
        std::string buttonError;
        if (!parseButtons(buttons, event.record, buttonError)) return fail(buttonError);
        lastFrame = event.frame;
        events.push_back(event);
    }
    return true;
}
