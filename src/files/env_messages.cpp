#include "files/env_messages.h"

namespace pontevia::access {
namespace {

std::string Quoted(const std::string& path) { return "«" + path + "»"; }

// Horalia holds its tables open while it runs; that is by far the usual
// reason a file of the working folder is locked, so the message says so.
std::string HeldOpen(const std::string& path) {
  return "Horalia u otro programa tiene abierto el archivo " + Quoted(path) +
         ". Cierre Horalia (o el programa que lo use) y vuelva a intentarlo.";
}

}  // namespace

std::string RenameOpening(const std::string& from, const std::string& to) {
  return "No se puede mover " + Quoted(from) + " a " + Quoted(to);
}

Status MissingFile(const std::string& path) {
  return Status::NotFound("No existe el archivo " + Quoted(path) + ".");
}

Status MissingFolder(const std::string& path) {
  return Status::NotFound("No existe la carpeta " + Quoted(path) + ".");
}

Status LockedFile(const std::string& path, const std::string& /*reason*/) {
  return Status::Locked(HeldOpen(path));
}

Status ReadError(const std::string& path, const std::string& reason) {
  return Status::IoError(
      "No se puede leer el archivo " + Quoted(path) + ": " + reason +
      ". Compruebe que el archivo sigue ahí y que tiene permiso para leerlo, "
      "y vuelva a intentarlo.");
}

Status CreateError(const std::string& path, const std::string& reason) {
  return Status::IoError(
      "No se puede crear el archivo " + Quoted(path) + ": " + reason +
      ". Compruebe que la carpeta existe y que tiene permiso de escritura.");
}

Status WriteError(const std::string& path, const std::string& reason) {
  return Status::IoError("No se puede escribir el archivo " + Quoted(path) +
                         ": " + reason +
                         ". Compruebe que queda espacio libre en el disco.");
}

Status RemoveError(const std::string& path, const std::string& reason) {
  return Status::IoError(
      "No se puede borrar " + Quoted(path) + ": " + reason +
      ". Cierre el programa que lo use y vuelva a intentarlo.");
}

Status ListError(const std::string& path, const std::string& reason) {
  return Status::IoError(
      "No se puede leer la carpeta " + Quoted(path) + ": " + reason +
      ". Compruebe que existe y que tiene permiso para abrirla.");
}

Status CreateFolderError(const std::string& path, const std::string& reason) {
  return Status::IoError("No se puede crear la carpeta " + Quoted(path) + ": " +
                         reason +
                         ". Compruebe que tiene permiso de escritura y que "
                         "queda espacio libre en el disco.");
}

Status LinkRefused(const std::string& path) {
  return Status::IoError("El archivo " + Quoted(path) +
                         " es un enlace a otro archivo, no un archivo: "
                         "Pontevia no abre enlaces, para no "
                         "leer, copiar ni crear nada fuera de su sitio. Borre "
                         "el enlace (si apuntaba a una "
                         "tabla o a un informe, ponga en su lugar una copia "
                         "del archivo mismo) y vuelva "
                         "a intentarlo.");
}

Status RenameError(const std::string& from, const std::string& to,
                   const std::string& reason) {
  return Status::IoError(RenameOpening(from, to) + ": " + reason +
                         ". Compruebe que tiene permiso de escritura en la "
                         "carpeta y vuelva a intentarlo.");
}

Status RenameLocked(const std::string& /*from*/, const std::string& to,
                    const std::string& /*reason*/) {
  return Status::Locked(HeldOpen(to));
}

}  // namespace pontevia::access
