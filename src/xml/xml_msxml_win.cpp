// The XML backend of the Windows build: MSXML's DOM, created through COM as
// "Microsoft.XMLDOM" and driven through IXMLDOMDocument, for loading and
// writing documents; MSXML's SAX reader for the export's selection, which is
// read as a stream with no tree behind it.
//
// Every COM pointer lives in a ComPtr, COM initialisation in a ScopedCom
// that the document and each of its nodes share (so no Release runs after
// CoUninitialize), and each HRESULT becomes a Status where the call is made.
//
// The file is read by the portable half through Env and handed to MSXML as a
// memory stream, so MSXML opens nothing by name. External subsets and
// external entities stay unread (the DOM with resolveExternals and
// validateOnParse off, the SAX reader with both external-entity features off);
// entity and attribute-list declarations are refused before MSXML sees the
// bytes, since MSXML 3 sets no bound of its own on entity expansion.
// The COM and MSXML headers need what windows.h declares, so it stays first.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <msxml2.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "files/env.h"
#include "text/ansi.h"
#include "text/catalogue.h"
#include "xml/xml_node_impl.h"
#include "xml/xml_selection.h"

namespace pontevia::access {
namespace {

// Not in mingw-w64's libuuid.
const IID kIidXmlDomDocument2 = {
    0x2933BF95,
    0x7B36,
    0x11D2,
    {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and lends the slot.
  T** Receive() {
    Reset();
    return &p_;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
  void Reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }

 private:
  T* p_ = nullptr;
};

class ScopedBstr {
 public:
  ScopedBstr() = default;
  explicit ScopedBstr(std::u16string_view text)
      : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()))) {}
  ~ScopedBstr() { SysFreeString(b_); }
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;

  BSTR get() const { return b_; }
  BSTR* Receive() {
    SysFreeString(std::exchange(b_, nullptr));
    return &b_;
  }
  std::u16string_view view() const {
    return b_ ? std::u16string_view(reinterpret_cast<const char16_t*>(b_),
                                    SysStringLen(b_))
              : std::u16string_view();
  }

 private:
  BSTR b_ = nullptr;
};

class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&v_); }
  ~ScopedVariant() { VariantClear(&v_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  VARIANT* get() { return &v_; }

 private:
  VARIANT v_;
};

// COM stays initialised on this thread while the owner lives. A thread that
// already chose the multithreaded apartment can still use MSXML, so that
// answer is accepted too, and then nothing is undone.
class ScopedCom {
 public:
  ScopedCom() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ScopedCom() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ScopedCom(const ScopedCom&) = delete;
  ScopedCom& operator=(const ScopedCom&) = delete;
  bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

std::string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// What MSXML was asked to do when it failed.
enum class ComStep {
  kTreatAsElement,
  kAttributeMemory,
  kSetAttribute,
  kAppendElement,
  kCheckWhereAppended,
  kAppendRoot,
  kDocumentText,
  kStartCom,
  kCreateDom,
  kCreateSax,
  kSynchronous,
  kNoExternals,
  kNoValidation,
  kFileMemory,
  kPrepareRead,
  kRead,
};

// The whole sentence for a step that failed; {0} is MSXML's error code.
const char* ComFailureText(ComStep step) {
  switch (step) {
    case ComStep::kTreatAsElement:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al tratar un nodo como "
          "elemento (código {0}).");
    case ComStep::kAttributeMemory:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al reservar memoria para "
          "un atributo (código {0}).");
    case ComStep::kSetAttribute:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al poner un atributo "
          "(código {0}).");
    case ComStep::kAppendElement:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al añadir un elemento "
          "(código {0}).");
    case ComStep::kCheckWhereAppended:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al comprobar dónde se "
          "añade un elemento (código {0}).");
    case ComStep::kAppendRoot:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al añadir el elemento "
          "raíz (código {0}).");
    case ComStep::kDocumentText:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al obtener el texto del "
          "documento (código {0}).");
    case ComStep::kStartCom:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al iniciar COM (código "
          "{0}).");
    case ComStep::kCreateDom:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al crearse "
          "(Microsoft.XMLDOM) (código {0}).");
    case ComStep::kCreateSax:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al crearse "
          "(Msxml2.SAXXMLReader.3.0) (código {0}).");
    case ComStep::kSynchronous:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al pasar a carga "
          "síncrona (código {0}).");
    case ComStep::kNoExternals:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al desactivar las "
          "referencias externas (código {0}).");
    case ComStep::kNoValidation:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al desactivar la "
          "validación (código {0}).");
    case ComStep::kFileMemory:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al reservar memoria para "
          "el archivo (código {0}).");
    case ComStep::kPrepareRead:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al preparar la lectura "
          "del archivo (código {0}).");
    case ComStep::kRead:
      return text::Tr(
          "El componente XML de Windows (MSXML) falló al leer el archivo "
          "(código {0}).");
  }
  return "";
}

