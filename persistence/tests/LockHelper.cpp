// The second process of the lock tests. Reads one command per line from stdin and answers one line:
//   lock <id> shared|exclusive   -> "ok" or "locked <holders joined by |>" or "error <message>"
//   unlock <id>                  -> "ok"
// Arguments: the lock folder and the user name. Ends at the end of its input.
#include <cstdio>
#include <iostream>
#include <string>

#include <QString>
#include <QStringList>

#include "persistence/RUZU.DB.Locks.h"
#include "persistence/tests/LockTestClasses.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const TOPPtr<TLockTestContext> context =
      TLockTestContext::Create(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
  std::string line;
  while (std::getline(std::cin, line)) {
    const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString answer = QStringLiteral("error unknown command");
    try {
      if (words.size() == 3 && words[0] == QLatin1String("lock")) {
        TZVBDBLocker::LockObj(context.get(), TLockTestItem::ClassType(), {words[1]},
                              words[2] == QLatin1String("exclusive"), TZVBDBLocker::lsNone);
        answer = QStringLiteral("ok");
      } else if (words.size() == 2 && words[0] == QLatin1String("unlock")) {
        TZVBDBLocker::UnLockObj(context.get(), TLockTestItem::ClassType(), {words[1]}, false, TZVBDBLocker::lsNone);
        answer = QStringLiteral("ok");
      }
    } catch (const EDBRecordLocked& e) {
      answer = QStringLiteral("locked ") + e.GetAsString(QStringLiteral("|"));
    } catch (const Exception& e) {
      answer = QStringLiteral("error ") + e.Message();
    }
    std::cout << answer.toStdString() << std::endl;
  }
  return 0;
}
