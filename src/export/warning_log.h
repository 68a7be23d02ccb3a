// The warnings of one export: problems in the source document that do not
// stop the run (a missing attribute, a character the tables cannot hold).
// Every one is kept for the summary and the count. A document with the same
// fault on thousands of elements would bury the user, so only the first few
// of each kind are told at once; the rest are told as a count.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "facts/export_summary.h"  // Warning, WarningKind, WarningPlace

namespace pontevia::exporter {

class UserInteraction;

class WarningLog {
 public:
  // `ui` may be null (nobody is told at once); it must outlive this log.
  explicit WarningLog(UserInteraction* ui) : ui_(ui) {}
  WarningLog(const WarningLog&) = delete;
  WarningLog& operator=(const WarningLog&) = delete;

  // `message` is a complete Spanish sentence, UTF-8.
  void Report(WarningKind kind, const std::string& message);
  void Report(WarningKind kind, const WarningPlace& place,
              const std::string& message);
  // Kept like a reported one, but the user has been told already.
  void Keep(WarningKind kind, const std::string& message);

  // Tells one line per kind that had more warnings than were told in full.
  // Call once, at the end of the run.
  void Finish();

  // Every warning reported, told or not, with the element, attribute and
  // line each points at; messages() is their texts alone.
  const std::vector<Warning>& all() const { return all_; }
  std::vector<std::string> messages() const;
  // Hands all() over, leaving the log empty: a run that ends passes its
  // warnings on rather than copying them.
  std::vector<Warning> TakeAll() { return std::move(all_); }

  static constexpr int kFullPerKind = 20;

 private:
  UserInteraction* ui_;
  std::vector<Warning> all_;
  std::map<WarningKind, int64_t> counts_;
};

}  // namespace pontevia::exporter
