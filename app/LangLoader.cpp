/*
 * Turns one language of an XML file into two hash tables, texts by key and properties by form,
 * component and path, and answers lookups from them. A change of file name or language runs
 * Resolve, which empties the tables; lookups then fail until EnsureLoaded calls Load. The two
 * template savers work apart from that state: they read a file into a tree, change part of it and
 * write the whole tree back.
 */
#include "app/LangLoader.h"

#include <exception>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/Stream.h"
#include "foundation/Utils.FileTools.h"
#include "foundation/Utils.XML.Simple.h"

namespace {

// A language file larger than this is not read: translations of this program fit in far less.
constexpr int64_t kMaxLanguageFileSize = 8 * 1024 * 1024;

bool SameName(const QString& a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The first child element of `node` named `name` (ignoring case); nullptr when none.
TXMLNode* ChildElement(const TXMLNode* node, QStringView name) {
  // A null node gives null, so Load can chain lookups through elements the file may not have.
  if (node == nullptr) return nullptr;
  for (TXMLNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (child->IsElement() && SameName(child->NodeName(), name)) return child;
  }
  return nullptr;
}

// The value of attribute `name` (ignoring case); empty when absent.
QString AttrValue(const TXMLNode& node, QStringView name) {
  for (const TXMLNode* attr = node.FirstAttr(); attr != nullptr; attr = attr->NextSibling()) {
    if (SameName(attr->NodeName(), name)) return attr->NodeValue();
  }
  return {};
}

// The first child element named `name` whose attribute "name" equals `value` ignoring case.
TXMLNode* NamedChild(const TXMLNode* node, QStringView name, const QString& value) {
  if (node == nullptr) return nullptr;
  const QString folded = value.toCaseFolded();
  for (TXMLNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (child->IsElement() && SameName(child->NodeName(), name) &&
        AttrValue(*child, u"name").toCaseFolded() == folded) {
      return child;
    }
  }
  return nullptr;
}

// Finds the child or creates it under `node`. The result belongs to the tree, so calls can be
// nested to make a whole path of elements.
TXMLNode* ForceChild(TXMLNode& node, QStringView name) {
  if (TXMLNode* child = ChildElement(&node, name)) return child;
  return TXMLNode::CreateElement(node, name);
}

// The separator keeps the parts apart: without it "ab" with "c" would make the same key as "a"
// with "bc". A form's own properties have an empty component name, so form "TMain" and "Caption"
// give "tmain", two separators and "caption".
QString PropKey(const QString& form_class, const QString& component_name, const QString& prop_name) {
  return form_class.toCaseFolded() + QChar(0x1F) + component_name.toCaseFolded() + QChar(0x1F) +
         prop_name.toCaseFolded();
}

// The document in the file, or nullptr when the file is missing, too large or no XML.
std::unique_ptr<TXMLNode> ReadDocument(const QString& path) {
  const int64_t size = GetFileSizeEx(path);
  if (size < 0 || size > kMaxLanguageFileSize) return nullptr;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  // One byte more than the limit is asked for, so a file that grew after the size check is noticed
  // below instead of being cut off.
  MemoryStream stream(file.read(kMaxLanguageFileSize + 1));
  if (stream.Size() > kMaxLanguageFileSize) return nullptr;
  std::unique_ptr<TXMLNode> doc = TXMLNode::CreateDoc(enUnknown);
  try {
    doc->LoadFromStream(stream, XmlDialect::kLanguageFile);
  } catch (const std::exception&) {
    return nullptr;  // a broken file translates nothing; half a tree would translate at random
  }
  return doc;
}

}  // namespace

TLangLoader::TLangLoader() { Resolve(); }

void TLangLoader::SetFileName(const QString& file_name) {
  FFileName = file_name;
  Resolve();
}

void TLangLoader::SetLanguage(const QString& language) {
  FLanguage = language;
  Resolve();
}

// With the program at /opt/app/prog.exe an empty name gives /opt/app/prog.lng and "../x.lng" gives
// /opt/x.lng; an absolute name is taken as it is. Only the last suffix of the program's name is
// replaced.
void TLangLoader::Resolve() {
  const QFileInfo program(GetModuleFileNameEx());
  if (FFileName.isEmpty()) {
    FIntFileName = program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral(".lng");
  } else if (QDir::isAbsolutePath(FFileName)) {
    FIntFileName = FFileName;
  } else {
    FIntFileName = QDir::cleanPath(program.absolutePath() + u'/' + FFileName);
  }
  // The tables belong to the former file or language, so they go together with the flag.
  FLoaded = false;
  FConsts.clear();
  FProps.clear();
}

void TLangLoader::EnsureLoaded() {
  if (!FLoaded) Load();
}

void TLangLoader::Load() {
  FConsts.clear();
  FProps.clear();
  // Set before reading, so a missing or broken file counts as loaded and is not tried again until
  // the name or language changes.
  FLoaded = true;
  const std::unique_ptr<TXMLNode> doc = ReadDocument(FIntFileName);
  const TXMLNode* languages = doc ? ChildElement(doc.get(), u"languages") : nullptr;
  const TXMLNode* language = nullptr;
  // A named language that the file lacks leaves the tables empty; there is no falling back to the
  // first one.
  if (FLanguage.isEmpty()) {
    language = ChildElement(languages, u"language");
  } else {
    language = NamedChild(languages, u"language", FLanguage);
  }
  if (language == nullptr) return;

  if (const TXMLNode* consts = ChildElement(language, u"consts")) {
    for (const TXMLNode* node = consts->FirstChild(); node != nullptr; node = node->NextSibling()) {
      if (!node->IsElement() || !SameName(node->NodeName(), u"const")) continue;
      const QString key = AttrValue(*node, u"name").toCaseFolded();
      // QHash::insert would replace an earlier text, so the test lets the first of several equal
      // keys win.
      if (!FConsts.contains(key)) FConsts.insert(key, node->NodeValue());
    }
  }
  const auto add_props = [this](const TXMLNode& component, const QString& form_class, const QString& component_name) {
    for (const TXMLNode* node = component.FirstChild(); node != nullptr; node = node->NextSibling()) {
      if (!node->IsElement() || !SameName(node->NodeName(), u"property")) continue;
      const QString key = PropKey(form_class, component_name, AttrValue(*node, u"name"));
      if (!FProps.contains(key)) FProps.insert(key, node->NodeValue());
    }
  };
  if (const TXMLNode* components = ChildElement(language, u"components")) {
    for (const TXMLNode* form = components->FirstChild(); form != nullptr; form = form->NextSibling()) {
      if (!form->IsElement() || !SameName(form->NodeName(), u"component")) continue;
      const QString form_class = AttrValue(*form, u"name");
      // The form's own properties go under an empty component name. Components are read one level
      // below the form; anything nested deeper is passed over.
      add_props(*form, form_class, QString());
      for (const TXMLNode* child = form->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->IsElement() && SameName(child->NodeName(), u"component")) {
          add_props(*child, form_class, AttrValue(*child, u"name"));
        }
      }
    }
  }
}

