/*
 * Asks the cache, then the open editor copies, then the disk, and stops at the first source that
 * yields a style, so load() reads a file only when both earlier sources are absent or have
 * nothing.
 */
#include "vantelo/style/StyleLoader.h"

#include "kormi/Deleter.h"
#include "kormi/IShowProgressAsync.h"
#include "kormi/InMemory.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Vast.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
StyleLoader::StyleLoader(kormi::InMemory* cache, IEditorCopies const* editorCopies) noexcept
    : m_pCache(cache), m_pEditorCopies(editorCopies)
{
}

std::shared_ptr<Style> StyleLoader::load(juce::File const& file) const
{
    std::shared_ptr<Style> style;
    if (m_pCache != nullptr)
        style = m_pCache->take<Style>(file);
    if (style == nullptr && m_pEditorCopies != nullptr)
        style = m_pEditorCopies->editorStyleOf(file);
    if (style == nullptr)
        style = read(file);
    return style;
}

bool StyleLoader::preload(juce::File const& file) const
{
    // Runs with read()'s default arguments, so preloading shows the progress window too and
    // refuses audio styles.
    auto style = read(file);
    if (style == nullptr)
        return false;
    if (m_pCache != nullptr)
        m_pCache->set(file, std::move(style));
    return true;
}

std::shared_ptr<Style> StyleLoader::read(juce::File const& file, Progress progress, AudioStyles audioStyles)
{
    // Tested before anything is created, so an audio style never reaches the plain Style reader
    // below.
    if (vast::is(file))
    {
        if (audioStyles == AudioStyles::refused)
        {
            spdlog::error("Vantelo Audio Style is disabled");
            return nullptr;
        }
        auto audioStyle = mtd::make_shared<vast::Vast>();
        return audioStyle->read(file, nullptr) ? audioStyle : nullptr;
    }
    auto style = mtd::make_shared<Style>();
    bool ok = false;
    // The lambda uses style and ok by reference, so run() has to finish it before returning: ok
    // decides the result right afterwards.
    if (progress == Progress::shown)
        IShowProgressAsync::run("Loading style " + file.getFileName(), true,
                                [&](IProgress* shown) { ok = style->read(file, shown); });
    else
        ok = style->read(file, nullptr);
    return ok ? style : nullptr;
}
} // namespace vantelo
