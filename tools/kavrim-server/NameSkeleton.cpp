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

// The name with its look-alikes mapped and folded, `skeletonFirst` as typed or after a first folding.
std::string Mapped(const std::string& name, bool skeletonFirst)
{
    const USpoofChecker* checker = Checker();
    std::u16string text;
    if (!checker || name.size() > 4096 || !Utf16(name, text)) return name;
    UErrorCode e = U_ZERO_ERROR;
    const UNormalizer2* folded = unorm2_getNFKCCasefoldInstance(&e);
    if (U_FAILURE(e)) return name;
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
    for (size_t i = first; i < end; ++i)
    {
        const UChar32 c = signs[i];
        if (Control(uint32_t(c))) return std::nullopt;
        if (u_isUWhiteSpace(c) && (c != u' ' || signs[i - 1] == u' ')) return std::nullopt;
        if (c > 0xFFFF) kept += char16_t(U16_LEAD(c)), kept += char16_t(U16_TRAIL(c));
        else kept += char16_t(c);
    }
    std::string out;
    if (!Utf8(kept, out)) return std::nullopt;
    return out;
}
} // namespace KavrimServer
