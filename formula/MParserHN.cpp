/*
 * Turns expression text into a tree of nodes and computes its value on demand. SetExpression
 * stores the text and runs Parse, which drops the old children, reads tokens from a Scanner and
 * appends new children, parsing bracket contents recursively. Value returns the cached number or
 * calls Calc, which hands a function to the parser through CallFunc or lets CalcOperators walk the
 * children. CalcOperators settles signs, "^" and "//" itself and leaves the remaining operators to
 * CombineEntries.
 */
#include "formula/MParserHN.h"

#include <QVarLengthArray>

#include "formula/MParse.h"
#include "formula/internal/Arith.h"
#include "formula/internal/Messages.h"
#include "formula/internal/Scanner.h"

using namespace formula::internal;

// Parse stores this text as the expression of an operator child and the error messages quote it,
// so a superscript shows up as "^".
QString OperKindText(TOperKind kind) {
  switch (kind) {
    case okPlus:
      return QStringLiteral("+");
    case okMinus:
      return QStringLiteral("-");
    case okMultiply:
      return QStringLiteral("*");
    case okDivide:
      return QStringLiteral("/");
    case okDIV:
      return QStringLiteral("DIV");
    case okMOD:
      return QStringLiteral("MOD");
    case okRAD:
      return QStringLiteral("//");
    case okEXP:
      return QStringLiteral("^");
    default:
      return {};
  }
}

// Hooks the node in behind the parent's last child without walking the chain. Column and
// white-space mode start as copies of the parent's; later changes to the parent do not reach
// existing children.
TParseNode::TParseNode(TCustomMathParser* Parser, TParseNode* Parent) : FParser(Parser), FParent(Parent) {
  if (FParent) {
    if (FParent->FLastChild) {
      FParent->FLastChild->FNextSibling = this;
    } else {
      FParent->FFirstChild = this;
    }
    FParent->FLastChild = this;
    FStarts = FParent->FStarts;
    FKeepWhiteSpace = FParent->FKeepWhiteSpace;
  }
}

// Does not unlink the node from its parent, so a child is to be deleted through the parent's
// Clear.
TParseNode::~TParseNode() { Clear(); }

void TParseNode::Clear() {
  // Siblings are freed in a loop, not by recursion, so a long operator chain cannot exhaust the stack.
  TParseNode* child = FFirstChild;
  FFirstChild = nullptr;
  FLastChild = nullptr;
  while (child) {
    TParseNode* next = child->FNextSibling;
    child->FNextSibling = nullptr;
    child->FParent = nullptr;
    delete child;
    child = next;
  }
}

void TParseNode::SetExpression(const QString& Value) {
  FExpression = Value;
  Parse();
}

TParseNode* TParseNode::FirstChildNotWS() const {
  TParseNode* n = FFirstChild;
  while (n && n->FNodeKind == nkWhiteSpace) n = n->FNextSibling;
  return n;
}

TParseNode* TParseNode::NextSiblingNotWS() const {
  TParseNode* n = FNextSibling;
  while (n && n->FNodeKind == nkWhiteSpace) n = n->FNextSibling;
  return n;
}

TParseNode* TParseNode::PrevSibling() const {
  if (!FParent) return nullptr;
  TParseNode* prev = nullptr;
  for (TParseNode* n = FParent->FFirstChild; n; n = n->FNextSibling) {
    if (n == this) return prev;
    prev = n;
  }
  return nullptr;
}

// Siblings are linked forward only, so the search starts at the parent's first child and remembers
// the last node that was not white space.
TParseNode* TParseNode::PrevSiblingNotWS() const {
  if (!FParent) return nullptr;
  TParseNode* prev = nullptr;
  for (TParseNode* n = FParent->FFirstChild; n; n = n->FNextSibling) {
    if (n == this) return prev;
    if (n->FNodeKind != nkWhiteSpace) prev = n;
  }
  return nullptr;
}

