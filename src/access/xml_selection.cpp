// The backend-neutral half of the selection: the paths as a tree of steps,
// the compact store of kept elements and values, reading a file through the
// caller's Env.
#include "access/xml_selection.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "access/env.h"
#include "access/xml_encoding_mark.h"
#include "access/xml_node_impl.h"
#include "text/ansi.h"

namespace pontevia::access {

// Builds a tree of name steps from the selection's paths, where paths that begin with the same
// names share those steps, and gives each path's last step its own list in by_path_. AddElement
// and AddAttribute fill flat arrays in document order. Each element holds its step, its parent
// element's index, its line and a run of attributes. Select and KeptAt walk the same tree to find
// a path's list. XmlElement is just an index into these arrays. Read clears the selection, reads
// the bytes through Env, reconciles the UTF-8 mark and then parses.
XmlSelection::XmlSelection(std::vector<std::string> paths, std::vector<std::string> attributes)
    : attribute_names_(std::move(attributes)) {
  for (const std::string& path : paths) {
    int32_t at = kTop;
    for (std::string_view name : XmlPathSteps(path)) {
      int32_t next = Descend(at, name);
      if (next == kNoStep) {
        steps_.push_back({std::string(name), text::Utf8ToAnsi(name), at, -1});
        next = static_cast<int32_t>(steps_.size() - 1);
      }
      at = next;
    }
    // Only a path's last step gets a list. A repeated path keeps the index it was first given, and
    // a path with no names leaves at on kTop and gets none.
    if (at != kTop && steps_[static_cast<size_t>(at)].path < 0) {
      steps_[static_cast<size_t>(at)].path = static_cast<int32_t>(by_path_.size());
      by_path_.emplace_back();
    }
  }
}

int32_t XmlSelection::Descend(int32_t step, std::string_view name) const {
  // kNoStep passes through unchanged, so once a name is missing in KeptAt's walk, the remaining
  // names cannot lead back into the tree.
  if (step == kNoStep) return kNoStep;
  // A handful of steps: a scan beats any index.
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (steps_[i].parent == step && steps_[i].name == name) return static_cast<int32_t>(i);
  }
  return kNoStep;
}

std::vector<int32_t> XmlSelection::ChildSteps(int32_t step) const {
  std::vector<int32_t> out;
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (steps_[i].parent == step) out.push_back(static_cast<int32_t>(i));
  }
  return out;
}

