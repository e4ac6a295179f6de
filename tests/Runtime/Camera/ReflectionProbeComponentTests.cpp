// The reflection probe component: its probe is in the manager's list while
// it is active and enabled, follows its transform into the data set, asks
// for its first capture when it is real-time, and keeps its settings through
// its stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Runtime/Camera/ReflectionProbeComponent.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/support/DamagedBytes.h"

namespace
{
// The engine's manager for the test's length.
struct ManagerScope
{
    ManagerScope()
    {
        StartObjectModel();
        // Has to be read before Create, after which the pointer is no longer null. A scope that
        // finds a manager already there leaves it alive at its end.
        made = GetReflectionProbesPtr() == nullptr;
        ReflectionProbes::Create();
    }
    ~ManagerScope()
    {
        if (made)
            ReflectionProbes::Destroy();
    }
    ReflectionProbes& operator*() const { return *GetReflectionProbesPtr(); }
    bool made = false;
};
} // namespace

TEST(ReflectionProbeComponent, ItsProbeIsListedWhileActiveAndEnabled)
{
    ManagerScope manager;
    ComponentOnObject<ReflectionProbeComponent> probe;
    // The steps build on each other: each starts from the state that the one before it left, so
    // their order matters.
    const struct
    {
        const char* step;
        std::function<void()> act;
        bool listed;
    } steps[] = {
        { "awake on an active object", [] {}, true },
        { "disabled", [&] { probe.component->SetEnabled(false); }, false },
        { "enabled again", [&] { probe.component->SetEnabled(true); }, true },
        { "its object deactivated",
            [&] {
                // Deactivation is played out by hand. The flag changes first, then the cached
                // active state is dropped so that the component cannot see the old value, and only
                // then is the component told.
                probe.go->SetSelfActiveInternal(false);
                probe.go->ClearCachedActive();
                probe.component->Deactivate(0);
            },
            false },
        { "enabled while its object is inactive", [&] { probe.component->SetEnabled(true); }, false },
        { "its object active again",
            [&] {
                // The step before enabled the component while its object was inactive, which did
                // not list it. It joins here, once both conditions hold and Awake runs.
                probe.go->SetSelfActiveInternal(true);
                probe.go->ClearCachedActive();
                probe.component->Awake(0);
            },
            true },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(probe.component->IsInManager(), s.listed);
        const auto& list = (*manager).GetEnabledProbes();
        // Counts by address and expects exactly 1, so a probe that registers twice fails as well
        // as one that is absent.
        EXPECT_EQ(std::count(list.begin(), list.end(), &probe.component->GetProbe()), s.listed ? 1 : 0);
    }
    {
        // A second probe joins beside the first, and the end of this inner scope destroys it
        // before the next check.
        ComponentOnObject<ReflectionProbeComponent> other;
        EXPECT_EQ((*manager).GetEnabledProbes().size(), 2u);
    }
    // A destroyed probe leaves the list.
    EXPECT_EQ((*manager).GetEnabledProbes().size(), 1u);
}

