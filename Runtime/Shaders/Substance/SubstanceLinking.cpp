// Linking package graphs into one block per batch and computing a material's
// outputs against the block's engine handle; worker thread only.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Substance/SubstanceSystem.h"

namespace
{
enum
{
    kLinkerVersion = 0x10001,
    kLinkerEngine = 27,
    kIdentifierCallbackSlot = 4,
    kSelectReset = 2,
    kSelectOne = 1,
    kPushHint = 0x800,
    kPushOutputs = 2,
};

void LogWithID(const char* message, int32_t instanceID, int mode = kLogModeError)
{
    DebugLogMessage(message, 0, "", 0, mode, instanceID);
}

// Such an input is fixed in the linker before the link instead of being pushed to the engine, so
// PackSubstances accepts that the linked block does not list it and ApplyInputs pushes no value
// for it.
bool IsLinkerConstant(const ProceduralMaterialData& record, const SubstanceInput& input)
{
    return (record.flags & kProceduralLinkerConstants) && (input.name == "$outputsize" || input.name == "$randomseed");
}

// The four scalars as the kit's integers, truncated (non-finite values as 0).
void TruncatedInts(const float scalar[4], int32_t value[4])
{
    // 2147483520 is the largest float below 2^31, which keeps the cast defined: 3e9 becomes
    // 2147483520 and -1.7 becomes -1.
    for (int c = 0; c < 4; ++c)
        value[c] = std::isfinite(scalar[c]) ? int32_t(std::clamp(scalar[c], -2147483520.0f, 2147483520.0f)) : 0;
}

void MarkBroken(const std::vector<ProceduralMaterialData*>& records)
{
    for (ProceduralMaterialData* r : records)
        r->flags |= kProceduralBroken;
}

// The linker renames identifiers while it links: the record being linked follows.
void OnIdentifierChange(void* user, int kind, uint32_t oldID, uint32_t newID)
{
    // The user pointer addresses the `current` variable of PackSubstances, not a record, so one
    // registration serves the whole batch. While that variable is null, renames are ignored.
    ProceduralMaterialData* record = *static_cast<ProceduralMaterialData**>(user);
    if (!record)
        return;
    if (kind == 0)
    {
        // Matches on the package identifier in [1], which stays fixed, and writes the linked one
        // to [0]. The loop runs to the end because one identifier can be an output of its own and
        // also the alpha source of others.
        for (ProceduralTextureOutput& output : record->outputs)
        {
            if (output.textureUID[1] == oldID)
                output.textureUID[0] = newID;
            if (output.alphaSourceUID[1] == oldID)
                output.alphaSourceUID[0] = newID;
        }
    }
    else if (kind == 1)
    {
        for (SubstanceInput& input : record->inputs)
            if (input.internalIdentifier == oldID)
            {
                input.currentIdentifier = newID;
                break;
            }
    }
}

// Both PVRTC formats share one kit format, and a format that is not listed gives 0, so the engine
// format cannot be recovered from the result.
int KitFormatOfEngineFormat(int format)
{
    switch (format)
    {
        case kTexFormatDXT1: return 1;
        case kTexFormatDXT5: return 17;
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4: return 7;
        case kTexFormatETC_RGB4: return 11;
        default: return 0;
    }
}

// Asks the package for its inputs' identifiers once, through a link of its own.
bool LearnIdentifiers(SubstanceKit& kit, ProceduralMaterialData& record)
{
    // This context has no identifier callback, so linking here leaves the records' linked
    // identifiers alone. The && chain stops at the first failing step, and the releases at the end
    // skip handles that are still null.
    void* context = nullptr;
    void* linker = nullptr;
    const uint8_t* block = nullptr;
    size_t size = 0;
    const std::vector<uint8_t>& assembly = record.packageData->assembly;
    bool ok = kit.LinkerContextCreate(&context, kLinkerVersion, kLinkerEngine) == 0 && kit.LinkerHandleCreate(&linker, context) == 0 &&
        kit.LinkerPushAssembly(linker, assembly.data(), assembly.size()) == 0 && kit.LinkerLink(linker, &block, &size) == 0;
    if (ok)
    {
        void* engine = nullptr;
        if (kit.EngineHandleInit(&engine, block, size) == 0)
        {
            // Looks inputs up by the internalIndex they hold on entry, so this has to run before
            // PackSubstances replaces that index with the position in the batch's block.
            for (SubstanceInput& input : record.inputs)
            {
                SubstanceKit::InputDesc desc;
                if (kit.EngineGetInputDesc(engine, input.internalIndex, desc) == 0)
                    input.internalIdentifier = desc.identifier;
            }
            // The engine goes before the linker, because the block it was initialised from belongs
            // to the linker.
            kit.EngineRelease(engine);
        }
    }
    if (linker)
        kit.LinkerHandleRelease(linker);
    if (context)
        kit.LinkerContextRelease(context);
    return ok;
}

// An existing entry is never overwritten: linked data made earlier may point straight into its
// bytes, and assigning to the vector again could move them.
bool StoreLinkedData(SubstancePackageData& package, const core::string& name, const uint8_t* block, size_t size)
{
    if (package.storedBlocks.count(name))
    {
        LogWarning("Trying to save linked substance data to a package that already has it");
        return false;
    }
    package.storedBlocks[name].assign(block, block + size);
    return true;
}
} // namespace

