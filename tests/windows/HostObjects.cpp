// The test host's stream, parameter changes and host application (see HostObjects.h).
#include "HostObjects.h"

#include <algorithm>
#include <cstring>

namespace testhost
{
namespace
{
bool sameId (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

/** Answers for FUnknown and the one interface an object implements. */
template <typename Interface>
tresult answer (Interface* self, const TUID asked, const TUID implemented, void** object)
{
    // The pointer goes out without an addRef: the counts are constants and the caller's stack owns
    // the object, so a later release() changes nothing.
    if (sameId (asked, INLINE_UID_OF (FUnknown)) || sameId (asked, implemented))
    {
        *object = self;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}
} // namespace

tresult PLUGIN_API MemoryStream::queryInterface (const TUID asked, void** object)
{
    return answer (this, asked, INLINE_UID_OF (IBStream), object);
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    const auto wanted = static_cast<size_t> (std::max (numBytes, 0));
    // The subtraction cannot wrap, since write and seek keep the cursor at or below the size. With
    // 10 bytes held and the cursor at 8, a request for 4 copies 2; the next one copies 0. Both
    // return kResultOk, so a reader learns of the end from numBytesRead alone.
    const auto available = std::min (wanted, data.size() - cursor);
    std::memcpy (buffer, data.data() + cursor, available);
    cursor += available;

    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32> (available);

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;

    const auto count = static_cast<size_t> (numBytes);
    // Bytes are replaced from the cursor on, and the stream grows only past its end: with 10 bytes
    // held, 4 written at 2 keep the size at 10, while 4 written at 8 make it 12. The resize comes
    // first because the copy needs the room.
    if (data.size() < cursor + count)
        data.resize (cursor + count);

    std::memcpy (data.data() + cursor, buffer, count);
    cursor += count;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 position, int32 mode, int64* result)
{
    // The start of the stream, used for a mode that is neither of the two below.
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64> (cursor);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64> (data.size());

    const auto target = base + position;
    // The end itself is a valid target, but nothing beyond it: with 10 bytes, -4 from the end
    // gives 6 and +1 is refused. A refused seek leaves the cursor and *result as they were.
    if (target < 0 || target > static_cast<int64> (data.size()))
        return kInvalidArgument;

    cursor = static_cast<size_t> (target);
    if (result != nullptr)
        *result = target;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* position)
{
    if (position == nullptr)
        return kInvalidArgument;

    *position = static_cast<int64> (cursor);
    return kResultOk;
}

tresult PLUGIN_API ParameterQueue::queryInterface (const TUID asked, void** object)
{
    return answer (this, asked, INLINE_UID_OF (Vst::IParamValueQueue), object);
}

tresult PLUGIN_API ParameterQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;

    sampleOffset = points[static_cast<size_t> (index)].offset;
    value = points[static_cast<size_t> (index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParameterQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points keep the order in which they are added, not sorted by offset; the count before the
    // push is the new point's index.
    index = getPointCount();
    points.push_back ({ sampleOffset, value });
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID asked, void** object)
{
    return answer (this, asked, INLINE_UID_OF (Vst::IParameterChanges), object);
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;

    return &queues[static_cast<size_t> (index)];
}

// Reuses the queue of an id already listed, so a parameter has one queue per block. The queues are
// held by value and a later addition can move them, so use the returned pointer before adding
// another parameter.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i].getParameterId() == id)
        {
            index = static_cast<int32> (i);
            return &queues[i];
        }
    }

    index = getParameterCount();
    queues.emplace_back (id);
    return &queues.back();
}

void ParameterChanges::set (Vst::ParamID id, int32 sampleOffset, Vst::ParamValue normalised)
{
    int32 index = 0;
    // The index receives the queue's position first and is then overwritten with the point's;
    // neither is needed here.
    addParameterData (id, index)->addPoint (sampleOffset, normalised, index);
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID asked, void** object)
{
    return answer (this, asked, INLINE_UID_OF (Vst::IHostApplication), object);
}

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    const char* text = "Tarnwick test host";
    size_t i = 0;
    for (; text[i] != 0; ++i)
        name[i] = static_cast<Vst::TChar> (text[i]);
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** object)
{
    *object = nullptr;
    return kResultFalse;
}
} // namespace testhost
