// TarnwickComboBox: a choice box that a double-click resets to its default item, and that
// tells accessibility clients its own title rather than its current text. Message thread;
// owned by the editor.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class TarnwickComboBox final : public juce::ComboBox
{
public:
    TarnwickComboBox();

    /** Selects resetItemId, notifying at once (the attachment writes the parameter before this
        returns); a disabled box ignores it. */
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** Exposes getTitle() as the accessible name and the selected text as the value. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The item id a double-click selects. */
    std::int32_t resetItemId = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickComboBox)
};
