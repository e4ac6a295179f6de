/*
 * Assembles complete UI widgets as trees of game objects and exposes the builders to the script
 * runtime. A builder creates the objects parent first, adds graphics and behaviour components,
 * sets the rects, then hands the behaviour its parts and returns a root that has no parent yet.
 * Sprites come from the resources argument, while sizes and tints are fixed here. The dropdown and
 * scroll view also call the scrollbar builder and adopt the finished bar into their own tree.
 */
#include "scripts/ui/widgets/WidgetFactory.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/graphics/UIMasking.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/Dropdown.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "scripts/ui/widgets/Sliders.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::UI
{
namespace
{
namespace N = WidgetNames;

// These sizes go to MakeRoot as a root's starting size; a builder may still overwrite them, as
// MakePanel does.
const Vector2 kTallSize{160, 30};
const Vector2 kShortSize{160, 20};
const Vector2 kPictureSize{100, 100};
const Color kControlTint{1, 1, 1, 1};
const Color kPanelTint{1, 1, 1, 0.392f};
// Colour channels run from 0 to 1, so a byte value of 50 is written as 50 / 255, about 0.196.
const Color kLabelColor{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};

// Passed to Text::set_alignment and Text::set_fontStyle, which take a plain int32_t, so the
// compiler will not notice an alignment passed as a style or the reverse.
constexpr int32_t kMiddleLeft = 3;
constexpr int32_t kMiddleCenter = 4;
constexpr int32_t kItalic = 2;

// The cast is unchecked and callers use the result at once, so the object must already own a
// RectTransform; the objects built here get theirs from NewRectObject. The component is looked up
// again on every call, nothing is cached.
RectTransform* FactoryRectOf(GameObject* go)
{
    return static_cast<RectTransform*>(EngineCall::GameObject_GetComponent(go, TypeOfClass(EngineClass("RectTransform").Get())));
}

// T and the class name are two separate statements of the same type. Nothing compares them, so
// they must be changed together: a mismatch would compile and leave the caller with a pointer of
// the wrong type.
template <class T> T* Add(GameObject* go, const char* uiClass) { return static_cast<T*>(go->AddComponent(TypeOfClass(UiClass(uiClass)))); }

// Graphics draw through a canvas renderer on their object.
template <class T> T* AddGraphic(GameObject* go, const char* uiClass)
{
    // The renderer comes before the graphic, so it is already on the object when the graphic is
    // added.
    EnsureComponentOf(go, EngineClass("CanvasRenderer").Get());
    return Add<T>(go, uiClass);
}

// Sets the layer on the object and then, depth first, on everything below it. Every descendant
// must have a RectTransform, since the recursion reaches children through FactoryRectOf.
void SetLayerDeep(GameObject* go, int32_t layer)
{
    EngineCall::GameObject_set_layer(go, layer);
    Transform* t = FactoryRectOf(go);
    for (int32_t i = 0; i < t->get_childCount(); ++i)
        SetLayerDeep(t->GetChild(i)->get_gameObject(), layer);
}

void AttachTo(GameObject* child, GameObject* parent)
{
    // With no live parent the child simply stays a root and keeps its own layer.
    if (!ObjectIsAlive(parent))
        return;
    // Passing false keeps the child's local placement values instead of recomputing them to hold
    // its world position.
    FactoryRectOf(child)->SetParent(FactoryRectOf(parent), false);
    // The whole subtree is updated because the child may arrive with children of its own, such as
    // a scrollbar from MakeScrollbar with its sliding area and handle.
    SetLayerDeep(child, EngineCall::GameObject_get_layer(parent));
}

// The size delta equals the real size only while both anchors coincide; once a builder stretches
// the anchors, it becomes an amount added to the parent's size.
GameObject* MakeRoot(const char* name, Vector2 size)
{
    GameObject* go = NewRectObject(name);
    FactoryRectOf(go)->set_sizeDelta(size);
    return go;
}

// Takes the parent's layer at the moment of attaching, so a tree built from the top down passes
// the root's layer to each level. The child is returned even if the attach was skipped.
GameObject* MakeChild(const char* name, GameObject* parent)
{
    GameObject* go = NewRectObject(name);
    AttachTo(go, parent);
    return go;
}

// An image with the sprite, drawn nine-sliced in the tint.
Image* SlicedImage(GameObject* go, Sprite* sprite, Color tint)
{
    auto* image = AddGraphic<Image>(go, "Image");
    image->set_sprite(sprite);
    image->set_drawMode(kNineSlice);
    image->set_tint(tint);
    return image;
}

// The resulting size is the anchor span times the parent's size, plus sizeDelta. Under a 160 by 20
// parent, anchors {0, 0.25} to {1, 0.75} with a zero delta give 160 by 10. Pivot and anchored
// position are not set here, so callers set those separately.
void Place(GameObject* go, Vector2 anchorMin, Vector2 anchorMax, Vector2 sizeDelta)
{
    RectTransform* r = FactoryRectOf(go);
    r->set_anchorMin(anchorMin);
    r->set_anchorMax(anchorMax);
    r->set_sizeDelta(sizeDelta);
}

// Insets are measured from the anchors, so set the anchors first. The upper right values are
// negative to move inward: {23, 1} and {-5, -2} in a stretched 160 by 20 parent leave 160 - 23 - 5
// = 132 by 20 - 1 - 2 = 17.
void Offsets(GameObject* go, Vector2 lowerLeft, Vector2 upperRight)
{
    SetOffsetMin(FactoryRectOf(go), lowerLeft);
    SetOffsetMax(FactoryRectOf(go), upperRight);
}

Text* StyledLabel(GameObject* go, const char* text)
{
    auto* label = AddGraphic<Text>(go, "Text");
    label->set_text(ScriptRuntime::NewString(text));
    label->set_tint(kLabelColor);
    label->AssignDefaultFont();
    return label;
}

// The selectables keep the default transition colours: the three greys a
// styled look would use are not applied, so every widget reacts alike.
void StyleTransitions(Selectable*) {}

// Finds the bar on the object itself, not on its children; this fits MakeScrollbar, which puts the
// component on its root.
Scrollbar* ScrollbarOf(GameObject* go) { return static_cast<Scrollbar*>(EngineCall::GameObject_GetComponent(go, TypeOfClass(UiClass("Scrollbar")))); }

// A vertical scrollbar made from a horizontal one: turned upward with its
// layout flipped, then pinned to its parent's right edge at its own width.
void PinVertical(GameObject* bar)
{
    // Must precede the size change below: the flip swaps the bar's 160 by 20 layout, so the width
    // read afterwards is the bar's thickness of 20 and not its length.
    ScrollbarOf(bar)->ChangeDirection(TowardTop, true);
    RectTransform* r = FactoryRectOf(bar);
    r->set_anchorMin({1, 0});
    r->set_anchorMax({1, 1});
    r->set_pivot({1, 1});
    // With the anchors spanning the full height, a zero height delta makes the bar exactly as tall
    // as its parent.
    r->set_sizeDelta({r->get_sizeDelta().x, 0});
}
} // namespace

GameObject* WidgetFactory::MakePanel(WidgetResources r)
{
    GameObject* root = MakeRoot("Panel", kTallSize);
    RectTransform* rect = FactoryRectOf(root);
    // Anchors on opposite corners with zero position and zero delta make the panel fill whatever
    // parent it is given, replacing the size MakeRoot set.
    rect->set_anchorMin({0, 0});
    rect->set_anchorMax({1, 1});
    rect->set_anchoredPosition({0, 0});
    rect->set_sizeDelta({0, 0});
    SlicedImage(root, r.backdrop, kPanelTint);
    return root;
}

GameObject* WidgetFactory::MakeButton(WidgetResources r)
{
    GameObject* root = MakeRoot(N::kButton, kTallSize);
    GameObject* child = NewRectObject(N::kText);
    AttachTo(child, root);
    SlicedImage(root, r.standard, kControlTint);
    StyleTransitions(Add<Button>(root, "Button"));
    Text* label = StyledLabel(child, N::kButton);
    label->set_alignment(kMiddleCenter);
    // Stretches the label over the whole button, so the centred text stays in the middle when the
    // button is resized.
    Place(child, {0, 0}, {1, 1}, {0, 0});
    return root;
}

GameObject* WidgetFactory::MakeText(WidgetResources)
{
    GameObject* root = MakeRoot(N::kText, kTallSize);
    StyledLabel(root, "Some text");
    return root;
}

// Leaves sprite and tint at the component's defaults; the resources are accepted only to keep the
// same signature as the other builders.
GameObject* WidgetFactory::MakeImage(WidgetResources)
{
    GameObject* root = MakeRoot("Image", kPictureSize);
    AddGraphic<Image>(root, "Image");
    return root;
}

GameObject* WidgetFactory::MakeRawImage(WidgetResources)
{
    GameObject* root = MakeRoot("Raw Image", kPictureSize);
    AddGraphic<RawImage>(root, "RawImage");
    return root;
}

// Fill and handle each sit in an area of their own, and the slider is given the inner parts, not
// the areas.
GameObject* WidgetFactory::MakeSlider(WidgetResources r)
{
    GameObject* root = MakeRoot("Slider", kShortSize);
    GameObject* background = MakeChild("Background", root);
    GameObject* fillArea = MakeChild("Fill Area", root);
    GameObject* fill = MakeChild("Fill", fillArea);
    GameObject* handleArea = MakeChild("Handle Area", root);
    GameObject* handle = MakeChild("Handle", handleArea);

    SlicedImage(background, r.backdrop, kControlTint);
    Place(background, {0, 0.25f}, {1, 0.75f}, {0, 0});
    // At the root's 160 by 20 the area is 160 - 20 = 140 wide and half the height, 10.
    Place(fillArea, {0, 0.25f}, {1, 0.75f}, {-20, 0});
    FactoryRectOf(fillArea)->set_anchoredPosition({-5, 0});
    SlicedImage(fill, r.standard, kControlTint);
    FactoryRectOf(fill)->set_sizeDelta({10, 0});
    // The area is 20 narrower than the slider, which is the handle's width, so a handle centred on
    // either end of the area reaches the slider's edge without passing it.
    FactoryRectOf(handleArea)->set_sizeDelta({-20, 0});
    FactoryRectOf(handleArea)->set_anchorMin({0, 0});
    FactoryRectOf(handleArea)->set_anchorMax({1, 1});
    // Set up without SlicedImage because the grip keeps the image's default draw mode instead of
    // being nine-sliced.
    auto* handleImage = AddGraphic<Image>(handle, "Image");
    handleImage->set_sprite(r.grip);
    handleImage->set_tint(kControlTint);
    FactoryRectOf(handle)->set_sizeDelta({20, 0});

    // Added after the parts exist, since it needs their rects and the handle's image as its
    // highlight graphic.
    auto* slider = Add<Slider>(root, "Slider");
    slider->set_fillPart(FactoryRectOf(fill));
    slider->set_handlePart(FactoryRectOf(handle));
    slider->set_highlightGraphic(handleImage);
    slider->set_fillDirection(TowardRight);
    StyleTransitions(slider);
    return root;
}

GameObject* WidgetFactory::MakeScrollbar(WidgetResources r)
{
    GameObject* root = MakeRoot(N::kScrollbar, kShortSize);
    GameObject* area = MakeChild("Sliding Area", root);
    GameObject* handle = MakeChild("Handle", area);
    SlicedImage(root, r.backdrop, kControlTint);
    Image* handleImage = SlicedImage(handle, r.standard, kControlTint);
    // The area shrinks by 20 on both axes and the handle adds 20 back. At 160 by 20 the area is
    // 140 by 0, yet the handle is still 0 + 20 = 20 high, the bar's full thickness.
    FactoryRectOf(area)->set_sizeDelta({-20, -20});
    FactoryRectOf(area)->set_anchorMin({0, 0});
    FactoryRectOf(area)->set_anchorMax({1, 1});
    FactoryRectOf(handle)->set_sizeDelta({20, 20});
    auto* bar = Add<Scrollbar>(root, "Scrollbar");
    bar->set_handlePart(FactoryRectOf(handle));
    bar->set_highlightGraphic(handleImage);
    StyleTransitions(bar);
    return root;
}

GameObject* WidgetFactory::MakeToggle(WidgetResources r)
{
    GameObject* root = MakeRoot(N::kToggle, kShortSize);
    GameObject* background = MakeChild("Background", root);
    GameObject* mark = MakeChild("Check Mark", background);
    GameObject* labelObject = MakeChild(N::kLabel, root);
    auto* toggle = Add<Toggle>(root, "Toggle");
    toggle->set_isOn(true);

    Image* box = SlicedImage(background, r.standard, kControlTint);
    // Both anchors sit on the top left corner, so the box stays 20 by 20 there however the toggle
    // is resized; with a centred pivot, the {10, -10} position puts its edges flush with that
    // corner.
    Place(background, {0, 1}, {0, 1}, {20, 20});
    FactoryRectOf(background)->set_anchoredPosition({10, -10});
    auto* tick = AddGraphic<Image>(mark, "Image");
    tick->set_sprite(r.tick);
    Place(mark, {0.5f, 0.5f}, {0.5f, 0.5f}, {20, 20});
    FactoryRectOf(mark)->set_anchoredPosition({0, 0});
    StyledLabel(labelObject, N::kToggle);
    FactoryRectOf(labelObject)->set_anchorMin({0, 0});
    FactoryRectOf(labelObject)->set_anchorMax({1, 1});
    // The left inset of 23 clears the 20 wide box and leaves a gap of 3.
    Offsets(labelObject, {23, 1}, {-5, -2});

    toggle->m_MarkGraphic = tick;
    toggle->set_highlightGraphic(box);
    StyleTransitions(toggle);
    return root;
}

GameObject* WidgetFactory::MakeInputField(WidgetResources r)
{
    GameObject* root = MakeRoot("Input Field", kTallSize);
    GameObject* placeholder = MakeChild("Placeholder", root);
    GameObject* textObject = MakeChild(N::kText, root);
    SlicedImage(root, r.textBox, kControlTint);
    auto* field = Add<InputField>(root, "InputField");
    StyleTransitions(field);

    Text* text = StyledLabel(textObject, "");
    // Applies to the edited text only; the prompt keeps its own setting.
    text->set_richText(false);
    auto* prompt = AddGraphic<Text>(placeholder, "Text");
    prompt->set_text(ScriptRuntime::NewString("Type here..."));
    prompt->set_fontStyle(kItalic);
    // A copy of the tint, so halving its alpha from 1 to 0.5 fades the prompt and leaves the typed
    // text opaque.
    Color faded = text->get_tint();
    faded.a *= 0.5f;
    prompt->set_tint(faded);
    // Both texts get the same rect, so the prompt appears exactly where typing will. In the 160 by
    // 30 field that is 140 by 17.
    for (GameObject* go : {textObject, placeholder})
    {
        Place(go, {0, 0}, {1, 1}, {0, 0});
        Offsets(go, {10, 6}, {-10, -7});
    }
    field->set_textView(text);
    field->set_placeholderGraphic(prompt);
    return root;
}

// Builds the closed control (caption and arrow) and, under the template, a scrolling list with a
// single sample row. The row's toggle, label and images are the pattern for a choice.
GameObject* WidgetFactory::MakeDropdown(WidgetResources r)
{
    GameObject* root = MakeRoot("Dropdown", kTallSize);
    GameObject* labelObject = MakeChild(N::kLabel, root);
    GameObject* arrow = MakeChild("Arrow", root);
    GameObject* listTemplate = MakeChild(N::kTemplate, root);
    GameObject* viewport = MakeChild(N::kViewport, listTemplate);
    GameObject* content = MakeChild(N::kContent, viewport);
    GameObject* row = MakeChild("Row", content);
    GameObject* rowBackground = MakeChild("Row Background", row);
    GameObject* rowMark = MakeChild("Row Check Mark", row);
    GameObject* rowLabelObject = MakeChild("Row Label", row);
    GameObject* scrollbarObject = MakeScrollbar(r);
    EngineCall::Object_set_name(scrollbarObject, ScriptRuntime::NewString(N::kScrollbar));
    AttachTo(scrollbarObject, listTemplate);
    // Runs after the attach, so the bar is stretched against the template's right edge.
    PinVertical(scrollbarObject);

    Text* rowLabel = StyledLabel(rowLabelObject, "");
    rowLabel->set_alignment(kMiddleLeft);
    FactoryRectOf(rowLabelObject)->set_anchorMin({0, 0});
    FactoryRectOf(rowLabelObject)->set_anchorMax({1, 1});
    Offsets(rowLabelObject, {20, 1}, {-10, -2});
    auto* rowBack = AddGraphic<Image>(rowBackground, "Image");
    rowBack->set_tint(Color{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1});
    Place(rowBackground, {0, 0}, {1, 1}, {0, 0});
    auto* rowTick = AddGraphic<Image>(rowMark, "Image");
    rowTick->set_sprite(r.tick);
    Place(rowMark, {0, 0.5f}, {0, 0.5f}, {20, 20});
    FactoryRectOf(rowMark)->set_anchoredPosition({10, 0});
    auto* rowToggle = Add<Toggle>(row, "Toggle");
    rowToggle->set_highlightGraphic(rowBack);
    rowToggle->m_MarkGraphic = rowTick;
    rowToggle->set_isOn(true);
    // The row spans the content's width at a fixed height of 20, inside content that is 28 high.
    Place(row, {0, 0.5f}, {1, 0.5f}, {0, 20});

    SlicedImage(listTemplate, r.standard, kControlTint);
    auto* scroll = Add<ScrollRect>(listTemplate, "ScrollRect");
    scroll->m_ContentRect = FactoryRectOf(content);
    scroll->set_viewport(FactoryRectOf(viewport));
    scroll->m_ScrollsX = false;
    scroll->m_Movement = MovementBounded;
    scroll->set_scrollbarY(ScrollbarOf(scrollbarObject));
    scroll->set_scrollbarYMode(ShowWhenNeededResizeView);
    scroll->set_scrollbarYGap(-3);
    // The template hangs below the control: its anchors lie on the root's bottom edge and its
    // pivot on its own top edge. The position of 2 lifts it to overlap the control slightly, and
    // the list is 150 high at the control's width.
    RectTransform* t = FactoryRectOf(listTemplate);
    t->set_anchorMin({0, 0});
    t->set_anchorMax({1, 0});
    t->set_pivot({0.5f, 1});
    t->set_anchoredPosition({0, 2});
    t->set_sizeDelta({0, 150});

    // The mask still needs the image added next for its shape; false only keeps that image from
    // being drawn.
    Add<Mask>(viewport, "Mask")->set_showGraphic(false);
    SlicedImage(viewport, r.viewMask, kControlTint);
    // The 18 taken from the width, with the pivot at the left, leaves a strip on the right for the
    // scrollbar.
    Place(viewport, {0, 0}, {1, 1}, {-18, 0});
    FactoryRectOf(viewport)->set_pivot({0, 1});
    Place(content, {0, 1}, {1, 1}, {0, 28});
    // The pivot on the top edge makes the content grow downward when its height changes, so its
    // top stays in place.
    FactoryRectOf(content)->set_pivot({0.5f, 1});
    FactoryRectOf(content)->set_anchoredPosition({0, 0});

    Text* caption = StyledLabel(labelObject, "");
    caption->set_alignment(kMiddleLeft);
    FactoryRectOf(labelObject)->set_anchorMin({0, 0});
    FactoryRectOf(labelObject)->set_anchorMax({1, 1});
    Offsets(labelObject, {10, 6}, {-25, -7});
    auto* arrowImage = AddGraphic<Image>(arrow, "Image");
    arrowImage->set_sprite(r.arrow);
    Place(arrow, {1, 0.5f}, {1, 0.5f}, {20, 20});
    FactoryRectOf(arrow)->set_anchoredPosition({-15, 0});

    Image* box = SlicedImage(root, r.standard, kControlTint);
    auto* dropdown = Add<Dropdown>(root, "Dropdown");
    dropdown->set_highlightGraphic(box);
    StyleTransitions(dropdown);
    dropdown->set_listTemplate(t);
    dropdown->set_captionLabel(caption);
    dropdown->set_rowLabel(rowLabel);
    rowLabel->set_text(ScriptRuntime::NewString(N::kFirstChoice));
    for (const char* text : {N::kFirstChoice, "Second", "Third"})
    {
        DropdownChoiceObject* choice = DropdownChoiceObject::New(ScriptRuntime::NewString(text), nullptr);
        // The list holds object references, so ListAdd is given the address of the pointer, not
        // the pointer itself.
        ScriptRuntime::ListAdd(dropdown->get_options(), &choice);
    }
    // The choices were appended straight to the list rather than through a Dropdown method, so the
    // caption is refreshed explicitly once they are all in.
    dropdown->RefreshCaption();
    // Done last, after the template's parts are built and linked, so the finished widget starts
    // with its list closed.
    EngineCall::GameObject_SetActive(listTemplate, false);
    return root;
}

GameObject* WidgetFactory::MakeScrollView(WidgetResources r)
{
    GameObject* root = MakeRoot("Scroll View", {200, 200});
    GameObject* viewport = MakeChild(N::kViewport, root);
    GameObject* content = MakeChild(N::kContent, viewport);
    GameObject* horizontal = MakeScrollbar(r);
    EngineCall::Object_set_name(horizontal, ScriptRuntime::NewString("Horizontal Scrollbar"));
    AttachTo(horizontal, root);
    {
        RectTransform* h = FactoryRectOf(horizontal);
        h->set_anchorMin({0, 0});
        h->set_anchorMax({1, 0});
        h->set_pivot({0, 0});
        // Takes the full width from the anchors and keeps the bar's own height, 20 from
        // MakeScrollbar. No direction change is needed, as the bar is built horizontal.
        h->set_sizeDelta({0, h->get_sizeDelta().y});
    }
    GameObject* vertical = MakeScrollbar(r);
    EngineCall::Object_set_name(vertical, ScriptRuntime::NewString("Vertical Scrollbar"));
    AttachTo(vertical, root);
    PinVertical(vertical);

    Place(viewport, {0, 0}, {1, 1}, {0, 0});
    FactoryRectOf(viewport)->set_pivot({0, 1});
    Add<Mask>(viewport, "Mask")->set_showGraphic(false);
    SlicedImage(viewport, r.viewMask, kControlTint);
    // At 300 high in a 200 high view the content overflows by 100, so there is something to scroll
    // vertically; its width simply follows the viewport.
    Place(content, {0, 1}, {1, 1}, {0, 300});
    FactoryRectOf(content)->set_pivot({0, 1});

    auto* scroll = Add<ScrollRect>(root, "ScrollRect");
    scroll->m_ContentRect = FactoryRectOf(content);
    scroll->set_viewport(FactoryRectOf(viewport));
    scroll->set_scrollbarX(ScrollbarOf(horizontal));
    scroll->set_scrollbarY(ScrollbarOf(vertical));
    scroll->set_scrollbarXMode(ShowWhenNeededResizeView);
    scroll->set_scrollbarYMode(ShowWhenNeededResizeView);
    scroll->set_scrollbarXGap(-3);
    scroll->set_scrollbarYGap(-3);
    SlicedImage(root, r.backdrop, kPanelTint);
    return root;
}

void DefineWidgetFactory(ScriptRuntime::ModuleBuilder& m)
{
    using F = WidgetFactory;
    // The class is defined first because the resources type is nested in it through its handle.
    auto factory = m.DefineClass<ScriptRuntime::Object>(kUiNamespace, "WidgetFactory");
    using R = WidgetResources;
    // The namespace is empty since the type is reached through its enclosing class; the full name
    // used for parameters below joins the two with a slash.
    m.DefineValueType<R>("", "Resources")
        .NestedIn(factory.Get())
        .Field("standard", &R::standard, "VororEngine.Sprite")
        .Field("backdrop", &R::backdrop, "VororEngine.Sprite")
        .Field("textBox", &R::textBox, "VororEngine.Sprite")
        .Field("grip", &R::grip, "VororEngine.Sprite")
        .Field("tick", &R::tick, "VororEngine.Sprite")
        .Field("arrow", &R::arrow, "VororEngine.Sprite")
        .Field("viewMask", &R::viewMask, "VororEngine.Sprite");
    // Must match the namespace, class and nested type names defined above. Renaming any of them
    // means changing this string too.
    constexpr const char* kResources = "VororEngine.UI.WidgetFactory/Resources";
    // Parameter 0 is given its script type by name on every builder, so a new builder taking the
    // resources needs the same ParamType call.
    factory.Method<&F::MakePanel>("MakePanel", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeButton>("MakeButton", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeText>("MakeText", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeImage>("MakeImage", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeRawImage>("MakeRawImage", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeSlider>("MakeSlider", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeScrollbar>("MakeScrollbar", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeToggle>("MakeToggle", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeInputField>("MakeInputField", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeDropdown>("MakeDropdown", {"resources"}).ParamType(0, kResources)
        .Method<&F::MakeScrollView>("MakeScrollView", {"resources"}).ParamType(0, kResources);
}
} // namespace VororEngine::UI
