#include "export/source_attributes.h"

#include <cctype>

#include "export/warning_log.h"
#include "export/working_tables.h"
#include "text/ansi.h"
#include "xml/xml_selection.h"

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

std::string MissingAttributeMessage(std::string_view element, int line,
                                    std::string_view attribute,
                                    std::string_view code) {
  std::string m = ToThing(ThingName(element));
  if (!code.empty()) m += " " + std::string(code);
  m += " (elemento " + std::string(element);
  if (line > 0) m += " de la línea " + std::to_string(line);
  m += ") le falta " + std::string(DatumName(attribute)) + " (atributo «" +
       std::string(attribute) + "»); se deja en blanco. ";
  // A code, or the course a subject belongs to, only GestIB can give: Horalia
  // links its tables by them. Names and abbreviations can also be typed in
  // Horalia after the export.
  if (attribute == "codi" || attribute == "curs") {
    m += "Complete ese dato en GestIB y vuelva a exportar desde GestIB.";
  } else {
    m += "Complete ese dato en GestIB (y vuelva a exportar desde GestIB) o, si "
         "lo prefiere, en Horalia.";
  }
  return m;
}

std::string ElementWhere(const access::XmlElement& element) {
  std::string where = "elemento " + element.Name();
  if (element.Line() > 0)
    where += " de la línea " + std::to_string(element.Line());
  return where;
}

WarningPlace PlaceOf(const access::XmlElement& element,
                     std::string_view attribute) {
  return {text::AnsiToUtf8(element.Name()), std::string(attribute),
          element.Line()};
}

std::string ReadAttribute(const access::XmlElement& element,
                          std::string_view name, WarningLog* warnings) {
  bool present = false;
  bool lossy = false;
  std::string value = element.Attribute(name, &present, &lossy);
  if (!present) {
    // The element's own code names it, unless the code is what is missing.
    const std::string code =
        name == "codi" ? std::string() : element.Attribute("codi");
    warnings->Report(
        WarningKind::kMissingAttribute, PlaceOf(element, name),
        MissingAttributeMessage(element.Name(), element.Line(), name, code));
  } else if (lossy) {
    warnings->Report(
        WarningKind::kLossyText, PlaceOf(element, name),
        "El atributo «" + std::string(name) + "» del " + ElementWhere(element) +
            " tiene caracteres que las tablas de Horalia no pueden guardar; "
            "se han cambiado por «?». Si el texto debe quedar exacto, "
            "corríjalo en Horalia.");
  }
  return value;
}

void WarnIfEmpty(const access::XmlElement& element, std::string_view name,
                 const std::string& value, WarningLog* warnings) {
  if (!value.empty()) return;
  bool present = false;
  (void)element.Attribute(name, &present);
  if (!present) return;
  // Named as staff know it: by its code, else by its description.
  std::string who(ThingName(element.Name()));
  const std::string codi =
      name == "codi" ? std::string() : element.Attribute("codi");
  const std::string description =
      element.Attribute(element.Name() == "GRUP" ? "nom" : "descripcio");
  if (!codi.empty()) {
    who += " " + text::ShownText(codi);
  } else if (!description.empty()) {
    who += " «" + text::ShownText(description) + "»";
  }
  std::string what;
  if (name == "codi") {
    what =
        "no tiene código de GestIB: el horario que se devuelva a GestIB no "
        "podrá decir de qué " +
        std::string(ThingName(element.Name()).substr(3)) +
        " son sus clases, y la próxima exportación no sabrá que es el mismo "
        "elemento, así que "
        "no podrá conservarle la abreviatura.";
  } else if (name == "nom") {
    what =
        "no tiene nombre: en Horalia su abreviatura es solo el nivel y el "
        "curso, sin letra de grupo, "
        "y no se distingue de otro grupo sin nombre del mismo curso.";
  } else if (name == "curs") {
    what =
        "no dice a qué curso pertenece: no tendrá grupo, así que no entra en " +
        std::string(access::matib::kTable.name) +
        " ni en las líneas de asignaturas, y Horalia no la pondrá en el "
        "horario.";
  } else if (name == "curta") {
    what =
        "no tiene abreviatura en GestIB, de la que sale la suya en Horalia: "
        "queda sin abreviatura "
        "propia (vacía o solo un número).";
  } else {
    what = "no tiene " + std::string(DatumName(name).substr(3)) +
           ", de la que sale su abreviatura en Horalia: "
           "queda sin abreviatura propia (vacía o solo un número).";
  }
  std::string m = std::string(1, static_cast<char>(std::toupper(
                                     static_cast<unsigned char>(who[0])))) +
                  who.substr(1) + " (" + ElementWhere(element) + ") " + what;
  m += " Complete " + std::string(DatumName(name)) + " (atributo «" +
       std::string(name) + "») en GestIB y vuelva a exportar.";
  warnings->Report(WarningKind::kOther, PlaceOf(element, name), m);
}

void WarnIfCut(const access::XmlElement& element, std::string_view attribute,
               std::string_view value, const access::WorkingTable& table,
               int position, WarningLog* warnings, std::string_view stored) {
  const size_t width = static_cast<size_t>(table.Width(position));
  if (value.size() <= width) return;
  std::string who(ThingName(element.Name()));
  const std::string codi = element.Attribute("codi");
  if (!codi.empty()) who += " " + text::ShownText(codi);
  std::string datum(DatumName(attribute));
  datum[0] =
      static_cast<char>(std::toupper(static_cast<unsigned char>(datum[0])));
  warnings->Report(
      WarningKind::kOther, PlaceOf(element, attribute),
      datum +
          (who.compare(0, 3, "el ") == 0 ? " del " + who.substr(3)
                                         : " de " + who) +
          " (" + ElementWhere(element) + ", atributo «" +
          std::string(attribute) + "») no cabe en el campo " +
          table.fields[position].name + " de la tabla " + table.name + ", de " +
          std::to_string(width) + " caracteres: se ha guardado «" +
          text::ShownText(stored.empty() ? value.substr(0, width) : stored) +
          "»" +
          (value.size() - width == 1
               ? std::string(" y se ha perdido un carácter")
               : " y se han perdido " + std::to_string(value.size() - width) +
                     " caracteres") +
          ". Si hace falta entero, acórtelo en GestIB (o corríjalo en Horalia) "
          "de forma que se entienda.");
}

}  // namespace pontevia::exporter
