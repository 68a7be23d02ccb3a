/*
 * Implements the shared Win32 helpers. Optional per-DPI calls are looked up once and fall back to
 * the system DPI when absent. Layouts and fonts are scaled from 96-DPI units with MulDiv, and text
 * conversions go through the text library's UTF-16 routines, copied into wide strings.
 */
#include "win/win_util.h"

#include "text/ansi.h"

namespace pontevia::win {

namespace {

// GetDpiForWindow and friends exist from Windows 10 1607 on; older systems
// run the program at the system DPI.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD,
                                                 UINT);

struct DpiCalls {
  GetDpiForWindowFn get_dpi_for_window = nullptr;
  AdjustWindowRectExForDpiFn adjust_for_dpi = nullptr;
  HRESULT(WINAPI* get_dpi_for_monitor)(HMONITOR, int, UINT*, UINT*) = nullptr;
};

const DpiCalls& Dpi() {
  // The lambda runs on the first call only; the static keeps its result.
  static const DpiCalls calls = [] {
    DpiCalls c;
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      c.get_dpi_for_window =
          ProcAddress<GetDpiForWindowFn>(user32, "GetDpiForWindow");
      c.adjust_for_dpi = ProcAddress<AdjustWindowRectExForDpiFn>(
          user32, "AdjustWindowRectExForDpi");
    }
    // shcore.dll is never freed, so the resolved pointer stays valid for the program's life.
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
      c.get_dpi_for_monitor = ProcAddress<decltype(c.get_dpi_for_monitor)>(
          shcore, "GetDpiForMonitor");
    }
    return c;
  }();
  return calls;
}

int SystemDpi() {
  ScopedGetDC screen(nullptr);
  int dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
  // A failed or zero answer falls back to 96.
  return dpi > 0 ? dpi : 96;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  std::u16string s = text::Utf8ToUtf16(utf8);
  // wchar_t is 16 bits on Windows, so copying unit by unit keeps the UTF-16 text unchanged.
  return std::wstring(s.begin(), s.end());
}

std::wstring WideFromAnsi(std::string_view ansi) {
  std::u16string s = text::AnsiToUtf16(ansi);
  return std::wstring(s.begin(), s.end());
}