int XmlSelection::AttributeIndex(std::string_view name) const {
  for (size_t i = 0; i < attribute_names_.size(); ++i) {
    if (attribute_names_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

void XmlSelection::Clear() {
  root_name_.clear();
  elements_.clear();
  attributes_.clear();
  values_.Clear();
  // The lists are emptied but not removed, because each step's path index is fixed by the
  // constructor.
  for (auto& kept : by_path_) kept.clear();
}

uint32_t XmlSelection::AddElement(int32_t step, int32_t parent, int line) {
  const auto index = static_cast<uint32_t>(elements_.size());
  elements_.push_back({step, parent, line, static_cast<uint32_t>(attributes_.size()), 0});
  // step must be the last step of a selected path, the only kind that owns a list.
  by_path_[static_cast<size_t>(steps_[static_cast<size_t>(step)].path)].push_back(index);
  return index;
}

void XmlSelection::AddAttribute(int attribute, std::string_view value_ansi, bool lossy) {
  // Must follow the AddElement of the element it belongs to: the count goes to the last element,
  // whose first_attribute was set to attributes_.size() when it was added.
  elements_.back().attribute_count++;
  attributes_.push_back({values_.Store(value_ansi), static_cast<uint32_t>(value_ansi.size()),
                         static_cast<uint16_t>(attribute), lossy});
}

const std::vector<uint32_t>* XmlSelection::KeptAt(std::string_view path) const {
  int32_t at = kTop;
  for (std::string_view name : XmlPathSteps(path)) at = Descend(at, name);
  // A negative at means a name was not found. That, or a step Keeps refuses, gives nullptr.
  if (at < 0 || !Keeps(at)) return nullptr;
  return &by_path_[static_cast<size_t>(steps_[static_cast<size_t>(at)].path)];
}

std::vector<XmlElement> XmlSelection::Select(std::string_view path) const {
  std::vector<XmlElement> out;
  const std::vector<uint32_t>* found = KeptAt(path);
  if (found == nullptr) return out;
  const std::vector<uint32_t>& kept = *found;
  out.reserve(kept.size());
  for (uint32_t index : kept) out.emplace_back(this, index);
  return out;
}

Status XmlSelection::Read(Env* env, const std::string& path, XmlSelection* selection,
                          std::string* encoding_note) {
  // Both outputs are reset first, so a failed read never leaves an earlier file's elements or note
  // behind.
  selection->Clear();
  encoding_note->clear();
  std::string bytes;
  PONTEVIA_RETURN_IF_ERROR(env->ReadFile(path, &bytes));  // kNotFound names the file
  PONTEVIA_RETURN_IF_ERROR(ReconcileUtf8Mark(path, &bytes, encoding_note));
  return SelectXmlBytes(bytes, path, selection);  // leaves it empty on failure
}

const std::string& XmlElement::Name() const {
  const auto& element = selection_->elements_[index_];
  return selection_->steps_[static_cast<size_t>(element.step)].name_ansi;
}

int XmlElement::Line() const { return selection_->elements_[index_].line; }

std::string XmlElement::Attribute(std::string_view name, bool* present, bool* lossy) const {
  const int wanted = selection_->AttributeIndex(name);
  const auto& element = selection_->elements_[index_];
  // A name that was not asked for at construction gives wanted -1, so the loop is skipped and the
  // attribute is reported as absent.
  for (uint32_t i = 0; wanted >= 0 && i < element.attribute_count; ++i) {
    const auto& attr = selection_->attributes_[element.first_attribute + i];
    if (attr.name != wanted) continue;
    if (present != nullptr) *present = true;
    // lossy is only ever set, never cleared, so the caller starts it false and it can gather over
    // several calls.
    if (lossy != nullptr && attr.lossy) *lossy = true;
    return std::string(selection_->Value(attr));
  }
  if (present != nullptr) *present = false;
  return std::string();
}

XmlElement XmlElement::Parent() const {
  const int32_t parent = selection_->elements_[index_].parent;
  return parent < 0 ? XmlElement() : XmlElement(selection_, static_cast<uint32_t>(parent));
}

std::vector<XmlElement> XmlElement::Children(std::string_view name) const {
  std::vector<XmlElement> out;
  const auto& element = selection_->elements_[index_];
  // The steps' 1252 names are compared, so no name is converted per call.
  const auto& steps = selection_->steps_;
  int32_t step = XmlSelection::kNoStep;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].parent == element.step && steps[i].name_ansi == name) {
      step = static_cast<int32_t>(i);
      break;
    }
  }
  // When no child step has this name, step stays kNoStep, and Keeps decides that case.
  if (!selection_->Keeps(step)) return out;
  // Children are kept in document order after their parent, so those of one
  // parent stand together in their path's list.
  const auto& kept = selection_->by_path_[static_cast<size_t>(steps[static_cast<size_t>(step)].path)];
  const auto parent_of = [this](uint32_t index) { return selection_->elements_[index].parent; };
  // The parent indexes in a path's list never decrease. With list [3,5,9,12], parents [1,1,4,4]
  // and index_ 4, partition_point stops at 9, and the loop below takes 9 and 12.
  auto first = std::partition_point(kept.begin(), kept.end(), [&](uint32_t i) {
    return parent_of(i) < static_cast<int32_t>(index_);
  });
  for (auto it = first; it != kept.end() && parent_of(*it) == static_cast<int32_t>(index_); ++it) {
    out.emplace_back(selection_, *it);
  }
  return out;
}

}  // namespace pontevia::access
