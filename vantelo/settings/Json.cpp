#include "vantelo/settings/Json.h"

#include "kormi/JSON.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo::Settings
{
Json::Writer::~Writer()
{
    if (auto* json = Json::m_pInstance.load())
        json->removeWriter(this);
}

Json::Json(juce::File file) : m_file(std::move(file))
{
    reload();
}

Json::~Json() = default;

void Json::reload()
{
    juce::var root;
    if (m_file.existsAsFile())
    {
        root = kormi::readJSON(m_file); // logs its own failure
        if (root.getDynamicObject() == nullptr)
        {
            // Keep the unreadable file beside the new one: the next save replaces it.
            auto const keep = m_file.getSiblingFile(m_file.getFileName() + ".unreadable");
            spdlog::error("Settings side file {0} holds no JSON object; it is kept as {1}",
                          m_file.getFullPathName().toStdString(), keep.getFullPathName().toStdString());
            m_file.copyFileTo(keep);
        }
    }
    if (root.getDynamicObject() == nullptr)
        root = juce::var(new juce::DynamicObject());
    m_root = root;
}

void Json::addWriter(Writer* writer)
{
    if (writer != nullptr && std::find(m_writers.begin(), m_writers.end(), writer) == m_writers.end())
        m_writers.push_back(writer);
}

void Json::removeWriter(Writer* writer)
{
    m_writers.erase(std::remove(m_writers.begin(), m_writers.end(), writer), m_writers.end());
}

bool Json::save()
{
    auto* root = getRootObject();
    auto const writers = m_writers; // a writer may unregister another while it writes
    for (auto* writer : writers)
        if (std::find(m_writers.begin(), m_writers.end(), writer) != m_writers.end())
            writer->writeJConfig(root);
    m_file.getParentDirectory().createDirectory(); // a fresh install has no folder yet
    return kormi::writeJSON(m_file, m_root);
}
} // namespace vantelo::Settings