Status ComFailure(ComStep step, HRESULT hr) {
  return Status::IoError(text::Format(ComFailureText(step), {Hex(hr)}));
}

std::u16string Wide(std::string_view ansi) { return text::AnsiToUtf16(ansi); }

// An attribute value as the XML layer hands it out, whichever way MSXML gave
// it: trimmed of codes up to 32, in 1252, '?' for what 1252 lacks.
std::string ValueAnsi(std::u16string_view v, bool* lossy) {
  while (!v.empty() && v.front() <= 32) v.remove_prefix(1);
  while (!v.empty() && v.back() <= 32) v.remove_suffix(1);
  return text::Utf16ToAnsi(v, lossy);
}

// MSXML's reason for a fault ends in a full stop and a line break; the
// message it goes into carries on after it.
// Some reasons run over several lines; they go into one sentence.
Status NotWellFormedMsxml(const std::string& file_name, long line, long column,
                          std::u16string_view why) {
  while (!why.empty() && why.back() <= 32) why.remove_suffix(1);
  while (!why.empty() && why.back() == u'.') why.remove_suffix(1);
  std::u16string one_line;
  for (char16_t c : why) {
    if (c > 32) {
      one_line.push_back(c);
    } else if (!one_line.empty() && one_line.back() != u' ') {
      one_line.push_back(u' ');
    }
  }
  return NotWellFormed(file_name, static_cast<int>(line),
                       static_cast<int>(column), text::Utf16ToUtf8(one_line));
}

// The state a document and all its nodes share; node handles keep it alive,
// and comparing it tells whether two handles belong to one document.
struct MsxmlShared {
  ScopedCom com;  // first member: released last
  ComPtr<IXMLDOMDocument> doc;
};

class MsxmlNode final : public XmlNodeImpl {
 public:
  MsxmlNode(std::shared_ptr<MsxmlShared> shared, ComPtr<IXMLDOMNode> node)
      : shared_(std::move(shared)), node_(std::move(node)) {}

  std::string Name() const override {
    ScopedBstr name;
    if (FAILED(node_->get_nodeName(name.Receive()))) return std::string();
    return text::Utf16ToAnsi(name.view());
  }

  // MSXML keeps no source position per node.
  int Line() const override { return 0; }

  std::string Attribute(std::string_view name, bool* present,
                        bool* lossy) const override {
    if (present != nullptr) *present = false;
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (node_->get_attributes(attributes.Receive()) != S_OK || !attributes)
      return std::string();
    ScopedBstr wanted(Wide(name));
    ComPtr<IXMLDOMNode> attribute;
    if (attributes->getNamedItem(wanted.get(), attribute.Receive()) != S_OK ||
        !attribute)
      return std::string();
    if (present != nullptr) *present = true;
    ScopedBstr value;
    if (FAILED(attribute->get_text(value.Receive()))) return std::string();
    return ValueAnsi(value.view(), lossy);
  }

