// A stand-in for Live's main window, for the window-access tests under wine: its executable
// is named like Live's, its menu bar has "File" and "Edit" menus with Undo, Redo and
// Consolidate items, and every menu command it receives is written to a file.
// Arguments: <file for received commands> [greyed] (Consolidate is greyed out).

#include <cstdio>
#include <string>

#include <windows.h>

namespace
{
const wchar_t* commandsFile = nullptr;

LRESULT CALLBACK windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && commandsFile != nullptr)
    {
        if (FILE* out = _wfopen (commandsFile, L"a"))
        {
            std::fprintf (out, "%u\n", (unsigned) LOWORD (wParam));
            std::fclose (out);
        }
        return 0;
    }

    if (message == WM_DESTROY)
    {
        ::PostQuitMessage (0);
        return 0;
    }

    return ::DefWindowProcW (window, message, wParam, lParam);
}
} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (argc < 2)
        return 64;

    commandsFile = argv[1];
    const bool greyed = argc > 2 && std::wstring (argv[2]) == L"greyed";

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = ::GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"OrvantideLiveStandIn";
    ::RegisterClassW (&windowClass);

    HMENU file = ::CreatePopupMenu();
    ::AppendMenuW (file, MF_STRING, 90, L"&Open Live Set...\tCtrl+O");
    HMENU edit = ::CreatePopupMenu();
    ::AppendMenuW (edit, MF_STRING, 101, L"&Undo Consolidate\tCtrl+Z");
    ::AppendMenuW (edit, MF_STRING | MF_GRAYED, 102, L"&Redo\tCtrl+Y");
    ::AppendMenuW (edit, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW (edit, MF_STRING | (greyed ? MF_GRAYED : 0u), 140, L"C&onsolidate\tCtrl+J");
    HMENU bar = ::CreateMenu();
    ::AppendMenuW (bar, MF_POPUP, (UINT_PTR) file, L"&File");
    ::AppendMenuW (bar, MF_POPUP, (UINT_PTR) edit, L"&Edit");

    HWND window = ::CreateWindowExW (0,
                                     windowClass.lpszClassName,
                                     L"Untitled - Live Stand-in",
                                     WS_OVERLAPPEDWINDOW,
                                     40,
                                     40,
                                     480,
                                     320,
                                     nullptr,
                                     bar,
                                     windowClass.hInstance,
                                     nullptr);
    ::ShowWindow (window, SW_SHOWNORMAL);

    // The window is up: tell the test by creating the commands file.
    if (FILE* out = _wfopen (commandsFile, L"a"))
        std::fclose (out);

    // Never outlives the test by long.
    ::SetTimer (window, 1, 30000, [] (HWND w, UINT, UINT_PTR, DWORD) { ::DestroyWindow (w); });

    MSG message;
    while (::GetMessageW (&message, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage (&message);
        ::DispatchMessageW (&message);
    }

    return 0;
}
