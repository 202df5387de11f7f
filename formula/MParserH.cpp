/*
 * Turns a formula text into a number by building a tree of nodes and evaluating it while it is
 * read. SetExpression clears the old state, Read walks the scanner's tokens and gives each operand
 * the operators collected before it, and Compute folds the child values into the node's own. A
 * child is finished before its parent reads on, so combining sees final values. The two-slot
 * operator stack links the steps: PushOp fills it, NewChild or SetOwnValue empties it. When an
 * error is thrown, children already made stay with their parent until its next Reset or its
 * destruction.
 */
#include "formula/MParserH.h"

#include <algorithm>

#include <QVarLengthArray>

#include "formula/MParse.h"
#include "formula/internal/Arith.h"
#include "formula/internal/Messages.h"
#include "formula/internal/Scanner.h"

using namespace formula::internal;

TWParser::TWParser(TCustomMathParser* Parser, TWParser* Parent) : FParser(Parser), FParent(Parent) {
  if (FParent) {
    FParent->FChilds.push_back(this);
    FKeepWhiteSpace = FParent->FKeepWhiteSpace;
  }
}

TWParser::~TWParser() {
  Reset();
  if (FParent && !FParent->FResetting) {
    // Searched from the end, where a child that goes on its own usually stands.
    auto& siblings = FParent->FChilds;
    const auto it = std::find(siblings.rbegin(), siblings.rend(), this);
    // A reverse iterator's base() stands one past its element, so the extra step is needed to
    // erase this node and not the one after it.
    if (it != siblings.rend()) siblings.erase(std::next(it).base());
  }
}

// Null for a root and for the last child. Whitespace nodes count as siblings here, while IsFirst
// skips them.
TWParser* TWParser::NextSibling() const {
  if (!FParent) return nullptr;
  const auto& siblings = FParent->FChilds;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.end() || ++it == siblings.end()) return nullptr;
  return *it;
}

// Looks up just the name at the start of the trimmed text, so arguments or operators after it do
// not change the answer.
bool TWParser::IsFunc() const {
  const QStringView text = TrimBlanks(FExpression);
  const int32_t len = ScanDottedLen(text, kFuncFirstChars, kFuncNextChars);
  return len > 0 && FParser && FParser->FindFunc(text.first(len));
}

bool TWParser::IsNo() const { return ScanNrLen(TrimBlanks(FExpression), nullptr) > 0; }

bool TWParser::IsVar() const {
  const QStringView text = TrimBlanks(FExpression);
  const int32_t len = ScanDottedLen(text, VarFirstChars, VarNextChars);
  return len > 0 && FParser && FParser->FindVarEx(text.first(len).toString());
}

bool TWParser::IsFirst() const {
  if (IsWhiteSpace()) return false;
  if (!FParent) return true;
  for (const TWParser* child : FParent->FChilds) {
    if (!child->IsWhiteSpace()) return child == this;
  }
  return false;
}

// Leaves FOperatorKind and FSecOp as they are, because a parent sets them on a child before
// SetExpression calls this.
void TWParser::Reset() {
  FValue = 0;
  FValueSet = false;
  FPosition = 1;
  FBracket = 0;
  FComment = 0;
  FLen = int32_t(FExpression.size());
  FOPCount = 0;
  FSecOpR = okUnknown;
  FResetting = true;
  for (TWParser* child : FChilds) {
    // With the link cut, the child's destructor does not erase itself from FChilds, which would
    // invalidate the running loop.
    child->FParent = nullptr;
    delete child;
  }
  FChilds.clear();
  FResetting = false;
}

void TWParser::SetExpression(const QString& Value) {
  // Must be stored before Reset, which takes FLen from it; Read needs that length to recognise a
  // text of one operand.
  FExpression = Value;
  Reset();
  if (IsWhiteSpace()) return;
  if (TrimBlanks(FExpression).isEmpty()) throw EParserParseError(MsgEmptyExpression(), FStarts);
  Read();
  Compute();
}

