// The backend-neutral half of the selection: the paths as a tree of steps,
// the compact store of kept elements and values, reading a file through the
// caller's Env.
#include "xml/xml_selection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "files/env.h"
#include "text/ansi.h"
#include "xml/xml_encoding_mark.h"
#include "xml/xml_node_impl.h"

namespace pontevia::access {

// Paths that share leading steps share their steps, so the steps form a tree. For example,
// "/CENTRE/CURSOS/CURS" and "/CENTRE/CURSOS/CURS/GRUP" make four steps, and CURS and GRUP get
// by_path_ slots 0 and 1.
XmlSelection::XmlSelection(std::vector<std::string> paths,
                           std::vector<std::string> attributes)
    : attribute_names_(std::move(attributes)) {
  // An attribute's name is one 7-bit index in its element's run; the names
  // are the program's own few, so more is a programming error.
  if (attribute_names_.size() > kMaxAttributeNames) std::abort();
  for (const std::string& path : paths) {
    int32_t at = kTop;
    for (std::string_view name : XmlPathSteps(path)) {
      // Reusing the step that Descend finds is what merges a shared prefix into one branch instead
      // of repeating it.
      int32_t next = Descend(at, name);
      if (next == kNoStep) {
        steps_.push_back({std::string(name), text::Utf8ToAnsi(name), at, -1});
        next = static_cast<int32_t>(steps_.size() - 1);
      }
      at = next;
    }
    // A path with no steps leaves `at` at kTop and keeps nothing. A path given twice finds its
    // slot already set, so both share one list.
    if (at != kTop && steps_[static_cast<size_t>(at)].path < 0) {
      steps_[static_cast<size_t>(at)].path =
          static_cast<int32_t>(by_path_.size());
      by_path_.emplace_back();
    }
  }
  // The check runs after every path is merged, because only distinct steps count against the
  // 16-bit step field of Element.
  if (steps_.size() > 0xFFFF)
    std::abort();  // an element keeps its step in 16 bits
}

// kNoStep maps to kNoStep, so once an element falls outside every path, so do all its descendants.
// Roots are found from kTop because their parent field holds kTop.
int32_t XmlSelection::Descend(int32_t step, std::string_view name) const {
  if (step == kNoStep) return kNoStep;
  // A handful of steps: a scan beats any index.
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (steps_[i].parent == step && steps_[i].name == name)
      return static_cast<int32_t>(i);
  }
  return kNoStep;
}

// The steps come out in ascending index order, which is the order their paths first named them.
std::vector<int32_t> XmlSelection::ChildSteps(int32_t step) const {
  std::vector<int32_t> out;
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (steps_[i].parent == step) out.push_back(static_cast<int32_t>(i));
  }
  return out;
}

