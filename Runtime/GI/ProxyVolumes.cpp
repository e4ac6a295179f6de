/*
 * Keeps a list of registered proxy volumes and turns it into one render record per volume, backed
 * by 3D textures of spherical harmonics coefficients. An update first decides whether the feature
 * can run, then refreshes each volume's box and resolution, refills its texture if needed and
 * writes its record. Each volume owns a pair of textures that are filled in turn. The manager
 * holds plain pointers to the volumes but destroys their textures, so a volume has to be
 * unregistered before it goes away.
 */
#include "Runtime/GI/ProxyVolumes.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/ProbeSetLookups.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Textures/VolumeTextures.h"

namespace
{
constexpr int kMaxResolution = 32;
constexpr int kHalfFloatRGBA = 6;
constexpr int kFloatRGBA = 20;

// Grows lo and hi over the transform's whole subtree, where `any` tells whether they hold a value
// yet and is shared by the recursion. An inactive object or one without a matching renderer adds
// nothing itself, yet its children are still visited.
bool CollectBounds(Transform& t, bool local, const Matrix4x4f& worldToVolume, Vector3f& lo, Vector3f& hi, bool& any)
{
    if (t.GetGameObjectPtr() != nullptr && t.GetGameObject().IsActive())
    {
        if (const Renderer* r = t.GetGameObject().QueryComponent<Renderer>())
        {
            const AABB& b = r->m_WorldAABB;
            const bool probes = ((r->m_RendererFlags >> kLightProbeUsageShift) & 3) == 2;
            if (probes && (b.m_Extent.x != 0 || b.m_Extent.y != 0 || b.m_Extent.z != 0))
                for (int c = 0; c < 8; ++c)
                {
                    // The bits of c pick the sign per axis: c = 5 gives +x, -y, +z. All eight
                    // corners are needed because a rotated box has different extremes in volume
                    // space.
                    Vector3f p(b.m_Center.x + ((c & 1) ? b.m_Extent.x : -b.m_Extent.x), b.m_Center.y + ((c & 2) ? b.m_Extent.y : -b.m_Extent.y),
                        b.m_Center.z + ((c & 4) ? b.m_Extent.z : -b.m_Extent.z));
                    if (local)
                        p = worldToVolume.MultiplyPoint3(p);
                    for (int a = 0; a < 3; ++a)
                    {
                        lo[a] = any ? std::min(lo[a], p[a]) : p[a];
                        hi[a] = any ? std::max(hi[a], p[a]) : p[a];
                    }
                    any = true;
                }
        }
    }
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        CollectBounds(t.GetChild(i), local, worldToVolume, lo, hi, any);
    return any;
}

bool SameSize(const Texture3D* t, const int r[3])
{
    // The width is four times the cell count because each cell takes four texels along x.
    return t != nullptr && t->GetDataWidth() == 4 * r[0] && t->GetDataHeight() == r[1] && t->GetDepth() == r[2];
}
} // namespace

bool ProxyVolumesSupported(const GfxDevice& device)
{
    static const int kRenderers[] = { 2, 18, 17, 14, 13, 21, 16 };
    const int renderer = device.GetRenderer();
    const bool known = std::find(std::begin(kRenderers), std::end(kRenderers), renderer) != std::end(kRenderers);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // One of the two float formats is enough; Refresh and Fill choose between them by the same
    // half-float test.
    return known && caps.has3DTexture && (caps.supportsTextureFormat[kHalfFloatRGBA] || caps.supportsTextureFormat[kFloatRGBA]);
}

int ProxyVolumeCustomResolution(int value)
{
    // Custom values are clamped to 1..32 but not rounded to a power of two: 5 stays 5 and 40
    // becomes 32.
    return std::min(value < 2 ? 1 : value, kMaxResolution);
}

// Rounds size times density to the nearest power of two, ties going up, within 1..32. Size 10 at
// density 0.5 gives n = 5, between 4 and 8, so 4; n = 6 is equally far from both and gives 8.
int ProxyVolumeAutomaticResolution(float size, float density)
{
    const float d = std::clamp(density, 0.01f, 1.0f);
    const float scaled = size * d + 0.5f;
    // Capping before the cast keeps a huge or infinite size from overflowing the int and bounds
    // the doubling loop below.
    const int n = scaled >= float(1 << 20) ? (1 << 20) : int(scaled);
    if (n < 2)
        return 1;
    int up = 1;
    while (up < n)
        up <<= 1;
    const int down = up / 2;
    const int picked = (n - down < up - n) ? down : up;
    return std::min(picked < 2 ? 1 : picked, kMaxResolution);
}

ProxyVolumeManager::~ProxyVolumeManager()
{
    for (ProxyVolume* v : m_Volumes)
        for (Texture3D*& t : v->textures)
            if (t != nullptr)
            {
                Object::DestroySingle(t);
                t = nullptr;
            }
}