std::vector<TParseNode*> TParseNode::PrevSiblings() const {
  std::vector<TParseNode*> result;
  if (!FParent) return result;
  for (TParseNode* n = FParent->FFirstChild; n; n = n->FNextSibling) {
    if (n == this) return result;
    result.push_back(n);
  }
  return {};
}

TParseNode* TParseNode::NextCalcAble() const {
  TParseNode* n = FNextSibling;
  while (n && !n->IsCalcAble()) n = n->FNextSibling;
  return n;
}

// Tells a sign from a binary operator by its neighbours: an operand must follow, and an operator
// or nothing must precede. In "2*-3" the "-" is a sign, in "2-3" it is not.
TParseNode::TSignType TParseNode::IsSign() const {
  if (FNodeKind != nkOperator || (FOperatorKind != okPlus && FOperatorKind != okMinus)) return TSignType::None;
  const TParseNode* next = NextSiblingNotWS();
  if (!next || next->FNodeKind == nkOperator) return TSignType::None;
  const TParseNode* prev = PrevSiblingNotWS();
  if (prev && prev->FNodeKind != nkOperator) return TSignType::None;
  return FOperatorKind == okPlus ? TSignType::Plus : TSignType::Minus;
}

TParseNode* TParseNode::AddChild(const QString& text, int32_t column, bool parse, TNodeKind kind) {
  auto* child = new TParseNode(FParser, this);
  child->FStarts = column;
  child->FNodeKind = kind;
  child->FExpression = text;
  if (parse) child->Parse();
  return child;
}

// Rebuilds the node from FExpression and resets value, error and kind first. Only a bracket keeps
// its kind, since that kind stops a single token from replacing the node itself.
void TParseNode::Parse() {
  Clear();
  FValue = 0;
  FValueKind = vkUnSet;
  FFailedError.clear();
  if (FNodeKind != nkBracket) FNodeKind = nkUnknown;
  FOperatorKind = okUnknown;
  if (TrimBlanks(FExpression).isEmpty()) throw EParserParseError(MsgEmptyExpression(), FStarts);

  const int32_t length = int32_t(FExpression.size());
  Scanner scanner(FParser, FExpression, FStarts);
  for (Token t = scanner.Next(); t.kind != TokenKind::kEnd; t = scanner.Next()) {
    const int32_t column = scanner.Column(t.pos);
    // A single token that is the whole text makes the node itself (never for a bracket node).
    const bool whole = !FFirstChild && FNodeKind != nkBracket && t.pos + t.length == length;
    TParseNode* target = this;
    switch (t.kind) {
      case TokenKind::kWhiteSpace:
        if (FKeepWhiteSpace) AddChild(FExpression.mid(t.pos, t.length), column, false, nkWhiteSpace);
        continue;
      case TokenKind::kBracket:
        // The child gets the text between the brackets and its own column, so errors inside nested
        // brackets still point into the full expression.
        AddChild(FExpression.mid(t.inner_pos, t.inner_length), scanner.Column(t.inner_pos), true, nkBracket);
        continue;
      case TokenKind::kSuperscript: {
        // A superscript becomes two children, "^" and a number, both at the column of the
        // superscript. CalcOperators thus treats a raised 2 exactly like "^2".
        TParseNode* op = AddChild(OperKindText(okEXP), column, false, nkOperator);
        op->FOperatorKind = okEXP;
        TParseNode* number = AddChild(t.name, column, false, nkValue);
        Extended v = 0;
        if (!TCustomMathParser::GetFloat(t.name, v)) {
          throw EParserInvalidExpression(MsgInvalidExpression(t.name), column);
        }
        number->FValue = v;
        number->FValueKind = vkIsSet;
        continue;
      }
      case TokenKind::kOperator:
        if (!whole) target = AddChild(OperKindText(t.op), column, false, nkOperator);
        target->FNodeKind = nkOperator;
        target->FOperatorKind = t.op;
        continue;
      case TokenKind::kNumber:
        if (!whole) target = AddChild(FExpression.mid(t.pos, t.length), column, false, nkValue);
        target->FNodeKind = nkValue;
        target->FValue = t.value;
        target->FValueKind = vkIsSet;
        continue;
      case TokenKind::kVariable:
        if (!whole) target = AddChild(t.name, column, false, nkVar);
        target->FNodeKind = nkVar;
        // The variable's value is taken at parse time and marked as set; a later change of the
        // variable has no effect until the expression is parsed again.
        target->FValue = t.value;
        target->FValueKind = vkIsSet;
        continue;
      case TokenKind::kFunction: {
        if (!whole) target = AddChild(FExpression.mid(t.pos, t.length), column, false, nkFunction);
        target->FNodeKind = nkFunction;
        target->FFuncName = t.name;
        if (t.inner_pos >= 0) {
          target->FFuncParams = FExpression.mid(t.inner_pos, t.inner_length);
          // The column comes from the bracket contents, not from the name's length, so it also
          // holds when the bracket does not directly follow the name.
          target->FParamsColumn = scanner.Column(t.inner_pos);
        } else {
          target->FParamsColumn = column + int32_t(t.name.size()) + 1;
        }
        // One parameter child per parameter; they hold the text and are never evaluated here, so a
        // function may read a parameter as text (REB times such as 08:30).
        const TParams params = TCustomMathParser::SplittParams(
            t.name, target->FFuncParams, target->FParamsColumn - int32_t(t.name.size()) - 1, FKeepWhiteSpace);
        for (const TParam& p : params) target->AddChild(p.Param, p.iStart, false, nkParam);
        continue;
      }
      case TokenKind::kEnd:
        break;
    }
  }
}

