// The Windows shell: one GDI window, the main loop and the window procedure.
#include <windows.h>

#include "app/cpu_check.h"
#include "app/keys.h"
#include "app/keys_win32.h"
#include "app/shell.h"
#include "frame/frame.h"
#include "state/state.h"

static_assert(win32Key(VK_UP) == AppKey::Up && win32Key(VK_SPACE) == AppKey::Space &&
                  win32Key(VK_TAB) == AppKey::Tab && win32Key(VK_ADD) == AppKey::KeypadPlus &&
                  win32Key(VK_SUBTRACT) == AppKey::KeypadMinus &&
                  win32Key(VK_ESCAPE) == AppKey::Escape,
              "the virtual-key table matches the system's codes");
static_assert(win32Key(VK_OEM_PLUS) == AppKey::Other && win32Key(VK_OEM_MINUS) == AppKey::Other,
              "only the keypad zooms");

namespace {

// AdjustWindowRect sizes the frame for this style; the window is created with
// WINDOW_STYLE, whose frame is the same (no popup bit, a minimise box added).
constexpr DWORD SIZING_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
static_assert(SIZING_STYLE == 0x80C80000 && WINDOW_STYLE == 0x00CA0000);

WNDCLASSA windowClass;
HWND window;
HDC deviceContext;
RECT sizingRect;
BITMAPINFOHEADER frameHeader;
MSG message;  // the last one taken; its wParam becomes the exit code

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_KEYDOWN:
            // Every key-down is swallowed; lParam's repeat data is ignored.
            if (applyKey(win32Key(wParam)) == KeyEffect::Quit) PostQuitMessage(0);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            // Includes WM_SYSKEYDOWN, so Alt+F4 closes the window as usual.
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    exitUnlessProcessorRunsRenderer(SPINLAB_PROGRAM_NAME);

    windowClass.style = 0;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = "spinlab";

    frameHeader.biSize = sizeof(BITMAPINFOHEADER);
    frameHeader.biWidth = SCREEN_WIDTH;
    frameHeader.biHeight = -SCREEN_HEIGHT;  // negative: top row first, like the ColorBuffer
    frameHeader.biPlanes = 1;
    frameHeader.biBitCount = 32;
    frameHeader.biCompression = BI_RGB;

    sizingRect = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    AdjustWindowRect(&sizingRect, SIZING_STYLE, FALSE);

    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, "spinlab", WINDOW_CAPTION, WINDOW_STYLE, 0, 0,
                             sizingRect.right - sizingRect.left, sizingRect.bottom - sizingRect.top,
                             nullptr, nullptr, nullptr, nullptr);
    deviceContext = GetDC(window);
    ShowWindow(window, SW_SHOW);

    buildScene();

    for (;;) {
        renderFrame();
        advanceFrameCounter();
        StretchDIBits(deviceContext, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, SCREEN_WIDTH,
                      SCREEN_HEIGHT, ColorBuffer, reinterpret_cast<const BITMAPINFO*>(&frameHeader),
                      DIB_RGB_COLORS, SRCCOPY);
        Sleep(1);
        // At most one queued message per frame: a burst of keys is worked off
        // one per frame, and the loop never blocks while the queue is empty.
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) continue;
        if (GetMessageA(&message, nullptr, 0, 0) == 0) break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }

    // After a close through the caption or Alt+F4 the window is gone and both
    // calls fail harmlessly.
    ReleaseDC(window, deviceContext);
    DestroyWindow(window);
    ExitProcess(static_cast<UINT>(message.wParam));
}
