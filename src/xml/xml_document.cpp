// The backend-neutral half of the XML surface: the null-safe handle, loading
// a file through the caller's Env, path selection and the messages both
// engines share.
#include "xml/xml_document.h"

#include <string>
#include <utility>

#include "files/env.h"
#include "text/catalogue.h"
#include "xml/xml_encoding_mark.h"
#include "xml/xml_node_impl.h"

namespace pontevia::access {

std::string XmlNode::Name() const {
  return impl_ ? impl_->Name() : std::string();
}

int XmlNode::Line() const { return impl_ ? impl_->Line() : 0; }

std::string XmlNode::Attribute(std::string_view name, bool* present,
                               bool* lossy) const {
  // A null handle reports the attribute as missing but leaves *lossy as it was, in keeping with
  // its never-reset rule.
  if (!impl_) {
    if (present != nullptr) *present = false;
    return std::string();
  }
  return impl_->Attribute(name, present, lossy);
}

std::vector<XmlNode> XmlNode::Children(std::string_view name) const {
  return impl_ ? impl_->Children(name) : std::vector<XmlNode>();
}

Status XmlNode::SetAttribute(std::string_view name, std::string_view value) {
  if (!impl_)
    return Status::InvalidArgument(
        "No se puede poner un atributo a un elemento XML nulo.");
  // Checked here, before the backend, so both engines refuse the same names; "x:y" fails on its
  // ':'.
  if (!IsPlainXmlName(name)) {
    return Status::InvalidArgument("«" + std::string(name) +
                                   "» no es un nombre de atributo XML válido.");
  }
  return impl_->SetAttribute(name, value);
}

Status XmlNode::AppendChild(const XmlNode& child) {
  // Only nullness is checked here; the same-document and nesting checks are made by the backend's
  // AppendChild.
  if (!impl_ || !child.impl_) {
    return Status::InvalidArgument(
        "No se puede añadir un elemento XML nulo ni añadir a uno nulo.");
  }
  return impl_->AppendChild(*child.impl_);
}

Status XmlDocument::Load(Env* env, const std::string& path,
                         std::unique_ptr<XmlDocument>* out) {
  std::string ignored;
  return Load(env, path, out, &ignored);
}

Status XmlDocument::Load(Env* env, const std::string& path,
                         std::unique_ptr<XmlDocument>* out,
                         std::string* encoding_note) {
  // Reset first, so a failed load never leaves an earlier document in *out.
  out->reset();
  encoding_note->clear();
  std::string bytes;
  PONTEVIA_RETURN_IF_ERROR(
      env->ReadFile(path, &bytes));  // kNotFound names the file
  // The mark and the declaration are reconciled on the raw bytes, before either engine parses
  // them, so both engines read the same declaration.
  PONTEVIA_RETURN_IF_ERROR(ReconcileUtf8Mark(path, &bytes, encoding_note));
  return LoadXmlBytes(bytes, path, out);
}

Status XmlDocument::Create(std::unique_ptr<XmlDocument>* out) {
  out->reset();
  return CreateXmlDocument(out);
}

// Splits "/A/B/C" into "A", "B", "C" as views into the argument, which must outlive the result. A
// path without the leading slash, "/" alone, or any empty step ("//A", "/A/", "/A//B") gives no
// steps at all, which SelectByPath treats as matching nothing.
std::vector<std::string_view> XmlPathSteps(std::string_view absolute_path) {
  std::vector<std::string_view> steps;
  if (absolute_path.size() < 2 || absolute_path[0] != '/') return {};
  std::string_view rest = absolute_path.substr(1);
  while (true) {
    size_t slash = rest.find('/');
    std::string_view step = rest.substr(0, slash);
    if (step.empty()) return {};
    steps.push_back(step);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return steps;
}

std::vector<XmlNode> SelectByPath(const XmlNode& root,
                                  std::string_view absolute_path) {
  const std::vector<std::string_view> steps = XmlPathSteps(absolute_path);
  // The first step must name the root itself: "/CENTRE/CURSOS" on a root named CENTRE starts from
  // it, and any other root name gives nothing.
  if (steps.empty() || root.IsNull() || root.Name() != steps[0]) return {};

  std::vector<XmlNode> level{root};
  // Walks one level per remaining step; a level that comes out empty ends the walk, and that empty
  // list is returned.
  for (size_t i = 1; i < steps.size() && !level.empty(); ++i) {
    std::vector<XmlNode> next;
    for (const XmlNode& node : level) {
      std::vector<XmlNode> children = node.Children(steps[i]);
      // Each node's children are added in the level's own order, so results stay in document
      // order, since children of an earlier sibling come before those of a later one.
      if (next.empty()) {
        next = std::move(children);
      } else {
        next.insert(next.end(), std::make_move_iterator(children.begin()),
                    std::make_move_iterator(children.end()));
      }
    }
    level = std::move(next);
  }
  return level;
}

Status NotWellFormed(const std::string& file_name, int line, int column,
                     std::string_view detail) {
  using text::Format;
  using text::Tr;
  std::string msg = Format(
      Tr("El archivo «{0}» no es un documento XML bien formado"), {file_name});
  // Some parsers (MSXML under Wine, for one) give neither a line nor a
  // reason beyond "error": then the likely cause is what staff can act on.
  if (detail == "error") detail = {};
  // With a known line the message gives the line (and the column when known) and asks for a
  // re-export if it is the right file; without one it says the file may be cut short or damaged.
  if (line > 0) {
    msg += column > 0
               ? Format(Tr(": hay un error en la línea {0}, columna {1}"),
                        {std::to_string(line), std::to_string(column)})
               : Format(Tr(": hay un error en la línea {0}"),
                        {std::to_string(line)});
    if (!detail.empty()) msg += " (" + std::string(detail) + ")";
    msg +=
        Tr(". Compruebe que es el archivo exportado por GestIB y, si lo es, "
           "vuelva a exportarlo desde GestIB.");
  } else {
    msg += Tr(": puede estar incompleto o dañado");
    if (!detail.empty()) msg += " (" + std::string(detail) + ")";
    msg +=
        Tr(". Compruebe que es el archivo exportado por GestIB y vuelva a "
           "exportarlo desde GestIB.");
  }
  return Status::BadInput(std::move(msg));
}

Status DeclarationsRefused(const std::string& file_name, int line) {
  using text::Format;
  using text::Tr;
  // The line form is chosen only when line > 0; the other text has no {1}, so the line passed
  // along is then left unused.
  std::string msg = Format(
      line > 0
          ? Tr("El archivo «{0}»"
               " declara entidades o valores de atributos en su DTD (línea "
               "{1}), "
               "y por seguridad no se aceptan. Use el archivo tal como lo "
               "exporta GestIB.")
          : Tr("El archivo «{0}»"
               " declara entidades o valores de atributos en su DTD, y por "
               "seguridad no se aceptan. Use el archivo tal como lo exporta "
               "GestIB."),
      {file_name, std::to_string(line)});
  return Status::BadInput(std::move(msg));
}

std::string XmlWritableAnsi(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    // Only control bytes below 32 change, one byte at a time; bytes of 127 and above are left for
    // the conversion from 1252.
    if (u < 32 && u != '\t' && u != '\n' && u != '\r') c = '?';
  }
  return out;
}

// Letters and '_' may stand anywhere; digits, '-' and '.' only after the first character. So "a1"
// passes, while "1a", "-a" and any name with ':' or a non-ASCII byte fail.
bool IsPlainXmlName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool later = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!letter && !(i > 0 && later)) return false;
  }
  return true;
}

}  // namespace pontevia::access
