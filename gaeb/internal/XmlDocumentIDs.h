// The IDs a DA XML document gives the items of a BQ. Each item goes out with its device ID (the one
// its tender gave it, else one built from the item's IDs), so that a bid carries the tender's IDs;
// but the schema makes every ID of a document an XML name (xs:ID) that no other element carries,
// and a tender read leniently may repeat one or carry one that is no name. Those are given IDs of
// their own, derived from the tender's, which the read-back of a bid finds the same way: the IDs
// depend only on the tree and its items' device IDs, in document order. Main thread; no state
// beyond the tree walked once.
#pragma once

#include <functional>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

class TBQItem;

namespace gaeb::internal {

// True when `id` is an XML name without a colon (what xs:ID accepts): a letter or "_", then letters,
// digits, combining marks, ".", "-" and "_".
[[nodiscard]] bool IsXmlIdName(QStringView id);

class XmlDocumentIDs {
 public:
  // The ID `item` asks for: as its own (`remark` false) or for its own text written as a remark
  // (`remark` true, asked only of the BQ root and sections).
  using WantedID = std::function<QString(TBQItem& item, bool remark)>;

  // Walks the tree of `root`. Requires: the tree stays as it is while the IDs are used.
  XmlDocumentIDs(TBQItem& root, const WantedID& wanted);
  XmlDocumentIDs(const XmlDocumentIDs&) = delete;
  XmlDocumentIDs& operator=(const XmlDocumentIDs&) = delete;

  // Why an item carries another ID than it asked for.
  enum class Change : uint8_t { kNone, kDouble, kNoName };
  struct Given {
    QString id;      // the ID the document carries
    QString wanted;  // the one asked for
    Change change = Change::kNone;
  };
  // The ID of `item` (a remark ID for the root and sections with `remark`); an empty one for an item
  // outside the tree.
  [[nodiscard]] const Given& Of(const TBQItem& item, bool remark) const;
  [[nodiscard]] const TBQItem* Root() const { return root_; }

 private:
  QString Unused(const QString& stem);

  const TBQItem* const root_;
  QHash<const TBQItem*, Given> own_;
  QHash<const TBQItem*, Given> remark_;
  QSet<QString> used_;
};

}  // namespace gaeb::internal
