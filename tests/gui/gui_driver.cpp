// Drives Pontevia.exe as a person would, under Wine and a virtual X server:
// starts it, finds its windows, presses its buttons, fills the file dialog
// and the courses grid, answers its message boxes, and checks what it left
// on disk (the working tables in C:\HTEMP, Horalia.ini beside the program,
// SolucioHorari.xml). Screenshots of the windows go to the artifacts folder
// as BMP files.
//
// Usage: gui_driver SCENARIO PONTEVIA_EXE ARTIFACTS_FOLDER
// Exit status 0 when every check of the scenario passed.
#include <windows.h>
// windows.h must come first: the other system headers need its types.

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "files/env.h"
#include "win/control_ids.h"

namespace {

namespace ids = pontevia::win::ids;

std::wstring g_exe;        // C:\Pontevia\Pontevia.exe
std::wstring g_artifacts;  // folder for the screenshots
int g_failures = 0;

// Generous: CI runs these beside the other tests on two cores.
constexpr int kTimeoutMs = 60000;
constexpr wchar_t kWorkdir[] = L"C:\\HTEMP";
constexpr char kWorkdirUtf8[] = "C:\\HTEMP";
constexpr wchar_t kSchool[] = L"C:\\HTEMP\\saga\\escuela.xml";
constexpr wchar_t kBroken[] = L"C:\\HTEMP\\saga\\roto.xml";

// ---------------------------------------------------------------- reporting

struct Abort : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                              nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                      s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                              nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                      w.data(), n);
  return w;
}

void Log(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Check(bool ok, const std::string& what) {
  Log(std::string(ok ? "  ok    " : "  FALLO ") + what);
  if (!ok) ++g_failures;
}

// A precondition of the rest of the scenario: quiet when it holds.
void Require(bool ok, const std::string& what) {
  if (ok) return;
  Check(false, what);
  throw Abort(what);
}

// ------------------------------------------------------------ message pump

// The driver owns the stand-in for Horalia's window, and Pontevia's child
// window sends it messages: every wait keeps the driver's queue moving.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

void Idle(int ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (GetTickCount64() < end) {
    Pump();
    Sleep(20);
  }
}

template <typename T>
T WaitFor(const std::function<T()>& probe, const std::string& what,
          int timeout_ms = kTimeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    Pump();
    if (T v = probe()) return v;
    if (GetTickCount64() > end) {
      Check(false, "se esperaba: " + what);
      throw Abort("tiempo agotado: " + what);
    }
    Sleep(50);
  }
}

// Waits until `state` holds or the driver's usual time runs out, without
// judging it: the check that follows does. A fixed pause before a check is
// too short on a loaded machine and wasted time on an idle one. Pauses that
// remain wait for something that must not happen (a window that must stay,
// an action that must not start) or pace input, where no state says when.
void Settle(const std::function<bool()>& state, int timeout_ms = kTimeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    Pump();
    if (state() || GetTickCount64() > end) return;
    Sleep(50);
  }
}

// --------------------------------------------------------------- processes

class Pontevia {
 public:
  explicit Pontevia(const std::wstring& params,
                    const wchar_t* current_folder = nullptr) {
    std::wstring cmd = L"\"" + g_exe + L"\"";
    if (!params.empty()) cmd += L" " + params;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    Log("Arranque: Pontevia.exe " + Narrow(params));
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, current_folder, &si, &pi_)) {
      throw Abort("no se pudo arrancar Pontevia.exe");
    }
  }
  ~Pontevia() {
    if (Running()) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  DWORD pid() const { return pi_.dwProcessId; }
  bool Running() const {
    return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
  }
  bool WaitExit(int timeout_ms) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    while (Running()) {
      if (GetTickCount64() > end) return false;
      Pump();
      Sleep(50);
    }
    return true;
  }

 private:
  PROCESS_INFORMATION pi_{};
};

// ----------------------------------------------------------------- windows

std::wstring ClassOf(HWND hwnd) {
  wchar_t buf[256] = {};
  GetClassNameW(hwnd, buf, 256);
  return buf;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t buf[4096] = {};
  // WM_GETTEXT crosses processes for every window, unlike GetWindowText.
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf),
                      SMTO_NORMAL, 5000, nullptr);
  return buf;
}

std::vector<HWND> TopWindows(DWORD pid) {
  struct Ctx {
    DWORD pid;
    std::vector<HWND> out;
  } ctx{pid, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == c->pid && IsWindowVisible(hwnd)) c->out.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.out;
}

