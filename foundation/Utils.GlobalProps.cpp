/*
 * Keeps a map from case-folded names to property descriptors and forwards reads and writes to the
 * callbacks stored in them. RegisterProperty fills the map; GetProp and SetProp look a name up,
 * copy its callback out and run the copy. They share one static registry whose mutex is not
 * recursive, so code that holds the lock must not call the public methods.
 */
#include "foundation/Utils.GlobalProps.h"

#include <map>
#include <mutex>
#include <optional>

namespace {

struct Entry {
  QString name;  // as first registered
  std::unique_ptr<TGlobalProperties::TPropDesc> desc;
};

// The registry exists from the first registration until FreeInstance.
struct Registry {
  std::mutex mutex;
  // The optional tells an empty registry from an absent one: after the last property is
  // unregistered, IsActive still answers true.
  std::optional<std::map<QString, Entry>> props;  // keyed by the case-folded name
};

Registry& Global() {
  static Registry registry;
  return registry;
}

QString Key(const QString& name) { return name.toCaseFolded(); }

// The description registered under `name`, or nullptr. Requires registry.mutex to be held.
const TGlobalProperties::TPropDesc* FindLocked(const Registry& registry, const QString& name) {
  if (!registry.props) return nullptr;
  const auto it = registry.props->find(Key(name));
  return it == registry.props->end() ? nullptr : it->second.desc.get();
}

}  // namespace

QString TGlobalProperties::TPropDesc::Name() const {
  Registry& registry = Global();
  std::lock_guard lock(registry.mutex);
  if (!registry.props) return {};
  // A descriptor does not store its own name, so it is found by address in a linear scan.
  for (const auto& [key, entry] : *registry.props) {
    if (entry.desc.get() == this) return entry.name;
  }
  return {};
}

void TGlobalProperties::RegisterProperty(const QString& name, const std::vector<TPropParamDesc>& params,
                                         TValueKind kind, TPropSetProc set_proc, TPropGetProc get_proc) {
  if (name.isEmpty()) return;
  Registry& registry = Global();
  std::lock_guard lock(registry.mutex);
  if (!registry.props) registry.props.emplace();
  Entry& entry = (*registry.props)[Key(name)];
  // Only a new entry gets a name and a descriptor. Registering "Folder" and then "FOLDER" keeps
  // the name "Folder" and the descriptor's address, so pointers from Find survive the second call.
  if (!entry.desc) {
    entry.name = name;
    entry.desc = std::make_unique<TPropDesc>();
  }
  entry.desc->FParams = params;
  entry.desc->FKind = kind;
  entry.desc->FSetProc = std::move(set_proc);
  entry.desc->FGetProc = std::move(get_proc);
}

void TGlobalProperties::UnRegisterProperty(const QString& name) {
  Registry& registry = Global();
  std::lock_guard lock(registry.mutex);
  if (registry.props) registry.props->erase(Key(name));
}

const TGlobalProperties::TPropDesc* TGlobalProperties::Find(const QString& name) {
  Registry& registry = Global();
  std::lock_guard lock(registry.mutex);
  return FindLocked(registry, name);
}

bool TGlobalProperties::GetProp(const QString& name, const TPropParams& params, QVariant& value) {
  // The copy lets the callback run after the lock is released. It can then read other properties,
  // or unregister its own, without a deadlock and without destroying the function being run.
  TPropGetProc get;
  {
    Registry& registry = Global();
    std::lock_guard lock(registry.mutex);
    const TPropDesc* desc = FindLocked(registry, name);
    if (!desc) return false;
    get = desc->FGetProc;
  }
  return get && get(name, params, value);
}

QString TGlobalProperties::GetProp(const QString& name, const TPropParams& params) {
  QVariant value;
  return GetProp(name, params, value) ? value.toString() : QString();
}

bool TGlobalProperties::SetProp(const QString& name, const QVariant& value, const TPropParams& params) {
  // Copied out for the same reason as in GetProp.
  TPropSetProc set;
  {
    Registry& registry = Global();
    std::lock_guard lock(registry.mutex);
    const TPropDesc* desc = FindLocked(registry, name);
    if (!desc) return false;
    set = desc->FSetProc;
  }
  return set && set(name, params, value);
}

bool TGlobalProperties::IsActive() {
  Registry& registry = Global();
  std::lock_guard lock(registry.mutex);
  return registry.props.has_value();
}

TGlobalProperties::TPropParams TGlobalProperties::GetPropParams(const QStringList& texts) {
  TPropParams params;
  // value() yields an empty string past the end where at() would not allow the index: "a", "1",
  // "b" gives a=1 and b="".
  for (qsizetype i = 0; i < texts.size(); i += 2) params.push_back({texts.at(i), texts.value(i + 1)});
  return params;
}

QString TGlobalProperties::GetParamValue(const TPropParams& params, const QString& name) {
  for (const TNamedValue& pair : params) {
    if (pair.Name.compare(name, Qt::CaseInsensitive) == 0) return pair.Value;
  }
  return {};
}

void TGlobalProperties::FreeInstance() {
  Registry& registry = Global();
  std::lock_guard lock(registry.mutex);
  // Destroys every descriptor, so pointers from Find end here; a later RegisterProperty starts a
  // new, empty registry.
  registry.props.reset();
}
