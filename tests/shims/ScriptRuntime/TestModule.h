// "RuntimeTests.dll": small script classes that exercise the runtime itself.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

#include <gtest/gtest.h>

#include <vector>

namespace RuntimeTests
{
struct Node : ScriptRuntime::Object
{
    Node* next;
    Node* other;
    int32_t id;
};

struct Asset : ScriptRuntime::Object
{
    Asset* dependency;
};

struct Animal : ScriptRuntime::Object
{
    int32_t legs;
    int32_t Speak() { return 1; }
    int32_t Legs() const { return legs; }
};

struct Dog : Animal
{
    int32_t Speak() { return 2; }
};

struct Recorder : ScriptRuntime::Object
{
    int32_t tag;
    void Record(int32_t value);
};

enum class Color : uint8_t
{
    Red = 1,
    Green = 2
};

struct Holder : ScriptRuntime::Object
{
    ScriptRuntime::Array* values;         // System.Int32[]
    ScriptRuntime::ListObject* nodes;     // List`1[Test.Node]
    Color color;
};

// Finalize records id * 1000 + the payload's id (the payload must still be intact).
struct Resource : ScriptRuntime::Object
{
    Node* payload;
    int32_t id;
    void Finalize();
};

// Its finalizer throws after recording, which must not stop the other finalizers.
struct FaultyResource : Resource
{
    void Finalize();
};

extern int g_Cleanups;
extern int g_ClassConstructorRuns;
extern std::vector<int32_t> g_Recorded;
extern Node* s_StaticRoot;
extern Asset* s_StaticAsset;

void Register();
ScriptRuntime::Class* ClassNamed(const char* fullName); // "Test.Node"
} // namespace RuntimeTests

// A fresh domain with the test modules for each test.
class ScriptRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptRuntime::Domain* domain = nullptr;
    ScriptRuntime::Image* image = nullptr;
};
