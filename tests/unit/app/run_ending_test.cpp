// The box before "Proceso finalizado": shown only when there is something to
// tell, offering the report (Yes/No) only to the person who started the run,
// never in a run Horalia commanded, and never a report that was not written.
#include "app/run_ending.h"

#include <gtest/gtest.h>

namespace pontevia::app {
namespace {

TEST(RunEnding, OffersTheReportOnlyWhenThereIsSomethingToTellAndSomeoneToAsk) {
  const std::vector<std::string> kWarning = {
      "Al aula A1 le falta la descripción."};
  const struct {
    const char* why;
    std::vector<std::string> warnings;
    bool review;
    const char* report;
    bool commanded;
    bool show, ask;
  } kCases[] = {
      {"nothing to tell", {}, false, "/h/Informe.html", false, false, false},
      {"warnings", kWarning, false, "/h/Informe.html", false, true, true},
      {"only things to review", {}, true, "/h/Informe.html", false, true, true},
      {"commanded by Horalia: tell, never open", kWarning, true,
       "/h/Informe.html", true, true, false},
      {"commanded, nothing but things to review: no box",
       {},
       true,
       "/h/Informe.html",
       true,
       false,
       false},
      {"report not written: nothing to open", kWarning, true, "", false, true,
       false},
      {"things to review but no report to show them",
       {},
       true,
       "",
       false,
       false,
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const EndingBox box = EndingBoxFor(
        {"La exportación", c.warnings, c.review, c.report, c.commanded});
    EXPECT_EQ(box.show, c.show);
    EXPECT_EQ(box.ask_open, c.ask);
    if (!box.show) continue;
    EXPECT_EQ(box.text.find("Proceso finalizado"), std::string::npos);
    EXPECT_EQ(box.text.find("¿Quiere abrir el informe?") != std::string::npos,
              c.ask);
    EXPECT_EQ(box.text.find("El informe") != std::string::npos,
              *c.report != '\0');
    for (const std::string& w : c.warnings)
      EXPECT_NE(box.text.find(w), std::string::npos);
  }
}

TEST(RunEnding, TheBoxCutsTheWarningsButSaysHowManyMore) {
  std::vector<std::string> warnings;
  for (int i = 0; i < 40; ++i)
    warnings.push_back("aviso " + std::to_string(i) + ".");
  const EndingBox box =
      EndingBoxFor({"La importación", warnings, false, "/s/Informe.html", false,
                    "SolucioHorari.xml tiene 3 sesiones: puede llevarlo "
                    "a GestIB."});
  // The report's verdict comes first, as the page and the command line say it.
  EXPECT_EQ(box.text.find("SolucioHorari.xml tiene 3 sesiones: puede llevarlo "
                          "a GestIB.\n\nLa importación ha terminado"),
            0u);
  EXPECT_NE(box.text.find("aviso 14."), std::string::npos);
  EXPECT_EQ(box.text.find("aviso 15."), std::string::npos);
  EXPECT_NE(box.text.find("... y 25 avisos más."), std::string::npos);
  EXPECT_NE(box.text.find(
                "El informe, con todos los avisos, está en:\n/s/Informe.html"),
            std::string::npos);
}

// The box is read whole in the run's language: one warning more is said in
// the singular, and no Spanish piece is left in a Catalan box.
TEST(RunEnding, TheBoxSpeaksTheRunsLanguage) {
  std::vector<std::string> warnings(kMaxWarningsShown + 1, "x.");
  const struct {
    text::Language language;
    const char* run;
    std::vector<const char*> parts;
  } kCases[] = {
      {text::Language::kSpanish,
       "La exportación",
       {"La exportación ha terminado con estos avisos:\n\n- x.",
        "\n\n... y 1 aviso más.",
        "\n\nEl informe, con todos los avisos, está en:\n/h/Informe.html",
        "\n\n¿Quiere abrir el informe?"}},
      {text::Language::kCatalan,
       "L'exportació",
       {"L'exportació ha acabat amb aquests avisos:\n\n- x.",
        "\n\n... i 1 avís més.",
        "\n\nL'informe, amb tots els avisos, és a:\n/h/Informe.html",
        "\n\nVoleu obrir l'informe?"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(text::LanguageCode(c.language));
    text::SetLanguage(c.language);
    const EndingBox box =
        EndingBoxFor({c.run, warnings, false, "/h/Informe.html", false});
    text::SetLanguage(text::Language::kSpanish);
    for (const char* part : c.parts)
      EXPECT_NE(box.text.find(part), std::string::npos) << box.text;
  }
}

}  // namespace
}  // namespace pontevia::app
