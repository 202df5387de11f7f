// The immediate evaluator: reads and evaluates in one pass. Assigning `Expression` splits the text
// into child evaluators, each of which evaluates itself at once, then combines their values with
// the same operator rules and the same arithmetic as the parse tree (MParserHN.h). It evaluates
// every function parameter that is not a plain number.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "formula/MParserHN.h"
#include "foundation/Extended.h"

class TCustomMathParser;

class TWParser {
 public:
  struct TOperator {
    TOperKind Op = okUnknown;
    int32_t Position = 0;  // column of the operator
  };

  // Registers with `Parent` when given; the parent then owns the new evaluator.
  TWParser(TCustomMathParser* Parser, TWParser* Parent);
  ~TWParser();
  TWParser(const TWParser&) = delete;
  TWParser& operator=(const TWParser&) = delete;

  [[nodiscard]] const QString& Expression() const { return FExpression; }
  // Stores the text, reads and evaluates it; raises EParserParseError (and subclasses) with the column.
  void SetExpression(const QString& Value);
  [[nodiscard]] Extended Value() const { return FValue; }
  [[nodiscard]] bool ValueSet() const { return FValueSet; }
  [[nodiscard]] int32_t Starts() const { return FStarts; }
  void SetStarts(int32_t value) { FStarts = value; }
  [[nodiscard]] bool KeepWhiteSpace() const { return FKeepWhiteSpace; }
  void SetKeepWhiteSpace(bool value) { FKeepWhiteSpace = value; }
  [[nodiscard]] TOperKind OperatorKind() const { return FOperatorKind; }
  [[nodiscard]] TOperKind SecOp() const { return FSecOpR; }
  [[nodiscard]] bool Bracket() const { return FHasBracket; }
  [[nodiscard]] TWParser* Parent() const { return FParent; }
  [[nodiscard]] int Count() const { return int(FChilds.size()); }
  [[nodiscard]] TWParser* GetChilds(int i) const { return FChilds[size_t(i)]; }
  [[nodiscard]] TWParser* NextSibling() const;

  [[nodiscard]] bool IsFunc() const;
  [[nodiscard]] bool IsNo() const;
  [[nodiscard]] bool IsVar() const;
  [[nodiscard]] bool IsWhiteSpace() const { return FOperatorKind == okWhiteSpace; }
  [[nodiscard]] bool IsFirst() const;

 private:
  void Reset();
  void Read();
  void Compute();
  void PushOp(TOperKind op, int32_t column);
  TWParser* NewChild(int32_t column);
  void SetOwnValue(Extended value, int32_t column);

  TCustomMathParser* FParser;  // not owned
  TWParser* FParent;
  std::vector<TWParser*> FChilds;  // owned; a child removes itself when freed alone
  TOperKind FOperatorKind = okUnknown;
  int32_t FOpColumn = 0;  // column of FOperatorKind in the whole expression
  int32_t FStarts = 1;
  int32_t FPosition = 1;
  int32_t FLen = 0;
  int32_t FBracket = 0;
  int32_t FComment = 0;
  QString FExpression;
  Extended FValue = 0;
  bool FValueSet = false;
  TOperKind FSecOp = okUnknown;
  TOperKind FSecOpR = okUnknown;
  TOperator FOPStack[2];
  int FOPCount = 0;
  bool FHasBracket = false;
  bool FKeepWhiteSpace = false;
  bool FResetting = false;
};