  std::vector<XmlNode> Children(std::string_view name) const override {
    std::vector<XmlNode> out;
    const std::u16string wanted = Wide(name);
    ComPtr<IXMLDOMNode> child;
    if (node_->get_firstChild(child.Receive()) != S_OK) return out;
    while (child) {
      DOMNodeType type;
      if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT) {
        ScopedBstr child_name;
        if (SUCCEEDED(child->get_nodeName(child_name.Receive())) &&
            child_name.view() == wanted) {
          ComPtr<IXMLDOMNode> keep;
          child->QueryInterface(IID_IXMLDOMNode, keep.ReceiveVoid());
          if (keep)
            out.emplace_back(
                std::make_shared<MsxmlNode>(shared_, std::move(keep)));
        }
      }
      ComPtr<IXMLDOMNode> next;
      if (child->get_nextSibling(next.Receive()) != S_OK) break;
      child = std::move(next);
    }
    return out;
  }

  Status SetAttribute(std::string_view name, std::string_view value) override {
    ComPtr<IXMLDOMElement> element;
    HRESULT hr =
        node_->QueryInterface(IID_IXMLDOMElement, element.ReceiveVoid());
    if (FAILED(hr)) return ComFailure(ComStep::kTreatAsElement, hr);
    ScopedBstr attribute_name(Wide(name));
    ScopedVariant v;
    V_VT(v.get()) = VT_BSTR;
    const std::u16string wide = Wide(XmlWritableAnsi(value));
    V_BSTR(v.get()) =
        SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                          static_cast<UINT>(wide.size()));
    if (V_BSTR(v.get()) == nullptr)
      return ComFailure(ComStep::kAttributeMemory, E_OUTOFMEMORY);
    hr = element->setAttribute(attribute_name.get(), *v.get());
    if (FAILED(hr)) return ComFailure(ComStep::kSetAttribute, hr);
    return Status::OK();
  }

  Status AppendChild(XmlNodeImpl& child_impl) override {
    auto& child = static_cast<MsxmlNode&>(child_impl);
    if (child.shared_ != shared_) {
      return Status::InvalidArgument(
          "El elemento XML que se quiere añadir es de otro documento.");
    }
    bool inside = false;
    PONTEVIA_RETURN_IF_ERROR(IsInside(child.node_.get(), &inside));
    if (inside)
      return Status::InvalidArgument(
          "Un elemento XML no puede añadirse dentro de sí mismo.");
    ComPtr<IXMLDOMNode> appended;
    HRESULT hr = node_->appendChild(child.node_.get(), appended.Receive());
    if (FAILED(hr)) return ComFailure(ComStep::kAppendElement, hr);
    return Status::OK();
  }

  IXMLDOMNode* node() const { return node_.get(); }
  const std::shared_ptr<MsxmlShared>& shared() const { return shared_; }

 private:
  // Whether this node is `subtree` or lies inside it, which would make an
  // append close a loop. MSXML refuses that itself, but Wine's msxml3 does
  // not, and neither keeps one COM object per node that could be compared,
  // so `subtree` is marked for a moment and the marker looked for upwards.
  Status IsInside(IXMLDOMNode* subtree, bool* inside) const {
    *inside = false;
    ComPtr<IXMLDOMElement> element;
    HRESULT hr =
        subtree->QueryInterface(IID_IXMLDOMElement, element.ReceiveVoid());
    if (FAILED(hr)) return ComFailure(ComStep::kTreatAsElement, hr);
    ScopedBstr marker(u"pontevia_marca_de_ciclo");
    ScopedVariant mark;
    V_VT(mark.get()) = VT_BSTR;
    V_BSTR(mark.get()) = SysAllocString(L"1");
    hr = element->setAttribute(marker.get(), *mark.get());
    if (FAILED(hr)) return ComFailure(ComStep::kCheckWhereAppended, hr);
    ComPtr<IXMLDOMNode> up;
    node_->QueryInterface(IID_IXMLDOMNode, up.ReceiveVoid());
    while (up && !*inside) {
      ComPtr<IXMLDOMNamedNodeMap> attributes;
      ComPtr<IXMLDOMNode> found;
      if (up->get_attributes(attributes.Receive()) == S_OK && attributes &&
          attributes->getNamedItem(marker.get(), found.Receive()) == S_OK &&
          found) {
        *inside = true;
      }
      ComPtr<IXMLDOMNode> parent;
      if (up->get_parentNode(parent.Receive()) != S_OK) break;
      up = std::move(parent);
    }
    hr = element->removeAttribute(marker.get());
    if (FAILED(hr)) return ComFailure(ComStep::kCheckWhereAppended, hr);
    return Status::OK();
  }

  std::shared_ptr<MsxmlShared> shared_;
  ComPtr<IXMLDOMNode> node_;
};

class MsxmlDocument final : public XmlDocument {
 public:
  explicit MsxmlDocument(std::shared_ptr<MsxmlShared> shared)
      : shared_(std::move(shared)) {}

  XmlNode DocumentElement() override {
    ComPtr<IXMLDOMElement> root;
    if (shared_->doc->get_documentElement(root.Receive()) != S_OK || !root)
      return XmlNode();
    ComPtr<IXMLDOMNode> node;
    root->QueryInterface(IID_IXMLDOMNode, node.ReceiveVoid());
    return node ? XmlNode(std::make_shared<MsxmlNode>(shared_, std::move(node)))
                : XmlNode();
  }

  std::vector<XmlNode> SelectNodes(std::string_view absolute_path) override {
    return SelectByPath(DocumentElement(), absolute_path);
  }

  XmlNode CreateElement(std::string_view name) override {
    if (!IsPlainXmlName(name)) return XmlNode();
    ScopedBstr tag(Wide(name));
    ComPtr<IXMLDOMElement> element;
    if (FAILED(shared_->doc->createElement(tag.get(), element.Receive())) ||
        !element)
      return XmlNode();
    ComPtr<IXMLDOMNode> node;
    element->QueryInterface(IID_IXMLDOMNode, node.ReceiveVoid());
    return node ? XmlNode(std::make_shared<MsxmlNode>(shared_, std::move(node)))
                : XmlNode();
  }

  Status AppendChild(const XmlNode& element) override {
    if (element.IsNull())
      return Status::InvalidArgument(
          "No se puede añadir un elemento XML nulo.");
    auto* node = static_cast<MsxmlNode*>(element.impl());
    if (node->shared() != shared_) {
      return Status::InvalidArgument(
          "El elemento XML que se quiere añadir es de otro documento.");
    }
    if (!DocumentElement().IsNull())
      return Status::InvalidArgument(
          "El documento XML ya tiene elemento raíz.");
    ComPtr<IXMLDOMNode> appended;
    HRESULT hr = shared_->doc->appendChild(node->node(), appended.Receive());
    if (FAILED(hr)) return ComFailure(ComStep::kAppendRoot, hr);
    return Status::OK();
  }