void TWParser::PushOp(TOperKind op, int32_t column) {
  if (FOPCount == 2) throw EParserParseError(MsgTooManyOperators(), column);
  if (FOPCount == 1 && op != okPlus && op != okMinus) {
    throw EParserParseError(MsgOperatorSequence(OperKindText(FOPStack[0].Op), OperKindText(op)), column);
  }
  FOPStack[FOPCount++] = TOperator{op, column};
}

// For "2*-3" the child of 3 gets FOperatorKind times, used later by the parent's Compute, and
// FSecOp minus, applied by the child itself.
TWParser* TWParser::NewChild(int32_t column) {
  auto* child = new TWParser(FParser, this);
  child->FStarts = column;
  if (FOPCount == 2) {
    child->FSecOp = FOPStack[1].Op;
    child->FOperatorKind = FOPStack[0].Op;
    child->FOpColumn = FOPStack[0].Position;
  } else if (FOPCount == 1) {
    child->FOperatorKind = FOPStack[0].Op;
    child->FOpColumn = FOPStack[0].Position;
  }
  FOPCount = 0;
  return child;
}

void TWParser::SetOwnValue(Extended value, int32_t column) {
  if (FOPCount == 1) {
    const TOperator op = FOPStack[0];
    // In "2*(-5)" the bracket node's FOperatorKind already holds the times of its parent, so the
    // inner minus goes straight into the value.
    if (FHasBracket) {
      if (op.Op == okMinus) {
        value = -value;
      } else if (op.Op != okPlus) {
        throw EParserParseError(MsgOperatorHere(OperKindText(op.Op)), op.Position);
      }
    } else if (FOperatorKind == okUnknown) {
      FOperatorKind = op.Op;
      FOpColumn = op.Position;
    } else if (FSecOp == okUnknown) {
      FSecOp = op.Op;
    } else {
      throw EParserParseError(MsgTooManyOperators(), op.Position);
    }
  } else if (FOPCount == 2) {
    if (FHasBracket) {
      // A bracket node's operator belongs to its parent; two signs inside the brackets are a fault.
      throw EParserParseError(MsgOperatorSequence(OperKindText(FOPStack[0].Op), OperKindText(FOPStack[1].Op)), column);
    }
    FSecOp = FOPStack[1].Op;
    FOperatorKind = FOPStack[0].Op;
    FOpColumn = FOPStack[0].Position;
  }
  FOPCount = 0;
  FValue = value;
  FValueSet = true;
}

namespace {

Extended CallFunction(TCustomMathParser* parser, const QString& name, const QString& params, int32_t column,
                      int32_t params_column) {
  if (!parser) throw EParserMissingParser(MsgMissingParser());
  TCustomFunction* func = parser->FindFunc(name);
  if (!func) throw EParserMissingFunc(MsgMissingFunc(name));
  // Runs after the lookup and before the evaluation, so the handler is not called for an unknown
  // name.
  if (parser->OnCallFunc()) parser->OnCallFunc()(parser, name, params);
  return func->ParseExpression(name, params, column, params_column);
}

}  // namespace