// The data set's box and record come from the component and its transform,
// and follow the transform when it moves.
TEST(ReflectionProbeComponent, TheDataSetFollowsItsBoxAndTransform)
{
    ManagerScope manager;
    Texture2D* baked = MakeObject<Texture2D>();
    ComponentOnObject<ReflectionProbeComponent> probe;
    ReflectionProbe& settings = probe.component->GetProbeSettings();
    // The negative height tests the sign: the half size in y must be |-2| / 2 = 1, not -1.
    settings.boxSize = Vector3f(4, -2, 6);
    settings.boxOffset = Vector3f(0, 1, 0);
    settings.importance = 3;
    settings.blendDistance = 0.5f;
    settings.intensity = 2;
    settings.bakedTexture = baked->GetInstanceID();
    const Vector3f positions[] = { Vector3f(0, 0, 0), Vector3f(3, 0, -1), Vector3f(-2, 5, 0) };
    for (const Vector3f& at : positions)
    {
        // Moving the transform does not touch the data set by itself; the positions show up in the
        // rebuild that follows.
        probe.transform->SetPosition(at);
        (*manager).RebuildProbeData();
        const ReflectionProbeDataSet& data = (*manager).GetDataSet();
        ASSERT_EQ(data.boxes.size(), 1u);
        EXPECT_EQ(data.boxes[0].centre.x, at.x);
        // The box centre is the position plus the offset of 1 in y, so the last position, with y =
        // 5, gives 6.
        EXPECT_EQ(data.boxes[0].centre.y, at.y + 1);
        EXPECT_EQ(data.boxes[0].centre.z, at.z);
        EXPECT_EQ(data.boxes[0].halfSize.y, 1.0f);
        const ReflectionProbeShadingRecord& r = data.records[0];
        EXPECT_EQ(r.textureInstanceID, baked->GetInstanceID());
        EXPECT_EQ(r.importance, 3);
        EXPECT_EQ(r.blendDistance, 0.5f);
        // The probe's intensity of 2 reaches the shading record through the decode values.
        EXPECT_EQ(r.decode.x, 2.0f);
        EXPECT_EQ(r.localToWorld.GetPosition().x, at.x);
        EXPECT_EQ(r.probeInstanceID, probe.component->GetInstanceID());
        // As the only probe in the list, it gets the first index of the data set on every rebuild.
        EXPECT_EQ(probe.component->GetProbe().dataIndex, 0);
    }
    // Without its texture the probe is the black cube, not another texture.
    settings.bakedTexture = 0;
    (*manager).RebuildProbeData();
    EXPECT_EQ((*manager).GetDataSet().records[0].textureInstanceID, 0);
    // No fixture owns the texture, so it is destroyed here, after the last rebuild that could have
    // looked it up.
    Object::DestroySingle(baked);
}

// A real-time probe that refreshes on awake asks for one capture as it joins
// (queued by its time slicing); a baked one and one refreshed every frame by
// the manager do not ask.
TEST(ReflectionProbeComponent, ARealtimeProbeAsksForItsFirstCaptureAsItJoins)
{
    // The two counts tell where the work of a capture lands. Without time slicing it is one
    // immediate entry; with it, nothing is immediate and 3 or 8 steps are queued. Cases that ask
    // for no capture leave both at 0.
    const struct
    {
        int mode, refresh, slicing;
        bool pending;
        size_t immediate, queued;
    } cases[] = {
        { kReflectionProbeRealtime, kReflectionProbeRefreshOnAwake, kReflectionProbeNoTimeSlicing, true, 1, 0 },
        { kReflectionProbeRealtime, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce, true, 0, 3 },
        { kReflectionProbeRealtime, kReflectionProbeRefreshOnAwake, kReflectionProbeIndividualFaces, true, 0, 8 },
        { kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeNoTimeSlicing, false, 0, 0 },
        { kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeNoTimeSlicing, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " refresh " << c.refresh << " slicing " << c.slicing);
        // Manager and probe are made anew for each case, so requests from one case do not count in
        // the next.
        ManagerScope manager;
        ComponentOnObject<ReflectionProbeComponent> probe;
        // The component joins the manager as soon as it is created, with its default settings. It
        // is taken out before they change, so that enabling it below is the join that sees the
        // values of this case.
        probe.component->SetEnabled(false);
        ReflectionProbe& settings = probe.component->GetProbeSettings();
        settings.mode = c.mode;
        settings.refreshMode = c.refresh;
        settings.timeSlicingMode = c.slicing;
        probe.component->SetEnabled(true);
        EXPECT_EQ(probe.component->GetProbe().pending, c.pending);
        EXPECT_EQ((*manager).GetImmediateCount(), c.immediate);
        EXPECT_EQ((*manager).GetQueuedCount(), c.queued);
        // Disabled, its queued steps go with it.
        probe.component->SetEnabled(false);
        EXPECT_EQ((*manager).GetImmediateCount() + (*manager).GetQueuedCount(), 0u);
    }
}

