#pragma once

namespace vxc
{
/*  Which deliverable a compressor belongs to. The application's compressor is a
    stand-alone effect with its own background and value boxes; the sampler's sits
    inside the sampler's compressor editor, which gives it its colours and its
    background, and processes its chain's two channels.
*/
enum class Build
{
    application,
    plugin
};
} // namespace vxc
