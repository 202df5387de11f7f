#include "gaeb/internal/XmlDocumentIDs.h"

#include <algorithm>
#include <vector>

#include "model/RUZU.DB.Project.BQ.h"

namespace gaeb::internal {

namespace {

bool IsNameStart(QChar c) { return c == u'_' || c.isLetter(); }
bool IsNameChar(QChar c) { return IsNameStart(c) || c.isDigit() || c.isMark() || c == u'.' || c == u'-'; }

// An XML name made of `text`: each character a name may not hold becomes "_", and a text that does
// not begin as a name gets "ID_" in front.
QString NameOf(const QString& text) {
  QString name = text;
  for (QChar& c : name)
    if (!IsNameChar(c)) c = u'_';
  if (name.isEmpty() || !IsNameStart(name.front())) name.prepend(QStringLiteral("ID_"));
  return name;
}

// The items of the tree of `root` in document order (each before its children).
std::vector<TBQItem*> InDocumentOrder(TBQItem& root) {
  std::vector<TBQItem*> order;
  std::vector<TBQItem*> open{&root};
  std::vector<TBQItem*> children;
  while (!open.empty()) {
    TBQItem* item = open.back();
    open.pop_back();
    order.push_back(item);
    children.clear();
    for (TBQItem* c = item->FirstChild(); c != nullptr; c = c->NextSibling()) children.push_back(c);
    open.insert(open.end(), children.rbegin(), children.rend());
  }
  return order;
}

}  // namespace

bool IsXmlIdName(QStringView id) {
  if (id.isEmpty() || !IsNameStart(id.front())) return false;
  return std::all_of(id.begin(), id.end(), IsNameChar);
}

XmlDocumentIDs::XmlDocumentIDs(TBQItem& root, const WantedID& wanted) : root_(&root) {
  const std::vector<TBQItem*> order = InDocumentOrder(root);
  // The first item that asks for a good ID gets it; the others get theirs after every item that can
  // keep its own has it, so that no item's own ID goes to another.
  std::vector<TBQItem*> later;
  for (TBQItem* item : order) {
    Given& given = own_[item];
    given.wanted = wanted(*item, false);
    if (IsXmlIdName(given.wanted) && !used_.contains(given.wanted)) {
      given.id = given.wanted;
      used_.insert(given.id);
    } else {
      later.push_back(item);
    }
  }
  for (TBQItem* item : later) {
    Given& given = own_[item];
    if (IsXmlIdName(given.wanted)) {
      given.change = Change::kDouble;
      given.id = Unused(given.wanted);
    } else {
      given.change = Change::kNoName;
      given.id = Unused(NameOf(given.wanted));
    }
  }
  // The own text of the root and of sections, written as a remark, asks for the ID of its item
  // (a device ID read from the file) or for one with "_R" (a built one): it gets one of its own.
  for (TBQItem* item : order) {
    if (!item->IsBQorStruct()) continue;
    Given& given = remark_[item];
    given.wanted = wanted(*item, true);
    if (IsXmlIdName(given.wanted) && !used_.contains(given.wanted)) {
      given.id = given.wanted;
      used_.insert(given.id);
    } else {
      given.id = Unused(own_[item].id + QStringLiteral("_R"));
    }
  }
}

QString XmlDocumentIDs::Unused(const QString& stem) {
  QString id = stem;
  for (int n = 2; used_.contains(id); ++n) id = stem + QChar(u'_') + QString::number(n);
  used_.insert(id);
  return id;
}

const XmlDocumentIDs::Given& XmlDocumentIDs::Of(const TBQItem& item, bool remark) const {
  static const Given kNone;
  const QHash<const TBQItem*, Given>& ids = remark && item.IsBQorStruct() ? remark_ : own_;
  const auto found = ids.constFind(&item);
  return found == ids.constEnd() ? kNone : *found;
}

}  // namespace gaeb::internal
