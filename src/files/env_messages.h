// The messages of file-access failures, shared by the POSIX and
// Windows implementations so both say the same thing. Each names the file (a
// UTF-8 path) and carries the system's reason, and says what the user can do.
#pragma once

#include <string>

#include "base/status.h"
#include "text/catalogue.h"

namespace pontevia::access {

// What staff can do about a table the engine cannot read: its copy from
// before the last export is in the working folder's Copias folder.
// Looked up with text::Tr where it is told.
inline constexpr const char* kDamagedTableRemedy = text::N_(
    " Si la tabla la escribió Pontevia, vuelva a exportar desde GestIB con "
    "Pontevia; si no, recupere la copia anterior: en la subcarpeta Copias de "
    "la carpeta de trabajo, abra la carpeta de fecha más reciente "
    "(AAAAMMDD-HHMMSS) y copie sus archivos a la carpeta de trabajo con "
    "Horalia cerrado.");

Status MissingFile(const std::string& path);    // kNotFound
Status MissingFolder(const std::string& path);  // kNotFound
Status LockedFile(const std::string& path,
                  const std::string& reason);  // kLocked
Status ReadError(const std::string& path,
                 const std::string& reason);  // kIoError
Status CreateError(const std::string& path,
                   const std::string& reason);  // kIoError
Status WriteError(const std::string& path,
                  const std::string& reason);  // kIoError
Status RemoveError(const std::string& path,
                   const std::string& reason);  // kIoError
Status ListError(const std::string& path,
                 const std::string& reason);  // kIoError
Status CreateFolderError(const std::string& path,
                         const std::string& reason);  // kIoError
// `path` is a symbolic link (on Windows, a reparse point): the program opens
// none, so that no name in the working folder can make it read, copy or
// create a file somewhere else.
Status LinkRefused(const std::string& path);  // kIoError
// How a failed rename's message opens; a file written under a temporary name
// and renamed into place swaps it for one that names only the file.
std::string RenameOpening(const std::string& from, const std::string& to);
Status RenameError(const std::string& from, const std::string& to,
                   const std::string& reason);
Status RenameLocked(const std::string& from, const std::string& to,
                    const std::string& reason);

}  // namespace pontevia::access
