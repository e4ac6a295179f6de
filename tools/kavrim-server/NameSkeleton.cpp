#include "tools/kavrim-server/NameSkeleton.h"

#include "tools/kavrim-server/AddressLog.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <memory>
#include <mutex>
#include <vector>

namespace KavrimServer
{
namespace
{
struct SpoofCheckerClose
{
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// The text normalised by `form`; false on an error of ICU's.
bool Normalised(const UNormalizer2* form, std::u16string& text)
{
    UErrorCode e = U_ZERO_ERROR;
    std::u16string out(text.size() * 3 + 16, u'\0');
    int32_t n = unorm2_normalize(form, text.data(), int32_t(text.size()), out.data(), int32_t(out.size()), &e);
    if (e == U_BUFFER_OVERFLOW_ERROR)
    {
        e = U_ZERO_ERROR;
        out.resize(size_t(n));
        n = unorm2_normalize(form, text.data(), int32_t(text.size()), out.data(), int32_t(out.size()), &e);
    }
    if (U_FAILURE(e)) return false;
    out.resize(size_t(n));
    text.swap(out);
    return true;
}

// The text's look-alikes mapped to the signs they are taken for (UTS #39's skeleton).
bool Skeleton(const USpoofChecker* checker, std::u16string& text)
{
    UErrorCode e = U_ZERO_ERROR;
    std::u16string out(text.size() * 4 + 16, u'\0');
    int32_t n = uspoof_getSkeleton(checker, 0, text.data(), int32_t(text.size()), out.data(), int32_t(out.size()), &e);
    if (e == U_BUFFER_OVERFLOW_ERROR)
    {
        e = U_ZERO_ERROR;
        out.resize(size_t(n));
        n = uspoof_getSkeleton(checker, 0, text.data(), int32_t(text.size()), out.data(), int32_t(out.size()), &e);
    }
    if (U_FAILURE(e)) return false;
    out.resize(size_t(n));
    text.swap(out);
    return true;
}

const USpoofChecker* Checker()
{
    // One checker for all threads: its skeletons are read only once it is made.
    static std::once_flag made;
    static std::unique_ptr<USpoofChecker, SpoofCheckerClose> checker;
    std::call_once(made, [] {
        UErrorCode e = U_ZERO_ERROR;
        checker.reset(uspoof_open(&e));
        if (U_FAILURE(e)) checker.reset();
    });
    return checker.get();
}

// A sign that draws nothing or is not drawn at all, wherever it stands:
// the default-ignorable ones (the grapheme joiner, variation selectors,
// Hangul fillers, tags), the blank braille pattern and the null notehead.
bool Invisible(UChar32 c)
{
    constexpr UChar32 kBlankBraille = 0x2800, kNullNotehead = 0x1D159;
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || c == kBlankBraille || c == kNullNotehead;
}

// A sign a person sees: a letter, digit, punctuation or symbol that draws
// something. A mark alone is seen only on a sign before it.
bool Visible(UChar32 c)
{
    const int32_t seen = U_GC_L_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
    return (U_GET_GC_MASK(c) & seen) != 0 && !Invisible(c);
}

// The name as UTF-16; false when it is no UTF-8 ICU reads.
bool Utf16(const std::string& name, std::u16string& text)
{
    UErrorCode e = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8(nullptr, 0, &units, name.data(), int32_t(name.size()), &e);
    if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return false;
    text.assign(size_t(units), u'\0');
    e = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), units, nullptr, name.data(), int32_t(name.size()), &e);
    return U_SUCCESS(e);
}

bool Utf8(const std::u16string& text, std::string& out)
{
    UErrorCode e = U_ZERO_ERROR;
    out.assign(text.size() * 3 + 4, '\0');
    int32_t bytes = 0;
    u_strToUTF8(out.data(), int32_t(out.size()), &bytes, text.data(), int32_t(text.size()), &e);
    if (U_FAILURE(e)) return false;
    out.resize(size_t(bytes));
    return true;
}

void Append(std::u16string& text, UChar32 c)
{
    if (c > 0xFFFF) text += char16_t(U16_LEAD(c)), text += char16_t(U16_TRAIL(c));
    else text += char16_t(c);
}

// A small letter without a dot whose capital is taken for a small letter
// reads as that capital does: the palochka's small form is the stroke of
// its capital, which reads as an l, where the data maps the small one to the
// dotless i's prototype (an i). An i, which bears its dot, is left.
bool ReadAsCapitals(const USpoofChecker* checker, std::u16string& text)
{
    std::u16string out;
    for (int32_t at = 0; at < int32_t(text.size());)
    {
        UChar32 c;
        U16_NEXT(text.data(), at, int32_t(text.size()), c);
        const UChar32 capital = u_toupper(c);
        if (u_islower(c) && !u_hasBinaryProperty(c, UCHAR_SOFT_DOTTED) && capital != c)
        {
            std::u16string looks;
            Append(looks, capital);
            if (!Skeleton(checker, looks)) return false;
            UChar32 first;
            int32_t end = 0;
            U16_NEXT(looks.data(), end, int32_t(looks.size()), first);
            if (end == int32_t(looks.size()) && u_islower(first)) c = capital;
        }
        Append(out, c);
    }
    text.swap(out);
    return true;
}

// The name with its look-alikes mapped and folded, `skeletonFirst` as typed or after a first folding.
std::string Mapped(const std::string& name, bool skeletonFirst)
{
    const USpoofChecker* checker = Checker();
    std::u16string text;
    if (!checker || name.size() > 4096 || !Utf16(name, text)) return name;
    UErrorCode e = U_ZERO_ERROR;
    const UNormalizer2* folded = unorm2_getNFKCCasefoldInstance(&e);
    if (U_FAILURE(e)) return name;
    if (skeletonFirst && !ReadAsCapitals(checker, text)) return name;
    // Folded again after: a look-alike's sign may be a capital.
    if (skeletonFirst && (!Skeleton(checker, text) || !Normalised(folded, text))) return name;
    if (!skeletonFirst && !Normalised(folded, text)) return name;
    if (!Skeleton(checker, text) || !Normalised(folded, text)) return name;
    std::string out;
    return Utf8(text, out) ? out : name;
}

} // namespace

