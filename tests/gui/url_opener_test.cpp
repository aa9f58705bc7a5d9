// The desktop's handler as Zephlink runs it: xdg-open's exit status is the word on the link, and
// without xdg-open the answer of Qt's own. Each case puts an xdg-open of its own on a PATH of
// its own.
#include "widgets/url_opener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

namespace zl {
namespace {

constexpr char kUrl[] =
    "mailto:support@lab.example?subject=Zephlink%20Link%20Diagnostics&body=a%20%26%0D%0Ab";

// An environment variable set to `value` (unset for null) while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray* value)
      : name_(name), was_set_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~ScopedEnv() {
    if (was_set_)
      qputenv(name_, saved_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool was_set_;
  QByteArray saved_;
};

// Opens the link and serves events until the outcome is heard. Bounded: a handler that never
// ends fails the test instead of hanging it.
struct Heard {
  std::optional<bool> opened;
  int times = 0;
  QEventLoop* loop = nullptr;
};
std::shared_ptr<Heard> OpenAndWait(const QString& url) {
  auto heard = std::make_shared<Heard>();
  QEventLoop loop;
  heard->loop = &loop;
  OpenUrlOnDesktop(url, [heard](bool opened) {
    heard->opened = opened;
    ++heard->times;
    if (heard->loop) heard->loop->quit();
  });
  if (!heard->opened) {
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  heard->loop = nullptr;
  return heard;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

TEST(OpenUrlOnDesktopTest, TheOutcomeIsXdgOpensExitStatus) {
  struct Case {
    const char* what;
    const char* script;  // null: no xdg-open on the PATH
    bool opened;
    bool runs;
  } cases[] = {
      {"a program took the link", "#!/bin/sh\n@RECORD@exit 0\n", true, true},
      {"no program for the link", "#!/bin/sh\n@RECORD@exit 3\n", false, true},
      {"the program failed", "#!/bin/sh\n@RECORD@exit 4\n", false, true},
      {"xdg-open killed", "#!/bin/sh\n@RECORD@kill -KILL $$\n", false, true},
      {"xdg-open cannot start", "#!/nonexistent/interpreter\nexit 0\n", false, false},
      // Then Qt's own handler answers; nothing on this PATH, nor offscreen, takes the link.
      {"no xdg-open", nullptr, false, false},
  };
  // What the script saw: its arguments, its process id and its session.
  constexpr char kRecord[] =
      "printf '%s\\n' \"$#\" \"$1\" > \"$0.args\"\n"
      "read -r stat < /proc/$$/stat; set -- $stat\n"
      "printf '%s %s\\n' \"$$\" \"$6\" > \"$0.session\"\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString xdg_open = dir.filePath("xdg-open");
    if (c.script) {
      QFile file(xdg_open);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(c.script).replace("@RECORD@", kRecord));
      file.close();
      file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = dir.path().toLocal8Bit();
    ScopedEnv path_env("PATH", &path);
    ScopedEnv browser("BROWSER", nullptr);
    ScopedEnv default_browser("DEFAULT_BROWSER", nullptr);

    const auto heard = OpenAndWait(QString::fromLatin1(kUrl));
    EXPECT_EQ(heard->opened, c.opened);
    EXPECT_EQ(heard->times, 1);
    if (c.runs) {
      // The link whole, as the one argument.
      EXPECT_EQ(ReadFile(xdg_open + ".args"), QByteArray("1\n") + kUrl + "\n");
      // A session of its own: the terminal that started Zephlink does not reach it.
      const QList<QByteArray> ids = ReadFile(xdg_open + ".session").trimmed().split(' ');
      ASSERT_EQ(ids.size(), 2);
      EXPECT_EQ(ids[0], ids[1]);
      EXPECT_NE(ids[1].toLong(), static_cast<long>(getsid(0)));
    }
  }
}

}  // namespace
}  // namespace zl
