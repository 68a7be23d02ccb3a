// The whole export on arbitrary bytes as the GestIB file: load, every table
// builder, the level and course dialog (played: every course gets a level
// and a course), the assignment lines, the backup and the moves into place,
// in a working folder on a memory file system (/dev/shm) that keeps the
// previous input's tables, so replacing and backing up run too. Any outcome
// but a crash, a hang or a sanitizer report is fine; a failed run must leave
// the folder as it was, which the tests check elsewhere.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "export/course_levels.h"
#include "export/export_run.h"
#include "export/user_interaction.h"
#include "files/env.h"
#include "report/export_report.h"

namespace {

using namespace pontevia;

class PlayedUser : public exporter::UserInteraction {
 public:
  Status ShowCoursesDialog(
      access::Env* env, const std::string& folder, bool /*force_exit_offered*/,
      exporter::CoursesDialogOutcome* /*outcome*/) override {
    std::vector<exporter::CourseRow> rows;
    PONTEVIA_RETURN_IF_ERROR(exporter::ReadCourses(env, folder, &rows));
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i].nivel = "N" + std::to_string(i % 7);
      rows[i].curso = std::to_string(i % 4 + 1);
    }
    return exporter::WriteCourseLevels(env, folder, rows);
  }
  bool KeepAssignmentLines(int64_t) override { return false; }
  bool ConfirmAssignmentLines() override { return true; }
  void Warn(const std::string&) override {}
};

std::string Scratch() {
  static const std::string dir = [] {
    std::string d = "/dev/shm/pontevia-export-fuzz-" + std::to_string(getpid());
    access::Env* env = access::Env::Default();
    (void)env->RemoveDirectoryTree(d);
    (void)env->CreateDirectories(d + "/htemp");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = Scratch();
  const std::string source = dir + "/centre.xml";
  {
    std::ofstream out(source, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data),
              static_cast<std::streamsize>(size));
  }
  PlayedUser user;
  exporter::ExportSummary summary;
  (void)exporter::RunExport(
      access::Env::Default(),
      exporter::ExportRequest{
          source, dir + "/htemp", false, {}, report::WriteExportReport},
      &user, &summary);
  return 0;
}
