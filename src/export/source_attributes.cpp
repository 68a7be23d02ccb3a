/*
 * Builds the warnings the table builders report about source attributes: an attribute that is
 * missing, one whose text lost characters it could not keep, one that is present but empty, and
 * one longer than its table field. Two lookup tables turn element and attribute names into the
 * Spanish wording staff use. Each table ends in a catch-all entry with an empty name, which the
 * lookups fall back to. ReadAttribute reads a value and reports it in one step; WarnIfEmpty and
 * WarnIfCut are then called on the value it returned. Every message names the element through
 * ElementWhere and files its place through PlaceOf.
 */
#include "export/source_attributes.h"

#include <cctype>
#include <iterator>

#include "export/warning_log.h"
#include "export/working_tables.h"
#include "text/ansi.h"
#include "text/catalogue.h"
#include "xml/xml_selection.h"

namespace pontevia::exporter {
namespace {

// How staff call each element the export reads, in the forms the sentences
// need: with its article ("la materia"), after "a" and "de" as Spanish joins
// them ("Al aula", "del grupo"), and alone ("materia").
struct Thing {
  // Matched exactly, letter case included, against the element's name.
  std::string_view element;
  // The wording is translated through Tr only when a message is built, so each language's table
  // holds the untranslated keys.
  const char* the;
  const char* to_the;
  const char* of_the;
  const char* bare;
};

// The empty entry must stay last: ThingOf returns the last entry for any element not listed.
constexpr Thing kThings[] = {
    {"MATERIA", text::N_("la materia"), text::N_("A la materia"),
     text::N_("de la materia"), text::N_("materia")},
    {"ACTIVITAT", text::N_("la actividad"), text::N_("A la actividad"),
     text::N_("de la actividad"), text::N_("actividad")},
    {"PLACA", text::N_("la plaza de profesor"),
     text::N_("A la plaza de profesor"), text::N_("de la plaza de profesor"),
     text::N_("plaza de profesor")},
    {"AULA", text::N_("el aula"), text::N_("Al aula"), text::N_("del aula"),
     text::N_("aula")},
    {"CURS", text::N_("el curso"), text::N_("Al curso"), text::N_("del curso"),
     text::N_("curso")},
    {"GRUP", text::N_("el grupo"), text::N_("Al grupo"), text::N_("del grupo"),
     text::N_("grupo")},
    {"", text::N_("el elemento"), text::N_("Al elemento"),
     text::N_("del elemento"), text::N_("elemento")},
};

// A linear search over the seven entries. For example, "AULA" gives "Al aula" for to_the, while an
// unlisted "FOO" falls through to "Al elemento".
const Thing& ThingOf(std::string_view element) {
  for (const Thing& t : kThings) {
    if (t.element == element) return t;
  }
  return kThings[std::size(kThings) - 1];
}

// The datum each attribute holds, as staff know it: with its article, and
// alone.
struct Datum {
  std::string_view attribute;
  const char* the;
  const char* bare;
};

// Same rule as kThings: the empty catch-all must stay the last entry.
constexpr Datum kData[] = {
    {"codi", text::N_("el código"), text::N_("código")},
    {"descripcio", text::N_("la descripción"), text::N_("descripción")},
    {"curta", text::N_("la abreviatura"), text::N_("abreviatura")},
    {"nom", text::N_("el nombre"), text::N_("nombre")},
    {"curs", text::N_("el curso al que pertenece"),
     text::N_("curso al que pertenece")},
    {"", text::N_("un dato"), text::N_("dato")},
};

// For example, "curta" gives "la abreviatura", and an unlisted "hores" gives "un dato".
const Datum& DatumOf(std::string_view attribute) {
  for (const Datum& d : kData) {
    if (d.attribute == attribute) return d;
  }
  return kData[std::size(kData) - 1];
}

// The text with its first letter in capitals (the articles start with a
// plain ASCII letter in both languages).
std::string Capitalized(std::string_view s) {
  std::string out(s);
  if (!out.empty())
    out[0] =
        static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

}  // namespace

std::string MissingAttributeMessage(std::string_view element, int line,
                                    std::string_view attribute,
                                    std::string_view code) {
  using text::Format;
  using text::Tr;
  // The to_the form already starts with a capital letter ("Al aula"), because it opens the
  // sentence.
  std::string thing = Tr(ThingOf(element).to_the);
  // Without a code the sentence reads "Al aula (elemento ...", with no stray space.
  if (!code.empty()) thing += " " + std::string(code);
  const std::string datum = Tr(DatumOf(attribute).the);
  // A line of 0 or less drops "de la línea", so the placeholders shift down by one.
  std::string m =
      line > 0
          ? Format(Tr("{0} (elemento {1} de la línea {2}) le falta {3} "
                      "(atributo «{4}»); se deja en blanco. "),
                   {thing, element, std::to_string(line), datum, attribute})
          : Format(Tr("{0} (elemento {1}) le falta {2} (atributo «{3}»)"
                      "; se deja en blanco. "),
                   {thing, element, datum, attribute});
  // A code, or the course a subject belongs to, only GestIB can give: Horalia
  // links its tables by them. Names and abbreviations can also be typed in
  // Horalia after the export.
  if (attribute == "codi" || attribute == "curs") {
    m += Tr("Complete ese dato en GestIB y vuelva a exportar desde GestIB.");
  } else {
    m += Tr(
        "Complete ese dato en GestIB (y vuelva a exportar desde GestIB) o, si "
        "lo prefiere, en Horalia.");
  }
  return m;
}

std::string ElementWhere(const access::XmlElement& element,
                         bool starts_sentence) {
  const std::string name = element.Name();
  if (element.Line() > 0) {
    return text::Format(starts_sentence ? text::Tr("El elemento {0} de la "
                                                   "línea {1}")
                                        : text::Tr("elemento {0} de la "
                                                   "línea {1}"),
                        {name, std::to_string(element.Line())});
  }
  return text::Format(
      starts_sentence ? text::Tr("El elemento {0}") : text::Tr("elemento {0}"),
      {name});
}

WarningPlace PlaceOf(const access::XmlElement& element,
                     std::string_view attribute) {
  // Only the element name is converted from ANSI to UTF-8; the attribute is kept as given, along
  // with the element's line.
  return {text::AnsiToUtf8(element.Name()), std::string(attribute),
          element.Line()};
}

std::string ReadAttribute(const access::XmlElement& element,
                          std::string_view name, WarningLog* warnings) {
  bool present = false;
  bool lossy = false;
  // One call returns the value, whether the attribute is there, and whether its text lost
  // characters.
  std::string value = element.Attribute(name, &present, &lossy);
  if (!present) {
    // The element's own code names it, unless the code is what is missing.
    const std::string code =
        name == "codi" ? std::string() : element.Attribute("codi");
    // The value is returned in every case, so callers write it to the table even after this
    // warning.
    warnings->Report(
        WarningKind::kMissingAttribute, PlaceOf(element, name),
        MissingAttributeMessage(element.Name(), element.Line(), name, code));
  } else if (lossy) {
    warnings->Report(
        WarningKind::kLossyText, PlaceOf(element, name),
        text::Format(
            text::Tr(
                "El atributo «{0}» del {1}"
                " tiene caracteres que las tablas de Horalia no pueden guardar"
                "; se han cambiado por «?». Si el texto debe quedar exacto, "
                "corríjalo en Horalia."),
            {name, ElementWhere(element)}));
  }
  return value;
}

void WarnIfEmpty(const access::XmlElement& element, std::string_view name,
                 const std::string& value, WarningLog* warnings) {
  // The attribute is asked for again only to learn whether it is present. An absent attribute was
  // already reported by ReadAttribute, so this avoids a second warning for it.
  if (!value.empty()) return;
  bool present = false;
  (void)element.Attribute(name, &present);
  if (!present) return;
  // Named as staff know it: by its code, else by its description.
  using text::Format;
  using text::Tr;
  // GRUP elements are described by "nom", all others by "descripcio". For example, a MATERIA with
  // an empty codi and descripcio "Física" becomes "la materia «Física»".
  const Thing& thing = ThingOf(element.Name());
  std::string who = Tr(thing.the);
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
  // The consequence differs by attribute. Any attribute not named here gets the generic wording
  // built from DatumOf.
  if (name == "codi") {
    what = Format(
        Tr("no tiene código de GestIB: el horario que se devuelva a GestIB no "
           "podrá decir de qué {0} son sus clases, y la próxima exportación no "
           "sabrá que es el mismo elemento, así que no podrá conservarle la "
           "abreviatura."),
        {Tr(thing.bare)});
  } else if (name == "nom") {
    what = Tr(
        "no tiene nombre: en Horalia su abreviatura es solo el nivel y el "
        "curso, sin letra de grupo, y no se distingue de otro grupo sin nombre "
        "del mismo curso.");
  } else if (name == "curs") {
    what = Format(
        Tr("no dice a qué curso pertenece: no tendrá grupo, así que no entra "
           "en {0} ni en las líneas de asignaturas, y Horalia no la pondrá en "
           "el horario."),
        {access::matib::kTable.name});
  } else if (name == "curta") {
    what =
        Tr("no tiene abreviatura en GestIB, de la que sale la suya en Horalia: "
           "queda sin abreviatura propia (vacía o solo un número).");
  } else {
    // For example, an empty "descripcio" reads "no tiene descripción, de la que sale su
    // abreviatura en Horalia: …".
    what = Format(Tr("no tiene {0}, de la que sale su abreviatura en Horalia: "
                     "queda sin abreviatura propia (vacía o solo un número)."),
                  {Tr(DatumOf(name).bare)});
  }
  // Capitalized is needed because thing.the is lowercase and opens the sentence, giving for
  // example "La materia 123 (elemento MATERIA de la línea 5) no tiene abreviatura …".
  const std::string m = Format(
      Tr("{0} ({1}) {2} Complete {3} (atributo «{4}») en GestIB y vuelva a "
         "exportar."),
      {Capitalized(who), ElementWhere(element), what, Tr(DatumOf(name).the),
       name});
  warnings->Report(WarningKind::kOther, PlaceOf(element, name), m);
}

void WarnIfCut(const access::XmlElement& element, std::string_view attribute,
               std::string_view value, const access::WorkingTable& table,
               int position, WarningLog* warnings, std::string_view stored) {
  // The comparison counts bytes, which equals characters only for the single-byte text this
  // receives.
  const size_t width = static_cast<size_t>(table.Width(position));
  if (value.size() <= width) return;
  using text::Format;
  using text::Tr;
  // For example, "de la materia 123", or just "de la materia" when the element has no codi.
  std::string of_who = Tr(ThingOf(element.Name()).of_the);
  const std::string codi = element.Attribute("codi");
  if (!codi.empty()) of_who += " " + text::ShownText(codi);
  // Worked example: a 45-byte description in a 40-wide field gives lost = 5. TrN then picks the
  // plural text, which quotes the first 40 bytes unless the builder passed what it actually
  // stored.
  const size_t lost = value.size() - width;
  warnings->Report(
      WarningKind::kOther, PlaceOf(element, attribute),
      Format(text::TrN("{0} {1} ({2}, atributo «{3}») no cabe en el campo {4} "
                       "de la tabla {5}, de {6} caracteres: se ha guardado "
                       "«{7}» y se ha perdido un carácter. Si hace falta "
                       "entero, acórtelo en GestIB (o corríjalo en Horalia) de "
                       "forma que se entienda.",
                       "{0} {1} ({2}, atributo «{3}») no cabe en el campo {4} "
                       "de la tabla {5}, de {6} caracteres: se ha guardado "
                       "«{7}» y se han perdido {8} caracteres. Si hace falta "
                       "entero, acórtelo en GestIB (o corríjalo en Horalia) de "
                       "forma que se entienda.",
                       static_cast<unsigned long>(lost)),
             {Capitalized(Tr(DatumOf(attribute).the)), of_who,
              ElementWhere(element), attribute, table.fields[position].name,
              table.name, std::to_string(width),
              text::ShownText(stored.empty() ? value.substr(0, width) : stored),
              std::to_string(lost)}));
}

}  // namespace pontevia::exporter