std::vector<HWND> Descendants(HWND root) {
  std::vector<HWND> out;
  EnumChildWindows(
      root,
      [](HWND hwnd, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

HWND Control(HWND root, int id) {
  for (HWND h : Descendants(root)) {
    if (GetDlgCtrlID(h) == id) return h;
  }
  return nullptr;
}

HWND FindTop(DWORD pid, const std::wstring& cls,
             const std::wstring& title = L"", HWND not_this = nullptr) {
  for (HWND h : TopWindows(pid)) {
    if (h == not_this) continue;
    if (!cls.empty() && ClassOf(h) != cls) continue;
    if (!title.empty() && TextOf(h) != title) continue;
    return h;
  }
  return nullptr;
}

// A message box of Pontevia whose text contains `text`.
HWND FindMessageBox(DWORD pid, const std::wstring& text) {
  for (HWND h : TopWindows(pid)) {
    if (ClassOf(h) != L"#32770") continue;
    HWND label = GetDlgItem(h, 0xFFFF);
    if (label && TextOf(label).find(text) != std::wstring::npos) return h;
  }
  return nullptr;
}

HWND WaitMessageBox(DWORD pid, const std::wstring& text) {
  return WaitFor<HWND>([&] { return FindMessageBox(pid, text); },
                       "el mensaje \"" + Narrow(text) + "\"");
}

std::wstring MessageText(HWND box) { return TextOf(GetDlgItem(box, 0xFFFF)); }

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void Answer(HWND box, int id) {
  HWND button = GetDlgItem(box, id);
  Require(button != nullptr, "el mensaje tiene el botón pedido");
  Click(button);
  WaitFor<bool>([&] { return !IsWindow(box); }, "que se cierre el mensaje");
}

constexpr wchar_t kOfferReport[] = L"¿Quiere abrir el informe?";

// "Proceso finalizado", after declining the report if an interactive run
// with something to review offers it first (the scenario "warnings" checks
// that offer).
HWND WaitFinal(DWORD pid) {
  for (;;) {
    HWND box = WaitFor<HWND>(
        [&] {
          HWND done = FindMessageBox(pid, L"Proceso finalizado");
          return done ? done : FindMessageBox(pid, kOfferReport);
        },
        "el mensaje \"Proceso finalizado\"");
    if (MessageText(box).find(L"Proceso finalizado") != std::wstring::npos)
      return box;
    Answer(box, IDNO);
  }
}

// The focused window of the thread that owns `hwnd`.
HWND FocusOf(HWND hwnd) {
  GUITHREADINFO gi{};
  gi.cbSize = sizeof(gi);
  GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &gi);
  return gi.hwndFocus;
}

// Keys go to whatever has the focus in Pontevia, one at a time and
// synchronously, so each lands after the previous one has been handled.
void Key(HWND any, UINT vk) {
  HWND focus = FocusOf(any);
  SendMessageW(focus, WM_KEYDOWN, vk, 1);
  SendMessageW(focus, WM_KEYUP, vk, 0xC0000001);
}

void Type(HWND any, const std::wstring& text) {
  for (wchar_t c : text) SendMessageW(FocusOf(any), WM_CHAR, c, 1);
}

// Reads a cell of a list view in another process through its memory.
std::wstring ListCell(HWND list, int row, int column) {
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  HANDLE proc = OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!proc) return L"<sin acceso>";
  constexpr int kChars = 512;
  const size_t size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
  auto* remote = static_cast<char*>(
      VirtualAllocEx(proc, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  LVITEMW item{};
  item.iSubItem = column;
  item.cchTextMax = kChars;
  item.pszText = reinterpret_cast<LPWSTR>(remote + sizeof(LVITEMW));
  WriteProcessMemory(proc, remote, &item, sizeof(item), nullptr);
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
  wchar_t buf[kChars] = {};
  ReadProcessMemory(proc, remote + sizeof(LVITEMW), buf,
                    sizeof(buf) - sizeof(wchar_t), nullptr);
  VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
  CloseHandle(proc);
  return buf;
}

// The colour a cell of a list view in another process shows on the screen,
// read near the cell's right edge, clear of its text.
COLORREF CellColour(HWND list, int row, int column) {
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  HANDLE proc = OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!proc) return CLR_INVALID;
  void* remote =
      VirtualAllocEx(proc, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
  RECT cell{LVIR_BOUNDS, column, 0, 0};  // the column goes in as `top`
  WriteProcessMemory(proc, remote, &cell, sizeof(cell), nullptr);
  SendMessageW(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(remote));
  ReadProcessMemory(proc, remote, &cell, sizeof(cell), nullptr);
  VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
  CloseHandle(proc);
  POINT at{cell.right - 4, (cell.top + cell.bottom) / 2};
  ClientToScreen(list, &at);
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, at.x, at.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// ------------------------------------------------------------- screenshots

// The pixels of a window as the screen shows them, rows bottom up, 24 bits
// each padded to four bytes: the body of a BMP file.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<char> pixels;
};

Capture CaptureWindow(HWND hwnd) {
  RedrawWindow(hwnd, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
  Idle(700);
  RECT r;
  GetWindowRect(hwnd, &r);
  Capture shot;
  shot.width = r.right - r.left;
  shot.height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = shot.width;
  bi.bmiHeader.biHeight = shot.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp =
      CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, shot.width, shot.height, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  SelectObject(mem, old);
  const DWORD row = ((shot.width * 3 + 3) / 4) * 4;
  const char* begin = static_cast<const char*>(bits);
  shot.pixels.assign(begin, begin + row * shot.height);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return shot;
}

void SaveCapture(const Capture& shot, const std::string& name) {
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof(bh);
  bh.biWidth = shot.width;
  bh.biHeight = shot.height;
  bh.biPlanes = 1;
  bh.biBitCount = 24;
  bh.biCompression = BI_RGB;
  const DWORD image = static_cast<DWORD>(shot.pixels.size());
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(bh);
  fh.bfSize = fh.bfOffBits + image;
  const std::wstring path = g_artifacts + L"\\" + Wide(name) + L".bmp";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         0, nullptr);
  DWORD written = 0;
  WriteFile(f, &fh, sizeof(fh), &written, nullptr);
  WriteFile(f, &bh, sizeof(bh), &written, nullptr);
  WriteFile(f, shot.pixels.data(), image, &written, nullptr);
  CloseHandle(f);
  Log("  captura " + name + ".bmp");
}

void Screenshot(HWND hwnd, const std::string& name) {
  SaveCapture(CaptureWindow(hwnd), name);
}

// --------------------------------------------------------------- the disk

bool FileExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ProgramFolder() {
  size_t slash = g_exe.find_last_of(L'\\');
  return g_exe.substr(0, slash + 1);
}

std::wstring IniPath() { return ProgramFolder() + L"Horalia.ini"; }

std::wstring IniValue(const wchar_t* section, const wchar_t* key) {
  wchar_t buf[256] = {};
  GetPrivateProfileStringW(section, key, L"<ninguno>", buf, 256,
                           IniPath().c_str());
  return buf;
}

using Record = std::map<std::string, std::string>;

std::vector<Record> ReadTable(const std::string& name,
                              const std::vector<std::string>& fields) {
  std::unique_ptr<pontevia::access::TableReader> table;
  pontevia::Status st = pontevia::access::TableReader::Open(
      pontevia::access::Env::Default(), kWorkdirUtf8, name,
      pontevia::access::ShareMode::kShared, &table);
  Require(st.ok(), "se abre la tabla " + name + " " + st.message());
  std::vector<Record> out;
  Require(table->First().ok(), "se recorre " + name);
  while (!table->Eof()) {
    Record r;
    for (const std::string& f : fields) {
      pontevia::Result<std::string> v = table->GetText(f);
      r[f] = v.ok() ? *v : "<" + v.status().message() + ">";
    }
    out.push_back(r);
    Require(table->Next().ok(), "se recorre " + name);
  }
  (void)table->Close();
  return out;
}

void RemoveWorkingTables() {
  for (const wchar_t* t :
       {L"ASIGNOMT", L"PROFT", L"AULAT", L"CURSOST", L"GRUPOST", L"MATIB",
        L"ASIGT", L"DIASHORAST", L"SOLUC"}) {
    DeleteFileW((std::wstring(kWorkdir) + L"\\" + t + L".DBF").c_str());
    DeleteFileW((std::wstring(kWorkdir) + L"\\" + t + L".MDX").c_str());
  }
}

// ------------------------------------------------------ Horalia's window

// A stand-in for Horalia's main window, the parent of Pontevia in
// commanded mode.
class HoraliaWindow {
 public:
  HoraliaWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = L"HoraliaPrueba";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    hwnd_ =
        CreateWindowExW(0, L"HoraliaPrueba", L"Horalia (ventana de prueba)",
                        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 40,
                        20, 900, 560, nullptr, nullptr, wc.hInstance, nullptr);
    Idle(300);
  }
  ~HoraliaWindow() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  std::wstring hex() const {
    // As Horalia passes it: hexadecimal digits without any prefix.
    uint64_t v = reinterpret_cast<uintptr_t>(hwnd_);
    std::wstring out;
    do {
      out.insert(out.begin(), L"0123456789ABCDEF"[v & 0xF]);
      v >>= 4;
    } while (v);
    return out;
  }

 private:
  HWND hwnd_ = nullptr;
};

// ------------------------------------------------------------ the dialogs

// Picks `path` in the file dialog "Archivo XML" (or `title`, its name in
// another language), or cancels it when empty.
void AnswerFileDialog(DWORD pid, const std::wstring& path,
                      const std::wstring& title = L"Archivo XML") {
  HWND dlg = WaitFor<HWND>([&] { return FindTop(pid, L"#32770", title); },
                           "el diálogo de archivo \"" + Narrow(title) + "\"");
  auto name_box = [&] {
    HWND name = GetDlgItem(dlg, 0x47C);        // cmb13, the file name box
    if (!name) name = GetDlgItem(dlg, 0x480);  // edt1 in older dialogs
    return name;
  };
  Settle([&] {
    HWND ok = GetDlgItem(dlg, IDOK);
    return IsWindowVisible(dlg) && name_box() && IsWindowVisible(name_box()) &&
           ok && IsWindowEnabled(ok);
  });
  if (path.empty()) {
    Log("  diálogo de archivo: Cancelar");
    Click(GetDlgItem(dlg, IDCANCEL));
  } else {
    Log("  diálogo de archivo: " + Narrow(path));
    HWND name = name_box();
    Require(name != nullptr,
            "el diálogo de archivo tiene el cuadro del nombre");
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    Click(GetDlgItem(dlg, IDOK));
  }
  WaitFor<bool>([&] { return !IsWindow(dlg); },
                "que se cierre el diálogo de archivo");
}

HWND WaitCoursesDialog(DWORD pid, HWND not_this = nullptr) {
  HWND dlg = WaitFor<HWND>(
      [&] { return FindTop(pid, L"TControlCursos", L"", not_this); },
      "la ventana de niveles y cursos");
  // The dialog is visible before it gives the grid the focus; keys sent
  // before then would go to the dialog itself and be lost.
  WaitFor<bool>(
      [&] {
        return IsWindow(dlg) && FocusOf(dlg) == Control(dlg, ids::kCoursesGrid);
      },
      "que la tabla de cursos tenga el foco");
  Idle(300);
  return dlg;
}

bool Visible(HWND dlg, int id) {
  HWND h = Control(dlg, id);
  return h && IsWindowVisible(h);
}

// Types NIVEL and CURSO into the current row, starting on its first cell;
// Enter moves through the cells as in the dialog.
void FillRow(HWND dlg, const std::wstring& nivel, const std::wstring& curso) {
  Key(dlg, VK_RIGHT);
  Key(dlg, VK_RIGHT);
  if (!nivel.empty()) Type(dlg, nivel);
  Key(dlg, VK_RETURN);
  if (!curso.empty()) Type(dlg, curso);
  Key(dlg, VK_RETURN);
}

const std::wstring kQuestionCaption =
    L"Creación automática de Líneas de Asignaturas";
const std::wstring kQuestionText =
    L"¿Quiere crear automáticamente las Líneas de Asignaturas \n\r"
    L"que esta aplicación estime necesarias para cada Grupo? \n\r"
    L"Seguramente se crearán más líneas de las necesarias, \n\r"
    L"pero podrá eliminar las que considere innecesarias. \n\r"
    L"                            ¿Crear Líneas?";

HWND WaitQuestion(DWORD pid) {
  HWND box = WaitMessageBox(pid, L"¿Crear Líneas?");
  Check(TextOf(box) == kQuestionCaption, "título de la pregunta de las líneas");
  Check(MessageText(box) == kQuestionText,
        "texto exacto de la pregunta, con sus \\n\\r y espacios");
  Check(GetDlgItem(box, IDOK) && GetDlgItem(box, IDCANCEL),
        "la pregunta tiene Aceptar y Cancelar");
  return box;
}

// Completes every course in one showing.
void CompleteAllCourses(DWORD pid) {
  HWND dlg = WaitCoursesDialog(pid);
  FillRow(dlg, L"ESO", L"1");
  FillRow(dlg, L"ESO", L"2");
  FillRow(dlg, L"BCT", L"1");
  Click(Control(dlg, ids::kCoursesOkButton));
  WaitFor<bool>([&] { return !IsWindow(dlg); },
                "que se cierre la ventana de cursos");
}

void CheckAllTablesWritten() {
  for (const wchar_t* t : {L"ASIGNOMT", L"PROFT", L"AULAT", L"CURSOST",
                           L"GRUPOST", L"MATIB", L"ASIGT", L"DIASHORAST"}) {
    Check(FileExists(std::wstring(kWorkdir) + L"\\" + t + L".DBF"),
          "existe " + Narrow(t) + ".DBF en C:\\HTEMP");
  }
}

HWND MainButton(HWND main, int id) { return Control(main, id); }

// ------------------------------------------------------------- scenarios

// Interactive export of the fixture school through the window: a first OK
// with a course missing its CURSO, a second showing with the forced exit on
// offer, completion, the question answered OK.
void InteractiveExport() {
  RemoveWorkingTables();
  DeleteFileW(IniPath().c_str());
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Settle([&] {
    RECT c;
    return IsWindowVisible(main) && GetClientRect(main, &c) && c.right == 632 &&
           c.bottom == 266 &&
           IsWindowEnabled(MainButton(main, ids::kExportButton));
  });
  Check(TextOf(main) == L"Exportar e importar datos entre Horalia y GestIB",
        "título de la ventana");
  RECT client;
  GetClientRect(main, &client);
  Check(client.right == 632 && client.bottom == 266,
        "área cliente de 632 x 266 a 96 ppp");
  // The layout, to the pixel, relative to each control's parent.
  struct Expect {
    int id;
    RECT rc;  // left, top, right, bottom
    const wchar_t* text;
  };
  const Expect layout[] = {
      {ids::kExportPanel, {0, -1, 315, 168}, nullptr},
      {ids::kExportTitle,
       {24, 24, 289, 81},
       L"Transformar datos desde GestIB hacia Horalia "},
      {ids::kExportButton, {96, 120, 185, 145}, L"Aceptar"},
      {ids::kImportPanel, {315, 0, 632, 169}, nullptr},
      {ids::kImportTitle,
       {8, 24, 313, 81},
       L"Transformar datos desde Horalia hacia GestIB"},
      {ids::kImportButton, {96, 120, 185, 145}, L"Aceptar"},
      {ids::kBottomBand, {0, 168, 633, 265}, nullptr},
      {ids::kVersionLabel, {8, 72, 230, 85}, L"Pasavia para QV27 V-1.0"},
      {ids::kCloseButton, {256, 32, 345, 57}, L"&Salir"},
      {ids::kHelpButton, {265, 67, 340, 85}, L"F1 AYUDA"},
  };
  for (const Expect& e : layout) {
    HWND h = MainButton(main, e.id);
    RECT r{};
    if (h) {
      GetWindowRect(h, &r);
      MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    }
    char buf[160];
    std::snprintf(buf, sizeof(buf), "control %d en (%ld,%ld)-(%ld,%ld)", e.id,
                  r.left, r.top, r.right, r.bottom);
    Check(h && EqualRect(&r, &e.rc), buf);
    if (h && e.text)
      Check(TextOf(h) == e.text, "texto del control " + Narrow(e.text));
  }
  Screenshot(main, "ventana_principal");

  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), kSchool);

  // First showing: no forced exit on offer.
  HWND first = WaitCoursesDialog(p.pid());
  Check(TextOf(first) == L"Asignación de Niveles y Cursos",
        "título de la ventana de cursos");
  HWND grid = Control(first, ids::kCoursesGrid);
  Require(grid != nullptr, "la ventana de cursos tiene la tabla");
  Check(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0) == 3,
        "la tabla muestra los tres cursos");
  Check(ListCell(grid, 0, 0) == L"C1" &&
            ListCell(grid, 2, 1) == L"1r de Batxillerat",
        "código y descripción de los cursos");
  Check(!Visible(first, ids::kCoursesForceExitButton) &&
            !Visible(first, ids::kCoursesForceExitWarning),
        "primera vez: sin salida forzada ni su aviso");
  Check(!Visible(first, ids::kCoursesMissingLabel) &&
            !Visible(first, ids::kCoursesIncidentsTitle),
        "primera vez: sin las etiquetas de incidencias");
  // Every label with its caption and its visibility at creation.
  const struct {
    int id;
    const wchar_t* caption;
    bool visible;
  } kLabels[] = {
      {ids::kCoursesTitle, L"ASIGNACIÓN DE NIVELES Y CURSOS", true},
      {ids::kCoursesIncidentsTitle, L"INCIDENCIAS EN EL TRASPASO", false},
      {ids::kCoursesMissingLabel,
       L"Se ha detectado que falta por indicar algún NIVEL  o CURSO. Complete "
       L"el/los datos que "
       L"falten, para poder concluir el proceso, antes de Salir.",
       false},
      {ids::kCoursesImportantTitle, L"¡ IMPORTANTE !", true},
      {ids::kCoursesAbbreviationRule,
       L"Las Abreviaturas de sus Grupos (Unidades), se formarán, en función "
       L"del NIVEL y CURSO, "
       L"del siguiente modo: ",
       true},
      {ids::kCoursesExampleLabel,
       L"Por ejemplo, NIVEL=ESO y CURSO=1 daría como resultado", true},
      {ids::kCoursesExampleResult, L"Abreviatura del Grupo = ESO1A", true},
      {ids::kCoursesSequenceLabel,
       L"y así secuencialmente para el resto de Grupos del mismo NIVEL y "
       L"CURSO, ESO1B, ESO1C.",
       true},
      {ids::kCoursesLevelExamples,
       L"Ejemplos de Niveles: BCT=Bach.C.T., BHC=Bach.Hum., BT=Bach.Tecnol., "
       L"LS=Leng.Signos, "
       L"GAD=Gest.Admin., EDSO=ESO Diversificación, etc...",
       true},
      {ids::kCoursesDistinctLevelsLabel,
       L"Luego es de vital IMPORTANCIA que para cada NIVEL sus 5 Primeros "
       L"caracteres sean "
       L"DISTINTOS.",
       true},
      {ids::kCoursesForceExitWarning,
       L"¡ Atención ! Si fuerza la Salida, los Datos recogidos serán "
       L"INCOHERENTES.",
       false},
  };
  for (const auto& l : kLabels) {
    HWND h = Control(first, l.id);
    Check(h && TextOf(h) == l.caption &&
              (IsWindowVisible(h) != FALSE) == l.visible,
          "etiqueta " + Narrow(l.caption).substr(0, 30));
  }
  // The navigator: ten buttons with their hints; no insert or delete.
  const wchar_t* kHints[] = {
      L"Move to first record",
      L"Move backward 10 records",
      L"Move to prior record",
      L"Move to next record",
      L"Move forward 10 records",
      L"Move to last record",
      L"Edit current record",
      L"Post changes of current record",
      L"Cancel changes made to current record",
      L"Refresh the contents of the dataset",
  };
  for (int i = 0; i < 10; ++i) {
    HWND b = Control(first, ids::kNavigatorFirst + i);
    Check(b && TextOf(b) == kHints[i],
          "botón del navegador: " + Narrow(kHints[i]));
  }
  Screenshot(first, "cursos_primera_vez");
  Key(first, VK_INSERT);
  Key(first, VK_DELETE);
  Check(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0) == 3,
        "Insert y Supr no añaden ni borran cursos");
  FillRow(first, L"ESO", L"1");
  FillRow(first, L"ESO", L"2");
  FillRow(first, L"BCT", L"");  // CURSO left empty
  Click(Control(first, ids::kCoursesOkButton));
  HWND missing = WaitMessageBox(p.pid(), L"¡Atención! Falta algún Dato");
  Check(Visible(first, ids::kCoursesIncidentsTitle) &&
            Visible(first, ids::kCoursesMissingLabel),
        "las etiquetas de incidencias se ven tras el aviso");
  Screenshot(first, "cursos_falta_dato");
  Answer(missing, IDOK);

  // Second showing: a new dialog, the forced exit on offer, values kept.
  HWND second = WaitCoursesDialog(p.pid(), first);
  Check(second != first, "segunda vez: una ventana nueva");
  grid = Control(second, ids::kCoursesGrid);
  Check(ListCell(grid, 0, 2) == L"ESO" && ListCell(grid, 0, 3) == L"1" &&
            ListCell(grid, 2, 2) == L"BCT" && ListCell(grid, 2, 3).empty(),
        "segunda vez: los valores ya escritos siguen en CURSOST");
  Check(Visible(second, ids::kCoursesForceExitButton) &&
            Visible(second, ids::kCoursesForceExitWarning),
        "segunda vez: se ofrece la salida forzada con su aviso");
  Check(TextOf(Control(second, ids::kCoursesForceExitButton)) ==
            L"Forzar Salida Sin Terminar Proceso ",
        "texto del botón de salida forzada");
  Screenshot(second, "cursos_segunda_vez");
  // It opens saying why it is back, with the missing course marked.
  Check(Visible(second, ids::kCoursesIncidentsTitle) &&
            Visible(second, ids::kCoursesMissingLabel),
        "segunda vez: las etiquetas de incidencias se ven desde el principio");
  constexpr COLORREF kMarked = RGB(255, 255, 0);
  Check(CellColour(grid, 2, 3) == kMarked,
        "segunda vez: el CURSO que falta está marcado en amarillo");
  Check(CellColour(grid, 1, 3) != kMarked && CellColour(grid, 2, 2) != kMarked,
        "segunda vez: los NIVEL y CURSO escritos no se marcan");
  // The navigator's "last" button moves to the third course.
  HWND last = Control(second, ids::kNavigatorFirst + 5);
  Check(last && IsWindowEnabled(last), "el navegador permite ir al último");
  SendMessageW(last, BM_CLICK, 0, 0);
  Check(!IsWindowEnabled(last) &&
            IsWindowEnabled(Control(second, ids::kNavigatorFirst)),
        "en el último curso, el navegador sólo permite retroceder");
  Key(second, VK_RIGHT);  // first change of column
  Check(!Visible(second, ids::kCoursesForceExitButton) &&
            !Visible(second, ids::kCoursesForceExitWarning),
        "al cambiar de columna se ocultan la salida forzada y su aviso");
  Key(second, VK_RIGHT);
  Key(second, VK_RIGHT);
  Type(second, L"1");
  Key(second, VK_RETURN);  // last cell: the focus goes on to Aceptar
  Click(Control(second, ids::kCoursesOkButton));

  HWND question = WaitQuestion(p.pid());
  Screenshot(question, "pregunta_lineas");
  Answer(question, IDOK);
  HWND done = WaitFinal(p.pid());
  Check(TextOf(done) == L"Pontevia", "título del mensaje final");
  Answer(done, IDOK);
  Settle([&] {
    return !IsWindowEnabled(MainButton(main, ids::kExportButton)) &&
           !IsWindowEnabled(MainButton(main, ids::kImportButton));
  });
  Check(!IsWindowEnabled(MainButton(main, ids::kExportButton)) &&
            !IsWindowEnabled(MainButton(main, ids::kImportButton)),
        "los dos botones Aceptar quedan desactivados");
  Check(IsWindowEnabled(MainButton(main, ids::kCloseButton)) &&
            IsWindowEnabled(MainButton(main, ids::kHelpButton)),
        "Salir y la ayuda siguen activos");
  Screenshot(main, "ventana_principal_terminada");

  CheckAllTablesWritten();
  std::vector<Record> courses =
      ReadTable("CURSOST", {"CODI", "NIVEL", "CURSO"});
  Check(courses.size() == 3 && courses[0]["NIVEL"] == "ESO" &&
            courses[0]["CURSO"] == "1" && courses[1]["CURSO"] == "2" &&
            courses[2]["NIVEL"] == "BCT" && courses[2]["CURSO"] == "1",
        "CURSOST guarda los niveles y cursos escritos");
  std::vector<Record> groups = ReadTable("GRUPOST", {"ABREV", "CODI"});
  Check(groups.size() == 4 && groups[0]["ABREV"] == "ESO1A" &&
            groups[1]["ABREV"] == "ESO1B" && groups[3]["ABREV"] == "BCT1A",
        "GRUPOST con las abreviaturas hechas del nivel y el curso");
  Check(!ReadTable("ASIGT", {"CASIG"}).empty(),
        "con Aceptar, ASIGT tiene líneas");

  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
  Check(!FileExists(IniPath()),
        "en modo interactivo no se escribe Horalia.ini");
}

