// A process-wide registry of named properties whose values other modules produce and take through
// callbacks, so that a module can ask for a value (a folder, say) without depending on the module
// that knows it. Names compare without case. Registration and lookup may run on any thread; the
// callbacks run on the caller's thread without the registry's lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "foundation/Utils.StrFct.h"

class TGlobalProperties {
 public:
  enum TValueKind : uint8_t { vkString, vkInteger, vkInt64, vkFloat, vkCurrency, vkBoolean, vkEnum, vkSet };
  enum TPropParamRequire : uint8_t { pprNone, pprRequired, pprReqireOneOfGroup };

  // One parameter a property accepts.
  struct TPropParamDesc {
    QString Name;
    TValueKind Kind = vkString;
    bool NullAble = false;
    TPropParamRequire Require = pprNone;
    int32_t Group = 0;  // parameters of one group of which one is required
    [[nodiscard]] static TPropParamDesc Create(const QString& name, TValueKind kind, bool nullable,
                                               TPropParamRequire require, int32_t group) {
      return {name, kind, nullable, require, group};
    }
  };
  using TPropParams = std::vector<TNamedValue>;
  // True when it produced a value.
  using TPropGetProc = std::function<bool(const QString& name, const TPropParams& params, QVariant& value)>;
  // True when it took the value.
  using TPropSetProc = std::function<bool(const QString& name, const TPropParams& params, const QVariant& value)>;

  // One registered property; owned by the registry.
  class TPropDesc {
   public:
    [[nodiscard]] const std::vector<TPropParamDesc>& Params() const { return FParams; }
    [[nodiscard]] const TPropGetProc& GetProc() const { return FGetProc; }
    [[nodiscard]] const TPropSetProc& SetProc() const { return FSetProc; }
    [[nodiscard]] TValueKind Kind() const { return FKind; }
    // The name it is registered under; empty when the registry does not hold it.
    [[nodiscard]] QString Name() const;

   private:
    friend class TGlobalProperties;
    std::vector<TPropParamDesc> FParams;
    TPropGetProc FGetProc;
    TPropSetProc FSetProc;
    TValueKind FKind = vkString;
  };

  TGlobalProperties() = delete;

  // An empty name is ignored. A name registered again keeps its descriptor with the new callbacks,
  // parameters and kind. Creates the registry on first use.
  static void RegisterProperty(const QString& name, const std::vector<TPropParamDesc>& params, TValueKind kind,
                               TPropSetProc set_proc, TPropGetProc get_proc);
  static void UnRegisterProperty(const QString& name);
  // False without registry, for an unknown name or without a get callback; else the callback's answer.
  static bool GetProp(const QString& name, const TPropParams& params, QVariant& value);
  // The value as text, empty when there is none.
  [[nodiscard]] static QString GetProp(const QString& name, const TPropParams& params = {});
  static bool SetProp(const QString& name, const QVariant& value, const TPropParams& params = {});
  [[nodiscard]] static bool IsActive();  // the registry exists
  // Consecutive texts as name and value pairs (an odd last text gets an empty value).
  [[nodiscard]] static TPropParams GetPropParams(const QStringList& texts);
  // The value of the first pair of that name (without case), else empty.
  [[nodiscard]] static QString GetParamValue(const TPropParams& params, const QString& name);
  // The descriptor of a name, nullptr when none; valid until it is unregistered or replaced.
  [[nodiscard]] static const TPropDesc* Find(const QString& name);
  // Frees the registry (program end).
  static void FreeInstance();
};