bool TLangLoader::GetConstStr(const QString& name, QString& value) const {
  const auto found = FConsts.constFind(name.toCaseFolded());
  if (found == FConsts.constEnd()) return false;
  value = *found;
  return true;
}

bool TLangLoader::GetPropStr(const QString& form_class, const QString& component_name, const QString& prop_name,
                             bool is_main_component, QString& value) const {
  // For the form itself `component_name` is ignored, to match the empty name Load stored its
  // properties under.
  const auto found = FProps.constFind(PropKey(form_class, is_main_component ? QString() : component_name, prop_name));
  if (found == FProps.constEnd()) return false;
  value = *found;
  return true;
}

namespace {

// Attributes and properties of one template component into `node`.
void WriteTemplateComp(TXMLNode& node, const TLangTemplateComp& comp) {
  node.SetAttrValue(u"name", comp.Name);
  node.SetAttrValue(u"class", comp.Class);
  if (!comp.Parents.isEmpty()) node.SetAttrValue(u"parents", comp.Parents);
  if (!comp.Unit.isEmpty()) node.SetAttrValue(u"unit", comp.Unit);
  for (const TLangTemplateProp& prop : comp.Props) {
    TXMLNode* element = TXMLNode::CreateElement(node, u"property", prop.Value);
    element->SetAttrValue(u"name", prop.Name);
    element->SetAttrValue(u"type", prop.Type);
    element->SetAttrValue(u"typename", prop.TypeName);
  }
}

}  // namespace

void TLangLoader::SaveToTemplate(const TLangTemplateComp& form, const std::vector<TLangTemplateComp>& components,
                                 const QString& file_name) {
  std::unique_ptr<TXMLNode> doc = ReadDocument(file_name);
  if (!doc) doc = TXMLNode::CreateDoc(enUTF8);
  TXMLNode* all = ForceChild(*ForceChild(*ForceChild(*doc, u"languagestemplate"), u"language"), u"components");
  TXMLNode* node = nullptr;
  // The form is matched by class and not by name, so saving it under another name replaces the
  // same element.
  for (TXMLNode* child = all->FirstChild(); child != nullptr && node == nullptr; child = child->NextSibling()) {
    if (child->IsElement() && SameName(child->NodeName(), u"component") &&
        SameName(AttrValue(*child, u"class"), form.Class))
      node = child;
  }
  if (node == nullptr) node = TXMLNode::CreateElement(*all, u"component");
  // Cleared first, so properties and components the form no longer has do not stay in the
  // template.
  node->Clear();
  WriteTemplateComp(*node, form);
  for (const TLangTemplateComp& comp : components) {
    if (comp.Props.empty()) continue;
    WriteTemplateComp(*TXMLNode::CreateElement(*node, u"component"), comp);
  }
  // The tree is written to memory first; an error while doing so leaves the file untouched.
  MemoryStream bytes;
  doc->SaveToStream(bytes, false, enUTF8);
  bytes.SaveToFile(file_name);
}

// Each name is looked up in the tree as it stands, so an existing entry keeps its place and only
// its text changes. A name listed twice, even in different case, ends as one entry with the later
// value.
void TLangLoader::SaveTemplateConsts(const QStringList& names, const QStringList& values, const QString& file_name) {
  std::unique_ptr<TXMLNode> doc = ReadDocument(file_name);
  if (!doc) doc = TXMLNode::CreateDoc(enUTF8);
  TXMLNode* consts = ForceChild(*ForceChild(*ForceChild(*doc, u"languagestemplate"), u"language"), u"consts");
  for (qsizetype i = 0; i < names.size(); ++i) {
    TXMLNode* node = NamedChild(consts, u"const", names[i]);
    if (node == nullptr) {
      node = TXMLNode::CreateElement(*consts, u"const");
      node->SetAttrValue(u"name", names[i]);
    }
    node->SetNodeValue(i < values.size() ? values[i] : QString());
  }
  MemoryStream bytes;
  doc->SaveToStream(bytes, false, enUTF8);
  bytes.SaveToFile(file_name);
}
