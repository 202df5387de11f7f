// REB formula group 0: roots, means, time spans and free arithmetic ("GAEB030" to "GAEB099"),
// and the readers of REB date and time texts, which are never evaluated as expressions.
#pragma once

#include "formula/MPREBM.h"
#include "foundation/DateTime.h"

class TREBFunc0 : public TREBFunc {
 public:
  static void AddFuncs(TCustomMathParser& Parser);
  // TT.MM.JJJJ (day with leading blanks, year with trailing blanks allowed); false for anything else.
  static bool GetREBDate(const QString& sDate, TDateTime& Date);
  // hh:mm or hh:mm:ss; false for anything else. `Time` is the fraction of a day.
  static bool GetREBTime(const QString& sTime, TDateTime& Time);
  // The same text read as whole seconds since midnight.
  static bool GetREBSeconds(const QString& sTime, int32_t& Seconds);
};

// Free arithmetic: values W1, W2, ... alternating with operator texts RZ1, RZ2, ... ("+", "-",
// "*", "/"); "*" and "/" first, then "+" and "-", each from the left.
class TREBFunc0RZ : public TREBFunc0 {
 public:
  TREBFunc0RZ() { SetParamCount(1, 2147483647u); }
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;

  // Shared with the short forms' twin class.
  static TParamDesc RZParams(int32_t iIndex);
  static Extended EvalRZ(TCustomFunction& func, const QString& sCall, const TParams& Params);
  // The root of the free arithmetic; a negative radicand raises the scope message ">=0".
  static Extended EvalRZRoot(TCustomFunction& func, const QString& sCall, const TParams& Params);
};

class TREB030 final : public TREBFunc0RZ {
 public:
  TREB030();
  Extended Parse(const QString& sCall, const TParams& Params) override;
};
class TREB099 final : public TREBFunc0RZ {
 public:
  TREB099();
};

// Means of two or more values a1, a2, ...
class TREB031 final : public TREBFunc0 {
 public:
  TREB031();

 protected:
  QString VariadicName(int32_t iIndex) override;
  Extended Compute(const std::vector<Extended>& v) override;
};
class TREB032 final : public TREBFunc0 {
 public:
  TREB032();

 protected:
  QString VariadicName(int32_t iIndex) override;
  Extended Compute(const std::vector<Extended>& v) override;
};

// Time spans between two dates or two times: months (30 days), calendar weeks, days, hours.
class TREB070 final : public TREBFunc0 {
 public:
  TREB070();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};
class TREB071 final : public TREBFunc0 {
 public:
  TREB071();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};
class TREB072 final : public TREBFunc0 {
 public:
  TREB072();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};
class TREB073 final : public TREBFunc0 {
 public:
  TREB073();
  TParamDesc GetParams(const QString& sCall, int32_t iIndex) override;
  Extended Parse(const QString& sCall, const TParams& Params) override;
};