// Replaces each output of a record by a new one in the texture's pixel layout. Each of the four
// slots names a source output, a channel of it and the values its low and high ends map to, so 1
// and 0 invert the channel. Returns the kit's first non-zero status, leaving the outputs before it
// already converted. Needs the identifiers as they stand after the assembly was pushed.
int ShuffleOutputs(SubstanceKit& kit, void* linker, ProceduralMaterialData& record)
{
    for (ProceduralTextureOutput& output : record.outputs)
    {
        // Kept because textureUID[0] is replaced further down, while PackSubstances selects
        // outputs by the identifier from before that.
        output.selectionIdentifier = output.textureUID[0];
        const uint32_t own = output.textureUID[0];
        SubstanceKit::ChannelTemplate t;
        typedef SubstanceKit::ChannelTemplate::Channel Channel;
        if (output.type == 3)
        {
            // The first three slots all take channel 1 inverted, and the last takes channel 0
            // unchanged. As in the other branches, levels is set to 1 once a slot has an inverted
            // range.
            t.slots[0] = t.slots[1] = t.slots[2] = Channel { own, 1, 1.0f, 0.0f };
            t.slots[3] = Channel { own, 0, 0.0f, 1.0f };
            t.levels = 1;
        }
        else if (output.type == 4)
        {
            // The channels stay in place; only channel 1 is inverted.
            t.slots[0] = Channel { own, 0, 0.0f, 1.0f };
            t.slots[1] = Channel { own, 1, 1.0f, 0.0f };
            t.slots[2] = Channel { own, 2, 0.0f, 1.0f };
            t.slots[3] = Channel { own, 3, 0.0f, 1.0f };
            t.levels = 1;
        }
        else
        {
            for (int c = 0; c < 3; ++c)
                t.slots[c] = Channel { own, c, 0.0f, 1.0f };
            // Alpha comes from another output only if one is configured and has an identifier;
            // otherwise the output supplies its own.
            const uint32_t alpha = output.alphaSource != 0 && output.alphaSourceUID[0] != 0 ? output.alphaSourceUID[0] : own;
            t.slots[3] = Channel { alpha, output.alphaSourceIsGrayscale ? 0 : 3, 0.0f, 1.0f };
            if (output.alphaSourceIsInverted)
            {
                t.levels = 1;
                t.slots[3].low = 1.0f;
                t.slots[3].high = 0.0f;
            }
        }
        // The template follows the pixel layout: alpha first in ARGB.
        if (output.engineFormat == kTexFormatARGB32)
        {
            // Moves the slots up from the end so that none is overwritten before it is copied:
            // sources R, G, B, A become A, R, G, B.
            const Channel alpha = t.slots[3];
            for (int c = 3; c > 0; --c)
                t.slots[c] = t.slots[c - 1];
            t.slots[0] = alpha;
        }
        uint32_t identifier = 0;
        const int status = kit.LinkerCreateOutputFormat(linker, &identifier, own, KitFormatOfEngineFormat(output.engineFormat), output.mipmaps, t);
        if (status != 0)
            return status;
        // From here textureUID[0] names the converted output, the one ApplyOutputs asks the engine
        // for. Since its alpha can come from another output, inputs that alter that source are
        // also listed as altering this texture; otherwise changing one would leave old alpha in
        // it. That list holds package identifiers, hence index [1].
        output.textureUID[0] = identifier;
        if (output.alphaSource != 0)
            for (SubstanceInput& input : record.inputs)
                if (input.alteredTexturesUID.count(output.alphaSourceUID[1]))
                    input.alteredTexturesUID.insert(output.textureUID[1]);
    }
    return 0;
}

