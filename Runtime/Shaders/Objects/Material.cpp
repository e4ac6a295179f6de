/*
 * Keeps a material in two forms: the stored one (shader id, saved properties, keyword string) and
 * a built one, a reference-counted block with the property sheet the renderer reads.
 * BuildProperties makes the second from the first by laying saved values over the shader's
 * defaults. Value setters build if needed, take a private copy of a shared block, then write the
 * sheet and any saved entry. A change that affects render state marks the state key stale, and the
 * next EnsureBuilt recomputes it before a pass is applied.
 */
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/ScriptMapper.h"
#include "Runtime/Shaders/Objects/ShaderVariantCollection.h"

#include <cstring>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureSheet.h"

// The base is default-constructed on purpose: the copy starts its own reference count instead of
// inheriting that of `o`.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& o)
    : ThreadSharedObject(), shader(o.shader), sheet(kMemMaterial), keywords(o.keywords), shadowCasterHash(o.shadowCasterHash),
      stateKey(o.stateKey), flags(o.flags), ownerMaterial(o.ownerMaterial), disabledPasses(o.disabledPasses),
      tagOverrides(o.tagOverrides)
{
    sheet.CopyFrom(o.sheet);
}

namespace
{
// Gives null for id 0, for an object that is not found and for one that is not a shader.
Shader* ResolveShader(int32_t id)
{
    return id ? dynamic_cast<Shader*>(Object::IDToPointer(id)) : nullptr;
}

const float kNoScaleOffset[4] = { 1, 1, 0, 0 };
} // namespace

