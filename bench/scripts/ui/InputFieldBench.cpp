// One label layout per input-field change: a field editing through the
// on-screen keyboard gets one character a frame; the counter reports label
// refreshes per change (expected 1) and the shown range is refitted each time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scripts/ui/widgets/InputFieldSession.h"

namespace
{
using namespace VororEngine::UI;

struct Keyboard : SoftKeyboardView
{
    std::u16string text;
    std::u16string Text() const override { return text; }
    void SetText(const std::u16string& t) override { text = t; }
    bool Done() const override { return false; }
    bool WasCancelled() const override { return false; }
    bool Active() const override { return true; }
    void SetActive(bool) override {}
    bool CanGetSelection() const override { return false; }
    void Selection(int32_t* s, int32_t* l) const override { *s = *l = 0; }
};

struct Field : SessionHost
{
    InputFieldSession session;
    Keyboard board;
    std::vector<float> widths;
    int32_t shownStart = 0, shownEnd = 0;
    int64_t layouts = 0;

    bool CanStart() const override { return true; }
    bool CanReport() const override { return true; }
    bool HasEventSystem() const override { return true; }
    void SelectSelf() override {}
    bool TouchEditing() const override { return true; }
    SoftKeyboardView* OpenKeyboard(const std::u16string& value, bool, bool, bool) override
    {
        board.text = value;
        return &board;
    }
    void SetCompositionMode(int32_t) override {}
    void SetPlaceholderShown(bool) override {}
    void RaiseValueChanged() override {}
    void RaiseEndEdit(const std::u16string&) override {}
    // Stands for the label layout: one advance per character, then the shown range.
    void RefreshLabel() override
    {
        ++layouts;
        widths.assign(session.editor.value.size(), 9.0f);
        FitShownRangeOneLine(widths, 160.0f, session.editor.FocusInternal(), &shownStart, &shownEnd);
    }
    void QueueCaretRebuild() override {}
    void Deselect() override { session.EndEditing(); }
    double UnscaledTime() const override { return 0; }
};

void BM_LabelLayoutsPerInputFieldChange(benchmark::State& state)
{
    Field f;
    f.session.host = &f;
    f.session.editor.settings.characterLimit = 64;
    f.session.ActivateEditing();
    f.session.LateUpdate();
    int64_t changes = 0;
    const int64_t before = f.layouts;
    for (auto _ : state)
    {
        if (f.board.text.size() >= 64)
            f.board.text.clear();
        f.board.text += u'a' + char16_t(changes % 26);
        f.session.LateUpdate();
        ++changes;
    }
    const double perChange = changes > 0 ? double(f.layouts - before) / double(changes) : 0;
    state.counters["label_layouts_per_change"] = perChange;
    if (perChange != 1.0)
        state.SkipWithError("an input-field change laid the label out other than once");
}
BENCHMARK(BM_LabelLayoutsPerInputFieldChange);
} // namespace
