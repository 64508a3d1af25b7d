// Looks at the program's window the way another program on the desktop would, and prints what
// it sees as one JSON object:
//   window-probe <title>
//   window-probe --press-ok <title>   presses the OK button of the task dialog of that title
//   window-probe --message <code>     prints the system's text of that error code, as UTF-8
// {"found":true,"class":"...","class_style":N,"client":[w,h],"class_icon":false,...}
// (The window's own icons are read on the X side: Wine answers WM_GETICON from another process
// with nothing.)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--press-ok") {
    HWND dialog = FindWindowW(nullptr, argv[2]);
    if (dialog == nullptr) return 1;
    SendMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--message") {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(_wtoi(argv[2])), 0, reinterpret_cast<wchar_t*>(&text), 0,
        nullptr);
    if (length == 0) return 1;
    char out[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof(out), nullptr, nullptr);
    LocalFree(text);
    std::fputs(out, stdout);
    return 0;
  }
  if (argc != 2) return 2;
  HWND window = FindWindowW(nullptr, argv[1]);
  if (window == nullptr) {
    std::printf("{\"found\":false}\n");
    return 0;
  }
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  char class_name[512] = {};
  WideCharToMultiByte(CP_UTF8, 0, name, -1, class_name, sizeof(class_name), nullptr, nullptr);
  RECT client{};
  GetClientRect(window, &client);
  const auto style = static_cast<unsigned long>(GetClassLongPtrW(window, GCL_STYLE));
  const bool class_icon = GetClassLongPtrW(window, GCLP_HICON) != 0;
  const bool class_cursor = GetClassLongPtrW(window, GCLP_HCURSOR) != 0;
  const bool class_brush = GetClassLongPtrW(window, GCLP_HBRBACKGROUND) != 0;
  std::printf(
      "{\"found\":true,\"class\":\"%s\",\"class_style\":%lu,\"client\":[%ld,%ld],"
      "\"class_icon\":%s,\"class_cursor\":%s,"
      "\"class_brush\":%s}\n",
      class_name, style, client.right - client.left, client.bottom - client.top,
      class_icon ? "true" : "false",
      class_cursor ? "true" : "false", class_brush ? "true" : "false");
  return 0;
}
