// Double-clicks on the choice boxes through the window system's own event path: a real window,
// mouse events entering at its peer, the framework's list opening on the first press.
//
// The scenario runs in a fresh copy of this test program: a bare X server has no window manager
// and so lacks atoms the framework expects, and they have to exist before the framework first
// talks to the server, which in a full run of this program has long happened.
#include "EditorTestSupport.h"

#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace tarnwick;
using namespace editortest;

namespace
{
constexpr const char* childFlag = "TARNWICK_WINDOW_SYSTEM_CHILD";

/** The few libX11 calls the scenario needs, loaded the way the framework loads the library. */
struct XServer
{
    XServer()
    {
        if (! library.open ("libX11.so.6"))
            return;

        openDisplay = reinterpret_cast<OpenDisplay> (library.getFunction ("XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay> (library.getFunction ("XCloseDisplay"));
        internAtom = reinterpret_cast<InternAtom> (library.getFunction ("XInternAtom"));
        rootWindow = reinterpret_cast<RootWindow> (library.getFunction ("XDefaultRootWindow"));
        warpPointer = reinterpret_cast<WarpPointer> (library.getFunction ("XWarpPointer"));
        sync = reinterpret_cast<Sync> (library.getFunction ("XSync"));

        if (openDisplay != nullptr && closeDisplay != nullptr && internAtom != nullptr && rootWindow != nullptr
            && warpPointer != nullptr && sync != nullptr)
            display = openDisplay (nullptr);
    }

    ~XServer()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    /** Creates the atoms a window manager would have created (kept while this connection lives). */
    void provideWindowManagerAtoms()
    {
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL" })
            internAtom (display, name, 0);

        sync (display, 0);
    }

    /** Puts the real pointer at a screen position (the list asks the server where it is). */
    void movePointerTo (juce::Point<int> screen)
    {
        warpPointer (display, 0, rootWindow (display), 0, 0, 0, 0, screen.x, screen.y);
        sync (display, 0);
    }

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using RootWindow = unsigned long (*) (void*);
    using WarpPointer = int (*) (void*, unsigned long, unsigned long, int, int, unsigned int, unsigned int, int, int);
    using Sync = int (*) (void*, int);

    juce::DynamicLibrary library;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    InternAtom internAtom = nullptr;
    RootWindow rootWindow = nullptr;
    WarpPointer warpPointer = nullptr;
    Sync sync = nullptr;
    void* display = nullptr;
};

/** Runs the message loop for a while in real time (the list's own timing is real time). */
void runFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void sendMouse (juce::ComponentPeer& peer, juce::Point<float> position, bool buttonDown)
{
    const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}

void click (juce::ComponentPeer& peer, juce::Point<float> position)
{
    sendMouse (peer, position, true);
    std::this_thread::sleep_for (std::chrono::milliseconds (40));
    sendMouse (peer, position, false);
}

int openLists() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

void runScenario()
{
    XServer server;
    if (server.display == nullptr)
        GTEST_SKIP() << "no X display";

    server.provideWindowManagerAtoms();

    struct Case
    {
        const char* what;
        bool loopMode;         // the division box is enabled only in Loop mode with Sync timing
        bool pointerOnBox;     // the list then holds the second press back and closes afterwards
        bool listOpensBetween; // the list opened before the second press, or was still on its way
        bool doubleClick;
        bool listOpenAfter;
        bool reset; // back at the parameter's default, else still where it was set
    };
    const Case cases[] = {
        { "double-click, pointer on the box", true, true, true, true, false, true },
        { "double-click, list closed by the press at once", true, false, true, true, false, true },
        { "double-click faster than the list opens", true, true, false, true, false, true },
        { "single click opens the list, nothing reset", true, true, true, false, true, false },
        { "disabled box: no list, nothing reset", false, true, true, true, false, false },
    };
    constexpr float moved = 5.0f;

    for (const auto& c : cases)
    {
        TarnwickProcessor processor;
        std::unique_ptr<TarnwickEditor> editor { static_cast<TarnwickEditor*> (processor.createEditor()) };
        TarnwickEditorProbe probe (*editor);
        setRaw (processor, ParameterIds::mode, c.loopMode ? 2.0f : 0.0f);
        setRaw (processor, ParameterIds::loopDivision, moved);
        const auto* division = processor.parameters.getParameter (ParameterIds::loopDivision);
        const float defaultDivision = division->convertFrom0to1 (division->getDefaultValue());

        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        runFor (150);

        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr) << c.what;
        auto& box = probe.divisionBox();
        const auto inEditor = box.getBounds().getCentre();
        server.movePointerTo (c.pointerOnBox ? editor->localPointToGlobal (inEditor) : juce::Point<int> (1900, 1190));

        click (*peer, inEditor.toFloat());
        if (c.listOpensBetween)
            runFor (150);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (60));

        if (c.doubleClick)
            click (*peer, inEditor.toFloat());

        runFor (300);

        EXPECT_EQ (openLists(), c.listOpenAfter ? 1 : 0) << c.what;
        EXPECT_EQ (box.isPopupActive(), c.listOpenAfter) << c.what;
        EXPECT_EQ (raw (processor, ParameterIds::loopDivision), c.reset ? defaultDivision : moved) << c.what;

        juce::PopupMenu::dismissAllActiveMenus();
        runFor (50);
        editor->removeFromDesktop();
        editor.reset();
        runFor (20);
    }
}
} // namespace

TEST (ComboBoxDoubleClick, ThroughTheWindowSystemResetsTheBoxAndLeavesItsListClosed)
{
    if (std::getenv (childFlag) != nullptr)
    {
        runScenario();
        return;
    }

    setenv (childFlag, "1", 1);
    juce::ChildProcess child;
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto started = child.start (juce::StringArray { program, "--gtest_filter=ComboBoxDoubleClick.*" });
    unsetenv (childFlag);
    ASSERT_TRUE (started);

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[       OK ] ComboBoxDoubleClick.")) << output;
}
