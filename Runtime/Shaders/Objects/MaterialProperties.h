#pragma once

// The property values authored for a material, as stored: texture entries,
// floats and colours keyed by property name id. The stored form keys them by
// name text and writes them in name order, so the bytes do not depend on the
// order in which the names were registered.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"

class ShaderPropertySheet;

// Vector2f and ColorRGBA nodes of the stored form carry this flag.
enum { kMaterialVectorMetaFlag = 0x200000 };

struct MaterialVector2
{
    float x = 0, y = 0;
    static const char* GetTypeString() { return "Vector2f"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct MaterialColor
{
    float r = 0, g = 0, b = 0, a = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
    bool operator==(const MaterialColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct TextureReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Texture>"; }
    template<class T>
    void Transfer(T& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};

struct VororTexEnv
{
    MaterialVector2 scale{ 1, 1 };
    MaterialVector2 offset{ 0, 0 };
    TextureReference texture;

    static const char* GetTypeString() { return "VororTexEnv"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(texture, "m_Texture");
        transfer.Transfer(scale, "m_Scale", kMaterialVectorMetaFlag);
        transfer.Transfer(offset, "m_Offset", kMaterialVectorMetaFlag);
    }
    bool operator==(const VororTexEnv& o) const
    {
        return scale.x == o.scale.x && scale.y == o.scale.y && offset.x == o.offset.x && offset.y == o.offset.y &&
            texture.instanceID == o.texture.instanceID;
    }
};

class VororPropertySheet
{
public:
    std::map<int32_t, VororTexEnv> texEnvs;
    std::map<int32_t, float> floats;
    std::map<int32_t, MaterialColor> colors;

    static const char* GetTypeString() { return "VororPropertySheet"; }
    template<class T>
    void Transfer(T& transfer);

    void Clear()
    {
        texEnvs.clear();
        floats.clear();
        colors.clear();
    }
    // Adds what the shader's defaults have and these values lack; true when
    // anything was added.
    bool AddMissingFromShader(const ShaderPropertySheet& defaults);
    // Applies every value to a property of the same name and kind.
    void AssignToSheet(ShaderPropertySheet& sheet) const;
    void AddMissingFrom(const VororPropertySheet& other);

    template<class V>
    static void SortedByName(const std::map<int32_t, V>& map, std::vector<std::pair<int32_t, V>>& out);
};

// Stored maps keyed by name text, in byte order of the names.
template<class V>
using MaterialNameMap = std::map<core::string, V, StringBytesLess>;

template<class V>
void VororPropertySheet::SortedByName(const std::map<int32_t, V>& map, std::vector<std::pair<int32_t, V>>& out)
{
    out.clear();
    out.reserve(map.size());
    for (const auto& e : map)
        out.push_back(e);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::strcmp(FastPropertyName::NameOf(a.first), FastPropertyName::NameOf(b.first)) < 0;
    });
}

namespace materialdetail
{
// One map of the sheet: ids in memory, names in the stored form. A map
// absent from a checked read keeps its content; a name met twice keeps its
// first value.
template<class T, class V>
void TransferPropertyMap(T& transfer, std::map<int32_t, V>& map, const char* name)
{
    MaterialNameMap<V> stored;
    if constexpr (!T::IsReading())
    {
        std::vector<std::pair<int32_t, V>> sorted;
        VororPropertySheet::SortedByName(map, sorted);
        for (const auto& e : sorted)
            stored.emplace(core::string(FastPropertyName::NameOf(e.first)), e.second);
    }
    transfer.Transfer(stored, name);
    if constexpr (IsCheckedReader<T>())
        if (!transfer.DidReadLastField())
            return;
    if constexpr (T::IsReading())
    {
        map.clear();
        for (const auto& e : stored)
            map.emplace(FastPropertyName::IdOfName(e.first.c_str()), e.second);
    }
}
} // namespace materialdetail

template<class T>
void VororPropertySheet::Transfer(T& transfer)
{
    transfer.SetVersion(3);
    materialdetail::TransferPropertyMap(transfer, texEnvs, "m_TexEnvs");
    materialdetail::TransferPropertyMap(transfer, floats, "m_Floats");
    materialdetail::TransferPropertyMap(transfer, colors, "m_Colors");
}
