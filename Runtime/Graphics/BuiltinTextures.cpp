/*
 * Builds the small procedural textures used as shader defaults and lookup tables, and keeps them
 * in a list searched by name. Create runs once until Forget: it fills and uploads the pixels,
 * notes a default texture ID for each dimension the device supports, and ends by writing IDs into
 * the device's built-in shader parameters. The getters search the same list or read the ID tables,
 * so they have nothing to give before Create. Within Create the order counts, since later steps
 * look up names and IDs that earlier ones made.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/Math/LightAttenuation.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/VolumeTextures.h"

namespace
{
    constexpr int kFormatAlpha8 = 1, kFormatRGBA32 = 4, kFormatR16 = 9;
    constexpr int kLinear = 0, kSRGB = 1;
    constexpr int kFilterPoint = 0, kTextureWrapClamp = 1;
    constexpr int kBuiltinTextureProperties = 21;

    bool s_Created = false;
    std::vector<std::pair<std::string, Texture*>> s_Textures;
    // Indexed by texture dimension. 0 means no texture: the device lacks the dimension, or its
    // default could not be initialised.
    int32_t s_DefaultIDs[7] = {};
    TextureBindingRecord s_DefaultTexEnvs[7];
    // Generator state. The four words must not all be zero, or every number drawn would be zero.
    // Forget puts the same values back.
    uint32_t s_Random[4] = { 0, 1, 0x6C078966u, 0x714ACB3Fu };

    // A xorshift step: the oldest word is scrambled into t before it is overwritten, the other
    // three move down, and the newest is mixed with t. From the starting state t is 0 and the
    // first result is 0x714AC516.
    uint32_t NextRandom()
    {
        const uint32_t t = s_Random[0] ^ (s_Random[0] << 11);
        s_Random[0] = s_Random[1];
        s_Random[1] = s_Random[2];
        s_Random[2] = s_Random[3];
        s_Random[3] = s_Random[3] ^ (s_Random[3] >> 19) ^ t ^ (t >> 8);
        return s_Random[3];
    }

    float Nearest(float v) { return std::floor(v + 0.5f); }
    // Clamps first, because converting a float outside the byte's range is undefined. The added
    // half makes the truncating cast round: 0.5 gives 128, 1.0 gives 255.
    uint8_t Quantize(float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); }

    // Writes one pixel of a one-byte or 16-bit texture from a value in 0..1.
    void PutScalar(uint8_t* pixel, int format, float value)
    {
        if (format == kFormatR16)
        {
            // There is no clamp here, so callers must stay within 0..1; 1.0 becomes 65535. The
            // bytes are copied because the pixel pointer promises no 16-bit alignment.
            const uint16_t v = uint16_t(Nearest(value * 65535.0f));
            std::memcpy(pixel, &v, 2);
        }
        else
            pixel[0] = uint8_t(Nearest(value * 255.0f));
    }

    // Smooth lookup tables get 65536 steps where the device supports the 16-bit format, else 256.
    // The result must reach both the texture's creation and PutScalar, which have to agree on the
    // pixel size.
    int ScalarFormat() { return GetGraphicsCaps().supportsTextureFormat[kFormatR16] ? kFormatR16 : kFormatAlpha8; }
    int BytesPerPixel(int format) { return format == kFormatRGBA32 ? 4 : format == kFormatR16 ? 2 : 1; }

    // The texture joins the list here, before the caller initialises it, so being found by name
    // does not prove that InitTexture succeeded.
    template<class T>
    T* Produce(const char* name, uint32_t hideFlags)
    {
        T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        t->SetHideFlags(hideFlags);
        t->SetName(name);
        s_Textures.emplace_back(name, t);
        return t;
    }

    using PixelFunction = std::function<void(uint8_t* pixel, int x, int y, int width, int height)>;

    // Calls the pixel function row by row with the address of each pixel, rows packed without
    // padding: in a 16-wide RGBA32 texture, x 3 and y 2 lie at byte (2 * 16 + 3) * 4 = 140. The
    // function must write no more than one pixel's bytes. Returns null when initialisation fails,
    // so callers test the result before setting a wrap mode.
    Texture2D* NewBuiltinTexture2D(const char* name, int width, int height, int format, const PixelFunction& pixel, bool sRGB, bool mipmaps)
    {
        Texture2D* t = Produce<Texture2D>(name, 125);
        if (!t->InitTexture(width, height, format, mipmaps ? uint32_t(Texture2D::kMipMapFlag) : 0u, 1, -1, nullptr))
            return nullptr;
        t->SetStoredColorSpaceNoDirty(sRGB ? kSRGB : kLinear);
        t->SetAnisoLevel(0);
        uint8_t* data = t->GetImageData()->GetData();
        const int bytes = BytesPerPixel(format);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixel(data + (size_t(y) * width + x) * bytes, x, y, width, height);
        if (mipmaps)
            t->UpdateImageData();
        else
            t->UpdateImageDataDontTouchMipmap();
        return t;
    }

    // Writes four bytes per pixel, so it suits RGBA32 only; in a one-byte format it would run into
    // the next pixels and past the end of the data.
    PixelFunction Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        return [=](uint8_t* p, int, int, int, int) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        };
    }

    // The engine's one light attenuation curve, shared with the CPU light code.
    float Attenuation(float t) { return LightAttenuation(t); }

    // One entry of a normalised power-lobe table: x gives the base, y the exponent. The base is
    // the fourth root of the x coordinate, which gives values near 1 more of the columns than a
    // linear axis would.
    float SpecularLookup(int x, int y, int width, int height)
    {
        const float b = std::pow(float(x) / float(width - 1), 0.25f);
        // Dividing by height - 0.5 keeps e below 1 (63 / 63.5 in the last of 64 rows). The 0.968
        // and 0.03 below keep the logarithm's argument between 0.03 and 0.998, so p is finite and
        // never 0, by which the next step divides.
        const float e = float(y) / (float(height) - 0.5f);
        const float p = std::log2((1.0f - e) * 0.968f + 0.03f);
        // Squaring drops the sign of p. With 64 rows the exponent falls from about 3 million in
        // row 0 to about 1.1 in row 63.
        const float n = 0.25f * (10.0f / p) * (10.0f / p);
        float v = std::pow(b, n) * ((n + 2.0f) / 6.2831855f) / 445.72195f;
        v = std::min(std::max(v, 0.0f), 1.0f);
        // The sRGB encoding curve, applied by hand: 0.5 is stored as about 0.735. The texture
        // itself is created as linear, so the encoded value is what a shader reads.
        if (v <= 0.0031308f)
            v = 12.92f * v;
        else if (v < 1.0f)
            v = 1.055f * std::pow(v, 0.4166667f) - 0.055f;
        // Fades the last column in over the first rows, where the narrow lobe would otherwise jump
        // to full strength: with 64 rows, row 0 is multiplied by 0, row 1 by about 0.31, row 3 by
        // about 0.94, and row 4 is left alone.
        if (x == width - 1 && e <= 0.05f)
            v *= e / 0.05f;
        return v;
    }

    // 16 layers of a 4x4 dither: layer i has its pixels of order below i set.
    void DitherLayers(uint8_t out[256])
    {
        // Eight pixels have the orders 0 to 7; the 9s are never reached in the lower half, where i
        // stops at 7.
        static const int kOrder[16] = { 0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5 };
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 16; ++j)
            {
                // Each pass writes a layer and its complement. For i = 3, layer 3 sets pixels 0, 8
                // and 10, and layer 12 sets the other 13. Coverage thus runs from 0 to 7 pixels in
                // layers 0 to 7 and from 9 to 16 in layers 8 to 15.
                out[i * 16 + j] = kOrder[j] < i ? 255 : 0;
                out[(15 - i) * 16 + j] = kOrder[j] >= i ? 255 : 0;
            }
    }

    void FillRGBA(uint8_t* data, size_t pixels, uint8_t v)
    {
        std::memset(data, v, pixels * 4);
    }

    // Exact match, first entry wins, null when the name is not listed. Names must therefore stay
    // unique and agree with the strings used by the getters and the shader table below.
    Texture* Named(const char* name)
    {
        for (const auto& e : s_Textures)
            if (e.first == name)
                return e.second;
        return nullptr;
    }

    int32_t IDOf(const char* name)
    {
        Texture* t = Named(name);
        return t != nullptr ? int32_t(t->GetTextureID()) : 0;
    }
}

namespace BuiltinTextures
{
    void Create()
    {
        if (s_Created)
            return;
        // Raised before any work, so a further call returns at once until Forget lowers it.
        s_Created = true;
        for (TextureBindingRecord& r : s_DefaultTexEnvs)
            r = TextureBindingRecord{ 0, 1, -1, {}, {} };
        const GraphicsCaps& caps = GetGraphicsCaps();

        // The direction that points straight out of the surface: 127 is close to the middle of the
        // range, for no tilt, and 255 is full length. Stored as linear since these are vectors,
        // not colours.
        NewBuiltinTexture2D("VororNormalMap", 4, 4, kFormatRGBA32, Solid(127, 127, 255, 127), false, false);
        NewBuiltinTexture2D("VororWhite", 4, 4, kFormatRGBA32, Solid(255, 255, 255, 255), true, false);
        NewBuiltinTexture2D("VororBlack", 4, 4, kFormatRGBA32, Solid(0, 0, 0, 0), true, false);
        NewBuiltinTexture2D("VororRandomRotation", 16, 16, kFormatRGBA32,
            [](uint8_t* p, int, int, int, int) {
                // 23 random bits times 2^-23 give a fraction below 1, scaled to a full turn in
                // radians.
                const float angle = float(NextRandom() & 0x7FFFFFu) * 1.1920930e-7f * 6.2831855f;
                const float c = std::cos(angle), s = std::sin(angle);
                // The four bytes are the rotation matrix cos, -sin, sin, cos, moved from -1..1 to
                // 0..1. Angle 0 gives 255, 128, 128, 255; a shader has to undo the mapping.
                p[0] = Quantize(0.5f * c + 0.5f);
                p[1] = Quantize(0.5f - 0.5f * s);
                p[2] = Quantize(0.5f * s + 0.5f);
                p[3] = Quantize(0.5f * c + 0.5f);
            },
            false, false);
        NewBuiltinTexture2D("VororRed", 4, 4, kFormatRGBA32, Solid(255, 0, 0, 0), true, true);
        NewBuiltinTexture2D("VororGrey", 4, 4, kFormatRGBA32, Solid(127, 127, 127, 127), true, false);
        // The width of 256 makes each column's number its byte value. Clamping keeps filtering at
        // one end from blending in the other.
        if (Texture2D* ramp = NewBuiltinTexture2D("VororGrayscaleRamp", 256, 2, kFormatRGBA32,
                [](uint8_t* p, int x, int, int, int) { p[0] = p[1] = p[2] = p[3] = uint8_t(x); }, false, false))
            ramp->SetWrapMode(kTextureWrapClamp);
        if (Texture2D* halo = NewBuiltinTexture2D("VororHalo", 64, 64, kFormatAlpha8,
                [](uint8_t* p, int x, int y, int width, int height) {
                    // Half a pixel is added to measure from pixel centres, which keeps the disc
                    // symmetric. Brightness falls with the squared distance: the middle pixels
                    // round to 255, and the min holds the corners at 0, where the sum of about
                    // 1.94 would go negative.
                    const int hx = width >> 1, hy = height >> 1;
                    const float dx = (float(x) - float(hx) + 0.5f) / float(hx), dy = (float(y) - float(hy) + 0.5f) / float(hy);
                    p[0] = uint8_t(Nearest(255.0f * (1.0f - std::min(dx * dx + dy * dy, 1.0f))));
                },
                false, false))
            halo->SetWrapMode(kTextureWrapClamp);
        const int scalar = ScalarFormat();
        // Entry 512 holds the curve at 0.5. The last entry is forced to 0, and clamping repeats
        // it, so lookups past the end give no light.
        if (Texture2D* attenuation = NewBuiltinTexture2D("VororAttenuation", 1024, 1, scalar,
                [scalar](uint8_t* p, int x, int, int width, int) { PutScalar(p, scalar, x < width - 1 ? Attenuation(float(x) / float(width)) : 0.0f); },
                false, false))
            attenuation->SetWrapMode(kTextureWrapClamp);

        // Cube maps and the other dimensions: pixels written directly, no mipmaps.
        auto makeCube = [](const char* name, uint8_t value) {
            // Six faces of one pixel each, hence the 6 pixels filled below.
            Cubemap* cube = Produce<Cubemap>(name, 61);
            if (!cube->InitTexture(1, 1, kFormatRGBA32, 0, 6, 1, nullptr))
                return static_cast<Cubemap*>(nullptr);
            cube->SetStoredColorSpaceNoDirty(kSRGB);
            FillRGBA(cube->GetImageData()->GetData(), 6, value);
            cube->UpdateImageDataDontTouchMipmap();
            return cube;
        };
        if (Cubemap* black = makeCube("VororBlackCube", 0))
            black->SetWrapMode(kTextureWrapClamp);
        NewBuiltinTexture2D("VororDefault2D", 16, 16, kFormatRGBA32, Solid(128, 128, 128, 128), true, false);
        s_DefaultIDs[kTexDim2D] = IDOf("VororDefault2D");
        // The three classes share this base, so one helper fills them with the same mid grey as
        // the 2D default. It takes the result of InitTexture and leaves the pixels alone when that
        // failed.
        auto flat = [](FlatPixelTexture* t, bool made) {
            if (!made)
                return false;
            t->SetStoredColorSpaceNoDirty(kSRGB);
            std::memset(t->GetPixelDataForWriting(), 128, size_t(t->GetDataSize()));
            t->UploadTexture();
            return true;
        };
        // A dimension the device does not support gets no texture and keeps ID 0.
        if (caps.has3DTexture)
        {
            Texture3D* t = Produce<Texture3D>("VororDefault3D", 61);
            if (flat(t, t->InitTexture(1, 1, 1, kFormatRGBA32, false)))
                s_DefaultIDs[kTexDim3D] = int32_t(t->GetTextureID());
        }
        if (caps.has2DArrayTexture)
        {
            Texture2DArray* t = Produce<Texture2DArray>("VororDefault2DArray", 61);
            if (flat(t, t->InitTexture(1, 1, 1, kFormatRGBA32, false)))
                s_DefaultIDs[kTexDim2DArray] = int32_t(t->GetTextureID());
        }
        if (caps.hasCubeArrayTexture)
        {
            CubemapArray* t = Produce<CubemapArray>("VororDefaultCubeArray", 61);
            if (flat(t, t->InitTexture(1, 1, 1, kFormatRGBA32, false)))
                s_DefaultIDs[kTexDimCubeArray] = int32_t(t->GetTextureID());
        }
        if (makeCube("VororDefaultCube", 128) != nullptr)
            s_DefaultIDs[kTexDimCube] = IDOf("VororDefaultCube");
        // Runs after the defaults above are made, since it copies their IDs into the binding
        // records and hands them to the shader property lookup.
        for (int d = 0; d < 7; ++d)
        {
            s_DefaultTexEnvs[d] = TextureBindingRecord{ s_DefaultIDs[d], d, -1, {}, {} };
            // What a program's texture found nowhere else binds.
            SetDefaultTextureID(d, uint32_t(s_DefaultIDs[d]));
        }

        // 16 layers of 16 one-byte pixels. The same 256 bytes serve as a 4x64 strip, where layer k
        // fills rows 4k to 4k + 3, and as a 4x4x16 volume.
        uint8_t layers[256];
        DitherLayers(layers);
        Texture2D* dither2D = Produce<Texture2D>("VororDitherMask2D", 61);
        if (dither2D->InitTexture(4, 64, kFormatAlpha8, 0, 1, -1, nullptr))
        {
            // Point filtering keeps each sample fully set or clear; blending neighbours would
            // yield greys.
            dither2D->SetFilterMode(kFilterPoint);
            dither2D->SetAnisoLevel(0);
            std::memcpy(dither2D->GetImageData()->GetData(), layers, 256);
            dither2D->UpdateImageDataDontTouchMipmap();
        }
        if (caps.has3DTexture)
        {
            Texture3D* dither3D = Produce<Texture3D>("VororDitherMask3D", 61);
            if (dither3D->InitTexture(4, 4, 16, kFormatAlpha8, false))
            {
                dither3D->SetFilterMode(kFilterPoint);
                dither3D->SetAnisoLevel(0);
                std::memcpy(dither3D->GetPixelDataForWriting(), layers, 256);
                dither3D->UploadTexture();
            }
        }
        if (Texture2D* spec = NewBuiltinTexture2D("VororNHxRoughness", 256, 64, scalar,
                [scalar](uint8_t* p, int x, int y, int width, int height) { PutScalar(p, scalar, SpecularLookup(x, y, width, height)); }, false, false))
            spec->SetWrapMode(kTextureWrapClamp);
        s_DefaultIDs[kTexDimAny] = s_DefaultIDs[kTexDim2D];
        // Comes last because it finds its textures by name: one not made yet would be entered as
        // 0.
        SetDefaultShaderTextures();
    }

    void SetDefaultShaderTextures()
    {
        // The position in this table is the slot in the device's parameters, so entries must not
        // be reordered. Names may repeat, and one missing from the list, such as the 3D dither
        // mask without 3D texture support, leaves its slot at zero.
        static const char* const kTextures[kBuiltinTextureProperties] = { "VororWhite", "VororBlack", "VororRed", "VororGrey", "VororGrey",
            "VororGrayscaleRamp", "VororGrayscaleRamp", "VororNormalMap", "VororBlackCube", "VororBlack", "VororBlack", "VororBlack", "VororWhite",
            "VororBlack", "VororBlack", "VororBlack", "VororDitherMask3D", "VororDitherMask2D", "VororRandomRotation", "VororNHxRoughness",
            "VororBlackCube" };
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        // Bounded by both the name table and the parameter array, so neither is overrun if their
        // sizes differ.
        for (int k = 0; k < kBuiltinTextureProperties && k < int(kBuiltinTextureCount); ++k)
        {
            const Texture* t = Named(kTextures[k]);
            // The first word is the texture's ID, the second its dimension.
            values.textures[k].words[0] = t != nullptr ? int32_t(t->GetTextureID()) : 0;
            values.textures[k].words[1] = t != nullptr ? t->GetDimension() : 0;
        }
    }

    Texture2D* GetWhiteTexture() { return dynamic_object_cast<Texture2D>(Named("VororWhite")); }
    Texture2D* GetBlackTexture() { return dynamic_object_cast<Texture2D>(Named("VororBlack")); }
    Texture2D* GetAttenuationTexture() { return dynamic_object_cast<Texture2D>(Named("VororAttenuation")); }
    Texture2D* GetHaloTexture() { return dynamic_object_cast<Texture2D>(Named("VororHalo")); }
    Cubemap* GetBlackCubeTexture() { return dynamic_object_cast<Cubemap>(Named("VororBlackCube")); }
    int32_t GetBlackTextureID() { return IDOf("VororBlack"); }
    int32_t GetWhiteTextureID() { return IDOf("VororWhite"); }
    int32_t GetBlackCubeTextureID() { return IDOf("VororBlackCube"); }
    int32_t GetDefaultTextureID(int dimension) { return dimension >= 0 && dimension < 7 ? s_DefaultIDs[dimension] : 0; }
    // An out-of-range dimension falls back to record 0, since a reference has to refer to
    // something; the ID getter above answers 0 instead.
    const TextureBindingRecord& GetDefaultTexEnv(int dimension) { return s_DefaultTexEnvs[dimension >= 0 && dimension < 7 ? dimension : 0]; }
    Texture* Find(const char* name) { return Named(name); }

    // Lets go of the pointers without destroying the textures, and clears the IDs handed to the
    // shader property lookup. Create can then build a new set.
    void Forget()
    {
        s_Created = false;
        s_Textures.clear();
        for (int d = 0; d < 7; ++d)
        {
            s_DefaultIDs[d] = 0;
            SetDefaultTextureID(d, 0);
        }
        // With the starting state restored, the next Create draws the same numbers and makes an
        // identical random rotation texture.
        s_Random[0] = 0;
        s_Random[1] = 1;
        s_Random[2] = 0x6C078966u;
        s_Random[3] = 0x714ACB3Fu;
    }
}
