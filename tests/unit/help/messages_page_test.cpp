// The help's page of messages explains every message staff can meet. Each
// row names a message by a fragment of its text and the source file that
// says it: the fragment must still be in that file (so a reworded message
// cannot leave the page behind unnoticed) and on the page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace pontevia {
namespace {

// Reads a file by its path relative to PONTEVIA_SOURCE_DIR; a file that cannot be opened gives an
// empty string, which the callers' ASSERT_FALSE checks catch.
std::string ReadSource(const std::string& relative) {
  // Binary mode keeps the bytes as stored, so accented fragments are compared byte for byte with
  // the source and page text.
  std::ifstream in(std::string(PONTEVIA_SOURCE_DIR) + "/" + relative,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The page's text as a reader sees it: tags dropped, runs of blanks and line
// ends as one blank.
std::string PageText(const std::string& html) {
  // Tags are dropped without putting a blank in their place, so "a<b>b</b>" reads "ab". Entities
  // are not decoded, so a fragment matches only where the page spells its characters the same way.
  std::string text;
  // The flag is set before the keep check and cleared after it, so neither '<' nor '>' reaches the
  // text.
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') in_tag = true;
    if (!in_tag) {
      // Only space, line end, carriage return and tab count as blanks; any other character,
      // non-breaking space included, is kept.
      const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
      // A blank is added only after some text and never after another blank. So "<p>\r\n  No
      // existe</p>" gives "No existe", with no leading blank.
      if (!blank)
        text.push_back(c);
      else if (!text.empty() && text.back() != ' ')
        text.push_back(' ');
    }
    if (c == '>') in_tag = false;
  }
  return text;
}

// One row of the table: the path of a source file, relative to PONTEVIA_SOURCE_DIR, and a piece of
// one message it says.
struct Message {
  const char* source;
  // Leading and trailing blanks are part of the fragment. Since PageText turns a run of blanks
  // into one, a single blank here also matches a line break on the page.
  const char* fragment;
};

// A fragment may appear in more than one row, once for each file that says it; each row checks
// only its own file. The grouping comments follow the help's sections, and the test does not check
// order.
const Message kMessages[] = {
    // the window's own
    {"src/app/main_form.cpp", "No existe archivo"},
    {"src/dialogs/courses_dialog.cpp", "¡Atención! Falta algún Dato"},
    {"src/app/main_form.cpp", "Proceso finalizado"},
    {"src/app/run_ending.h", " ha terminado con estos avisos"},
    {"src/app/run_ending.h",
     " ha terminado sin avisos, pero su informe señala cosas que conviene"},
    {"src/app/main_form.cpp",
     "No se ha podido abrir el informe en el navegador"},
    {"src/app/gui_interaction.cpp", "¿Conservar las líneas?"},
    {"src/win/language.cpp",
     "No se ha podido guardar el idioma elegido en el registro de Windows"},
    // the source document
    {"src/xml/xml_document.cpp", "no es un documento XML bien formado"},
    {"src/export/export_run.cpp",
     "no es una exportación de datos de un centro de GestIB"},
    {"src/xml/xml_document.cpp",
     "declara entidades o valores de atributos en su DTD"},
    {"src/export/export_run.cpp",
     " no tiene ninguna materia, ningún profesor, ningún aula ni"},
    {"src/xml/xml_libxml2.cpp", "es demasiado grande para leerlo"},
    {"src/xml/xml_msxml_win.cpp",
     "No se encuentra el componente XML de Windows (Microsoft.XMLDOM"},
    // export
    {"src/export/export_run.cpp",
     "No existe la carpeta de trabajo de Horalia «"},
    {"src/workdir/table_commit.cpp",
     "Horalia (u otro programa) tiene abierta la tabla "},
    {"src/workdir/working_folder.cpp",
     "Otra exportación o importación está usando la carpeta de trabajo"},
    {"src/workdir/table_commit.cpp",
     "No se pudo hacer la copia de seguridad de las tablas actuales"},
    {"src/workdir/table_commit.cpp",
     "Una exportación anterior se interrumpió mientras cambiaba las tablas"},
    {"src/workdir/table_commit.cpp",
     " que debería dejar solo una exportación interrumpida"},
    {"src/workdir/table_commit.cpp",
     "no se puede ni volver a las tablas anteriores ni terminar de "},
    {"src/export/course_levels.cpp", " ya no está en la tabla "},
    {"src/app/main_form.cpp", "No queda memoria para terminar la exportación"},
    // import
    {"src/import/import_run.cpp",
     "No existe la carpeta de trabajo de Horalia «"},
    {"src/import/import_run.cpp", "No se encuentra la tabla "},
    {"src/import/import_run.cpp", " no tiene el campo "},
    {"src/import/import_run.cpp", " no contiene un número válido"},
    {"src/dbase/dbf_shape.cpp", " no contiene un número válido"},
    {"src/import/import_run.cpp",
     "Horalia todavía no ha rellenado el marco de días y horas"},
    {"src/import/import_run.cpp",
     " tiene su día y hora en el marco de días y horas"},
    {"src/import/import_run.cpp",
     "Otra importación está escribiendo SolucioHorari.xml en la carpeta"},
    {"src/import/import_run.cpp", " no tiene ninguna clase"},
    {"src/import/import_run.cpp", " no tienen su día y hora en "},
    {"src/report/import_report.cpp",
     "El horario se ha escrito, pero no el informe"},
    {"src/import/import_run.cpp",
     "SolucioHorari.xml está escrito, pero el sistema no ha confirmado"},
    {"src/app/main_form.cpp", "No queda memoria para terminar la importación"},
    // restoring a backup
    {"src/workdir/restore.cpp", "No hay ninguna copia «"},
    {"src/workdir/restore.cpp", "No se puede restaurar la copia "},
    {"src/workdir/restore.cpp",
     " Cierre Horalia y vuelva a restaurar la copia."},
    // tables and files
    {"src/files/env_messages.cpp",
     "Horalia u otro programa tiene abierto el archivo "},
    {"src/dbase/dbf_reader.cpp",
     "» no es una tabla dBase válida o está dañado"},
    {"src/dbase/dbf_shape.cpp", " se ha acortado mientras se leía"},
    {"src/files/env_messages.cpp", "No se puede leer el archivo "},
    {"src/files/env_messages.cpp", "No se puede leer la carpeta "},
    {"src/files/env_messages.cpp",
     " es un enlace a otro archivo, no un archivo"},
    {"src/dbase/table_reader.cpp", " y se han dejado fuera los "},
    {"src/dbase/table_reader.cpp", " registros dañados (los "},
    {"src/dbase/dbf_shape.cpp", " registros no hay ninguno válido"},
    {"src/files/env_messages.cpp", "No se puede crear el archivo "},
    {"src/files/env_messages.cpp", "No se puede escribir el archivo "},
    {"src/files/env.cpp", "No se puede guardar «"},
    {"src/files/env_messages.cpp", "No se puede crear la carpeta "},
    {"src/files/env_messages.cpp", "No se puede borrar "},
    // start, outcome and help
    {"src/app/run_mode.h", "' no es un valor entero válido"},
    {"src/app/outcome_report.cpp", "No se puede escribir el resultado en «"},
    {"src/win/help.cpp", "No se encuentra el archivo de ayuda «"},
    {"src/win/help.cpp", "falta el visor de ayuda HTML de Windows"},
    {"src/win/help.cpp", "El visor de ayuda no pudo abrir «"},
    {"src/app/main_win.cpp", "Pontevia ha encontrado un error interno"},
    // warnings of the export
    {"src/export/source_attributes.cpp", ") le falta "},
    {"src/export/source_attributes.cpp",
     " tiene caracteres que las tablas de Horalia no pueden guardar"},
    {"src/export/code_checker.cpp", " repite el código "},
    {"src/export/code_checker.cpp", ", de más de "},
    {"src/export/groups_table.cpp", " tiene 3 caracteres"},
    {"src/export/groups_table.cpp", " tendrían la misma abreviatura"},
    {"src/export/warning_log.cpp", ", parecidos a los anteriores"},
    {"src/export/export_run.cpp",
     " en este archivo de GestIB: más de la mitad"},
    {"src/cli/export_command.cpp", " tenía de la exportación anterior"},
};

TEST(MessagesPage, ExplainsEveryMessageStaffCanMeet) {
  // The page is flattened once; every row searches the same text.
  const std::string page = PageText(ReadSource("help/mensajes.htm"));
  // An empty page means it could not be read, and stopping here avoids a failure for every row.
  ASSERT_FALSE(page.empty()) << "help/mensajes.htm";
  for (const Message& m : kMessages) {
    SCOPED_TRACE(std::string(m.source) + ": " + m.fragment);
    // Each source is read again for each of its rows; a wrong or moved path gives an empty string
    // and stops the test here.
    const std::string source = ReadSource(m.source);
    ASSERT_FALSE(source.empty());
    // The search runs on the raw file, so the fragment must lie in one string literal as written.
    // A message built from pieces, or split across literals, is not found.
    EXPECT_NE(source.find(m.fragment), std::string::npos)
        << "the message is no longer said so";
    // Searched in the reader's text, so markup inside the fragment on the page does not hide it,
    // but a line break inside a word does.
    EXPECT_NE(page.find(m.fragment), std::string::npos)
        << "the help does not explain it";
  }
}

}  // namespace
}  // namespace pontevia
