/*
 * Paints a three-colour vertical gradient behind its child controls and gives them brushes that
 * match it. RebuildCache draws the gradient once into a client-sized bitmap and makes a pattern
 * brush from it. WM_PAINT copies that bitmap and WM_SIZE redraws it. The control-colour messages
 * hand out either the pattern, shifted to the child's position, or a cached solid brush chosen
 * through SetLabelStyle, and command and notification messages go on to the parent.
 */
#include "win/gradient_panel.h"

namespace pontevia::win {

namespace {

const WindowClass kPanelClass{L"PonteviaGradientPanel"};

}  // namespace

bool GradientPanel::Create(const CreateArgs& args, int dpi) {
  // The colours are stored before the window exists because creation already sends WM_SIZE, which
  // paints the cache with them.
  bounds_ = args.bounds;
  start_ = args.start;
  middle_ = args.middle;
  end_ = args.end;
  const RECT rc = ScaledRect(args.bounds, dpi);
  return CreateHwnd(
      kPanelClass,
      {WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
       WS_EX_CONTROLPARENT, "", rc.left, rc.top, rc.right - rc.left,
       rc.bottom - rc.top, args.parent, args.id});
}

void GradientPanel::SetLabelStyle(HWND label, const LabelStyle& style) {
  // One entry per label: a second call for the same label replaces its style.
  for (auto& [known, s] : labels_) {
    if (known == label) {
      s = style;
      return;
    }
  }
  labels_.emplace_back(label, style);
}

void GradientPanel::RebuildCache() {
  RECT rc;
  GetClientRect(hwnd(), &rc);
  // A zero-sized client area keeps the previous bitmap and brush.
  if (rc.right <= 0 || rc.bottom <= 0) return;
  ScopedGetDC screen(hwnd());
  // The bitmap is made compatible with the screen rather than the memory DC, so it takes the
  // screen's colour format.
  cache_.Reset(CreateCompatibleBitmap(screen.get(), rc.right, rc.bottom));
  HDC mem = CreateCompatibleDC(screen.get());
  {
    ScopedSelect sel(mem, cache_.get());
    PaintGradient(mem, rc, start_, middle_, end_);
  }
  DeleteDC(mem);
  pattern_.Reset(CreatePatternBrush(cache_.get()));
}

HBRUSH GradientPanel::BrushFor(HWND child, HDC dc) {
  const LabelStyle* style = nullptr;
  for (const auto& [label, s] : labels_) {
    if (label == child) style = &s;
  }
  SetTextColor(dc, style ? style->text : GetSysColor(COLOR_BTNTEXT));
  if (style && style->opaque) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, style->background);
    // Brushes are kept per colour for the panel's lifetime, since the control paints with the
    // returned brush after this message has been answered.
    for (const auto& [color, brush] : solid_brushes_) {
      if (color == style->background) return brush.get();
    }
    solid_brushes_.emplace_back(
        style->background,
        ScopedGdiObj<HBRUSH>(CreateSolidBrush(style->background)));
    return solid_brushes_.back().second.get();
  }
  SetBkMode(dc, TRANSPARENT);
  if (!pattern_) RebuildCache();
  // The pattern is the panel's whole gradient; shifting its origin by the
  // child's position makes the child's background continue the panel's.
  RECT rc;
  GetWindowRect(child, &rc);
  MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&rc), 2);
  // Example: a child at (20, 30) in the panel gets origin (-20, -30), so its pixel (0, 0) shows
  // the gradient's pixel (20, 30).
  SetBrushOrgEx(dc, -rc.left, -rc.top, nullptr);
  return pattern_.get();
}

LRESULT GradientPanel::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      RebuildCache();
      InvalidateRect(hwnd(), nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase so nothing is painted under the cached bitmap, which covers the whole
      // client area.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd(), &ps);
      if (!cache_) RebuildCache();
      RECT rc;
      GetClientRect(hwnd(), &rc);
      HDC mem = CreateCompatibleDC(dc);
      {
        ScopedSelect sel(mem, cache_.get());
        BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
      }
      DeleteDC(mem);
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT rc;
      GetClientRect(hwnd(), &rc);
      // wp is the device context to print into; the gradient is drawn there directly, not copied
      // from the cache.
      PaintGradient(reinterpret_cast<HDC>(wp), rc, start_, middle_, end_);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(
          BrushFor(reinterpret_cast<HWND>(lp), reinterpret_cast<HDC>(wp)));
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
      return SendMessageW(GetParent(hwnd()), msg, wp, lp);
    default:
      return DefaultProc(msg, wp, lp);
  }
}

}  // namespace pontevia::win