std::string Utf8FromWide(std::wstring_view wide) {
  return text::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string AnsiFromWide(std::wstring_view wide) {
  return text::Utf16ToAnsi(std::u16string(wide.begin(), wide.end()));
}

std::wstring WindowTextOf(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  // One extra slot for the terminating null that GetWindowTextW writes.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(hwnd, s.data(), n + 1);
  // The count actually copied can be smaller than the length asked first; zero leaves an empty
  // string.
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(),
                                 static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    // A result equal to the buffer size means the path was cut: the buffer doubles (260, 520, ...)
    // and the call is repeated.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  // Keeps the final separator, so a file name can be appended directly.
  return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

int DpiOf(HWND hwnd) {
  // A null window or a system without GetDpiForWindow uses the system DPI.
  if (hwnd && Dpi().get_dpi_for_window) {
    UINT dpi = Dpi().get_dpi_for_window(hwnd);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

int DpiOfPoint(POINT pt) {
  if (Dpi().get_dpi_for_monitor) {
    UINT x = 0, y = 0;
    HMONITOR monitor = MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST);
    if (SUCCEEDED(Dpi().get_dpi_for_monitor(monitor, 0 /*MDT_EFFECTIVE_DPI*/,
                                            &x, &y)) &&
        x > 0) {
      return static_cast<int>(x);
    }
  }
  return SystemDpi();
}

RECT ScaledRect(const Bounds& b, int dpi) {
  RECT rc;
  // The edges are scaled rather than the width, so controls that touch at 96 DPI still touch: x
  // 10, width 15 at 144 DPI gives left 15 and right 38, and a neighbour at x 25 starts at 38.
  rc.left = Scaled(b.x, dpi);
  rc.top = Scaled(b.y, dpi);
  rc.right = Scaled(b.x + b.width, dpi);
  rc.bottom = Scaled(b.y + b.height, dpi);
  return rc;
}

SIZE WindowSizeForClient(int client_width, int client_height, DWORD style,
                         DWORD ex_style, int dpi) {
  RECT rc{0, 0, client_width, client_height};
  if (Dpi().adjust_for_dpi) {
    // FALSE: the window has no menu bar. The fallback uses the frame metrics of the system DPI.
    Dpi().adjust_for_dpi(&rc, style, FALSE, ex_style, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&rc, style, FALSE, ex_style);
  }
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

ScopedGdiObj<HFONT> CreateUiFont(const FontStyle& font, int dpi) {
  LOGFONTW lf{};
  // A negative height asks for the character height in pixels: 8 points at 96 DPI gives MulDiv(8,
  // 96, 72) = 11, so -11.
  lf.lfHeight = -MulDiv(font.points, dpi, 72);
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfUnderline = font.underline ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  // Copies at most LF_FACESIZE - 1 characters and always terminates.
  lstrcpynW(lf.lfFaceName, font.face, LF_FACESIZE);
  return ScopedGdiObj<HFONT>(CreateFontIndirectW(&lf));
}

void FontSet::Create(std::span<const FontStyle> styles, int dpi) {
  // Clearing fonts_ deletes the previous fonts; handles_ is rebuilt alongside, so slot i of both
  // names the same font.
  fonts_.clear();
  handles_.clear();
  for (const FontStyle& style : styles) {
    fonts_.push_back(CreateUiFont(style, dpi));
    handles_.push_back(fonts_.back().get());
  }
}

void Layout::Add(HWND hwnd, const Bounds& bounds, int font_slot) {
  items_.push_back(Item{hwnd, bounds, font_slot});
}

void Layout::Apply(int dpi, const std::vector<HFONT>& fonts) const {
  for (const Item& item : items_) {
    RECT rc = ScaledRect(item.bounds, dpi);
    SetWindowPos(item.hwnd, nullptr, rc.left, rc.top, rc.right - rc.left,
                 rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // A negative or out-of-range slot leaves the control's font as it is; TRUE makes the control
    // redraw with the new font.
    if (item.font_slot >= 0 &&
        item.font_slot < static_cast<int>(fonts.size())) {
      SendMessageW(item.hwnd, WM_SETFONT,
                   reinterpret_cast<WPARAM>(fonts[item.font_slot]), TRUE);
    }
  }
}

HWND CreateControl(const ControlArgs& args, int dpi) {
  RECT rc = ScaledRect(args.bounds, dpi);
  DWORD style = WS_CHILD | args.style | (args.visible ? WS_VISIBLE : 0);
  // The control ID travels as the menu handle, as for every child window.
  return CreateWindowExW(
      args.ex_style, args.window_class, WideFromUtf8(args.text).c_str(), style,
      rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, args.parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id)),
      GetModuleHandleW(nullptr), nullptr);
}

int ShowMessage(HWND owner, std::string_view text, std::string_view caption,
                UINT flags) {
  return MessageBoxW(owner, WideFromUtf8(text).c_str(),
                     WideFromUtf8(caption).c_str(), flags);
}

void PaintGradient(HDC dc, const RECT& rc, COLORREF start, COLORREF middle,
                   COLORREF end) {
  const LONG mid_y = rc.top + (rc.bottom - rc.top) / 2;
  auto vertex = [](LONG x, LONG y, COLORREF c) {
    TRIVERTEX v;
    v.x = x;
    v.y = y;
    // COLOR16 channels are 16 bits: the 8-bit value goes into the high byte, so 0xFF becomes
    // 0xFF00.
    v.Red = static_cast<COLOR16>(GetRValue(c) << 8);
    v.Green = static_cast<COLOR16>(GetGValue(c) << 8);
    v.Blue = static_cast<COLOR16>(GetBValue(c) << 8);
    v.Alpha = 0;
    return v;
  };
  TRIVERTEX v[4] = {
      vertex(rc.left, rc.top, start), vertex(rc.right, mid_y, middle),
      vertex(rc.left, mid_y, middle), vertex(rc.right, rc.bottom, end)};
  // Each pair names the top-left and bottom-right vertex of one band: start to middle above mid_y,
  // middle to end below it. For a client area 101 high starting at 0, mid_y is 50.
  GRADIENT_RECT r[2] = {{0, 1}, {2, 3}};
  GradientFill(dc, v, 4, r, 2, GRADIENT_FILL_RECT_V);
}

}  // namespace pontevia::win
