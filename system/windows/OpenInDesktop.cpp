#include "system/OpenInDesktop.h"

#include "system/windows/Win32.h"

#include <objbase.h>
#include <shellapi.h>

void OpenInDesktop(const std::string &file)
{
    std::wstring path = Wide(file);
    for (wchar_t &c : path)
        if (c == L'/')
            c = L'\\';
    // The shell's handlers for a kind of file may be COM objects, which want
    // the calling thread in a single-threaded apartment.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    // Returns only once the browser has been handed the page: the program
    // ends right after.
    open.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    open.lpVerb = L"open";
    open.lpFile = path.c_str();
    open.nShow = SW_SHOWNORMAL;
    ::ShellExecuteExW(&open);
    if (SUCCEEDED(com))
        ::CoUninitialize();
}