// Commanded export that completes, with the question answered Cancel, over
// an existing Horalia.ini whose other sections must survive.
void CommandedExport() {
  RemoveWorkingTables();
  const std::string ini =
      "[Otra]\r\nclave=valor\r\n[Transformadores]\r\nTransformado="
      "5\r\nOtraClave=x\r\n";
  HANDLE f = CreateFileW(IniPath().c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  DWORD w = 0;
  WriteFile(f, ini.data(), static_cast<DWORD>(ini.size()), &w, nullptr);
  CloseHandle(f);

  HoraliaWindow horalia;
  Pontevia p(L"Exportar " + horalia.hex());
  HWND main = WaitFor<HWND>(
      [&] {
        return FindWindowExW(horalia.hwnd(), nullptr, L"TMForm", nullptr);
      },
      "la ventana principal dentro de la de Horalia");
  const LONG style = GetWindowLongW(main, GWL_STYLE);
  Check(GetParent(main) == horalia.hwnd() && (style & WS_CHILD),
        "es hija de la ventana de Horalia");
  Check(!(style & WS_CAPTION) && !(style & WS_THICKFRAME),
        "sin marco ni título");
  WaitFor<HWND>([&] { return FindTop(p.pid(), L"#32770", L"Archivo XML"); },
                "que la exportación empiece sola con el diálogo de archivo");
  AnswerFileDialog(p.pid(), kSchool);
  CompleteAllCourses(p.pid());
  HWND question = WaitQuestion(p.pid());
  Answer(question, IDCANCEL);
  Answer(WaitFinal(p.pid()), IDOK);
  Check(p.WaitExit(kTimeoutMs), "al terminar, el programa se cierra solo");
  Check(IniValue(L"Transformadores", L"Transformado") == L"1",
        "Horalia.ini: Transformado=1");
  Check(IniValue(L"Otra", L"clave") == L"valor" &&
            IniValue(L"Transformadores", L"OtraClave") == L"x",
        "Horalia.ini conserva las demás secciones y claves");
  CheckAllTablesWritten();
  Check(ReadTable("ASIGT", {"CASIG"}).empty(),
        "con Cancelar, ASIGT queda vacía");
}

// Commanded runs whose file dialog is cancelled: export reports -1, import 0.
void CommandedNoFile() {
  for (const auto& [action, expected] :
       {std::pair<std::wstring, std::wstring>{L"exportar", L"-1"},
        {L"importar", L"0"}}) {
    DeleteFileW(IniPath().c_str());
    HoraliaWindow horalia;
    Pontevia p(action + L" " + horalia.hex());
    AnswerFileDialog(p.pid(), L"");
    HWND box = WaitMessageBox(p.pid(), L"No existe archivo");
    Check(MessageText(box) == L"No existe archivo",
          "mensaje exacto \"No existe archivo\"");
    Answer(box, IDOK);
    Check(p.WaitExit(kTimeoutMs),
          Narrow(action) + " sin archivo: el programa se cierra");
    Check(IniValue(L"Transformadores", L"Transformado") == expected,
          Narrow(action) + " sin archivo: Transformado=" + Narrow(expected));
  }
}

// A handle that is not hexadecimal: the message, an ordinary window, the
// action still starts, the window stays, Horalia.ini untouched.
void BadHandle() {
  DeleteFileW(IniPath().c_str());
  Pontevia p(L"exportar zz");
  HWND box = WaitMessageBox(p.pid(), L"no es un valor entero");
  Check(MessageText(box) == L"'$zz' no es un valor entero válido",
        "mensaje del identificador no hexadecimal");
  Answer(box, IDOK);
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  const LONG style = GetWindowLongW(main, GWL_STYLE);
  Check(!(style & WS_CHILD) && (style & WS_CAPTION),
        "ventana normal con marco");
  AnswerFileDialog(p.pid(), L"");
  Answer(WaitMessageBox(p.pid(), L"No existe archivo"), IDOK);
  Idle(1500);
  Check(p.Running() && IsWindow(main),
        "la ventana sigue abierta tras la acción");
  Check(IsWindowEnabled(MainButton(main, ids::kExportButton)),
        "los botones siguen activos");
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
  Check(!FileExists(IniPath()), "no se escribe Horalia.ini");
}

// An action that is neither "importar" nor "exportar": nothing starts; the
// close writes 0.
void UnknownAction() {
  DeleteFileW(IniPath().c_str());
  HoraliaWindow horalia;
  Pontevia p(L"convertir " + horalia.hex());
  HWND main = WaitFor<HWND>(
      [&] {
        return FindWindowExW(horalia.hwnd(), nullptr, L"TMForm", nullptr);
      },
      "la ventana principal dentro de la de Horalia");
  Idle(2000);
  Check(!FindTop(p.pid(), L"#32770"), "no empieza ninguna acción");
  // No screenshot of the embedded window: Wine does not draw a child window
  // that belongs to another process, so the picture would show Horalia's
  // window empty. Its place and style are checked instead.
  RECT inside;
  GetWindowRect(main, &inside);
  MapWindowPoints(nullptr, horalia.hwnd(), reinterpret_cast<POINT*>(&inside),
                  2);
  RECT parent_client;
  GetClientRect(horalia.hwnd(), &parent_client);
  Check(inside.right - inside.left == 632 &&
            inside.bottom - inside.top == 266 && inside.left >= 0 &&
            inside.top >= 0 && inside.right <= parent_client.right &&
            inside.bottom <= parent_client.bottom,
        "sin marco, 632 x 266, dentro del área de la ventana de Horalia");
  Check(p.Running(), "la ventana espera");
  // Horalia.ini cannot be written (a folder stands in its place; a
  // read-only file would not stop root, under whom the tests may run): the
  // close is abandoned with a message.
  DeleteFileW(IniPath().c_str());
  CreateDirectoryW(IniPath().c_str(), nullptr);
  Click(MainButton(main, ids::kCloseButton));
  HWND cannot = WaitMessageBox(p.pid(), L"Horalia.ini");
  Answer(cannot, IDOK);
  Idle(1000);
  Check(p.Running() && IsWindow(main),
        "si no se puede escribir Horalia.ini la ventana no se cierra");
  RemoveDirectoryW(IniPath().c_str());
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
  Check(IniValue(L"Transformadores", L"Transformado") == L"0",
        "Horalia.ini: Transformado=0");
}

// Forced exit in commanded mode: Horalia.ini gets 0 at once, the export
// still finishes, then 1 and the program ends.
void ForcedExit() {
  RemoveWorkingTables();
  DeleteFileW(IniPath().c_str());
  HoraliaWindow horalia;
  Pontevia p(L"exportar " + horalia.hex());
  AnswerFileDialog(p.pid(), kSchool);
  HWND first = WaitCoursesDialog(p.pid());
  FillRow(first, L"ESO", L"1");
  Click(Control(first, ids::kCoursesOkButton));
  Answer(WaitMessageBox(p.pid(), L"Falta algún Dato"), IDOK);
  HWND second = WaitCoursesDialog(p.pid(), first);
  Require(Visible(second, ids::kCoursesForceExitButton),
          "segunda vez: se ofrece la salida forzada");
  Click(Control(second, ids::kCoursesForceExitButton));
  HWND question = WaitQuestion(p.pid());
  Check(IniValue(L"Transformadores", L"Transformado") == L"0",
        "la salida forzada escribe 0 en Horalia.ini en ese momento");
  Answer(question, IDOK);
  Answer(WaitFinal(p.pid()), IDOK);
  Check(p.WaitExit(kTimeoutMs), "tras la salida forzada el programa se cierra");
  Check(IniValue(L"Transformadores", L"Transformado") == L"1",
        "al final, Transformado=1");
  std::vector<Record> courses = ReadTable("CURSOST", {"NIVEL", "CURSO"});
  Check(courses.size() == 3 && courses[0]["NIVEL"] == "ESO" &&
            courses[1]["NIVEL"].empty(),
        "CURSOST queda como lo dejó el usuario");

  // Interactive mode: the forced exit closes the program once the export
  // has finished, and Horalia.ini is left alone.
  DeleteFileW(IniPath().c_str());
  Pontevia q(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(q.pid(), L"TMForm"); },
                            "la ventana principal");
  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(q.pid(), kSchool);
  HWND again = WaitCoursesDialog(q.pid());
  Click(Control(again, ids::kCoursesOkButton));
  Answer(WaitMessageBox(q.pid(), L"Falta algún Dato"), IDOK);
  HWND offer = WaitCoursesDialog(q.pid(), again);
  Click(Control(offer, ids::kCoursesForceExitButton));
  // The first export left assignment lines: they are asked about first.
  Answer(WaitMessageBox(q.pid(), L"¿Conservar las líneas?"), IDNO);
  Answer(WaitQuestion(q.pid()), IDCANCEL);
  Answer(WaitFinal(q.pid()), IDOK);
  Check(q.WaitExit(kTimeoutMs),
        "modo interactivo: tras la salida forzada el programa se cierra");
  Check(!FileExists(IniPath()), "modo interactivo: no se escribe Horalia.ini");
}