Material::Material(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

Material::~Material()
{
    m_SavedProperties.Clear();
    if (m_Shared)
        m_Shared->Release();
}

// ---- Stored form ----

template<class T>
void Material::Transfer(T& transfer)
{
    // Reading and writing run through the same calls, so their order is the stored layout; a field
    // moved or added here changes what both directions expect.
    transfer.SetVersion(6);
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (T::IsReading())
        SetName(name.c_str());

    ShaderReference shader{ m_Shader };
    transfer.Transfer(shader, "m_Shader");
    m_Shader = shader.instanceID;
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
    transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
    transfer.Align();
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    std::map<core::string, core::string, StringBytesLess> tagTexts;
    std::vector<core::string> passNames;
    if constexpr (T::IsWriting())
    {
        if (m_Shared && !(m_Shared->flags & SharedMaterialData::kBuilt))
        {
            Shader* s = GetShader();
            if (s && s->GetRuntimeShader() && s->GetRuntimeShader()->defaultProperties)
                m_SavedProperties.AddMissingFromShader(*s->GetRuntimeShader()->defaultProperties);
        }
        if (m_Shared)
        {
            // Tags and passes are stored by name, and reading turns the names back into ids.
            for (const auto& tag : m_Shared->tagOverrides)
                tagTexts[GetShaderTagName(tag.first)] = GetShaderTagName(tag.second);
            for (int32_t pass : m_Shared->disabledPasses)
                passNames.push_back(GetShaderTagName(pass));
        }
    }
    transfer.Transfer(tagTexts, "stringTagMap");
    transfer.Transfer(passNames, "disabledShaderPasses");
    if constexpr (T::IsReading())
    {
        // Both lists are replaced, present in the data or not.
        UnshareSharedData();
        // Fetched after UnshareSharedData, because unsharing may replace the block and leave an
        // earlier reference pointing at the old one.
        SharedMaterialData& shared = Shared();
        shared.tagOverrides.clear();
        for (const auto& tag : tagTexts)
            shared.tagOverrides[GetShaderTagID(tag.first)] = GetShaderTagID(tag.second);
        std::vector<int32_t>().swap(shared.disabledPasses);
        for (const core::string& pass : passNames)
            shared.disabledPasses.push_back(GetShaderTagID(pass));
    }
    // Reading fills the saved values but leaves the sheet as it was; Awake has to follow to
    // rebuild it.
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}
VR_DEFINE_OBJECT_TRANSFERS(Material)
// Subclasses store the material part first.
template void Material::Transfer(BinaryStreamWriter&);
// The template's body is in this source file, so a stream type used from elsewhere needs an
// explicit instantiation here.
template void Material::Transfer(BinaryStreamReader&);
template void Material::Transfer(SwappedBinaryStreamReader&);
template void Material::Transfer(ReferenceRemapTransfer&);
template void Material::Transfer(TypeTreeGenerator&);
template void Material::Transfer(TypeTreeReader&);

// ---- Shared data ----

SharedMaterialData& Material::Shared()
{
    // Creates the block on first use, so the result can be dereferenced without a check, whereas
    // m_Shared itself may still be null.
    if (!m_Shared)
        m_Shared = new SharedMaterialData();
    return *m_Shared;
}

// Has to run before a write to the block. A count other than 1 means someone else, such as a
// caller of AcquireSharedMaterialData, still reads it; that holder keeps the old values while this
// material goes on with a copy. With no block yet it does nothing.
void Material::UnshareSharedData()
{
    if (m_Shared && m_Shared->RefCount() != 1)
    {
        SharedMaterialData* copy = new SharedMaterialData(*m_Shared);
        m_Shared->Release();
        m_Shared = copy;
    }
}

// Brings the built form in line with freshly loaded fields. Keywords are parsed again from the
// stored string, and the built mark is dropped first so that a build that returns early, for want
// of a shader, does not leave the emptied sheet marked as built.
void Material::Awake(int)
{
    Shared();
    UnshareSharedData();
    m_Shared->keywords.Reset();
    ParseKeywordString(m_ShaderKeywords, m_Shared->keywords);
    m_Shared->sheet.Clear(false);
    m_Shared->flags &= uint8_t(~SharedMaterialData::kBuilt);
    if (m_EnableInstancingVariants)
        m_Shared->flags |= SharedMaterialData::kInstancing;
    else
        m_Shared->flags &= uint8_t(~SharedMaterialData::kInstancing);
    BuildProperties();
}

// Returns the material to its initial state but keeps m_Shader. With neither its own shader nor an
// error shader it stops after clearing the values, since there is nothing to build from.
void Material::Reset()
{
    Shared();
    UnshareSharedData();
    m_Shared->sheet.Clear(false);
    m_Shared->flags &= uint8_t(~SharedMaterialData::kBuilt);
    m_SavedProperties.Clear();
    m_Shared->shader = ResolveShader(m_Shader);
    if (!m_Shared->shader && !Shader::GetErrorShader())
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    ResetForShaderChange();
}

void Material::CleanupBeforeDestroy()
{
    if (m_Shared)
    {
        m_Shared->Release();
        // The destructor releases m_Shared too, so the pointer must be null by then or the
        // reference would be dropped twice.
        m_Shared = nullptr;
    }
}

// Still null when the material's shader does not resolve and no error shader exists; callers have
// to check.
Shader* Material::GetShader() const
{
    if (Shader* s = ResolveShader(m_Shader))
        return s;
    return Shader::GetErrorShader();
}

// Refills the sheet from scratch, so values that live in the sheet alone are lost. When the shader
// or its runtime form is missing it returns without setting the built mark, and a later
// EnsureBuilt tries again.
void Material::BuildProperties()
{
    Shader* shader = GetShader();
    if (!shader || !shader->GetRuntimeShader())
        return;
    Shared();
    UnshareSharedData();
    const ShaderFX::RuntimeShader& runtime = *shader->GetRuntimeShader();
    if (runtime.defaultProperties)
    {
        m_Shared->sheet.CopyFrom(*runtime.defaultProperties);
        // The error shader only stands in: its defaults are not the
        // material's own values and would outlive the stand-in.
        if (ResolveShader(m_Shader) == shader)
            m_SavedProperties.AddMissingFromShader(*runtime.defaultProperties);
    }
    else
        m_Shared->sheet.Clear(false);
    // Comes after the defaults so that the material's values win: a default of 0.5 with a saved
    // 0.8 ends as 0.8.
    m_SavedProperties.AssignToSheet(m_Shared->sheet);
    m_Shared->shader = shader;
    // Must be set before UpdateStateHashes, which gives up with a zero key on an unbuilt block.
    m_Shared->flags |= SharedMaterialData::kBuilt;
    m_Shared->ownerMaterial = GetInstanceID();
    UpdateStateHashes();
}

// Rebuilds when there is no block, no built mark or no cached shader, and otherwise refreshes just
// a stale state key. After it returns m_Shared can still be null, because a build without a usable
// shader makes no block.
void Material::EnsureBuilt()
{
    if (!m_Shared || !(m_Shared->flags & SharedMaterialData::kBuilt) || !m_Shared->shader)
        BuildProperties();
    else if (m_Shared->flags & SharedMaterialData::kHashesStale)
        UpdateStateHashes();
}

// Looks up the material's own shader without the error fallback, so a material drawn with the
// error shader keeps a state key of 0. The stale mark is cleared even then.
void Material::UpdateStateHashes()
{
    UnshareSharedData();
    SharedMaterialData& shared = Shared();
    shared.flags &= uint8_t(~SharedMaterialData::kHashesStale);
    shared.shadowCasterHash = 0;
    shared.stateKey = 0;
    Shader* shader = ResolveShader(m_Shader);
    if (!shader || !shader->GetRuntimeShader() || !(shared.flags & SharedMaterialData::kBuilt))
        return;
    shared.stateKey =
        ShaderFX::ComputeStateKey(shader->GetRuntimeShader()->stateProperties, &shared.sheet, ShaderFX::GetShaderPassState().globals);
}

// Called by the setters after they have unshared the block, as it writes the flags directly. The
// binary search needs stateProperties in ascending order. A name outside that list cannot alter
// render state, so the key stays valid.
void Material::OnPropertyChanged(int32_t name)
{
    Shader* shader = ResolveShader(m_Shader);
    if (!shader || !m_Shared || !(m_Shared->flags & SharedMaterialData::kBuilt) || !shader->GetRuntimeShader())
        return;
    m_Shared->shader = shader;
    const std::vector<int32_t>& state = shader->GetRuntimeShader()->stateProperties;
    if (std::binary_search(state.begin(), state.end(), name))
        m_Shared->flags |= SharedMaterialData::kHashesStale;
}

// Drops the custom queue and the RenderType override, while other tag overrides, disabled passes
// and saved properties survive. A value saved under the old shader therefore applies again if the
// new one declares the same name.
void Material::ResetForShaderChange()
{
    m_CustomRenderQueue = -1;
    Shared();
    UnshareSharedData();
    m_Shared->tagOverrides.erase(GetShaderTagID("RenderType"));
    m_Shared->keywords.Reset();
    ParseKeywordString(m_ShaderKeywords, m_Shared->keywords);
    BuildProperties();
}

// Null is allowed: the id becomes 0 and the build falls back to the error shader, if there is one.
void Material::SetShader(Shader* shader)
{
    m_Shader = shader ? shader->GetInstanceID() : 0;
    ResetForShaderChange();
}

// ---- Creation ----

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* m = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemMaterial, kCreateObjectDefault));
    m->Reset();
    m->Awake(4);
    m->SetHideFlags(hideFlags);
    if (shader)
        m->SetName(shader->GetName());
    m->m_Shader = shader ? shader->GetInstanceID() : 0;
    m->Shared().shader = shader;
    // Called directly because Reset and Awake may have built the material already, before its
    // shader was assigned; EnsureBuilt would then see the built mark and keep that sheet.
    m->BuildProperties();
    return m;
}

