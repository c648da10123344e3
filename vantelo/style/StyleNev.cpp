#include "vantelo/style/StyleNev.h"

#include "vantelo/music/Nev.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

namespace vantelo
{
size_t StyleNev::purify(Style* style)
{
    if (style == nullptr)
        return 0;
    size_t deleted = 0;
    for (auto* track : style->m_tracks)
        if (track != nullptr)
            deleted += Nev::purify(track->m_events);
    if (deleted != 0)
    {
        // The sections' first events and the tracks' iterators pointed into the
        // arrays that were just replaced.
        style->updateSectionIterators(nullptr);
        if (style->m_pCurrentSection != nullptr)
            style->updateSectionIterators(style->m_pCurrentSection);
    }
    return deleted;
}
} // namespace vantelo