// Only the first read computes. An Exception is remembered as text; later reads raise
// EParserInvalidExpression with that text and this node's column, whatever class was thrown first.
Extended TParseNode::Value() {
  switch (ValueKind()) {
    case vkNoValue:
      throw EParserParamError(MsgNoResult(FExpression), FStarts);
    case vkFailed:
      throw EParserInvalidExpression(FFailedError, FStarts);
    case vkIsSet:
      return FValue;
    case vkUnSet:
      break;
  }
  try {
    FValue = Calc();
    FValueKind = vkIsSet;
  } catch (const Exception& e) {
    FValueKind = vkFailed;
    FFailedError = e.Message();
    throw;
  }
  return FValue;
}

Extended TParseNode::Calc() {
  switch (FNodeKind) {
    case nkUnknown:
    case nkBracket:
      return CalcOperators();
    case nkFunction:
      return CallFunc(FFuncName, FFuncParams, FStarts, FParamsColumn);
    case nkVar: {
      Extended v = 0;
      if (!FParser || !FParser->FindVarEx(FExpression, v)) throw EParserMissingVar(MsgMissingVar(FExpression));
      return v;
    }
    case nkValue: {
      Extended v = 0;
      if (!TCustomMathParser::GetFloat(FExpression, v)) {
        throw EParserInvalidExpression(MsgInvalidExpression(FExpression.trimmed()), FStarts);
      }
      return v;
    }
    case nkOperator:
      // An expression that is one operator has no value ("-" alone is no quantity of 0).
      throw EParserParseError(MsgOperatorWithoutValue(OperKindText(FOperatorKind)), FStarts);
    // White space and parameters land here, but Value rejects them beforehand as nodes without a
    // value.
    default:
      return 0;
  }
}

// The function receives its parameters as raw text and evaluates them itself. The OnCallFunc hook
// runs before the function, and only once the function has been found.
Extended TParseNode::CallFunc(const QString& name, const QString& params, int32_t column, int32_t params_column) {
  if (!FParser) throw EParserMissingParser(MsgMissingParser());
  TCustomFunction* func = FParser->FindFunc(name);
  if (!func) throw EParserMissingFunc(MsgMissingFunc(name));
  if (FParser->OnCallFunc()) FParser->OnCallFunc()(FParser, name, params);
  return func->ParseExpression(name, params, column, params_column);
}