// A stepping button of the navigator held down repeats: after 500 ms, then
// every 100 ms, until it is released.
void NavigatorRepeat() {
  RemoveWorkingTables();
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), L"C:\\HTEMP\\saga\\molts_cursos.xml");
  HWND dlg = WaitCoursesDialog(p.pid());
  HWND grid = Control(dlg, ids::kCoursesGrid);
  Require(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0) == 30,
          "la tabla muestra los 30 cursos");
  HWND next = Control(dlg, ids::kNavigatorFirst + 3);
  RECT r;
  GetWindowRect(next, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Idle(200);
  // Sent, not posted: each call returns once the program has handled the
  // message, so the hold the program saw lies between these four clock
  // readings, however slowly a loaded machine delivers them.
  const ULONGLONG down_sent = GetTickCount64();
  SendMessageW(next, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  const ULONGLONG down_done = GetTickCount64();
  Idle(1100);
  const ULONGLONG up_sent = GetTickCount64();
  SendMessageW(next, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  const ULONGLONG up_done = GetTickCount64();
  const int shortest_hold = static_cast<int>(up_sent - down_done);
  const int longest_hold = static_cast<int>(up_done - down_sent);
  Idle(300);
  // Mark the row the navigator reached, then find the mark.
  Key(dlg, VK_RIGHT);
  Key(dlg, VK_RIGHT);
  Type(dlg, L"X");
  // OK pressed while the cell editor is still open takes its text.
  Click(Control(dlg, ids::kCoursesOkButton));
  Answer(WaitMessageBox(p.pid(), L"Falta algún Dato"), IDOK);
  HWND second = WaitCoursesDialog(p.pid(), dlg);
  grid = Control(second, ids::kCoursesGrid);
  int reached = -1;
  for (int row = 0; row < 30; ++row) {
    if (ListCell(grid, row, 2) == L"X") reached = row;
  }
  // The release moves one row; a hold of `ms` adds a repetition at 500 ms
  // and one every 100 ms after it. A loaded machine may deliver fewer ticks,
  // never more: the most is what the longest possible hold allows, plus one
  // for a timer that runs a little ahead of this program's clock.
  auto repeats = [](int ms) { return ms < 500 ? 0 : (ms - 500) / 100 + 1; };
  const int most = (std::min)(29, 1 + repeats(longest_hold) + 1);
  Log("  fila alcanzada: " + std::to_string(reached) + " (pulsado entre " +
      std::to_string(shortest_hold) + " y " + std::to_string(longest_hold) +
      " ms; como mucho " + std::to_string(most) + ")");
  Screenshot(second, "cursos_30");
  Require(shortest_hold >= 1100, "el botón se mantiene pulsado al menos 1,1 s");
  Check(reached >= 3 && reached <= most,
        "el botón mantenido pulsado se repite");
}

// Closing the level and course dialog from its title bar ends the showing
// as complete, without the check: the export goes on with what was typed.
void DialogCloseBox() {
  RemoveWorkingTables();
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), kSchool);
  HWND dlg = WaitCoursesDialog(p.pid());
  Key(dlg, VK_RIGHT);
  Key(dlg, VK_RIGHT);
  Type(dlg, L"ESO");  // still in the cell editor when the window closes
  PostMessageW(dlg, WM_CLOSE, 0, 0);
  HWND question = WaitQuestion(p.pid());
  Check(!FindMessageBox(p.pid(), L"Falta algún Dato"),
        "sin comprobación ni aviso");
  Check(!FindTop(p.pid(), L"TControlCursos"),
        "la ventana de cursos no vuelve a abrirse");
  Answer(question, IDCANCEL);
  Answer(WaitFinal(p.pid()), IDOK);
  std::vector<Record> courses = ReadTable("CURSOST", {"NIVEL", "CURSO"});
  Check(courses.size() == 3 && courses[0]["NIVEL"] == "ESO" &&
            courses[0]["CURSO"].empty() && courses[2]["NIVEL"].empty(),
        "CURSOST guarda lo escrito hasta el cierre");
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
}

