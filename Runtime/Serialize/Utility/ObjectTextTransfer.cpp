#include "Runtime/Serialize/Utility/ObjectTextTransfer.h"

#include <map>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

namespace
{
// Objects are described one after another: their bytes share one buffer.
dynamic_array<uint8_t>& Buffer()
{
    static thread_local dynamic_array<uint8_t> buffer(kMemSerialization);
    return buffer;
}

// A native class's layout is the same for all its objects; a script
// component's follows its script.
std::shared_ptr<const TextFieldLayout> LayoutOf(Object& object)
{
    static std::map<const TypeRecord*, std::shared_ptr<const TextFieldLayout>> s_Layouts;
    const bool shared = !object.IsScriptComponent();
    if (shared)
        if (auto found = s_Layouts.find(object.GetTypeRecord()); found != s_Layouts.end())
            return found->second;
    TypeTree tree(kMemTypeTree);
    GenerateObjectTypeTree(object, tree, 0);
    auto layout = std::make_shared<const TextFieldLayout>(tree);
    if (shared)
        s_Layouts[object.GetTypeRecord()] = layout;
    return layout;
}
} // namespace

void ObjectTextReader::Open()
{
    // Transfer flags 0: references travel as instance IDs.
    dynamic_array<uint8_t>& bytes = Buffer();
    m_Open = WriteObjectToBytes(m_Object, bytes, 0, nullptr) && m_Values.Decode(LayoutOf(m_Object), bytes.data(), bytes.size());
    m_Edited = false;
}

const TextFieldValues& ObjectTextReader::GetValues()
{
    if (!m_Open)
        Open();
    return m_Values;
}

TextFieldValues::Result ObjectTextReader::SetField(const std::string& path, const std::string& text, TextReferenceResolver& resolver, std::string& error)
{
    if (!m_Open)
        Open();
    if (!m_Open)
    {
        error = "its stored form does not match its layout";
        return TextFieldValues::kBadValue;
    }
    TextFieldValues::Result result = m_Values.Set(path, text, resolver, error);
    // The field may come with the layout an earlier line chose.
    if (result == TextFieldValues::kNoField && m_Edited)
    {
        if (!Commit(error))
            return TextFieldValues::kBadValue;
        return SetField(path, text, resolver, error);
    }
    m_Edited = m_Edited || result == TextFieldValues::kSet;
    return result;
}

bool ObjectTextReader::Commit(std::string& error)
{
    const bool edited = m_Open && m_Edited;
    // Whatever changes the object next, the values are taken from it afresh.
    m_Open = false;
    if (!edited)
        return true;
    dynamic_array<uint8_t>& bytes = Buffer();
    m_Values.Encode(bytes);
    MemoryCacheReader cache(bytes);
    bool taken = false;
    if (m_Object.IsScriptComponent())
    {
        // A new script brings fields the bytes do not hold: the type-tree
        // reader leaves them at the new script's defaults (and steps over
        // what the old script had).
        TypeTreeReader reader(m_Values.GetLayout().GetTree().Root(), &cache, 0, bytes.size(), 0, m_Object.GetMemoryLabel());
        m_Object.TransferCheckedRead(reader);
        taken = reader.GetEndPosition() <= bytes.size();
    }
    else
    {
        BinaryStreamReader reader(0, m_Object.GetMemoryLabel());
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        m_Object.TransferRead(reader);
        taken = reader.GetCachedReader().Close() == bytes.size();
    }
    if (!taken)
    {
        error = "the object did not take its fields";
        return false;
    }
    return true;
}
