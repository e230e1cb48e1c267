// TarnwickComboBox: a choice box that a double-click resets to its default item, and that
// tells accessibility clients its own title rather than its current text. Message thread;
// owned by the editor.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace tarnwick
{
class TarnwickComboBox final : public juce::ComboBox
{
public:
    TarnwickComboBox();
    ~TarnwickComboBox() override;

    /** Selects resetItemId, notifying at once (the attachment writes the parameter before this
        returns); a disabled box ignores it. */
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** A first press opens the list as usual; the second press of a double-click closes the
        list that the first one opened instead, so that the double-click can reset the box. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Opens the list, unless a double-click closed it before it had opened. */
    void showPopup() override;

    /** Exposes getTitle() as the accessible name and the selected text as the value. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The item id a double-click selects. */
    std::int32_t resetItemId = 1;

private:
    /** Sees the second press even while the open list holds the mouse for itself. */
    struct SecondPressWatcher final : public juce::MouseListener
    {
        explicit SecondPressWatcher (TarnwickComboBox& boxToWatch) : box (boxToWatch) {}
        void mouseDown (const juce::MouseEvent& event) override;
        TarnwickComboBox& box;
    };

    void closeListForSecondPress();

    SecondPressWatcher secondPressWatcher { *this };
    bool listShown = false;           // the list of the current press has actually opened
    bool queuedListCancelled = false; // a list queued by a first press must not open

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickComboBox)
};
} // namespace tarnwick