// Warnings of the export (attributes missing in the document) are shown
// together, in one box, before the run's final message.
void Warnings() {
  RemoveWorkingTables();
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), L"C:\\HTEMP\\saga\\avisos.xml");
  CompleteAllCourses(p.pid());
  Answer(WaitQuestion(p.pid()), IDCANCEL);
  HWND box = WaitMessageBox(p.pid(), L"avisos");
  const std::wstring text = MessageText(box);
  Log("  avisos: " + Narrow(text));
  Check(text.find(L"«curta»") != std::wstring::npos &&
            text.find(L"«descripcio»") != std::wstring::npos,
        "un solo mensaje con los dos avisos, del profesor y del aula");
  Check(!FindMessageBox(p.pid(), L"Proceso finalizado"),
        "los avisos van antes del mensaje final");
  Check(text.find(L"C:\\HTEMP\\Informe de exportación.html") !=
                std::wstring::npos &&
            text.find(kOfferReport) != std::wstring::npos &&
            GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO),
        "el mensaje dice dónde está el informe y ofrece abrirlo (Sí/No)");
  Screenshot(box, "avisos");
  Answer(box, IDNO);
  Answer(WaitFinal(p.pid()), IDOK);
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
}

// Exports `school` through a fresh window, as someone at the screen does:
// `first` fills the courses, a later one finds them filled and accepts
// them. Between the dialog and the question before the lines, `between`
// answers whatever the run asks there; `ending`, if set, answers the box
// that ends the run with something to tell.
void ExportOnce(const std::wstring& school, bool first, bool create_lines,
                const std::function<void(DWORD)>& between,
                const std::function<void(DWORD)>& ending = nullptr) {
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), school);
  if (first) {
    CompleteAllCourses(p.pid());
  } else {
    HWND dlg = WaitCoursesDialog(p.pid());
    Click(Control(dlg, ids::kCoursesOkButton));
    WaitFor<bool>([&] { return !IsWindow(dlg); },
                  "que se cierre la ventana de cursos");
  }
  if (between) between(p.pid());
  Answer(WaitQuestion(p.pid()), create_lines ? IDOK : IDCANCEL);
  if (ending) ending(p.pid());
  Answer(WaitFinal(p.pid()), IDOK);
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
}

// A second export over lines staff have worked on in Horalia: before the
// question on creating lines, a Yes/No box says how many lines ASIGT holds
// and what each answer does; Yes keeps them, and with the proposal declined
// ASIGT holds the same lines as before. A third, from a file without the
// school's teachers, ends with a box whose first words are that alert.
void KeepLines() {
  RemoveWorkingTables();
  ExportOnce(kSchool, true, true, [](DWORD pid) {
    Check(!FindMessageBox(pid, L"¿Conservar las líneas?"),
          "la primera exportación no pregunta por las líneas anteriores");
  });
  const std::vector<Record> before = ReadTable("ASIGT", {"CASIG", "CGRUP"});
  Require(!before.empty(), "la primera exportación deja líneas en ASIGT");

  ExportOnce(kSchool, false, false, [&](DWORD pid) {
    HWND box = WaitMessageBox(pid, L"¿Conservar las líneas?");
    const std::wstring text = MessageText(box);
    Log("  pregunta: " + Narrow(text));
    Check(TextOf(box) == L"Líneas de Asignaturas de la exportación anterior",
          "título de la pregunta sobre las líneas anteriores");
    Check(text.find(L"tiene " + std::to_wstring(before.size()) + L" líneas") !=
              std::wstring::npos,
          "la pregunta dice cuántas líneas tiene ASIGT");
    Check(text.find(L"Sí: conservarlas") != std::wstring::npos &&
              text.find(L"No: sustituirlas") != std::wstring::npos,
          "la pregunta dice qué hace cada respuesta");
    Check(GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) &&
              !GetDlgItem(box, IDCANCEL),
          "la pregunta tiene Sí y No");
    Check(!FindMessageBox(pid, L"¿Crear Líneas?"),
          "se pregunta por las líneas anteriores antes que por crear líneas");
    Screenshot(box, "conservar_lineas");
    Answer(box, IDYES);
  });
  const std::vector<Record> after = ReadTable("ASIGT", {"CASIG", "CGRUP"});
  Check(after.size() == before.size(),
        "con Sí, ASIGT conserva sus " + std::to_string(before.size()) +
            " líneas (tiene " + std::to_string(after.size()) + ")");
  Check(after == before,
        "con Sí, las líneas son las mismas, con su materia y su grupo");

  ExportOnce(
      L"C:\\HTEMP\\saga\\escuela_sin_profesorado.xml", false, false,
      [](DWORD pid) {
        Answer(WaitMessageBox(pid, L"¿Conservar las líneas?"), IDYES);
      },
      [](DWORD pid) {
        HWND box = WaitMessageBox(pid, L"ha terminado con estos avisos");
        const std::wstring text = MessageText(box);
        Log("  al terminar: " + Narrow(text));
        // The verdict comes first, in one paragraph; the alert heads the
        // warnings right below it.
        Check(
            text.find(L"\n\n") ==
                    text.find(L"\n\nLa exportación ha terminado con estos "
                              L"avisos:\n\n- ¡Atención! De 2 profesores de la "
                              L"exportación anterior, 2 ya no están") &&
                text.find(L"\n\n") != std::wstring::npos,
            "el mensaje final empieza por el aviso de los profesores que "
            "faltan");
        Screenshot(box, "aviso_primero");
        Answer(box, IDNO);
      });
}

// Where the prefix's stand-in for a browser writes what it was asked to
// open (run_gui_test.sh associates .html files with this driver's "abrir").
constexpr wchar_t kOpened[] = L"C:\\HTEMP\\abierto.txt";

// Yes in the box that offers the report: the shell is asked to open the
// export's report, and gets exactly its path.
void OpenReport() {
  RemoveWorkingTables();
  DeleteFileW(kOpened);
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), L"C:\\HTEMP\\saga\\avisos.xml");
  CompleteAllCourses(p.pid());
  Answer(WaitQuestion(p.pid()), IDCANCEL);
  Answer(WaitMessageBox(p.pid(), kOfferReport), IDYES);
  WaitFor<bool>([] { return FileExists(kOpened); },
                "que se pida abrir el informe");
  std::string opened;
  Require(
      pontevia::access::Env::Default()->ReadFile(Narrow(kOpened), &opened).ok(),
      "se lee lo que se pidió abrir");
  Log("  abierto: " + opened);
  Check(opened.find("C:\\HTEMP\\Informe de exportación.html") !=
            std::string::npos,
        "se abre el informe de la exportación");
  Answer(WaitFinal(p.pid()), IDOK);
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
}

// An export that a dead run left halfway through moving its tables in: at
// start-up the program puts the old tables back and says so in a box, and
// the export that follows keeps the same words among its report's warnings.
void RecoveryNote() {
  RemoveWorkingTables();
  const std::wstring staging =
      std::wstring(kWorkdir) + L"\\Pontevia-00000000000000a1.tmp";
  const std::wstring journal = std::wstring(kWorkdir) + L"\\Pontevia.journal";
  CreateDirectoryW(staging.c_str(), nullptr);
  const std::string text =
      // A commit that had nothing to move yet; the last line is the
      // checksum of the lines before it, as the program writes it.
      "pontevia-journal 2\nstaging Pontevia-00000000000000a1.tmp\nbackup "
      "\nbackups-existed 1\nend\n"
      "check 2e5e1cad3770538c\n";
  Require(pontevia::access::ReplaceFileContents(
              pontevia::access::Env::Default(), Narrow(journal),
              [&text](pontevia::access::WritableFile* out) {
                return out->Append(text);
              })
              .ok(),
          "se deja el diario de una exportación interrumpida");

  Pontevia p(L"");
  HWND box =
      WaitMessageBox(p.pid(), L"se interrumpió mientras cambiaba las tablas");
  const std::wstring note = MessageText(box);
  Log("  al arrancar: " + Narrow(note));
  Answer(box, IDOK);
  Check(!FileExists(journal),
        "el diario ya no está: la exportación interrumpida se ha deshecho");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), kSchool);
  CompleteAllCourses(p.pid());
  Answer(WaitQuestion(p.pid()), IDCANCEL);
  Answer(WaitFinal(p.pid()), IDOK);
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
  std::string report;
  Require(pontevia::access::Env::Default()
              ->ReadFile(Narrow(std::wstring(kWorkdir) +
                                L"\\Informe de exportación.html"),
                         &report)
              .ok(),
          "se lee el informe de la exportación");
  Check(report.find("<td>" + Narrow(note) + "</td>") != std::string::npos,
        "el informe recoge el aviso del arranque con las mismas palabras");
}