void ProxyVolumeManager::Register(ProxyVolume& volume)
{
    // Registering twice is harmless; a duplicate entry would yield two records for one volume.
    if (std::find(m_Volumes.begin(), m_Volumes.end(), &volume) == m_Volumes.end())
        m_Volumes.push_back(&volume);
}

void ProxyVolumeManager::Unregister(ProxyVolume& volume)
{
    m_Volumes.erase(std::remove(m_Volumes.begin(), m_Volumes.end(), &volume), m_Volumes.end());
    for (Texture3D*& t : volume.textures)
        if (t != nullptr)
        {
            Object::DestroySingle(t);
            t = nullptr;
        }
    // A negative value means no filled texture, which Update checks before indexing the array.
    volume.current = -1;
}

void ProxyVolumeManager::MarkOnDemandVolumesDirty()
{
    for (ProxyVolume* v : m_Volumes)
        if (v->refreshMode == 0)
            v->dirty = true;
}

void ProxyVolumeManager::Update()
{
    m_Records.clear();
    const GfxDevice* device = GetGfxDevice();
    const GILightProbeSource* probes = GetSceneLightProbes();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    // Must be settled before the loop, since Refresh reads it to decide whether it may fill
    // textures.
    m_Enabled = probes != nullptr && probes->probeCount > 0 && device != nullptr && ProxyVolumesSupported(*device) && graphics != nullptr
        && graphics->GetActiveTierSettings().enableLPPV;
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        ProxyVolume& v = *m_Volumes[i];
        // Each pass pushes exactly one record, so this index also locates the volume's record in
        // m_Records.
        v.index = int(i);
        Refresh(v);
        ProxyVolumeRecord r;
        if (v.current < 0 || v.textures[v.current] == nullptr)
        {
            // A volume without a filled texture still gets a record, with a default texture, so
            // later indices do not shift.
            r.textureID = BuiltinTextures::GetDefaultTextureID(3);
            m_Records.push_back(r);
            continue;
        }
        r.textureID = int32_t(v.textures[v.current]->GetTextureID());
        r.boxCenter = v.boxCenter;
        r.boxSize = v.boxSize;
        if (!v.noWidening)
            for (int a = 0; a < 3; ++a)
            {
                const int n = v.resolution[a];
                // Widens the box so the outermost cell centres land on the original faces. A size
                // of 3 with 4 cells becomes 4: cells are 1 wide and their centres run from -1.5 to
                // 1.5. A single cell keeps its size.
                r.boxSize[a] *= float(n) / float(n > 1 ? n - 1 : 1);
            }
        const Matrix4x4f worldToLocal = v.transform != nullptr ? v.transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
        r.worldToObject = worldToLocal;
        if (v.boxMode == ProxyVolume::kBoxCustom)
        {
            Matrix4x4f shift;
            // A custom box is centred in the volume's local space, so its centre is shifted to the
            // origin on top of the world-to-local matrix.
            shift.SetTranslate(-v.boxCenter);
            r.worldToObject = shift;
            r.worldToObject *= worldToLocal;
        }
        r.local = v.boxMode != ProxyVolume::kBoxAutomaticWorld;
        m_Records.push_back(r);
    }
}