// Links the records of a batch into one block and gives those that succeed a shared
// SubstanceLinkedData with one engine handle. It pushes each package's graph, converts the
// outputs, selects them, links, starts an engine on the block and finally finds each input's index
// in it. A failure tied to one record marks that record broken and the rest go on; a failure of
// the linker or engine as a whole marks all records still taking part. Records that bake and
// discard are passed over without being marked.
void PackSubstances(SubstanceSystem& system, std::vector<ProceduralMaterialData*>& records)
{
    if (records.empty())
        return;
    SubstanceKit& kit = system.GetKit();
    ProceduralMaterialData* current = nullptr;
    void* context = nullptr;
    void* linker = nullptr;
    // Handles are released by hand on this path because the cleanup object below does not exist
    // yet.
    if (kit.LinkerContextCreate(&context, kLinkerVersion, kLinkerEngine) != 0 ||
        kit.LinkerContextSetCallback(context, kIdentifierCallbackSlot, &OnIdentifierChange, &current) != 0 ||
        kit.LinkerHandleCreate(&linker, context) != 0)
    {
        LogError("Failed to initialize substance linker");
        MarkBroken(records);
        if (linker)
            kit.LinkerHandleRelease(linker);
        if (context)
            kit.LinkerContextRelease(context);
        return;
    }
    // Every exit from here on forgets what was pushed and lets the linker go.
    struct Cleanup
    {
        SubstanceKit& kit;
        std::vector<ProceduralMaterialData*>& records;
        void*& linker;
        void*& context;
        // Holds references to the two handles, so setting them to null after an early release
        // keeps this from releasing them twice. The pushed marks must be cleared because they
        // describe this linker only; left set, they would make the next batch skip a push it
        // needs.
        ~Cleanup()
        {
            for (ProceduralMaterialData* r : records)
                if (r->packageData)
                {
                    r->packageData->assemblyPushed = false;
                    r->packageData->pushedPrototypes.clear();
                }
            if (linker)
                kit.LinkerHandleRelease(linker);
            if (context)
                kit.LinkerContextRelease(context);
        }
    } cleanup { kit, records, linker, context };

    std::vector<ProceduralMaterialData*> linked;
    for (ProceduralMaterialData* r : records)
    {
        if (r->IsBroken() || r->loadingBehavior == kProceduralBakeAndDiscard)
            continue;
        if (!r->packageData)
        {
            r->flags |= kProceduralBroken;
            continue;
        }
        // Must be set before the push, since identifiers the linker renames are written to
        // whichever record this names.
        current = r;
        // Starts again from the package identifiers, as [0] may still hold one from an earlier
        // link.
        for (ProceduralTextureOutput& output : r->outputs)
            output.textureUID[0] = output.textureUID[1];
        // The first input stands for all: a zero identifier there means the package has not been
        // asked yet.
        if (!r->inputs.empty() && r->inputs[0].internalIdentifier == 0 && !LearnIdentifiers(kit, *r))
        {
            LogWithID("Failed to initialize substance linker", r->materialInstanceID);
            r->flags |= kProceduralBroken;
            continue;
        }
        // Comes after LearnIdentifiers, which may only now have filled in internalIdentifier, and
        // before the push, whose renames then overwrite these defaults.
        for (SubstanceInput& input : r->inputs)
            input.currentIdentifier = input.internalIdentifier;
        for (ProceduralTextureOutput& output : r->outputs)
            output.alphaSourceUID[0] = output.alphaSourceUID[1];
        SubstancePackageData& package = *r->packageData;
        // A second material of a prototype gets its own copy of the graph.
        if (!package.assemblyPushed || package.pushedPrototypes.count(r->prototypeName))
        {
            // For materials of prototypes A, B and A from one package, the first A pushes the
            // graph, B uses that copy and the second A pushes another.
            if (kit.LinkerPushAssembly(linker, package.assembly.data(), package.assembly.size()) != 0)
            {
                LogWithID("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", r->materialInstanceID);
                r->flags |= kProceduralBroken;
                continue;
            }
            package.assemblyPushed = true;
        }
        package.pushedPrototypes.insert(r->prototypeName);
        if (const int status = ShuffleOutputs(kit, linker, *r))
        {
            LogWithID(FormatString("Failed to pack substance (ShuffleOutputs, %d)", status).c_str(), r->materialInstanceID);
            r->flags |= kProceduralBroken;
            continue;
        }
        if (r->flags & kProceduralLinkerConstants)
            for (const SubstanceInput& input : r->inputs)
            {
                if (!IsLinkerConstant(*r, input))
                    continue;
                // Set before the link and under currentIdentifier, because the push may have
                // renamed the input.
                int32_t value[4];
                TruncatedInts(input.value.scalar, value);
                if (kit.LinkerSetConstant(linker, input.currentIdentifier, value) != 0)
                    break;
            }
        linked.push_back(r);
    }
    // No single record is being linked from here on, so the callback drops further renames.
    current = nullptr;
    if (linked.empty())
        return;
    if (kit.LinkerSelectOutputs(linker, kSelectReset, 0) != 0)
    {
        LogError("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        MarkBroken(linked);
        return;
    }
    // Runs backwards so that erasing entry i does not shift the entries still to be visited. The
    // break leaves only the loop over outputs; the next record is still tried.
    for (size_t i = linked.size(); i-- > 0;)
        for (const ProceduralTextureOutput& output : linked[i]->outputs)
            if (const int status = kit.LinkerSelectOutputs(linker, kSelectOne, output.selectionIdentifier))
            {
                LogWithID(FormatString("Failed to pack substance (Substance_Linker_Select_Select, %d)", status).c_str(),
                    linked[i]->materialInstanceID);
                linked[i]->flags |= kProceduralBroken;
                linked.erase(linked.begin() + ptrdiff_t(i));
                break;
            }
    if (linked.empty())
        return;

    std::shared_ptr<SubstanceLinkedData> data = system.MakeLinkedData();
    ProceduralMaterialData& first = *linked[0];
    // Judged after failed records were dropped, so a larger batch can also end up here. A block
    // that serves one shared-block material is kept in the package under the prototype's name, and
    // a later batch that finds it there skips the link.
    const bool single = linked.size() == 1 && (first.flags & kProceduralSharedBlock);
    SubstancePackageData* package = first.packageData.get();
    const bool stored = single && package->storedBlocks.count(first.prototypeName);
    const uint8_t* block = nullptr;
    size_t size = 0;
    if (!stored && kit.LinkerLink(linker, &block, &size) != 0)
    {
        LogWithID("Failed to pack substances (substanceLinkerHandleLink)", first.materialInstanceID);
        MarkBroken(linked);
        return;
    }
    if (single && (stored || StoreLinkedData(*package, first.prototypeName, block, size)))
    {
        // The package's block keeps its length for the engine that reads it.
        const std::vector<uint8_t>& kept = package->storedBlocks[first.prototypeName];
        // Points into the package's vector without copying, so those bytes must stay in place for
        // as long as the engine handle reads them.
        data->block = kept.data();
        data->blockSize = kept.size();
    }
    else
    {
        if (single)
            LogWarning(FormatString("Failed to save SBSBIN data for material %s", first.prototypeName.c_str()).c_str());
        // Copied because the linker is released before the engine is initialised.
        data->ownBlock.assign(block, block + size);
        data->block = data->ownBlock.data();
        data->blockSize = size;
    }
    // True when the bytes live in the package; the loop over records below needs this to set
    // packageOwned.
    const bool packageBlock = data->block != data->ownBlock.data();
    // The linker's own block goes with it; the engine reads ours.
    kit.LinkerHandleRelease(linker);
    kit.LinkerContextRelease(context);
    linker = context = nullptr;
    for (ProceduralMaterialData* r : records)
        if (r->packageData)
        {
            r->packageData->assemblyPushed = false;
            r->packageData->pushedPrototypes.clear();
        }

    // On failure no record has received the linked data yet, so marking the linked ones broken is
    // enough.
    if (kit.EngineHandleInit(&data->engineHandle, data->block, data->blockSize) != 0)
    {
        data->engineHandle = nullptr;
        LogWithID("Failed to pack substances (substanceHandleInit)", first.materialInstanceID);
        MarkBroken(linked);
        return;
    }
    for (ProceduralMaterialData* r : linked)
    {
        bool ok = true;
        for (SubstanceInput& input : r->inputs)
        {
            // The stored index was valid for the package alone, whereas this block can hold
            // several graphs. 0xFFFFFFFF means not found.
            input.internalIndex = 0xFFFFFFFFu;
            SubstanceKit::InputDesc desc;
            // The engine's inputs are counted by asking until a call fails, and matched by the
            // identifier that followed the linker's renames.
            for (uint32_t i = 0; kit.EngineGetInputDesc(data->engineHandle, i, desc) == 0; ++i)
                if (desc.identifier == input.currentIdentifier)
                {
                    input.internalIndex = i;
                    break;
                }
            // A missing input breaks the material unless it was fixed as a linker constant.
            if (input.internalIndex == 0xFFFFFFFFu && !IsLinkerConstant(*r, input))
                ok = false;
        }
        if (!ok)
        {
            LogWithID("Failed to pack substances (SubstanceInputDesc)", r->materialInstanceID);
            r->flags |= kProceduralBroken;
            continue;
        }
        if ((r->flags & kProceduralSharedBlock) && packageBlock)
            data->packageOwned = true;
        // The flag notes that this record is included in the block's user count, so the two have
        // to change together.
        data->users.fetch_add(1);
        r->flags |= kProceduralCountedUser;
        r->linkedData = data;
    }
}

namespace
{
// Runs twice per computation. Pass 0 pushes the values and collects in `generate` the package
// identifiers of the textures they alter; pass 1 pushes hints and clears the changed and
// push-always flags. Clearing them earlier would hide from pass 1 which inputs pass 0 had sent.
void ApplyInputs(SubstanceSystem& system, ProceduralMaterialData& r, bool& changed, int pass, std::set<uint32_t>& generate)
{
    SubstanceKit& kit = system.GetKit();
    void* engine = r.linkedData->engineHandle;
    size_t images = 0;
    for (SubstanceInput& input : r.inputs)
    {
        const bool special = IsLinkerConstant(r, input);
        const bool forced = (input.flags & kSubstanceInputPushAlways) != 0;
        if (forced)
            changed = true;
        if (special && !forced)
            continue;
        // Image inputs are pushed on every computation, whatever their flags, so the textures they
        // alter are always asked for again.
        if (pass == 0 && (forced || (input.flags & kSubstanceInputChanged) || input.internalType == kSubstanceInternalImage))
        {
            if (!special)
            {
                const int type = input.internalType;
                int status = 0;
                if (type >= 0 && type <= 3)
                    status = kit.EnginePushInput(engine, 0, input.internalIndex, type, input.value.scalar);
                else if (type == 4 || (type >= 8 && type <= 10))
                {
                    // The kit takes integer types as int32_t, while the record keeps all scalars
                    // as floats.
                    int32_t value[4];
                    TruncatedInts(input.value.scalar, value);
                    status = kit.EnginePushInput(engine, 0, input.internalIndex, type, value);
                }
                else if (type == kSubstanceInternalImage)
                {
                    // inputImages has one entry per image input, in input order: with inputs
                    // float, image, float, image, the last one uses entry 1.
                    if (images < r.inputImages.size())
                        status = kit.EnginePushInput(engine, 0, input.internalIndex, type, &r.inputImages[images]);
                    else
                        system.PostError(r.materialInstanceID, 0, "Failed to apply substance input image");
                }
                else
                    system.PostError(r.materialInstanceID, 0, "Unsupported substance input type");
                if (status != 0)
                    system.PostError(r.materialInstanceID, 0, "Failed to apply substance input");
            }
            generate.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
        }
        if (pass == 1)
        {
            // A hint carries no value, only the input's index and type. Inputs flagged
            // kSubstanceInputHint are hinted each time, others only after a change, and
            // kSubstanceInputNoHint suppresses the push but still counts as a change.
            if (input.flags & (kSubstanceInputChanged | kSubstanceInputHint))
            {
                if (!(input.flags & kSubstanceInputNoHint))
                    if (const int status = kit.EnginePushInput(engine, kPushHint, input.internalIndex, input.internalType, nullptr))
                        system.PostError(r.materialInstanceID, uint32_t(status), "Failed to apply substance input as hint");
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputChanged);
            }
            if (forced)
            {
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputPushAlways);
            }
        }
        // Counted after both passes' work, so the index stays in step even for an image that was
        // not pushed.
        if (input.internalType == kSubstanceInternalImage)
            ++images;
    }
}

