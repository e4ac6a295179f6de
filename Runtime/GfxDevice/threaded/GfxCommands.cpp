/*
 * Expands the shared command list into a compile-time table indexed by id, and answers lookups
 * from it after one range check.
 */
#include "Runtime/GfxDevice/threaded/GfxCommands.h"

namespace gfxcmd
{
namespace
{
struct Table
{
    CommandInfo entries[kTableSize] = {};
    constexpr Table()
    {
#define GFX_COMMAND(id, name, gate, after, ...) entries[id - kFirstId] = CommandInfo{ id, #name, gate, after };
#include "Runtime/GfxDevice/threaded/GfxCommands.inc"
#undef GFX_COMMAND
    }
};
constexpr Table kTable;
} // namespace

const CommandInfo* FindCommand(int32_t id)
{
    // Unsigned: ids below the first wrap to large values.
    const uint32_t index = uint32_t(id) - uint32_t(kFirstId);
    // Gaps in the list stay zero-initialised, so an id of 0 marks a reserved slot.
    if (index >= uint32_t(kTableSize) || kTable.entries[index].id == 0)
        return nullptr;
    return &kTable.entries[index];
}
} // namespace gfxcmd
