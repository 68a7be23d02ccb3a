// What the export keeps of a source document, read once as a stream: the
// root's name and the elements at a few absolute paths, each with its source
// line and a few named attributes, and nothing else. GestIB's file carries
// much the export never looks at; keeping only this lets a school's file be
// read at the cost of walking its bytes, in a fraction of a tree's memory.
//
// The texts follow the same rules as XmlNode's (xml_document.h): attribute
// values trimmed of leading and trailing codes up to 32 and converted to
// Windows-1252, with characters 1252 lacks as '?' and reported. Loading
// keeps the XML document's contract: encodings and marks, faults with their
// line and column, declarations of entities or attribute defaults refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/block_list.h"
#include "base/status.h"
#include "base/text_arena.h"

namespace pontevia::access {

class Env;
class XmlSelection;

// One kept element, a view into its selection (which must outlive it).
class XmlElement {
 public:
  XmlElement() = default;  // stands for no element; only assigned over
  XmlElement(const XmlSelection* selection, uint32_t index)
      : selection_(selection), index_(index) {}

  // The last step of the path it was selected by, in 1252.
  const std::string& Name() const;
  // Line of the element's start tag; 0 when the engine gives none.
  int Line() const;
  // As XmlNode::Attribute. Only the attribute names the selection was asked
  // to keep can be present; any other reads as missing.
  std::string Attribute(std::string_view name, bool* present = nullptr,
                        bool* lossy = nullptr) const;
  // Its kept children named `name`, in document order: the selection must
  // have been asked for this element's path followed by `name`.
  std::vector<XmlElement> Children(std::string_view name) const;
  // Its nearest kept ancestor (a group's course); no element at the top.
  XmlElement Parent() const;
  const XmlSelection* selection() const { return selection_; }
  uint32_t index() const { return index_; }

 private:
  const XmlSelection* selection_ = nullptr;
  uint32_t index_ = 0;
};

class XmlSelection {
 public:
  // Elements at each of `paths` (absolute: "/CENTRE/CURSOS/CURS"; a path
  // with a child step, ".../CURS/GRUP", keeps each course's groups), and of
  // their attributes only those named in `attributes`.
  XmlSelection(std::vector<std::string> paths,
               std::vector<std::string> attributes);

  // Reads the file through `env` into `*selection`, which is emptied first.
  // Fails as XmlDocument::Load does (kNotFound, kIoError, kBadInput with the
  // file, line and column); *encoding_note as there.
  static Status Read(Env* env, const std::string& path, XmlSelection* selection,
                     std::string* encoding_note);

  // The document element's name in 1252 (empty before a read).
  const std::string& RootName() const { return root_name_; }
  // The elements kept at `path`, one of the paths asked for, in document
  // order; any other path selects nothing.
  std::vector<XmlElement> Select(std::string_view path) const;

  // --- Filled by the XML backends, in document order ------------------------
  // The paths' steps as a tree. A backend walks the document keeping, per
  // open element, the step it stands on (kNoStep once outside every path),
  // and asks Descend for each element it opens: from kTop for the root.
  static constexpr int32_t kNoStep = -1;
  static constexpr int32_t kTop = -2;
  int32_t Descend(int32_t step, std::string_view name) const;  // name in UTF-8
  // The steps one below `step` (kTop: the roots), and a step's name in 1252.
  std::vector<int32_t> ChildSteps(int32_t step) const;
  const std::string& StepName(int32_t step) const {
    return steps_[static_cast<size_t>(step)].name_ansi;
  }
  // True when elements at `step` are kept.
  bool Keeps(int32_t step) const {
    return step >= 0 && steps_[static_cast<size_t>(step)].path >= 0;
  }
  // The index of the attribute name kept, or -1.
  int AttributeIndex(std::string_view name) const;
  const std::vector<std::string>& AttributeNames() const {
    return attribute_names_;
  }
  void Clear();
  void SetRootName(std::string name_ansi) { root_name_ = std::move(name_ansi); }
  // Starts a kept element at `step`; `parent` is the nearest kept ancestor's
  // index or -1. Returns the new element's index.
  uint32_t AddElement(int32_t step, int32_t parent, int line);
  // Adds an attribute (value already trimmed and in 1252) to the element
  // added last.
  void AddAttribute(int attribute, std::string_view value_ansi, bool lossy);

 private:
  friend class XmlElement;
  // The kept elements at `path`, or null when it is not one asked for.
  const BlockList<uint32_t>* KeptAt(std::string_view path) const;
  struct Step {
    std::string name;  // UTF-8, as the document spells it
    std::string name_ansi;
    int32_t parent;
    int32_t path;  // index into by_path_, or -1 when not kept
  };
  // 16 bytes: a large school keeps tens of thousands. Its attributes are
  // one run in values_, each a byte with the name's index (and 0x80 when
  // lossy), the value's size as 7-bit groups, low first, and the value: no
  // record per attribute, as hundreds of thousands of them would cost more
  // than their values.
  struct Element {
    int32_t parent;
    int32_t line;
    uint32_t attributes;  // where the run starts in values_
    uint16_t step;
    uint8_t attribute_count;
  };
  static constexpr size_t kMaxAttributeNames = 0x7F;

  std::vector<Step> steps_;
  std::vector<std::string> attribute_names_;
  std::string root_name_;
  BlockList<Element> elements_;
  TextArena values_;  // every element's run of attributes, one after another
  std::vector<BlockList<uint32_t>>
      by_path_;          // kept elements per path, in order
  size_t open_run_ = 0;  // bytes in the run of the element added last
  std::string piece_;    // one attribute as it goes into the run
};

// Parses a document held in memory into `selection`; `file_name` only names
// it in messages. Implemented by the backend (streaming where it can); Read
// reads the file and calls this, and the fuzz target calls it directly.
Status SelectXmlBytes(std::string_view bytes, const std::string& file_name,
                      XmlSelection* selection);

}  // namespace pontevia::access
