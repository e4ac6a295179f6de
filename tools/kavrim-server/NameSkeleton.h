// What a player's name reads as: two names of one skeleton a person takes
// for each other ("Alice", "Аlice" with a Cyrillic А, "Ａlice" of fullwidth
// letters, "ALICE"). The name compatibility-normalised and case-folded
// (NFKC_Casefold, which also drops the invisible signs), then its look-alikes
// mapped to the signs they are taken for, as Unicode's security mechanisms
// give them (ICU's confusables data), and folded again (a look-alike's sign
// may be a capital). Only compared, never shown: a name is shown as typed.
#pragma once

#include <optional>
#include <string>

namespace KavrimServer
{
// The skeleton of a UTF-8 name; the name itself when it is no UTF-8 ICU reads.
std::string NameSkeleton(const std::string& name);
// The same with the look-alikes mapped before the folding too, as the name
// is typed: a capital I reads as an l before it folds to an i ("AIice" and
// "Alice"). Two names read alike when either of these is the same.
std::string NameLook(const std::string& name);

// The one rule for a name a player is shown by, at every way in: white space
// at both ends trimmed; none inside but single spaces between words; no
// control, format sign (bidi marks, joiners, soft hyphens), line or
// paragraph separator, nor any sign that draws nothing (the default-ignorable
// ones, blank patterns); some sign a person sees. The
// name as kept (composed), or none when it breaks the rule (empty, no UTF-8).
std::optional<std::string> PlayerName(const std::string& typed);
} // namespace KavrimServer
