// DialogPreview ZELTUI_DLL OUTDIR: creates every dialog of the resource
// library in turn, shows all its controls (the hidden ones too, so every
// control's place can be seen), and saves what the screen shows of it as
// OUTDIR\dialogNNN.bmp.  Owner-drawn buttons get a frame and their text.
// Meant for Wine under a virtual X server; see show-dialogs.

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Answers the three kinds of message a preview needs. TRUE for WM_INITDIALOG leaves the first
// focus to the dialog manager, WM_DRAWITEM paints the button's frame and its text, cut at 127
// characters, and FALSE hands everything else to the default handling.
INT_PTR CALLBACK PreviewProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        RECT r = item->rcItem;
        FillRect(item->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(item->hDC, &r, EDGE_RAISED, BF_RECT);
        wchar_t text[128] = {};
        GetWindowTextW(item->hwndItem, text, 128);
        SetBkMode(item->hDC, TRANSPARENT);
        DrawTextW(item->hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The return value of a dialog procedure only says that the message was handled; its
        // actual result travels through DWLP_MSGRESULT.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    return FALSE;
}

BOOL CALLBACK CollectDialog(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
    // Dialogs named by a string are skipped, since both the later creation and the file name work
    // from a number. The list is the vector whose address wmain passes through the callback
    // parameter.
    if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<WORD>*>(list)->push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

BOOL CALLBACK ShowChild(HWND child, LPARAM) {
    // SW_SHOWNA shows the control without activating it.
    ShowWindow(child, SW_SHOWNA);
    return TRUE;
}

// Dispatches messages until the time is up, because the dialog paints only while its messages are
// handled and the picture is taken from the screen.
void Pump(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    MSG msg;
    while (GetTickCount() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

// Copies the pixels from the screen, so a window lying over the rectangle would be in the picture
// too.
bool SaveScreenRect(const RECT& r, const std::wstring& path) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A positive height makes the bitmap bottom-up, which is the row order of a BMP file, so the
    // bits can be written unchanged.
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch the copy; it must be finished before the bits are read directly.
    GdiFlush();
    // Rows are padded to four bytes: 5 pixels take 15 bytes and are stored as 16.
    const DWORD rowBytes = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    const DWORD imageSize = rowBytes * static_cast<DWORD>(h);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageSize;
    bool ok = false;
    if (FILE* out = _wfopen(path.c_str(), L"wb")) {
        ok = fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
             fwrite(bits, imageSize, 1, out) == 1;
        // fclose stands first so that the file is closed even after a failed write, and an error
        // in flushing counts as well.
        ok = fclose(out) == 0 && ok;
    }
    // A bitmap cannot be deleted properly while it is selected into a device context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fwprintf(stderr, L"usage: DialogPreview ZELTUI_DLL OUTDIR\n");
        return 2;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    HMODULE module = LoadLibraryW(argv[1]);
    if (!module) {
        fwprintf(stderr, L"DialogPreview: cannot load %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::vector<WORD> ids;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(5), CollectDialog, reinterpret_cast<LONG_PTR>(&ids));

    // Embedded pages need a parent: a plain window at the screen's corner.
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr, nullptr, nullptr);
    int failed = 0;
    // A dialog that fails is counted and the rest still get their turn; the count decides the exit
    // code.
    for (const WORD id : ids) {
        HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(id), host, PreviewProc, 0);
        if (!dialog) {
            fwprintf(stderr, L"DialogPreview: dialog %u not created (error %lu)\n", id, GetLastError());
            ++failed;
            continue;
        }
        // SWP_NOSIZE keeps the size the template gave, so the two zeros are ignored.
        SetWindowPos(dialog, HWND_TOP, 10, 10, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        EnumChildWindows(dialog, ShowChild, 0);
        // Leaves time for the newly shown controls to paint before the capture.
        Pump(400);
        RECT r;
        GetWindowRect(dialog, &r);
        const std::wstring path = std::wstring(argv[2]) + L"\\dialog" + std::to_wstring(id) + L".bmp";
        if (!SaveScreenRect(r, path)) ++failed;
        DestroyWindow(dialog);
        // Lets the windows underneath repaint before the next dialog appears.
        Pump(50);
    }
    DestroyWindow(host);
    wprintf(L"%zu dialogs, %d failed\n", ids.size(), failed);
    return failed == 0 ? 0 : 1;
}