Material* Material::CreateWithMaterial(Material& source, uint32_t hideFlags)
{
    Material* m = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemMaterial, kCreateObjectDefault));
    m->Reset();
    m->Awake(4);
    m->SetHideFlags(hideFlags);
    m->SetName(source.GetName());
    m->m_Shader = source.m_Shader;
    // Must come before the build. BuildProperties adds the shader's defaults for names still
    // missing, and AddMissingFrom would not replace those with the source's values.
    m->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    m->BuildProperties();
    m->CopySettingsFromOther(source);
    return m;
}

// Copies the settings around the values; the shader and the properties are left to the caller.
void Material::CopySettingsFromOther(const Material& source)
{
    EnsureBuilt();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_LightmapFlags = source.m_LightmapFlags;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    UnshareSharedData();
    SharedMaterialData& shared = Shared();
    if (source.m_Shared)
    {
        shared.keywords = source.m_Shared->keywords;
        shared.tagOverrides = source.m_Shared->tagOverrides;
        shared.disabledPasses = source.m_Shared->disabledPasses;
        // Takes just the instancing bit from the source. The built and stale bits describe this
        // material's own sheet and have to stay.
        shared.flags = uint8_t((shared.flags & ~SharedMaterialData::kInstancing) | (source.m_Shared->flags & SharedMaterialData::kInstancing));
    }
}

