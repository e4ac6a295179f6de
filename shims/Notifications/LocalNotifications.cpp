/*
 * Keeps a list of scheduled notifications in memory, works out which have fallen due, moves
 * repeating ones to their next date, and converts the list to bytes and back. Schedule numbers and
 * appends an entry; TakeDue copies the due ones out, then re-arms or erases each; DropMissed runs
 * the same pass and keeps just the count. Serialize and Parse walk the same fields in the same
 * order, so a change to one needs the matching change in the other. Parse fills local variables
 * and touches the object's state after the last check has passed.
 */
#include "shims/Notifications/LocalNotifications.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace notifications
{
PlatformValue::PlatformValue() = default;
PlatformValue::PlatformValue(const PlatformValue&) = default;
PlatformValue::PlatformValue(PlatformValue&&) noexcept = default;
PlatformValue& PlatformValue::operator=(const PlatformValue&) = default;
PlatformValue& PlatformValue::operator=(PlatformValue&&) noexcept = default;
PlatformValue::~PlatformValue() = default;

PlatformValue PlatformValue::String(std::string_view text)
{
    PlatformValue v;
    v.kind = Kind::String;
    v.text = text;
    return v;
}

// Shares the text field with strings. The view's length is kept, so zero bytes inside survive, and
// the kind stops data from equalling a string of the same bytes.
PlatformValue PlatformValue::Data(std::string_view bytes)
{
    PlatformValue v;
    v.kind = Kind::Data;
    v.text = bytes;
    return v;
}

PlatformValue PlatformValue::Date(double seconds)
{
    PlatformValue v;
    v.kind = Kind::Date;
    v.real = seconds;
    return v;
}

namespace
{
// The half that the type code does not use stays 0: equality compares both, and a stored number is
// read back with its unused half at the default.
PlatformValue Number(char type, int64_t integer, double real)
{
    PlatformValue v;
    v.kind = PlatformValue::Kind::Number;
    v.type = type;
    v.integer = integer;
    v.real = real;
    return v;
}
} // namespace

PlatformValue PlatformValue::Boolean(bool value) { return Number('c', value ? 1 : 0, 0); }
PlatformValue PlatformValue::Int32(int32_t value) { return Number('i', value, 0); }
PlatformValue PlatformValue::Int64(int64_t value) { return Number('q', value, 0); }
PlatformValue PlatformValue::Single(float value) { return Number('f', 0, value); }
PlatformValue PlatformValue::Double(double value) { return Number('d', 0, value); }

PlatformValue PlatformValue::NewArray()
{
    PlatformValue v;
    v.kind = Kind::Array;
    return v;
}

PlatformValue PlatformValue::NewDictionary()
{
    PlatformValue v;
    v.kind = Kind::Dictionary;
    return v;
}

// Scans in insertion order; a data key with the same bytes does not match. The pointer leads into
// entries, so a later Set that appends may leave it dangling.
const PlatformValue* PlatformValue::Find(std::string_view key) const
{
    for (const auto& [k, v] : entries)
        if (k.kind == Kind::String && k.text == key)
            return &v;
    return nullptr;
}

// Keys match by full equality, type code included: Int32(1) and Int64(1) make two entries. A
// replaced value keeps its key's place in the order.
void PlatformValue::Set(PlatformValue key, PlatformValue value)
{
    for (auto& [k, v] : entries)
        if (k == key)
        {
            v = std::move(value);
            return;
        }
    entries.emplace_back(std::move(key), std::move(value));
}

// Floating values lose their fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
int64_t PlatformValue::AsInteger() const
{
    if (kind != Kind::Number)
        return 0;
    return type == 'd' || type == 'f' ? int64_t(real) : integer;
}

// NaN counts as equal to NaN, so a value holding one still equals its copy. Dictionaries compare
// entry by entry in order: the same pairs inserted in another order are unequal.
bool PlatformValue::operator==(const PlatformValue& o) const
{
    return kind == o.kind && type == o.type && integer == o.integer && (real == o.real || (std::isnan(real) && std::isnan(o.real))) &&
           text == o.text && items == o.items && entries == o.entries;
}

// The id takes part, so a notification still at id 0 differs from the entry Schedule makes of it.
bool PlatformLocalNotification::operator==(const PlatformLocalNotification& o) const
{
    return id == o.id && fireDate == o.fireDate && timeZone == o.timeZone && repeatInterval == o.repeatInterval &&
           repeatCalendar == o.repeatCalendar && alertBody == o.alertBody && alertAction == o.alertAction &&
           hasAction == o.hasAction && alertLaunchImage == o.alertLaunchImage &&
           applicationIconBadgeNumber == o.applicationIconBadgeNumber && soundName == o.soundName && userInfo == o.userInfo;
}

double SecondsSinceReferenceDate()
{
    // This is the wall clock, so setting the system's time moves the result.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count() - kReferenceDateUnixSeconds;
}

double NextFireDate(double fireDate, uint32_t repeatInterval)
{
    constexpr double kDay = 86400.0;
    switch (repeatInterval)
    {
    case kCalendarUnitSecond: return fireDate + 1.0;
    case kCalendarUnitMinute: return fireDate + 60.0;
    case kCalendarUnitHour: return fireDate + 3600.0;
    case kCalendarUnitDay:
    case kCalendarUnitWeekday: return fireDate + kDay;
    case kCalendarUnitWeek:
    case kCalendarUnitWeekdayOrdinal:
    case kCalendarUnitWeekOfMonth:
    case kCalendarUnitWeekOfYear: return fireDate + 7 * kDay;
    case kCalendarUnitMonth:
    case kCalendarUnitQuarter:
    case kCalendarUnitYear:
    {
        const int months = repeatInterval == kCalendarUnitMonth ? 1 : repeatInterval == kCalendarUnitQuarter ? 3 : 12;
        // Whole seconds go through the calendar and the fraction is added back. Unlike truncation,
        // floor keeps the fraction from going negative before 1970: -0.5 splits into -1 and 0.5.
        const double unix = std::floor(fireDate + kReferenceDateUnixSeconds);
        const double fraction = fireDate + kReferenceDateUnixSeconds - unix;
        // Negated so that NaN is turned away too; the bound must be checked before the cast to
        // time_t.
        if (!(std::fabs(unix) < 1e15))
            return fireDate;
        const time_t t = time_t(unix);
        std::tm parts{};
        if (!gmtime_r(&t, &parts))
            return fireDate;
        // A quarter after November is month 10 + 3 = 13, which becomes February of the next year.
        parts.tm_mon += months; // timegm carries the month over into the year
        return double(timegm(&parts)) + fraction - kReferenceDateUnixSeconds;
    }
    default: return fireDate; // no repeat, or the era
    }
}

uint64_t LocalNotificationApplication::Schedule(PlatformLocalNotification notification)
{
    // Overwrites whatever id the caller set. Counting starts at 1, which leaves 0 to mean not
    // scheduled.
    notification.id = m_NextId++;
    m_Scheduled.push_back(std::move(notification));
    return m_Scheduled.back().id;
}

bool LocalNotificationApplication::Cancel(uint64_t id)
{
    const auto it = std::find_if(m_Scheduled.begin(), m_Scheduled.end(), [id](const auto& n) { return n.id == id; });
    if (it == m_Scheduled.end())
        return false;
    m_Scheduled.erase(it);
    return true;
}

// The id counter is left alone, so an id handed out earlier cannot match a notification scheduled
// later.
void LocalNotificationApplication::CancelAll() { m_Scheduled.clear(); }

namespace
{
// NextFireDate returns the date unchanged for a unit without a step, so a strictly later result is
// what marks a repeat.
bool Repeats(const PlatformLocalNotification& n) { return n.fireDate && NextFireDate(*n.fireDate, n.repeatInterval) > *n.fireDate; }

// Moves a repeating notification's fire date on past `now`.
void ReArm(PlatformLocalNotification& n, double now)
{
    // Repeats must hold for n before this is called: it ensures that there is a fire date and that
    // the step goes forward.
    const double step = NextFireDate(*n.fireDate, n.repeatInterval) - *n.fireDate;
    double next = *n.fireDate;
    // Leaves two to three periods for the loop below. For a daily repeat from day 0 with now at
    // day 10.5, floor(10.5 - 2) = 8 days are skipped, then the loop steps to 9, 10 and 11.
    if (step > 0 && now - next > step * 4)
        next += std::floor((now - next) / step - 2) * step; // skip whole periods of a long absence at once
    while (next <= now)
        next = NextFireDate(next, n.repeatInterval);
    n.fireDate = next;
}
} // namespace

std::vector<PlatformLocalNotification> LocalNotificationApplication::TakeDue(double now)
{
    std::vector<PlatformLocalNotification> due;
    // The index advances just for entries that stay; after an erase the next entry has slid into
    // slot i.
    for (size_t i = 0; i < m_Scheduled.size();)
    {
        PlatformLocalNotification& n = m_Scheduled[i];
        if (n.fireDate && *n.fireDate > now)
        {
            ++i;
            continue;
        }
        // Copied before ReArm, so the caller sees the date that fell due and not the next one.
        due.push_back(n);
        if (Repeats(n))
        {
            ReArm(n, now);
            ++i;
        }
        else
            m_Scheduled.erase(m_Scheduled.begin() + ptrdiff_t(i));
    }
    // Undated entries sort as minus infinity and come first; equal dates keep their order in the
    // list.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.fireDate.value_or(-INFINITY) < b.fireDate.value_or(-INFINITY); });
    return due;
}

size_t LocalNotificationApplication::DropMissed(double now)
{
    // A repeating entry counts once, however many of its firings have passed.
    return TakeDue(now).size();
}

// ---- stored form -------------------------------------------------------------------------------

namespace
{
// Spelled as single characters so that no terminator is added and sizeof gives the 8 bytes
// written.
constexpr char kMagic[8] = {'V', 'R', 'N', 'O', 'T', 'I', 'F', '1'};

// These bits are part of the stored form. All eight of the flags byte are taken, so another
// optional field needs a wider flags field.
enum Presence : uint8_t
{
    kHasFireDate = 1,
    kHasTimeZone = 2,
    kHasRepeatCalendar = 4,
    kHasAlertBody = 8,
    kHasAlertAction = 16,
    kHasLaunchImage = 32,
    kHasSoundName = 64,
    kHasUserInfo = 128
};

void PutBytes(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
// Writes the value's memory as it is, in the host's byte order. Callers name T outright because
// its size sets the stored width: a conditional such as a ? 1 : 0 would otherwise go out as an
// int.
template<class T> void Put(std::string& out, T v) { PutBytes(out, &v, sizeof v); }
void PutText(std::string& out, const std::string& s)
{
    Put<uint32_t>(out, uint32_t(s.size()));
    out += s;
}

// A kind byte, then the payload for that kind, recursing into collections. The numeric order of
// Kind is therefore part of the stored form, and Reader::Value must accept exactly what is written
// here.
void PutValue(std::string& out, const PlatformValue& v)
{
    Put<uint8_t>(out, uint8_t(v.kind));
    switch (v.kind)
    {
    case PlatformValue::Kind::Null: break;
    case PlatformValue::Kind::String:
    case PlatformValue::Kind::Data: PutText(out, v.text); break;
    case PlatformValue::Kind::Date: Put<double>(out, v.real); break;
    case PlatformValue::Kind::Number:
        Put<char>(out, v.type);
        // Both number forms take 8 bytes, whatever the type code: a float goes out as a double, a
        // boolean as an int64_t.
        if (v.type == 'd' || v.type == 'f') Put<double>(out, v.real);
        else Put<int64_t>(out, v.integer);
        break;
    case PlatformValue::Kind::Array:
        Put<uint32_t>(out, uint32_t(v.items.size()));
        for (const PlatformValue& item : v.items) PutValue(out, item);
        break;
    case PlatformValue::Kind::Dictionary:
        Put<uint32_t>(out, uint32_t(v.entries.size()));
        for (const auto& [key, value] : v.entries)
        {
            PutValue(out, key);
            PutValue(out, value);
        }
        break;
    }
}

// Every read checks what is left; the first failure names what it was reading.
struct Reader
{
    // Points into the caller's buffer, which must outlive the reader; p and left move together.
    const uint8_t* p;
    size_t left;
    std::string error;

    // Returns false so that a failed read can be reported and returned in one statement.
    bool Fail(const char* what)
    {
        if (error.empty())
            error = std::string("the file ends inside ") + what;
        return false;
    }
    // A failed read leaves the target and the position untouched. Copying with memcpy also allows
    // for values that are not aligned in the buffer.
    bool Bytes(void* out, size_t n, const char* what)
    {
        if (n > left)
            return Fail(what);
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    template<class T> bool Get(T& v, const char* what) { return Bytes(&v, sizeof v, what); }
    bool Text(std::string& s, const char* what)
    {
        uint32_t n = 0;
        // The length is held against what remains after its own 4 bytes: a text of 5 with 3 bytes
        // left fails before anything is assigned.
        if (!Get(n, what) || n > left)
            return Fail(what);
        s.assign(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return true;
    }
    bool Optional(uint8_t flags, uint8_t bit, std::optional<std::string>& s, const char* what)
    {
        // An absent field is a success and stays nullopt. A present one is created before reading,
        // so an empty text comes back as an empty string.
        if (!(flags & bit))
            return true;
        s.emplace();
        return Text(*s, what);
    }
    bool Value(PlatformValue& v, int depth)
    {
        // The outermost value has depth 0, so depth 64 is still read and 65 is refused. This
        // bounds the recursion before the stack can run out on hostile nesting.
        if (depth > kMaxValueDepth)
        {
            error = "user information nested too deeply";
            return false;
        }
        uint8_t kind = 0;
        if (!Get(kind, "a value"))
            return false;
        // Checked before the cast, so the switch sees declared kinds alone. Dictionary is the last
        // one; a kind added after it must move this bound.
        if (kind > uint8_t(PlatformValue::Kind::Dictionary))
        {
            error = "unknown value kind " + std::to_string(kind);
            return false;
        }
        v.kind = PlatformValue::Kind(kind);
        switch (v.kind)
        {
        case PlatformValue::Kind::Null: return true;
        case PlatformValue::Kind::String:
        case PlatformValue::Kind::Data: return Text(v.text, "a text");
        case PlatformValue::Kind::Date: return Get(v.real, "a date");
        case PlatformValue::Kind::Number:
            if (!Get(v.type, "a number"))
                return false;
            if (v.type == 'd' || v.type == 'f')
                return Get(v.real, "a number");
            if (v.type == 'c' || v.type == 'i' || v.type == 'q')
                return Get(v.integer, "a number");
            error = "unknown number type";
            return false;
        case PlatformValue::Kind::Array:
        case PlatformValue::Kind::Dictionary:
        {
            uint32_t count = 0;
            if (!Get(count, "a collection"))
                return false;
            // Each element takes at least one byte: a count beyond that is damage.
            if (count > left)
                return Fail("a collection");
            for (uint32_t i = 0; i < count; ++i)
            {
                if (v.kind == PlatformValue::Kind::Array)
                {
                    // Filled in place; on failure the half-built value goes away with Parse's
                    // local list.
                    v.items.emplace_back();
                    if (!Value(v.items.back(), depth + 1))
                        return false;
                }
                else
                {
                    v.entries.emplace_back();
                    if (!Value(v.entries.back().first, depth + 1) || !Value(v.entries.back().second, depth + 1))
                        return false;
                }
            }
            return true;
        }
        }
        return false;
    }
};
} // namespace

std::string LocalNotificationApplication::Serialize() const
{
    // The header takes 8 + 4 + 8 + 4 = 24 bytes, which is the whole output for an empty list.
    std::string out(kMagic, sizeof kMagic);
    Put<int32_t>(out, m_Badge);
    Put<uint64_t>(out, m_NextId);
    Put<uint32_t>(out, uint32_t(m_Scheduled.size()));
    for (const PlatformLocalNotification& n : m_Scheduled)
    {
        const uint8_t flags = (n.fireDate ? kHasFireDate : 0) | (n.timeZone ? kHasTimeZone : 0) |
                              (n.repeatCalendar ? kHasRepeatCalendar : 0) | (n.alertBody ? kHasAlertBody : 0) |
                              (n.alertAction ? kHasAlertAction : 0) | (n.alertLaunchImage ? kHasLaunchImage : 0) |
                              (n.soundName ? kHasSoundName : 0) | (n.userInfo ? kHasUserInfo : 0);
        Put<uint64_t>(out, n.id);
        Put<uint8_t>(out, flags);
        Put<uint8_t>(out, n.hasAction ? 1 : 0);
        Put<uint32_t>(out, n.repeatInterval);
        Put<int32_t>(out, n.applicationIconBadgeNumber);
        if (n.fireDate) Put<double>(out, *n.fireDate);
        // The order of this list is the stored order, since the flags say which texts are present
        // but not where they lie.
        for (const std::optional<std::string>* s : {&n.timeZone, &n.repeatCalendar, &n.alertBody, &n.alertAction, &n.alertLaunchImage, &n.soundName})
            if (*s) PutText(out, **s);
        if (n.userInfo) PutValue(out, *n.userInfo);
    }
    return out;
}

bool LocalNotificationApplication::Parse(const uint8_t* data, size_t size, std::string* error)
{
    Reader r{data, size, {}};
    char magic[sizeof kMagic] = {};
    int32_t badge = 0;
    uint64_t nextId = 0;
    uint32_t count = 0;
    std::vector<PlatformLocalNotification> scheduled;
    bool ok = r.Bytes(magic, sizeof magic, "the header");
    if (ok && std::memcmp(magic, kMagic, sizeof magic) != 0)
    {
        r.error = "not a notification list";
        ok = false;
    }
    ok = ok && r.Get(badge, "the header") && r.Get(nextId, "the header") && r.Get(count, "the header");
    // The fixed fields of an entry take 8 + 1 + 1 + 4 + 4 = 18 bytes. With 100 bytes left at most
    // 5 entries fit, so a count of 6 fails before the loop starts.
    if (ok && count > r.left / 18) // the smallest entry's size
        ok = r.Fail("the list");
    for (uint32_t i = 0; ok && i < count; ++i)
    {
        PlatformLocalNotification n;
        uint8_t flags = 0, hasAction = 0;
        ok = r.Get(n.id, "an entry") && r.Get(flags, "an entry") && r.Get(hasAction, "an entry") &&
             r.Get(n.repeatInterval, "an entry") && r.Get(n.applicationIconBadgeNumber, "an entry");
        n.hasAction = hasAction != 0;
        if (ok && (flags & kHasFireDate))
        {
            n.fireDate.emplace();
            ok = r.Get(*n.fireDate, "a fire date");
        }
        ok = ok && r.Optional(flags, kHasTimeZone, n.timeZone, "a time zone") &&
             r.Optional(flags, kHasRepeatCalendar, n.repeatCalendar, "a calendar") &&
             r.Optional(flags, kHasAlertBody, n.alertBody, "an alert body") &&
             r.Optional(flags, kHasAlertAction, n.alertAction, "an alert action") &&
             r.Optional(flags, kHasLaunchImage, n.alertLaunchImage, "a launch image") &&
             r.Optional(flags, kHasSoundName, n.soundName, "a sound name");
        if (ok && (flags & kHasUserInfo))
        {
            n.userInfo.emplace();
            ok = r.Value(*n.userInfo, 0);
            if (ok && !n.userInfo->IsDictionary())
            {
                r.error = "user information that is not a dictionary";
                ok = false;
            }
        }
        // Schedule hands out ids from 1 up to nextId - 1. An entry at or above nextId would later
        // share its id with a new notification.
        if (ok && (n.id == 0 || n.id >= nextId))
        {
            r.error = "an entry with a bad id";
            ok = false;
        }
        if (ok)
            scheduled.push_back(std::move(n));
    }
    if (ok && r.left != 0)
    {
        r.error = "bytes after the list";
        ok = false;
    }
    if (!ok)
    {
        if (error)
            *error = r.error.empty() ? "damaged" : r.error;
        return false;
    }
    // Past every check: from here the whole state is replaced together.
    m_Scheduled = std::move(scheduled);
    m_Badge = badge;
    m_NextId = nextId;
    return true;
}
} // namespace notifications
