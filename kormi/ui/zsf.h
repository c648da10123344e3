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

    /** The forced factor as an editor sets it: exactly 1 clears it, f >= 0 sets it, a
        negative f clears it. */
    static void setForced(float f);

    /** The factor that makes a base size of baseWidth x baseHeight fit nine tenths of a
        display's user area of width x height: at most 1, the smaller of the two ratios
        (float32 arithmetic, the nine tenths truncated to whole pixels). */
    static float forcedFor(int width, int height, int baseWidth = 1400, int baseHeight = 940);

    /** The user's zoom percentage as the zoom menu applies it: 100 clears the user
        factor (the forced one alone stays), any other value sets it to percent / 100. */
    static void applyUserPercent(int percent);

    /** The factor widget sizes are multiplied by: the multiplier, or 1 when unset. */
    static float multiplier() { return m_multiplier.value_or(1.0f); }

    /** A toolkit size under the multiplier m: max(1, m x size) when m is set (truncated
        for whole pixels), else size as it is. */
    static float scaled(float size) { return m_multiplier.has_value() ? std::max(1.0f, size * *m_multiplier) : size; }
    static int scaled(int size) { return m_multiplier.has_value() ? (int) scaled((float) size) : size; }

    /** Half the zoom: max(1, size x h) with h halfway between 1 and the multiplier when it
        is set (truncated for whole pixels), else size as it is. */
    static float halfScaled(float size)
    {
        if (!m_multiplier.has_value())
            return size;
        float const m = *m_multiplier;
        return std::max(1.0f, size * (m + (1.0f - m) * 0.5f));
    }
    static int halfScaled(int size) { return m_multiplier.has_value() ? (int) halfScaled((float) size) : size; }

private:
    static void update();
};
} // namespace kormi::ui