// A source document that is not well-formed: the core's message, the window
// stays usable and the tables stay as they were.
void CoreError() {
  RemoveWorkingTables();
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), kBroken);
  HWND box = WaitFor<HWND>(
      [&]() -> HWND {
        for (HWND h : TopWindows(p.pid())) {
          if (ClassOf(h) == L"#32770" && TextOf(h) == L"Pontevia") return h;
        }
        return nullptr;
      },
      "el mensaje de error del documento");
  const std::wstring text = MessageText(box);
  Log("  mensaje: " + Narrow(text));
  Check(text.size() > 20 && text.find(L"roto.xml") != std::wstring::npos,
        "el mensaje explica el error y nombra el archivo");
  Screenshot(box, "mensaje_error");
  Answer(box, IDOK);
  Settle([&] { return IsWindowEnabled(MainButton(main, ids::kExportButton)); });
  Check(IsWindowEnabled(MainButton(main, ids::kExportButton)),
        "tras el error los botones siguen activos");
  Check(!FileExists(std::wstring(kWorkdir) + L"\\CURSOST.DBF"),
        "no se ha escrito ninguna tabla");
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");

  // In commanded mode too the window stays open after the message.
  DeleteFileW(IniPath().c_str());
  HoraliaWindow horalia;
  Pontevia q(L"exportar " + horalia.hex());
  AnswerFileDialog(q.pid(), kBroken);
  HWND error = WaitMessageBox(q.pid(), L"roto.xml");
  Answer(error, IDOK);
  Idle(1500);
  HWND child = FindWindowExW(horalia.hwnd(), nullptr, L"TMForm", nullptr);
  Check(q.Running() && child,
        "modo ordenado: tras el error la ventana sigue abierta");
  Check(!FileExists(IniPath()),
        "modo ordenado: nada escrito en Horalia.ini mientras sigue abierta");
  Click(MainButton(child, ids::kCloseButton));
  Check(q.WaitExit(kTimeoutMs), "Salir cierra el programa");
  Check(IniValue(L"Transformadores", L"Transformado") == L"0",
        "al cerrar, Transformado=0");
}

// Export, Horalia's solution, then the import through the window.
void Import() {
  RemoveWorkingTables();
  {
    HoraliaWindow horalia;
    Pontevia p(L"exportar " + horalia.hex());
    AnswerFileDialog(p.pid(), kSchool);
    CompleteAllCourses(p.pid());
    Answer(WaitQuestion(p.pid()), IDCANCEL);
    Answer(WaitFinal(p.pid()), IDOK);
    Require(p.WaitExit(kTimeoutMs), "la exportación previa termina");
  }
  // Horalia's part: the day and hour frame and the solution.
  using pontevia::access::FieldDef;
  using pontevia::access::FieldType;
  using pontevia::access::TableBuilder;
  pontevia::access::Env* env = pontevia::access::Env::Default();
  {
    std::unique_ptr<TableBuilder> frame;
    Require(TableBuilder::Open(env, kWorkdirUtf8, "DIASHORAST",
                               pontevia::access::ShareMode::kExclusive, &frame)
                .ok(),
            "se abre DIASHORAST");
    Require(frame->Add().ok() && frame->SetText("DIHO", "11").ok() &&
                frame->SetText("DIA", "L").ok() &&
                frame->SetText("HORADESDE", "08:00").ok() &&
                frame->SetText("MINUTOS", "55").ok() && frame->Finish().ok(),
            "Horalia rellena DIASHORAST");
  }
  {
    pontevia::access::TableDef def;
    def.fields = {{"DIA", FieldType::kInteger, 0},
                  {"HORA", FieldType::kFloat, 0},
                  {"PROF", FieldType::kCharacter, 10},
                  {"CODGRUPO", FieldType::kCharacter, 10},
                  {"AULA", FieldType::kCharacter, 10},
                  {"ASIG", FieldType::kCharacter, 10},
                  {"TAREA", FieldType::kCharacter, 10}};
    std::unique_ptr<TableBuilder> soluc;
    Require(TableBuilder::Create(env, kWorkdirUtf8, "SOLUC", def, &soluc).ok(),
            "se crea SOLUC");
    std::vector<Record> teachers = ReadTable("PROFT", {"ABREV"});
    std::vector<Record> rooms = ReadTable("AULAT", {"ABREV"});
    std::vector<Record> subjects = ReadTable("ASIGNOMT", {"COD"});
    Require(!teachers.empty() && !rooms.empty() && !subjects.empty(),
            "hay códigos exportados");
    Require(soluc->Add().ok() && soluc->SetInteger("DIA", 1).ok() &&
                soluc->SetFloat("HORA", 1).ok() &&
                soluc->SetText("PROF", teachers[0]["ABREV"]).ok() &&
                soluc->SetText("CODGRUPO", "ESO1A").ok() &&
                soluc->SetText("AULA", rooms[0]["ABREV"]).ok() &&
                soluc->SetText("ASIG", subjects[0]["COD"]).ok() &&
                soluc->Finish().ok(),
            "Horalia escribe una sesión en SOLUC");
  }
  const std::wstring output = L"C:\\HTEMP\\saga\\SolucioHorari.xml";
  DeleteFileW(output.c_str());
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Click(MainButton(main, ids::kImportButton));
  AnswerFileDialog(p.pid(), kSchool);
  Answer(WaitFinal(p.pid()), IDOK);
  Settle([&] {
    return !IsWindowEnabled(MainButton(main, ids::kExportButton)) &&
           !IsWindowEnabled(MainButton(main, ids::kImportButton));
  });
  Check(!IsWindowEnabled(MainButton(main, ids::kExportButton)) &&
            !IsWindowEnabled(MainButton(main, ids::kImportButton)),
        "tras la importación los dos botones quedan desactivados");
  Require(FileExists(output),
          "se ha escrito SolucioHorari.xml junto al archivo elegido");
  std::string xml;
  {
    HANDLE h = CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    char buf[8192];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n > 0)
      xml.append(buf, n);
    CloseHandle(h);
  }
  Log("  SolucioHorari.xml: " + xml.substr(0, 300));
  Check(xml.find("<HORARI") != std::string::npos &&
            xml.find("<SESSIO") != std::string::npos,
        "el documento tiene HORARI y una SESSIO");
  Check(xml.find("placa=\"P1\"") != std::string::npos &&
            xml.find("grup=\"G11\"") != std::string::npos &&
            xml.find("curs=\"C1\"") != std::string::npos &&
            xml.find("hora=\"08:00\"") != std::string::npos,
        "la sesión lleva los códigos de GestIB y la hora del marco");
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
}

// F1 and the help button open the help's table of contents, found beside
// the program although it was started from another folder.
// One tree item per entry of help/toc.hhc.
constexpr LRESULT kHelpPages = 7;
void Help() {
  Pontevia p(L"", L"C:\\windows");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Settle([&] { return IsWindowVisible(main) && FocusOf(main) != nullptr; });
  for (int round = 0; round < 2; ++round) {
    if (round == 0) {
      // F1 goes through the message loop, as a real key press does.
      PostMessageW(FocusOf(main), WM_KEYDOWN, VK_F1, 1);
    } else {
      Click(MainButton(main, ids::kHelpButton));
    }
    HWND help = WaitFor<HWND>(
        [&] { return FindTop(p.pid(), L"HH Parent"); },
        round == 0 ? "la ayuda tras F1" : "la ayuda tras F1 AYUDA");
    HWND toc = nullptr;
    Settle([&] {
      for (HWND h : Descendants(help)) {
        if (ClassOf(h) == L"SysTreeView32") toc = h;
      }
      return TextOf(help) == L"Ayuda de Pontevia" && toc &&
             SendMessageW(toc, TVM_GETCOUNT, 0, 0) == kHelpPages;
    });
    Check(TextOf(help) == L"Ayuda de Pontevia",
          round == 0 ? "F1 abre GestIB.chm" : "F1 AYUDA abre GestIB.chm");
    Check(toc && SendMessageW(toc, TVM_GETCOUNT, 0, 0) == kHelpPages,
          "se ve la tabla de contenidos");
    if (round == 0) Screenshot(help, "ayuda");
    PostMessageW(help, WM_CLOSE, 0, 0);
    WaitFor<bool>([&] { return !IsWindow(help); }, "que se cierre la ayuda");
  }
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
}

// The language the user chose, as the program keeps it in the registry;
// empty when none is kept.
std::wstring StoredLanguage() {
  wchar_t data[16] = {};
  DWORD size = sizeof(data) - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Pontevia", L"Idioma",
                   RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
    return L"";
  }
  return data;
}

