#include "tools/kavrim-server/NameSkeleton.h"

#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <memory>
#include <mutex>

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
} // namespace

std::string NameSkeleton(const std::string& name)
{
    // One checker for all threads: its skeletons are read only once it is made.
    static std::once_flag made;
    static std::unique_ptr<USpoofChecker, SpoofCheckerClose> checker;
    std::call_once(made, [] {
        UErrorCode e = U_ZERO_ERROR;
        checker.reset(uspoof_open(&e));
        if (U_FAILURE(e)) checker.reset();
    });
    if (!checker || name.size() > 4096) return name;
    UErrorCode e = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8(nullptr, 0, &units, name.data(), int32_t(name.size()), &e);
    if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return name;
    std::u16string text(size_t(units), u'\0');
    e = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), units, nullptr, name.data(), int32_t(name.size()), &e);
    if (U_FAILURE(e)) return name;
    e = U_ZERO_ERROR;
    const UNormalizer2* folded = unorm2_getNFKCCasefoldInstance(&e);
    if (U_FAILURE(e)) return name;
    // Folded again after: a look-alike's sign may be a capital.
    if (!Normalised(folded, text) || !Skeleton(checker.get(), text) || !Normalised(folded, text)) return name;
    std::string out(text.size() * 3 + 4, '\0');
    int32_t bytes = 0;
    u_strToUTF8(out.data(), int32_t(out.size()), &bytes, text.data(), int32_t(text.size()), &e);
    if (U_FAILURE(e)) return name;
    out.resize(size_t(bytes));
    return out;
}
} // namespace KavrimServer