  // The document's text comes out of MSXML as UTF-16 and is written as UTF-8
  // through Env, under a temporary name renamed into place only once the
  // whole file is written, closed and flushed.
  Status Save(Env* env, const std::string& path) override {
    ScopedBstr xml;
    HRESULT hr = shared_->doc->get_xml(xml.Receive());
    if (FAILED(hr)) return ComFailure(ComStep::kDocumentText, hr);

    Status s = ReplaceFileContents(env, path, [&xml](WritableFile* file) {
      std::u16string_view rest = xml.view();
      constexpr size_t kChunk = 1 << 16;
      while (!rest.empty()) {
        size_t n = std::min(kChunk, rest.size());
        // Never split a surrogate pair between two chunks.
        if (n < rest.size() && rest[n - 1] >= 0xD800 && rest[n - 1] <= 0xDBFF)
          --n;
        PONTEVIA_RETURN_IF_ERROR(
            file->Append(text::Utf16ToUtf8(rest.substr(0, n))));
        rest.remove_prefix(n);
      }
      return Status::OK();
    });
    return s;
  }

 private:
  std::shared_ptr<MsxmlShared> shared_;
};

// Creates "Microsoft.XMLDOM" with loading made synchronous and nothing
// outside the given bytes ever fetched.
Status NewShared(std::shared_ptr<MsxmlShared>* out) {
  auto shared = std::make_shared<MsxmlShared>();
  if (!shared->com.usable())
    return ComFailure(ComStep::kStartCom, shared->com.hr());
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(L"Microsoft.XMLDOM", &clsid);
  if (FAILED(hr)) {
    return Status::IoError(text::Format(
        text::Tr(
            "No se encuentra el componente XML de Windows (Microsoft.XMLDOM, "
            "código {0}). Instale o repare MSXML y vuelva a "
            "intentarlo."),
        {Hex(hr)}));
  }
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                        IID_IXMLDOMDocument, shared->doc.ReceiveVoid());
  if (FAILED(hr)) return ComFailure(ComStep::kCreateDom, hr);
  hr = shared->doc->put_async(VARIANT_FALSE);
  if (FAILED(hr)) return ComFailure(ComStep::kSynchronous, hr);
  hr = shared->doc->put_resolveExternals(VARIANT_FALSE);
  if (FAILED(hr)) return ComFailure(ComStep::kNoExternals, hr);
  hr = shared->doc->put_validateOnParse(VARIANT_FALSE);
  if (FAILED(hr)) return ComFailure(ComStep::kNoValidation, hr);
  // The same nesting bound libxml2 keeps. Versions without the property
  // refuse it; that costs nothing but the bound, so the answer is not fatal.
  ComPtr<IXMLDOMDocument2> doc2;
  if (SUCCEEDED(shared->doc->QueryInterface(kIidXmlDomDocument2,
                                            doc2.ReceiveVoid()))) {
    ScopedBstr property(u"MaxElementDepth");
    ScopedVariant depth;
    V_VT(depth.get()) = VT_I4;
    V_I4(depth.get()) = 256;
    (void)doc2->setProperty(property.get(), *depth.get());
  }
  *out = std::move(shared);
  return Status::OK();
}

// Where a declaration MSXML must not see starts, if anywhere: as ASCII bytes
// (UTF-8 and the 8-bit code pages) or as UTF-16 in either byte order. The
// line is counted in the same unit. A "<!ENTITY" inside a comment is refused
// too; no school file has one.
bool FindDeclaration(std::string_view bytes, int* line) {
  for (const char* marker : {"<!ENTITY", "<!ATTLIST"}) {
    const std::string_view ascii = marker;
    for (int width : {1, 2}) {
      for (int high_first : {0, 1}) {
        if (width == 1 && high_first == 1) continue;
        std::string pattern;
        for (char c : ascii) {
          if (width == 2 && high_first) pattern += '\0';
          pattern += c;
          if (width == 2 && !high_first) pattern += '\0';
        }
        size_t at = bytes.find(pattern);
        if (at == std::string_view::npos) continue;
        int lines = 1;
        for (size_t i = (at % width); i + width <= at; i += width) {
          bool newline =
              width == 1
                  ? bytes[i] == '\n'
                  : (high_first ? (bytes[i] == 0 && bytes[i + 1] == '\n')
                                : (bytes[i] == '\n' && bytes[i + 1] == 0));
          if (newline) ++lines;
        }
        *line = lines;
        return true;
      }
    }
  }
  return false;
}

// What both readers refuse before MSXML sees the bytes.
Status CheckBytes(std::string_view bytes, const std::string& file_name) {
  if (bytes.empty())
    return NotWellFormed(file_name, 0, 0, text::Tr("el archivo está vacío"));
  if (bytes.size() > 0x7FFFFFFF) {
    return Status::BadInput(text::Format(
        text::Tr("El archivo «{0}» es demasiado grande para leerlo (más de 2 "
                 "GB). Compruebe que ha elegido el archivo que exportó desde "
                 "GestIB."),
        {file_name}));
  }
  int declaration_line = 0;
  if (FindDeclaration(bytes, &declaration_line))
    return DeclarationsRefused(file_name, declaration_line);
  return Status::OK();
}