// Collects the operators in front of each operand, splits them into a binary operator and a sign,
// and builds the entry list. For "2*-3^2" the sign gives -3, "^" turns that entry into 9, and the
// list 2, *9 yields 18.
Extended TParseNode::CalcOperators() {
  QVarLengthArray<OperandEntry, 16> entries;
  TParseNode* pending[4];
  int pending_count = 0;  // counts beyond 4 are only reported
  TParseNode* last_pending = nullptr;
  int operands = 0;
  for (TParseNode* child = FFirstChild; child; child = child->FNextSibling) {
    if (!child->IsCalcAble()) continue;
    if (child->FNodeKind == nkOperator) {
      // Later operators are counted but not stored; the messages below quote three at the most.
      if (pending_count < 4) pending[pending_count] = child;
      ++pending_count;
      last_pending = child;
      continue;
    }
    // The first operand may carry a sign only; later ones need a binary operator and may have a
    // sign after it. So "-3" and "2--3" pass, while "--3" and "2---3" fail.
    const int max_pending = operands == 0 ? 1 : 2;
    if (pending_count > max_pending) {
      if (pending_count == 2) {
        throw EParserParseError(
            MsgOperatorSequence(OperKindText(pending[0]->FOperatorKind), OperKindText(pending[1]->FOperatorKind)),
            child->FStarts);
      }
      if (pending_count == 3) {
        throw EParserParseError(
            MsgOperatorSequence(OperKindText(pending[0]->FOperatorKind), OperKindText(pending[1]->FOperatorKind),
                                OperKindText(pending[2]->FOperatorKind)),
            child->FStarts);
      }
      throw EParserParseError(MsgOperatorHere(QStringLiteral("?")), child->FStarts);
    }
    Extended value = child->Value();
    // With the maximum reached, the last pending operator must be the sign. Taking it off leaves
    // no operator for the first operand and one for a later operand.
    if (pending_count == max_pending) {
      const TOperKind sign = pending[pending_count - 1]->FOperatorKind;
      if (sign == okMinus) {
        value = -value;
      } else if (sign != okPlus) {
        throw EParserParseError(MsgInvalidSign(OperKindText(sign)), child->FStarts);
      }
      --pending_count;
    }
    // Two operands side by side, as in "2 3", are an error; there is no implied multiplication.
    if (operands > 0 && pending_count == 0) throw EParserParseError(MsgNoOperator(), child->FStarts);
    const TOperKind op = pending_count > 0 ? pending[0]->FOperatorKind : okUnknown;
    const int32_t op_column = pending_count > 0 ? pending[0]->FStarts : child->FStarts;
    if (op == okRAD || op == okEXP) {
      // There is an entry to change here, because the first operand never has a binary operator
      // left. Applying at once groups from the left: "2^3^2" is 8^2 = 64, and "3//8" is the cube
      // root of 8.
      OperandEntry& last = entries.back();
      try {
        last.value = Apply(op, last.value, value);
      } catch (const MathFault& fault) {
        throw EParserParseError(fault.Message(), op_column);
      }
    } else {
      entries.append(OperandEntry{op, value, op_column});
    }
    pending_count = 0;
    ++operands;
  }
  // Operators left over after the last operand, as in "2+". The last one is kept apart because the
  // array holds only the first four.
  if (pending_count > 0) {
    throw EParserParseError(MsgOperatorWithoutValue(OperKindText(last_pending->FOperatorKind)), FStarts);
  }
  // Reached for a node that has no children, such as one read before an expression was assigned.
  if (operands == 0) throw EParserParseError(MsgEmptyExpression(), FStarts);
  return CombineEntries(entries.constData(), int(entries.size()));
}