void TWParser::Read() {
  Scanner scanner(FParser, FExpression, FStarts);
  for (Token t = scanner.Next(); t.kind != TokenKind::kEnd; t = scanner.Next()) {
    const int32_t column = scanner.Column(t.pos);
    FPosition = t.pos + t.length + 1;
    switch (t.kind) {
      case TokenKind::kWhiteSpace:
        if (FKeepWhiteSpace) {
          // Made without NewChild so that pending operators stay on the stack for the next
          // operand, as in "2* 3".
          auto* child = new TWParser(FParser, this);
          child->FStarts = column;
          child->FOperatorKind = okWhiteSpace;
          child->SetExpression(FExpression.mid(t.pos, t.length));
        }
        continue;
      case TokenKind::kBracket: {
        TWParser* child = NewChild(scanner.Column(t.inner_pos));
        child->FHasBracket = true;
        child->SetExpression(FExpression.mid(t.inner_pos, t.inner_length));
        continue;
      }
      case TokenKind::kSuperscript: {
        // A raised digit stands for an operator and its operand at once, so the power is pushed
        // here and taken up by NewChild below.
        PushOp(okEXP, column);
        Extended v = 0;
        if (!TCustomMathParser::GetFloat(t.name, v)) {
          throw EParserInvalidExpression(MsgInvalidExpression(t.name), column);
        }
        TWParser* child = NewChild(column);
        child->FExpression = t.name;
        child->SetOwnValue(v, column);
        child->Compute();
        continue;
      }
      case TokenKind::kOperator:
        PushOp(t.op, column);
        continue;
      case TokenKind::kNumber:
      case TokenKind::kVariable:
      case TokenKind::kFunction: {
        // A lone operand, with or without a sign, is stored in this node itself. In "2+3" the 3
        // also ends the text, but the child for 2 exists, so it becomes a child too.
        const bool whole = FChilds.empty() && !FValueSet && t.pos + t.length == FLen;
        TWParser* target = this;
        if (!whole) {
          target = NewChild(column);
          target->FExpression = FExpression.mid(t.pos, t.length);
        }
        Extended v = t.value;
        if (t.kind == TokenKind::kFunction) {
          const int32_t params_column =
              t.inner_pos >= 0 ? scanner.Column(t.inner_pos) : column + int32_t(t.name.size()) + 1;
          v = CallFunction(FParser, t.name, t.inner_pos >= 0 ? FExpression.mid(t.inner_pos, t.inner_length) : QString(),
                           column, params_column);
        }
        target->SetOwnValue(v, column);
        if (target != this) target->Compute();
        continue;
      }
      case TokenKind::kEnd:
        break;
    }
  }
  if (FOPCount > 0) {
    const TOperator& last = FOPStack[FOPCount - 1];
    throw EParserParseError(MsgOperatorWithoutValue(OperKindText(last.Op)), last.Position);
  }
}

void TWParser::Compute() {
  QVarLengthArray<OperandEntry, 16> entries;
  for (TWParser* child : FChilds) {
    if (child->IsWhiteSpace()) continue;
    const TOperKind op = child->FOperatorKind;
    if (entries.isEmpty()) {
      Extended v = child->FValue;
      // The first operand's operator can only be a sign. It goes into the value before any power
      // is applied, so -2 squared gives 4.
      if (op == okMinus) {
        v = -v;
      } else if (op != okUnknown && op != okPlus) {
        throw EParserParseError(MsgInvalidSign(OperKindText(op)), child->FStarts);
      }
      entries.append(OperandEntry{okUnknown, v, child->FStarts});
      continue;
    }
    if (op == okUnknown) throw EParserParseError(MsgNoOperator(), child->FStarts);
    // These two bind tightest and are applied at once, left to right: 2^3^2 becomes (2^3)^2 = 64.
    // The other operators wait for CombineEntries.
    if (op == okRAD || op == okEXP) {
      try {
        entries.back().value = Apply(op, entries.back().value, child->FValue);
      } catch (const MathFault& fault) {
        throw EParserParseError(fault.Message(), child->FOpColumn);
      }
    } else {
      entries.append(OperandEntry{op, child->FValue, child->FOpColumn});
    }
  }
  if (!entries.isEmpty()) {
    FValue = CombineEntries(entries.constData(), int(entries.size()));
    FValueSet = true;
  } else if (!FValueSet) {
    throw EParserParseError(MsgEmptyExpression(), FStarts);
  }
  // The sign that waited for this node's value.
  if (!FParent) {
    // A root has no parent to use its FOperatorKind, so for "-5" the minus stored by SetOwnValue
    // is applied here.
    if (FSecOp != okUnknown && FOperatorKind != okUnknown) {
      throw EParserParseError(MsgOperatorSequence(OperKindText(FOperatorKind), OperKindText(FSecOp)), FOpColumn);
    }
    const TOperKind sign = FOperatorKind != okUnknown ? FOperatorKind : FSecOp;
    if (sign == okMinus) {
      FValue = -FValue;
    } else if (sign != okUnknown && sign != okPlus) {
      throw EParserParseError(MsgInvalidSign(OperKindText(sign)), FOpColumn);
    }
    FSecOpR = sign;
    return;
  }
  // Only the sign is applied; FOperatorKind is left for the parent's Compute. In "2*-(3+4)" the
  // bracket node ends as -7.
  if (FSecOp == okMinus) FValue = -FValue;
  FSecOpR = FSecOp;
}
