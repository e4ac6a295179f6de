// AgeSettings: the age thresholds (defaults, partly overridable by a JSON
// resource) and the three stored consent flags that follow from an age.
// AgePrompt: the popup that asks the age on a digit keypad; BirthDateGate:
// the popup that asks a birth date and lets through users at least 1,460
// days old. The prompt's pending flag and the gate's done flag have keys of
// their own, so one gate's answer never skips the other.
#pragma once

#include <cstdint>
#include <string>

#include "scripts/app/framework/PopupStack.h"

namespace Kavrim
{
inline constexpr int kAgeThresholdCount = 8;
inline constexpr const char* kConsentAKey = "ConsentA";
inline constexpr const char* kConsentBKey = "ConsentB";
inline constexpr const char* kConsentCKey = "ConsentC";
inline constexpr const char* kAgePendingKey = "AgeEntryPending";
inline constexpr const char* kStoredAgeKey = "UserAge";
inline constexpr const char* kBirthGateDoneKey = "BirthDateDone";
inline constexpr const char* kBirthDayKey = "BirthDay";
inline constexpr const char* kBirthMonthKey = "BirthMonth";
inline constexpr const char* kBirthYearKey = "BirthYear";
inline constexpr const char* kAgeConfigResource = "AgeConfig";
// The configuration resource's keys, in the order they override thresholds 0, 1, 4, 5 and 3.
inline constexpr const char* kAgeConfigKeys[5] = {"minimumAge", "maximumAge", "consentA", "consentB", "consentC"};
inline constexpr int32_t kBirthGateMinimumDays = 1460;

struct AgeSettings : ScriptRuntime::Object
{
    static ScriptRuntime::Array* thresholds; // int[8]

    static void ClassConstructor();
    static int32_t Threshold(int32_t index);
    static void SetThreshold(int32_t index, int32_t value);
    static bool IsConsentA();
    static bool IsConsentB();
    static bool IsConsentC();
    static void SetConsentA(int32_t value);
    static void SetConsentB(int32_t value);
    static void SetConsentC(int32_t value);
    static void ResetThresholds();
    // False (and nothing stored) above the maximum age; else ApplyAge.
    static bool SubmitAge(int32_t age);
    static void ApplyAge(int32_t age);
};

// The keypad's logic, apart from the popup's widgets.
struct AgeEntry
{
    // The typed text after a digit key: no leading zero, at most two digits.
    static bool TypeDigit(std::u16string& typed, int32_t digit);
    // The age when the text is a number of at most three characters.
    static bool Validate(const std::u16string& typed, int32_t& age);
};

struct AgePrompt : PopupBase
{
    ScriptRuntime::Object* popupHost;
    ScriptRuntime::Object* tracker;
    VororEngine::Component* display; // a text widget (set_text)
    int32_t enteredAge;
    VororEngine::Component* firstChoice; // toggles (get_isOn, set_isOn)
    VororEngine::Component* secondChoice;
    VororEngine::Component* submitButton; // buttons (set_interactable)
    VororEngine::Component* closeButton;
    ScriptRuntime::Object* startup;
    ScriptRuntime::String* typed;

    static bool IsPending();
    static void SetPending(int32_t value);
    static void LoadConfig();

    void Digit(int32_t value);
    void Erase();
    void FirstToggleChanged(bool on);
    void SecondToggleChanged(bool on);
    void ClearChoices();
    bool Validate();
    void Submit();
    void Refresh();
    ScriptRuntime::String* get_Typed();
};

struct BirthDateGate : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* nextObject;
    VororEngine::Component* dayField; // input fields (get_text, set_text)
    VororEngine::Component* monthField;
    VororEngine::Component* yearField;
    VororEngine::Object* animator;

    static bool IsDone();
    static void SetDone(int32_t value);
    static bool IsValidDate(int32_t year, int32_t month, int32_t day);
    // Whether that date lies at least 1,460 whole days before the local now.
    static bool IsOldEnough(int32_t year, int32_t month, int32_t day);
    // Stores the date and the done flag when it is valid and old enough.
    static bool Accept(ScriptRuntime::String* day, ScriptRuntime::String* month, ScriptRuntime::String* year);
    void Start();
    void Submit();
};

void DefineAgeSettings(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