// A material the renderer already owns comes back unchanged, so repeated calls do not pile up
// copies. Otherwise the source is built first and its whole block duplicated, which also carries
// over matrices and buffers that CreateWithMaterial leaves behind.
Material* Material::InstantiateForRenderer(Material* material, int32_t renderer)
{
    if (!material)
        return nullptr;
    if (material->m_OwnerRenderer != 0 && material->m_OwnerRenderer == renderer)
        return material;
    material->EnsureBuilt();
    Material* copy = material->ProduceInstanceCopy();
    core::string name(material->GetName());
    name += " (Instance)";
    copy->SetName(name.c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerRenderer = renderer;
    if (copy->m_Shared)
        copy->m_Shared->Release();
    copy->m_Shared = material->m_Shared ? new SharedMaterialData(*material->m_Shared) : new SharedMaterialData();
    // The copied block still names the source as its owner.
    copy->m_Shared->ownerMaterial = copy->GetInstanceID();
    copy->CopySettingsFromOther(*material);
    copy->m_SavedProperties = material->m_SavedProperties;
    return copy;
}

Material* Material::ProduceInstanceCopy()
{
    return static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemMaterial, kCreateObjectDefault));
}

// For a shader about to go away: blocks that cache its pointer are switched to the error shader,
// since the pointer would otherwise dangle. They are unshared first, so other holders of the block
// keep the old pointer. m_Shader keeps its id. A null cached shader makes the next EnsureBuilt
// rebuild.
void Material::ResetMaterialsUsingShader(Shader* shader)
{
    dynamic_array<Object*> materials;
    Object::FindObjectsOfType(TypeOf<Material>(), materials);
    for (Object* o : materials)
    {
        Material* m = static_cast<Material*>(o);
        if (!m->m_Shared || m->m_Shared->shader != shader)
            continue;
        m->UnshareSharedData();
        m->m_Shared->shader = Shader::GetErrorShader();
        if (m->m_Shared->shader == shader)
            m->m_Shared->shader = nullptr; // the error shader itself is going
    }
}

// ---- Values ----

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    const ShaderFX::RuntimeShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
    if (!runtime || runtime->subShaders.empty())
        return 0;
    const int active = runtime->activeSubShader;
    // Counts the passes of the active subshader; an active index outside the list gives 0.
    return active >= 0 && size_t(active) < runtime->subShaders.size() ? runtime->subShaders[size_t(active)]->GetPassCount() : 0;
}

bool Material::HasProperty(int32_t name)
{
    EnsureBuilt();
    // EnsureBuilt may have found no shader and made no block, hence the null test here and in the
    // getters below.
    return m_Shared && m_Shared->sheet.HasProperty(name);
}

float Material::GetFloat(int32_t name)
{
    EnsureBuilt();
    const int index = m_Shared ? m_Shared->sheet.FindPropertyIndex(name, kSheetFloat) : -1;
    return index >= 0 ? m_Shared->sheet.GetFloat(index) : 0.0f;
}

void Material::GetColor(int32_t name, float out[4])
{
    EnsureBuilt();
    const int index = m_Shared ? m_Shared->sheet.FindPropertyIndex(name, kSheetVector) : -1;
    if (index >= 0)
        m_Shared->sheet.GetVector(index, out);
    else
        out[0] = out[1] = out[2] = out[3] = 0;
}

// Reports the gamma mark the property already has, so that SetFloat and SetColor can pass it back
// and not lose it on a write.
uint32_t Material::GetPropertyFlags(int32_t name, int kind)
{
    EnsureBuilt();
    const int index = m_Shared ? m_Shared->sheet.FindPropertyIndex(name, kind) : -1;
    return index >= 0 && (m_Shared->sheet.GetDescriptor(index) & kSheetDescGamma) ? uint32_t(kPropertyFlagGamma) : 0u;
}

