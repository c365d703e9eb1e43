/*
 * Tests portableFileName, which changes a name so Windows can create it. An empty name becomes
 * "_", and each trailing dot or space becomes '_', so "rain. ." gives "rain___". A reserved device
 * name (CON, PRN, AUX, NUL, COM or LPT with a digit 1 to 9 or a superscript digit, CONIN$,
 * CONOUT$) gets a '_' after it, before the extension.
 */
#include "text/portable_file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sfx {
namespace {

struct Case {
  std::string name;
  std::string input;
  std::string expected;
};

TEST(PortableFileNameTest, Table) {
  // A device name is matched without letter case against the part before the first dot, with
  // trailing spaces ignored, and the '_' goes after those spaces: "CON  .mp3" gives "CON  _.mp3".
  // "con.tar.gz" gives "con_.tar.gz". A leading space, a longer word, other text before it, or the
  // name standing after a dot means no device. "nul." comes out as "nul_", with a single '_'.
  const std::vector<Case> cases = {
      {"ordinary name", "rain.mp3", "rain.mp3"},
      {"empty", "", "_"},
      {"dot", ".", "_"},
      {"dot-dot", "..", "__"},
      {"trailing dot", "rain.", "rain_"},
      {"trailing dots and spaces", "rain. .", "rain___"},
      {"inner dots and spaces kept", "a. b.mp3", "a. b.mp3"},
      {"leading dot kept", ".mp3", ".mp3"},
      {"CON", "CON", "CON_"},
      {"PRN with an extension", "PRN.mp3", "PRN_.mp3"},
      {"aux in lower case", "aux.wav", "aux_.wav"},
      {"NuL in mixed case", "NuL.mp3", "NuL_.mp3"},
      {"two extensions", "con.tar.gz", "con_.tar.gz"},
      {"spaces before the extension", "CON  .mp3", "CON  _.mp3"},
      {"device name ending in a dot", "nul.", "nul_"},
      {"COM1", "COM1.mp3", "COM1_.mp3"},
      {"COM9", "com9", "com9_"},
      {"LPT1", "lpt1.ogg", "lpt1_.ogg"},
      {"LPT9", "LPT9", "LPT9_"},
      {"COM with superscript one", "COM\xC2\xB9.mp3", "COM\xC2\xB9_.mp3"},
      {"LPT with superscript three", "lpt\xC2\xB3", "lpt\xC2\xB3_"},
      {"CONIN$", "conin$.mp3", "conin$_.mp3"},
      {"CONOUT$", "CONOUT$", "CONOUT$_"},
      {"COM0 is free", "COM0.mp3", "COM0.mp3"},
      {"COM10 is free", "COM10.mp3", "COM10.mp3"},
      {"COM alone is free", "COM.mp3", "COM.mp3"},
      {"longer word is free", "CONSOLE.mp3", "CONSOLE.mp3"},
      {"device name inside is free", "my con.mp3", "my con.mp3"},
      {"device name after a dot is free", "a.con", "a.con"},
      {"leading space is no device", " CON.mp3", " CON.mp3"},
      {"full-width letters are free", "\xEF\xBC\xA3ON.mp3", "\xEF\xBC\xA3ON.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(portableFileName(c.input), c.expected);
  }
}

}  // namespace
}  // namespace sfx
