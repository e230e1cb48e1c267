// The few host-side objects a VST3 host hands to a plug-in: a memory stream for states, one
// block's parameter changes, and the host application. Written against the SDK's interface
// headers only. Used on the test host's one thread; each object lives on the caller's stack,
// so reference counting never deletes anything.
#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <vector>

namespace testhost
{
using namespace Steinberg;

// The SDK's interfaces are COM-style: no virtual destructors, objects are released, never
// deleted through an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** A growable byte stream: what a host saves a component's state into and restores it from. */
class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek (int64 position, int32 mode, int64* result) override;
    tresult PLUGIN_API tell (int64* position) override;

    /** Moves back to the first byte, for reading what was written. */
    void rewind() { cursor = 0; }

    /** Everything written so far. */
    const std::vector<char>& bytes() const { return data; }

private:
    std::vector<char> data;
    size_t cursor = 0;
};

/** One parameter's changes within a block. */
class ParameterQueue final : public Vst::IParamValueQueue
{
public:
    explicit ParameterQueue (Vst::ParamID idToUse) : id (idToUse) {}

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override;

private:
    struct Point
    {
        int32 offset;
        Vst::ParamValue value;
    };

    Vst::ParamID id;
    std::vector<Point> points;
};

/** The parameter changes of one block, as a host's automation delivers them. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;

    /** Adds one point: the parameter goes to the normalised value at the block's offset. */
    void set (Vst::ParamID id, int32 sampleOffset, Vst::ParamValue normalised);

    /** Empties the list for the next block. */
    void clear() { queues.clear(); }

private:
    std::vector<ParameterQueue> queues;
};

/** The host application the component and the controller are initialised with. */
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getName (Vst::String128 name) override;
    /** The host makes no objects for the plug-in: its component and controller talk directly. */
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override;
};

#pragma GCC diagnostic pop
} // namespace testhost
