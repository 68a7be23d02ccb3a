/*
 * Builds the Spanish messages, for staff, of every failed file operation: each function puts the
 * path in «» and, where it keeps one, the system's reason into a sentence taken through text::Tr
 * and filled by text::Format. It returns a Status whose code says the kind of failure: NotFound,
 * Locked or IoError. RenameOpening is also the opening of RenameError's message, and
 * ReplaceFileContents in env.cpp looks for that opening to name the file staff asked for. Both
 * locked cases drop the system's reason and give the one message about Horalia.
 */
#include "files/env_messages.h"

#include "text/catalogue.h"

namespace pontevia::access {
namespace {

// Marks where a path begins and ends, so a path with spaces still reads as one: C:\x\a.dbf becomes
// «C:\x\a.dbf».
std::string Quoted(const std::string& path) { return "«" + path + "»"; }

// Horalia holds its tables open while it runs; that is by far the usual
// reason a file of the working folder is locked, so the message says so.
std::string HeldOpen(const std::string& path) {
  return text::Format(
      text::Tr("Horalia u otro programa tiene abierto el archivo {0}. Cierre "
               "Horalia (o el programa que lo use) y vuelva a intentarlo."),
      {Quoted(path)});
}

}  // namespace

// Has no final period and no reason: RenameError adds ": reason. ..." after it.
// ReplaceFileContents compares a message's start with this exact text, so the two must stay the
// same string.
std::string RenameOpening(const std::string& from, const std::string& to) {
  return text::Format(text::Tr("No se puede mover {0} a {1}"),
                      {Quoted(from), Quoted(to)});
}

Status MissingFile(const std::string& path) {
  return Status::NotFound(
      text::Format(text::Tr("No existe el archivo {0}."), {Quoted(path)}));
}

Status MissingFolder(const std::string& path) {
  return Status::NotFound(
      text::Format(text::Tr("No existe la carpeta {0}."), {Quoted(path)}));
}

// The system's reason is ignored: every locked file gets the same advice to close Horalia.
Status LockedFile(const std::string& path, const std::string& /*reason*/) {
  return Status::Locked(HeldOpen(path));
}

Status ReadError(const std::string& path, const std::string& reason) {
  return Status::IoError(text::Format(
      text::Tr("No se puede leer el archivo {0}: {1}. Compruebe que el archivo "
               "sigue ahí y que tiene permiso para leerlo, y vuelva a "
               "intentarlo."),
      {Quoted(path), reason}));
}

Status CreateError(const std::string& path, const std::string& reason) {
  return Status::IoError(text::Format(
      text::Tr("No se puede crear el archivo {0}: {1}. Compruebe que la "
               "carpeta existe y que tiene permiso de escritura."),
      {Quoted(path), reason}));
}

// The reason goes in as given, between the quoted path and the advice about free space.
Status WriteError(const std::string& path, const std::string& reason) {
  return Status::IoError(text::Format(
      text::Tr("No se puede escribir el archivo {0}: {1}. Compruebe que queda "
               "espacio libre en el disco."),
      {Quoted(path), reason}));
}

Status RemoveError(const std::string& path, const std::string& reason) {
  return Status::IoError(
      text::Format(text::Tr("No se puede borrar {0}: {1}. Cierre el programa "
                            "que lo use y vuelva a intentarlo."),
                   {Quoted(path), reason}));
}

Status ListError(const std::string& path, const std::string& reason) {
  return Status::IoError(text::Format(
      text::Tr("No se puede leer la carpeta {0}: {1}. Compruebe que existe y "
               "que tiene permiso para abrirla."),
      {Quoted(path), reason}));
}

Status CreateFolderError(const std::string& path, const std::string& reason) {
  return Status::IoError(text::Format(
      text::Tr("No se puede crear la carpeta {0}: {1}. Compruebe que tiene "
               "permiso de escritura y que queda espacio libre en el disco."),
      {Quoted(path), reason}));
}

// Carries no system reason, and is an IoError rather than Locked.
Status LinkRefused(const std::string& path) {
  return Status::IoError(text::Format(
      text::Tr("El archivo {0}"
               " es un enlace a otro archivo, no un archivo: Pontevia no abre "
               "enlaces, para no leer, copiar ni crear nada fuera de su sitio. "
               "Borre el enlace (si apuntaba a una tabla o a un informe, ponga "
               "en su lugar una copia del archivo mismo) y vuelva a "
               "intentarlo."),
      {Quoted(path)}));
}

// Built as RenameOpening followed by the rest. A change to RenameOpening's text alone keeps that
// start matching.
Status RenameError(const std::string& from, const std::string& to,
                   const std::string& reason) {
  return Status::IoError(
      RenameOpening(from, to) +
      text::Format(text::Tr(": {0}. Compruebe que tiene permiso de escritura "
                            "en la carpeta y vuelva a intentarlo."),
                   {reason}));
}

// Names only the destination, since a refused rename is told as that file being held open.
Status RenameLocked(const std::string& /*from*/, const std::string& to,
                    const std::string& /*reason*/) {
  return Status::Locked(HeldOpen(to));
}

}  // namespace pontevia::access