// The bytes as MSXML reads them: a stream, so that it tells the encoding from
// the mark and the declaration as it does for a file, in a variant that holds
// its own reference.
Status StreamVariant(std::string_view bytes, ScopedVariant* source) {
  // A stream over a copy of the bytes, owned by the stream once created.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (memory == nullptr) return ComFailure(ComStep::kFileMemory, E_OUTOFMEMORY);
  void* dest = GlobalLock(memory);
  if (dest == nullptr) {
    GlobalFree(memory);
    return ComFailure(ComStep::kFileMemory, E_OUTOFMEMORY);
  }
  std::memcpy(dest, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  ComPtr<IStream> stream;
  HRESULT hr = CreateStreamOnHGlobal(memory, TRUE, stream.Receive());
  if (FAILED(hr)) {
    GlobalFree(memory);
    return ComFailure(ComStep::kPrepareRead, hr);
  }
  ULARGE_INTEGER size;
  size.QuadPart = bytes.size();
  stream->SetSize(size);  // the HGLOBAL may be larger than asked

  V_VT(source->get()) = VT_UNKNOWN;
  V_UNKNOWN(source->get()) = stream.get();
  stream.get()->AddRef();
  return Status::OK();
}

}  // namespace

Status LoadXmlBytes(std::string_view bytes, const std::string& file_name,
                    std::unique_ptr<XmlDocument>* out) {
  out->reset();
  PONTEVIA_RETURN_IF_ERROR(CheckBytes(bytes, file_name));
  std::shared_ptr<MsxmlShared> shared;
  PONTEVIA_RETURN_IF_ERROR(NewShared(&shared));
  ScopedVariant source;
  PONTEVIA_RETURN_IF_ERROR(StreamVariant(bytes, &source));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  HRESULT hr = shared->doc->load(*source.get(), &loaded);
  if (FAILED(hr) && hr != E_FAIL) return ComFailure(ComStep::kRead, hr);
  if (loaded != VARIANT_TRUE) {
    ComPtr<IXMLDOMParseError> error;
    long line = 0;
    long column = 0;
    ScopedBstr reason;
    if (SUCCEEDED(shared->doc->get_parseError(error.Receive())) && error) {
      error->get_line(&line);
      error->get_linepos(&column);
      error->get_reason(reason.Receive());
    }
    return NotWellFormedMsxml(file_name, line, column, reason.view());
  }
  *out = std::make_unique<MsxmlDocument>(std::move(shared));
  return Status::OK();
}

namespace {

// --- Selecting as a stream -----------------------------------------------
// MSXML's SAX reader ("Msxml2.SAXXMLReader.3.0", in every Windows since XP
// and in Wine) reports each element as it goes, and the selection keeps what
// it asks for; no tree is built.

// Not in mingw-w64's libuuid.
const IID kIidSaxXmlReader = {0xA4F96ED0,
                              0xF829,
                              0x476E,
                              {0x81, 0xC0, 0xCD, 0xC7, 0xBD, 0x2A, 0x08, 0x02}};
const IID kIidSaxContentHandler = {
    0x1545CDFA,
    0x9E4E,
    0x4497,
    {0xA8, 0xA4, 0x2B, 0xF7, 0xD0, 0x11, 0x2C, 0x44}};
const IID kIidSaxErrorHandler = {
    0xA60511C4,
    0xCCF5,
    0x479E,
    {0x98, 0xA3, 0xDC, 0x8D, 0xC5, 0x45, 0xB7, 0xD0}};

// Where each start tag opens, found by a light walk of the same bytes.
// MSXML's locator tells where a start tag ends, and a tag may spread its
// attributes over several lines; a warning that points at the wrong line is
// worse than none. In a well-formed document a '<' outside markup can stand
// only in comments, CDATA sections, processing instructions and the DOCTYPE,
// which the walk steps over, so its n-th start tag is the reader's n-th
// element. The walk reads 8-bit units (UTF-8 and the 8-bit code pages keep
// ASCII as itself) or UTF-16 units in either byte order.
class StartTagLines {
 public:
  explicit StartTagLines(std::string_view bytes) : bytes_(bytes) {
    // Without a mark, UTF-16 shows itself by a zero byte in the first unit,
    // which no 8-bit encoding of an XML document has.
    const auto byte = [&](size_t i) {
      return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100;
    };
    if ((byte(0) == 0xFF && byte(1) == 0xFE) ||
        (byte(0) != 0 && byte(1) == 0)) {
      width_ = 2;
    } else if ((byte(0) == 0xFE && byte(1) == 0xFF) ||
               (byte(0) == 0 && byte(1) != 0)) {
      width_ = 2;
      high_first_ = true;
    }
    size_ = bytes.size() / width_;
  }

