// What a player's name reads as: two names of one skeleton a person takes
// for each other ("Alice", "Аlice" with a Cyrillic А, "Ａlice" of fullwidth
// letters, "ALICE"). The name compatibility-normalised and case-folded
// (NFKC_Casefold, which also drops the invisible signs), then its look-alikes
// mapped to the signs they are taken for, as Unicode's security mechanisms
// give them (ICU's confusables data), and folded again (a look-alike's sign
// may be a capital). Only compared, never shown: a name is shown as typed.
#pragma once

#include <string>

namespace KavrimServer
{
// The skeleton of a UTF-8 name; the name itself when it is no UTF-8 ICU reads.
std::string NameSkeleton(const std::string& name);
} // namespace KavrimServer
