/*
 * Turns stored primitive values into the type a field asks for when an object is read through a
 * TypeTreeReader. RegisterPrimitiveConverters enters one function per pair of stored and requested
 * type names. Such a function takes the stored bytes from the reader, converts them, copies the
 * result to the destination and reports success. The converters to "Type*" also depend on
 * gClassIDToType, a global that SetClassIDToTypeFunction replaces.
 */
#include <cstdint>
#include <cstring>
#include "Runtime/Serialize/PrimitiveConverters.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
// While this is null, the converters to "Type*" store a null pointer.
ClassIDToTypeFunction gClassIDToType = nullptr;

template<class Stored>
Stored ReadStored(TypeTreeReader& reader)
{
    Stored value{};
    reader.ReadStoredValue(&value, sizeof(Stored));
    return value;
}

// Narrowing keeps the low bits: a stored int 300 read as UInt8 gives 44 (300 - 256). Widening a
// signed value keeps its sign, so int -1 read as SInt64 stays -1.
template<class Stored, class Requested>
bool ConvertInteger(void* destination, TypeTreeReader& reader)
{
    Stored stored = ReadStored<Stored>(reader);
    Requested value;
    if constexpr (std::is_same_v<Requested, bool>)
    {
        if constexpr (std::is_same_v<Stored, bool>)
        {
            // bool to bool keeps the stored byte.
            std::memcpy(destination, &stored, 1);
            return true;
        }
        // Comparing the whole value matters: 256 becomes true although its low byte is zero.
        value = stored != 0;
    }
    else
        value = static_cast<Requested>(stored);
    std::memcpy(destination, &value, sizeof(Requested));
    return true;
}

// A stored bool byte other than 0 or 1 converts as the number it holds.
template<class Requested>
bool ConvertStoredBool(void* destination, TypeTreeReader& reader)
{
    // The byte is read as a number because a C++ bool may hold just 0 or 1; a stored 2 thus
    // reaches an int field as 2.
    uint8_t stored = ReadStored<uint8_t>(reader);
    if constexpr (std::is_same_v<Requested, bool>)
    {
        std::memcpy(destination, &stored, 1);
    }
    else
    {
        Requested value = static_cast<Requested>(stored);
        std::memcpy(destination, &value, sizeof(Requested));
    }
    return true;
}

bool FloatToDouble(void* destination, TypeTreeReader& reader)
{
    double value = ReadStored<float>(reader);
    std::memcpy(destination, &value, sizeof(value));
    return true;
}

bool DoubleToFloat(void* destination, TypeTreeReader& reader)
{
    float value = static_cast<float>(ReadStored<double>(reader));
    std::memcpy(destination, &value, sizeof(value));
    return true;
}

bool IntToFloat(void* destination, TypeTreeReader& reader)
{
    // A float holds 24 significant bits, so larger integers may round: 16777217 becomes 16777216.
    float value = static_cast<float>(ReadStored<int32_t>(reader));
    std::memcpy(destination, &value, sizeof(value));
    return true;
}

template<class Stored>
bool ClassIDToType(void* destination, TypeTreeReader& reader)
{
    Stored stored = ReadStored<Stored>(reader);
    const void* type = nullptr;
    // -1 means no class and gives null without a lookup. The cast makes the test fit unsigned
    // storage too: for UInt16 the value 65535 is the one that matches.
    if (stored != static_cast<Stored>(-1) && gClassIDToType)
        type = gClassIDToType(static_cast<int32_t>(stored));
    std::memcpy(destination, &type, sizeof(type));
    return true;
}

// Registers one stored type against nine requested names, its own name included. Both arms of each
// choice are compiled for every Stored, so ConvertInteger must also compile for bool, although
// bool is routed to ConvertStoredBool.
template<class Stored>
void RegisterFromStored(const char* storedName)
{
    struct Requested
    {
        const char* name;
        ConversionFunction function;
    };
    const bool storedIsBool = std::is_same_v<Stored, bool>;
    const Requested requested[] = {
        {"UInt64", storedIsBool ? &ConvertStoredBool<uint64_t> : &ConvertInteger<Stored, uint64_t>},
        {"SInt64", storedIsBool ? &ConvertStoredBool<int64_t> : &ConvertInteger<Stored, int64_t>},
        {"int", storedIsBool ? &ConvertStoredBool<int32_t> : &ConvertInteger<Stored, int32_t>},
        {"unsigned int", storedIsBool ? &ConvertStoredBool<uint32_t> : &ConvertInteger<Stored, uint32_t>},
        {"UInt16", storedIsBool ? &ConvertStoredBool<uint16_t> : &ConvertInteger<Stored, uint16_t>},
        {"SInt16", storedIsBool ? &ConvertStoredBool<int16_t> : &ConvertInteger<Stored, int16_t>},
        {"UInt8", storedIsBool ? &ConvertStoredBool<uint8_t> : &ConvertInteger<Stored, uint8_t>},
        {"SInt8", storedIsBool ? &ConvertStoredBool<int8_t> : &ConvertInteger<Stored, int8_t>},
        {"bool", storedIsBool ? &ConvertStoredBool<bool> : &ConvertInteger<Stored, bool>},
    };
    for (const Requested& r : requested)
        RegisterConverter(storedName, r.name, r.function);
}
}

void SetClassIDToTypeFunction(ClassIDToTypeFunction function)
{
    gClassIDToType = function;
}

void RegisterPrimitiveConverters()
{
    RegisterConverter("float", "double", &FloatToDouble);
    RegisterConverter("double", "float", &DoubleToFloat);
    RegisterConverter("int", "float", &IntToFloat);
    RegisterFromStored<uint64_t>("UInt64");
    RegisterFromStored<int32_t>("int");
    RegisterFromStored<uint32_t>("unsigned int");
    RegisterFromStored<uint16_t>("UInt16");
    RegisterFromStored<int16_t>("SInt16");
    RegisterFromStored<uint8_t>("UInt8");
    RegisterFromStored<int8_t>("SInt8");
    RegisterFromStored<bool>("bool");
    RegisterConverter("SInt16", "Type*", &ClassIDToType<int16_t>);
    RegisterConverter("UInt16", "Type*", &ClassIDToType<uint16_t>);
    RegisterConverter("int", "Type*", &ClassIDToType<int32_t>);
    RegisterConverter("unsigned int", "Type*", &ClassIDToType<uint32_t>);
}
