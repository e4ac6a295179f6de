#pragma once

#include <memory>
#include <string>
#include "Runtime/Serialize/TextTransfer.h"

class Object;

// The text-reading transfer over one object: fields are found in the layout
// its type-tree transfer gives, edited in what its stream writer wrote, and
// taken back by its stream reader (a script component's by the type-tree
// reader: a line that changes its script is followed by the fields of the new
// script, each starting at the value the new script gives it).
class ObjectTextReader
{
public:
    explicit ObjectTextReader(Object& object) : m_Object(object) {}

    // Sets the field a path names (TextTransfer.h); kNoField when the object
    // has none, kBadValue with the reason when the text does not fit it.
    TextFieldValues::Result SetField(const std::string& path, const std::string& text, TextReferenceResolver& resolver, std::string& error);
    // Reads the edits so far into the object; needed before anything else
    // changes it. False when the object did not take them.
    bool Commit(std::string& error);
    // The object's current fields.
    const TextFieldValues& GetValues();

private:
    void Open();

    Object& m_Object;
    TextFieldValues m_Values;
    bool m_Open = false;
    bool m_Edited = false;
};
