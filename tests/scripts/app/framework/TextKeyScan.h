// The text keys the app's sources ask the localisation for, found by reading
// the sources themselves, so that a key added to the code or the data
// without a text in the table shows up in the table's test.
//
// Code: every call of Localization::Get, and of the functions that hand a
// parameter named like a key on to it (found by the same reading, to any
// depth), contributes the keys its argument can hold: string literals, text
// constants (k... = "..."; an array contributes each element), the constants
// a function of the same file returns, the values a local of the calling
// function is given, and concatenations of these. A key that reaches the
// localisation some way the reading cannot follow (a field, a callback) is
// marked at its origin with TextKey (Localization.h).
//
// Data: the layout text of every label that carries a LocalizedText, every
// mode button's label key, and the control mapping's label key of every pad
// action its cells name.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace textkeys
{
struct Scan
{
    std::map<std::string, std::set<std::string>> keys; // key -> the files that ask for it
};

// Reads every .h and .cpp under the folder.
Scan ScanCode(const std::string& folder);
// Reads the player data description files; the control mapping makes its
// label keys as the prefix and the action's short name, or the special key
// for the special action.
Scan ScanData(const std::vector<std::string>& files, const std::string& mappingPrefix, const std::string& specialAction, const std::string& specialKey);
} // namespace textkeys