std::string NameSkeleton(const std::string& name) { return Mapped(name, false); }

std::string NameLook(const std::string& name) { return Mapped(name, true); }

std::optional<std::string> PlayerName(const std::string& typed)
{
    std::u16string text;
    if (typed.size() > 4096 || !Utf16(typed, text)) return std::nullopt;
    std::vector<UChar32> signs;
    for (int32_t at = 0; at < int32_t(text.size());)
    {
        UChar32 c;
        U16_NEXT(text.data(), at, int32_t(text.size()), c);
        signs.push_back(c);
    }
    size_t first = 0, end = signs.size();
    while (first < end && u_isUWhiteSpace(signs[first])) ++first;
    while (end > first && u_isUWhiteSpace(signs[end - 1])) --end;
    if (first == end) return std::nullopt;
    std::u16string kept;
    bool visible = false;
    for (size_t i = first; i < end; ++i)
    {
        const UChar32 c = signs[i];
        // A presentation selector right after an emoji (as phones' keyboards
        // write a heart, U+2764 U+FE0F) only chooses how that emoji is drawn; its skeleton drops it.
        const bool presentation = (c == 0xFE0E || c == 0xFE0F) && i > first && u_hasBinaryProperty(signs[i - 1], UCHAR_EXTENDED_PICTOGRAPHIC);
        if (Control(uint32_t(c)) || (Invisible(c) && !presentation)) return std::nullopt;
        if (u_isUWhiteSpace(c) && (c != u' ' || signs[i - 1] == u' ')) return std::nullopt;
        visible = visible || Visible(c);
        Append(kept, c);
    }
    // A name of marks on nothing is read as no name.
    if (!visible) return std::nullopt;
    // Kept composed, so that a name typed decomposed is the name stored.
    UErrorCode e = U_ZERO_ERROR;
    const UNormalizer2* composed = unorm2_getNFCInstance(&e);
    std::string out;
    if (U_FAILURE(e) || !Normalised(composed, kept) || !Utf8(kept, out)) return std::nullopt;
    return out;
}
} // namespace KavrimServer