void ProxyVolumeManager::Refresh(ProxyVolume& v)
{
    Vector3f center, size(1, 1, 1);
    const Matrix4x4f worldToLocal = v.transform != nullptr ? v.transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    Vector3f lo, hi;
    bool any = false;
    if (v.boxMode == ProxyVolume::kBoxCustom)
    {
        // An infinite custom size asks for a fit to the renderers below. The result overwrites it
        // with finite values, so the fit happens once and later renderer changes do not move the
        // box.
        if (std::isinf(v.customSize.x) && std::isinf(v.customSize.y) && std::isinf(v.customSize.z))
        {
            if (v.transform != nullptr && CollectBounds(*v.transform, true, worldToLocal, lo, hi, any))
            {
                v.customSize = hi - lo;
                v.customCenter = (lo + hi) * 0.5f;
            }
            else
                v.customSize = Vector3f(1, 1, 1);
        }
        center = v.customCenter;
        size = v.customSize;
    }
    else
    {
        const bool local = v.boxMode == ProxyVolume::kBoxAutomaticLocal;
        if (v.transform != nullptr && CollectBounds(*v.transform, local, worldToLocal, lo, hi, any))
        {
            center = (lo + hi) * 0.5f;
            size = hi - lo;
        }
        else
            center = local || v.transform == nullptr ? Vector3f() : v.transform->GetPosition();
    }
    // The comparison has to come before the new box is stored, or a change would never be seen.
    if (v.refreshMode == 0 && (center != v.boxCenter || size != v.boxSize))
        v.dirty = true;
    v.boxCenter = center;
    v.boxSize = size;

    int r[3];
    if (v.resolutionMode != 0)
        for (int a = 0; a < 3; ++a)
            r[a] = ProxyVolumeCustomResolution(v.customResolution[a]);
    else
    {
        // Local boxes are measured before scaling, so the object's own scale is applied to count
        // cells by scaled size. The absolute value below lets a mirrored axis count normally: size
        // 4, scale -2 and density 0.5 give 4 cells.
        const Vector3f scale = v.boxMode != ProxyVolume::kBoxAutomaticWorld && v.transform != nullptr ? v.transform->GetLocalScale() : Vector3f(1, 1, 1);
        for (int a = 0; a < 3; ++a)
            r[a] = ProxyVolumeAutomaticResolution(size[a] * std::fabs(scale[a]), v.probeDensity);
    }
    if (v.refreshMode == 0 && !std::equal(r, r + 3, v.resolution))
        v.dirty = true;
    std::copy(r, r + 3, v.resolution);

    // Mode 1 refills on every update, other modes only when dirty. While disabled the dirty flag
    // survives, so the refill happens once the feature is enabled again.
    if (!m_Enabled || !(v.refreshMode == 1 || v.dirty))
        return;
    const int format = GetGraphicsCaps().supportsTextureFormat[kHalfFloatRGBA] ? kHalfFloatRGBA : kFloatRGBA;
    for (Texture3D*& t : v.textures)
    {
        // The loop variable is a reference, so replacing a texture of the wrong size updates the
        // volume's own slot.
        if (t != nullptr && !SameSize(t, v.resolution))
        {
            Object::DestroySingle(t);
            t = nullptr;
        }
        if (t == nullptr)
        {
            t = static_cast<Texture3D*>(Object::Produce(TypeOf<Texture3D>(), 0, kMemTexture, kCreateObjectDefault));
            if (t == nullptr || !t->InitTexture(4 * v.resolution[0], v.resolution[1], v.resolution[2], format, false))
            {
                if (t != nullptr)
                    Object::DestroySingle(t);
                t = nullptr;
                // Leaving here keeps the dirty flag and the old index, so a dirty volume tries
                // again on the next update.
                return;
            }
            t->SetName("LPPV_SHCoefficients");
            t->SetFilterMode(1);
            t->SetWrapMode(1);
        }
    }
    // Goes from -1 to 0, then alternates 1, 0, 1, so the texture used by the previous records is
    // not the one being written.
    v.current = v.current == 0 ? 1 : 0;
    Fill(v, *v.textures[v.current]);
    // Uploads the pixels set by Fill; the dirty flag is cleared only after this.
    v.textures[v.current]->Apply(false);
    v.dirty = false;
    ++v.refills;
}

void ProxyVolumeManager::Fill(ProxyVolume& v, Texture3D& texture)
{
    const int nx = v.resolution[0], ny = v.resolution[1], nz = v.resolution[2];
    std::vector<ColorRGBAf> texels(size_t(4 * nx) * size_t(ny) * size_t(nz));
    // Without probe cells every point takes the scene's ambient probe.
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        sh = settings->GetAmbientProbeRuntime();
    // This must match the format test in Refresh, because the channel order depends on the format
    // chosen there.
    const bool firstOrderFirst = GetGraphicsCaps().supportsTextureFormat[kHalfFloatRGBA];
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
            {
                // Cells run along x, then y, then z. With nx = ny = 2, cell (1, 1, 0) is number 3
                // and starts at texel 12.
                ColorRGBAf* out = &texels[((size_t(k) * size_t(ny) + size_t(j)) * size_t(nx) + size_t(i)) * 4];
                for (int c = 0; c < 3; ++c)
                {
                    const float* s = &sh.sh[c * 9];
                    // Each colour channel has nine consecutive coefficients. Coefficient 6 is
                    // taken out of the constant term here and stored separately in the fourth
                    // texel.
                    const float constant = s[0] - s[6];
                    out[c] = firstOrderFirst ? ColorRGBAf(s[3], s[1], s[2], constant) : ColorRGBAf(constant, s[3], s[1], s[2]);
                }
                // Indices 4, 13 and 22 are coefficient 4 of the three channels; the last component
                // holds coefficient 6 of the first channel only.
                out[3] = ColorRGBAf(sh.sh[4], sh.sh[13], sh.sh[22], sh.sh[6]);
            }
    texture.SetPixels(texels.size(), texels.data(), 0);
}

ProxyVolumeManager& GetProxyVolumeManager()
{
    // Created on the first call and destroyed at program exit, when its destructor walks the
    // volumes still registered.
    static ProxyVolumeManager s_Manager;
    return s_Manager;
}
