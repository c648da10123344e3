#pragma once

#include <algorithm>
#include <optional>

namespace kormi::ui
{
/*  The shared widget scale. m_user is the user's zoom factor, m_forced the factor
    the editor sets so its base size fits the screen (unset when the screen is large
    enough), m_multiplier the factor widget sizes are multiplied by (unset means 1):
    the product of the two that are set. Message thread only.
*/
struct zsf
{
    static inline std::optional<float> m_user;
    static inline std::optional<float> m_forced;
    static inline std::optional<float> m_multiplier;

    /** f >= 0 becomes the user factor; a negative f clears it. */
    static void setUser(float f);

    /** Sets or clears the forced factor. */
    static void setForced(std::optional<float> f);

    /** The factor widget sizes are multiplied by: the multiplier, or 1 when unset. */
    static float multiplier() { return m_multiplier.value_or(1.0f); }

    /** A toolkit size under the multiplier m: max(1, m x size) when m is set (truncated
        for whole pixels), else size as it is. */
    static float scaled(float size) { return m_multiplier.has_value() ? std::max(1.0f, size * *m_multiplier) : size; }
    static int scaled(int size) { return m_multiplier.has_value() ? (int) scaled((float) size) : size; }

private:
    static void update();
};
} // namespace kormi::ui