  // The line of the next start tag, or 0 when there is none.
  int Next() {
    while (pos_ < size_) {
      const char16_t c = At(pos_);
      if (c == '\n') {
        ++line_;
      } else if (c == '<') {
        if (Is(pos_, "<!--")) {
          SkipPast(pos_ + 4, "-->");
        } else if (Is(pos_, "<![CDATA[")) {
          SkipPast(pos_ + 9, "]]>");
        } else if (Is(pos_, "<?")) {
          SkipPast(pos_ + 2, "?>");
        } else if (Is(pos_, "<!")) {
          SkipDeclaration();
        } else if (Is(pos_, "</")) {
          pos_ += 2;
        } else {
          const int line = line_;
          SkipTag();
          return line;
        }
        continue;
      }
      ++pos_;
    }
    return 0;
  }

 private:
  char16_t At(size_t i) const {
    if (width_ == 1) return static_cast<unsigned char>(bytes_[i]);
    const auto a = static_cast<unsigned char>(bytes_[2 * i]);
    const auto b = static_cast<unsigned char>(bytes_[2 * i + 1]);
    return static_cast<char16_t>(high_first_ ? (a << 8 | b) : (b << 8 | a));
  }
  bool Is(size_t at, std::string_view ascii) const {
    if (size_ - at < ascii.size()) return false;
    for (size_t i = 0; i < ascii.size(); ++i) {
      if (At(at + i) != static_cast<unsigned char>(ascii[i])) return false;
    }
    return true;
  }
  // Moves past the first `end` from `from`, counting lines; to the end of
  // the bytes when there is none.
  void SkipPast(size_t from, std::string_view end) {
    for (pos_ = from; pos_ < size_; ++pos_) {
      if (Is(pos_, end)) {
        pos_ += end.size();
        return;
      }
      if (At(pos_) == '\n') ++line_;
    }
  }
  // A tag ends at the first '>' outside quotes: a value may hold one.
  void SkipTag() {
    char16_t quote = 0;
    for (++pos_; pos_ < size_; ++pos_) {
      const char16_t c = At(pos_);
      if (c == '\n') {
        ++line_;
      } else if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        ++pos_;
        return;
      }
    }
  }
  // The DOCTYPE, with its internal subset between brackets, whose own
  // declarations, comments and instructions may hold '<' and '>'.
  void SkipDeclaration() {
    int depth = 0;
    char16_t quote = 0;
    for (pos_ += 2; pos_ < size_;) {
      const char16_t c = At(pos_);
      if (c == '\n') ++line_;
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (Is(pos_, "<!--")) {
        SkipPast(pos_ + 4, "-->");
        continue;
      } else if (Is(pos_, "<?")) {
        SkipPast(pos_ + 2, "?>");
        continue;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        --depth;
      } else if (c == '>' && depth <= 0) {
        ++pos_;
        return;
      }
      ++pos_;
    }
  }

  std::string_view bytes_;
  size_t width_ = 1;
  bool high_first_ = false;
  size_t size_ = 0;
  size_t pos_ = 0;  // in units
  int line_ = 1;
};

// Fills the selection from the reader's events and keeps the first fault.
// It lives on the caller's stack and outlives the reader that holds it, so
// its reference count is a formality.
class SelectHandler final : public ISAXContentHandler, public ISAXErrorHandler {
 public:
  SelectHandler(std::string_view bytes, XmlSelection* selection)
      : lines_(bytes), selection_(selection) {
    for (const std::string& name : selection->AttributeNames())
      wanted_.push_back(Wide(name));
  }

  bool failed() const { return failed_; }
  std::u16string_view fault_reason() const { return fault_reason_; }