// The sheet is asked first, then the saved entry; if neither has a value, the result is scale 1, 1
// and offset 0, 0.
void Material::GetTextureScaleAndOffset(int32_t name, float out[4])
{
    EnsureBuilt();
    auto saved = m_SavedProperties.texEnvs.find(name);
    std::memcpy(out, kNoScaleOffset, sizeof(kNoScaleOffset));
    if (m_Shared && m_Shared->sheet.FindPropertyIndex(name, kSheetTexture) >= 0)
    {
        const int index = m_Shared->sheet.FindPropertyIndex(name, kSheetTexture);
        const SheetTextureEntry* entry = m_Shared->sheet.TextureEntryAt(int(m_Shared->sheet.GetValueOffset(index)));
        // The entry's index counts from the start of the sheet's vectors. If they begin at 12, an
        // index of 3 means property 15, which must still lie before the next kind begins. A
        // negative index means no scale and offset are stored.
        const int vector = m_Shared->sheet.GetRange(kSheetVector) + entry->scaleOffsetIndex;
        if (entry->scaleOffsetIndex >= 0 && vector < m_Shared->sheet.GetRange(kSheetVector + 1))
        {
            m_Shared->sheet.GetVector(vector, out);
            return;
        }
    }
    if (saved != m_SavedProperties.texEnvs.end())
    {
        out[0] = saved->second.scale.x;
        out[1] = saved->second.scale.y;
        out[2] = saved->second.offset.x;
        out[3] = saved->second.offset.y;
    }
}

// The saved entry, else what the built sheet binds: a texture set on a
// property the shader does not declare lives only in the sheet, and is still
// the material's texture until the next build drops it.
int32_t Material::GetTextureInstanceID(int32_t name) const
{
    auto it = m_SavedProperties.texEnvs.find(name);
    if (it != m_SavedProperties.texEnvs.end()) return it->second.texture.instanceID;
    const int index = m_Shared ? m_Shared->sheet.FindPropertyIndex(name, kSheetTexture) : -1;
    if (index < 0) return 0;
    const SheetTextureEntry* entry =
        m_Shared->sheet.TextureEntryAt(int(m_Shared->sheet.GetValueOffset(index)));
    // A texture that can no longer be found by its id counts as none. Being const, this method
    // does not build the sheet first, unlike the other getters here.
    const Texture* texture = entry->textureID != 0 ? FindTextureByID(uint32_t(entry->textureID)) : nullptr;
    return texture ? texture->GetInstanceID() : 0;
}

// Building comes first, because a later build would refill the sheet and wipe the new value. A
// saved entry is updated but not created: BuildProperties has already added entries for the
// defaults of the material's own shader, so a name without one lives in the sheet until the next
// build. SetColor works the same way.
void Material::SetFloat(int32_t name, float value)
{
    EnsureBuilt();
    UnshareSharedData();
    auto saved = m_SavedProperties.floats.find(name);
    if (saved != m_SavedProperties.floats.end())
        saved->second = value;
    Shared().sheet.SetFloat(name, value, GetPropertyFlags(name, kSheetFloat));
    OnPropertyChanged(name);
}

void Material::SetColor(int32_t name, const float value[4])
{
    EnsureBuilt();
    UnshareSharedData();
    auto saved = m_SavedProperties.colors.find(name);
    if (saved != m_SavedProperties.colors.end())
        saved->second = MaterialColor{ value[0], value[1], value[2], value[3] };
    Shared().sheet.SetVector(name, value, GetPropertyFlags(name, kSheetVector));
    OnPropertyChanged(name);
}

// Matrices and buffers live in the built sheet only: no stored field keeps them.
void Material::SetMatrix(int32_t name, const float value[16])
{
    EnsureBuilt();
    UnshareSharedData();
    Shared().sheet.SetMatrix(name, value);
    OnPropertyChanged(name);
}

void Material::SetBuffer(int32_t name, int32_t bufferHandle)
{
    EnsureBuilt();
    UnshareSharedData();
    Shared().sheet.SetBuffer(name, bufferHandle);
    OnPropertyChanged(name);
}

