// The carousel panel's Escape key: while the carousel shows, Escape's release
// hides it and tells the listener once; with the carousel hidden it does
// nothing. The objects' active switch and the key are doubles of their engine
// calls (an engine call resolves once per process, so this is a program of
// its own).
#include "scripts/app/menus/PromoService.h"
#include "scripts/app/menus/PromoViews.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace promo_key_tests
{
constexpr int32_t kEscape = 27;
bool g_EscapeUp = false;
int g_Closed = 0;

bool FakeKeyUp(int32_t key) { return g_EscapeUp && key == kEscape; }
void FakeSetActiveForCarousel(ScriptRuntime::Object* self, bool on)
{
    auto* r = EngineDouble::RecordOf<EngineDouble::GameObjectRecord>(self);
    if (!r) ScriptRuntime::ThrowNullReference();
    r->active = on;
}

struct CarouselKeyListener : ScriptRuntime::Object
{
    void OnCarouselClosed() { ++g_Closed; }
};

class CarouselKey : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<CarouselKeyListener>("PromoKeyTests", "CarouselKeyListener").Method<&CarouselKeyListener::OnCarouselClosed>("OnCarouselClosed");
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        EngineDouble::Add<&FakeSetActiveForCarousel>("VororEngine.GameObject::SetActive");
        EngineDouble::Add<&FakeKeyUp>("VororEngine.Input::GetKeyUpInt");
        g_EscapeUp = false;
        g_Closed = 0;
    }
};

TEST_F(CarouselKey, EscapeClosesTheShownCarouselAndTellsTheListenerOnce)
{
    auto* config = static_cast<Kavrim::PromoConfig*>(ScriptRuntime::NewObject(AppClass("PromoConfig")));
    config->listener = ScriptRuntime::NewObject(AppClass("CarouselKeyListener", "PromoKeyTests"));
    ScriptRuntime::RunClassConstructor(AppClass("PromoService"));
    Kavrim::PromoService::set_Config(config);
    EngineDouble::GameObjectRecord* viewObject = world.NewGameObject("CarouselView");
    auto* view = static_cast<Kavrim::PromoCarouselView*>(world.AddComponent(viewObject, AppClass("PromoCarouselView")));
    auto* panel = static_cast<Kavrim::PromoCarouselPanel*>(world.AddComponent(world.NewGameObject("Carousel"), AppClass("PromoCarouselPanel")));
    panel->view = view;
    ScriptRuntime::Class* klass = AppClass("PromoCarouselPanel");

    Call(klass, "Update", panel);
    EXPECT_TRUE(viewObject->active) << "no key: the carousel stays";
    g_EscapeUp = true;
    Call(klass, "Update", panel);
    EXPECT_FALSE(viewObject->active);
    EXPECT_EQ(g_Closed, 1);
    Call(klass, "Update", panel);
    EXPECT_EQ(g_Closed, 1) << "a hidden carousel is not closed again";
    Kavrim::PromoService::set_Config(nullptr);
}
} // namespace promo_key_tests
} // namespace