  HRESULT WINAPI QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, kIidSaxContentHandler)) {
      *out = static_cast<ISAXContentHandler*>(this);
    } else if (IsEqualIID(riid, kIidSaxErrorHandler)) {
      *out = static_cast<ISAXErrorHandler*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG WINAPI AddRef() override { return 2; }
  ULONG WINAPI Release() override { return 1; }

  // Its positions are not used: see StartTagLines and SelectXmlBytes.
  HRESULT WINAPI putDocumentLocator(ISAXLocator*) override { return S_OK; }
  HRESULT WINAPI startDocument() override { return S_OK; }
  HRESULT WINAPI endDocument() override { return S_OK; }
  HRESULT WINAPI startPrefixMapping(const wchar_t*, int, const wchar_t*,
                                    int) override {
    return S_OK;
  }
  HRESULT WINAPI endPrefixMapping(const wchar_t*, int) override { return S_OK; }

  HRESULT WINAPI startElement(const wchar_t*, int, const wchar_t*, int,
                              const wchar_t* qname_chars, int qname_size,
                              ISAXAttributes* attributes) override {
    const int line = lines_.Next();  // every element moves the walk on
    const bool top = steps_.empty();
    const int32_t from = top ? XmlSelection::kTop : steps_.back();
    const int32_t parent = top ? -1 : parents_.back();
    // The qualified name, "prefix:local", as the DOM's nodeName gives it.
    const std::u16string_view qname(
        reinterpret_cast<const char16_t*>(qname_chars),
        static_cast<size_t>(qname_size));
    if (top) selection_->SetRootName(text::Utf16ToAnsi(qname));
    const int32_t step = from == XmlSelection::kNoStep
                             ? XmlSelection::kNoStep
                             : selection_->Descend(from, Utf8(qname));
    int32_t kept = parent;
    if (selection_->Keeps(step)) {
      kept = static_cast<int32_t>(selection_->AddElement(step, parent, line));
      int count = 0;
      if (attributes != nullptr && FAILED(attributes->getLength(&count)))
        count = 0;
      for (int i = 0; i < count; ++i) {
        const wchar_t* name = nullptr;
        int name_size = 0;
        if (FAILED(attributes->getQName(i, &name, &name_size))) continue;
        const std::u16string_view attribute(
            reinterpret_cast<const char16_t*>(name),
            static_cast<size_t>(name_size));
        const auto found = std::find(wanted_.begin(), wanted_.end(), attribute);
        if (found == wanted_.end()) continue;
        const wchar_t* value = nullptr;
        int value_size = 0;
        if (FAILED(attributes->getValue(i, &value, &value_size))) continue;
        bool lossy = false;
        const std::string ansi = ValueAnsi(
            std::u16string_view(reinterpret_cast<const char16_t*>(value),
                                static_cast<size_t>(value_size)),
            &lossy);
        selection_->AddAttribute(static_cast<int>(found - wanted_.begin()),
                                 ansi, lossy);
      }
    }
    steps_.push_back(step);
    parents_.push_back(kept);
    return S_OK;
  }
  HRESULT WINAPI endElement(const wchar_t*, int, const wchar_t*, int,
                            const wchar_t*, int) override {
    if (!steps_.empty()) {
      steps_.pop_back();
      parents_.pop_back();
    }
    return S_OK;
  }
  HRESULT WINAPI characters(const wchar_t*, int) override { return S_OK; }
  HRESULT WINAPI ignorableWhitespace(const wchar_t*, int) override {
    return S_OK;
  }
  HRESULT WINAPI processingInstruction(const wchar_t*, int, const wchar_t*,
                                       int) override {
    return S_OK;
  }
  HRESULT WINAPI skippedEntity(const wchar_t*, int) override { return S_OK; }

  // Without validation any error is a fault in the document; the first one
  // is kept and the parse stopped.
  HRESULT WINAPI error(ISAXLocator*, const wchar_t* message,
                       HRESULT code) override {
    return Fault(message, code);
  }
  HRESULT WINAPI fatalError(ISAXLocator*, const wchar_t* message,
                            HRESULT code) override {
    return Fault(message, code);
  }
  HRESULT WINAPI ignorableWarning(ISAXLocator*, const wchar_t*,
                                  HRESULT) override {
    return S_OK;
  }

 private:
  HRESULT Fault(const wchar_t* message, HRESULT code) {
    if (!failed_) {
      failed_ = true;
      if (message != nullptr)
        fault_reason_ = reinterpret_cast<const char16_t*>(message);
    }
    return FAILED(code) ? code : E_FAIL;
  }

  // Element names are nearly always ASCII: those skip the converter.
  std::string_view Utf8(std::u16string_view name) {
    name_.clear();
    for (char16_t c : name) {
      if (c >= 0x80) {
        name_ = text::Utf16ToUtf8(name);
        break;
      }
      name_.push_back(static_cast<char>(c));
    }
    return name_;
  }

  StartTagLines lines_;
  XmlSelection* selection_;
  std::vector<std::u16string> wanted_;  // the selection's attribute names
  std::vector<int32_t> steps_;          // per open element
  std::vector<int32_t>
      parents_;       // nearest kept ancestor per open element, or -1
  std::string name_;  // scratch
  bool failed_ = false;
  std::u16string fault_reason_;
};

// Creates the SAX reader with nothing outside the given bytes ever fetched:
// no external general entity, no external parameter entity (which is what
// an external DTD subset is to SAX).
Status NewSaxReader(ComPtr<ISAXXMLReader>* reader) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(L"Msxml2.SAXXMLReader.3.0", &clsid);
  if (FAILED(hr)) {
    return Status::IoError(
        text::Format(text::Tr("No se encuentra el componente XML de Windows "
                              "(Msxml2.SAXXMLReader.3.0, "
                              "código {0}). Instale o repare MSXML y vuelva a "
                              "intentarlo."),
                     {Hex(hr)}));
  }
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIidSaxXmlReader,
                        reader->ReceiveVoid());
  if (FAILED(hr)) return ComFailure(ComStep::kCreateSax, hr);
  for (const wchar_t* feature :
       {L"http://xml.org/sax/features/external-general-entities",
        L"http://xml.org/sax/features/external-parameter-entities"}) {
    hr = (*reader)->putFeature(feature, VARIANT_FALSE);
    if (FAILED(hr)) return ComFailure(ComStep::kNoExternals, hr);
  }
  // The same nesting bound as the DOM; not fatal where it is not known.
  ScopedVariant depth;
  V_VT(depth.get()) = VT_I4;
  V_I4(depth.get()) = 256;
  (void)(*reader)->putProperty(L"max-element-depth", *depth.get());
  return Status::OK();
}