// A user who chose Catalan (run_gui_test.sh keeps that choice in the
// registry, where the system menu keeps it): the window, the level and
// course dialog, their boxes and the help speak Catalan; the system menu
// turns the window back to Spanish at once and remembers it.
void Catalan() {
  RemoveWorkingTables();
  Require(StoredLanguage() == L"ca", "el registro guarda el catalán elegido");
  Pontevia p(L"", L"C:\\windows");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Settle([&] {
    return IsWindowVisible(main) &&
           IsWindowEnabled(MainButton(main, ids::kExportButton));
  });
  Check(TextOf(main) == L"Exportar i importar dades entre Horalia i GestIB",
        "título de la ventana en catalán");
  const struct {
    int id;
    const wchar_t* text;
  } kTexts[] = {
      {ids::kExportTitle, L"Transformar dades des de GestIB cap a Horalia "},
      {ids::kImportTitle, L"Transformar dades des d'Horalia cap a GestIB"},
      {ids::kExportButton, L"Acceptar"},
      {ids::kCloseButton, L"&Sortir"},
      {ids::kHelpButton, L"F1 AJUDA"},
  };
  for (const auto& t : kTexts) {
    Check(TextOf(MainButton(main, t.id)) == t.text,
          "texto en catalán: " + Narrow(t.text));
  }
  Screenshot(main, "finestra_principal");

  PostMessageW(FocusOf(main), WM_KEYDOWN, VK_F1, 1);
  HWND help = WaitFor<HWND>([&] { return FindTop(p.pid(), L"HH Parent"); },
                            "la ayuda tras F1");
  Settle([&] { return TextOf(help) == L"Ajuda de Pontevia"; });
  Check(TextOf(help) == L"Ajuda de Pontevia", "F1 abre la ayuda en catalán");
  Screenshot(help, "ajuda");
  PostMessageW(help, WM_CLOSE, 0, 0);
  WaitFor<bool>([&] { return !IsWindow(help); }, "que se cierre la ayuda");

  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), kSchool, L"Fitxer XML");
  HWND first = WaitCoursesDialog(p.pid());
  Check(TextOf(first) == L"Assignació de Nivells i Cursos",
        "título de la ventana de cursos en catalán");
  Check(TextOf(Control(first, ids::kCoursesTitle)) ==
            L"ASSIGNACIÓ DE NIVELLS I CURSOS",
        "rótulo de la ventana de cursos en catalán");
  Screenshot(first, "cursos");
  FillRow(first, L"ESO", L"1");
  FillRow(first, L"ESO", L"2");
  FillRow(first, L"BCT", L"");  // CURSO left empty
  Click(Control(first, ids::kCoursesOkButton));
  HWND missing = WaitMessageBox(p.pid(), L"Atenció! Falta alguna Dada");
  Screenshot(first, "cursos_falta_dada");
  Answer(missing, IDOK);
  HWND second = WaitCoursesDialog(p.pid(), first);
  Check(TextOf(Control(second, ids::kCoursesForceExitButton)) ==
            L"Forçar Sortida Sense Acabar el Procés ",
        "botón de salida forzada en catalán");
  Screenshot(second, "cursos_segona_vegada");
  Click(Control(second, ids::kCoursesForceExitButton));
  // The forced exit closes the window once the export has finished.
  HWND question = WaitMessageBox(p.pid(), L"Crear Línies?");
  Check(TextOf(question) == L"Creació automàtica de Línies d'Assignatures",
        "título de la pregunta de las líneas en catalán");
  Screenshot(question, "pregunta_linies");
  Answer(question, IDCANCEL);
  // The report marks the course left incomplete; the box offers it before
  // the final message.
  HWND offer = WaitMessageBox(p.pid(), L"Voleu obrir l'informe?");
  // The Catalan verdict first, then the run's own sentence.
  const std::wstring offer_text = MessageText(offer);
  Check(offer_text.find(L"\n\nL'exportació ha acabat") ==
                offer_text.find(L"\n\n") &&
            offer_text.find(L"\n\n") != std::wstring::npos,
        "el mensaje del final en catalán");
  Screenshot(offer, "avisos");
  Answer(offer, IDNO);
  HWND done = WaitMessageBox(p.pid(), L"Procés finalitzat");
  Screenshot(done, "proces_finalitzat");
  Answer(done, IDOK);
  Check(p.WaitExit(kTimeoutMs), "la salida forzada cierra el programa");

  // The restore dialog speaks Catalan too (no backup yet: its list says so).
  Pontevia again(L"");
  main = WaitFor<HWND>([&] { return FindTop(again.pid(), L"TMForm"); },
                       "la ventana principal");
  Settle([&] { return IsWindowVisible(main); });
  PostMessageW(main, WM_SYSCOMMAND, ids::kSysRestoreBackup, 0);
  HWND restore =
      WaitFor<HWND>([&] { return FindTop(again.pid(), L"TRestaurarCopia"); },
                    "la ventana de restaurar una copia");
  Settle([&] { return IsWindowVisible(restore); });
  Check(TextOf(restore) == L"Restaura una còpia de les taules" &&
            TextOf(Control(restore, ids::kRestoreCancelButton)) == L"Cancel·la",
        "la ventana de restaurar en catalán");
  Screenshot(restore, "restaurar_llista");
  Click(Control(restore, ids::kRestoreCancelButton));
  WaitFor<bool>([&] { return !IsWindow(restore); }, "que Cancel·la cierre");

  // Back to Spanish from the system menu: at once, and for the next start.
  PostMessageW(main, WM_SYSCOMMAND, ids::kSysLanguageSpanish, 0);
  Settle([&] {
    return TextOf(main) == L"Exportar e importar datos entre Horalia y GestIB";
  });
  Check(TextOf(main) == L"Exportar e importar datos entre Horalia y GestIB" &&
            TextOf(MainButton(main, ids::kCloseButton)) == L"&Salir",
        "Castellano en el menú de sistema cambia la ventana al momento");
  Screenshot(main, "ventana_tras_elegir_castellano");
  Check(StoredLanguage() == L"es", "el registro guarda el castellano elegido");
  Click(MainButton(main, ids::kCloseButton));
  Check(again.WaitExit(kTimeoutMs), "Salir cierra el programa");
}

// The files of `folder`, by name, with their bytes.
std::map<std::string, std::string> FilesOf(const std::string& folder) {
  pontevia::access::Env* env = pontevia::access::Env::Default();
  std::vector<std::string> names;
  std::map<std::string, std::string> out;
  (void)env->ListDirectory(folder, &names);
  for (const std::string& name : names) {
    const std::string path = folder + "\\" + name;
    // The run lock is held shut while a run or a dialog holds the folder, a
    // moment longer than its window under a loaded machine; it belongs to no
    // set of tables.
    if (name == "Pontevia.lock" || !env->FileExists(path)) continue;
    Require(env->ReadFile(path, &out[name]).ok(), "se lee " + path);
  }
  return out;
}

// The backups of Copias, oldest first: their names sort by date.
std::vector<std::string> BackupStamps() {
  std::vector<std::string> names;
  (void)pontevia::access::Env::Default()->ListDirectory(
      std::string(kWorkdirUtf8) + "\\Copias", &names);
  std::sort(names.begin(), names.end());
  return names;
}

// The working set as the restore sees it: every file in C:\HTEMP but the
// bookkeeping Pontevia keeps beside it.
std::map<std::string, std::string> WorkingSet() {
  std::map<std::string, std::string> files = FilesOf(kWorkdirUtf8);
  files.erase("abierto.txt");
  files.erase("Informe de restauración.html");
  return files;
}

HWND WaitRestoreDialog(DWORD pid) {
  HWND dlg = WaitFor<HWND>([&] { return FindTop(pid, L"TRestaurarCopia"); },
                           "la ventana de restaurar una copia");
  WaitFor<bool>([&] { return FocusOf(dlg) == Control(dlg, ids::kRestoreList); },
                "que la lista de copias tenga el foco");
  return dlg;
}

// Three exports leave two backups in Copias; the system menu's entry lists
// them, Cancel and a No to the question change nothing, and restoring the
// older one makes the working files those of the backup, byte for byte,
// after keeping the replaced ones as a new backup. Under Horalia's command
// the entry does nothing.
void Restore() {
  RemoveWorkingTables();
  ExportOnce(kSchool, true, true, nullptr);
  const std::map<std::string, std::string> first = WorkingSet();
  ExportOnce(kSchool, false, false, [](DWORD pid) {
    Answer(WaitMessageBox(pid, L"¿Conservar las líneas?"), IDNO);
  });
  ExportOnce(kSchool, false, false, nullptr);
  const std::vector<std::string> stamps = BackupStamps();
  Require(stamps.size() == 2, "tres exportaciones dejan dos copias");
  const std::string copies = std::string(kWorkdirUtf8) + "\\Copias\\";
  Require(FilesOf(copies + stamps[0]) == first,
          "la copia más antigua guarda las tablas de la primera exportación");
  Require(ReadTable("ASIGT", {"CASIG"}).empty(),
          "las tablas de trabajo no tienen líneas en ASIGT");
  const std::map<std::string, std::string> before = WorkingSet();

  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Settle([&] { return IsWindowEnabled(MainButton(main, ids::kExportButton)); });
  PostMessageW(main, WM_SYSCOMMAND, ids::kSysRestoreBackup, 0);
  HWND dlg = WaitRestoreDialog(p.pid());
  Check(TextOf(dlg) == L"Restaurar una copia de las tablas",
        "título de la ventana de restaurar");
  HWND list = Control(dlg, ids::kRestoreList);
  Check(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2 &&
            ListCell(list, 0, 0) == Wide(stamps[1]) &&
            ListCell(list, 1, 0) == Wide(stamps[0]),
        "la lista muestra las dos copias, la más reciente primero");
  Check(ListCell(list, 1, 2) == L"8" &&
            ListCell(list, 1, 1).find(L" a las ") != std::wstring::npos,
        "cada copia con su fecha en palabras y sus ocho tablas");
  Check(TextOf(Control(dlg, ids::kRestoreDetails)).find(L"escuela.xml") !=
            std::wstring::npos,
        "la copia elegida dice de qué archivo de GestIB salió");
  Screenshot(dlg, "restaurar_lista");
  Click(Control(dlg, ids::kRestoreCancelButton));
  WaitFor<bool>([&] { return !IsWindow(dlg); }, "que Cancelar cierre");
  Check(WorkingSet() == before && BackupStamps() == stamps,
        "Cancelar no cambia nada");

  PostMessageW(main, WM_SYSCOMMAND, ids::kSysRestoreBackup, 0);
  dlg = WaitRestoreDialog(p.pid());
  list = Control(dlg, ids::kRestoreList);
  Key(dlg, VK_DOWN);
  Check(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == 1,
        "la flecha abajo elige la copia más antigua");
  for (const int answer : {IDNO, IDYES}) {
    Click(Control(dlg, ids::kRestoreButton));
    HWND ask = WaitMessageBox(p.pid(), L"¿Restaurar la copia?");
    const std::wstring text = MessageText(ask);
    if (answer == IDNO) {
      Log("  pregunta: " + Narrow(text));
      Check(text.find(Wide(stamps[0])) != std::wstring::npos &&
                text.find(L"ASIGT") != std::wstring::npos &&
                text.find(L"MATIB.MDX") != std::wstring::npos,
            "la pregunta nombra la copia y los archivos que se sustituyen");
      Screenshot(ask, "restaurar_pregunta");
    }
    Answer(ask, answer);
    if (answer == IDNO) {
      Idle(500);
      Check(IsWindow(dlg) && WorkingSet() == before && BackupStamps() == stamps,
            "con No, la ventana sigue y nada ha cambiado");
    }
  }
  HWND done = WaitMessageBox(p.pid(), L"restaurada");
  const std::wstring text = MessageText(done);
  Log("  al terminar: " + Narrow(text));
  Screenshot(done, "restaurar_hecho");
  Answer(done, IDOK);
  Check(!IsWindow(dlg), "la ventana de restaurar se cierra");
  const std::vector<std::string> after = BackupStamps();
  Check(
      after.size() == 3 && text.find(Wide(after.back())) != std::wstring::npos,
      "el mensaje nombra la copia nueva de las tablas sustituidas");
  Check(WorkingSet() == first,
        "las tablas de trabajo son las de la copia, byte a byte");
  Check(FilesOf(kWorkdirUtf8).count("Informe de restauración.html") == 1 &&
            text.find(L"Informe de restauración.html") != std::wstring::npos,
        "la restauración deja su informe y el mensaje dice dónde");
  Check(after.size() == 3 && FilesOf(copies + after.back()) == before,
        "la copia nueva guarda las tablas sustituidas, byte a byte");
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");

  HoraliaWindow horalia;
  Pontevia q(L"convertir " + horalia.hex());
  HWND child = WaitFor<HWND>(
      [&] {
        return FindWindowExW(horalia.hwnd(), nullptr, L"TMForm", nullptr);
      },
      "la ventana principal dentro de la de Horalia");
  PostMessageW(child, WM_SYSCOMMAND, ids::kSysRestoreBackup, 0);
  Idle(1500);
  Check(!FindTop(q.pid(), L"TRestaurarCopia"),
        "modo ordenado: no se ofrece restaurar");
  Click(MainButton(child, ids::kCloseButton));
  Check(q.WaitExit(kTimeoutMs), "Salir cierra el programa");
}