// This is a linear scan that returns the first equal name. A name not asked for gives -1, and
// Attribute then reports it missing.
int XmlSelection::AttributeIndex(std::string_view name) const {
  for (size_t i = 0; i < attribute_names_.size(); ++i) {
    if (attribute_names_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// The steps, the attribute names and the by_path_ slots stay, with each slot only emptied, so one
// selection can take read after read.
void XmlSelection::Clear() {
  root_name_.clear();
  elements_.clear();
  values_.Clear();
  open_run_ = 0;
  for (auto& kept : by_path_) kept.clear();
}

// `step` must pass Keeps, because its path indexes by_path_. Elements are appended in document
// order, so each path's list rises by index, and Children's search relies on this. Resetting
// open_run_ makes the next AddAttribute start a new run.
uint32_t XmlSelection::AddElement(int32_t step, int32_t parent, int line) {
  const auto index = static_cast<uint32_t>(elements_.size());
  elements_.push_back({parent, line, 0, static_cast<uint16_t>(step), 0});
  open_run_ = 0;
  by_path_[static_cast<size_t>(steps_[static_cast<size_t>(step)].path)]
      .push_back(index);
  return index;
}

// Requires an element already added. `attribute` stays below 0x80 (kMaxAttributeNames), so the
// lossy bit cannot collide with it. For example, attribute 3, lossy, 200 bytes encodes as 0x83,
// 0xC8, 0x01, then the value.
void XmlSelection::AddAttribute(int attribute, std::string_view value_ansi,
                                bool lossy) {
  piece_.clear();
  piece_.push_back(static_cast<char>(attribute | (lossy ? 0x80 : 0)));
  for (size_t size = value_ansi.size();; size >>= 7) {
    piece_.push_back(
        static_cast<char>((size & 0x7F) | (size > 0x7F ? 0x80 : 0)));
    if (size <= 0x7F) break;
  }
  piece_.append(value_ansi);
  Element& element = elements_.back();
  // The bytes already in this element's run are passed as open_run_, and the run's start comes
  // back from Extend.
  element.attributes = values_.Extend(element.attributes, open_run_, piece_);
  open_run_ += piece_.size();
  element.attribute_count++;
}

// A name that matches no step turns `at` into kNoStep, and it stays there. `at < 0` also catches
// an empty path, which leaves kTop.
const BlockList<uint32_t>* XmlSelection::KeptAt(std::string_view path) const {
  int32_t at = kTop;
  for (std::string_view name : XmlPathSteps(path)) at = Descend(at, name);
  if (at < 0 || !Keeps(at)) return nullptr;
  return &by_path_[static_cast<size_t>(steps_[static_cast<size_t>(at)].path)];
}

std::vector<XmlElement> XmlSelection::Select(std::string_view path) const {
  std::vector<XmlElement> out;
  const BlockList<uint32_t>* found = KeptAt(path);
  if (found == nullptr) return out;
  const BlockList<uint32_t>& kept = *found;
  out.reserve(kept.size());
  // Each XmlElement is only a pointer and an index into this selection.
  for (size_t i = 0; i < kept.size(); ++i) out.emplace_back(this, kept[i]);
  return out;
}

Status XmlSelection::Read(Env* env, const std::string& path,
                          XmlSelection* selection, std::string* encoding_note) {
  // The selection is emptied first, so a failed read never leaves an earlier file's elements
  // behind.
  selection->Clear();
  encoding_note->clear();
  std::string bytes;
  PONTEVIA_RETURN_IF_ERROR(
      env->ReadFile(path, &bytes));  // kNotFound names the file
  PONTEVIA_RETURN_IF_ERROR(ReconcileUtf8Mark(path, &bytes, encoding_note));
  return SelectXmlBytes(bytes, path, selection);  // leaves it empty on failure
}

const std::string& XmlElement::Name() const {
  return selection_->steps_[selection_->elements_[index_].step].name_ansi;
}

int XmlElement::Line() const { return selection_->elements_[index_].line; }

// The loop decodes the layout that AddAttribute wrote. For example, size groups 0xC8 0x01 give
// 0x48 | 1<<7 = 200. A name that is not kept gives -1 and skips the loop. `*lossy` is only ever
// set to true, so the caller initialises it.
std::string XmlElement::Attribute(std::string_view name, bool* present,
                                  bool* lossy) const {
  const int wanted = selection_->AttributeIndex(name);
  const auto& element = selection_->elements_[index_];
  const char* at = element.attribute_count > 0
                       ? selection_->values_.Data(element.attributes)
                       : nullptr;
  for (uint32_t i = 0; wanted >= 0 && i < element.attribute_count; ++i) {
    const auto head = static_cast<unsigned char>(*at++);
    size_t size = 0;
    for (int shift = 0;; shift += 7) {
      const auto group = static_cast<unsigned char>(*at++);
      size |= static_cast<size_t>(group & 0x7F) << shift;
      if ((group & 0x80) == 0) break;
    }
    if ((head & 0x7F) == wanted) {
      if (present != nullptr) *present = true;
      if (lossy != nullptr && (head & 0x80) != 0) *lossy = true;
      return std::string(at, size);
    }
    at += size;
  }
  if (present != nullptr) *present = false;
  return std::string();
}

XmlElement XmlElement::Parent() const {
  const int32_t parent = selection_->elements_[index_].parent;
  // A parent of -1 marks an element with no kept ancestor, and it becomes the empty XmlElement.
  return parent < 0 ? XmlElement()
                    : XmlElement(selection_, static_cast<uint32_t>(parent));
}

std::vector<XmlElement> XmlElement::Children(std::string_view name) const {
  std::vector<XmlElement> out;
  const auto& element = selection_->elements_[index_];
  // The steps' 1252 names are compared, so no name is converted per call.
  const auto& steps = selection_->steps_;
  int32_t step = XmlSelection::kNoStep;
  // This finds the child step of this element's step whose 1252 name matches. If none matches,
  // step stays kNoStep, and Keeps rejects it below.
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].parent == element.step && steps[i].name_ansi == name) {
      step = static_cast<int32_t>(i);
      break;
    }
  }
  if (!selection_->Keeps(step)) return out;
  // Children are kept in document order after their parent, so those of one
  // parent stand together in their path's list.
  const auto& kept = selection_->by_path_[static_cast<size_t>(
      steps[static_cast<size_t>(step)].path)];
  const auto parent_of = [this, &kept](size_t i) {
    return selection_->elements_[kept[i]].parent;
  };
  const auto self = static_cast<int32_t>(index_);
  // This is a lower bound on parent index. Elements of one path sit at one depth and cannot nest,
  // so their children's parent indices never fall along the list. For example, with parents
  // [2,2,5,5,5,9] and self 5, first is 2 and the scan takes entries 2 to 4.
  size_t first = 0;
  for (size_t count = kept.size(); count > 0;) {
    const size_t half = count / 2;
    if (parent_of(first + half) < self) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  for (size_t i = first; i < kept.size() && parent_of(i) == self; ++i)
    out.emplace_back(selection_, kept[i]);
  return out;
}

}  // namespace pontevia::access