void Material::SetArray(int32_t name, int kind, const float* values, int count)
{
    EnsureBuilt();
    UnshareSharedData();
    // A negative result means the sheet did not take the array, so nothing is marked as changed.
    if (Shared().sheet.SetArray(name, kind, values, count) >= 0)
        OnPropertyChanged(name);
}

void Material::SetFloatArray(int32_t name, const float* values, int count) { SetArray(name, kSheetFloat, values, count); }
void Material::SetVectorArray(int32_t name, const float* values, int count) { SetArray(name, kSheetVector, values, count); }
void Material::SetMatrixArray(int32_t name, const float* values, int count) { SetArray(name, kSheetMatrix, values, count); }

// Gives null and a count of 0 when the sheet has no such property of this kind.
const float* Material::GetArray(int32_t name, int kind, int& count)
{
    EnsureBuilt();
    const int index = Shared().sheet.FindPropertyIndex(name, kind);
    count = index >= 0 ? Shared().sheet.GetArraySize(index) : 0;
    return index >= 0 ? Shared().sheet.GetStoredValue(index) : nullptr;
}

void Material::SetTexture(int32_t name, Texture* texture)
{
    EnsureBuilt();
    UnshareSharedData();
    auto saved = m_SavedProperties.texEnvs.find(name);
    if (saved != m_SavedProperties.texEnvs.end())
        saved->second.texture.instanceID = texture ? texture->GetInstanceID() : 0;
    Shader* shader = ResolveShader(m_Shader);
    if (shader && shader->GetRuntimeShader())
    {
        float st[4];
        // The sheet call takes texture, scale and offset together, so the current scale and offset
        // are read first; changing the texture then keeps its tiling.
        GetTextureScaleAndOffset(name, st);
        SetSheetTextureFromTexture(Shared().sheet, name, texture, st, st + 2);
    }
    OnPropertyChanged(name);
}

void Material::SetTextureScaleAndOffset(int32_t name, const float scale[2], const float offset[2])
{
    EnsureBuilt();
    UnshareSharedData();
    auto saved = m_SavedProperties.texEnvs.find(name);
    if (saved != m_SavedProperties.texEnvs.end())
    {
        saved->second.scale = { scale[0], scale[1] };
        saved->second.offset = { offset[0], offset[1] };
    }
    Shared().sheet.SetTextureScaleOffset(name, scale, offset);
    OnPropertyChanged(name);
}

// Awake and ResetForShaderChange rebuild the keyword set from this string, so a change made to the
// set alone would be undone there.
void Material::KeywordsToString()
{
    std::vector<core::string> names;
    KeywordSetToNames(Shared().keywords, names);
    JoinWithSpaces(names, m_ShaderKeywords);
}

void Material::EnableKeyword(const char* name)
{
    UnshareSharedData();
    const int index = ShaderKeywordRegistry::GetIndex(name);
    // A negative index ends the test before the block is touched. Past this line Shared() has run,
    // so m_Shared can be used directly.
    if (index < 0 || Shared().keywords.IsEnabled(index))
        return;
    m_Shared->keywords.Enable(index);
    KeywordsToString();
    m_Shared->flags |= SharedMaterialData::kHashesStale;
}

void Material::DisableKeyword(const char* name)
{
    UnshareSharedData();
    const int index = ShaderKeywordRegistry::GetIndex(name);
    if (index < 0 || !Shared().keywords.IsEnabled(index))
        return;
    m_Shared->keywords.Disable(index);
    KeywordsToString();
    m_Shared->flags |= SharedMaterialData::kHashesStale;
}

// A value of 0 or less removes the override.
void Material::SetOverrideTag(ShaderTagID tag, ShaderTagID value)
{
    UnshareSharedData();
    if (value <= 0)
        Shared().tagOverrides.erase(tag);
    else
        Shared().tagOverrides[tag] = value;
}

