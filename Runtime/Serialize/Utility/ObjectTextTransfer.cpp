#include "Runtime/Serialize/Utility/ObjectTextTransfer.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"

void ObjectTextReader::Open()
{
    // Transfer flags 0: references travel as instance IDs.
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(m_Object, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    SerializeObjectToBytes(m_Object, bytes, 0);
    m_Open = m_Values.Decode(std::make_shared<const TextFieldLayout>(tree), bytes.data(), bytes.size());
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
    if (!m_Open || !m_Edited)
        return true;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    m_Values.Encode(bytes);
    MemoryCacheReader cache(bytes);
    {
        TypeTreeReader reader(m_Values.GetLayout().GetTree().Root(), &cache, 0, bytes.size(), 0, m_Object.GetMemoryLabel());
        m_Object.TransferCheckedRead(reader);
        if (reader.GetEndPosition() > bytes.size())
        {
            error = "the object did not take its fields";
            m_Open = false;
            return false;
        }
    }
    m_Open = false;
    return true;
}
