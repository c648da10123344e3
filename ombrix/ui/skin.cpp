/*
 * Fills the palette's name table and applies skin files to it. read() checks the file, walks its
 * children in document order, writes colours and shades through the table's pointers, and then
 * notifies the listeners. Ids that are not palette keys become variables for that one read, so a
 * variable must be defined above the line that uses it.
 */
#include "ombrix/ui/skin.h"
#include "kormi/Strings.h"

#include "kormi/XmlHelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace ombrix::ui
{
skin::skin()
{
#define OMBRIX_SKIN_ENTRY(name, argb, shade) map.emplace(#name, Entry { &name, &name##_shade });
    OMBRIX_SKIN_KEYS(OMBRIX_SKIN_ENTRY)
#undef OMBRIX_SKIN_ENTRY
}

skin::~skin() = default;

juce::uint32 skin::parseColour(juce::String const& text)
{
    auto rest = text.substring(1);
    if (rest.length() == 6)
        rest = "ff" + rest;
    // The value keeps the last eight digits; earlier ones are shifted out.
    juce::uint32 value = 0;
    for (auto c : rest)
    {
        int const digit = juce::CharacterFunctions::getHexDigitValue(c);
        if (digit >= 0)
            value = value * 16u + (juce::uint32) digit;
    }
    return value;
}

void skin::read(juce::File const& file)
{
    if (!file.existsAsFile())
        return;
    m_path = file.getFullPathName();

    // A hand-written palette is a few kilobytes: anything that is not a regular file
    // of at most MAX_FILE_BYTES (a pipe, a device, a huge file) is not read at all.
    std::unique_ptr<juce::XmlElement> root;
    struct stat info
    {};
    if (::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_size <= MAX_FILE_BYTES)
        root = kormi::parseXml(kormi::loadText(file));
    std::map<juce::String, juce::Colour> variables;
    if (root != nullptr)
    {
        for (auto* child : root->getChildIterator())
        {
            if (!child->hasAttribute("id") || !child->hasAttribute("value"))
                continue;
            auto const id = child->getStringAttribute("id");
            auto const value = child->getStringAttribute("value");
            auto const key = map.find(id);
            if (key == map.end())
            {
                // emplace keeps the first definition when an id is repeated.
                variables.emplace(id, juce::Colour(parseColour(value)));
                continue;
            }
            // ":D15" sets the shade to 0.15 and ":B15" to -0.15, both leaving the colour alone.
            // "$accent" copies that variable's colour, or changes nothing if it is undefined.
            auto& [pColour, pShade] = key->second;
            if (value.startsWith("$"))
            {
                auto const variable = variables.find(value.substring(1));
                if (variable != variables.end())
                    *pColour = variable->second;
            }
            else if (value.startsWith(":D"))
            {
                *pShade = (float) (std::atof(value.substring(2).toRawUTF8()) / 100.0);
            }
            else if (value.startsWith(":B"))
            {
                *pShade = (float) (-std::atof(value.substring(2).toRawUTF8()) / 100.0);
            }
            else
            {
                *pColour = juce::Colour(parseColour(value));
            }
        }
    }

    // Reached even when nothing could be parsed.
    notifyListeners();
}

void skin::notifyListeners()
{
    // A listener may go while being told (a view rebuilt): walk a copy.
    auto const listeners = m_listeners;
    // The second search skips listeners removed by an earlier callback; only their addresses are
    // compared. Listeners added meanwhile wait for the next notification.
    for (auto* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->onSkinChanged();
}

skin::Listener::Listener(juce::Component* component) : m_pComponent(component)
{
    if (auto* s = skin::instance())
        if (std::find(s->m_listeners.begin(), s->m_listeners.end(), this) == s->m_listeners.end())
            s->m_listeners.push_back(this);
}

skin::Listener::~Listener()
{
    // A listener that outlives the skin finds no instance and has nothing to undo.
    if (auto* s = skin::instance())
        s->m_listeners.erase(std::remove(s->m_listeners.begin(), s->m_listeners.end(), this), s->m_listeners.end());
}

void skin::Listener::onSkinChanged()
{
    if (m_pComponent != nullptr)
        m_pComponent->repaint();
}
} // namespace ombrix::ui
