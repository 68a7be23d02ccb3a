#include "export/source_attributes.h"

#include "access/xml_selection.h"
#include "export/warning_log.h"
#include "text/ansi.h"

namespace pontevia::exporter {
namespace {

// How staff call each element the export reads ("a la materia 4021").
std::string_view ThingName(std::string_view element) {
  if (element == "MATERIA") return "la materia";
  if (element == "ACTIVITAT") return "la actividad";
  if (element == "PLACA") return "la plaza de profesor";
  if (element == "AULA") return "el aula";
  if (element == "CURS") return "el curso";
  if (element == "GRUP") return "el grupo";
  return "el elemento";
}

// The datum each attribute holds, as staff know it.
std::string_view DatumName(std::string_view attribute) {
  if (attribute == "codi") return "el código";
  if (attribute == "descripcio") return "la descripción";
  if (attribute == "curta") return "la abreviatura";
  if (attribute == "nom") return "el nombre";
  if (attribute == "curs") return "el curso al que pertenece";
  return "un dato";
}

// "A la" / "Al" before the thing, as Spanish joins them.
std::string ToThing(std::string_view thing) {
  if (thing.substr(0, 3) == "el ") return "Al " + std::string(thing.substr(3));
  return "A " + std::string(thing);
}

}  // namespace

std::string MissingAttributeMessage(std::string_view element, int line, std::string_view attribute,
                                    std::string_view code) {
  std::string m = ToThing(ThingName(element));
  if (!code.empty()) m += " " + std::string(code);
  m += " (elemento " + std::string(element);
  if (line > 0) m += " de la línea " + std::to_string(line);
  m += ") le falta " + std::string(DatumName(attribute)) + " (atributo «" + std::string(attribute) +
       "»); se deja en blanco. ";
  // A code, or the course a subject belongs to, only GestIB can give: Horalia
  // links its tables by them. Names and abbreviations can also be typed in
  // Horalia after the export.
  if (attribute == "codi" || attribute == "curs") {
    m += "Complete ese dato en GestIB y vuelva a exportar desde GestIB.";
  } else {
    m += "Complete ese dato en GestIB (y vuelva a exportar desde GestIB) o, si lo prefiere, en Horalia.";
  }
  return m;
}

std::string ElementWhere(const access::XmlElement& element) {
  std::string where = "elemento " + element.Name();
  if (element.Line() > 0) where += " de la línea " + std::to_string(element.Line());
  return where;
}

WarningPlace PlaceOf(const access::XmlElement& element, std::string_view attribute) {
  return {text::AnsiToUtf8(element.Name()), std::string(attribute), element.Line()};
}

std::string ReadAttribute(const access::XmlElement& element, std::string_view name,
                          WarningLog* warnings) {
  bool present = false;
  bool lossy = false;
  std::string value = element.Attribute(name, &present, &lossy);
  if (!present) {
    // The element's own code names it, unless the code is what is missing.
    const std::string code = name == "codi" ? std::string() : element.Attribute("codi");
    warnings->Report(WarningKind::kMissingAttribute, PlaceOf(element, name),
                     MissingAttributeMessage(element.Name(), element.Line(), name, code));
  } else if (lossy) {
    warnings->Report(WarningKind::kLossyText, PlaceOf(element, name),
                     "El atributo «" + std::string(name) + "» del " + ElementWhere(element) +
                         " tiene caracteres que las tablas de Horalia no pueden guardar; "
                         "se han cambiado por «?». Si el texto debe quedar exacto, corríjalo en Horalia.");
  }
  return value;
}

}  // namespace pontevia::exporter