// Covers the shader id, keywords and saved properties. Sheet-only values, tag overrides and the
// render queue are left out, so materials that differ just in those hash alike. A missing block
// counts as having no keywords.
uint32_t Material::ComputeHash() const
{
    uint32_t crc = CRC32::Begin();
    crc = CRC32::Update(crc, &m_Shader, 4);
    const ShaderKeywordSet keywords = m_Shared ? m_Shared->keywords : ShaderKeywordSet();
    crc = CRC32::Update(crc, keywords.words, sizeof(keywords.words));
    for (const auto& e : m_SavedProperties.texEnvs)
    {
        const float values[4] = { e.second.scale.x, e.second.scale.y, e.second.offset.x, e.second.offset.y };
        crc = CRC32::Update(crc, &e.first, 4);
        crc = CRC32::Update(crc, values, sizeof(values));
        crc = CRC32::Update(crc, &e.second.texture.instanceID, 4);
    }
    for (const auto& e : m_SavedProperties.floats)
    {
        crc = CRC32::Update(crc, &e.first, 4);
        crc = CRC32::Update(crc, &e.second, 4);
    }
    for (const auto& e : m_SavedProperties.colors)
    {
        const float values[4] = { e.second.r, e.second.g, e.second.b, e.second.a };
        crc = CRC32::Update(crc, &e.first, 4);
        crc = CRC32::Update(crc, values, sizeof(values));
    }
    return CRC32::End(crc);
}

// The caller gets its own reference and must release it. While it is held, the next value setter
// copies the block, so the caller's view of the values stays as it was.
SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsureBuilt();
    SharedMaterialData& shared = Shared();
    shared.AddRef();
    return &shared;
}

// Returns -1 when there is no usable shader or when either index is out of range.
int Material::SetPass(int passIndex, ShaderFX::ShaderPassState& passState, int subShaderIndex, ShaderFX::SubProgram* out[6])
{
    Shader* shader = GetShader();
    if (!shader)
        shader = Shader::GetErrorShader();
    ShaderFX::RuntimeShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
    if (!runtime || subShaderIndex < 0 || size_t(subShaderIndex) >= runtime->subShaders.size())
        return -1;
    const ShaderFX::SubShader& sub = *runtime->subShaders[size_t(subShaderIndex)];
    if (passIndex < 0 || passIndex >= sub.GetPassCount())
        return -1;
    return ApplyPass(*sub.passes[size_t(passIndex)], passState, shader->GetInstanceID(), out);
}

int Material::ApplyPass(ShaderFX::Pass& pass, ShaderFX::ShaderPassState& passState, int32_t shaderInstanceID, ShaderFX::SubProgram* out[6])
{
    const ShaderKeywordSet saved = passState.keywords;
    EnsureBuilt();
    SharedMaterialData& shared = Shared();
    // The material's keywords are added for this pass alone: with A set in the pass state and B on
    // the material, the pass sees both, and the restore below leaves just A for the next material.
    passState.keywords.Union(shared.keywords);
    const int result = pass.Apply(shared.stateKey, &shared.sheet, passState, shaderInstanceID, out);
    passState.keywords = saved;
    return result;
}

bool Material::ScriptSetPass(int passIndex)
{
    const int count = GetPassCount();
    Shader* shader = GetShader();
    const ShaderFX::RuntimeShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
    // The pass applied is subshader 0's: keep the index within its passes too.
    const int firstCount = runtime && !runtime->subShaders.empty() ? runtime->subShaders[0]->GetPassCount() : 0;
    // Both counts must allow the index. If the active subshader has 4 passes and subshader 0 has
    // 2, pass 3 is refused.
    if (passIndex < 0 || passIndex >= count || passIndex >= firstCount)
    {
        LogFormat(kLogModeError, 0, "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", passIndex,
            GetName(), count);
        return false;
    }
    const int result = SetPass(passIndex, ShaderFX::GetShaderPassState(), 0);
    // The record is updated even when the pass failed, so its result can be -1.
    LastSetPassRecord& last = GetLastSetPassRecord();
    last.shaderInstanceID = m_Shader;
    last.result = result;
    return result != -1;
}

// As an object at namespace scope, the registrar is given this list during static initialisation.
ModuleClassRegistrar gShaderObjectClasses([] {
    RegisterNativeClass<Shader, NamedObject>("Shader", "", 48, false);
    RegisterNativeClass<Material, NamedObject>("Material", "", 21, false);
    RegisterNativeClass<ShaderVariantCollection, NamedObject>("ShaderVariantCollection", "", 200, false);
    RegisterNativeClass<ScriptMapper, GlobalGameManager>("ScriptMapper", "", 94, false);
});