// Turns the package identifiers in `generate` into the list of outputs the engine is asked for, as
// a real request in pass 0 and as a hint in pass 1. Pass 0 first adds outputs that have a texture
// but are not marked present. Outputs without a texture or already supplied by the cache are left
// out.
void ApplyOutputs(SubstanceSystem& system, ProceduralMaterialData& r, bool& changed, int pass, std::set<uint32_t>& generate,
    const std::set<uint32_t>& fromCache)
{
    if (pass == 0)
        for (const ProceduralTextureOutput& output : r.outputs)
            if (output.textureInstanceID && !output.present)
            {
                generate.insert(output.PackageID());
                changed = true;
            }
    // Rebuilt on each pass and keyed by the linked identifier, with a copy of the descriptor as
    // the value.
    std::map<uint32_t, ProceduralTextureOutput>& computing = system.OutputsBeingComputed();
    computing.clear();
    std::vector<uint32_t> list;
    for (const ProceduralTextureOutput& output : r.outputs)
        if (output.textureInstanceID && generate.count(output.PackageID()) && !fromCache.count(output.PackageID()))
        {
            // An output with textureUID {70, 12} is looked up in `generate` as 12 but requested
            // from the engine as 70.
            computing[output.textureUID[0]] = output;
            list.push_back(output.textureUID[0]);
        }
    if (list.empty())
    {
        // With nothing to request, a changed input gives no reason to compute. Emptying `generate`
        // in pass 0 also leaves pass 1 with an empty list, so `changed` ends up false even if pass
        // 1 of ApplyInputs sets it again.
        generate.clear();
        changed = false;
        return;
    }
    if (const int status = system.GetKit().EnginePushOutputs(r.linkedData->engineHandle, pass ? kPushHint | kPushOutputs : kPushOutputs,
            list.data(), list.size()))
        system.PostError(r.materialInstanceID, uint32_t(status), "Failed to apply substance texture outputs");
}