// At 144 DPI the window keeps its design, scaled by one and a half.
void HighDpi() {
  RemoveWorkingTables();
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Settle([&] {
    RECT c;
    return IsWindowVisible(main) && GetClientRect(main, &c) && c.right == 948 &&
           c.bottom == 399;
  });
  RECT client;
  GetClientRect(main, &client);
  Check(client.right == 948 && client.bottom == 399,
        "área cliente de 948 x 399 a 144 ppp");
  HWND button = MainButton(main, ids::kExportButton);
  RECT r{};
  GetWindowRect(button, &r);
  MapWindowPoints(nullptr, GetParent(button), reinterpret_cast<POINT*>(&r), 2);
  const RECT want{MulDiv(96, 144, 96), MulDiv(120, 144, 96),
                  MulDiv(185, 144, 96), MulDiv(145, 144, 96)};
  Check(EqualRect(&r, &want) != FALSE, "el botón de exportar, escalado");
  Screenshot(main, "ventana_principal_144ppp");
  Click(button);
  AnswerFileDialog(p.pid(), kSchool);
  HWND dlg = WaitCoursesDialog(p.pid());
  GetClientRect(dlg, &client);
  Check(client.right == 1380 && client.bottom == 636,
        "ventana de cursos escalada a 144 ppp");
  Screenshot(dlg, "cursos_144ppp");
}

// Sends `hwnd` what the system sends a window moved to a monitor of `dpi`:
// WM_DPICHANGED with a suggested rectangle, which must lie in the program's
// own memory.
bool SendDpiChanged(HWND hwnd, int dpi, const RECT& suggested) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE proc =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!proc) return false;
  void* remote =
      VirtualAllocEx(proc, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
  bool sent = remote && WriteProcessMemory(proc, remote, &suggested,
                                           sizeof(RECT), nullptr);
  DWORD_PTR result = 0;
  sent = sent && SendMessageTimeoutW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                     reinterpret_cast<LPARAM>(remote),
                                     SMTO_NORMAL, kTimeoutMs, &result);
  if (remote) VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
  CloseHandle(proc);
  return sent;
}

std::string RectText(const RECT& r) {
  char buf[80];
  std::snprintf(buf, sizeof(buf), "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right,
                r.bottom);
  return buf;
}

// A window moved to a monitor of 144 DPI and back: at 144 it stands where
// the system suggests, sized for its design at 144 with its controls scaled;
// back at 96 it is the same window to the pixel.
void DpiRoundTrip(HWND window, const std::string& name, SIZE client96,
                  HWND control, RECT control96) {
  RECT before;
  GetWindowRect(window, &before);
  const Capture original = CaptureWindow(window);
  SaveCapture(original, name + "_96ppp");

  // Near the screen's corner, so that the larger window stays on the screen
  // for its picture.
  RECT suggested = before;
  OffsetRect(&suggested, 8 - before.left, 8 - before.top);
  Require(SendDpiChanged(window, 144, suggested),
          name + ": recibe WM_DPICHANGED a 144 ppp");
  RECT frame{0, 0, MulDiv(client96.cx, 144, 96), MulDiv(client96.cy, 144, 96)};
  AdjustWindowRectExForDpi(&frame, GetWindowLongW(window, GWL_STYLE), FALSE,
                           GetWindowLongW(window, GWL_EXSTYLE), 144);
  const RECT want{suggested.left, suggested.top,
                  suggested.left + frame.right - frame.left,
                  suggested.top + frame.bottom - frame.top};
  RECT r;
  GetWindowRect(window, &r);
  Check(EqualRect(&r, &want) != FALSE,
        name +
            ": a 144 ppp, en el sitio propuesto y a la medida de su "
            "diseño: " +
            RectText(r));
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  const RECT scaled{
      MulDiv(control96.left, 144, 96), MulDiv(control96.top, 144, 96),
      MulDiv(control96.right, 144, 96), MulDiv(control96.bottom, 144, 96)};
  Check(EqualRect(&r, &scaled) != FALSE,
        name + ": a 144 ppp, el control escalado: " + RectText(r));
  Screenshot(window, name + "_144ppp");

  Require(SendDpiChanged(window, 96, before),
          name + ": recibe WM_DPICHANGED de vuelta a 96 ppp");
  GetWindowRect(window, &r);
  Check(EqualRect(&r, &before) != FALSE,
        name + ": de vuelta a 96 ppp, donde estaba: " + RectText(r));
  const Capture back = CaptureWindow(window);
  Check(back.width == original.width && back.height == original.height &&
            back.pixels == original.pixels,
        name + ": de vuelta a 96 ppp, igual píxel a píxel");
  if (back.pixels != original.pixels) SaveCapture(back, name + "_vuelta");
}

// The main window and the level and course dialog change DPI as they would
// when dragged to another monitor.
void DpiChange() {
  RemoveWorkingTables();
  Pontevia p(L"");
  HWND main = WaitFor<HWND>([&] { return FindTop(p.pid(), L"TMForm"); },
                            "la ventana principal");
  Settle([&] {
    RECT c;
    return IsWindowVisible(main) && GetClientRect(main, &c) && c.right == 632 &&
           c.bottom == 266 &&
           IsWindowEnabled(MainButton(main, ids::kExportButton));
  });
  DpiRoundTrip(main, "ventana_principal", {632, 266},
               MainButton(main, ids::kExportButton), {96, 120, 185, 145});
  Click(MainButton(main, ids::kExportButton));
  AnswerFileDialog(p.pid(), kSchool);
  HWND dlg = WaitCoursesDialog(p.pid());
  DpiRoundTrip(dlg, "cursos", {920, 424}, Control(dlg, ids::kCoursesOkButton),
               {665, 324, 754, 349});
  // Back at 96 DPI the dialog still works: every course filled in, OK.
  CompleteAllCourses(p.pid());
  Answer(WaitQuestion(p.pid()), IDCANCEL);
  Answer(WaitFinal(p.pid()), IDOK);
  Click(MainButton(main, ids::kCloseButton));
  Check(p.WaitExit(kTimeoutMs), "Salir cierra el programa");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The stand-in for a browser: records the file it is asked to open.
  if (argc == 3 && std::wstring(argv[1]) == L"abrir") {
    FILE* f = _wfopen(kOpened, L"wb");
    if (!f) return 1;
    const std::string path = Narrow(argv[2]);
    std::fwrite(path.data(), 1, path.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "Uso: gui_driver ESCENARIO PONTEVIA.EXE CARPETA_CAPTURAS\n");
    return 2;
  }
  const std::wstring scenario = argv[1];
  g_exe = argv[2];
  g_artifacts = argv[3];
  CreateDirectoryW(g_artifacts.c_str(), nullptr);
  const std::map<std::wstring, void (*)()> scenarios = {
      {L"interactive_export", InteractiveExport},
      {L"commanded_export", CommandedExport},
      {L"commanded_no_file", CommandedNoFile},
      {L"bad_handle", BadHandle},
      {L"unknown_action", UnknownAction},
      {L"forced_exit", ForcedExit},
      {L"core_error", CoreError},
      {L"recovery_note", RecoveryNote},
      {L"import", Import},
      {L"dialog_close_box", DialogCloseBox},
      {L"warnings", Warnings},
      {L"keep_lines", KeepLines},
      {L"open_report", OpenReport},
      {L"navigator_repeat", NavigatorRepeat},
      {L"help", Help},
      {L"high_dpi", HighDpi},
      {L"dpi_change", DpiChange},
      {L"restore", Restore},
      {L"catalan", Catalan},
  };
  auto it = scenarios.find(scenario);
  if (it == scenarios.end()) {
    std::fprintf(stderr, "Escenario desconocido\n");
    return 2;
  }
  Log("Escenario " + Narrow(scenario));
  try {
    it->second();
  } catch (const Abort& e) {
    Log(std::string("  interrumpido: ") + e.what());
    if (g_failures == 0) ++g_failures;
  }
  Log(g_failures == 0 ? "RESULTADO: correcto"
                      : "RESULTADO: " + std::to_string(g_failures) + " fallos");
  return g_failures == 0 ? 0 : 1;
}
