// The parse tree that reads and evaluates every whole expression of the parser. Assigning an
// expression splits it into a tree of child nodes (first child / next sibling); reading `Value`
// evaluates the tree once and caches the result. The grammar and the operator rules live here:
// a sign binds tighter than "^", "^" and "//" group from the left and bind tighter than "*", "/",
// "DIV", "MOD", which bind tighter than "+" and "-". DIV and MOD cut their operands to integers.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "foundation/Extended.h"

class TCustomMathParser;

enum TOperKind : uint8_t { okUnknown, okPlus, okMinus, okMultiply, okDivide, okDIV, okMOD, okRAD, okEXP, okWhiteSpace };

// "+", "-", "*", "/", "DIV", "MOD", "//", "^"; empty for okUnknown and okWhiteSpace.
[[nodiscard]] QString OperKindText(TOperKind kind);

class TParseNode {
 public:
  enum TNodeKind : uint8_t { nkUnknown, nkWhiteSpace, nkOperator, nkBracket, nkFunction, nkParam, nkVar, nkValue };
  enum TValueKind : uint8_t { vkUnSet, vkIsSet, vkFailed, vkNoValue };
  enum class TSignType : uint8_t { None, Plus, Minus };

  // Appends the node as the last child of `Parent` when given; the parent then owns it.
  TParseNode(TCustomMathParser* Parser, TParseNode* Parent);
  ~TParseNode();
  TParseNode(const TParseNode&) = delete;
  TParseNode& operator=(const TParseNode&) = delete;

  void Clear();  // frees all children

  [[nodiscard]] const QString& Expression() const { return FExpression; }
  // Stores the text and parses it; raises EParserParseError (and subclasses) with the column.
  void SetExpression(const QString& Value);
  [[nodiscard]] int32_t Starts() const { return FStarts; }
  void SetStarts(int32_t value) { FStarts = value; }
  [[nodiscard]] bool KeepWhiteSpace() const { return FKeepWhiteSpace; }
  void SetKeepWhiteSpace(bool value) { FKeepWhiteSpace = value; }

  [[nodiscard]] TNodeKind NodeKind() const { return FNodeKind; }
  [[nodiscard]] TOperKind OperatorKind() const { return FOperatorKind; }
  [[nodiscard]] TParseNode* Parent() const { return FParent; }
  [[nodiscard]] TParseNode* FirstChild() const { return FFirstChild; }
  [[nodiscard]] TParseNode* NextSibling() const { return FNextSibling; }
  [[nodiscard]] TParseNode* FirstChildNotWS() const;
  [[nodiscard]] TParseNode* NextSiblingNotWS() const;
  [[nodiscard]] TParseNode* PrevSibling() const;
  [[nodiscard]] TParseNode* PrevSiblingNotWS() const;
  [[nodiscard]] std::vector<TParseNode*> PrevSiblings() const;
  [[nodiscard]] bool IsCalcAble() const { return FNodeKind != nkWhiteSpace && FNodeKind != nkParam; }
  [[nodiscard]] TParseNode* NextCalcAble() const;
  [[nodiscard]] TSignType IsSign() const;

  // Evaluates on first read and caches; a failed node raises its fault again.
  Extended Value();
  [[nodiscard]] TValueKind ValueKind() const { return IsCalcAble() ? FValueKind : vkNoValue; }
  [[nodiscard]] bool ValueSet() const { return ValueKind() == vkIsSet; }

 private:
  void Parse();
  TParseNode* AddChild(const QString& text, int32_t column, bool parse, TNodeKind kind);
  Extended Calc();
  Extended CalcOperators();
  Extended CallFunc(const QString& name, const QString& params, int32_t column, int32_t params_column);

  // Tree links: a node owns its children (first child and the chain of its next siblings).
  TCustomMathParser* FParser;  // not owned
  TParseNode* FParent;
  TParseNode* FFirstChild = nullptr;
  TParseNode* FLastChild = nullptr;
  TParseNode* FNextSibling = nullptr;

  TNodeKind FNodeKind = nkUnknown;
  QString FExpression;
  int32_t FStarts = 1;
  bool FKeepWhiteSpace = false;
  TOperKind FOperatorKind = okUnknown;
  Extended FValue = 0;
  TValueKind FValueKind = vkUnSet;
  QString FFailedError;
  // A function node: the name as called, the column of its bracket contents and the text between
  // its brackets (empty without brackets).
  QString FFuncName;
  QString FFuncParams;
  int32_t FParamsColumn = 0;
};
