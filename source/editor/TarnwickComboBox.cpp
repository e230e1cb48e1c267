#include "editor/TarnwickComboBox.h"

#include <utility>

namespace tarnwick
{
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
        const auto open = [&target] {
            if (target.isEnabled())
                target.showPopup();
        };

        return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, open).addAction (juce::AccessibilityActionType::showMenu, open);
    }

    juce::ComboBox& box;
};
} // namespace

TarnwickComboBox::TarnwickComboBox() : juce::ComboBox (juce::String())
{
    juce::Desktop::getInstance().addGlobalMouseListener (&secondPressWatcher);
}

TarnwickComboBox::~TarnwickComboBox()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (&secondPressWatcher);
}

void TarnwickComboBox::mouseDown (const juce::MouseEvent& event)
{
    // The first press opens the list, so without this the second press of a double-click
    // would close it only for its release to open it again.
    if (event.getNumberOfClicks() >= 2)
    {
        closeListForSecondPress();
        return;
    }

    listShown = false;
    juce::ComboBox::mouseDown (event);
}

void TarnwickComboBox::showPopup()
{
    if (std::exchange (queuedListCancelled, false))
        return;

    listShown = true;
    juce::ComboBox::showPopup();
}

void TarnwickComboBox::closeListForSecondPress()
{
    if (! isPopupActive())
        return;

    // The framework opens the list a moment after the press; one not open yet must stay shut.
    queuedListCancelled = ! listShown;
    listShown = false;
    hidePopup();
}

void TarnwickComboBox::SecondPressWatcher::mouseDown (const juce::MouseEvent& event)
{
    // While the list is open the box itself does not get the press: the list dismisses itself
    // only after the press, too late for the release to reach the box as a double-click.
    const auto* target = event.eventComponent;

    if (event.getNumberOfClicks() >= 2 && target != nullptr && (target == &box || box.isParentOf (target)))
        box.closeListForSecondPress();
}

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
} // namespace tarnwick
