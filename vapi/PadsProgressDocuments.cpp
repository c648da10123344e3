/*
 * Turns pad and progress records into JSON nodes and sends their changes to the clients. A pad's
 * full state enters through populatePad() under the notification lock, while a status change
 * passes through atomics without that lock and is picked up later by the notification thread,
 * which calls queuePad(). Progress calls write their records and queue a frame at once. The queued
 * builders refresh nodes in place, so the tree must have been built before m_serving is set.
 */
#include "vapi/Server.h"

namespace vapi
{
namespace object
{
namespace pads_document
{
// Each pad index makes a type of its own, so toValue needs four specialisations; they share this
// body.
template <uint32_t N>
void padValue(document::pads::pad_object<N> const& r, Json& value, Allocator& allocator)
{
    children(value, allocator, r.m_file, r.m_assigned, r.m_status);
}
} // namespace pads_document

template <>
void toValue<document::pads::pad_object<0>>(document::pads::pad_object<0> const& r, Json& value, Allocator& allocator)
{
    pads_document::padValue(r, value, allocator);
}
template <>
void toValue<document::pads::pad_object<1>>(document::pads::pad_object<1> const& r, Json& value, Allocator& allocator)
{
    pads_document::padValue(r, value, allocator);
}
template <>
void toValue<document::pads::pad_object<2>>(document::pads::pad_object<2> const& r, Json& value, Allocator& allocator)
{
    pads_document::padValue(r, value, allocator);
}
template <>
void toValue<document::pads::pad_object<3>>(document::pads::pad_object<3> const& r, Json& value, Allocator& allocator)
{
    pads_document::padValue(r, value, allocator);
}

template <>
void toValue<document::pads::object>(document::pads::object const& r, Json& value, Allocator& allocator)
{
    children(value, allocator, r.m_pad0, r.m_pad1, r.m_pad2, r.m_pad3);
}

template <>
void toValue<document::progress::object>(document::progress::object const& r, Json& value, Allocator& allocator)
{
    children(value, allocator, r.m_visible, r.m_title, r.m_message, r.m_value, r.m_canCancel, r.m_cancel);
}
} // namespace object

namespace pads_document
{
/** Calls f with pad index's record; nothing for an index outside 0 to 3. */
template <class F>
void withPad(document::pads::object& pads, int index, F&& f)
{
    // The four records have different types, so a run-time index can only reach them through a
    // switch that instantiates f once for each.
    switch (index)
    {
        case 0: return f(pads.m_pad0);
        case 1: return f(pads.m_pad1);
        case 2: return f(pads.m_pad2);
        case 3: return f(pads.m_pad3);
        default: return;
    }
}
} // namespace pads_document

void server::populatePad(int index, PadState const& pad, bool notify)
{
    if (index < 0 || index >= PADS)
        return;
    juce::ScopedLock lock(m_pNThread->m_lock);
    pads_document::withPad(m_pads.m_value, index, [&](auto& record) {
        record.m_value.m_file.m_value = pad.file;
        record.m_value.m_assigned.m_value = pad.assigned;
        record.m_value.m_status.m_value = pad.status;
    });
    // queuePad()'s builder overwrites the record's status from this atomic, so a value stored in
    // the record alone would be lost at the next frame.
    m_padStatus[(size_t) index].store(pad.status, std::memory_order_release);
    if (notify && m_serving)
        queuePad(index);
}

void server::onPadStatusChanged(int index, int32_t status) noexcept
{
    if (index < 0 || index >= PADS || !m_cursorServing.load(std::memory_order_acquire))
        return;
    m_padStatus[(size_t) index].store(status, std::memory_order_release);
    // Set after the status, so a reader that sees the bit also sees the value. Bits gather until
    // the thread takes them: pads 0 and 2 give binary 101, and two changes of one pad give one
    // frame with the later status.
    m_padsChanged.fetch_or(1u << index, std::memory_order_acq_rel);
}

void server::queuePad(int index)
{
    m_pNThread->notify(N_PADS, [this, index] {
        Json* node = nullptr;
        pads_document::withPad(m_pads.m_value, index, [&](auto& record) {
            record.m_value.m_status.m_value = m_padStatus[(size_t) index].load(std::memory_order_acquire);
            node = object::toJSON(&record, nullptr, m_allocator);
        });
        return node;
    });
}

void server::progress(bool const* visible, char const* title, char const* message, double const* value,
                      bool const* canCancel)
{
    auto& p = m_progress.m_value;
    juce::ScopedLock lock(m_pNThread->m_lock);
    int given = 0;
    // A null argument leaves its record as it was and is not counted.
    if (visible != nullptr)
        p.m_visible.m_value = *visible, ++given;
    if (title != nullptr)
        p.m_title.m_value = title, ++given;
    if (message != nullptr)
        p.m_message.m_value = message, ++given;
    if (value != nullptr)
        p.m_value.m_value = *value, ++given;
    if (canCancel != nullptr)
        p.m_canCancel.m_value = *canCancel, ++given;
    if (!m_serving || given == 0)
        return;
    // Two or more given values go out as the whole document in one frame, so clients see them
    // together; a single one goes as its field alone.
    if (given > 1)
        return m_pNThread->notify(N_DOCUMENT, [this] { return object::toJSON(&m_progress, nullptr, m_allocator); });
    auto field = [this](auto& record) {
        m_pNThread->notify(N_PROGRESS, [this, &record] { return object::toJSON(&record, nullptr, m_allocator); });
    };
    if (value != nullptr)
        field(p.m_value);
    else if (visible != nullptr)
        field(p.m_visible);
    else if (title != nullptr)
        field(p.m_title);
    else if (message != nullptr)
        field(p.m_message);
    else
        field(p.m_canCancel);
}
} // namespace vapi
