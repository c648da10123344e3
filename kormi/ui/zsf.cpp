#include "kormi/ui/zsf.h"

namespace kormi::ui
{
void zsf::setUser(float f)
{
    if (f >= 0.0f)
        m_user = f;
    else
        m_user.reset();
    update();
}

void zsf::setForced(std::optional<float> f)
{
    m_forced = f;
    update();
}

void zsf::update()
{
    if (m_user && m_forced)
        m_multiplier = *m_user * *m_forced;
    else if (m_user)
        m_multiplier = m_user;
    else
        m_multiplier = m_forced;
}
} // namespace kormi::ui
