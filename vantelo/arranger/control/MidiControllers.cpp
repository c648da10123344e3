#include "vantelo/arranger/control/MidiControllers.h"

#include "kormi/Deleter.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/arranger/control/MidiControllerOutput.h"
#include "vantelo/settings/Options.h"

#include <algorithm>

namespace vantelo
{
namespace
{
constexpr char const* mapTag = "lib::midi_controls_map";
} // namespace

MidiControllers::MidiControllers()
{
    for (auto& record : m_melody)
        record = std::make_unique<RtTransposition>(1, nullptr, nullptr, nullptr);
    m_spSections.store(std::make_shared<Sections const>());
    m_spMain = std::make_shared<MidiController>(nullptr);
    publish({ m_spMain });

    if (auto* devices = MidiInputDevices::m_pInstance.load())
        devices->addListener(this);
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->addListener(this);
    reset();
}

MidiControllers::~MidiControllers()
{
    // Removing the listener waits for a delivery in flight, so none runs past here.
    if (auto* devices = MidiInputDevices::m_pInstance.load())
        devices->removeListener(this);
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
    cancelPendingUpdate();
    m_spControllers.store(nullptr);
}

void MidiControllers::publish(Controllers list)
{
    // A delivery that started before the swap still walks the old list: the list (and
    // the controllers only it holds) goes when the last holder lets go, and always on
    // the message thread, where the controllers' detectors live.
    m_spControllers.store(
        std::shared_ptr<Controllers const>(new Controllers(std::move(list)), mtd::Deleter<Controllers const> {}));
}

void MidiControllers::reset()
{
    auto const map = Settings::getXml(Settings::Id::midi_controls_map);
    Controllers list { m_spMain };

    auto* devices = MidiInputDevices::m_pInstance.load();
    auto* mainInput = devices != nullptr ? devices->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr;
    bool mainBound = false;
    if (devices != nullptr)
        for (auto const& input : devices->inputs())
        {
            if (input.get() == mainInput)
            {
                m_spMain->setMidiInput(input.get());
                configure(*m_spMain, map.get(), input->getIdentifier());
                mainBound = true;
                continue;
            }
            auto controller = std::make_shared<MidiController>(input.get());
            configure(*controller, map.get(), input->getIdentifier());
            list.push_back(std::move(controller));
        }
    // Without a main input controller 0 serves the input-less callers only; it never
    // keeps comparing against an input that was closed.
    if (!mainBound)
        m_spMain->setMidiInput(nullptr);
    publish(std::move(list));
}

void MidiControllers::configure(MidiController& controller, juce::XmlElement const* map,
                                juce::String const& identifier) const
{
    controller.m_consume = true;
    juce::XmlElement const* element = nullptr;
    if (map != nullptr)
        for (auto* child : map->getChildIterator())
            if (child->getStringAttribute("deviceId") == identifier)
            {
                element = child;
                break;
            }
    if (element == nullptr)
    {
        // The defaults: no assignment left from the input controller 0 served before.
        juce::XmlElement const empty(mapTag);
        controller.functional().fromXmlElement(&empty, mapTag);
        return;
    }

    controller.m_consume = element->getBoolAttribute("breakCC", true);
    if (element->hasAttribute("outputId"))
    {
        auto const id = element->getStringAttribute("outputId");
        MidiEngine::Device* device = nullptr;
        if (id != "none")
            if (auto* engine = MidiEngine::m_pInstance.load())
                device = engine->findDevice(id);
        controller.bindOutput(device);
    }
    controller.functional().fromXmlElement(element, mapTag);
}

bool MidiControllers::onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message)
{
    auto const list = m_spControllers.load();
    if (list == nullptr)
        return true;
    for (auto const& controller : *list)
        if (!controller->onInputMidiMessage(input, message))
            return false;
    return true;
}

void MidiControllers::onStyleChanged(std::shared_ptr<Style> style)
{
    // A song changes the style on the audio thread: sorting allocates and the detectors
    // belong to the message thread, so the work goes there.
    m_spPendingStyle.store(std::move(style));
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
        triggerAsyncUpdate();
}

void MidiControllers::handleAsyncUpdate()
{
    auto sections = std::make_shared<Sections>();
    sections->style = m_spPendingStyle.load();
    if (sections->style != nullptr)
    {
        sections->list.assign(sections->style->m_sections.begin(), sections->style->m_sections.end());
        std::stable_sort(sections->list.begin(), sections->list.end(),
                         [](Style::Section const* a, Style::Section const* b) { return a->m_kind < b->m_kind; });
    }
    auto const rebuild = sections->style != nullptr;
    m_spSections.store(std::move(sections));
    if (!rebuild)
        return;
    if (auto const list = m_spControllers.load())
        for (auto const& controller : *list)
            controller->functional().resetDoubleClicks();
}
} // namespace vantelo
