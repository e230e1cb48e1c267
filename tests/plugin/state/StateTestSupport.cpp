/*
 * Builds state blocks by hand, loads them into a processor and reads back what it then holds. The
 * blockWith helpers all end in the overload that takes a declared length, which writes the header,
 * the text and a closing zero. Both load overloads pass the bytes through a PageEndCopy that lives
 * just as long as the setStateInformation call. Parameters are written through the normalised host
 * interface and read as raw values, and storedValue joins the two on a processor of its own to
 * predict what a raw value becomes.
 */
#include "StateTestSupport.h"

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

using namespace tarnwick;

namespace
{
// A private mapping whose last page is unreadable; the copied bytes end where it starts.
class PageEndCopy
{
public:
    PageEndCopy (const void* data, std::size_t size)
    {
        const auto page = static_cast<std::size_t> (sysconf (_SC_PAGESIZE));
        // Rounds up to whole pages. With pages of 4096 bytes, 5000 bytes need 8192 readable ones
        // and start at offset 3192; size 0 gives none, so start is the unreadable page itself.
        const auto readable = (size + page - 1) / page * page;
        mappingSize = readable + page;
        mapping = mmap (nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (mapping == MAP_FAILED || mprotect (static_cast<char*> (mapping) + readable, page, PROT_NONE) != 0)
            throw std::runtime_error ("no guarded mapping");

        start = static_cast<char*> (mapping) + readable - size;

        // An empty block may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (size > 0)
            std::memcpy (start, data, size);
    }

    ~PageEndCopy() { munmap (mapping, mappingSize); }

    // A copy would unmap the same pages a second time.
    PageEndCopy (const PageEndCopy&) = delete;
    PageEndCopy& operator= (const PageEndCopy&) = delete;

    const void* data() const noexcept { return start; }

private:
    // The address munmap needs; start usually lies somewhere inside the mapping.
    void* mapping = nullptr;
    std::size_t mappingSize = 0;
    char* start = nullptr;
};

void appendLittleEndian32 (juce::MemoryBlock& block, std::uint32_t value)
{
    const unsigned char bytes[4] = { static_cast<unsigned char> (value), static_cast<unsigned char> (value >> 8),
                                     static_cast<unsigned char> (value >> 16),
                                     static_cast<unsigned char> (value >> 24) };
    block.append (bytes, 4);
}
} // namespace

juce::MemoryBlock statetest::blockWithText (const juce::String& text)
{
    // Counts UTF-8 bytes, not characters, so text outside ASCII still gets a matching length.
    return blockWithText (text, static_cast<std::uint32_t> (text.getNumBytesAsUTF8()));
}

// The length is written as given and never checked against the text, so a test can declare too
// much or too little.
juce::MemoryBlock statetest::blockWithText (const juce::String& text, std::uint32_t declaredLength)
{
    juce::MemoryBlock block;
    appendLittleEndian32 (block, 0x21324356u);
    appendLittleEndian32 (block, declaredLength);
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const char zero = 0;
    block.append (&zero, 1);
    return block;
}

juce::MemoryBlock statetest::blockWithElement (const juce::String& element)
{
    return blockWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + element);
}

juce::MemoryBlock statetest::savedBlock (TarnwickProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void statetest::load (TarnwickProcessor& processor, const void* data, std::size_t size)
{
    PageEndCopy copy (data, size);
    processor.setStateInformation (copy.data(), static_cast<int> (size));
}

void statetest::load (TarnwickProcessor& processor, const juce::MemoryBlock& block)
{
    load (processor, block.getData(), block.getSize());
}

float statetest::rawValue (TarnwickProcessor& processor, const char* id)
{
    // The ID must be one the processor has: the pointer is used without a check.
    return processor.parameters.getRawParameterValue (id)->load();
}

void statetest::setRawValue (TarnwickProcessor& processor, const char* id, float raw)
{
    // The host interface takes 0 to 1, so the raw value is normalised first. The raw value is up
    // to date once the call returns, which storedValue relies on.
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (raw));
}

float statetest::storedValue (const char* id, float raw)
{
    TarnwickProcessor reference;
    setRawValue (reference, id, raw);
    return rawValue (reference, id);
}

void statetest::setUnusualState (TarnwickProcessor& processor)
{
    const float values[] = { 37.5f, 42.0f, -6.5f, 0.25f, 1.0f, 2.0f, 1.0f, 5.0f, 4000.0f };

    for (std::size_t i = 0; i < parameterIds.size(); ++i)
        setRawValue (processor, parameterIds[i], values[i]);

    // The editor size is no parameter, so it is set directly, to values inside the limits a load
    // applies.
    processor.editorWidth = 1000;
    processor.editorHeight = 800;
}

bool statetest::Snapshot::operator== (const Snapshot& other) const noexcept
{
    // Comparing bits also tells 0.0 from -0.0, which == on floats would not.
    return std::memcmp (values.data(), other.values.data(), sizeof (values)) == 0
           && editorWidth == other.editorWidth && editorHeight == other.editorHeight
           && resetPending == other.resetPending;
}

statetest::Snapshot statetest::snapshotOf (TarnwickProcessor& processor)
{
    Snapshot snapshot;

    for (std::size_t i = 0; i < parameterIds.size(); ++i)
        snapshot.values[i] = rawValue (processor, parameterIds[i]);

    snapshot.editorWidth = processor.editorWidth;
    snapshot.editorHeight = processor.editorHeight;
    // Only looks at the request and leaves it pending, so a test can still check it after a
    // snapshot.
    snapshot.resetPending = processor.isResetPending();
    return snapshot;
}

std::string statetest::describe (const Snapshot& snapshot)
{
    // The stream prints six significant digits, so two values that differ only in their last bits
    // can look the same in a message.
    std::ostringstream out;

    for (std::size_t i = 0; i < parameterIds.size(); ++i)
        out << parameterIds[i] << '=' << snapshot.values[i] << ' ';

    out << "editor=" << snapshot.editorWidth << 'x' << snapshot.editorHeight
        << " reset=" << snapshot.resetPending;
    return out.str();
}
