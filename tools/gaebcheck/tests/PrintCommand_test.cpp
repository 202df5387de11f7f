// The arguments of the `print` command; the command as a user runs it is tested with the others
// (Commands_test.cpp).
#include "tools/gaebcheck/PrintCommand.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace print_command_test {

using namespace Qt::StringLiterals;

TEST(PrintArgs, TakeTheTenderTheBidTheListAndTheTarget) {
  struct Case {
    QStringList args;
    bool valid;
    bool short_list;
    const char* bid;
  };
  const Case cases[] = {
      {{u"t.X83"_s, u"--long"_s, u"out.rtf"_s}, true, false, ""},
      {{u"t.X83"_s, u"--short"_s, u"out.rtf"_s}, true, true, ""},
      {{u"t.X83"_s, u"--bid"_s, u"b.X84"_s, u"--short"_s, u"out.rtf"_s}, true, true, "b.X84"},
      {{u"--long"_s, u"t.X83"_s, u"out.rtf"_s, u"--bid"_s, u"b.X84"_s}, true, false, "b.X84"},
      {{u"t.X83"_s, u"out.rtf"_s}, false, false, ""},                             // no list kind
      {{u"t.X83"_s, u"--long"_s, u"--short"_s, u"out.rtf"_s}, false, false, ""},  // two kinds
      {{u"t.X83"_s, u"--long"_s}, false, false, ""},                              // no target
      {{u"t.X83"_s, u"--long"_s, u"out.rtf"_s, u"more"_s}, false, false, ""},
      {{u"t.X83"_s, u"--long"_s, u"out.rtf"_s, u"--bid"_s}, false, false, ""},  // the bid is missing
      {{u"t.X83"_s, u"--blank"_s, u"out.rtf"_s}, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    gaebcheck::PrintRequest request;
    ASSERT_EQ(gaebcheck::ParsePrintArgs(c.args, request), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(request.tender, QStringLiteral("t.X83"));
    EXPECT_EQ(request.target, QStringLiteral("out.rtf"));
    EXPECT_EQ(request.short_list, c.short_list);
    EXPECT_EQ(request.bid, QString::fromLatin1(c.bid));
  }
}

}  // namespace print_command_test
