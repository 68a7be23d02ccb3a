// Walks a tag of a production index with our reader and prints it in the
// form of tdbf_dump.pas: "<n> <record number> <key as hex, without trailing
// blanks>". The interop test runs it on an index TDbf has added keys to.
//
//   mdx_dump FILE.MDX TAG
//   mdx_dump FILE.MDX TAG --shape
//       prints the tree's shape instead: "DEPTH d", "LEAVES l", "INTERIOR i",
//       "FULLEST_LEAF k", "FULLEST_INTERIOR k" (the most keys one block of
//       that kind holds) and "MAXKEYS m" (the tag header's most keys in a
//       block), one a line.
//   mdx_dump FILE.MDX TAG --seek HEXKEY...
//       searches each key from the root as an index user does and prints
//       "SEEK <hexkey> <record number>" for the first entry with that key, or
//       "SEEK <hexkey> NONE".
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "files/env.h"
#include "support/mdx_reader.h"

namespace {

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pontevia::access;
  const bool shape = argc == 4 && std::string(argv[3]) == "--shape";
  const bool seek = argc >= 4 && std::string(argv[3]) == "--seek";
  if (argc != 3 && !shape && !seek) {
    std::cerr << "uso: mdx_dump ARCHIVO.MDX ETIQUETA [--shape | --seek "
                 "CLAVEHEX...]\n";
    return 2;
  }
  std::unique_ptr<MdxReader> reader;
  std::vector<MdxEntry> entries;
  pontevia::Status s = MdxReader::Open(Env::Default(), argv[1], &reader);
  if (s.ok() && shape) {
    pontevia::Result<MdxTagShape> got = reader->TagShape(argv[2]);
    if (got.ok()) {
      int max_keys = 0;
      for (const MdxTagInfo& t : reader->tags()) {
        if (t.name == argv[2]) max_keys = t.max_keys;
      }
      std::cout << "DEPTH " << got->depth << "\nLEAVES " << got->leaves
                << "\nINTERIOR " << got->interior << "\nFULLEST_LEAF "
                << got->fullest_leaf << "\nFULLEST_INTERIOR "
                << got->fullest_interior << "\nMAXKEYS " << max_keys << '\n';
      return 0;
    }
    s = got.status();
  }
  for (int i = 4; s.ok() && seek && i < argc; ++i) {
    int width = 0;
    for (const MdxTagInfo& t : reader->tags()) {
      if (t.name == argv[2]) width = t.key_length;
    }
    std::string key = Unhex(argv[i]);
    key.resize(std::max(key.size(), static_cast<size_t>(width)), ' ');
    pontevia::Result<MdxEntry> got = reader->SeekTag(argv[2], key);
    if (!got.ok() && got.status().code() != pontevia::StatusCode::kNotFound) {
      s = got.status();
      break;
    }
    std::cout << "SEEK " << argv[i] << ' ';
    if (got.ok() && got->key == key) {
      std::cout << got->record << '\n';
    } else {
      std::cout << "NONE\n";
    }
  }
  if (seek && s.ok()) return 0;
  if (s.ok()) s = reader->WalkTag(argv[2], &entries);
  if (!s.ok()) {
    std::cerr << s.message() << "\n";
    return 1;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string key = entries[i].key;
    key.erase(key.find_last_not_of(' ') + 1);
    std::string hex;
    for (unsigned char c : key) {
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
    std::cout << i + 1 << ' ' << entries[i].record << ' ' << hex << '\n';
  }
  return 0;
}
