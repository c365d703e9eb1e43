// The folder that holds a file, as 打开所在文件夹 opens it: program texts in
// and out, a Chinese name whose GB18030 bytes are not mistaken for anything.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"

namespace sfx {
namespace {

TEST(FolderOfFile, IsThePathUpToItsLastName) {
  struct Case {
    const char* name;
    std::string file;  // UTF-8
    std::string folder;
  };
  const Case cases[] = {
      {"nested", "/home/u/Sounds/rain.mp3", "/home/u/Sounds"},
      {"Chinese names", "/home/u/音效/雨声.mp3", "/home/u/音效"},
      {"in the root", "/rain.mp3", "/"},
      {"a bare name", "rain.mp3", "."},
      {"relative", "save/rain.mp3", "save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(folderOfFile(programText(c.file)), programText(c.folder));
  }
}

}  // namespace
}  // namespace sfx