// Keeps `node`, standing on `step`, if its step is kept, then walks down the
// steps below. Each path's elements come out in document order, children
// right after their parent, which is all the selection needs.
void SelectFrom(const XmlNode& node, int32_t step, int32_t kept_parent,
                XmlSelection* selection) {
  int32_t parent = kept_parent;
  if (selection->Keeps(step)) {
    parent = static_cast<int32_t>(
        selection->AddElement(step, kept_parent, node.Line()));
    const auto& names = selection->AttributeNames();
    for (size_t i = 0; i < names.size(); ++i) {
      bool present = false;
      bool lossy = false;
      std::string value = node.Attribute(names[i], &present, &lossy);
      if (present) selection->AddAttribute(static_cast<int>(i), value, lossy);
    }
  }
  for (int32_t child_step : selection->ChildSteps(step)) {
    for (const XmlNode& child :
         node.Children(selection->StepName(child_step))) {
      SelectFrom(child, child_step, parent, selection);
    }
  }
}

// The selection filled from MSXML's DOM, which keeps no lines.
Status SelectFromTree(std::string_view bytes, const std::string& file_name,
                      XmlSelection* selection) {
  std::unique_ptr<XmlDocument> doc;
  PONTEVIA_RETURN_IF_ERROR(LoadXmlBytes(bytes, file_name, &doc));
  XmlNode root = doc->DocumentElement();
  if (root.IsNull()) return Status::OK();
  selection->SetRootName(root.Name());
  for (int32_t step : selection->ChildSteps(XmlSelection::kTop)) {
    if (selection->StepName(step) == root.Name())
      SelectFrom(root, step, -1, selection);
  }
  return Status::OK();
}

// Wine's SAX reader decodes "&#38;" in a value twice, so a value whose text
// holds "&#38;" (written "&amp;#38;" or the like) comes out as "&". Such a
// text needs a reference to '&' right before "#38;", so its ';' shows it in
// the bytes, in 8-bit or UTF-16 units. No school file has one; when one does,
// the DOM reads it right.
bool SaxMisreadsValues(std::string_view bytes) {
  constexpr std::string_view kNarrow = ";#38;";
  if (bytes.find(kNarrow) != std::string_view::npos) return true;
  for (bool high_first : {false, true}) {
    std::string wide;
    for (char c : kNarrow) {
      if (high_first) wide.push_back('\0');
      wide.push_back(c);
      if (!high_first) wide.push_back('\0');
    }
    if (bytes.find(wide) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

Status SelectXmlBytes(std::string_view bytes, const std::string& file_name,
                      XmlSelection* selection) {
  selection->Clear();
  PONTEVIA_RETURN_IF_ERROR(CheckBytes(bytes, file_name));
  if (SaxMisreadsValues(bytes)) {
    Status s = SelectFromTree(bytes, file_name, selection);
    if (!s.ok()) selection->Clear();
    return s;
  }
  ScopedCom com;
  if (!com.usable()) return ComFailure(ComStep::kStartCom, com.hr());
  SelectHandler handler(
      bytes, selection);  // declared before the reader, so it outlives it
  ComPtr<ISAXXMLReader> reader;
  PONTEVIA_RETURN_IF_ERROR(NewSaxReader(&reader));
  HRESULT hr = reader->putContentHandler(&handler);
  if (FAILED(hr)) return ComFailure(ComStep::kPrepareRead, hr);
  hr = reader->putErrorHandler(&handler);
  if (FAILED(hr)) return ComFailure(ComStep::kPrepareRead, hr);
  ScopedVariant source;
  PONTEVIA_RETURN_IF_ERROR(StreamVariant(bytes, &source));
  hr = reader->parse(*source.get());
  reader.Reset();
  if (!handler.failed() && SUCCEEDED(hr)) return Status::OK();
  selection->Clear();
  // A fault is told as the document loader tells it: Wine's SAX locator
  // still stands at the last element when the fault is reported, and a
  // wrong line is worse than none. Reading the tree costs only on failure.
  std::unique_ptr<XmlDocument> doc;
  Status loaded = LoadXmlBytes(bytes, file_name, &doc);
  if (!loaded.ok()) return loaded;
  if (handler.failed())
    return NotWellFormedMsxml(file_name, 0, 0, handler.fault_reason());
  return ComFailure(ComStep::kRead, hr);
}

Status CreateXmlDocument(std::unique_ptr<XmlDocument>* out) {
  std::shared_ptr<MsxmlShared> shared;
  PONTEVIA_RETURN_IF_ERROR(NewShared(&shared));
  *out = std::make_unique<MsxmlDocument>(std::move(shared));
  return Status::OK();
}

}  // namespace pontevia::access