TEST(ReflectionProbeComponent, StoredSettingsRoundTripAndDamageReadsWithoutHarm)
{
    ManagerScope manager;
    ComponentOnObject<ReflectionProbeComponent> a;
    // A reference into the component, so the comparisons below read the very values that were set
    // here.
    ReflectionProbe& s = a.component->GetProbeSettings();
    s.type = kReflectionProbeCard;
    s.mode = kReflectionProbeCustom;
    s.refreshMode = kReflectionProbeRefreshEveryFrame;
    s.timeSlicingMode = kReflectionProbeIndividualFaces;
    s.resolution = 256;
    s.importance = 7;
    s.boxSize = Vector3f(1, 2, 3);
    s.boxOffset = Vector3f(-1, -2, -3);
    s.nearClip = 0.5f;
    s.farClip = 50;
    s.shadowDistance = 20;
    s.cullingMask = 0x0F0F;
    s.clearFlags = 2;
    s.backgroundColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 1);
    s.intensity = 1.5f;
    s.blendDistance = 2;
    s.hdr = false;
    s.boxProjection = true;
    dynamic_array<uint8_t> bytes;
    // The owner links are left out because the bytes are read into components that sit on other
    // objects.
    ASSERT_TRUE(WriteObjectToBytes(*a.component, bytes, kSkipOwnerLinks, nullptr));
    {
        // A fresh component, so a field that is not stored would show its default here instead of
        // the value set above.
        ComponentOnObject<ReflectionProbeComponent> b;
        ReadStoredObject(*b.component, bytes);
        const ReflectionProbe& r = b.component->GetProbe();
        EXPECT_EQ(r.type, s.type);
        EXPECT_EQ(r.mode, s.mode);
        EXPECT_EQ(r.refreshMode, s.refreshMode);
        EXPECT_EQ(r.timeSlicingMode, s.timeSlicingMode);
        EXPECT_EQ(r.resolution, s.resolution);
        EXPECT_EQ(r.importance, s.importance);
        EXPECT_EQ(r.boxSize.z, 3.0f);
        EXPECT_EQ(r.boxOffset.y, -2.0f);
        EXPECT_EQ(r.nearClip, s.nearClip);
        EXPECT_EQ(r.farClip, s.farClip);
        EXPECT_EQ(r.shadowDistance, s.shadowDistance);
        EXPECT_EQ(r.cullingMask, s.cullingMask);
        EXPECT_EQ(r.clearFlags, s.clearFlags);
        EXPECT_TRUE(r.backgroundColor == s.backgroundColor);
        EXPECT_EQ(r.intensity, s.intensity);
        EXPECT_EQ(r.blendDistance, s.blendDistance);
        EXPECT_EQ(r.hdr, s.hdr);
        EXPECT_EQ(r.boxProjection, s.boxProjection);
    }
    testsupport::ForEachDamagedCopy(bytes, "VR_REFLECTION_PROBE_FUZZ_RUNS", 200, 47u, [](const dynamic_array<uint8_t>& damaged) {
        // Each damaged copy is read into its own component, so values from one copy cannot hide
        // what the next one does.
        ComponentOnObject<ReflectionProbeComponent> b;
        ReadStoredObject(*b.component, damaged);
        // The checks below hold only after this call, since damaged bytes can put any bit pattern
        // into the float fields.
        b.component->CheckConsistency();
        const ReflectionProbe& r = b.component->GetProbe();
        // A NaN fails here in every field tested: isfinite rejects it, and a comparison with NaN
        // is false.
        EXPECT_TRUE(std::isfinite(r.boxSize.x) && std::isfinite(r.boxOffset.y) && r.blendDistance >= 0);
        EXPECT_GT(r.nearClip, 0.0f);
        // The far plane must lie strictly beyond the near one, as equal planes would leave a depth
        // range of zero.
        EXPECT_GT(r.farClip, r.nearClip);
    });
}
