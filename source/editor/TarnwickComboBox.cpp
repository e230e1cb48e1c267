#include "editor/TarnwickComboBox.h"

namespace
{
/** The framework's combo-box handler names the box by its current text ("Sync"), which tells a
    screen reader nothing about what the box is for; this one uses the box's title. */
class TitledComboBoxHandler final : public juce::AccessibilityHandler
{
public:
    explicit TitledComboBoxHandler (juce::ComboBox& boxToWrap)
        : juce::AccessibilityHandler (boxToWrap, juce::AccessibilityRole::comboBox, actionsFor (boxToWrap),
                                      { std::make_unique<SelectedTextValue> (boxToWrap) }),
          box (boxToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

    juce::String getTitle() const override { return box.getTitle(); }
    juce::String getHelp() const override { return box.getTooltip(); }

private:
    class SelectedTextValue final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit SelectedTextValue (juce::ComboBox& boxToRead) : box (boxToRead) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return box.getText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::ComboBox& box;
    };

    static juce::AccessibilityActions actionsFor (juce::ComboBox& target)
    {
        // The framework's showPopup does not check the enabled state itself.
        const auto open = [&target]
        {
            if (target.isEnabled())
                target.showPopup();
        };

        return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, open)
                                           .addAction (juce::AccessibilityActionType::showMenu, open);
    }

    juce::ComboBox& box;
};
} // namespace

TarnwickComboBox::TarnwickComboBox() : juce::ComboBox (juce::String()) {}

void TarnwickComboBox::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    setSelectedId (resetItemId, juce::sendNotificationSync);
}

std::unique_ptr<juce::AccessibilityHandler> TarnwickComboBox::createAccessibilityHandler()
{
    return std::make_unique<TitledComboBoxHandler> (*this);
}
