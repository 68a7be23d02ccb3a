#include "win/help.h"

#include <htmlhelp.h>

#include <string>

#include "text/catalogue.h"
#include "win/win_util.h"

namespace pontevia::win {

namespace {

using HtmlHelpWFn = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// Resolved once; null when the viewer cannot be loaded.
HtmlHelpWFn HtmlHelpCall(bool load) {
  static bool tried = false;
  static HtmlHelpWFn fn = nullptr;
  if (!tried && load) {
    tried = true;
    // Only from the system folder: a hhctrl.ocx planted beside the program
    // or in the current folder must not be loaded.
    if (HMODULE lib = LoadLibraryExW(L"hhctrl.ocx", nullptr,
                                     LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      fn = ProcAddress<HtmlHelpWFn>(lib, "HtmlHelpW");
    } else if (HMODULE lib2 = LoadLibraryW(L"hhctrl.ocx")) {
      // Systems without the LOAD_LIBRARY_SEARCH_* flags.
      fn = ProcAddress<HtmlHelpWFn>(lib2, "HtmlHelpW");
    }
  }
  return fn;
}

}  // namespace

Status ShowHelpContents(HWND owner) {
  const std::wstring path = ProgramFolder() + kHelpFileName;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Status::NotFound(text::Format(
        text::Tr("No se encuentra el archivo de ayuda «{0}». Copie GestIB.chm "
                 "en la carpeta de Pontevia.exe."),
        {Utf8FromWide(path)}));
  }
  HtmlHelpWFn help = HtmlHelpCall(true);
  if (!help) {
    return Status::NotFound(text::Format(
        text::Tr("No se puede mostrar la ayuda: "
                 "falta el visor de ayuda HTML de Windows (hhctrl.ocx). "
                 "Puede abrir «{0}» con otro visor de archivos CHM."),
        {Utf8FromWide(path)}));
  }
  // The Catalan pages live in the same file, under ca/, shown in a window of
  // their own: its title, contents and index in Catalan. It is described
  // here as well as in the file, since not every viewer picks a window of
  // the file by name. The Spanish pages are the file's default.
  bool shown;
  if (text::CurrentLanguage() == text::Language::kCatalan) {
    const std::wstring caption = WideFromUtf8(text::Tr("Ayuda de Pontevia"));
    const std::wstring toc = path + L"::/ca/toc.hhc";
    const std::wstring index = path + L"::/ca/index.hhk";
    const std::wstring home = path + L"::/ca/index.htm";
    HH_WINTYPE type{};  // wide strings: the program is built for UNICODE
    type.cbStruct = sizeof(type);
    type.fUniCodeStrings = TRUE;
    type.pszType = L"ca";
    type.fsValidMembers = HHWIN_PARAM_PROPERTIES;
    type.fsWinProperties =
        HHWIN_PROP_TRI_PANE | HHWIN_PROP_TAB_SEARCH | HHWIN_PROP_AUTO_SYNC;
    type.pszCaption = caption.c_str();
    type.pszToc = toc.c_str();
    type.pszIndex = index.c_str();
    type.pszFile = home.c_str();
    type.pszHome = home.c_str();
    help(nullptr, (path + L">ca").c_str(), HH_SET_WIN_TYPE,
         reinterpret_cast<DWORD_PTR>(&type));
    shown =
        help(owner, (home + L">ca").c_str(), HH_DISPLAY_TOPIC, 0) != nullptr;
  } else {
    shown = help(owner, path.c_str(), HH_DISPLAY_TOC, 0) != nullptr;
  }
  if (!shown) {
    return Status::IoError(text::Format(
        text::Tr("El visor de ayuda no pudo abrir «{0}». Compruebe que el "
                 "archivo no está dañado y, si lo está, cópielo de nuevo desde "
                 "el paquete de Pontevia."),
        {Utf8FromWide(path)}));
  }
  return Status::OK();
}

void CloseAllHelp() {
  if (HtmlHelpWFn help = HtmlHelpCall(false))
    help(nullptr, nullptr, HH_CLOSE_ALL, 0);
}

}  // namespace pontevia::win