ProceduralCacheRecord CacheRecordOf(const ProceduralMaterialData& r)
{
    ProceduralCacheRecord c;
    std::memcpy(c.hash, r.hash.u64, sizeof(c.hash));
    c.loadingBehavior = r.loadingBehavior;
    c.flags = r.flags;
    for (const ProceduralTextureOutput& output : r.outputs)
        c.outputs.push_back(ProceduralOutputDescriptor { output.textureInstanceID, output.PackageID(), output.engineFormat, output.uploadState });
    return c;
}
} // namespace

// Tries the cache first, then pushes inputs and outputs to the engine of the linked block and
// starts it. Returns true for a broken material, a full cache hit or a started computation, and
// false when there is no engine handle or nothing needs computing.
bool ComputeMaterial(SubstanceSystem& system, ProceduralMaterialData& r, SubstanceOutputMap& computed)
{
    if (r.IsBroken())
        return true;
    // Taken before any flag is cleared, so the cache lookup still sees a request to regenerate
    // everything.
    ProceduralCacheRecord cache = CacheRecordOf(r);
    std::set<uint32_t> fromCache;
    if (LoadFromCache(cache, computed, fromCache))
    {
        // A full hit needs no linked block, which is why the handle is checked only afterwards.
        // Changed flags stay set for the next computation that does use the engine.
        for (SubstanceInput& input : r.inputs)
            input.flags &= ~uint32_t(kSubstanceInputPushAlways);
        r.flags &= ~uint32_t(kProceduralRegenerateAll);
        return true;
    }
    if (!r.linkedData || !r.linkedData->engineHandle)
        return false;
    system.ActivateLinkedData(r.linkedData);
    std::set<uint32_t> generate;
    bool changed = false;
    // Read before the flag is cleared, as it is needed twice below.
    const bool all = (r.flags & kProceduralRegenerateAll) != 0;
    r.flags &= ~uint32_t(kProceduralRegenerateAll);
    ApplyInputs(system, r, changed, 0, generate);
    // Added between the two calls of pass 0: ApplyInputs may already have added entries, and
    // ApplyOutputs builds its request from the complete set.
    if (all || (r.flags & kProceduralReadable))
        for (const ProceduralTextureOutput& output : r.outputs)
            generate.insert(output.PackageID());
    ApplyOutputs(system, r, changed, 0, generate, fromCache);
    ApplyInputs(system, r, changed, 1, generate);
    ApplyOutputs(system, r, changed, 1, generate, fromCache);
    SubstanceKit& kit = system.GetKit();
    // Inputs and hints may have been pushed even though nothing will be started, so the engine is
    // flushed on this path too.
    if (!(r.flags & kProceduralReadable) && !all && !changed)
    {
        kit.EngineFlush(r.linkedData->engineHandle);
        return false;
    }
    if (const int status = kit.EngineStart(r.linkedData->engineHandle))
        system.PostError(r.materialInstanceID, uint32_t(status), "Failed to start substance computation");
    kit.EngineFlush(r.linkedData->engineHandle);
    // Refreshes the snapshot, whose flags predate the clearing above, and copies them back
    // afterwards so that a flag changed while saving reaches the record.
    cache.flags = r.flags;
    SaveToCache(cache, computed, fromCache);
    r.flags = cache.flags;
    return true;
}
