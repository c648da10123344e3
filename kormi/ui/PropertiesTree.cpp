/*
 * Turns a nested value into tree rows and paints each row as a caption or as a name and value
 * pair. rebuild swaps the root item and carries the openness state from the old tree to the new
 * one. Rows hold their part of the value and create their child rows when the tree reports them
 * open, so a branch costs nothing until then.
 */
#include "kormi/ui/PropertiesTree.h"
#include "kormi/ui/uidef.h"

namespace kormi::ui
{
namespace
{
namespace properties_tree
{
juce::Colour const SELECTED_ROW = juce::Colours::blue.withAlpha((juce::uint8) 0x4C);
constexpr int TEXT_LEFT = 3;
constexpr int VALUE_RIGHT_MARGIN = 186;
} // namespace properties_tree
} // namespace

PropertiesTree::PropertiesTree() : juce::TreeView(juce::String())
{
    setDefaultOpenness(true);
}

PropertiesTree::~PropertiesTree()
{
    // The TreeView does not own its root and m_root is destroyed before the base class, so the
    // view must let go of the item first.
    setRootItem(nullptr);
    m_root.reset();
}

void PropertiesTree::rebuild(juce::var const& value)
{
    std::unique_ptr<juce::XmlElement> state;
    // Has to be read while the old items still exist; it includes the scroll position.
    if (m_root != nullptr)
        state = getOpennessState(true);

    // Assigning m_root destroys the old item, so the view is detached from it beforehand.
    setRootItem(nullptr);
    if (value.isObject() || value.isArray())
        m_root = std::make_unique<TreeItem>(juce::String(), value.clone());
    else
        m_root.reset();
    setRootItem(m_root.get());

    // Openness is matched by the items' unique names, so the new root must already be in place.
    if (state != nullptr && m_root != nullptr)
        restoreOpennessState(*state, true);
}

//==============================================================================
PropertiesTree::TreeItem::TreeItem(juce::String name, juce::var value)
    : m_name(std::move(name)), m_value(std::move(value))
{
}

bool PropertiesTree::TreeItem::mightContainSubItems()
{
    if (auto* object = m_value.getDynamicObject())
        return !object->getProperties().isEmpty();
    return m_value.isArray();
}

juce::String PropertiesTree::TreeItem::getUniqueName() const
{
    // Built from the name alone, so a property's row is recognised after a rebuild even when its
    // value has changed.
    return m_name + "_id";
}

void PropertiesTree::TreeItem::itemOpennessChanged(bool isNowOpen)
{
    // Children are built once: closing keeps them, and opening again finds them and returns here.
    if (!isNowOpen || getNumSubItems() > 0)
        return;
    if (auto const* elements = m_value.getArray())
    {
        // Starts at 1 because element 0 is this row's caption: ["A", 1, 2] gives two child rows, 1
        // and 2, both without a name.
        for (int i = 1; i < elements->size(); ++i)
            addSubItem(new TreeItem({}, elements->getReference(i)));
    }
    else if (auto* object = m_value.getDynamicObject())
    {
        for (auto const& property : object->getProperties())
            if (property.name.toString() != CAPTION_PROPERTY)
                addSubItem(new TreeItem(property.name.toString(), property.value));
    }
}

void PropertiesTree::TreeItem::paintItem(juce::Graphics& g, int width, int height)
{
    if (isSelected())
        g.fillAll(properties_tree::SELECTED_ROW);

    juce::String left, right;
    bool const leaf = !m_value.isObject() && !m_value.isArray();
    if (auto* object = m_value.getDynamicObject())
        left = object->getProperty(CAPTION_PROPERTY).toString();
    else if (auto const* elements = m_value.getArray())
        left = elements->isEmpty() ? juce::String() : elements->getReference(0).toString();
    else
    {
        left = m_name;
        right = m_value.toString();
    }

    if ((getRowNumberInTree() % 2) == 1)
    {
        g.setColour(Constants::Color::TRACK_HEADER);
        g.fillRect(0, 0, width, height);
    }
    g.setColour(Constants::Color::STD_OUTLINE);
    g.fillRect(0, height - 1, width, 1);
    if (leaf)
        g.fillRect(COLUMN_LINE_X, 0, 1, height);

    g.setColour(juce::Colours::white);
    g.setFont(0.7f * (float) height);
    g.drawText(left, properties_tree::TEXT_LEFT, 0, NAME_WIDTH, height, juce::Justification::centredLeft, true);
    // The text ends 3 px before the right edge: at width 300 it starts at 183, is 114 wide and
    // stops at 297.
    g.drawText(right, VALUE_X, 0, width - properties_tree::VALUE_RIGHT_MARGIN, height, juce::Justification::centredLeft,
               true);
}
} // namespace kormi::ui
