/*
 * Finds the language the program starts in and stores the user's choice under the current user's
 * registry key. A stored code that parses wins; otherwise the display language is used.
 */
#include "win/language.h"

#include <windows.h>

#include <string>

#include "text/display_language.h"

namespace pontevia::win {

namespace {

constexpr wchar_t kKey[] = L"Software\\Pontevia";
constexpr wchar_t kValue[] = L"Idioma";

// The choice stored in the registry; false when there is none or it names
// no language Pontevia speaks.
bool StoredLanguage(text::Language* language) {
  wchar_t data[8] = {};
  // The size leaves the last of the eight characters free, so the zero-filled buffer stays
  // terminated; a longer value fails and counts as no choice.
  DWORD size = sizeof(data) - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr,
                   data, &size) != ERROR_SUCCESS) {
    return false;
  }
  std::string code;
  for (const wchar_t* c = data; *c; ++c) {
    // Codes are ASCII; any other character rejects the whole value.
    if (*c > 0x7F) return false;
    code += static_cast<char>(*c);
  }
  return text::ParseLanguage(code, language);
}

}  // namespace

text::Language StartupLanguage() {
  text::Language language;
  if (StoredLanguage(&language)) return language;
  return text::DisplayLanguage();
}

Status StoreLanguage(text::Language language) {
  const std::string code = text::LanguageCode(language);
  // Each byte becomes one wide character, which keeps an ASCII code unchanged.
  const std::wstring data(code.begin(), code.end());
  HKEY key = nullptr;
  LSTATUS r = RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr);
  if (r == ERROR_SUCCESS) {
    r = RegSetValueExW(key, kValue, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  if (r != ERROR_SUCCESS) {
    return Status::IoError(text::Tr(
        "No se ha podido guardar el idioma elegido en el registro de Windows. "
        "Pontevia lo usará hasta que se cierre; la próxima vez volverá al "
        "idioma de Windows."));
  }
  return Status::OK();
}

}  // namespace pontevia::win
