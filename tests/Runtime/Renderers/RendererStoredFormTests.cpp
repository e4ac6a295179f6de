/*
 * Writes renderers to bytes and reads them back along two paths: a plain read that takes the
 * fields in the current layout, and a checked read guided by a type tree that describes the stored
 * layout. Mesh, trail and line renderers go through round trips, and damaged records go through
 * the same reads to show that the result can still be used. Records of older layouts are built
 * from small local structs whose Transfer yields both the tree and the bytes; they take the
 * checked path, since the plain one has no tree to tell it the layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"
#include "tests/support/DamagedBytes.h"

namespace
{
    // The record names the writer's game object; the reader stays on its own,
    // which still lists it and destroys it with the test's objects.
    void ReadPlain(Renderer& into, const dynamic_array<uint8_t>& bytes)
    {
        // Taken before the read, which overwrites the link to the game object, and put back
        // afterwards. Without that the renderer would no longer point at the object that lists it.
        GameObject* owner = into.GetGameObjectPtr();
        MemoryCacheReader cache(bytes);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        into.TransferRead(reader);
        reader.GetCachedReader().Close();
        into.SetGameObjectInternal(owner);
    }

    // Does the same as ReadPlain but follows the tree, which must describe the bytes as they were
    // written. That is what lets a record with older or fewer fields be read.
    void ReadChecked(Renderer& into, const dynamic_array<uint8_t>& bytes, const TypeTree& tree)
    {
        GameObject* owner = into.GetGameObjectPtr();
        MemoryCacheReader cache(bytes);
        TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        into.TransferCheckedRead(reader);
        into.SetGameObjectInternal(owner);
    }

    // A failed write is recorded as a test failure but does not stop the caller, which still gets
    // whatever bytes there are.
    dynamic_array<uint8_t> Write(Renderer& r)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        EXPECT_TRUE(WriteObjectToBytes(r, bytes, 0, nullptr));
        return bytes;
    }
}

TEST(RendererStoredForm, RecordSizeFollowsTheMaterialCount)
{
    for (int materials : { 0, 1, 5 })
    {
        // The renderer record (108 bytes and the materials), then the mesh renderer's one reference.
        RendererOnObject<MeshRenderer> o;
        o.renderer->SetMaterialCount(materials);
        const dynamic_array<uint8_t> bytes = Write(*o.renderer);
        // The 120 is the 108 fixed bytes plus 12 for the mesh renderer's reference, and each
        // material adds another 12: 120, 132 and 180 bytes for 0, 1 and 5 materials.
        EXPECT_EQ(bytes.size(), size_t(120 + 12 * materials)) << materials;
        int32_t count = -1;
        // The count is a 4-byte integer at offset 56, just ahead of the material references. It is
        // copied out rather than read through a cast pointer, which would break the aliasing
        // rules.
        std::memcpy(&count, bytes.data() + 56, 4);
        EXPECT_EQ(count, materials);
    }
}

// A read replaces the material list whatever its size before, in both directions.
TEST(RendererStoredForm, ReadingReplacesTheMaterialList)
{
    // The pairs cover a list that shrinks, one that grows and one that becomes empty. Stored IDs
    // start at 100 and earlier ones at 200, so a slot left over from before the read would show.
    for (const auto& [stored, before] : { std::pair{ 1, 4 }, std::pair{ 4, 1 }, std::pair{ 0, 3 } })
    {
        RendererOnObject<MeshRenderer> a, b;
        a.renderer->SetMaterialCount(stored);
        for (int i = 0; i < stored; ++i)
            a.renderer->SetSharedMaterial(100 + i, i);
        b.renderer->SetMaterialCount(before);
        for (int i = 0; i < before; ++i)
            b.renderer->SetSharedMaterial(200 + i, i);
        ReadPlain(*b.renderer, Write(*a.renderer));
        // Stops the test on a wrong count, because the loop below indexes the slots up to the
        // stored count.
        ASSERT_EQ(b.renderer->GetMaterialCount(), stored) << before;
        for (int i = 0; i < stored; ++i)
            EXPECT_EQ(b.renderer->GetMaterialID(i), 100 + i) << stored << " over " << before;
    }
}

TEST(RendererStoredForm, RoundTripsEveryField)
{
    RendererOnObject<MeshRenderer> a, b;
    Renderer& r = *a.renderer;
    // Slot 1 is deliberately left unset, so the round trip also has to bring back an empty slot as
    // 0 between two filled ones.
    r.SetMaterialCount(3);
    r.SetSharedMaterial(11, 0);
    r.SetSharedMaterial(13, 2);
    r.SetStaticBatchInfo(4, 2);
    // Negative values for layer and order show that the sign survives storage.
    r.SetSortingLayer(-3);
    r.SetSortingOrder(-7);
    r.m_SortingLayerID = 1234;
    r.m_LightmapIndex = 5;
    r.m_LightmapTilingOffset = Vector4f(2, 3, 4, 5);
    r.m_Enabled = false;
    // Sets the two-bit shadow field directly in the flags. The value 3 fills both bits, so losing
    // either of them would change the result.
    r.m_RendererFlags = (r.m_RendererFlags & ~(3u << kCastShadowsShift)) | (3u << kCastShadowsShift);
    r.SetReceiveShadows(false);
    const dynamic_array<uint8_t> bytes = Write(r);
    ReadPlain(*b.renderer, bytes);
    const Renderer& c = *b.renderer;
    ASSERT_EQ(c.GetMaterialCount(), 3);
    EXPECT_EQ(c.GetMaterialID(0), 11);
    EXPECT_EQ(c.GetMaterialID(1), 0);
    EXPECT_EQ(c.GetMaterialID(2), 13);
    EXPECT_EQ(c.GetStaticBatchInfo().firstSubMesh, 4);
    EXPECT_EQ(c.GetStaticBatchInfo().subMeshCount, 2);
    EXPECT_EQ(c.GetSortingLayer(), -3);
    EXPECT_EQ(c.GetSortingOrder(), -7);
    EXPECT_EQ(c.m_SortingLayerID, 1234);
    EXPECT_EQ(c.m_LightmapIndex, 5);
    EXPECT_EQ(c.m_LightmapTilingOffset, Vector4f(2, 3, 4, 5));
    EXPECT_FALSE(c.m_Enabled);
    EXPECT_EQ(c.GetCastShadows(), 3);
    EXPECT_FALSE(c.GetReceiveShadows());

    // The checked read against the written tree reads the same.
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    // The tree holds the layout and not the values; those still come from the bytes written above.
    // The reader is a fresh renderer, so nothing can be left over from the plain read.
    r.TransferTypeTree(generator);
    RendererOnObject<MeshRenderer> d;
    ReadChecked(*d.renderer, bytes, tree);
    EXPECT_EQ(d.renderer->GetMaterialCount(), 3);
    EXPECT_EQ(d.renderer->GetMaterialID(2), 13);
    EXPECT_EQ(d.renderer->GetSortingOrder(), -7);
    EXPECT_EQ(d.renderer->GetCastShadows(), 3);
}

TEST(RendererStoredForm, SettingsBytesAreCutToTheirWidth)
{
    RendererOnObject<MeshRenderer> a, b;
    dynamic_array<uint8_t> bytes = Write(*a.renderer);
    // A stored byte is masked and not clamped or tested for non-zero: 6 is binary 110, whose low
    // two bits give 2. In the next byte, 2 is binary 10, whose low bit is 0, so receiving shadows
    // comes out false.
    bytes[13] = 6; // m_CastShadows
    bytes[14] = 2; // m_ReceiveShadows
    ReadPlain(*b.renderer, bytes);
    EXPECT_EQ(b.renderer->GetCastShadows(), 2);
    EXPECT_FALSE(b.renderer->GetReceiveShadows());
}

TEST(RendererStoredForm, DamagedRecordsReadWithoutHarm)
{
    RendererOnObject<MeshRenderer> a;
    a.renderer->SetMaterialCount(4);
    const dynamic_array<uint8_t> bytes = Write(*a.renderer);
    testsupport::ForEachDamagedCopy(bytes, "VR_RENDERER_FUZZ_RUNS", 300, 33u, [](const dynamic_array<uint8_t>& damaged) {
        RendererOnObject<MeshRenderer> b;
        ReadPlain(*b.renderer, damaged);
        // The bound on the batch holds after this call, not necessarily straight after the read: a
        // damaged record may name more sub-meshes than there are materials.
        b.renderer->CheckConsistency();
        EXPECT_LE(b.renderer->GetStaticBatchInfo().subMeshCount, b.renderer->GetMaterialCount());
    });
}

namespace
{
    TypeTree TreeOf(Renderer& r)
    {
        TypeTree tree;
        TypeTreeGenerator generator(tree, 0);
        r.TransferTypeTree(generator);
        return tree;
    }
}

// Line parameters are reference counted and can be shared with a reader elsewhere. A read must
// therefore put its values into parameters of the renderer's own and leave a shared block as it
// was.
TEST(TrailStoredForm, RoundTripsIntoTheReadersOwnParameters)
{
    RendererOnObject<TrailRenderer> a;
    TrailRenderer& t = *a.renderer;
    t.SetTime(2.5f);
    t.SetMinVertexDistance(0.25f);
    t.SetAutodestruct(true);
    LineParameters& p = t.GetParametersForWrite();
    p.widthMultiplier = 3.0f;
    // A new curve already has one key, so this makes two, and the added one is found at index 1
    // after the read.
    p.widthCurve.AddKey(Keyframe(1.0f, 0.5f));
    const GradientColorKey keys[2] = { { ColorRGBAf(1, 0, 0, 1), 0.0f }, { ColorRGBAf(0, 0, 1, 1), 1.0f } };
    p.colorGradient.SetColorKeys(keys, 2);
    p.numCornerVertices = 4;
    p.numCapVertices = 7;
    p.alignment = 1;
    p.textureMode = 2;
    const dynamic_array<uint8_t> bytes = Write(t);
    const TypeTree tree = TreeOf(t);

    for (bool checked : { false, true })
    {
        RendererOnObject<TrailRenderer> b;
        // A geometry job's reference on the old parameters keeps them unchanged.
        const LineParameters* held = &b.renderer->GetParameters();
        // GetParameters hands out a const object, hence the cast to change its count. The Release
        // below must match this call, or the parameters would never be freed.
        const_cast<LineParameters*>(held)->AddRef();
        if (checked)
            ReadChecked(*b.renderer, bytes, tree);
        else
            ReadPlain(*b.renderer, bytes);
        const TrailRenderer& c = *b.renderer;
        // The old block must still have the default multiplier of 1 and not the stored 3. Both
        // checks on it come before Release, which may drop the last reference and leave the
        // pointer dangling.
        EXPECT_EQ(held->widthMultiplier, 1.0f) << checked;
        EXPECT_NE(held, &c.GetParameters()) << checked;
        const_cast<LineParameters*>(held)->Release();
        EXPECT_EQ(c.GetTime(), 2.5f) << checked;
        EXPECT_EQ(c.GetMinVertexDistance(), 0.25f) << checked;
        EXPECT_TRUE(c.GetAutodestruct()) << checked;
        const LineParameters& q = c.GetParameters();
        EXPECT_EQ(q.widthMultiplier, 3.0f) << checked;
        ASSERT_EQ(q.widthCurve.GetKeyCount(), 2u) << checked;
        EXPECT_EQ(q.widthCurve.GetKey(1).value, 0.5f) << checked;
        EXPECT_EQ(q.colorGradient.GetColorKeyCount(), 2) << checked;
        EXPECT_EQ(q.colorGradient.GetKey(1).b, 1.0f) << checked;
        EXPECT_EQ(q.numCornerVertices, 4) << checked;
        EXPECT_EQ(q.numCapVertices, 7) << checked;
        EXPECT_EQ(q.alignment, 1) << checked;
        EXPECT_EQ(q.textureMode, 2) << checked;
    }
}

// A trail remembers that it once had points, and reading a record with autodestruct off must clear
// that memory.
TEST(TrailStoredForm, ReadingAutodestructOffForgetsPastPoints)
{
    RendererOnObject<TrailRenderer> a, b;
    b.renderer->SetAutodestruct(true);
    b.renderer->SamplePosition(Vector3f(0, 0, 0), 1.0f);
    b.renderer->ExpirePoints(1.0f, false);
    // Makes sure the flag is set before the read; otherwise the last check would pass without the
    // read having cleared anything.
    ASSERT_TRUE(b.renderer->HadPoints());
    ReadPlain(*b.renderer, Write(*a.renderer));
    EXPECT_FALSE(b.renderer->GetAutodestruct());
    EXPECT_FALSE(b.renderer->HadPoints());
}

namespace
{
    // A trail of the first version: two widths and five packed colours.
    struct OlderTrail
    {
        float time = 4.0f, startWidth = 2.0f, endWidth = 0.5f;
        bool withColors = true;
        // Red is the lowest byte and alpha the highest: 0xFF0000FF is opaque red, and 0x80FF0000
        // is blue with alpha 128. The five values differ, so colours read in the wrong order would
        // be noticed.
        uint32_t colors[5] = { 0xFF0000FFu, 0x80FF0000u, 0x00000000u, 0x4000FF00u, 0x00FF0000u };
        static const char* GetTypeString() { return "TrailRenderer"; }
        struct Packed
        {
            // A reference, so that a transfer works on the array element itself and not on a copy.
            uint32_t& rgba;
            static const char* GetTypeString() { return "ColorRGBA"; }
            template<class T>
            void Transfer(T& t) { t.Transfer(rgba, "rgba"); }
        };
        struct Colors
        {
            uint32_t* c;
            static const char* GetTypeString() { return "DeprecatedColors"; }
            template<class T>
            void Transfer(T& t)
            {
                // The colours are five separately named fields and not an array, so the brackets
                // are part of each field's name. Each one is a nested value with a single packed
                // integer inside.
                const char* const names[5] = { "m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]" };
                for (int i = 0; i < 5; ++i)
                {
                    Packed p{ c[i] };
                    t.Transfer(p, names[i]);
                }
            }
        };
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(1);
            t.Transfer(time, "m_Time");
            t.Transfer(startWidth, "m_StartWidth");
            t.Transfer(endWidth, "m_EndWidth");
            // Without colours the field is absent from both the tree and the bytes, as this one
            // method produces both. The flag must not change between generating the tree and
            // writing the value.
            if (withColors)
            {
                Colors c{ colors };
                t.Transfer(c, "m_Colors");
            }
        }
    };
}

TEST(TrailStoredForm, FirstVersionWidthsAndColoursBecomeCurveAndGradient)
{
    struct Case
    {
        float start, end;
        bool withColors;
        float multiplier, key0, key1;
    };
    // The multiplier is the largest of the two widths and 1, and the keys are the widths divided
    // by it. Widths 2 and 0.5 give multiplier 2 with keys 1 and 0.25; widths 0.5 and 0.25 stay
    // below 1, so the multiplier is 1 and the keys are the widths themselves.
    const Case cases[] = {
        { 2.0f, 0.5f, true, 2.0f, 1.0f, 0.25f },
        { 0.5f, 0.25f, false, 1.0f, 0.5f, 0.25f },
        { 0.5f, 3.0f, true, 3.0f, 0.5f / 3.0f, 1.0f },
    };
    for (const Case& c : cases)
    {
        OlderTrail older;
        older.startWidth = c.start;
        older.endWidth = c.end;
        older.withColors = c.withColors;
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeOf(older, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(older, bytes, 0));
        RendererOnObject<TrailRenderer> o;
        ReadChecked(*o.renderer, bytes, tree);
        const LineParameters& p = o.renderer->GetParameters();
        EXPECT_EQ(o.renderer->GetTime(), 4.0f);
        EXPECT_EQ(p.widthMultiplier, c.multiplier) << c.start;
        ASSERT_EQ(p.widthCurve.GetKeyCount(), 2u);
        EXPECT_EQ(p.widthCurve.GetKey(0).time, 0.0f);
        EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, c.key0) << c.start;
        EXPECT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
        EXPECT_FLOAT_EQ(p.widthCurve.GetKey(1).value, c.key1) << c.start;

        const Gradient& g = p.colorGradient;
        // There are five keys of each kind even when the record has no colours.
        ASSERT_EQ(g.GetColorKeyCount(), 5);
        ASSERT_EQ(g.GetAlphaKeyCount(), 5);
        for (int i = 0; i < 5; ++i)
        {
            // Colours absent from the record count as 0, which is transparent black in all five
            // keys.
            const uint32_t v = c.withColors ? older.colors[i] : 0u;
            EXPECT_FLOAT_EQ(g.GetKey(i).r, float(v & 0xFF) / 255.0f) << i;
            EXPECT_FLOAT_EQ(g.GetKey(i).g, float((v >> 8) & 0xFF) / 255.0f) << i;
            EXPECT_FLOAT_EQ(g.GetKey(i).b, float((v >> 16) & 0xFF) / 255.0f) << i;
            EXPECT_FLOAT_EQ(g.GetKey(i).a, float(v >> 24) / 255.0f) << i;
            // Each packed colour is split into a colour key and an alpha key, which must share one
            // time or the fade would drift against the hue.
            EXPECT_EQ(g.GetColorTime(i), g.GetAlphaTime(i)) << i;
        }
        // The last key lies at the top of the 16-bit time range, the end of the trail.
        EXPECT_EQ(g.GetColorTime(4), 65535);
    }
}

namespace
{
    // Damaged copies of a stored line or trail read both ways: the repaired
    // parameters stay in range and evaluate, then `check` looks further.
    template<class R, class Check>
    void ReadDamagedCopies(const dynamic_array<uint8_t>& bytes, const TypeTree& tree, const char* runsVariable, uint32_t seed, Check check)
    {
        // The tree is that of the undamaged record, so on the checked path the damage is in the
        // data and not in the description of it. Each copy is read once per path, each time into a
        // fresh renderer.
        testsupport::ForEachDamagedCopy(bytes, runsVariable, 300, seed, [&](const dynamic_array<uint8_t>& damaged) {
            for (bool checked : { false, true })
            {
                RendererOnObject<R> b;
                if (checked)
                    ReadChecked(*b.renderer, damaged, tree);
                else
                    ReadPlain(*b.renderer, damaged);
                // Must come before the checks below, since it is what brings values from a damaged
                // record back into range.
                b.renderer->CheckConsistency();
                const LineParameters& q = b.renderer->GetParameters();
                // This also catches a multiplier that is not a number, as any comparison with NaN
                // is false.
                EXPECT_GE(q.widthMultiplier, 0.0f);
                EXPECT_LE(q.numCornerVertices, 90);
                EXPECT_LE(q.numCapVertices, 90);
                EXPECT_LE(q.colorGradient.GetColorKeyCount(), Gradient::kMaxKeys);
                (void)q.widthCurve.Evaluate(0.5f);
                (void)q.colorGradient.Evaluate(0.5f);
                // Runs last, on parameters that have been repaired, and twice for each damaged
                // copy, once per path.
                check(*b.renderer);
            }
        });
    }
}

TEST(TrailStoredForm, DamagedRecordsReadWithoutHarm)
{
    RendererOnObject<TrailRenderer> a;
    a.renderer->SetMaterialCount(2);
    LineParameters& p = a.renderer->GetParametersForWrite();
    // Extra keys make the curve a larger part of the record, so damage has more of its data to
    // hit. The trail needs no further check, hence the empty function at the end.
    for (int i = 1; i < 6; ++i)
        p.widthCurve.AddKey(Keyframe(float(i), float(i)));
    p.numCornerVertices = 5;
    p.numCapVertices = 3;
    const dynamic_array<uint8_t> bytes = Write(*a.renderer);
    const TypeTree tree = TreeOf(*a.renderer);
    ReadDamagedCopies<TrailRenderer>(bytes, tree, "VR_TRAIL_FUZZ_RUNS", 96u, [](TrailRenderer&) {});
}

TEST(LineStoredForm, RoundTripsPositionsParametersAndFlags)
{
    RendererOnObject<LineRenderer> a;
    LineRenderer& line = *a.renderer;
    const Vector3f positions[3] = { Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(-1, 0, 2) };
    // Three points, with the last one checked after reading: a wrong element size or an early stop
    // would show there.
    ASSERT_TRUE(line.SetPositions(positions, 3));
    line.SetUseWorldSpace(false);
    line.SetLoop(true);
    LineParameters& p = line.GetParametersForWrite();
    p.widthMultiplier = 0.25f;
    p.numCornerVertices = 6;
    p.numCapVertices = 2;
    p.alignment = 1;
    p.textureMode = 3;
    const dynamic_array<uint8_t> bytes = Write(line);
    const TypeTree tree = TreeOf(line);
    for (bool checked : { false, true })
    {
        RendererOnObject<LineRenderer> b;
        if (checked)
            ReadChecked(*b.renderer, bytes, tree);
        else
            ReadPlain(*b.renderer, bytes);
        const LineRenderer& c = *b.renderer;
        ASSERT_EQ(c.GetPositions().size(), 3u) << checked;
        EXPECT_EQ(c.GetPositions()[2].x, -1.0f) << checked;
        EXPECT_FALSE(c.GetUseWorldSpace()) << checked;
        EXPECT_TRUE(c.GetLoop()) << checked;
        EXPECT_EQ(c.GetParameters().widthMultiplier, 0.25f) << checked;
        EXPECT_EQ(c.GetParameters().numCornerVertices, 6) << checked;
        EXPECT_EQ(c.GetParameters().textureMode, 3) << checked;
    }
}

namespace
{
    // First-version line parameters: two widths and two packed colours after the other fields.
    struct OlderLineParameters
    {
        float widthMultiplier = 1.0f, startWidth = 2.0f, endWidth = 0.5f;
        // Packed as in the older trail, red lowest: the start is blue with alpha 128, the end
        // opaque green. Here they are plain integers, without the nested value the trail wraps
        // around each colour.
        uint32_t startColor = 0x80FF0000u, endColor = 0xFF00FF00u;
        static const char* GetTypeString() { return "LineParameters"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(1);
            t.Transfer(widthMultiplier, "widthMultiplier");
            t.Transfer(startWidth, "startWidth");
            t.Transfer(endWidth, "endWidth");
            t.Transfer(startColor, "m_StartColor");
            t.Transfer(endColor, "m_EndColor");
        }
    };

    // A stored line whose world-space flag has its older name.
    struct OlderLineFlags
    {
        bool worldSpace = false;
        // Has to be the same type name as in CurrentLineFlags, because the rename is registered
        // for the LineRenderer class.
        static const char* GetTypeString() { return "LineRenderer"; }
        template<class T>
        void Transfer(T& t) { t.Transfer(worldSpace, "m_WorldSpace"); }
    };
    struct CurrentLineFlags
    {
        // Starts as the opposite of the stored value. If the older field name were not matched,
        // this would stay true and the test would fail.
        bool useWorldSpace = true;
        static const char* GetTypeString() { return "LineRenderer"; }
        template<class T>
        void Transfer(T& t) { t.Transfer(useWorldSpace, "m_UseWorldSpace"); }
    };
}

TEST(LineStoredForm, FirstVersionParametersBecomeCurveAndGradient)
{
    OlderLineParameters older;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeOf(older, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(older, bytes, 0));
    LineParameters p;
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    // Reads straight into the parameters without a renderer around them, so the conversion is
    // tested alone and no consistency check has a chance to adjust the result.
    TransferRoot(p, reader);
    // The stored multiplier of 1 gives way to the larger width, 2. The keys are then 2 / 2 = 1 and
    // 0.5 / 2 = 0.25.
    EXPECT_EQ(p.widthMultiplier, 2.0f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2u);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(1).value, 0.25f);
    ASSERT_EQ(p.colorGradient.GetColorKeyCount(), 2);
    ASSERT_EQ(p.colorGradient.GetAlphaKeyCount(), 2);
    EXPECT_FLOAT_EQ(p.colorGradient.GetKey(0).b, 1.0f);
    // The highest byte of 0x80FF0000 is 0x80, which is 128 of 255.
    EXPECT_FLOAT_EQ(p.colorGradient.GetKey(0).a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(p.colorGradient.GetKey(1).g, 1.0f);
    EXPECT_FLOAT_EQ(p.colorGradient.GetKey(1).a, 1.0f);
}

TEST(LineStoredForm, OlderWorldSpaceNameIsRead)
{
    RendererOnObject<LineRenderer> o; // registers the rename with the class
    OlderLineFlags older;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeOf(older, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(older, bytes, 0));
    CurrentLineFlags flags;
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    TransferRoot(flags, reader);
    EXPECT_FALSE(flags.useWorldSpace);
}

TEST(LineStoredForm, DamagedRecordsReadWithoutHarm)
{
    RendererOnObject<LineRenderer> a;
    const Vector3f positions[4] = { Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(-1, 0, 2), Vector3f(0, 0, 0) };
    ASSERT_TRUE(a.renderer->SetPositions(positions, 4));
    LineParameters& p = a.renderer->GetParametersForWrite();
    for (int i = 1; i < 4; ++i)
        p.widthCurve.AddKey(Keyframe(float(i), float(i)));
    p.numCornerVertices = 5;
    const dynamic_array<uint8_t> bytes = Write(*a.renderer);
    const TypeTree tree = TreeOf(*a.renderer);
    ReadDamagedCopies<LineRenderer>(bytes, tree, "VR_LINE_FUZZ_RUNS", 120u, [](LineRenderer& line) {
        // Whatever was read, the strip fits the count it announces.
        const uint32_t count = line.GetVertexCount();
        // A count of 0 means there is nothing to build. The upper limit keeps a damaged record
        // that announces a huge strip from making the test allocate memory for it.
        if (count != 0 && count < 100000)
        {
            // Sized to exactly the announced count, so a builder that wrote one vertex more would
            // leave the buffer. GetVertexCount and BuildLineGeometry have to agree for whatever
            // points, corners, caps and loop flag were read.
            std::vector<LineVertex> out(count);
            BuildLineGeometry(out.data(), line.GetParameters(), Matrix4x4f::identity, Matrix4x4f::identity, line.GetPositions().data(),
                uint32_t(line.GetPositions().size()), line.GetLoop());
        }
    });
}
