#pragma once

// Local notifications on a layer of our own. This host has no notification
// service: the application keeps its scheduled notifications itself (stored
// by the host layer in one file), hands the due ones to the running player and
// re-arms the repeating ones. No banner is ever shown; one that fell due while
// the player was not running is dropped when the list is read at start-up.
// Dates are seconds since 2001-01-01 00:00:00 UTC (the reference date).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notifications
{
// Seconds between 1970-01-01 and the reference date.
inline constexpr double kReferenceDateUnixSeconds = 978307200.0;
// Nesting deeper than this in user information is refused, never followed.
inline constexpr int kMaxValueDepth = 64;

// One value of user information, in the kinds the platform dictionaries hold.
struct PlatformValue
{
    enum class Kind : uint8_t
    {
        Null, // a kind no conversion accepts
        String,
        Data,
        Date,
        Number,
        Array,
        Dictionary
    };
    Kind kind = Kind::Null;
    // Number type code: 'c' boolean, 'd' double, 'f' float, 'i' 32-bit, 'q' 64-bit integer.
    char type = 0;
    int64_t integer = 0; // 'c', 'i', 'q'
    double real = 0;     // 'd', 'f'; a date's seconds since the reference date
    std::string text;    // a string's UTF-8 text, data's bytes
    std::vector<PlatformValue> items;                             // array
    std::vector<std::pair<PlatformValue, PlatformValue>> entries; // dictionary, in insertion order

    // Out of line: a pair of the type being defined is complete only once the
    // class is, and some standard libraries check that where these are made.
    PlatformValue();
    PlatformValue(const PlatformValue&);
    PlatformValue(PlatformValue&&) noexcept;
    PlatformValue& operator=(const PlatformValue&);
    PlatformValue& operator=(PlatformValue&&) noexcept;
    ~PlatformValue();

    static PlatformValue String(std::string_view text);
    static PlatformValue Data(std::string_view bytes);
    static PlatformValue Date(double seconds);
    static PlatformValue Boolean(bool value);
    static PlatformValue Int32(int32_t value);
    static PlatformValue Int64(int64_t value);
    static PlatformValue Single(float value);
    static PlatformValue Double(double value);
    static PlatformValue NewArray();
    static PlatformValue NewDictionary();

    bool IsString() const { return kind == Kind::String; }
    bool IsDictionary() const { return kind == Kind::Dictionary; }
    // A dictionary's value for a string key; null when absent.
    const PlatformValue* Find(std::string_view key) const;
    // Adds or replaces a dictionary entry.
    void Set(PlatformValue key, PlatformValue value);
    // A number's value as an integer or a boolean (strings and others give 0).
    int64_t AsInteger() const;
    bool operator==(const PlatformValue& other) const;
};

// Repeat intervals, as the platform's calendar-unit values.
enum CalendarUnit : uint32_t
{
    kCalendarUnitNone = 0,
    kCalendarUnitEra = 2,
    kCalendarUnitYear = 4,
    kCalendarUnitMonth = 8,
    kCalendarUnitDay = 16,
    kCalendarUnitHour = 32,
    kCalendarUnitMinute = 64,
    kCalendarUnitSecond = 128,
    kCalendarUnitWeek = 256,
    kCalendarUnitWeekday = 512,
    kCalendarUnitWeekdayOrdinal = 1024,
    kCalendarUnitQuarter = 2048,
    kCalendarUnitWeekOfMonth = 4096,
    kCalendarUnitWeekOfYear = 8192,
};

// The next firing after `fireDate` for a repeat interval (months and years on
// the UTC calendar); `fireDate` itself for no repeat or a unit that has none.
double NextFireDate(double fireDate, uint32_t repeatInterval);

// The platform's local notification object. Absent texts are nullopt, not "".
struct PlatformLocalNotification
{
    uint64_t id = 0; // given by the application when scheduled; 0 before
    std::optional<double> fireDate;
    std::optional<std::string> timeZone;
    uint32_t repeatInterval = 0;
    std::optional<std::string> repeatCalendar; // a calendar identifier
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    bool hasAction = true;
    std::optional<std::string> alertLaunchImage;
    int32_t applicationIconBadgeNumber = 0;
    std::optional<std::string> soundName;
    std::optional<PlatformValue> userInfo; // a dictionary when set

    bool operator==(const PlatformLocalNotification& other) const;
};

// The platform's default sound name.
inline constexpr const char* kDefaultSoundName = "UILocalNotificationDefaultSoundName";

// The application's side of local notifications: what is scheduled and the
// icon badge number, with their stored form. Not thread-safe: the host keeps
// it on the main thread.
class LocalNotificationApplication
{
public:
    // Schedules a copy under a new id; returns the id.
    uint64_t Schedule(PlatformLocalNotification notification);
    // Cancels the scheduled notification of that id; false when none is.
    bool Cancel(uint64_t id);
    void CancelAll();
    const std::vector<PlatformLocalNotification>& Scheduled() const { return m_Scheduled; }

    int32_t IconBadgeNumber() const { return m_Badge; }
    void SetIconBadgeNumber(int32_t badge) { m_Badge = badge; }

    // Takes out every notification due at `now` (fire date at or before it, or
    // none), earliest first; a repeating one stays scheduled at its next
    // firing after `now`. Each comes out once per firing.
    std::vector<PlatformLocalNotification> TakeDue(double now);
    // At start-up: drops what fell due while nothing ran (a repeating one moves
    // on to its next firing after `now`). Returns how many were dropped.
    size_t DropMissed(double now);

    // The stored form: scheduled notifications, badge and the next id.
    std::string Serialize() const;
    // Replaces the state with stored bytes; false with a reason for anything
    // damaged (the state is then left as it was).
    bool Parse(const uint8_t* data, size_t size, std::string* error);

private:
    std::vector<PlatformLocalNotification> m_Scheduled;
    int32_t m_Badge = 0;
    uint64_t m_NextId = 1;
};

// The current time in seconds since the reference date.
double SecondsSinceReferenceDate();
} // namespace notifications
