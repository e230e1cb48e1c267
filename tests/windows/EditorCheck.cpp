// The test host's editor check: the controller's view is opened in a top-level window of
// the host's own, as a host shows a plug-in's editor, runs there for a while with the
// host's message loop (the plug-in's timers and painting run on it), and is closed again.
#include "HostChecks.h"

#include <windows.h>

#include <string>

namespace testhost
{
namespace
{
using namespace Steinberg;

const wchar_t* windowClassName = L"TarnwickTestHostWindow";

LRESULT CALLBACK hostWindowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW (window, message, wParam, lParam);
}

/** Dispatches the thread's messages for the given time. */
void runMessageLoop (DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;
    while (GetTickCount() < end)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (10);
    }
}

BOOL CALLBACK countChild (HWND, LPARAM count)
{
    ++*reinterpret_cast<int*> (count);
    return TRUE;
}
} // namespace

void checkEditor (CheckLog& log, PluginInstance& plugin)
{
    auto* view = plugin.controller->createView (Vst::ViewType::kEditor);
    if (! log.check (view != nullptr, "the controller creates its editor view"))
        return;

    log.check (view->isPlatformTypeSupported (kPlatformTypeHWND) == kResultTrue, "the view supports HWND parents");
    ViewRect size {};
    view->getSize (&size);
    const auto width = size.getWidth();
    const auto height = size.getHeight();
    log.check (width >= 200 && height >= 150, "the view has a usable size",
               std::to_string (width) + " x " + std::to_string (height));

    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = hostWindowProcedure;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = windowClassName;
    RegisterClassW (&windowClass);

    RECT frame { 0, 0, width, height };
    AdjustWindowRect (&frame, WS_OVERLAPPEDWINDOW, FALSE);
    auto* window = CreateWindowW (windowClassName, L"Orvane Tarnwick (test host)", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  40, 40, frame.right - frame.left, frame.bottom - frame.top,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    if (log.check (window != nullptr, "the host's window opens"))
    {
        log.check (view->attached (window, kPlatformTypeHWND) == kResultOk, "the editor attaches to the window");
        runMessageLoop (1500);

        int children = 0;
        EnumChildWindows (window, countChild, reinterpret_cast<LPARAM> (&children));
        log.check (children > 0, "the editor puts its window into the host's", std::to_string (children) + " child window(s)");

        log.check (view->removed() == kResultOk, "the editor detaches");
        runMessageLoop (200);
        DestroyWindow (window);
    }

    view->release();
    runMessageLoop (100);
}
} // namespace testhost
